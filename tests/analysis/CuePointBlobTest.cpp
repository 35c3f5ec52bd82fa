/*
 * Checks the binary form of a track's cue points, from map to bytes and back. The first test runs
 * cues through EncodeCuePoints and DecodeCuePoints; the others skip the encoder and decode blobs
 * put together by hand, a version byte followed by the output of record(), which makes old layouts
 * and damage possible. DecodeCuePoints reports a fault through its result, yet the map still holds
 * the records read before it.
 */
#include "analysis/CuePointBlob.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

using namespace dj::audio;

namespace {

// The frame position is the seconds at 44100 Hz, truncated (1.5 s gives 66150), and a cue counts
// as a saved loop just when its loop length is above zero.
dj::AudioCue cue(int number, double seconds, const QString& name, float loop = 0.0f, int color = dj::PAD_GREEN)
{
    dj::AudioCue c;
    c.number = number;
    c.position = seconds;
    c.positionFrames = int64_t(seconds * 44100);
    c.name = name;
    c.loopLength = loop;
    c.color = color;
    c.savedLoop = loop > 0.0f;
    return c;
}

// One record of an older version, written by hand: number, seconds, frames, then the
// fields the version has, the name and (version 4) the flag.
QByteArray record(int version, int number, double seconds, float loop, int color, const QString& name)
{
    QByteArray out;
    const auto put = [&out](const auto& value) {
        // Integers are turned to little-endian in a copy, while float and double keep the host's
        // bytes. Without decay_t the type would be a reference and is_integral_v false.
        auto le = value;
        if constexpr (std::is_integral_v<std::decay_t<decltype(value)>>)
            le = qToLittleEndian(value);
        out.append(reinterpret_cast<const char*>(&le), sizeof le);
    };
    put(qint32(number));
    put(seconds);
    put(qint64(seconds * 44100));
    if (version >= 2)
        put(loop);
    if (version >= 3)
        put(qint32(color));
    // The length counts UTF-16 units, not bytes: "ab" stores 2 and then takes four bytes.
    put(quint16(name.size()));
    for (QChar c : name)
        put(quint16(c.unicode()));
    if (version == 4)
        out.append(char(1));
    return out;
}

} // namespace

TEST(CuePointBlob, TwoCuesEncodeToTheDocumentedSizeAndDecodeBack)
{
    dj::AudioCueMap cues;
    cues.insert(1, cue(1, 1.5, QStringLiteral("Drö"), 4.0f, dj::PAD_ORANGE));
    cues.insert(3, cue(3, 12.25, QString()));
    QByteArray blob;
    ASSERT_TRUE(EncodeCuePoints(cues, &blob));
    // One version byte, 37 for the first cue (4 number, 8 seconds, 8 frames, 4 loop, 4 colour, 2
    // name length, 6 name, 1 flag) and 31 for the nameless one: 1 + 37 + 31 = 69.
    EXPECT_EQ(blob.size(), 69);
    EXPECT_EQ(quint8(blob.at(0)), 4);

    dj::AudioCueMap decoded;
    ASSERT_TRUE(DecodeCuePoints(blob, &decoded));
    ASSERT_EQ(decoded.size(), 2);
    EXPECT_EQ(decoded.value(1), cues.value(1));
    EXPECT_EQ(decoded.value(1).positionFrames, cues.value(1).positionFrames);
    EXPECT_TRUE(decoded.value(3).name.isEmpty());
    EXPECT_EQ(decoded.value(3), cues.value(3));

    EXPECT_FALSE(EncodeCuePoints({}, &blob));
}

TEST(CuePointBlob, OlderVersionsFillTheFieldsTheyLack)
{
    struct Case
    {
        int version;
        float loop;
        float expectedLoop;
        int expectedColor;
    };
    // Each record is given yellow, but colour is stored from version 3 on; before that a cue with
    // a loop decodes as cyan and one without as red. Version 1 has no loop field either, so its
    // 3.0 never reaches the blob.
    const Case cases[] = {
        {1, 3.0f, 0.0f, dj::PAD_RED},
        {2, 2.0f, 2.0f, dj::PAD_CYAN},
        {2, 0.0f, 0.0f, dj::PAD_RED},
        {3, 1.0f, 1.0f, dj::PAD_YELLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " loop " << c.loop);
        const QByteArray blob = char(c.version) + record(c.version, 7, 2.0, c.loop, dj::PAD_YELLOW, "ab");
        dj::AudioCueMap cues;
        ASSERT_TRUE(DecodeCuePoints(blob, &cues));
        ASSERT_TRUE(cues.contains(7));
        EXPECT_EQ(cues[7].loopLength, c.expectedLoop);
        EXPECT_EQ(cues[7].color, c.expectedColor);
        EXPECT_FALSE(cues[7].savedLoop);
        EXPECT_EQ(cues[7].name, QStringLiteral("ab"));
    }
}

TEST(CuePointBlob, DamagedBlobsKeepWhatDecodedBeforeTheFault)
{
    const QByteArray first = record(4, 1, 1.0, 0.0f, 2, "one");
    const QByteArray second = record(4, 2, 2.0, 0.0f, 2, "two");
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // A duplicate number: the later record wins.
    dj::AudioCueMap cues;
    ASSERT_TRUE(DecodeCuePoints(char(4) + first + record(4, 1, 9.0, 0.0f, 2, "later"), &cues));
    EXPECT_EQ(cues.size(), 1);
    EXPECT_EQ(cues[1].name, QStringLiteral("later"));

    struct Case
    {
        const char* what;
        QByteArray blob;
        bool ok;
        QList<int> numbers;
    };
    QByteArray longName = record(4, 2, 2.0, 0.0f, 2, "two");
    // The name length follows 4 + 8 + 8 + 4 + 4 = 28 bytes; 60000 units would need 120000 bytes.
    qToLittleEndian<quint16>(60000, longName.data() + 28);
    // A record that cannot be read in full ends the decoding with false, while a whole one with an
    // unusable position is skipped and the next still decodes. Cutting one byte removes just the
    // flag; ten bytes end inside the seconds.
    const Case cases[] = {
        {"empty", QByteArray(), false, {}},
        {"version 0", char(0) + first, false, {}},
        {"version 5", char(5) + first, false, {}},
        {"last record cut short", char(4) + first + second.left(second.size() - 1), false, {1}},
        {"fixed part cut short", char(4) + first + second.left(10), false, {1}},
        {"name length past the end", char(4) + first + longName, false, {1}},
        {"NaN position dropped", char(4) + record(4, 5, nan, 0.0f, 2, "x") + second, true, {2}},
        {"negative position dropped", char(4) + record(4, 5, -1.0, 0.0f, 2, "x") + second, true, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dj::AudioCueMap decoded;
        EXPECT_EQ(DecodeCuePoints(c.blob, &decoded), c.ok);
        EXPECT_EQ(decoded.keys(), c.numbers);
    }

    dj::AudioCueMap coloured;
    ASSERT_TRUE(DecodeCuePoints(char(4) + record(4, 1, 1.0, 0.0f, 99, "c"), &coloured));
    EXPECT_EQ(coloured[1].color, dj::PAD_RED);
}

TEST(CuePointBlob, ManyRecordsDecode)
{
    // Number 0 at position 0.0 is a valid cue, otherwise the count would be 9999.
    QByteArray blob(1, char(4));
    for (int i = 0; i < 10000; ++i)
        blob += record(4, i, i * 0.5, 0.0f, 1, QString());
    dj::AudioCueMap cues;
    EXPECT_TRUE(DecodeCuePoints(blob, &cues));
    EXPECT_EQ(cues.size(), 10000);
}
