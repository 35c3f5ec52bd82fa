#include "ClickTrack.h"
#include "DeckFixture.h"
#include "core/global_settings.h"
#include "support/AllocationCounter.h"
#include "support/WavFixture.h"

#include <QTest>
#include <cmath>

using namespace dj::audio;

namespace quvara::deck::test {
namespace {

constexpr double kBpm = kClickBpm;

class BassStreamTransportTest : public DeckFixture
{
protected:
    void SetUp() override
    {
        DeckFixture::SetUp();
        m_savedDeckSettings = dj::global_settings.deck.get();
    }
    void TearDown() override
    {
        dj::global_settings.deck.set(m_savedDeckSettings);
        DeckFixture::TearDown();
    }

    std::unique_ptr<BassStream> loadedDeck(const QString& name, double seconds = 4.0)
    {
        auto deck = makeDeck(1);
        bool opened = false;
        deck->OpenStream(writeTrack(name, int64_t(seconds * kRate), 2, [](int64_t, int) { return 0.25f; }),
            [&](bool ok) { opened = ok; });
        EXPECT_TRUE(opened);
        return deck;
    }

    // Left channel of the deck mixer over `frames`.
    static std::vector<float> left(BassStream& deck, int frames)
    {
        const std::vector<float> both = mix(deck, frames);
        std::vector<float> out(static_cast<size_t>(frames));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = both[2 * i];
        return out;
    }

    dj::cfg_deck m_savedDeckSettings;
};

TEST_F(BassStreamTransportTest, SyncedStartWaitsForTheMasterBeat)
{
    struct Case
    {
        double deckPhase;
        double masterPhase;
        bool immediate;
        int64_t pending; // -1: started at once
    };
    // 120 BPM at 44100 Hz: 22050 frames a beat.
    for (const Case& c : {Case {0.3, 0.1, false, 4410}, Case {0.8, 0.1, false, 0}, Case {0.3, 0.1, true, -1}}) {
        SCOPED_TRACE(testing::Message() << c.deckPhase << " against " << c.masterPhase);
        auto deck = loadedDeck("sync.wav");
        m_clock.setBPM(kBpm);
        m_clock.setRunning(true);
        m_clock.incrementSamplePosition(
            int(std::llround(std::fmod(1.0 + c.masterPhase - m_clock.getBeatProgress(), 1.0) * kBeatFrames)));
        ASSERT_NEAR(m_clock.getBeatProgress(), c.masterPhase, 1e-9);
        deck->proxy().setPosition(int64_t(c.deckPhase * kBeatFrames), false);
        deck->setSyncEnabled(true);
        QSignalSpy reports(deck.get(), &BassStream::stream_property_changed);

        ASSERT_TRUE(deck->play(true, false, c.immediate));
        EXPECT_EQ(deck->pendingSyncedStart(), c.pending);
        EXPECT_EQ(deck->proxy().isPlaying(), c.pending < 0);
        // A waiting start already reports that it plays.
        EXPECT_EQ(values(reports, dj::AUDIO_PLAY_STATE), QList<int> {0});
        if (c.pending > 0) {
            // A pause while the start waits calls it off: the count running out starts nothing.
            ASSERT_TRUE(deck->pause());
            EXPECT_EQ(deck->pendingSyncedStart(), -1);
            BassStream::EventTriggerDSP(0, 0, nullptr, 8192 * 8, deck.get());
            EXPECT_FALSE(deck->proxy().isPlaying());
        }
        m_clock.setRunning(false);
    }
}

// The mixing thread leaves a deck's reports for its timer to deliver; with nothing moving
// there are none, so the timer looks ten times less often, and at the full rate again from
// the moment the deck plays until a second after it stops.
TEST_F(BassStreamTransportTest, TheReportTimerSlowsWhileNothingMovesAndNotWhilePlaying)
{
    auto deck = loadedDeck("pace.wav", 20.0);
    EXPECT_EQ(deck->reportIntervalMs(), 10);
    EXPECT_TRUE(waitFor([&] { return deck->reportIntervalMs() == 100; }));
    ASSERT_TRUE(deck->play());
    EXPECT_EQ(deck->reportIntervalMs(), 10);
    QElapsedTimer playing;
    playing.start();
    while (playing.elapsed() < 1500) {
        mix(*deck, 441); // in real time, roughly
        QTest::qWait(10);
        ASSERT_EQ(deck->reportIntervalMs(), 10) << "after " << playing.elapsed() << " ms of play";
    }
    ASSERT_TRUE(deck->pause());
    mix(*deck, 4096);
    EXPECT_TRUE(waitFor([&] { return deck->reportIntervalMs() == 100; }));
}

// A paused deck is silent in its mixer, yet its chain still runs: the meter falls to zero,
// the position stands, and play goes on from there.
TEST_F(BassStreamTransportTest, APausedDecksMeterFallsAndPlayGoesOnFromWhereItStood)
{
    auto deck = loadedDeck("meter.wav", 10.0);
    ASSERT_TRUE(deck->play());
    mix(*deck, 22050);
    float left = 0.0f, right = 0.0f;
    deck->GetCurrentOutputLevel(left, right);
    EXPECT_GT(left, 0.1f);
    ASSERT_TRUE(deck->pause());
    mix(*deck, 44100); // the motor's stop
    const double stood = deck->proxy().getPosition().second;
    mix(*deck, 44100);
    deck->GetCurrentOutputLevel(left, right);
    std::printf("meter after 2 s paused: %.5f, %.5f (bound 0.01)\n", left, right);
    EXPECT_LT(left, 0.01f);
    EXPECT_LT(right, 0.01f);
    EXPECT_EQ(deck->proxy().getPosition().second, stood);
    ASSERT_TRUE(deck->play());
    const std::vector<float> resumed = mix(*deck, 22050);
    EXPECT_GT(deck->proxy().getPosition().second, stood);
    EXPECT_GT(*std::max_element(resumed.begin(), resumed.end()), 0.2f);
}

TEST_F(BassStreamTransportTest, StopOnAPausedDeckReportsPausedThenStopped)
{
    auto deck = loadedDeck("stop.wav");
    ASSERT_TRUE(deck->play());
    mix(*deck, 4096);
    ASSERT_TRUE(deck->pause());
    QSignalSpy reports(deck.get(), &BassStream::stream_property_changed);
    ASSERT_TRUE(deck->stop());
    EXPECT_EQ(values(reports, dj::AUDIO_PLAY_STATE), (QList<int> {1, 2}));
    EXPECT_EQ(deck->proxy().getPosition().second, 0.0);
    EXPECT_FALSE(deck->isTrackPlaying());
}

TEST_F(BassStreamTransportTest, PlayCountsOnceAndADisabledDeviceStartsNothing)
{
    auto deck = loadedDeck("count.wav");
    QSignalSpy reports(deck.get(), &BassStream::stream_property_changed);
    deck->setCurrentDeviceEnabled(false);
    EXPECT_TRUE(deck->play());
    EXPECT_FALSE(deck->proxy().isPlaying());
    EXPECT_TRUE(values(reports, dj::AUDIO_PLAY_STATE).isEmpty());
    EXPECT_TRUE(m_library.plays.isEmpty());

    deck->setCurrentDeviceEnabled(true);
    EXPECT_TRUE(deck->play());
    EXPECT_TRUE(deck->play()); // a second start counts no second play
    EXPECT_EQ(m_library.plays.size(), 1);
    EXPECT_EQ(values(reports, dj::AUDIO_PLAY_STATE), (QList<int> {0, 0}));
}

TEST_F(BassStreamTransportTest, UnplugAndPlugAroundADeviceChangeKeepThePlayingState)
{
    m_noRamp << 1; // no brake ramp: a pause is immediate
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        auto deck = loadedDeck("plug.wav");
        ASSERT_TRUE(deck->play());
        const float level = left(*deck, 8192).back(); // the deck's gain is whatever was stored
        ASSERT_GT(level, 0.1f);
        if (!playing) {
            ASSERT_TRUE(deck->pause());
        }
        deck->unplugFromMixer();
        EXPECT_FALSE(deck->isTrackPlaying());

        ASSERT_TRUE(deck->init(kRate)); // the new device configuration
        QSignalSpy reports(deck.get(), &BassStream::stream_property_changed);
        EXPECT_TRUE(deck->plugToMixer());
        EXPECT_EQ(deck->isTrackPlaying(), playing);
        EXPECT_EQ(values(reports, dj::AUDIO_PLAY_STATE), QList<int> {playing ? 0 : 1});
        const std::vector<float> out = left(*deck, 8192);
        EXPECT_NEAR(out.back(), playing ? level : 0.0f, 1e-3);
    }
}

TEST_F(BassStreamTransportTest, TheEndOfAnAutomixTrackStopsAndRewinds)
{
    m_noRamp << 1;
    dj::global_settings.deck.update([](dj::cfg_deck& d) { d.stopRewind = false; });
    for (bool automix : {true, false}) {
        SCOPED_TRACE(automix ? "automix" : "manual");
        auto deck = makeDeck(1);
        deck->setAutomixFlags(automix, false);
        bool opened = false;
        deck->OpenStream(
            writeTrack("end.wav", kRate / 2, 2, [](int64_t, int) { return 0.25f; }), [&](bool ok) { opened = ok; });
        ASSERT_TRUE(opened);
        QSignalSpy reports(deck.get(), &BassStream::stream_property_changed);
        ASSERT_TRUE(deck->play());
        mix(*deck, kRate); // past the end
        QTest::qWait(60); // the sync points reach the deck on its own thread
        QList<int> ended;
        for (const auto& args : reports)
            if (args.at(0).value<dj::AUDIOEnum>() == dj::AUDIO_PROPERTY_59)
                ended << args.at(1).toInt() << args.at(2).toInt();
        if (automix) {
            EXPECT_EQ(ended, (QList<int> {0, 1})); // engine channel, deck 1
            EXPECT_FALSE(deck->isTrackPlaying());
            EXPECT_EQ(deck->proxy().getPosition().second, 0.0);
        } else {
            EXPECT_TRUE(ended.isEmpty());
        }
    }
}

TEST_F(BassStreamTransportTest, AClickTrackPlaysOnTimeWithoutAllocating)
{
    const QString path = writeTrack("clicks.wav", 12 * kRate, 2, clickSample);
    for (double tempo : {1.0, 1.06}) {
        SCOPED_TRACE(tempo);
        auto deck = makeDeck(1);
        bool opened = false;
        deck->OpenStream(path, [&](bool ok) { opened = ok; });
        ASSERT_TRUE(opened);
        deck->playScratcher().setTempo(tempo); // key lock is on: the clicks keep their pitch
        ASSERT_TRUE(waitDecoded(deck->playBuffer()));
        ASSERT_TRUE(deck->play());

        std::vector<float> out = left(*deck, kRate);
        out.reserve(size_t(10 * kRate) + 512);
        std::vector<float> block(512 * 2);
        {
            // Steady play, block by block as the output pulls it.
            quvara::test::AllocationCounter counter;
            while (out.size() < size_t(10 * kRate)) {
                waitDecoded(deck->playBuffer());
                BASS_ChannelGetData(deck->deckMixer(), block.data(), DWORD(block.size() * 4));
                for (size_t i = 0; i < 512; ++i)
                    out.push_back(block[2 * i]);
            }
            EXPECT_EQ(counter.count(), 0);
        }
        expectClicksOnTime(out, tempo);
    }
}

} // namespace
} // namespace quvara::deck::test
