#include "audio/engine/TempoClock.h"

#include "core/settings_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using dj::TempoClock;

namespace {

class FakeSource : public dj::IBeatProgressSource
{
public:
    double phase = 0.0;
    double measure = 0.0;
    double bpm = 120.0;
    double lastSetBpm = -1.0;
    double getBeatProgress() override { return phase; }
    double getMeasureProgress() override { return measure; }
    double getBPM() override { return bpm; }
    void setBPM(double value) override { lastSetBpm = value; }
    bool isSyncEnabled() override { return true; }
    int getSourceID() override { return 1; }
};

QString storedMasterBpm()
{
    return dj::settings_manager::instance()->get_property(dj::SETTINGS_GENERAL, "master-bpm");
}

// Advances the clock by a fraction of a beat while "playing".
void advanceBeats(TempoClock& clock, double beats)
{
    clock.setRunning(true);
    clock.incrementSamplePosition(int(clock.samplesPerBeat() * beats + 0.5));
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(TempoClockTest, StartsFromStoredTempoOrNinetyAndStoresItBack)
{
    struct Case
    {
        QString stored;
        double expected;
        QString written;
    };
    const Case cases[] = {{"", 90.0, "90"}, {"abc", 90.0, "90"}, {"-3", 90.0, "90"}, {"128.5", 128.5, "128.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        dj::settings_manager::instance()->set_property(dj::SETTINGS_GENERAL, "master-bpm", c.stored);
        {
            TempoClock clock;
            EXPECT_DOUBLE_EQ(clock.getBPM(true), c.expected);
            EXPECT_DOUBLE_EQ(clock.getBPM(false), c.expected);
            // The engine re-announces the start tempo once after connecting.
            QSignalSpy spy(&clock, &TempoClock::masterBPMChanged);
            clock.setBPM(clock.getBPM(false));
            ASSERT_EQ(spy.count(), 1);
            EXPECT_FLOAT_EQ(spy.at(0).at(0).toFloat(), float(c.expected));
        }
        EXPECT_EQ(storedMasterBpm(), c.written);
    }
}

TEST(TempoClockTest, NonPositiveTempoChangesNothing)
{
    TempoClock clock;
    clock.setSampleRate(44100);
    advanceBeats(clock, 0.3);
    const auto position = clock.samplePosition();
    const double bpm = clock.getBPM(true);
    QSignalSpy spy(&clock, &TempoClock::masterBPMChanged);
    clock.setBPM(0);
    clock.setBPM(-5);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_DOUBLE_EQ(clock.getBPM(true), bpm);
    EXPECT_EQ(clock.samplePosition(), position);
}

TEST(TempoClockTest, RetimingKeepsPhaseAndRestartsMeasure)
{
    TempoClock clock;
    clock.setSampleRate(44100);
    clock.setBPM(120);
    EXPECT_EQ(clock.samplesPerBeat(), 22050);
    clock.setBeatAtCurrentTime();
    advanceBeats(clock, 2.25);
    EXPECT_NEAR(clock.getBeatProgress(), 0.25, 1e-4);
    EXPECT_NEAR(clock.getMeasureProgress(), 2.25, 1e-4);

    clock.setBPM(100);
    EXPECT_EQ(clock.samplesPerBeat(), 26460);
    EXPECT_NEAR(clock.getBeatProgress(), 0.25, 1e-4);
    EXPECT_NEAR(clock.getMeasureProgress(), 0.25, 1e-4);
}

TEST(TempoClockTest, IdleClockParksJustBeforeADownbeat)
{
    TempoClock clock;
    clock.setSampleRate(0); // no usable rate: no beat length
    EXPECT_DOUBLE_EQ(clock.getBeatProgress(), 0.0);
    EXPECT_DOUBLE_EQ(clock.getMeasureProgress(), -1.0);

    clock.setSampleRate(48000);
    clock.setRunning(false);
    clock.incrementSamplePosition(512);
    const double perBeat = clock.samplesPerBeat();
    EXPECT_DOUBLE_EQ(clock.getBeatProgress(), (perBeat - 1) / perBeat);
    EXPECT_DOUBLE_EQ(clock.getMeasureProgress(), 4.0 - 1.0 / perBeat);
    // The first frame of playback is beat 0 of a measure.
    advanceBeats(clock, 1.0 / perBeat);
    EXPECT_DOUBLE_EQ(clock.getMeasureProgress(), 0.0);
}

TEST(TempoClockTest, SourceLeadsAndDroppingItKeepsItsPhase)
{
    TempoClock clock;
    clock.setSampleRate(44100);
    FakeSource deck;
    deck.bpm = 126;
    deck.phase = 0.5;
    deck.measure = 2.5;

    QSignalSpy deckSpy(&clock, &TempoClock::masterDeckChanged);
    clock.setBeatSource(&deck);
    ASSERT_EQ(deckSpy.count(), 1);
    EXPECT_EQ(deckSpy.at(0).at(0).value<dj::IBeatProgressSource*>(), &deck);
    EXPECT_EQ(clock.getBeatSourceID(), 1);
    EXPECT_DOUBLE_EQ(clock.getBPM(true), 126.0);
    EXPECT_DOUBLE_EQ(clock.getBeatProgress(), 0.5);
    EXPECT_DOUBLE_EQ(clock.getMeasureProgress(), 2.5);

    clock.setBPM(124);
    EXPECT_DOUBLE_EQ(deck.lastSetBpm, 124.0);

    // The deck's tempo reports reach the clock without being sent back.
    deck.lastSetBpm = -1;
    emit deck.BPMChanged(0, 127.0);
    EXPECT_DOUBLE_EQ(clock.getBPM(true), 127.0);
    EXPECT_DOUBLE_EQ(deck.lastSetBpm, -1.0);

    clock.setBeatSource(nullptr);
    EXPECT_EQ(clock.getBeatSourceID(), -1);
    EXPECT_NEAR(clock.getBeatProgress(), 0.5, 1e-4);
    // Disconnected: further reports are ignored.
    emit deck.BPMChanged(0, 99.0);
    EXPECT_DOUBLE_EQ(clock.getBPM(true), 127.0);
}

// Two clocks in one process join one Link session on the loopback network: a tempo
// request on one reaches the other, clamped by Link to its range. While Link is on, no deck
// can lead. (One test, so no second test process joins the session meanwhile.)
TEST(TempoClockTest, LinkSessionLeadsTheClocks)
{
    TempoClock a;
    TempoClock b;
    a.setSampleRate(44100);
    std::atomic<unsigned> peersSeen {0};
    b.setNumPeersCallback([&](unsigned count) { peersSeen = count; });
    a.setAbletonLinkState(true);
    ASSERT_TRUE(a.getAbletonLinkState());
    FakeSource deck;
    QSignalSpy deckSpy(&a, &TempoClock::masterDeckChanged);
    a.setBeatSource(&deck);
    ASSERT_EQ(deckSpy.count(), 1);
    EXPECT_EQ(deckSpy.at(0).at(0).value<dj::IBeatProgressSource*>(), nullptr);
    EXPECT_EQ(a.beatSource(), nullptr);
    const double phase = a.getBeatProgress();
    EXPECT_GE(phase, 0.0);
    EXPECT_LT(phase, 1.0);

    b.setAbletonLinkState(true);
    ASSERT_TRUE(waitFor([&] { return a.getAbletonLinkPeers() >= 1 && b.getAbletonLinkPeers() >= 1; }, 5000))
        << "Link peers did not meet on this machine";
    EXPECT_TRUE(waitFor([&] { return peersSeen.load() >= 1; }, 1000));

    struct Case
    {
        double requested;
        double expected;
    };
    for (const Case c : {Case {133.0, 133.0}, Case {1500.0, 999.0}}) {
        SCOPED_TRACE(c.requested);
        a.setAbletonLinkBPM(c.requested);
        a.incrementSamplePosition(512); // the request reaches the session in the next block
        EXPECT_TRUE(waitFor([&] { return std::abs(b.getBPM(true) - c.expected) < 1e-3; }, 3000));
        // Link carries tempo as whole microseconds per beat.
        EXPECT_NEAR(b.getBPM(false), c.expected, 1e-3);
        EXPECT_NEAR(a.getBPM(true), c.expected, 1e-3);
    }
    a.setAbletonLinkState(false);
    b.setAbletonLinkState(false);
}
