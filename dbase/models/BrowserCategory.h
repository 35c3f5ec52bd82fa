#pragma once

#include <QString>
#include <array>

namespace dj::dbase {

// The kind of a browser-tree node and of the track list shown for it. Other parts of the
// program compare these numbers with literals: the numbering (gaps included) is fixed.
enum CATEGORY : int {
    CAT_NONE = 0,
    CAT_COMPUTER = 1,
    CAT_DESKTOP = 2,
    CAT_HISTORY = 3,
    CAT_ITUNES = 4,
    CAT_ITUNES_PLAYLIST = 5,
    CAT_PLAYLIST = 6,
    CAT_PLAYLISTS = 7,
    CAT_MOST_PLAYED = 8,
    CAT_RECENTLY_ADDED = 9,
    CAT_FOLDER = 10,
    CAT_FAVORITE_FOLDER = 11,
    CAT_DOCUMENTS = 12,
    CAT_MUSIC = 13,
    CAT_GENRES = 14,
    CAT_GENRE = 15,
    CAT_HISTORY_YEAR = 16,
    CAT_SOUND_LIBRARY = 17,
    CAT_RECORDINGS = 18,
    CAT_ARTISTS = 19,
    CAT_ALL_SONGS = 20,
    CAT_ALL_SAMPLES = 21,
    CAT_ARTIST = 22,
    CAT_FINDER = 23,
    CAT_FILE_FOLDER = 24,
    CAT_MIX_RECORDINGS = 25,
    CAT_LOOP_SAMPLES = 26,
    CAT_HOME = 27,
    CAT_TOP_RATED = 28,
    CAT_FOLDER_SET = 29,
    CAT_DEMO_SONGS = 30,
    CAT_SAMPLE_PACKS = 31,
    // 32-45 unused.
    CAT_PLAYLIST_FOLDER = 46,
    CAT_HARD_DRIVES = 47,
    CAT_MOUNTED_DRIVES = 48,
    CAT_REMOVABLE_VOLUME = 49,
    CAT_SAMPLER = 50,
    CAT_DEMO_PACKS = 51,
    CAT_HISTORY_MONTH = 52,
    CAT_HISTORY_DAY = 53,
    // 54 unused.
    CAT_FAVORITES = 55,
    // 56 unused.
    CAT_BEATPORT = 57,
    CAT_BEATPORT_PLAYLISTS = 58,
    CAT_BEATPORT_PLAYLIST = 59,
    CAT_BEATPORT_OFFLINE = 60,
    // 61 unused.
    CAT_BEATPORT_TOP100 = 62,
    CAT_BEATPORT_TOP100_GENRE = 63,
    CAT_BEATPORT_CURATED = 64,
    CAT_BEATPORT_CURATED_GENRE = 65,
    CAT_BEATPORT_CURATED_PLAYLIST = 66,
    CAT_BEATPORT_GENRES = 67,
    CAT_BEATPORT_GENRE = 68,
    CAT_BEATPORT_SEARCH = 69,
    CAT_BEATPORT_CONNECT = 70,
    CAT_DEMOS = 71,
    CAT_ALL_DEMOS = 72,
    CAT_AVAILABLE_DEMOS = 73,
    CAT_DOWNLOADED_DEMOS = 74,
    CAT_SMART_PLAYLIST = 75,
    CAT_SOUNDCLOUD = 76,
    CAT_SC_FREE_DJ_PLAYLISTS = 77,
    CAT_SC_PLAYLISTS = 78,
    CAT_SC_TRACKS = 79,
    CAT_SC_LIKED_PLAYLISTS = 80,
    CAT_SC_LIKED_TRACKS = 81,
    CAT_SC_SEARCH = 82,
    CAT_SC_HIPHOP = 83,
    CAT_SC_FESTIVAL_EDM = 84,
    CAT_SC_HOUSE = 85,
    CAT_SC_TRAP_DUBSTEP = 86,
    CAT_SC_PLAYLIST = 87,
    CAT_SC_LIKED_PLAYLIST = 88,
    CAT_SC_TRENDING = 89,
    CAT_SC_TRENDING_AUDIO = 90,
    CAT_SC_TRENDING_MUSIC = 91,
    CAT_SC_STREAM = 92,
    CAT_SC_STREAM_PLAYLISTS = 93,
    CAT_SC_STREAM_PLAYLIST = 94,
    CAT_SC_STREAM_TRACKS = 95,
    CAT_TIDAL = 96,
    CAT_TIDAL_SEARCH = 97,
    CAT_TIDAL_HOME = 98,
    CAT_TIDAL_MIXES = 99,
    CAT_TIDAL_MIX = 100,
    CAT_TIDAL_HOME_PLAYLISTS = 101,
    CAT_TIDAL_PLAYLIST = 102,
    CAT_TIDAL_PLAYLISTS_NEW = 103,
    CAT_TIDAL_PLAYLISTS_RECOMMENDED = 104,
    CAT_TIDAL_PLAYLISTS_LOCAL = 105,
    CAT_TIDAL_PLAYLISTS_EXCLUSIVE = 106,
    CAT_TIDAL_HOME_ALBUMS = 107,
    CAT_TIDAL_ALBUM = 108,
    CAT_TIDAL_ALBUMS_NEW = 109,
    CAT_TIDAL_ALBUMS_RECOMMENDED = 110,
    CAT_TIDAL_ALBUMS_TOP20 = 111,
    CAT_TIDAL_ALBUMS_LOCAL = 112,
    CAT_TIDAL_HOME_TRACKS = 113,
    CAT_TIDAL_TRACKS_NEW = 114,
    CAT_TIDAL_TRACKS_RECOMMENDED = 115,
    CAT_TIDAL_TRACKS_TOP20 = 116,
    CAT_TIDAL_TRACKS_LOCAL = 117,
    CAT_TIDAL_GENRES = 118,
    CAT_TIDAL_GENRE_POP = 119,
    CAT_TIDAL_GENRE_PLAYLISTS = 120,
    CAT_TIDAL_GENRE_PLAYLIST = 121,
    CAT_TIDAL_GENRE_ALBUMS = 122,
    CAT_TIDAL_GENRE_ALBUM = 123,
    CAT_TIDAL_GENRE_TRACKS = 124,
    CAT_TIDAL_GENRE_ROCK = 125,
    CAT_TIDAL_GENRE_ALTERNATIVE = 126,
    CAT_TIDAL_GENRE_HIPHOP = 127,
    CAT_TIDAL_GENRE_RNB = 128,
    CAT_TIDAL_GENRE_METAL = 129,
    CAT_TIDAL_GENRE_COUNTRY = 130,
    CAT_TIDAL_GENRE_COMEDY = 131,
    CAT_TIDAL_GENRE_JAZZ = 132,
    CAT_TIDAL_GENRE_CLASSICAL = 133,
    CAT_TIDAL_GENRE_ELECTRONIC = 134,
    CAT_TIDAL_GENRE_DANCE = 135,
    CAT_TIDAL_GENRE_KIDS = 136,
    CAT_TIDAL_GENRE_LATIN = 137,
    CAT_TIDAL_GENRE_REGGAE = 138,
    CAT_TIDAL_GENRE_WORLD = 139,
    CAT_TIDAL_GENRE_GOSPEL = 140,
    CAT_TIDAL_GENRE_SOUNDTRACKS = 141,
    CAT_TIDAL_GENRE_BLUES = 142,
    CAT_TIDAL_GENRE_RETRO = 143,
    CAT_TIDAL_MOODS = 144,
    CAT_TIDAL_MOOD_RELAX = 145,
    CAT_TIDAL_MOOD_PLAYLISTS = 146,
    CAT_TIDAL_MOOD_PLAYLIST = 147,
    CAT_TIDAL_MOOD_PARTY = 148,
    CAT_TIDAL_MOOD_TRAINING = 149,
    CAT_TIDAL_MOOD_LOVE = 150,
    CAT_TIDAL_MOOD_FOCUS = 151,
    CAT_TIDAL_MOOD_DINNER = 152,
    CAT_TIDAL_MOOD_HISTORY = 153,
    CAT_TIDAL_MOOD_SEASONAL = 154,
    CAT_TIDAL_MOOD_MEDIA = 155,
    CAT_TIDAL_MOOD_CHARTS = 156,
    CAT_TIDAL_MOOD_GUESTS = 157,
    CAT_TIDAL_MOOD_EVENTS = 158,
    CAT_TIDAL_RISING = 159,
    CAT_TIDAL_RISING_ALBUMS = 160,
    CAT_TIDAL_RISING_ALBUM = 161,
    CAT_TIDAL_RISING_TRACKS = 162,
    CAT_TIDAL_COLLECTION = 163,
    CAT_TIDAL_MY_MIX = 164,
    CAT_TIDAL_MY_MIX_ITEM = 165,
    CAT_TIDAL_COLLECTION_PLAYLISTS = 166,
    CAT_TIDAL_MY_PLAYLISTS = 167,
    CAT_TIDAL_FAVORITE_PLAYLISTS = 168,
    CAT_TIDAL_MY_PLAYLIST = 169,
    CAT_TIDAL_FAVORITE_PLAYLIST = 170,
    CAT_TIDAL_COLLECTION_ALBUMS = 171,
    CAT_TIDAL_COLLECTION_ALBUM = 172,
    CAT_TIDAL_COLLECTION_TRACKS = 173,
    CAT_TIDAL_COLLECTION_ARTISTS = 174,
    CAT_TIDAL_ARTIST = 175,
    CAT_TIDAL_OFFLINE = 176,
    CAT_REKORDBOX = 177,
    CAT_REKORDBOX_ALL_TRACKS = 178,
    CAT_REKORDBOX_PLAYLIST = 179,
    CAT_REKORDBOX_IMPORT = 180,
    CAT_SERATO = 181,
    CAT_SERATO_ALL_TRACKS = 182,
    CAT_SERATO_CRATE = 183,
    CAT_SERATO_IMPORT = 184,
};

// Any category below this bound can be stored on a node; the tree refuses the others.
inline constexpr int kCategoryLimit = 186;
inline bool isValidCategory(int category)
{
    return category >= 0 && category < kCategoryLimit;
}

// Stored playlist kinds 0-6 to categories. Only kinds 0, 1, 2 and 6 map; for the others
// the node keeps the category it had.
inline constexpr std::array<int, 7> kPlaylistKindCategory {6, 46, 75, 46, 46, 46, 183};
inline bool isMappedPlaylistKind(int kind)
{
    return kind == 0 || kind == 1 || kind == 2 || kind == 6;
}
// The category for a playlist of kind, or current when the kind is not mapped.
int categoryForPlaylistKind(int kind, int current);

// The source text of a node's fixed title (translated by the caller in the context of the
// class that shows it); empty for categories whose nodes show data.
const char* categoryTitle(int category);
// The source text of a top-level category in the category list; empty for the others.
const char* categoryListTitle(int category);

// A Tidal genre or mood node's path word ("indie" for Alternative); empty for other values.
QString tidalPathWord(int category);
// The Tidal genre values in tree order (Pop first, then 125-143), and the moods alike.
const std::array<int, 20>& tidalGenres();
const std::array<int, 12>& tidalMoods();

} // namespace dj::dbase
