#include "DeckTestSupport.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using dj::audio::BassCircularBuffer;

namespace quvara::deck::test {
namespace {

using BassCircularBufferTest = DeckTest;

using Frames = std::vector<std::array<float, 2>>;

Frames read(BassCircularBuffer& buffer, int64_t frames, int64_t* delivered = nullptr)
{
    Frames out(size_t(frames), {9.0f, 9.0f});
    const int64_t got = buffer.getBuffer(reinterpret_cast<float(*)[2]>(out.data()), frames);
    if (delivered)
        *delivered = got;
    return out;
}

TEST_F(BassCircularBufferTest, ReadsAroundTheTrackEnds)
{
    const int64_t length = 300000;
    BassCircularBuffer buffer(m_noRamp, m_deckNumber);
    ASSERT_TRUE(buffer.loadTrack(writeTrack("ramp.wav", length, 2, rampSample), 0));
    EXPECT_EQ(buffer.getFileLength(), length);
    EXPECT_EQ(buffer.sampleRate(), kRate);
    ASSERT_TRUE(waitDecoded(buffer));

    // Before the start: silence up to frame 0, then the track, in one call.
    buffer.setPosition(-10, false);
    int64_t got = 0;
    Frames out = read(buffer, 30, &got);
    EXPECT_EQ(got, 30);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[size_t(i)][0], 0.0f);
    for (int i = 10; i < 30; ++i) {
        EXPECT_EQ(out[size_t(i)][0], rampSample(i - 10, 0));
        EXPECT_EQ(out[size_t(i)][1], rampSample(i - 10, 1));
    }

    // Across the end: the full count with a silent tail.
    buffer.setPosition(length - 5, false);
    ASSERT_TRUE(waitDecoded(buffer));
    out = read(buffer, 20, &got);
    EXPECT_EQ(got, 20);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[size_t(i)][0], rampSample(length - 5 + i, 0));
    for (int i = 5; i < 20; ++i)
        EXPECT_EQ(out[size_t(i)][1], 0.0f);

    // At the end: silence, and the position stays.
    const int64_t at = buffer.readPosition();
    out = read(buffer, 8, &got);
    EXPECT_EQ(got, 8);
    EXPECT_EQ(out[3][0], 0.0f);
    EXPECT_EQ(buffer.readPosition(), at);
}

TEST_F(BassCircularBufferTest, StreamsThroughTheWholeTrackAndJumpsFar)
{
    const int64_t length = 10 * BassCircularBuffer::kBlockFrames + 123;
    BassCircularBuffer buffer(m_noRamp, m_deckNumber);
    ASSERT_TRUE(buffer.loadTrack(writeTrack("long.wav", length, 2, rampSample), 0));
    ASSERT_TRUE(waitDecoded(buffer));

    // Forward in blocks of 4,096: every frame arrives in order once decoding keeps up.
    int64_t mismatches = 0;
    for (int64_t p = 0; p < length; p += 4096) {
        ASSERT_TRUE(waitDecoded(buffer)) << p;
        const Frames out = read(buffer, 4096);
        for (int64_t i = 0; i < 4096 && p + i < length; ++i)
            mismatches += out[size_t(i)][0] != rampSample(p + i, 0);
    }
    EXPECT_EQ(mismatches, 0);

    // A jump far back re-centres the window; after decoding the audio is right there.
    buffer.setPosition(70000, false);
    ASSERT_TRUE(waitDecoded(buffer));
    Frames out = read(buffer, 3);
    EXPECT_EQ(out[0][0], rampSample(70000, 0));
    EXPECT_EQ(out[2][1], rampSample(70002, 1));
    EXPECT_GT(buffer.getAvailableDataInSamples(), BassCircularBuffer::kBlockFrames);
}

TEST_F(BassCircularBufferTest, FormatsAndRefusals)
{
    BassCircularBuffer buffer(m_noRamp, m_deckNumber);
    // Mono plays as identical left and right.
    ASSERT_TRUE(buffer.loadTrack(writeTrack("mono.wav", 5000, 1, rampSample), 0));
    ASSERT_TRUE(waitDecoded(buffer));
    Frames out = read(buffer, 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(out[size_t(i)][0], rampSample(i, 0));
        EXPECT_EQ(out[size_t(i)][1], rampSample(i, 0));
    }

    EXPECT_FALSE(buffer.loadTrack(writeTrack("three.wav", 5000, 3, rampSample), 0));
    EXPECT_EQ(buffer.lastError(), "Channels number not supported.");
    int64_t got = -1;
    read(buffer, 10, &got);
    EXPECT_EQ(got, 0);

    QFile junk(QDir::home().filePath("junk.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not audio at all");
    junk.close();
    EXPECT_FALSE(buffer.loadTrack(junk.fileName(), 0));
    EXPECT_EQ(buffer.lastError(), "Unsupported file format.");
}

// A deck's record buffer is never loaded unless its time-shift input is used, and has no
// storage until then: every read on the audio thread must still answer with nothing.
TEST_F(BassCircularBufferTest, NeverLoadedBufferServesNothing)
{
    BassCircularBuffer buffer(m_noRamp, m_deckNumber);
    buffer.setFastBufferSize(4096);
    Frames out(512);
    auto* frames = reinterpret_cast<float(*)[2]>(out.data());
    EXPECT_EQ(buffer.getBuffer(frames, 512), 0);
    EXPECT_EQ(buffer.getStrechedBuffer(frames, 512, false), 0);
    EXPECT_EQ(buffer.getStrechedBuffer(frames, 512, true), 0);
    EXPECT_FALSE(buffer.setPosition(1000, true));
    EXPECT_FALSE(buffer.hasLeftOverSamples());
    EXPECT_EQ(buffer.getLeftoverSamples(frames, 512), 0);
    float frame[2];
    EXPECT_FALSE(buffer.do_interpolation(frame, 10.5));
    EXPECT_EQ(buffer.getAvailableDataInSamples(), 0);
}

TEST_F(BassCircularBufferTest, FastBufferServesAJumpAndLeftoverKeepsTheOldAudio)
{
    const int64_t length = 12 * BassCircularBuffer::kBlockFrames;
    BassCircularBuffer buffer(m_noRamp, m_deckNumber);
    ASSERT_TRUE(buffer.loadTrack(writeTrack("cue.wav", length, 2, rampSample), 0));
    buffer.setFastBufferSize(4096);
    buffer.setFastBufferStart(600000, FAST_BUFFER_HOT_CUE_1);
    ASSERT_TRUE(waitDecoded(buffer));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // one more pass for the cue

    buffer.setPosition(1000, false);
    // Jumping to the cue keeps the audio that followed 1000 for a crossfade, and the cue's
    // own audio comes from its fast buffer at once, before the window there is decoded.
    buffer.setPosition(600000, true);
    const Frames out = read(buffer, 2048);
    EXPECT_EQ(out[0][0], rampSample(600000, 0));
    EXPECT_EQ(out[2047][1], rampSample(602047, 1));
    ASSERT_TRUE(buffer.hasLeftOverSamples());
    Frames leftover(4);
    EXPECT_EQ(buffer.getLeftoverSamples(reinterpret_cast<float(*)[2]>(leftover.data()), 4), 4);
    EXPECT_EQ(leftover[0][0], rampSample(1000, 0));
    EXPECT_EQ(leftover[3][0], rampSample(1003, 0));
    // It holds one block from the old position on (the whole window would not fit), without
    // a gap: the later blocks must not push out the audio nearest the old position.
    Frames rest(size_t(BassCircularBuffer::kBlockFrames));
    EXPECT_EQ(buffer.getLeftoverSamples(reinterpret_cast<float(*)[2]>(rest.data()), int(rest.size())),
        BassCircularBuffer::kBlockFrames - 4);
    EXPECT_EQ(rest[0][0], rampSample(1004, 0));
    EXPECT_EQ(rest[size_t(BassCircularBuffer::kBlockFrames - 5)][1],
        rampSample(1000 + BassCircularBuffer::kBlockFrames - 1, 1));
    EXPECT_FALSE(buffer.hasLeftOverSamples());
    buffer.clearLeftOverSamples();
    EXPECT_FALSE(buffer.hasLeftOverSamples());
}

TEST_F(BassCircularBufferTest, InterpolationAtWholeAndHalfFrames)
{
    BassCircularBuffer buffer(m_noRamp, m_deckNumber);
    ASSERT_TRUE(buffer.loadTrack(writeTrack("line.wav", 20000, 2, rampSample), 0));
    ASSERT_TRUE(waitDecoded(buffer));
    float frame[2];
    ASSERT_TRUE(buffer.do_interpolation(frame, 500.0));
    EXPECT_NEAR(frame[0], rampSample(500, 0), 1e-7);
    ASSERT_TRUE(buffer.do_interpolation(frame, 500.25));
    EXPECT_NEAR(frame[0], (rampSample(500, 0) * 0.75f + rampSample(501, 0) * 0.25f), 1e-7);
    EXPECT_NEAR(frame[1], (rampSample(500, 1) * 0.75f + rampSample(501, 1) * 0.25f), 1e-7);
}

// Ramps on a steady tone: what comes out is the rms of each quarter of one second.
std::vector<double> rampQuarters(BassCircularBuffer& buffer, bool accelerating)
{
    std::vector<double> quarters;
    Frames out(size_t(kRate / 4));
    for (int q = 0; q < 4; ++q) {
        double sum = 0.0;
        for (int64_t done = 0; done < kRate / 4;) {
            const int64_t got = buffer.getStrechedBuffer(reinterpret_cast<float(*)[2]>(out.data()) + done,
                std::min<int64_t>(1024, kRate / 4 - done), accelerating);
            if (got <= 0)
                break;
            done += got;
        }
        for (const auto& f : out)
            sum += double(f[0]) * f[0];
        quarters.push_back(std::sqrt(sum / double(out.size())));
    }
    return quarters;
}

TEST_F(BassCircularBufferTest, BrakeAndStartRamps)
{
    const double toneRms = 0.5 / std::sqrt(2.0);
    const auto tone = [](int64_t i, int) { return float(0.5 * std::sin(2.0 * M_PI * 441.0 * double(i) / kRate)); };
    BassCircularBuffer buffer(m_noRamp, m_deckNumber);
    ASSERT_TRUE(buffer.loadTrack(writeTrack("tone.wav", 10 * kRate, 2, tone), 0));
    ASSERT_TRUE(waitDecoded(buffer));

    struct Case
    {
        const char* name;
        int startMs;
        int stopMs;
        bool accelerating;
        double initialSpeed;
        // Expected rms of each quarter, as a fraction of the tone's (-1: only "less than before").
        std::array<double, 4> expected;
    };
    const Case cases[] = {
        {"brake of 500 ms runs to silence", 0, 500, false, 1.0, {-1, -1, 0.0, 0.0}},
        {"no brake time stops at once", 0, 0, false, 1.0, {0.0, 0.0, 0.0, 0.0}},
        {"no start time plays at full speed", 0, 640, true, 0.0, {1.0, 1.0, 1.0, 1.0}},
        {"start of 500 ms reaches full speed", 500, 640, true, 0.0, {-1, -1, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buffer.setRampSettings(c.startMs, c.stopMs, true);
        buffer.cancelBreakingEffect(c.initialSpeed >= 1.0);
        buffer.setPosition(kRate, false);
        ASSERT_TRUE(waitDecoded(buffer));
        const std::vector<double> q = rampQuarters(buffer, c.accelerating);
        for (size_t i = 0; i < 4; ++i) {
            if (c.expected[i] >= 0.0) {
                EXPECT_NEAR(q[i] / toneRms, c.expected[i], 0.03) << "quarter " << i;
            }
        }
        if (c.expected[0] < 0 && !c.accelerating) {
            EXPECT_LT(q[1], q[0]);
        }
        EXPECT_EQ(buffer.getBreaking(c.accelerating), false);
    }
}

TEST_F(BassCircularBufferTest, AverageSpeedOfARamp)
{
    BassCircularBuffer buffer(m_noRamp, m_deckNumber);
    buffer.setRampSettings(1000, 1000, true);
    buffer.cancelBreakingEffect(true);
    // The brake has just begun: looking back over the frames produced, the level was already
    // at its ceiling, so they were all played at full speed.
    auto [direction, average] = buffer.convertStrechedDataToOriginalData(22050, false);
    EXPECT_EQ(direction, -1);
    EXPECT_DOUBLE_EQ(average, 1.0);
    // Stopped with a brake time set: queued frames count for nothing.
    buffer.cancelBreakingEffect(false);
    std::tie(direction, average) = buffer.convertStrechedDataToOriginalData(100, false);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(average, 0.0);
    // A start that has not moved yet has played nothing.
    std::tie(direction, average) = buffer.convertStrechedDataToOriginalData(22050, true);
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(average, 0.0);
}

} // namespace
} // namespace quvara::deck::test

namespace quvara::deck::test {
namespace {

TEST_F(BassCircularBufferTest, UnreadableBlocksAreSilenceAndRetried)
{
    const int64_t length = 12 * BassCircularBuffer::kBlockFrames;
    BassCircularBuffer buffer(m_noRamp, m_deckNumber);
    const QString path = writeTrack("vanishing.wav", length, 2, rampSample);
    ASSERT_TRUE(buffer.loadTrack(path, 0));
    ASSERT_TRUE(waitDecoded(buffer));
    std::atomic<int> errors {0};
    QObject::connect(
        &buffer, &BassCircularBuffer::sendFileError, &buffer,
        [&errors](dj::DJErrorEnum code, const QString&) { errors += code == dj::DJERROR_NOTICE ? 1 : 0; },
        Qt::DirectConnection);

    // The file loses its audio and then disappears while the deck plays.
    ASSERT_TRUE(QFile::resize(path, 44));
    ASSERT_TRUE(QFile::remove(path));
    buffer.setPosition(8 * BassCircularBuffer::kBlockFrames + 10, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Frames out = read(buffer, 1000);
    for (const auto& frame : out)
        ASSERT_EQ(frame[0], 0.0f) << "stale audio served for a block that could not be read";
    EXPECT_FALSE(buffer.windowDecoded()); // still waiting to be read again
    EXPECT_EQ(errors.load(), 1);
}

} // namespace
} // namespace quvara::deck::test
