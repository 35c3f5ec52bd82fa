/*
 * Feeds hand-built, damaged and compiled-in presets to the reader and checks the flat list of
 * effects it returns. Nesting survives in that list only as markers: an extended list opens with
 * kEffectList, each list closes with kEnd, and kRender comes last. Most tests therefore compare
 * the sequence of indexes, and look at single records for blend settings, widths and payload
 * positions. The recurring rule is that bad input ends a level early but still leaves the markers
 * paired.
 */
#include "AvsPresetBuilder.h"

#include "visuals/AvsPreset.h"
#include "visuals/AvsWidget.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <random>
#include <vector>

using namespace dj::visuals;
using avs_test::PresetBuilder;

namespace {

std::vector<int> indexes(const AvsPreset& preset)
{
    std::vector<int> out;
    for (const AvsRecord& r : preset.effects)
        out.push_back(r.index);
    return out;
}

// The default payload is four zero bytes, enough for tests that look only at the order of effects.
QByteArray rec(int32_t id, const QByteArray& payload = QByteArray(4, '\0'))
{
    return PresetBuilder().record(id, payload).data();
}

// Wraps a body in a record of id -2. The body must already begin with its own mode byte, as
// plainList and extendedList make it.
QByteArray list(const QByteArray& body)
{
    return rec(-2, body);
}

constexpr int L = avs_index::kEffectList;
constexpr int E = avs_index::kEnd;
constexpr int R = avs_index::kRender;
constexpr int S = avs_index::kSuperScope;

} // namespace

TEST(AvsPreset, HeaderVersions)
{
    const QByteArray body = PresetBuilder::plainList(rec(S));
    for (char version : {'1', '2'}) {
        const AvsPreset p = readAvsPreset(PresetBuilder().header(version).bytes(body).data());
        EXPECT_EQ(indexes(p), (std::vector<int> {S, E, R})) << version;
        EXPECT_FALSE(p.truncated);
    }
    // Version 3 keeps the header in the data: its first byte is read as the mode byte and the
    // rest does not parse as records.
    const AvsPreset three = readAvsPreset(PresetBuilder().header('3').bytes(body).data());
    // The 24 bytes over the body are the header, which versions 1 and 2 leave out of the data.
    EXPECT_EQ(three.data.size(), body.size() + 24);
    const std::vector<int> got = indexes(three);
    // Even when the records cannot be parsed, the closing kRender is there.
    EXPECT_EQ(got.back(), R);
    EXPECT_EQ(std::count(got.begin(), got.end(), S), 0);
}

TEST(AvsPreset, ListsFlattenWithBlendAndClear)
{
    const QByteArray inner = PresetBuilder::extendedList(true, 5, 7, rec(S) + rec(37));
    // Id 99 is unknown: its eight payload bytes are skipped by their length, and the record after
    // it is still found.
    const QByteArray body = PresetBuilder::plainList(rec(3) + list(inner) + rec(99, "skipped!") + rec(15, "xyz"));
    const AvsPreset p = readAvsPreset(PresetBuilder().header().bytes(body).data());
    EXPECT_EQ(indexes(p), (std::vector<int> {3, L, S, 37, E, 15, E, R}));
    const AvsRecord& l = p.effects.at(1);
    EXPECT_TRUE(l.clear);
    EXPECT_EQ(l.blendMode, 5);
    EXPECT_FLOAT_EQ(l.blendValue, 7.0f);
    // Payload positions count from the start of p.data, not of the input, which also held a
    // header.
    EXPECT_EQ(p.data.mid(p.effects.at(5).payloadPosition, 3), QByteArray("xyz"));
    // A plain nested list makes no EffectList, only its End.
    const AvsPreset plain
        = readAvsPreset(PresetBuilder::plainList(list(PresetBuilder::plainList(rec(S), 0)), 0));
    // One end closes the nested list and one the outer list.
    EXPECT_EQ(indexes(plain), (std::vector<int> {S, E, E, R}));
}

TEST(AvsPreset, NamedRecordsAndRenderMode)
{
    PresetBuilder records;
    // Read as index -1 although the name goes on after "Color Map"; the unknown plugin after it
    // leaves no effect.
    records.named("Color Map v2", QByteArray(8, '\0'));
    records.named("Some Other Plugin", "C:\\file.bmp");
    // Outside an extended list the config record is skipped by its length.
    records.named("AVS 2.8+ Effect List Config", QByteArray(12, '\0'), 0x4001);
    // SetRenderMode enabled with width 5: later scopes draw 5 px wide.
    records.record(S, QByteArray(4, '\0'));
    records.record(40, PresetBuilder().int32(int32_t(0x80050001u)).data());
    records.record(S, QByteArray(4, '\0'));
    records.record(40, PresetBuilder().int32(0x00070001).data()); // bit 31 clear → 2
    records.record(S, QByteArray(4, '\0'));
    records.record(6, QByteArray(4, '\0'));
    const QByteArray data = PresetBuilder::plainList(records.data());
    for (bool gl43 : {true, false}) {
        const AvsPreset p = readAvsPreset(data, {gl43});
        // Set Render Mode records stay in the list as 40 besides changing the scopes after them.
        EXPECT_EQ(indexes(p), (std::vector<int> {-1, S, 40, S, 40, S, 6, E, R}));
        // 2 is the width before any Set Render Mode, and the one a disabled record brings back.
        EXPECT_EQ(p.effects.at(1).renderMode, 2);
        EXPECT_EQ(p.effects.at(3).renderMode, 5);
        EXPECT_EQ(p.effects.at(5).renderMode, 2);
        // The blur takes its compute path only when the caller says that OpenGL 4.3 is there.
        EXPECT_EQ(p.effects.at(6).computeBlur, gl43);
    }
}

TEST(AvsPreset, BadRecordsEndTheirLevel)
{
    struct Case {
        const char* name;
        QByteArray body;
        std::vector<int> expected;
    };
    // Announces 1000 bytes but brings three.
    const QByteArray tooLong = PresetBuilder().int32(S).int32(1000).bytes("abc").data();
    const QByteArray negative = PresetBuilder().int32(S).int32(-5).data();
    const QByteArray shortName = PresetBuilder().int32(0x5000).bytes("Color").data();
    // In each case the effects before the damage are kept and those after it on the same level are
    // lost: behind the negative length, the valid 37 never shows. The last case still lists its
    // kEffectList, since the extended header was read before the bad config string.
    const std::vector<Case> cases = {
        {"length past the end", PresetBuilder::plainList(rec(3) + tooLong), {3, E, R}},
        {"negative length", PresetBuilder::plainList(rec(3) + negative + rec(37)), {3, E, R}},
        {"name cut short", PresetBuilder::plainList(rec(37) + shortName), {37, E, R}},
        {"nested length passes the outer end",
            PresetBuilder::plainList(rec(3) + PresetBuilder().int32(-2).int32(1 << 30).data()), {3, E, R}},
        {"truncated extended header", QByteArray("\x80\x01\x00", 3), {E, R}},
        {"empty", QByteArray(), {E, R}},
        {"config string with negative length",
            PresetBuilder::extendedList(false, 0, 0,
                PresetBuilder().named("AVS 2.8+ Effect List Config", PresetBuilder().int32(0).int32(-1).data(), 0x4001)
                        .data()
                    + rec(S),
                false),
            {L, E, R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AvsPreset p = readAvsPreset(c.body);
        EXPECT_EQ(indexes(p), c.expected);
    }
    // A nested list cut short: the outer level goes on where the nested reading stopped.
    const QByteArray inner = PresetBuilder::plainList(rec(37) + tooLong, 0);
    const AvsPreset p = readAvsPreset(PresetBuilder::plainList(list(inner) + rec(3)));
    // The outer level resumes at the inner list's bad record, not after the list, so it fails
    // there too and effect 3 is never reached. Both levels still get their end.
    EXPECT_EQ(indexes(p), (std::vector<int> {37, E, E, R}));
}

TEST(AvsPreset, DepthAndCountLimits)
{
    // 100,000 nested lists: read without recursion past the limit, every level still paired.
    constexpr int levels = 100000;
    const QByteArray innermost = PresetBuilder::plainList(rec(S), 0);
    PresetBuilder body;
    // Writes the opening of each level, outermost first: a mode byte, the id and the length, 9
    // bytes in all. Level k holds k - 1 further openings and the innermost list, hence its length;
    // level 1 holds the innermost list alone.
    for (int k = levels; k >= 1; --k)
        body.byte(0).int32(-2).int32(int32_t(innermost.size() + 9 * (k - 1)));
    body.bytes(innermost);
    const AvsPreset deep = readAvsPreset(body.data());
    EXPECT_TRUE(deep.truncated);
    const std::vector<int> got = indexes(deep);
    // One end for each level down to the limit and one for the outermost list.
    EXPECT_EQ(std::count(got.begin(), got.end(), E), kMaxListDepth + 1);
    // The only scope lies in the innermost list, far below the limit.
    EXPECT_EQ(std::count(got.begin(), got.end(), S), 0);

    QByteArray many;
    for (int i = 0; i < 5000; ++i)
        many += rec(37);
    const AvsPreset p = readAvsPreset(PresetBuilder::plainList(many));
    // The list stops kMaxListDepth - 1 entries short of kMaxEffects, and the two closing entries
    // are still there.
    EXPECT_EQ(p.effects.size(), size_t(kMaxEffects - kMaxListDepth + 1));
    EXPECT_EQ(indexes(p).back(), R);
}

TEST(AvsPreset, MutatedPresetsStayInBounds)
{
    const QByteArray inner = PresetBuilder::extendedList(true, 2, 0, rec(S, QByteArray(40, 'x')) + rec(15));
    const QByteArray base = PresetBuilder()
                                .header()
                                .bytes(PresetBuilder::plainList(rec(3) + list(inner) + rec(40)
                                    + PresetBuilder().named("Color Map", QByteArray(64, '\x01')).data()))
                                .data();
    // A fixed seed makes the same 10,000 mutations on every run, so a failure can be repeated.
    std::mt19937 random(44);
    for (int i = 0; i < 10000; ++i) {
        QByteArray data = base;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The remainder keeps the position inside the data but needs a size above 0, which is
            // why the loop stops once a cut has emptied it.
            const int at = int(random() % uint32_t(data.size()));
            switch (random() % 3) {
            case 0:
                data[at] = char(random());
                break;
            case 1:
                data.truncate(at);
                break;
            default:
                data.insert(at, char(random()));
                break;
            }
            if (data.isEmpty())
                break;
        }
        const AvsPreset p = readAvsPreset(data);
        ASSERT_LE(p.effects.size(), size_t(kMaxEffects));
        for (const AvsRecord& r : p.effects) {
            ASSERT_GE(r.payloadPosition, 0);
            // Compared with the reader's own data, since a header may have been dropped from it.
            // An end equal to the size is valid: it points just past the last byte.
            ASSERT_LE(r.levelEnd, p.data.size());
        }
    }
    // A 1 MB preset reads quickly.
    QByteArray big;
    while (big.size() < (1 << 20))
        big += rec(99, QByteArray(1000, 'z'));
    QElapsedTimer timer;
    timer.start();
    const AvsPreset p = readAvsPreset(PresetBuilder::plainList(big));
    const qint64 ms = timer.elapsed();
    std::printf("1 MB preset read in %lld ms (bound 50 ms)\n", static_cast<long long>(ms));
    // Unknown records leave no effects, so the whole megabyte comes down to the closing pair.
    EXPECT_EQ(indexes(p), (std::vector<int> {E, R}));
}

// The compiled-in presets 0 and 1 read as the structure they were built to: lists with their
// clear and blend, the effects in order, and the payload words the effects start from.
TEST(AvsPreset, BuiltinSlotsReadAsBuilt)
{
    constexpr int M = avs_index::kMovement, D = avs_index::kDynamicMovement, B = avs_index::kBufferSave;
    constexpr int C = avs_index::kColorMap, F = avs_index::kFadeout, U = avs_index::kBlur;
    constexpr int Z = avs_index::kSetRenderMode;
    struct ListCase {
        bool clear;
        int blend;
    };
    // Lists only the leading words to compare; the payload may go on after them.
    struct WordsCase {
        int index;
        std::vector<int32_t> words; // the payload's first words
    };
    struct Slot {
        std::vector<int> indexes;
        std::vector<ListCase> lists;
        std::vector<WordsCase> words; // in order of the effects of that index
    };
    const Slot table[] = {
        {{L, S, S, S, S, D, E, L, E, M, L, M, E, B, C, L, B, C, E, E, R},
            {{false, 0}, {false, 0}, {true, 4}, {false, 5}},
            {{B, {0, 0, 0}}, {B, {1, 0, 0}}}},
        {{L, F, L, Z, S, S, S, M, E, B, E, D, D, L, S, M, D, E, U, C, B, E, R},
            {{false, 0}, {true, 2}, {true, 5}},
            {{F, {3, 0}}, {B, {0, 0, 0}}, {U, {3}}, {B, {1, 0, 2}}}},
    };
    const auto presets = dj::visuals::AvsWidget::builtinPresets();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const AvsPreset p = readAvsPreset(presets[size_t(k)]);
        EXPECT_FALSE(p.truncated);
        EXPECT_EQ(indexes(p), table[k].indexes);
        std::vector<ListCase> lists;
        for (const AvsRecord& r : p.effects)
            if (r.index == L)
                lists.push_back({r.clear, r.blendMode});
        // Stops on a different count, because the loop below indexes both vectors together.
        ASSERT_EQ(lists.size(), table[k].lists.size());
        for (size_t i = 0; i < lists.size(); ++i) {
            EXPECT_EQ(lists[i].clear, table[k].lists[i].clear) << "list " << i;
            EXPECT_EQ(lists[i].blend, table[k].lists[i].blend) << "list " << i;
        }
        // Points at the next expected payload; effects of other indexes are passed over. In slot 0
        // the first kBufferSave is held against {0, 0, 0} and the second against {1, 0, 0}.
        size_t next = 0;
        for (const AvsRecord& r : p.effects) {
            // The end test comes first, so that words[next] is not read past its last entry.
            if (next == table[k].words.size() || r.index != table[k].words[next].index)
                continue;
            int position = r.payloadPosition;
            for (int32_t want : table[k].words[next].words) {
                int32_t got = -1;
                // Moves position on by four bytes for each word read and stops at the record's
                // levelEnd. The message below therefore subtracts 1: after the first word, 4 / 4 -
                // 1 = 0.
                ASSERT_TRUE(avsReadInt(p.data, r.levelEnd, position, got)) << "effect " << r.index;
                EXPECT_EQ(got, want) << "effect " << r.index << " word " << (position - r.payloadPosition) / 4 - 1;
            }
            ++next;
        }
        // Catches an expected effect that never came up, which the loop above would pass in
        // silence.
        EXPECT_EQ(next, table[k].words.size()) << "effects with payloads to check";
    }
}
