#include "settings/vjing/VjingStoredText.h"

#include <gtest/gtest.h>

using namespace dj::vjing_text;

TEST(VjingStoredText, ScalarsReadOnlyWhole32BitNumbers)
{
    struct Case
    {
        const char* text;
        bool valid;
        int value;
    };
    const Case cases[] = {{"16", true, 16}, {"-3", true, -3}, {"16.5", false, 0}, {" ", false, 0}, {"", false, 0},
        {"x", false, 0}, {"1099511627776", false, 0}, {"2147483647", true, 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int out = -99;
        EXPECT_EQ(readScalar(QString::fromLatin1(c.text), out), c.valid);
        EXPECT_EQ(out, c.valid ? c.value : -99);
    }
}

TEST(VjingStoredText, ListsRoundTripAndTheEmptyListIsASpace)
{
    EXPECT_EQ(intListText({-2, -1, 3}), "-2,-1,3");
    EXPECT_EQ(intListText({}), " ");
    EXPECT_EQ(readIntList("-2,-1,3"), (QList<int> {-2, -1, 3}));
    // The stored empty list reads as {0}: the first animation, no effect.
    EXPECT_EQ(readIntList(" "), (QList<int> {0}));
    EXPECT_EQ(readIntList("4,,abc"), (QList<int> {4, 0, 0}));

    const QStringList paths {"/a/1.mp4", "/b/c d.mp4"};
    EXPECT_EQ(pathListText(paths), "/a/1.mp4\n/b/c d.mp4");
    EXPECT_EQ(readPathList(pathListText(paths)), paths);
    EXPECT_EQ(pathListText({}), " ");
}
