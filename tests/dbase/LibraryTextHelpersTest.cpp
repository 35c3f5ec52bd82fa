/*
 * Checks the library's text helpers against fixed inputs: times, sizes and bit rates for display,
 * clean-up of path names, and escaping for HTML attributes. The helpers are free functions that
 * need no loaded library, so plain tests are enough. The tables gather the values around which a
 * result changes.
 */
#include "dbase/LibraryTextHelpers.h"

using namespace dj::dbase;

TEST(LibraryTextHelpers, TimesSizesAndBitRates)
{
    struct Time
    {
        int32_t seconds;
        const char* text;
    };
    for (const Time& c : {Time {0, "0:00"}, Time {9, "0:09"}, Time {65, "1:05"}, Time {3599, "59:59"},
             Time {3600, "1:00:00"}, Time {3725, "1:02:05"}, Time {90000, "25:00:00"}, Time {-5, "0:00"}})
        EXPECT_EQ(secToPrettyTime(c.seconds), QLatin1String(c.text)) << c.seconds;
    EXPECT_EQ(msToPrettyTime(65999), "1:05");

    struct Size
    {
        uint64_t bytes;
        const char* text;
    };
    // The unit changes just above a power of 1024, not at it: 1024 stays in bytes and 1025 is
    // already KB.
    for (const Size& c : {Size {0, "0 bytes"}, Size {1024, "1024 bytes"}, Size {1025, "1.00KB"},
             Size {1536, "1.50KB"}, Size {1048576, "1024.00KB"}, Size {5242880, "5.00MB"},
             Size {1073741824, "1024.00MB"}, Size {1073741825, "1.00GB"}})
        EXPECT_EQ(prettyFilesize(c.bytes), QLatin1String(c.text)) << c.bytes;

    EXPECT_EQ(prettyBitrate(0), "?");
    EXPECT_EQ(prettyBitrate(320), "320");
    EXPECT_EQ(prettyBitrate(100), "100");
}

TEST(LibraryTextHelpers, PathClean_ups)
{
    EXPECT_EQ(cleanPath("Müller"), "Mueller");
    EXPECT_EQ(cleanPath("Ærø"), "AEroe");
    EXPECT_EQ(cleanPath("Café ñ ł"), "Cafe n ł");
    // Each UTF-16 unit outside ASCII becomes one underscore: one for é, two for the clef's
    // surrogate pair.
    EXPECT_EQ(asciiPath("aé𝄞b"), "a___b");

    struct Case
    {
        QString in;
        QString out;
    };
    // Device names are caught in any letter case and before an extension, but only whole, so
    // console and com10 pass.
    const Case cases[] = {
        {"con", "_con"},
        {"Con.mp3", "_Con.mp3"},
        {"console.mp3", "console.mp3"},
        {"com1", "_com1"},
        {"LPT9.txt", "_LPT9.txt"},
        {"com10", "com10"},
        {"clock$", "_clock$"},
        {"a:b?c", "a_b_c"},
        {"x[1]\\y", "x(1)_y"},
        {"track .mp3", "track_.mp3"},
        {"end ", "end_"},
        {"dir /file", "dir_/file"},
        {"", ""},
        {QString(300, u'a'), QString(255, u'a')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vfatPath(c.in), c.out) << c.in.toStdString();

    const QString text = "100% \"it's\" #1?";
    EXPECT_EQ(escapeHTMLAttr(text), "100%25 %22it%27s%22 %231%3F");
    EXPECT_EQ(unescapeHTMLAttr(escapeHTMLAttr(text)), text);
    // "%25" is turned back first, giving "%20", which then becomes a space.
    EXPECT_EQ(unescapeHTMLAttr("%2520"), " ");
    EXPECT_EQ(unescapeHTMLAttr("%3f"), "%3f");
}
