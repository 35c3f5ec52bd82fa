/*
 * Drives a real engine with user actions and checks what its decks, its stored settings and its
 * reports say afterwards. A test opens short sine files on decks, sends an action, then reads deck
 * state back on the engine's thread or looks up the newest report for a property. No test here
 * opens an output or renders audio, so a playing deck stays where it was put and positions can be
 * compared exactly. The action tables run from top to bottom on one engine, and each row starts
 * from what the rows before it left behind, so rows cannot be reordered or removed freely.
 */
#include "EngineFixture.h"
#include "EngineReports.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/TempoClock.h"
#include "core/AudioRecords.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <cmath>
#include <functional>

using namespace dj;
using UA = dj::UIActionEnum;
using namespace dj::audio;

namespace quvara::control::test {
namespace {

// Every track has a steady grid at the tempo the test gives it.
class GridLibrary : public ITrackLibrary
{
public:
    // Succeeds for any path: one that is missing from `tempos` gets 120 BPM, where a beat lasts
    // 0.5 s. The expected loop and skip times in the tests rest on that half second. The last
    // argument matches the 20 s files the tests write.
    bool GetMediaInfo(const QString& path, AUDIOTrackInfo& info) override
    {
        info = steadyGridInfo(path, tempos.value(path, 120.0), 20.0);
        return true;
    }
    // Keyed by the exact path handed to OpenStream. An entry must be in place before the file is
    // opened, because the tempo is looked up while the track's information is being filled in.
    QMap<QString, double> tempos;
};

// Owns the engine, the library its decks read and the log of its reports. Deck state belongs to
// the engine's thread, so the helpers go there for it, while the test body stays on its own
// thread.
class BassControlDeckActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both settings records are copied before a test can edit them, and TearDown writes the
        // copies back. The records are shared by the whole process, so an edit left in place would
        // reach the tests that run later.
        m_deckSettings = global_settings.deck.get();
        m_general = global_settings.general.get();
        // The stored choices of an earlier engine in this process start over.
        settings_manager::instance()->set_property(SETTINGS_GENERAL, "auto-master", "1");
        settings_manager::instance()->set_property(SETTINGS_AUDIO, "pitch-range", "");
        // Built after the two stored properties are written, since an engine reads them when it
        // starts. The report log is attached to this engine alone: a test that builds another one
        // checks it through its getters instead of last().
        engine = engineWithOwnDecks(cfg_mixer {});
        reports.attach(*engine);
        path = QDir::home().filePath("tone.wav");
        ASSERT_TRUE(quvara::test::writeSine(path, 440.0, 20.0, 0.5));
    }
    void TearDown() override
    {
        // The engine has to go first. It is declared before `library` and `reports`, so by plain
        // member order it would be destroyed after them, while its decks still point at the
        // library.
        engine.reset();
        global_settings.deck.set(m_deckSettings);
        global_settings.general.set(m_general);
    }
    // Opens `file` on `deck` at once (no RAM cache).
    void open(int deck, const QString& file)
    {
        // The whole opening runs as one call on the engine's thread. The callback writes to a
        // local and the result is checked right after OpenStream, which works because without a
        // load manager the file opens inside the call. Key lock is switched off last, so a later
        // toggle_keylock has a known state to turn on.
        engine->invokeAndWait([&] {
            BassStream* s = engine->stream(deck);
            s->setTrackLibrary(&library);
            s->setTrackLoadManager(nullptr);
            bool ok = false;
            s->OpenStream(file, [&](bool opened) { ok = opened; });
            EXPECT_TRUE(ok);
            s->setKeylock(false);
        });
    }
    // Returns when the action has been carried out; the tests rely on this by reading getters and
    // reports on the very next line without any waiting.
    void act(UA action, int channel, control_value value) { actOn(*engine, action, channel, value); }
    template<typename F> auto onEngine(F&& f) { return onEngineThread(*engine, std::forward<F>(f)); }
    QVariant last(AUDIOEnum property, int channel) { return reports.last(property, channel); }
    // A step of size 0 still counts as a step: key_shift with inc() raises the key by 1, and
    // loop_shift with inc() moves by one loop length. Where the amount matters it goes in `n`, as
    // in skip_beat with 2 beats.
    static control_value inc(double n = 0.0) { return control_value(CONTROL_INCREMENT, n); }
    // Builds an absolute value and fills the two side fields some actions read: `text` holds a cue
    // name or the path of the track an edit is meant for, `extra` holds a colour or a tempo.
    static control_value with(double n, const QString& text = {}, const QVariant& extra = {})
    {
        control_value v = control_value::set(n);
        v.text = text;
        v.extra = extra;
        return v;
    }

    std::unique_ptr<BassControl> engine;
    GridLibrary library;
    QString path;
    EngineReports reports;
    cfg_deck m_deckSettings;
    cfg_gen m_general;
};

TEST_F(BassControlDeckActionsTest, EveryActionReachesItsDeckOperation)
{
    // Two decks are loaded so that the transport rows can use deck 2 while deck 1 keeps the cues,
    // loops and grid edits of the rows before them. Decks 3 and 4 stay empty.
    open(1, path);
    open(2, path);
    struct Case
    {
        const char* what;
        UA action;
        int channel;
        control_value value;
        // Evaluated on the engine's thread after the row's action, with the deck the row names;
        // for a channel that is no deck number it is given deck 1.
        std::function<bool(BassControl&, BassStream&)> holds;
    };
    const control_value autoValue(CONTROL_AUTO);
    // The loop length shows how rows build on each other: loop_select gives 8 beats, loop_half 4,
    // loop_move_selection 8, loop_length 16 gives 16/8 = 2, and its decrement 1. The one-beat loop
    // started next therefore ends at 0.5 s. The tempo rows chain as well: the edit sets 160,
    // doubling would give 320 and is refused, and a single undo returns to 120, which shows that
    // the refused step left nothing on the undo stack.
    const Case cases[] = {
        {"set_cue", UA::set_cue, 1, with(3), [](auto&, BassStream& s) { return s.isCueSet(3); }},
        {"hot_cue sets an absent cue", UA::hot_cue, 1, with(1), [](auto&, BassStream& s) { return s.isCueSet(1); }},
        {"hot_cue 0 is ignored", UA::hot_cue, 1, with(0),
            [](auto&, BassStream& s) { return s.cueMap().keys() == QList<int> {0, 1, 3}; }},
        {"set_cue_name", UA::set_cue_name, 1, with(1, "drop"),
            [](auto&, BassStream& s) { return s.cueMap().value(1).name == "drop"; }},
        {"set_cue_color", UA::set_cue_color, 1, with(1, {}, int(PAD_LIME)),
            [](auto&, BassStream& s) { return s.cueMap().value(1).color == PAD_LIME; }},
        {"delete_cue", UA::delete_cue, 1, with(3), [](auto&, BassStream& s) { return !s.isCueSet(3); }},
        {"toggle_quantization on all decks", UA::toggle_quantization, 0, autoValue,
            [](BassControl& e, BassStream& s) { return s.deckQuantization() && e.stream(4)->deckQuantization(); }},
        {"loop 1 starts a one-beat loop", UA::loop, 1, with(1),
            [](auto&, BassStream& s) { return s.isLooping() && s.GetLoopLengthBeats() == 1.0; }},
        {"loop 1 again ends it", UA::loop, 1, with(1), [](auto&, BassStream& s) { return !s.isLooping(); }},
        {"loop_select", UA::loop_select, 1, with(8), [](auto&, BassStream& s) { return s.GetLoopLengthBeats() == 8.0; }},
        {"loop_half", UA::loop_half, 1, autoValue, [](auto&, BassStream& s) { return s.GetLoopLengthBeats() == 4.0; }},
        {"loop_move_selection steps the size up without a loop", UA::loop_move_selection, 1, inc(),
            [](auto&, BassStream& s) { return s.GetLoopLengthBeats() == 8.0 && !s.isLooping(); }},
        {"loop_length set is n/8 beats", UA::loop_length, 1, with(16), [](auto&, BassStream& s) { return s.GetLoopLengthBeats() == 2.0; }},
        {"loop_length down halves", UA::loop_length, 1, control_value(CONTROL_DECREMENT),
            [](auto&, BassStream& s) { return s.GetLoopLengthBeats() == 1.0; }},
        {"loop 0 starts a loop of the length", UA::loop, 1, with(0),
            [](auto&, BassStream& s) { return s.isLooping() && std::abs(s.GetLoopEndInSeconds() - 0.5) < 1e-3; }},
        {"loop_shift moves the loop by its length", UA::loop_shift, 1, inc(),
            [](auto&, BassStream& s) {
                // One beat is 0.5 s, so the loop from 0 to 0.5 s becomes 0.5 to 1.0 s. The next
                // row shifts it back to the start of the track, where it keeps looping.
                return std::abs(s.GetLoopStartInSeconds() - 0.5) < 1e-3 && std::abs(s.GetLoopEndInSeconds() - 1.0) < 1e-3;
            }},
        {"loop_shift stops at the track's start", UA::loop_shift, 1, control_value(CONTROL_DECREMENT, 0.0),
            [](auto&, BassStream& s) { return s.GetLoopStartInSeconds() == 0.0 && s.isLooping(); }},
        {"loop_out_move on a loop arms the end's move", UA::loop_out_move, 1, autoValue,
            [](auto&, BassStream& s) { return s.loopOutMove() && !s.loopInMove(); }},
        {"the jog then moves the loop's end in whole snap steps", UA::scratch, 1, inc(UI_MAX / 2.0),
            [](auto&, BassStream& s) {
                // The end travels from 0.5 s to 1.5 s, two whole beats, while the start stays at
                // exactly 0. Quantization was switched on by an earlier row.
                return s.isLooping() && std::abs(s.GetLoopEndInSeconds() - 1.5) < 1e-3 && s.GetLoopStartInSeconds() == 0.0;
            }},
        {"loop_in_move takes over from the end's move", UA::loop_in_move, 1, autoValue,
            [](auto&, BassStream& s) { return s.loopInMove() && !s.loopOutMove(); }},
        {"the jog cannot pull the start past the end", UA::scratch, 1, inc(UI_MAX * 10.0),
            [](auto&, BassStream& s) {
                // The end is still at 1.5 s from the jog before, so however far the jog turns, the
                // start halts at 1.0 s, one beat short of it, and the loop stays alive.
                return s.isLooping() && std::abs(s.GetLoopStartInSeconds() - 1.0) < 1e-3;
            }},
        {"another loop action ends the move", UA::loop, 1, with(0),
            [](auto&, BassStream& s) { return !s.isLooping() && !s.loopInMove() && !s.loopOutMove(); }},
        {"toggle_slicer", UA::toggle_slicer, 1, with(4), [](auto&, BassStream& s) { return s.isSlicing(); }},
        {"toggle_slicer off", UA::toggle_slicer, 1, with(4), [](auto&, BassStream& s) { return !s.isSlicing(); }},
        {"slip_mode", UA::slip_mode, 1, autoValue, [](auto&, BassStream& s) { return s.getSlipMode(); }},
        {"slip_cooldown_value", UA::slip_cooldown_value, 1, with(2),
            [](auto&, BassStream& s) { return s.slipCoolDownValue() == 2; }},
        {"pitch_range", UA::pitch_range, 0, with(1),
            [](BassControl& e, BassStream& s) { return e.pitchRangeIndex() == 1 && s.pitchProperty().maximum == 8.0; }},
        {"pitch to the top of the range", UA::pitch, 1, with(UI_MAX),
            [](auto&, BassStream& s) { return std::abs(s.getPitch() - 8.0) < 1e-3; }},
        {"pitch_reset", UA::pitch_reset, 1, autoValue, [](auto&, BassStream& s) { return s.isPitchReseting(); }},
        {"key_shift +1", UA::key_shift, 1, inc(), [](auto&, BassStream& s) { return s.getKey() == 1.0f; }},
        {"toggle_keylock", UA::toggle_keylock, 1, autoValue, [](auto&, BassStream& s) { return s.getKeylock(); }},
        {"edit_bpm", UA::edit_bpm, 1, with(0, {}, 160.0),
            [](auto&, BassStream& s) { return s.getOriginalBPM() == 160.0; }},
        {"double_bpm above 300 is ignored", UA::double_bpm, 1, autoValue,
            [](auto&, BassStream& s) { return s.getOriginalBPM() == 160.0; }},
        {"undo_beatgrid", UA::undo_beatgrid, 1, autoValue,
            [](auto&, BassStream& s) { return s.getOriginalBPM() == 120.0; }},
        {"edit_bpm for another track is ignored", UA::edit_bpm, 1, with(0, "/other.wav", 130.0),
            [](auto&, BassStream& s) { return s.getOriginalBPM() == 120.0; }},
        {"divide_bpm", UA::divide_bpm, 1, autoValue, [](auto&, BassStream& s) { return s.getOriginalBPM() == 60.0; }},
        {"resetBPM clears the undo stack", UA::resetBPM, 1, autoValue,
            [](auto&, BassStream& s) { return s.beatGridUndoDepth() == 0; }},
        {"skip_beat", UA::skip_beat, 2, inc(2), [](auto&, BassStream& s) { return std::abs(s.getSecPosition() - 1.0) < 1e-3; }},
        {"seek", UA::seek, 2, inc(150), [](auto&, BassStream& s) { return std::abs(s.getSecPosition() - 2.5) < 1e-3; }},
        {"reverse", UA::reverse, 2, autoValue, [](auto&, BassStream& s) { return s.isPlayingReverse(); }},
        {"BPM_tap_listen_toggle", UA::BPM_tap_listen_toggle, 2, autoValue,
            [](auto&, BassStream& s) { return s.isBpmTapListening(); }},
        {"show_grid_edit", UA::show_grid_edit, 2, autoValue, [](auto&, BassStream& s) { return s.showBPMGridEditPanel(); }},
        {"sync_on", UA::sync_on, 2, autoValue, [](auto&, BassStream& s) { return s.isSyncEnabled(); }},
        {"snap_size takes the nearest size", UA::snap_size, 0, with(0.3),
            [](BassControl& e, auto&) { return e.snapValue() == 0.25; }},
        {"toggle_snap", UA::toggle_snap, 0, autoValue, [](BassControl& e, auto&) { return e.snapValue() == 0.0; }},
        {"toggle_auto_master", UA::toggle_auto_master, 0, autoValue, [](BassControl& e, auto&) { return !e.autoMaster(); }},
        {"set_cue on a channel outside the class", UA::set_cue, 7, with(5),
            [](auto&, BassStream& s) { return !s.isCueSet(5); }},
        {"a NaN value", UA::set_cue, 1, with(std::nan("")),
            [](auto&, BassStream& s) { return s.cueMap().keys() == QList<int> {0, 1}; }},
        {"play_wheel plays", UA::play_wheel, 1, with(0), [](auto&, BassStream& s) { return s.isTrackPlaying(); }},
        {"play_wheel again pauses", UA::play_wheel, 1, with(1), [](auto&, BassStream& s) { return !s.isTrackPlaying(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        act(c.action, c.channel, c.value);
        // Channel 0 addresses the mixer or all decks and channel 7 no deck at all. For both, deck
        // 1 is inspected: it either shows the shared change or proves that a stray channel was not
        // mapped onto it.
        const int deck = c.channel >= 1 && c.channel <= 4 ? c.channel : 1;
        EXPECT_TRUE(onEngine([&] { return c.holds(*engine, *engine->stream(deck)); }));
    }
    // Actions on an empty deck do nothing.
    act(UA::set_cue, 3, with(1));
    // The deck has no track, so neither the cue nor the loop has a position to refer to, and both
    // requests must leave its state untouched.
    act(UA::loop, 3, with(1));
    EXPECT_FALSE(onEngine([&] { return engine->stream(3)->isCueSet(1) || engine->stream(3)->isLooping(); }));
}

TEST_F(BassControlDeckActionsTest, SyncFoldsTheTempoAndTheFirstPlayingDeckLeads)
{
    const QString slow = QDir::home().filePath("slow.wav");
    ASSERT_TRUE(quvara::test::writeSine(slow, 440.0, 20.0, 0.5));
    // 70 BPM against a clock at 128 needs folding: matching directly would mean playing at 183 %
    // speed, while half the clock's tempo, 64, needs only about 91 %.
    library.tempos.insert(slow, 70.0);
    open(1, slow);
    open(2, path);
    open(3, path);
    // The tempo is set on the engine's thread and before any deck plays, so no elected master has
    // put its own tempo into the clock yet.
    engine->invokeAndWait([&] { engine->clock().setBPM(128.0); });

    act(UA::sync_on, 1, control_value(CONTROL_AUTO));
    // Expects 64 and not 128, the folded tempo. The margin of 0.02 BPM leaves room for the
    // playback rate not being exact.
    EXPECT_NEAR(onEngine([&] { return engine->stream(1)->getBPM(); }), 64.0, 0.02);
    act(UA::sync, 1, control_value(CONTROL_AUTO)); // off: the tempo stays
    EXPECT_FALSE(onEngine([&] { return engine->stream(1)->isSyncEnabled(); }));
    EXPECT_NEAR(onEngine([&] { return engine->stream(1)->getBPM(); }), 64.0, 0.02);

    // Auto master: the first playing deck leads; when it stops the next playing one does.
    // (The engine's own monitor timer ticks meanwhile, so beats are counted from here.)
    QSignalSpy beats(engine.get(), &BassControl::beatChanged);
    act(UA::play, 3, control_value(CONTROL_AUTO));
    act(UA::play, 2, control_value(CONTROL_AUTO));
    // The index counts from 0, so 2 means deck 3. Deck 3 started first and keeps the lead although
    // deck 2 has a lower number.
    EXPECT_EQ(engine->masterDeckIndex(), 2);
    act(UA::pause, 3, control_value(CONTROL_AUTO));
    EXPECT_EQ(engine->masterDeckIndex(), 1);
    // Being elected also means feeding the clock: its beat source has to be deck 2's own. The cast
    // brings both sides to the same pointer type, so that the addresses can be compared.
    EXPECT_EQ(onEngine([&] { return engine->clock().beatSource(); }),
        onEngine([&] { return static_cast<IBeatProgressSource*>(engine->stream(2)->beatSource()); }));
    act(UA::pause, 2, control_value(CONTROL_AUTO));
    // With no deck playing the getter gives -1, while the report for the interface carries 0.
    EXPECT_EQ(engine->masterDeckIndex(), -1);
    EXPECT_EQ(last(AUDIO_MASTER_DECK, 0).toInt(), 0);

    // The synced deck's report carries the master index.
    act(UA::play, 2, control_value(CONTROL_AUTO));
    // Deck 2 is playing again and leads, so the report for deck 3 holds the pair of "synced" and
    // index 1. Deck 3 need not be playing to receive it.
    act(UA::sync_on, 3, control_value(CONTROL_AUTO));
    const auto pair = last(AUDIO_SYNC_ENABLED, 3).value<std::pair<bool, int>>();
    EXPECT_TRUE(pair.first);
    EXPECT_EQ(pair.second, 1);

    // The monitor tick tells which beat of its list a playing deck is on, once per beat: deck
    // 2 stands on its first beat however many ticks (its own timer's and these) passed.
    engine->invokeAndWait([&] {
        // Called by hand twice, so that a repeat of the same beat would show even if the engine's
        // own timer had not fired during the test.
        engine->onMonitorTimer();
        engine->onMonitorTimer();
    });
    // The spy records beats of other decks as well, so they are filtered by the first argument,
    // the deck. What must remain is a single entry with beat 0; a second tick that announced the
    // beat again would give {0, 0}.
    std::vector<int> deckTwoBeats;
    for (const QList<QVariant>& beat : std::as_const(beats))
        if (beat.at(0).toInt() == 2)
            deckTwoBeats.push_back(beat.at(1).toInt());
    EXPECT_EQ(deckTwoBeats, std::vector<int> {0});
    // The tick publishes the deck's pitch and phase for readers on other threads.
    EXPECT_NEAR(engine->getDeckPitch(1), onEngine([&] { return double(engine->stream(1)->getPitch()); }), 1e-9);
    // 64/70 - 1 is -0.0857, so the deck reports a pitch of about -8.57 %.
    EXPECT_NEAR(engine->getDeckPitch(1), (64.0 / 70.0 - 1.0) * 100.0, 0.01); // 70 BPM played at 64
    EXPECT_GE(engine->getDeckBeatPosition(2), 0.0);
}

// The pad-mode arrows send +1 and -1: steps through the tabs, round both ends, over the
// stems tab only while stems are on; a set value names its tab. The slicer tab starts a fixed
// slicer, and leaving it ends the slicer.
TEST_F(BassControlDeckActionsTest, TrackTabsStepBothWaysAndTheSlicerTabSlices)
{
    open(1, path);
    const control_value dec(CONTROL_DECREMENT, 1.0);
    // Stands for letting go of a momentary button: it has the same type and size as a step, but
    // `pressed` is false. It must not move the tab a second time.
    control_value release(CONTROL_INCREMENT, 1.0, true);
    release.pressed = false;
    struct Case
    {
        const char* what;
        control_value value;
        bool stems;
        int tab;
        bool slicing;
    };
    // Tabs run from 0 to 4: hot cues, loop roll, slicer, beat jump, stems. Each row starts on the
    // tab the row above ended on. Choosing tab 2 while it is already shown stays on it and only
    // turns the slicer off, and 5 is past the last tab and leaves 4 showing. With stems off the
    // walk closes over tab 4, from 3 to 0 and from 0 back to 3.
    const Case cases[] = {
        {"next from hot cues", inc(1), true, 1, false},
        {"next to the slicer", inc(1), true, 2, true},
        {"next to beat jump ends the slicer", inc(1), true, 3, false},
        {"next to stems", inc(1), true, 4, false},
        {"next round to hot cues", inc(1), true, 0, false},
        {"previous round to stems", dec, true, 4, false},
        {"previous to beat jump", dec, true, 3, false},
        {"previous to the slicer", dec, true, 2, true},
        {"previous to loop roll", dec, true, 1, false},
        {"an encoder's big step is one tab", inc(255.98), true, 2, true},
        {"the release of a momentary step", release, true, 2, true},
        {"the slicer tab again ends the slicer", with(2), true, 2, false},
        {"a set value names its tab", with(4), true, 4, false},
        {"a tab that does not exist", with(5), true, 4, false},
        {"without stems, next from stems is hot cues", inc(1), false, 0, false},
        {"without stems, previous from hot cues is beat jump", dec, false, 3, false},
        {"without stems, next from beat jump is hot cues", inc(1), false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the stems switch is changed in a fresh copy, so the other general settings stay as
        // they are. It is set before the action, because the action decides by it whether tab 4 is
        // part of the walk.
        cfg_gen general = global_settings.general.get();
        general.stemsActivation = c.stems;
        global_settings.general.set(general);
        act(UA::show_track_tab, 1, c.value);
        EXPECT_EQ(onEngine([&] { return engine->stream(1)->currentTrackAreaTab(); }), c.tab);
        // The report has to agree with the deck in the refused rows too, where its last value
        // simply stays valid.
        EXPECT_EQ(last(AUDIO_TRACK_AREA_TAB, 1).toInt(), c.tab);
        EXPECT_EQ(onEngine([&] { return engine->stream(1)->isSlicing(); }), c.slicing);
    }
}

TEST_F(BassControlDeckActionsTest, LoopValuesAndPitchRanges)
{
    // The arguments are the smallest, largest and default length in beats. A step up doubles, so
    // 16 becomes 32, and a step down at 1/32 stays there instead of leaving the range.
    AudioProperty p(0.03125, 32.0, 4.0);
    p.value = 16.0;
    EXPECT_DOUBLE_EQ(BassControl::getNewLoopValue(control_value(CONTROL_INCREMENT), p, -1.0), 32.0);
    p.value = 1.0 / 32;
    EXPECT_DOUBLE_EQ(BassControl::getNewLoopValue(control_value(CONTROL_DECREMENT), p, -1.0), 1.0 / 32);

    // Held pads stack their lengths; each release falls back to the one held before.
    auto held = [](double beats, bool pressed) {
        // The third constructor argument marks the value as momentary; `pressed` then tells the
        // press from the release of the same pad.
        control_value v(CONTROL_SET, beats, true);
        v.pressed = pressed;
        return v;
    };
    // One sequence that must stay in this order: press 1, press 0.5, release 0.5 (back to 1),
    // release 1. With nothing held any more, the result is the third argument, here -1, and not
    // the 4 beats stored in `p`.
    p.value = 4.0;
    EXPECT_DOUBLE_EQ(BassControl::getNewLoopValue(held(1.0, true), p, -1.0), 1.0);
    EXPECT_DOUBLE_EQ(BassControl::getNewLoopValue(held(0.5, true), p, -1.0), 0.5);
    EXPECT_DOUBLE_EQ(BassControl::getNewLoopValue(held(0.5, false), p, -1.0), 1.0);
    EXPECT_DOUBLE_EQ(BassControl::getNewLoopValue(held(1.0, false), p, -1.0), -1.0);

    // This setting lies outside the two records the fixture restores, so the test saves it and
    // puts it back itself.
    const int saved = global_settings.maxPitchRange.load();
    struct Case
    {
        int percent, index;
    };
    // Turns the percentage setting into an index into the pitch ranges. 7 gives the first index,
    // 0, whereas 3 gives 9, the same index as 100, so a very small setting does not end up at the
    // narrow end.
    for (const Case c : {Case {100, 9}, Case {60, 8}, Case {12, 3}, Case {7, 0}, Case {3, 9}}) {
        global_settings.maxPitchRange = c.percent;
        EXPECT_EQ(BassControl::getMaxPitchRange(), c.index) << c.percent;
    }
    global_settings.maxPitchRange = saved;
}

TEST_F(BassControlDeckActionsTest, AutoMasterAndPitchRangeSurviveARestart)
{
    settings_manager* store = settings_manager::instance();
    // The running engine is destroyed before the store is edited, so the values the next engine
    // reads at its start are the ones written here.
    engine.reset();
    store->set_property(SETTINGS_GENERAL, "auto-master", "0");
    store->set_property(SETTINGS_AUDIO, "pitch-range", "4");
    engine = engineWithOwnDecks(cfg_mixer {});
    EXPECT_FALSE(engine->autoMaster());
    EXPECT_EQ(engine->pitchRangeIndex(), 4);
    // Index 4 stands for a range of 16 %, and it must have reached the decks and not just the
    // engine's own getter.
    EXPECT_EQ(onEngine([&] { return engine->stream(3)->pitchProperty().maximum; }), 16.0);

    act(UA::toggle_auto_master, 0, control_value(CONTROL_AUTO));
    EXPECT_EQ(store->get_property(SETTINGS_GENERAL, "auto-master"), "1");
    act(UA::pitch_range, 0, with(2));
    EXPECT_EQ(store->get_property(SETTINGS_AUDIO, "pitch-range"), "2");
    // Destroying the engine must not write an older flag over the toggled one, which is why the
    // store is read once more afterwards.
    engine.reset();
    EXPECT_EQ(store->get_property(SETTINGS_GENERAL, "auto-master"), "1");

    // A stored index outside the table is brought into it; a missing flag means on.
    store->set_property(SETTINGS_AUDIO, "pitch-range", "42");
    store->set_property(SETTINGS_GENERAL, "auto-master", "");
    engine = engineWithOwnDecks(cfg_mixer {});
    EXPECT_TRUE(engine->autoMaster());
    EXPECT_EQ(engine->pitchRangeIndex(), 9);
}

TEST_F(BassControlDeckActionsTest, EndlessLoopKnobsCueUsageAndSlipCooldownSetting)
{
    open(1, path);
    // The endless knobs report each turn for the interface to add to its knob.
    act(UA::loop_length, 1, inc());
    // A turn is reported as 2048 up or -2048 down in `uiValue`, while `value` carries the
    // resulting length in beats.
    auto knob = last(AUDIO_PROPERTY_68, 1).value<AudioProp>();
    EXPECT_EQ(knob.uiValue, 2048.0);
    EXPECT_EQ(knob.value, 8.0); // from the default 4 beats
    act(UA::loop, 1, with(0));
    act(UA::loop_shift, 1, control_value(CONTROL_DECREMENT));
    // The loop lies at the start of the track and cannot move further left, yet the turn is still
    // reported, so the knob on screen follows the hand. The value is the loop length, 8.
    knob = last(AUDIO_PROPERTY_67, 1).value<AudioProp>();
    EXPECT_EQ(knob.uiValue, -2048.0);
    EXPECT_EQ(knob.value, 8.0);
    act(UA::loop_length, 1, with(16)); // a knob with end stops sets, it does not turn
    EXPECT_EQ(last(AUDIO_PROPERTY_68, 1).value<AudioProp>().value, 8.0);

    // A stored cue is a usage event: deck, whole seconds, cue number.
    struct Event
    {
        unsigned code, deck, value;
        QString label, text;
    };
    QList<Event> events;
    // The sink is called during the action and writes to locals of this test, so it has to be
    // removed before they go out of scope. No lock is needed, because act() returns after the
    // action is done.
    setUsageEventSink([&](unsigned code, unsigned char deck, unsigned value, const QString& label, const QString& text) {
        events.append({code, deck, value, label, text});
    });
    // The loop begun above is still on, and this second "loop 0" ends it, so the seek that follows
    // moves a deck that is not looping.
    act(UA::loop, 1, with(0));
    act(UA::seek, 1, inc(250)); // 2.5 s
    act(UA::set_cue, 1, with(3));
    setUsageEventSink(nullptr);
    act(UA::set_cue, 1, with(4)); // no receiver: nothing is sent
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].code, 60u);
    EXPECT_EQ(events[0].deck, 1u);
    // The cue lies at 2.5 s and the event carries whole seconds, cut down to 2. The cue number
    // travels separately, as text.
    EXPECT_EQ(events[0].value, 2u);
    EXPECT_EQ(events[0].label, QString());
    EXPECT_EQ(events[0].text, "3");

    // The deck settings page's slip cool-down reaches every deck.
    auto deck = global_settings.deck.get();
    deck.slipCooldown = 3;
    global_settings.deck.set(deck);
    // The signal names which setting changed but not its new value, so the record has to be stored
    // before the signal is sent. Decks 1 and 4 are read, a loaded one and an empty one.
    emit global_settings.settings_changed(SETTINGS_SLIP_COOLDOWN_CHANGED);
    EXPECT_EQ(onEngine([&] { return engine->stream(1)->slipCoolDownValue(); }), 3);
    EXPECT_EQ(onEngine([&] { return engine->stream(4)->slipCoolDownValue(); }), 3);
}

} // namespace
} // namespace quvara::control::test
