// The analysis pass with the real kits on generated tracks.

#include "../platform/analysis/AnalysisSignals.h"
#include "../platform/codec/CodecFixtures.h"
#include "AnalysisPassFixture.h"
#include "platform/analysis/AnalysisKits.h"
#include "support/WavFixture.h"

#include <cmath>
#include <limits>

using namespace quvara::test;

namespace {

// Reads a little-endian pair. The casts to uint8_t keep a signed char from being sign-extended:
// bytes FF 7F give 32767, while without the cast the FF would turn the result into 65535.
uint16_t u16(const QByteArray& blob, int at)
{
    return uint16_t(uint8_t(blob[at]) | (uint8_t(blob[at + 1]) << 8));
}

class RealAnalysisTest : public AnalysisPassTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the worker that receives the factory belongs to the
        // base fixture.
        AnalysisPassTest::SetUp();
        worker->setKitFactory(quvara::analysis::defaultKitFactory());
    }
};

} // namespace

// The same clicks go through a lossless and a lossy file, and the tempo has to come out as exactly
// 120 from both, in the tempo message as well as in the closing one of kind 2.
TEST_F(RealAnalysisTest, ClickTrackAsWavAndMp3)
{
    ClickTrack spec;
    spec.seconds = 30.0;
    const auto signal = clickTrack(spec);
    const QString wav = file("clicks.wav");
    const QString mp3 = file("clicks.mp3");
    ASSERT_TRUE(writeWav(wav, signal, {44100, 2, WavFormat::Float32}));
    ASSERT_TRUE(encodeFile(mp3.toStdString(), signal, 44100, 2, {"mp3", "libmp3lame", 192000}));
    for (const QString& path : {wav, mp3}) {
        SCOPED_TRACE(path.toStdString());
        const PassOutput out = analyse(entry(path, allKinds()));
        ASSERT_EQ(out.last().kind, 2);
        ASSERT_EQ(out.bpm.size(), 1);
        std::printf("%s: tempo %.3f (expected 120), first beat %.4f s, danceability %.3f, loudness %.2f\n",
            qPrintable(QFileInfo(path).suffix()), out.bpm[0].bpm, out.bpm[0].firstBeat, out.last().danceability,
            out.last().loudness);
        EXPECT_EQ(out.bpm[0].bpm, 120.0);
        EXPECT_EQ(out.last().bpm, 120.0f);
        // 1024 columns of four envelope bytes, followed by 1024 columns of four colour bytes.
        EXPECT_EQ(out.last().waveform.size(), 8192);
        EXPECT_TRUE(std::isfinite(out.last().danceability));
        EXPECT_GT(out.last().danceability, 0.0f);
        EXPECT_LT(out.last().loudness, 0.0f);
        EXPECT_GT(out.last().loudness, -40.0f);
        for (const auto& cue : out.bpm[0].sections)
            EXPECT_GE(cue.number, 1000);
    }
}

// A track alone in the queue spreads the kits over helper lanes; with another track waiting
// the pass keeps to its own thread. Both must find the same.
TEST_F(RealAnalysisTest, KitsOnLanesFindWhatOneThreadFinds)
{
    ClickTrack spec;
    spec.seconds = 40.0;
    spec.accentBars = true;
    auto signal = clickTrack(spec);
    const auto chords = cadence(0, false, 4.0, spec.seconds, spec.sampleRate);
    // Chords under the clicks give the key kit something to find in the same file. The sum stops
    // at the shorter of the two signals.
    for (size_t i = 0; i < signal.size() && i < chords.size(); ++i)
        signal[i] += chords[i];
    const QString path = file("mixed.wav");
    ASSERT_TRUE(writeWav(path, signal, {44100, 2, WavFormat::Float32}));
    auto& queue = dj::audio::BassDetectBPMThread::params();
    {
        QMutexLocker lock(&queue.mutex);
        // This entry is there to make the queue non-empty; its file is never written. The lock is
        // released before the pass starts.
        queue.lowQueue.append(entry(file("waiting.wav"), {dj::ANALYZE_KEY}));
    }
    // Here "alone" means the thread, not the track: with an entry waiting, the pass stays on one
    // thread. The second pass runs after the queue is cleared and so uses the lanes.
    const PassOutput alone = analyse(entry(path, allKinds()));
    {
        QMutexLocker lock(&queue.mutex);
        queue.lowQueue.clear();
    }
    const PassOutput lanes = analyse(entry(path, allKinds()));
    ASSERT_EQ(alone.bpm.size(), 1);
    ASSERT_EQ(lanes.bpm.size(), 1);
    const auto& a = alone.bpm[0];
    const auto& b = lanes.bpm[0];
    EXPECT_EQ(a.bpm, b.bpm);
    EXPECT_EQ(a.downbeat, b.downbeat);
    ASSERT_EQ(a.beats.size(), b.beats.size());
    // Positions are compared exactly, not within a tolerance, and the first difference ends the
    // test. The sizes were asserted equal above, so the index is valid for both lists.
    for (qsizetype i = 0; i < a.beats.size(); ++i)
        ASSERT_EQ(a.beats[i].position, b.beats[i].position) << i;
    // The segmenter's model starts from random numbers seeded with the clock, so its
    // sections may differ from one run to the next whichever way the pass runs.
    EXPECT_FALSE(a.sections.isEmpty());
    EXPECT_FALSE(b.sections.isEmpty());
    ASSERT_EQ(alone.keys.size(), 1);
    ASSERT_EQ(lanes.keys.size(), 1);
    EXPECT_EQ(alone.keys[0].key, lanes.keys[0].key);
    EXPECT_EQ(alone.last().kind, 2);
    EXPECT_EQ(lanes.last().kind, 2);
    EXPECT_EQ(alone.last().loudness, lanes.last().loudness);
    EXPECT_EQ(alone.last().danceability, lanes.last().danceability);
    EXPECT_EQ(alone.last().waveform, lanes.last().waveform);
    std::printf("one thread and lanes: tempo %.3f, %lld beats, %lld sections, key %d, loudness %.2f\n", b.bpm,
        (long long)b.beats.size(), (long long)b.sections.size(), lanes.keys[0].key, lanes.last().loudness);
}

// Silence still completes with kind 2 and has fixed results: -1 for tempo and key, 0 for
// danceability and -10 for loudness.
TEST_F(RealAnalysisTest, SilenceGivesNeutralResults)
{
    const QString path = file("silence.wav");
    ASSERT_TRUE(writeSilence(path, 10.0, {44100, 2, WavFormat::Pcm16}));
    const PassOutput out = analyse(entry(path, allKinds()));
    ASSERT_EQ(out.last().kind, 2);
    const QByteArray blob = out.last().waveform;
    ASSERT_EQ(blob.size(), 8192);
    EXPECT_EQ(out.last().danceability, 0.0f);
    EXPECT_EQ(out.last().loudness, -10.0f);
    EXPECT_EQ(out.last().key, -1);
    EXPECT_EQ(out.bpm[0].bpm, -1.0);
    // Every written column: amplitude at the middle, colour "no band" (255, 0, 0, 255).
    const int64_t framesPerColumn = 441000 / 1024 + 1;
    // 441000 / 1024 + 1 is 431 frames per column, and 441000 / 431 gives 1023 written columns, 0
    // to 1022. Column 1023 is never reached, which is why the last check expects 0 there.
    const int written = int(441000 / framesPerColumn);
    // Colour comes from whole 1024-frame runs of each block.
    const int64_t coloured = ((441000 / 4096) * 4 + (441000 % 4096) / 1024) * 1024 / framesPerColumn;
    // 107 whole blocks of 4096 hold 428 runs and the remaining 2728 frames two more; 430 * 1024 /
    // 431 gives 1021 coloured columns. Columns 1021 and 1022 are therefore checked for amplitude
    // alone.
    for (int c = 0; c < written; ++c) {
        SCOPED_TRACE(c);
        // The middle is 32767 in this image, one more than silence gives in the reader's rows.
        ASSERT_EQ(u16(blob, 4 * c), 32767);
        ASSERT_EQ(u16(blob, 4 * c + 2), 32767);
        if (c >= coloured)
            continue;
        ASSERT_EQ(uint8_t(blob[4096 + 4 * c]), 255);
        ASSERT_EQ(uint8_t(blob[4096 + 4 * c + 1]), 0);
        ASSERT_EQ(uint8_t(blob[4096 + 4 * c + 2]), 0);
        ASSERT_EQ(uint8_t(blob[4096 + 4 * c + 3]), 255);
    }
    EXPECT_EQ(u16(blob, 4 * 1023), 0);
}

TEST_F(RealAnalysisTest, NonFiniteSamplesAreAnalysedAsSilence)
{
    ClickTrack spec;
    spec.seconds = 20.0;
    auto signal = clickTrack(spec);
    // The step is odd, so the index alternates between odd and even: 3 gets NaN, 7922 gets minus
    // infinity, and so on. In interleaved stereo that puts the NaNs in the second channel and the
    // infinities in the first.
    for (size_t i = 3; i < signal.size(); i += 7919)
        signal[i] = (i % 2) ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
    const QString path = file("nonfinite.wav");
    // The file has to be Float32, as 16-bit samples cannot hold NaN or infinity.
    ASSERT_TRUE(writeWav(path, signal, {44100, 2, WavFormat::Float32}));
    const PassOutput out = analyse(entry(path, allKinds()));
    ASSERT_EQ(out.last().kind, 2);
    EXPECT_EQ(out.bpm[0].bpm, 120.0);
    // A single NaN that got into a running sum would make the whole result NaN, so finite values
    // show that the bad samples were kept out.
    EXPECT_TRUE(std::isfinite(out.last().danceability));
    EXPECT_TRUE(std::isfinite(out.last().loudness));
}

TEST_F(RealAnalysisTest, TinyAndLowRateFiles)
{
    struct Case
    {
        const char* name;
        int rate;
        int frames;
        int kind;
    };
    // The beat kit refuses 8 kHz; a single frame is read completely and finds nothing.
    for (const Case c : {Case {"8 kHz", 8000, 8000 * 5, 3}, Case {"one frame", 44100, 1, 2}}) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString("%1.wav").arg(c.name));
        // Two samples per frame, as the file is stereo: the one-frame case writes just two values.
        ASSERT_TRUE(writeWav(path, std::vector<float>(size_t(c.frames) * 2, 0.1f), {c.rate, 2, WavFormat::Pcm16}));
        const PassOutput out = analyse(entry(path, allKinds()));
        ASSERT_FALSE(out.messages.isEmpty());
        EXPECT_EQ(out.last().kind, c.kind);
        // The neutral values are checked for the completed pass; for the refused rate the test
        // looks at the kind alone.
        if (c.kind == 2) {
            EXPECT_EQ(out.last().bpm, -1.0f);
            EXPECT_EQ(out.last().key, -1);
        }
    }
}
