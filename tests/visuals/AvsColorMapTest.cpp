/*
 * Tests how a colour map's gradient points become 256-entry tables and how its binary payload is
 * read. The helpers write payloads field by field, so the tests can cut or overwrite them at known
 * offsets: 16 bytes of fixed fields, eight map headers, then the colours of all maps in order.
 */
#include "AvsPresetBuilder.h"

#include "visuals/AvsColorMap.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace dj::visuals;
using avs_test::PresetBuilder;

namespace {

struct Map {
    bool enabled = true;
    std::vector<std::pair<int32_t, int32_t>> colours;
};

// A "Color Map" payload: key, blend, cycling, blend value, then the eight maps.
QByteArray payload(int32_t key, int32_t blend, int blendValue, const std::vector<Map>& maps)
{
    PresetBuilder w;
    // Three words, the blend value's byte and three filler bytes: 16 bytes in all.
    w.int32(key).int32(blend).int32(0).byte(uint8_t(blendValue)).byte(0).byte(0).byte(0);
    // Eight headers are written however few maps are given, the rest disabled and empty. Each is
    // 15 words, or 60 bytes, so the colours start at 16 + 8 · 60 = 496.
    for (size_t m = 0; m < 8; ++m) {
        const Map map = m < maps.size() ? maps[m] : Map {false, {}};
        w.int32(map.enabled ? 1 : 0).int32(int32_t(map.colours.size()));
        for (int i = 0; i < 13; ++i)
            w.int32(0);
    }
    // Disabled maps' colours are written as well, so a reader must step over them to reach a later
    // map's.
    for (const Map& map : maps)
        for (const auto& [position, colour] : map.colours)
            w.int32(position).int32(colour).int32(0);
    return w.data();
}

AvsColorMapConfig read(const QByteArray& bytes)
{
    return avsReadColorMap(bytes, int(bytes.size()), 0);
}

} // namespace

TEST(AvsColorMap, GradientTables)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, uint32_t>> colours;
        std::initializer_list<std::pair<int, uint32_t>> entries;
    };
    // Truncation, traced: from 0x0000FF at 0 to 0xFF0000 at 3, entry 1 has red 255 / 3 = 85 (0x55)
    // and blue 255 - 85 = 170 (0xAA). With white at 200, entry 100 is 127.5, cut to 0x7F.
    const Case cases[] = {
        {"black at 0, white at 255: x · 0x010101", {{0, 0x000000}, {255, 0xFFFFFF}},
            {{0, 0x000000}, {1, 0x010101}, {128, 0x808080}, {254, 0xFEFEFE}, {255, 0xFFFFFF}}},
        {"black at 96: black up to 96", {{96, 0x000000}, {255, 0xFFFFFF}},
            {{0, 0}, {50, 0}, {96, 0}, {97, 0x010101}, {255, 0xFFFFFF}}},
        {"bytes interpolated apart, truncated", {{0, 0x0000FF}, {3, 0xFF0000}},
            {{1, 0x5500AA}, {2, 0xAA0055}, {3, 0xFF0000}, {200, 0xFF0000}}},
        {"a colour at each later position, the last after it", {{10, 0x111111}, {20, 0x222222}, {30, 0x333333}},
            {{0, 0x111111}, {10, 0x111111}, {20, 0x222222}, {30, 0x333333}, {255, 0x333333}}},
        {"a second colour at the same position is skipped", {{0, 0x000000}, {0, 0xFF0000}, {255, 0xFFFFFF}},
            {{0, 0x000000}, {128, 0x808080}}},
        {"a position going back is skipped", {{0, 0x000000}, {200, 0xFFFFFF}, {100, 0xFF0000}, {255, 0xFFFFFF}},
            {{100, 0x7F7F7F}, {230, 0xFFFFFF}}},
        {"one colour fills the table", {{77, 0x123456}}, {{0, 0x123456}, {255, 0x123456}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AvsColorTable table = avsColorTable(c.colours);
        for (const auto& [x, want] : c.entries)
            EXPECT_EQ(table[size_t(x)], want) << "x " << x;
    }
}

TEST(AvsColorMap, PayloadsAndTheirLimits)
{
    const Map grey {true, {{0, 0x000000}, {255, 0xFFFFFF}}};
    const Map red {true, {{0, 0xFF0000}}};
    // The first enabled map with colours is drawn; disabled maps' colours are passed over.
    const AvsColorMapConfig third = read(payload(4, 9, 128, {{false, {{0, 0x00FF00}}}, {false, {}}, {false, {}}, red}));
    EXPECT_EQ(third.key, 4);
    EXPECT_EQ(third.blend, 9);
    EXPECT_FLOAT_EQ(third.blendValue, 128.0f / 255.0f);
    // Must stop on failure, as the next line indexes the first table.
    ASSERT_EQ(third.tables.size(), 1u);
    EXPECT_EQ(third.tables[0][0], 0xFF0000u);

    const AvsColorMapConfig two = read(payload(0, 0, 0, {grey, red}));
    ASSERT_EQ(two.tables.size(), 2u);
    EXPECT_EQ(two.tables[0][128], 0x808080u);

    EXPECT_TRUE(read(payload(0, 0, 0, {{false, grey.colours}})).tables.empty()) << "no enabled map";

    // Cut short: the fixed fields alone, the headers cut, and the colours cut after the first.
    const QByteArray whole = payload(2, 1, 10, {grey});
    const AvsColorMapConfig fixed = read(whole.left(16));
    EXPECT_EQ(fixed.key, 2);
    EXPECT_EQ(fixed.blend, 1);
    EXPECT_TRUE(fixed.tables.empty());
    // 200 bytes end four bytes into the fourth header (16 + 3 · 60 = 196). The first map's header
    // is whole, but none of its colours can be reached.
    EXPECT_TRUE(read(whole.left(200)).tables.empty());
    const AvsColorMapConfig oneColour = read(whole.left(496 + 12));
    ASSERT_EQ(oneColour.tables.size(), 1u);
    // The colour that survives is the black one at position 0, so even entry 255 is black.
    EXPECT_EQ(oneColour.tables[0][255], 0x000000u) << "the one colour read fills the table";
    EXPECT_TRUE(read(QByteArray()).tables.empty());

    // A count far beyond the payload reads what is there and stops.
    QByteArray huge = whole;
    // These four bytes are the first map's colour count, right after its enabled word. Low byte
    // first they make 0x7FFFFFFF, the largest int32.
    huge[16 + 4] = char(0xFF);
    huge[16 + 5] = char(0xFF);
    huge[16 + 6] = char(0xFF);
    huge[16 + 7] = char(0x7F);
    const AvsColorMapConfig many = read(huge);
    ASSERT_EQ(many.tables.size(), 1u);
    // The two colours really present still make the grey ramp.
    EXPECT_EQ(many.tables[0][128], 0x808080u);
}
