/*
 * Checks the lookups from playlist kinds and category numbers to categories, titles and Tidal path
 * words, including what each gives for a value it has no entry for.
 */
#include "dbase/models/BrowserCategory.h"

#include <gtest/gtest.h>

using namespace dj::dbase;

TEST(BrowserCategory, PlaylistKindsMapOnlyTheirFourKinds)
{
    struct Case
    {
        int kind;
        int expected;
    };
    // Kinds without a category give back the second argument, which is 0 here and a real category
    // in the check after the loop.
    const Case cases[] = {{0, CAT_PLAYLIST}, {1, CAT_PLAYLIST_FOLDER}, {2, CAT_SMART_PLAYLIST}, {3, 0}, {4, 0},
        {5, 0}, {6, CAT_SERATO_CRATE}, {7, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(categoryForPlaylistKind(c.kind, 0), c.expected);
    }
    EXPECT_EQ(categoryForPlaylistKind(4, CAT_PLAYLISTS), CAT_PLAYLISTS);
}

TEST(BrowserCategory, TitlesPathWordsAndValidity)
{
    EXPECT_STREQ(categoryTitle(CAT_TIDAL), "TIDAL");
    // The two title functions have their own wording for one category, so neither can stand in for
    // the other.
    EXPECT_STREQ(categoryListTitle(CAT_TIDAL), "Tidal");
    EXPECT_STREQ(categoryListTitle(CAT_SERATO), "Serato crates");
    EXPECT_STREQ(categoryTitle(CAT_SERATO), "Serato Crates");
    EXPECT_STREQ(categoryTitle(CAT_BEATPORT), "");
    EXPECT_STREQ(categoryListTitle(CAT_PLAYLIST), "");
    EXPECT_STREQ(categoryTitle(CAT_TIDAL_GENRE_ALTERNATIVE), "Alternative");
    // The path word is not made from the title: "Alternative" has "indie".
    EXPECT_EQ(tidalPathWord(CAT_TIDAL_GENRE_ALTERNATIVE), "indie");
    EXPECT_EQ(tidalPathWord(CAT_TIDAL_MOOD_FOCUS), "concentrate");
    EXPECT_EQ(tidalPathWord(CAT_TIDAL_GENRE_PLAYLISTS), "");
    EXPECT_EQ(tidalGenres().front(), CAT_TIDAL_GENRE_POP);
    EXPECT_EQ(tidalGenres().back(), CAT_TIDAL_GENRE_RETRO);
    EXPECT_EQ(tidalMoods()[1], CAT_TIDAL_MOOD_PARTY);
    EXPECT_EQ(tidalMoods().back(), CAT_TIDAL_MOOD_EVENTS);
    // A genre added to the list without a path word fails here.
    for (int category : tidalGenres())
        EXPECT_FALSE(tidalPathWord(category).isEmpty()) << category;
    EXPECT_TRUE(isValidCategory(CAT_SERATO_IMPORT));
    // 185 is the last valid number; the next one is refused.
    EXPECT_TRUE(isValidCategory(185));
    EXPECT_FALSE(isValidCategory(186));
}
