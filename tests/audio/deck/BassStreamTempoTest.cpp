/*
 * Exercises a deck's tempo, key, pitch bends, beat grid edits and sync tempo, and checks them
 * against the scratcher's ratios, the deck's own reports and, in the last test, the rendered
 * sound. Pitch acts through varispeed with key lock off and through the tempo ratio with it on, so
 * a test has to settle key lock before it reads a ratio. The pitch reset and tap timers are
 * stepped by direct calls, and taps read a clock held by the test, which makes the results
 * independent of real time.
 */
#include "DeckFeatureFixture.h"

#include <QSignalSpy>
#include <cmath>

using namespace dj::audio;

namespace quvara::deck::test {
namespace {

class BassStreamTempoTest : public DeckFeatureFixture
{
};

TEST_F(BassStreamTempoTest, PitchKeyAndBendsSetTheScratcherRatios)
{
    BassStream& deck = openDeck(10.0);
    Scratcher& s = deck.playScratcher();

    // Key lock off: the rate is a whole number of Hz.
    ASSERT_TRUE(deck.setPitch(8.0, false));
    // 44100 Hz raised by 8 % is exactly 47628 Hz, so rounding to whole Hz costs nothing here.
    EXPECT_FLOAT_EQ(float(s.varispeed()), float(47628.0 / 44100.0));
    EXPECT_NEAR(deck.getPitch(), 8.0, 1e-4);

    // Key lock on: the tempo ratio carries the pitch, clamped to +100 %.
    deck.setKeylock(true);
    // Turning key lock on moves the pitch from one ratio to the other; left in both, it would
    // count twice.
    EXPECT_DOUBLE_EQ(s.varispeed(), 1.0);
    EXPECT_NEAR(s.tempo(), 1.08, 1e-6);
    deck.setTempo(150.0f);
    // 150 % is held at 100 %, which doubles the tempo.
    EXPECT_NEAR(s.tempo(), 2.0, 1e-6);
    deck.setTempo(-8.0f);
    EXPECT_NEAR(s.tempo(), 0.92, 1e-6);

    // Key: rounded to whole semitones, read back as semitones at every step.
    struct KeyCase
    {
        float set;
        float stored;
    };
    // Halves round away from zero (2.5 to 3, -2.5 to -3), and 20 is held at 12 semitones.
    for (const KeyCase& c : {KeyCase {2.5f, 3.0f}, KeyCase {-2.5f, -3.0f}, KeyCase {20.0f, 12.0f}, KeyCase {1.0f, 1.0f},
             KeyCase {-1.0f, -1.0f}, KeyCase {-12.0f, -12.0f}}) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(deck.setKey(c.set));
        EXPECT_EQ(deck.keyProperty().value, c.stored);
        // One semitone is the twelfth root of two, 1.0594631; three of them give about 1.189.
        EXPECT_FLOAT_EQ(float(s.key()), std::pow(1.0594631f, c.stored));
        EXPECT_EQ(deck.getKey(), c.stored);
    }
    deck.toggleKey(0);
    // With the key switched off a new value is refused and the ratio stays neutral.
    EXPECT_FALSE(deck.setKey(2.0f));
    EXPECT_DOUBLE_EQ(s.key(), 1.0);
    deck.toggleKey(1);
    // The key is on again here, so it is the value that gets refused, not the state of the switch.
    EXPECT_FALSE(deck.setKey(std::nan("")));

    // Bends: only on a playing deck once the pitch was published; held at the fader's end.
    deck.setKeylock(false);
    ASSERT_TRUE(deck.play());
    deck.setPitch(95.0, false);
    deck.setPitchBend(0.08, BassStream::PITCH_BEND_HOLD, 0);
    EXPECT_FALSE(deck.isPitchBending(BassStream::PITCH_BEND_ANY)); // not ready yet
    // Called for its effect, not its result: the same bend that was ignored above is accepted
    // after it.
    deck.getStrechRatio();
    deck.setPitchBend(0.08, BassStream::PITCH_BEND_HOLD, 0);
    // 95 % plus a bend of 8 % would pass the fader's end at 100 %, so only 5 % of the bend is
    // kept.
    EXPECT_NEAR(deck.getCumulatePitchBendPercentage(), 0.05, 1e-9);
    EXPECT_NEAR(deck.getPitch(), 100.0, 1e-3);
    deck.setPitchBend(0.0, BassStream::PITCH_BEND_HOLD, 0);
    deck.setPitch(0.0, false);
    deck.getStrechRatio();
    // A wheel bend replaces the one before it: 0.3 and then 0.2 leaves 0.2, not 0.5.
    deck.setPitchBend(0.3, BassStream::PITCH_BEND_WHEEL, 0);
    deck.setPitchBend(0.2, BassStream::PITCH_BEND_WHEEL, 0);
    EXPECT_NEAR(deck.getCumulatePitchBendPercentage(), 0.2, 1e-9);
    EXPECT_NEAR(deck.getBPM(), 120.0, 1e-9); // bends do not change the reported tempo
}

TEST_F(BassStreamTempoTest, PitchResetTempoEditsUndoAndTaps)
{
    BassStream& deck = openDeck(30.0);
    QSignalSpy reports(&deck, &BassStream::stream_property_changed);

    // The pitch returns to 0 by 0.5 % a tick and the reset stops by itself.
    deck.setPitch(1.7, false);
    deck.pitchReset_start();
    ASSERT_TRUE(deck.isPitchReseting());
    QList<double> steps;
    for (int tick = 0; tick < 4; ++tick) {
        // Stands in for the timer. From 1.7 the pitch goes to 1.2, 0.7 and 0.2; the fourth step is
        // cut short to land on 0 instead of passing it.
        deck.onTimer_pitch_reset();
        steps << deck.getPitch();
    }
    ASSERT_EQ(steps.size(), 4);
    EXPECT_NEAR(steps[0], 1.2, 0.01);
    EXPECT_NEAR(steps[1], 0.7, 0.01);
    EXPECT_NEAR(steps[2], 0.2, 0.01);
    EXPECT_NEAR(steps[3], 0.0, 1e-9);
    EXPECT_FALSE(deck.isPitchReseting());
    EXPECT_EQ(values(reports, dj::AUDIO_PITCH_RESET_STOP).size(), 1);

    // A doubled tempo undone: first beat and tempo come back.
    deck.saveToBeatGridUndoStack();
    ASSERT_TRUE(deck.setEditBPM(240.0, true, 2.0));
    EXPECT_DOUBLE_EQ(deck.getOriginalBPM(), 240.0);
    // At 240 BPM beats lie 60 / 240 = 0.25 s apart; after the undo it is 0.5 s again.
    EXPECT_DOUBLE_EQ(deck.loadedTrack().bpmResults.beats[1].position, 0.25);
    deck.popBeatGridUndoStack();
    EXPECT_DOUBLE_EQ(deck.getOriginalBPM(), 120.0);
    EXPECT_DOUBLE_EQ(deck.loadedTrack().bpmResults.beats[1].position, 0.5);
    EXPECT_EQ(deck.beatGridUndoDepth(), 0);
    EXPECT_FALSE(deck.setEditBPM(0.0, true, 1.0));

    // Taps every 0.5 s: 0, then 120; two seconds after the last tap the grid is 120 BPM
    // with its first beat within a beat of the track start.
    double now = 100.0;
    // The clock reads the test's variable by reference, so stepping it in the loop moves the taps
    // apart.
    deck.setTapClock([&now] { return now; });
    deck.setBytesPosition(int64_t(3.3 * kRate), false, false);
    deck.toggleBpmTapListen();
    reports.clear();
    for (int tap = 0; tap < 4; ++tap, now += 0.5)
        deck.bpmTap();
    QList<double> tapped;
    for (const auto& args : reports)
        if (args.at(0).value<dj::AUDIOEnum>() == dj::AUDIO_BPM_TAP)
            tapped << args.at(2).toDouble();
    // Four taps give three reports: 0 while there is no tempo yet, then 60 / 0.5 = 120 twice.
    EXPECT_EQ(tapped, (QList<double> {0.0, 120.0, 120.0}));
    deck.onTapTimerTimeout();
    EXPECT_FALSE(deck.isBpmTapListening());
    EXPECT_NEAR(deck.loadedTrack().bpmResults.bpm, 120.0, 1e-9);
    // The deck stands at 3.3 s. Going back six beats of 0.5 s from there gives the first beat, 0.3
    // s.
    EXPECT_NEAR(deck.loadedTrack().bpmResults.firstBeat, 0.3, 1e-6);
    EXPECT_GT(deck.loadedTrack().bpmResults.beats.size(), 50);

    // A tap round with a stopped clock changes nothing.
    deck.toggleBpmTapListen();
    // The clock variable is not stepped here, so the taps have no time between them to make a
    // tempo from.
    for (int tap = 0; tap < 3; ++tap)
        deck.bpmTap();
    deck.onTapTimerTimeout();
    EXPECT_NEAR(deck.loadedTrack().bpmResults.bpm, 120.0, 1e-9);
}

TEST_F(BassStreamTempoTest, SyncTempoIsRefusedForATrackWithoutTempo)
{
    dj::AUDIOTrackInfo none;
    none.bpmResults.bpm = 0.0;
    BassStream& deck = openDeck(5.0, none);
    deck.setKeylock(true);
    // Without a track tempo there is nothing to relate 128 BPM to; the call fails and leaves ratio
    // and pitch as they were.
    EXPECT_FALSE(deck.setBPM(128.0));
    EXPECT_DOUBLE_EQ(deck.playScratcher().tempo(), 1.0);
    EXPECT_DOUBLE_EQ(deck.getPitch(), 0.0);

    BassStream& timed = openDeck(5.0, gridRecord(5.0), rampSample, "timed.wav");
    ASSERT_TRUE(timed.setBPM(126.0));
    EXPECT_NEAR(timed.getBPM(), 126.0, 0.01);
    EXPECT_FALSE(timed.setBPM(std::nan("")));
}

TEST_F(BassStreamTempoTest, BeatSourceReadsThePositionInTheGrid)
{
    BassStream& deck = openDeck(10.0);
    deck.setBytesPosition(int64_t(5.3 * kBeatFrames), false, false);
    EXPECT_NEAR(deck.beatSource()->getBeatProgress(), 0.3, 1e-6);
    // The measure counts beats in fours: 5.3 beats are one measure and 1.3 beats.
    EXPECT_NEAR(deck.beatSource()->getMeasureProgress(), 1.3, 1e-6);
    // Positions are in seconds here, with a beat every 0.5 s, so the last one before 2.7 is 2.5.
    EXPECT_DOUBLE_EQ(deck.getPreviousBeat(2.7, false), 2.5);

    BassStream& empty = openDeck(5.0, dj::AUDIOTrackInfo {}, rampSample, "nogrid.wav");
    // With no grid, -1 marks the missing answer; 0 would read as a position right on a beat.
    EXPECT_DOUBLE_EQ(empty.getBeatProgress(), -1.0);
    EXPECT_DOUBLE_EQ(empty.getMeasureProgress(), -1.0);
    EXPECT_DOUBLE_EQ(empty.getPreviousBeat(1.0, false), -1.0);
}

// Frequency of a steady tone from its upward zero crossings.
double toneFrequency(const std::vector<float>& stereo, int64_t from, int64_t to)
{
    // Measures on the left channel of interleaved stereo. The time between the first and the last
    // crossing is divided by the periods in between, so the more periods the range holds, the less
    // a single crossing's error matters. Fewer than two crossings give 0.
    int crossings = 0;
    double first = -1.0, last = -1.0;
    for (int64_t i = from + 1; i < to; ++i) {
        const float a = stereo[size_t(2 * (i - 1))], b = stereo[size_t(2 * i)];
        if (a < 0.0f && b >= 0.0f) {
            // Places the crossing between two samples by a straight line: a = -0.1 and b = 0.3 put
            // it 0.25 of a frame after the earlier one. As a is below zero and b is not, the
            // divisor cannot be zero.
            const double exact = double(i - 1) + a / (a - b);
            if (first < 0.0)
                first = exact;
            last = exact;
            ++crossings;
        }
    }
    // Three crossings span two periods, hence the one taken off.
    return crossings > 1 ? (crossings - 1) / ((last - first) / kRate) : 0.0;
}

TEST_F(BassStreamTempoTest, KeyShiftWithKeyLockRaisesTheToneAndKeepsTheTime)
{
    // This test listens to the sound, so it needs a real stretcher; the default is set before any
    // of its decks is opened.
    quvara::stretch::CElastiqueV3DirectIf::setDefaultBackend(quvara::stretch::StretchBackend::RubberBand);
    const auto sine = [](int64_t frame, int) { return float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(frame) / kRate)); };
    for (const double tempo : {0.0, 6.0}) {
        SCOPED_TRACE(tempo);
        // Track seconds played over 3 s of output, and the tone, with and without the shift.
        double played[2] = {0.0, 0.0};
        double frequency[2] = {0.0, 0.0};
        for (int key = 0; key <= 1; ++key) {
            BassStream& deck = openDeck(5.0, gridRecord(5.0), sine, QString("sine%1_%2.wav").arg(tempo).arg(key));
            deck.setKeylock(true);
            deck.setPitch(tempo, false);
            ASSERT_TRUE(deck.setKey(float(key)));
            ASSERT_TRUE(deck.play());
            render(kRate / 2); // past the stretcher's start
            const double before = deck.getSecPosition();
            const std::vector<float> out = render(3 * kRate);
            frequency[key] = toneFrequency(out, 0, kRate);
            played[key] = deck.getSecPosition() - before;
        }
        EXPECT_NEAR(frequency[0], 440.0, 440.0 * 0.01) << "measured " << frequency[0] << " Hz";
        // One semitone above 440 Hz is 440 * 1.05946 = 466.16 Hz, at either tempo.
        EXPECT_NEAR(frequency[1], 466.16, 466.16 * 0.01) << "measured " << frequency[1] << " Hz";
        EXPECT_NEAR(played[1], played[0], played[0] * 0.001) << "played " << played[1] << " s against " << played[0];
        // At 6 % faster, 3 s of output use up 3.18 s of the track.
        EXPECT_NEAR(played[0], 3.0 * (1.0 + tempo / 100.0), 0.01);
    }
}

} // namespace
} // namespace quvara::deck::test
