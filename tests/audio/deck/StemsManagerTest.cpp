// The stem manager on the fixed-share separator (voice 0.4, bass 0.3, drums 0.2, melody 0.1
// of the mix), so that every stem is a known multiple of the track.
#include "DeckTestSupport.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/StemsManager.h"
#include "audio/engine/CreateBassStream.h"
#include "platform/bass/bass.h"
#include "platform/stems/StemSeparator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <cmath>

namespace quvara::deck::test {
namespace {

using dj::audio::StemsManager;
using quvara::stems::StemSeparator;

constexpr float kShares[4] = {0.4f, 0.1f, 0.3f, 0.2f}; // by stem type: voice, melody, bass, drums

class StemsManagerTest : public DeckTest
{
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        StemSeparator::setDefaultBackend(StemSeparator::Backend::Fake);
    }
    void TearDown() override
    {
        StemSeparator::setDefaultBackend(StemSeparator::Backend::Spectral);
        StemsManager::setAvailableMemoryProbe(nullptr);
        DeckTest::TearDown();
    }
    static float track(int64_t i, int c) { return 0.5f * float(std::sin(0.01 * double(i) + c)); }

    // A manager of a float decoding stream of `path`.
    std::unique_ptr<StemsManager> start(const QString& path, QSharedPointer<StemsManager> source = {}, bool clone = false)
    {
        const unsigned handle = dj::audio::CreateBassStream(
            0, path, 0, 0, BASS_UNICODE | BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_STREAM_PRESCAN);
        EXPECT_NE(handle, 0u);
        const int64_t bytes = dj::audio::BassCircularBuffer::getLength(handle);
        auto manager = std::make_unique<StemsManager>(kRate, 2, true, 1, source);
        EXPECT_TRUE(manager->init(handle, uint64_t(bytes), clone));
        return manager;
    }
    static bool waitComplete(const StemsManager& m)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m.isComplete() && timer.elapsed() < 10000)
            QThread::msleep(2);
        return m.isComplete();
    }
};

TEST_F(StemsManagerTest, StoresHoldTheWholeTrackForAnyLength)
{
    for (int64_t frames : {int64_t(4096 * 5), int64_t(4096 * 5 + 123), int64_t(1000)}) {
        SCOPED_TRACE(frames);
        const QString path = writeTrack(QString("t%1.wav").arg(frames), frames, 2, track);
        auto m = start(path);
        ASSERT_TRUE(waitComplete(*m));
        for (int s = 0; s < 4; ++s) {
            ASSERT_EQ(m->storeFill(s), uint64_t(frames) * 8);
            const float* data = m->storeData(s);
            for (int64_t i = 0; i < frames; i += 97)
                ASSERT_NEAR(data[2 * i], kShares[s] * track(i, 0), 1e-6f);
        }
    }
}

TEST_F(StemsManagerTest, SwitchedStemsFadeOverOneBlockInTwentySteps)
{
    const QString path = writeTrack("fade.wav", 4096 * 4, 2, [](int64_t, int) { return 1.0f; });
    auto m = start(path);
    ASSERT_TRUE(waitComplete(*m));
    constexpr int n = 400;
    float out[n][2];
    const float voice = kShares[dj::STEM_VOICE];
    const float drums = kShares[dj::STEM_DRUMS];

    // Voice only (after the fade from all four), then voice + drums: drums fade in.
    m->getOutputBuffer(out, 0, n, {dj::STEM_VOICE}, true);
    ASSERT_EQ(m->getOutputBuffer(out, n, n, {dj::STEM_VOICE}, true), n);
    EXPECT_FLOAT_EQ(out[n - 1][0], voice);
    ASSERT_EQ(m->getOutputBuffer(out, 2 * n, n, {dj::STEM_VOICE, dj::STEM_DRUMS}, true), n);
    const int step = 2 * n / 20; // floats per step
    for (int k = 0; k < 20; ++k) {
        const int frame = k * step / 2;
        EXPECT_NEAR(out[frame][0], voice + drums * float(k) / 20.0f, 1e-6f) << k;
    }
    ASSERT_EQ(m->getOutputBuffer(out, 3 * n, n, {dj::STEM_VOICE, dj::STEM_DRUMS}, true), n);
    EXPECT_NEAR(out[0][0], voice + drums, 1e-6f);
    EXPECT_NEAR(out[n - 1][0], voice + drums, 1e-6f);

    // Without fading, three stems use the mix list of the last fading call.
    ASSERT_EQ(m->getOutputBuffer(out, 0, n, {0, 1, 2}, false), n);
    EXPECT_NEAR(out[0][0], voice + drums, 1e-6f);

    // All off: what played fades out over one block.
    ASSERT_EQ(m->getOutputBuffer(out, 4 * n, n, {}, true), n);
    EXPECT_NEAR(out[0][0], voice + drums, 1e-6f);
    EXPECT_NEAR(out[n - 1][0], (voice + drums) * (1.0f / 20.0f), 1e-6f);
    ASSERT_EQ(m->getOutputBuffer(out, 5 * n, n, {}, true), n);
    EXPECT_EQ(out[n / 2][0], 0.0f);
}

TEST_F(StemsManagerTest, WaveformReadsOneStemWithoutTouchingWhatTheDeckHears)
{
    const int64_t frames = 4096 * 3;
    const QString path = writeTrack("reader.wav", frames, 2, track);
    auto m = start(path);
    ASSERT_TRUE(waitComplete(*m));
    ASSERT_TRUE(m->isReady());
    constexpr int n = 256;
    float out[n][2];
    for (int stem = 0; stem < 4; ++stem) {
        SCOPED_TRACE(stem);
        ASSERT_EQ(m->getOutputBuffer(out, 1000, n, {stem}, false), n);
        EXPECT_NEAR(out[10][1], kShares[stem] * track(1010, 1), 1e-6f);
    }
    // Past the separated part: zeros and nothing delivered, and the deck stays ready.
    out[0][0] = 1.0f;
    EXPECT_EQ(m->getOutputBuffer(out, frames - 100, n, {0}, false), 100);
    EXPECT_EQ(m->getOutputBuffer(out, frames + 10, n, {0}, false), 0);
    EXPECT_EQ(out[0][0], 0.0f);
    EXPECT_TRUE(m->isReady());
}

TEST_F(StemsManagerTest, ClonesFollowTheirSourceOrSeparateWhenItGoes)
{
    const QString path = writeTrack("clone.wav", 4096 * 40, 2, track);
    QSharedPointer<StemsManager> source(start(path).release());
    auto clone = start(path, source, true);
    ASSERT_TRUE(waitComplete(*clone));
    ASSERT_TRUE(waitComplete(*source));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(std::memcmp(clone->storeData(s), source->storeData(s), size_t(source->storeFill(s))), 0);

    // A source stopped before it completed: the clone separates the track by itself.
    QSharedPointer<StemsManager> gone(new StemsManager(kRate, 2, true, 2));
    gone->cancelExtraction();
    const unsigned handle = dj::audio::CreateBassStream(0, path, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    ASSERT_TRUE(gone->init(handle, uint64_t(dj::audio::BassCircularBuffer::getLength(handle)), false));
    gone->wait();
    auto alone = start(path, gone, true);
    ASSERT_TRUE(waitComplete(*alone));
    EXPECT_EQ(alone->storeFill(dj::STEM_BASS), source->storeFill(dj::STEM_BASS));
    EXPECT_EQ(std::memcmp(alone->storeData(dj::STEM_BASS), source->storeData(dj::STEM_BASS),
                  size_t(source->storeFill(dj::STEM_BASS))),
        0);
}

TEST_F(StemsManagerTest, RefusesTracksTheMemoryCannotHold)
{
    const QString path = writeTrack("big.wav", 4096 * 4, 2, track);
    StemsManager::setAvailableMemoryProbe([]() -> uint64_t { return 4096 * 4 * 8 * 4; }); // twice too little
    const unsigned handle = dj::audio::CreateBassStream(0, path, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    StemsManager m(kRate, 2, true, 1);
    EXPECT_FALSE(m.init(handle, uint64_t(dj::audio::BassCircularBuffer::getLength(handle)), false));
    EXPECT_FALSE(m.isInit());
}

} // namespace
} // namespace quvara::deck::test
