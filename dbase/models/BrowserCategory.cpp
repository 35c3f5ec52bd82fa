/*
 * Translates category numbers into the texts and number lists that the browser tree needs: node
 * titles, category list titles, Tidal path words and the Tidal genres and moods in tree order. One
 * table holds both the title and the path word of a genre or mood, so categoryTitle falls back to
 * it after its switch and tidalPathWord reads it directly. Unknown numbers give an empty text
 * rather than an error. The only state is two constant arrays, built on first use.
 */
#include "dbase/models/BrowserCategory.h"

#include <utility>

namespace dj::dbase {

namespace {

// Title and path word are kept apart because neither follows from the other:
// CAT_TIDAL_MOOD_TRAINING shows "Training" while its word is "workout".
struct PathWord
{
    int category;
    const char* title;
    const char* word;
};

// Holds 20 genres and 12 moods. Lookup goes by category, so the order of rows is free, but a
// category listed twice would only be found at its first row. A new genre or mood also needs room
// in the fixed-size arrays of tidalGenres or tidalMoods.
constexpr PathWord kTidalWords[] = {
    {CAT_TIDAL_GENRE_POP, "Pop", "pop"},
    {CAT_TIDAL_GENRE_ROCK, "Rock", "rock"},
    {CAT_TIDAL_GENRE_ALTERNATIVE, "Alternative", "indie"},
    {CAT_TIDAL_GENRE_HIPHOP, "Hip Hop / Rap", "hiphop"},
    {CAT_TIDAL_GENRE_RNB, "R&B / Soul", "funk"},
    {CAT_TIDAL_GENRE_METAL, "Metal", "metal"},
    {CAT_TIDAL_GENRE_COUNTRY, "Country", "country"},
    {CAT_TIDAL_GENRE_COMEDY, "Comedy", "comedy"},
    {CAT_TIDAL_GENRE_JAZZ, "Jazz", "jazz"},
    {CAT_TIDAL_GENRE_CLASSICAL, "Classical", "classical"},
    {CAT_TIDAL_GENRE_ELECTRONIC, "Electronic", "electronic"},
    {CAT_TIDAL_GENRE_DANCE, "Dance", "dance"},
    {CAT_TIDAL_GENRE_KIDS, "Kids", "kids"},
    {CAT_TIDAL_GENRE_LATIN, "Latin", "latin"},
    {CAT_TIDAL_GENRE_REGGAE, "Reggae", "reggae"},
    {CAT_TIDAL_GENRE_WORLD, "World Music", "world"},
    {CAT_TIDAL_GENRE_GOSPEL, "Gospel / Christian", "gospel"},
    {CAT_TIDAL_GENRE_SOUNDTRACKS, "Soundtracks", "film"},
    {CAT_TIDAL_GENRE_BLUES, "Blues", "blues"},
    {CAT_TIDAL_GENRE_RETRO, "Retro", "retro"},
    {CAT_TIDAL_MOOD_RELAX, "Relax", "relax"},
    {CAT_TIDAL_MOOD_PARTY, "Party", "party"},
    {CAT_TIDAL_MOOD_TRAINING, "Training", "workout"},
    {CAT_TIDAL_MOOD_LOVE, "Love", "love"},
    {CAT_TIDAL_MOOD_FOCUS, "Focus", "concentrate"},
    {CAT_TIDAL_MOOD_DINNER, "Dinner", "dinner"},
    {CAT_TIDAL_MOOD_HISTORY, "History", "history"},
    {CAT_TIDAL_MOOD_SEASONAL, "Seasonal", "seasonal"},
    {CAT_TIDAL_MOOD_MEDIA, "Media", "media"},
    {CAT_TIDAL_MOOD_CHARTS, "Charts", "charts"},
    {CAT_TIDAL_MOOD_GUESTS, "Guests", "guests"},
    {CAT_TIDAL_MOOD_EVENTS, "Events", "events"},
};

// Scans the table from the top and returns a pointer into it, which stays valid for the whole run
// and must not be freed. Null means that the category is neither a genre nor a mood, and both
// callers test for it.
const PathWord* tidalEntry(int category)
{
    for (const PathWord& entry : kTidalWords)
        if (entry.category == category)
            return &entry;
    return nullptr;
}

} // namespace

int categoryForPlaylistKind(int kind, int current)
{
    // The kind is checked before it becomes an array index, so -1 or 9 never reaches the table.
    // Kinds 3, 4 and 5 have table entries but count as unmapped: kind 2 gives 75, while kind 4
    // with current 6 stays 6.
    return isMappedPlaylistKind(kind) ? kPlaylistKindCategory[size_t(kind)] : current;
}

// Titles are not unique ("Playlists" stands for 7, 58, 78 and more), so a title can't be turned
// back into a category.
const char* categoryTitle(int category)
{
    switch (category) {
    case CAT_COMPUTER: return "Computer";
    case CAT_DESKTOP: return "Desktop";
    case CAT_HISTORY: return "History";
    case CAT_ITUNES: return "iTunes";
    case CAT_PLAYLISTS: return "Playlists";
    case CAT_MUSIC: return "Music";
    case CAT_RECORDINGS: return "Recordings";
    case CAT_ALL_SONGS: return "All Songs";
    case CAT_ALL_SAMPLES: return "All Samples";
    case CAT_FINDER: return "Finder";
    case CAT_MIX_RECORDINGS: return "Mix";
    case CAT_LOOP_SAMPLES: return "Samples";
    case CAT_DEMO_SONGS: return "Demo Songs";
    case CAT_SAMPLE_PACKS: return "Samples Packs";
    case CAT_HARD_DRIVES: return "Hard Drives";
    case CAT_MOUNTED_DRIVES: return "Mounted Drives";
    case CAT_SAMPLER: return "Sampler";
    case CAT_DEMO_PACKS: return "Demo Packs";
    case CAT_FAVORITES: return "Favorites";
    case CAT_DEMOS: return "Demos";
    case CAT_ALL_DEMOS: return "All Demos";
    case CAT_AVAILABLE_DEMOS: return "Available Demos";
    case CAT_DOWNLOADED_DEMOS: return "Downloaded Demos";
    case CAT_REKORDBOX: return "Rekordbox xml";
    case CAT_REKORDBOX_ALL_TRACKS: return "All Tracks";
    case CAT_REKORDBOX_IMPORT: return "Import from Rekordbox";
    case CAT_SERATO: return "Serato Crates";
    case CAT_SERATO_ALL_TRACKS: return "All Tracks";
    case CAT_SERATO_IMPORT: return "Import from Serato Crates";
    case CAT_BEATPORT_PLAYLISTS: return "Playlists";
    case CAT_BEATPORT_OFFLINE: return "Offline Library";
    case CAT_BEATPORT_TOP100: return "Top 100";
    case CAT_BEATPORT_CURATED: return "Curated Playlists";
    case CAT_BEATPORT_GENRES: return "Genre";
    case CAT_BEATPORT_SEARCH: return "Search Catalog";
    case CAT_BEATPORT_CONNECT: return "Connect to Beatport";
    case CAT_SOUNDCLOUD: return "SoundCloud";
    case CAT_SC_FREE_DJ_PLAYLISTS: return "Free DJ Playlists";
    case CAT_SC_PLAYLISTS: return "Playlists";
    case CAT_SC_TRACKS: return "Tracks";
    case CAT_SC_LIKED_PLAYLISTS: return "Liked Playlists";
    case CAT_SC_LIKED_TRACKS: return "Liked Tracks";
    case CAT_SC_SEARCH: return "Search";
    case CAT_SC_HIPHOP: return "Hip Hop & Rap";
    case CAT_SC_FESTIVAL_EDM: return "Festival EDM";
    case CAT_SC_HOUSE: return "House & Tech House";
    case CAT_SC_TRAP_DUBSTEP: return "Trap & Dubstep";
    case CAT_SC_TRENDING: return "Trending Charts";
    case CAT_SC_TRENDING_AUDIO: return "Trending Audio";
    case CAT_SC_TRENDING_MUSIC: return "Trending Music";
    case CAT_SC_STREAM: return "Stream";
    case CAT_SC_STREAM_PLAYLISTS: return "Playlists";
    case CAT_SC_STREAM_TRACKS: return "Tracks";
    case CAT_TIDAL: return "TIDAL";
    case CAT_TIDAL_SEARCH: return "Search";
    case CAT_TIDAL_HOME: return "Home";
    case CAT_TIDAL_MIXES: return "Mixes For You";
    case CAT_TIDAL_HOME_PLAYLISTS: return "Playlists";
    case CAT_TIDAL_PLAYLISTS_NEW: return "New";
    case CAT_TIDAL_PLAYLISTS_RECOMMENDED: return "Recommended";
    case CAT_TIDAL_PLAYLISTS_LOCAL: return "Local";
    case CAT_TIDAL_PLAYLISTS_EXCLUSIVE: return "Exclusive";
    case CAT_TIDAL_HOME_ALBUMS: return "Albums";
    case CAT_TIDAL_ALBUMS_NEW: return "New";
    case CAT_TIDAL_ALBUMS_RECOMMENDED: return "Recommended";
    case CAT_TIDAL_ALBUMS_TOP20: return "Top 20";
    case CAT_TIDAL_ALBUMS_LOCAL: return "Local";
    case CAT_TIDAL_HOME_TRACKS: return "Tracks";
    case CAT_TIDAL_TRACKS_NEW: return "New";
    case CAT_TIDAL_TRACKS_RECOMMENDED: return "Recommended";
    case CAT_TIDAL_TRACKS_TOP20: return "Top 20";
    case CAT_TIDAL_TRACKS_LOCAL: return "Local";
    case CAT_TIDAL_GENRES: return "Genres";
    case CAT_TIDAL_GENRE_PLAYLISTS: return "Playlists";
    case CAT_TIDAL_GENRE_ALBUMS: return "Albums";
    case CAT_TIDAL_GENRE_TRACKS: return "Tracks";
    case CAT_TIDAL_MOODS: return "Moods";
    case CAT_TIDAL_MOOD_PLAYLISTS: return "Playlists";
    case CAT_TIDAL_RISING: return "Tidal Rising";
    case CAT_TIDAL_RISING_ALBUMS: return "Albums";
    case CAT_TIDAL_RISING_TRACKS: return "Tracks";
    case CAT_TIDAL_COLLECTION: return "My Collection";
    case CAT_TIDAL_MY_MIX: return "My Mix";
    case CAT_TIDAL_COLLECTION_PLAYLISTS: return "Playlists";
    case CAT_TIDAL_MY_PLAYLISTS: return "My Playlists";
    case CAT_TIDAL_FAVORITE_PLAYLISTS: return "My Favorite Playlists";
    case CAT_TIDAL_COLLECTION_ALBUMS: return "Albums";
    case CAT_TIDAL_COLLECTION_TRACKS: return "Tracks";
    case CAT_TIDAL_COLLECTION_ARTISTS: return "Artists";
    case CAT_TIDAL_OFFLINE: return "Offline";
    // The switch leaves with break instead of returning, so that genres and moods, which have no
    // case above, still reach the table below.
    default:
        break;
    }
    if (const PathWord* entry = tidalEntry(category))
        return entry->title;
    return "";
}

// Kept separate from categoryTitle because the wording differs for the same number: CAT_TIDAL is
// "Tidal" here and "TIDAL" there, CAT_SERATO is "Serato crates" here and "Serato Crates" there.
const char* categoryListTitle(int category)
{
    switch (category) {
    case CAT_HISTORY: return "History";
    case CAT_ITUNES: return "iTunes";
    case CAT_PLAYLISTS: return "Playlists";
    case CAT_RECORDINGS: return "Recordings";
    case CAT_FINDER: return "Finder";
    case CAT_SAMPLER: return "Sampler";
    case CAT_FAVORITES: return "Favorites";
    case CAT_BEATPORT: return "Beatport";
    case CAT_DEMOS: return "Demos";
    case CAT_SOUNDCLOUD: return "SoundCloud";
    case CAT_TIDAL: return "Tidal";
    case CAT_REKORDBOX: return "Rekordbox xml";
    case CAT_SERATO: return "Serato crates";
    default: return "";
    }
}

QString tidalPathWord(int category)
{
    const PathWord* entry = tidalEntry(category);
    return entry ? QString::fromLatin1(entry->word) : QString();
}

// The array is filled once, on the first call, and handed out by reference, so callers share it
// and no copy is made.
const std::array<int, 20>& tidalGenres()
{
    static const std::array<int, 20> genres = [] {
        std::array<int, 20> values {};
        values[0] = CAT_TIDAL_GENRE_POP;
        // Pop is 119, but 120 to 124 belong to the genre list nodes and the other genres start at
        // Rock, 125. Slot 0 is therefore set by hand and slot i gets 125 + i - 1: slot 1 is 125
        // and slot 19 is 143, Retro.
        for (int i = 1; i < 20; ++i)
            values[size_t(i)] = CAT_TIDAL_GENRE_ROCK + i - 1;
        return values;
    }();
    return genres;
}

const std::array<int, 12>& tidalMoods()
{
    static const std::array<int, 12> moods = [] {
        std::array<int, 12> values {};
        values[0] = CAT_TIDAL_MOOD_RELAX;
        // The same gap exists for the moods: Relax is 145, 146 and 147 are list nodes, and Party
        // is 148. Slot 1 gets 148 and slot 11 gets 158, Events.
        for (int i = 1; i < 12; ++i)
            values[size_t(i)] = CAT_TIDAL_MOOD_PARTY + i - 1;
        return values;
    }();
    return moods;
}

} // namespace dj::dbase
