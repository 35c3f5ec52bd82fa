#include "audio/deck/Scratcher.h"

#include "DeckTestSupport.h"
#include "support/AllocationCounter.h"
#include "platform/stretch/CElastiqueV3DirectIf.h"

#include <QSignalSpy>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using dj::audio::BassCircularBuffer;
using dj::audio::PositionStruct;
using dj::audio::Scratcher;
using quvara::stretch::CElastiqueV3DirectIf;
using quvara::stretch::StretchBackend;

namespace quvara::deck::test {
namespace {

constexpr int kBlock = 512;

class ScratcherTest : public DeckTest
{
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        CElastiqueV3DirectIf::setDefaultBackend(StretchBackend::Reference);
        m_buffer = std::make_unique<BassCircularBuffer>(m_noRamp, m_deckNumber);
        m_scratcher = std::make_unique<Scratcher>(&m_position);
    }
    void TearDown() override
    {
        m_scratcher.reset();
        m_buffer.reset();
        CElastiqueV3DirectIf::setDefaultBackend(StretchBackend::RubberBand);
    }

    // Loads a track the way the deck does and starts playing it from `from`.
    void open(const QString& path, int64_t from = 0)
    {
        ASSERT_TRUE(m_buffer->loadTrack(path, 0));
        m_buffer->setRampSettings(0, 0, false);
        m_scratcher->load();
        ASSERT_TRUE(m_scratcher->initElastique(2, m_buffer->sampleRate()));
        m_buffer->setFastBufferSize(m_scratcher->stretcherMaxFrames());
        m_scratcher->setDefaultPlayBackRate(m_buffer->sampleRate());
        dj::AUDIOBPMResults beats;
        beats.bpm = 120.0;
        m_scratcher->setBeatInfo(beats, m_buffer->sampleRate());
        m_position.sampleRate = m_buffer->sampleRate();
        ASSERT_TRUE(waitDecoded(*m_buffer));
        m_scratcher->requestPosition(from);
        m_scratcher->play();
    }

    // Renders `blocks` blocks, letting decoding catch up before each one unless told not to;
    // counts the rendering's heap allocations into `allocations` when given.
    std::vector<float> render(int blocks, bool waitForDecoding = true, long* allocations = nullptr)
    {
        std::vector<float> out(size_t(blocks) * kBlock * 2, 0.0f);
        std::vector<unsigned> sizes(size_t(blocks), 0);
        {
            std::optional<quvara::test::AllocationCounter> counter;
            if (allocations)
                counter.emplace();
            for (int b = 0; b < blocks; ++b) {
                if (waitForDecoding)
                    waitDecoded(*m_buffer);
                sizes[size_t(b)] = Scratcher::WriteScratchStream(
                    m_buffer.get(), out.data() + size_t(b) * kBlock * 2, kBlock * 8, m_scratcher.get());
            }
            if (allocations)
                *allocations = counter->count();
        }
        for (unsigned size : sizes)
            EXPECT_EQ(size, unsigned(kBlock * 8));
        return out;
    }

    PositionStruct m_position;
    std::unique_ptr<BassCircularBuffer> m_buffer;
    std::unique_ptr<Scratcher> m_scratcher;
};

TEST_F(ScratcherTest, PlaysTheTrackInOrderAndTracksTheAudiblePosition)
{
    open(writeTrack("ramp.wav", 10 * kRate, 2, rampSample), 1000);
    const std::vector<float> out = render(100);
    // Output frame k is source frame 1000 + k, exactly, through the reference stretcher, once
    // the 100-frame fade-in of the start is over.
    int64_t wrong = 0;
    for (size_t k = 100; k < out.size() / 2; ++k)
        wrong += out[2 * k] != rampSample(1000 + int64_t(k), 0) || out[2 * k + 1] != rampSample(1000 + int64_t(k), 1);
    EXPECT_EQ(wrong, 0);
    // The audible position is that of the block being delivered: its first frame.
    EXPECT_NEAR(m_position.audiblePosition.load(), 1000.0 + 99 * kBlock, 2.0);
}

TEST_F(ScratcherTest, LoopsWrapAndOneShotJumpsRemoveThemselves)
{
    open(writeTrack("ramp.wav", 10 * kRate, 2, rampSample), 25000);
    const auto sourceAt
        = [](const std::vector<float>& out, int64_t k) { return std::llround(double(out[size_t(2 * k)]) / 1e-6) - 1; };

    // A hot-cue loop over [30000, 40000): reaching its end goes back to its start, again and again.
    dj::audio::LoopInterval loop;
    loop.type = dj::audio::LOOP_TYPE_HOT_CUE_LOOP;
    loop.start = 30000;
    loop.end = 40000;
    m_position.loop = &loop;
    std::vector<float> out = render(60);
    EXPECT_EQ(sourceAt(out, 14000), 39000);
    EXPECT_EQ(sourceAt(out, 15500), 30500); // past the 200-frame crossfade of the wrap
    EXPECT_EQ(sourceAt(out, 25500), 30500);
    EXPECT_EQ(m_position.loop.load(), &loop);

    // A one-shot jump: at frame 60000 the deck goes to 100000 once, and the loop is gone.
    m_position.loop = nullptr;
    m_scratcher->requestPosition(50000);
    render(1);
    dj::audio::LoopInterval jump;
    jump.type = dj::audio::LOOP_TYPE_QUANTIZED_JUMP;
    jump.start = 100000;
    jump.end = 60000;
    jump.jumpPoint = 110000;
    m_position.loop = &jump;
    const double at = m_position.audiblePosition;
    out = render(60);
    const auto toJump = int64_t(60000 - at) - kBlock;
    EXPECT_EQ(sourceAt(out, toJump - 100), 59900);
    EXPECT_EQ(sourceAt(out, toJump + 300), 100300);
    EXPECT_EQ(sourceAt(out, toJump + 20000), 120000); // no second jump
    EXPECT_EQ(m_position.loop.load(), nullptr);
    EXPECT_EQ(jump.type, dj::audio::LOOP_TYPE_NONE);
}

TEST_F(ScratcherTest, PauseBrakesWithTheStopTimeOrFadesOutAtOnce)
{
    const auto tone = [](int64_t i, int) { return float(0.5 * std::sin(2.0 * M_PI * 441.0 * double(i) / kRate)); };
    const QString path = writeTrack("tone.wav", 10 * kRate, 2, tone);
    const auto rmsOf = [](const std::vector<float>& out, size_t fromFrame, size_t frames) {
        double sum = 0.0;
        for (size_t k = fromFrame; k < fromFrame + frames; ++k)
            sum += double(out[2 * k]) * out[2 * k];
        return std::sqrt(sum / double(frames));
    };
    struct Case
    {
        const char* name;
        int stopMs;
        bool immediate;
        bool soundsAfter100ms;
    };
    for (const Case& c : {Case {"brake of 500 ms", 500, false, true}, Case {"no stop time", 0, false, false},
             Case {"immediate pause", 500, true, false}}) {
        SCOPED_TRACE(c.name);
        open(path, kRate);
        m_buffer->setRampSettings(0, c.stopMs, false);
        render(20);
        m_scratcher->pause(c.immediate);
        const std::vector<float> out = render(90); // about a second
        EXPECT_EQ(rmsOf(out, 4410, 2205) > 0.05, c.soundsAfter100ms);
        EXPECT_LT(rmsOf(out, 33075, 4410), 1e-4); // silent by 0.75 s
    }
}

TEST_F(ScratcherTest, ScratchChasesItsTargetAndHandsThePositionBack)
{
    open(writeTrack("ramp.wav", 10 * kRate, 2, rampSample), kRate);
    render(10);
    m_scratcher->BeganScratching(m_buffer.get());
    m_scratcher->SetTimeOffset(2.0); // the hand on the platter: two seconds into the track
    EXPECT_TRUE(m_position.scratching);
    const std::vector<float> out = render(200, true);
    EXPECT_NEAR(m_position.scratchPosition.load(), 2.0 * kRate, 2.0);
    // The audio followed the hand: heard while it moved, silent once it holds still.
    float peak = 0.0f;
    for (float x : out)
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(std::fabs(out[out.size() - 2]), 0.001f);

    m_scratcher->EndedScratching(m_buffer.get());
    EXPECT_FALSE(m_position.scratching);
    EXPECT_NEAR(m_position.playPosition.load(), 2.0 * kRate, 2.0);
    const std::vector<float> after = render(4);
    EXPECT_NEAR(after[2 * 1000] / 1e-6, 2.0 * kRate + 1000, 4.0); // playback resumes there
}

TEST_F(ScratcherTest, StoppedDeckDecaysToSilenceAndRestartsWithAFade)
{
    open(writeTrack("dc.wav", 5 * kRate, 2, [](int64_t, int) { return 0.5f; }));
    render(20);
    m_scratcher->setVarispeed(0.0);
    const std::vector<float> out = render(8);
    float expected = 0.5f;
    for (size_t k = 0; k < out.size() / 2; ++k) {
        expected = std::fabs(expected) > 0.0001f ? expected * 0.995f : 0.0f;
        ASSERT_FLOAT_EQ(out[2 * k], expected) << k;
    }
    EXPECT_EQ(out[out.size() - 2], 0.0f); // ≈ 2,000 frames to reach -80 dB

    // The restart fades in from silence over 100 frames.
    m_scratcher->setVarispeed(1.0);
    const std::vector<float> again = render(1);
    EXPECT_LT(again[2 * 10], 0.1f);
    EXPECT_FLOAT_EQ(again[2 * 150], 0.5f);
}

TEST_F(ScratcherTest, ScratchGainFollowsSpeed)
{
    struct Case
    {
        double speed;
        double decibels;
    };
    for (const Case& c : {Case {1.0, 0.0}, Case {4.0, 5.0}, Case {10.0, 5.0}, Case {0.25, -6.0206}, Case {-4.0, 5.0}}) {
        SCOPED_TRACE(c.speed);
        EXPECT_NEAR(20.0 * std::log10(Scratcher::scratchGain(c.speed)), c.decibels, 0.01);
    }
    EXPECT_EQ(Scratcher::scratchGain(0.0), 0.0f);
}

TEST_F(ScratcherTest, GainTableOutlivesAnyScratcher)
{
    // Another deck's scratcher going away must not take the table from the decks still playing.
    {
        Scratcher other(&m_position);
    }
    EXPECT_NEAR(Scratcher::scratchGain(4.0), std::pow(10.0, 0.25), 1e-5);
}

TEST_F(ScratcherTest, EndOfTrackSignalFiresOncePerPass)
{
    open(writeTrack("short.wav", 20000, 2, rampSample), 15000);
    const int endId = m_scratcher->setSyncSignal(2, 0);
    const int pointId = m_scratcher->setSyncSignal(4, 16000);
    const int removedId = m_scratcher->setSyncSignal(4, 15500);
    EXPECT_TRUE(m_scratcher->removeSyncSignal(removedId));
    EXPECT_FALSE(m_scratcher->removeSyncSignal(99));
    QSignalSpy spy(m_scratcher.get(), &Scratcher::syncSignal);

    const auto fired = [&] {
        QList<int> ids;
        m_scratcher->deliverSyncSignals();
        for (const auto& args : spy)
            ids << args.at(0).toInt();
        spy.clear();
        return ids;
    };
    render(30); // well past the end
    EXPECT_EQ(fired(), (QList<int> {endId, pointId}));
    render(10);
    EXPECT_TRUE(fired().isEmpty());
    // A seek re-arms the end of the track, not the one-shot position.
    m_scratcher->requestPosition(18000);
    render(20);
    EXPECT_EQ(fired(), (QList<int> {endId}));
}

TEST_F(ScratcherTest, StalledDecodingNeverStallsRenderingAndSteadyPlayDoesNotAllocate)
{
    open(writeTrack("long.wav", 60 * kRate, 2, rampSample));
    render(20);
    long allocations = -1;
    render(200, true, &allocations);
    EXPECT_EQ(allocations, 0);
    // Decoding stops; the deck jumps to where nothing is decoded and keeps rendering.
    m_buffer->setDecodingPaused(true);
    m_scratcher->requestPosition(40 * kRate);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<float> out = render(100, false, &allocations);
    EXPECT_EQ(allocations, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 0.5 * 100 * kBlock / kRate); // well inside real time
    for (float x : out)
        ASSERT_TRUE(std::isfinite(x));
    m_buffer->setDecodingPaused(false);
    ASSERT_TRUE(waitDecoded(*m_buffer));
    const std::vector<float> later = render(4);
    EXPECT_GT(std::fabs(later.back()), 0.0f);
}

} // namespace
} // namespace quvara::deck::test
