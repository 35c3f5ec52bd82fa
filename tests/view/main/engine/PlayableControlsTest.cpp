// The deck, mixer, effect and sampler controls of the wired window, clicked as a person
// clicks them: each press must change what the engine plays, and the control must show it.
#include "MainWindowEngineFixture.h"
#include "app/SettingsPagesWiring.h"
#include "audio/control/BassControl.h"
#include "audio/control/CrossfaderCurves.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "settings/settings_mixer_ui.h"
#include "view/widgets/SvgCheckBox.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "audio/effects/DeckEffectBanks.h"
#include "support/WavFixture.h"
#include "view/main/DJMainWindow.h"
#include "view/main/deck/DJDeck.h"
#include "view/main/effects/EffectsWidget.h"
#include "view/main/mixer/MixerUnit.h"
#include "view/main/sampler/performance_deck_samplers.h"
#include "view/main/sampler/performance_sampler_cell.h"
#include "view/skin/button_view.h"
#include "view/skin/dropzone_view.h"

#include <iostream>
#include <QDir>
#include <QFile>
#include <QSlider>
#include <QRandomGenerator>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <cmath>

using namespace dj;
using dj::audio::BassStream;

namespace {

// Every track this library is asked about has a steady grid: 120 BPM for "lead", 126 else.
class GridLibrary : public dj::audio::ITrackLibrary
{
public:
    // Answers from the path alone and never reports a miss, so a test picks a deck's tempo by
    // naming its file. The match is case-sensitive and looks at the whole path, folders included.
    bool GetMediaInfo(const QString& path, AUDIOTrackInfo& info) override
    {
        const double bpm = path.contains(QLatin1String("lead")) ? 120.0 : 126.0;
        // Reset first, so that nothing the caller had in the structure survives beside the fields
        // set here.
        info = AUDIOTrackInfo {};
        info.analysed = true;
        info.media.path = path;
        info.media.bpm = float(bpm);
        info.bpmResults.bpm = bpm;
        // One beat per period for the first 60 s, whatever the file's real length. At 120 BPM
        // beats fall 0.5 s apart, giving 120 of them from 0.0 to 59.5 s; at 126 BPM there are 126.
        QList<BeatInfo> beats;
        for (int i = 0; i * 60.0 / bpm < 60.0; ++i)
            beats.append(BeatInfo {0.0, i * 60.0 / bpm, bpm, 0.0f});
        info.bpmResults.setBeats(beats, false);
        info.bpmResults.downbeat = 0;
        return true;
    }
};

// Adds to the wired window and engine a fixed track library, a count of load actions and helpers
// for the tests. Widgets are clicked and read directly, while deck streams are read through
// onEngine.
class PlayableControlsTest : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        // The base comes first: the engine and the window used below are expected to exist once it
        // returns.
        MainWindowEngineFixture::SetUp();
        // The library has to be in place before a test loads a track, or the decks would not get
        // the grids the tempo checks rely on. Decks without a stream are passed over.
        engine->invokeAndWait([&] {
            for (int d = 1; d <= 4; ++d)
                if (engine->stream(d))
                    engine->stream(d)->setTrackLibrary(&library);
        });
        // With a direct connection the lambda runs in whichever thread emits the signal, without
        // waiting for an event loop. That is why the counter is atomic.
        QObject::connect(engine.get(), &audio::BassControl::actionReceived, engine.get(),
            [this](UIActionEnum action, int, control_value) {
                if (action == UIActionEnum::load)
                    ++loads;
            },
            Qt::DirectConnection);
        window->resize(1920, 1080);
        window->show();
    }
    void TearDown() override
    {
        // The window goes before the base tears down the rest, so it is destroyed while the engine
        // it is wired to still stands.
        window.reset();
        MainWindowEngineFixture::TearDown();
    }

    // Runs f through the engine's invokeAndWait and hands back its result by value. Capturing by
    // reference works because the call waits for f to finish. The result is value-initialised and
    // then assigned, so f must return a type that allows both; a void f does not compile.
    template<typename F> auto onEngine(F&& f)
    {
        decltype(f()) result {};
        engine->invokeAndWait([&] { result = f(); });
        return result;
    }
    // The pointer may be null. Call this, and use what it returns, inside onEngine, as the tests
    // do.
    BassStream* stream(int deck) const { return engine->stream(deck); }
    bool playing(int deck)
    {
        return onEngine([&] { return stream(deck) && stream(deck)->isTrackPlaying(); });
    }
    // A missing deck reads as -1.0, which fails every "has moved past" comparison the tests make
    // instead of passing as the start of a track.
    double seconds(int deck)
    {
        return onEngine([&] { return stream(deck) ? stream(deck)->getSecPosition() : -1.0; });
    }
    // Only delivers the drop and does not wait for its outcome, which lets the bad-file test use
    // it for drops that must be refused. The point is the middle of the panel's width, 60 pixels
    // below its top.
    void dropOnDeck(int deck, const QString& path)
    {
        view::DJDeck* panel = window->deck(deck);
        dropOn(panel, panel, QPoint(panel->width() / 2, 60), {QUrl::fromLocalFile(path)});
    }
    // Waits for the deck to hold a track, not for this particular one: on a deck already loaded it
    // could return true at once. Each test therefore calls it once per deck.
    bool loadOnDeck(int deck, const QString& path)
    {
        dropOnDeck(deck, path);
        return runUntil([&] {
            return onEngine([&] { return stream(deck) && stream(deck)->isTrackLoaded(); });
        });
    }
    // Finds a child by object name and type. A missing one is recorded as a failure but the test
    // goes on with a null pointer, so callers that use the result further assert on it first.
    template<typename T = view::button_view> T* control(QWidget* root, const char* name)
    {
        auto* found = root->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Lets the engine's state ticks reach the window.
    void settle(int ms = 300)
    {
        QElapsedTimer timer;
        timer.start();
        // The elapsed time is what ends the wait. The limit handed to runUntil lies a second later
        // so that it does not cut the pause short.
        runUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
    }
    // Writes a 220 Hz sine into the home folder and returns its path. The name matters beyond
    // telling files apart: "lead" in it makes GridLibrary answer 120 BPM instead of 126.
    static QString wav(const char* name, double seconds = 30.0)
    {
        const QString path = QDir::home().filePath(QString::fromLatin1(name));
        EXPECT_TRUE(quvara::test::writeSine(path, 220.0, seconds, 0.5));
        return path;
    }

    // The streams are given this object's address. As a member of the fixture it is destroyed only
    // after TearDown has run.
    GridLibrary library;
    std::atomic<int> loads {0};
};

TEST_F(PlayableControlsTest, PlayButtonStartsAndPausesTheDeck)
{
    ASSERT_TRUE(loadOnDeck(1, wav("lead.wav")));
    auto* play = control(window->deck(1), "play_button_deck1");
    ASSERT_TRUE(play);
    QTest::mouseClick(play, Qt::LeftButton);
    // Sound and display must agree in the same look: the deck plays, its position has really
    // advanced, and the button is lit.
    ASSERT_TRUE(runUntil([&] { return playing(1) && seconds(1) > 0.5 && play->isLit(); }))
        << "playing " << playing(1) << " at " << seconds(1) << " s, lit " << play->isLit();

    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !playing(1) && !play->isLit(); }));
    // The brake ends: on a busy machine the render behind it may lag, so wait until the
    // position holds between two looks (bounded), then check that it stays.
    double stoppedAt = seconds(1);
    // At most 40 looks of 250 ms, so about 10 s. Positions of 1.900, 1.950 and 1.950 s, for
    // instance, end the loop at the third with stoppedAt at 1.950. If the position never holds,
    // the check after the loop is left to report it.
    for (int look = 0; look < 40; ++look) {
        settle(250);
        const double now = seconds(1);
        if (std::abs(now - stoppedAt) < 0.001)
            break;
        stoppedAt = now;
    }
    settle();
    EXPECT_NEAR(seconds(1), stoppedAt, 0.001);
}

TEST_F(PlayableControlsTest, DropOnADeckLoadsOnce)
{
    ASSERT_TRUE(loadOnDeck(2, wav("once.wav")));
    // Leaves time for a second load action from the same drop to arrive; counting straight after
    // the first would miss it.
    settle();
    EXPECT_EQ(loads.load(), 1);
}

TEST_F(PlayableControlsTest, SyncButtonMatchesTheMasterTempoAndLights)
{
    ASSERT_TRUE(loadOnDeck(1, wav("lead.wav")));
    // This name lacks "lead", so the deck starts from a 126 BPM grid. Matching the master means
    // slowing to 120/126, about 95.2 % of its own tempo.
    ASSERT_TRUE(loadOnDeck(2, wav("follow.wav")));
    QTest::mouseClick(control(window->deck(1), "play_button_deck1"), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return playing(1); }));
    auto* sync = control(window->deck(2), "_syncButtonBig");
    ASSERT_TRUE(sync);
    QTest::mouseClick(sync, Qt::LeftButton);
    // The engine's sync state and the button's display are both awaited, since either one could
    // change without the other.
    EXPECT_TRUE(runUntil([&] {
        return onEngine([&] { return stream(2)->isSyncEnabled(); }) && sync->syncDisplay()[0];
    })) << "sync " << onEngine([&] { return stream(2)->isSyncEnabled(); }) << " shown " << sync->syncDisplay()[0];
    const double bpm = onEngine([&] { return stream(2)->getBPM(); });
    std::printf("synced deck tempo %.3f BPM (master 120)\n", bpm);
    // An unsynced deck would read 126, far outside this tolerance, so the check cannot pass by
    // chance.
    EXPECT_NEAR(bpm, 120.0, 0.05);
}

TEST_F(PlayableControlsTest, LoopInThenOutPlaysTheLoop)
{
    ASSERT_TRUE(loadOnDeck(1, wav("lead.wav")));
    QTest::mouseClick(control(window->deck(1), "play_button_deck1"), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return playing(1) && seconds(1) > 1.0; }));
    QTest::mouseClick(control(window->deck(1), "loop_in_button_deck1_2"), Qt::LeftButton);
    // Read just after the click, so it only approximates the loop's start. It serves to space the
    // two clicks by more than a second, and for the printout; the real bounds are asked from the
    // engine below.
    const double in = seconds(1);
    ASSERT_TRUE(runUntil([&] { return seconds(1) > in + 1.0; }));
    QTest::mouseClick(control(window->deck(1), "loop_out_button_deck1_2"), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return onEngine([&] { return stream(1)->isLooping(); }); }));
    const double start = onEngine([&] { return stream(1)->GetLoopStartInSeconds(); });
    const double end = onEngine([&] { return stream(1)->GetLoopEndInSeconds(); });
    std::printf("loop %.3f - %.3f s (in pressed at %.3f)\n", start, end, in);
    EXPECT_GT(end, start);
    // It wraps: the position comes back to the start and never runs past the end.
    double last = seconds(1);
    bool wrapped = false;
    // Each poll compares the position with the one before: a smaller value means playback jumped
    // back. With a loop from 1.0 to 2.2 s, 2.15 followed by 1.05 counts as the wrap. The upper
    // bound is checked on every poll, with 0.1 s of slack, and the 5 s limit has to stay longer
    // than the loop.
    EXPECT_TRUE(runUntil([&] {
        const double now = seconds(1);
        EXPECT_LE(now, end + 0.1);
        wrapped = wrapped || now < last;
        last = now;
        return wrapped;
    }, 5000));
}

TEST_F(PlayableControlsTest, EffectUnitSwitchesLatch)
{
    view::EffectsWidget* unit = window->effectsUnit(1);
    ASSERT_TRUE(unit);
    // Two switches are involved: the toggle inside the first effect, and the unit's button that
    // assigns it to deck 1. The toggle's name is looked up under "_effect1" to get that effect's
    // own.
    auto* on = control(unit->findChild<QWidget*>(QStringLiteral("_effect1")), "_toggleButton");
    auto* deck1 = control(unit, "_fx_switch_button1");
    ASSERT_TRUE(on && deck1);
    QTest::mouseClick(on, Qt::LeftButton);
    QTest::mouseClick(deck1, Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return on->isLit() && deck1->isLit(); }));
    settle(500); // several state ticks: a latch that only flashes is off again by now
    EXPECT_TRUE(on->isLit());
    EXPECT_TRUE(deck1->isLit());
    // Units and decks count from 1 but banks from 0, so unit 1 is bank 0 of the deck's stream.
    EXPECT_TRUE(onEngine([&] { return stream(1)->effectBanks().bankOn(0); }));
    // The same two clicks again must undo the latch, in the display and in the engine alike.
    QTest::mouseClick(on, Qt::LeftButton);
    QTest::mouseClick(deck1, Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return !on->isLit() && !deck1->isLit(); }));
    EXPECT_FALSE(onEngine([&] { return stream(1)->effectBanks().bankOn(0); }));
}

TEST_F(PlayableControlsTest, ChoiceBoxesShowOnlyTheirOwnText)
{
    // The effect name and the pages count are the boxes' text: no label under them.
    auto* title = control(window->effectsUnit(1), "_fxTitleAndSelect");
    ASSERT_TRUE(title && title->comboBox());
    EXPECT_EQ(title->label(), nullptr);
    for (auto* pages : window->findChildren<view::button_view*>(QStringLiteral("_selectNumberOfVisibleSamples"))) {
        EXPECT_TRUE(pages->comboBox());
        EXPECT_EQ(pages->label(), nullptr);
    }
}

TEST_F(PlayableControlsTest, CrossfaderStartsWithDecksOnTheirSidesAndAssignButtonsStay)
{
    // Searches by what a button does, its default action and the channel of its left-click record,
    // rather than by object name. The first match wins; null when there is none, which the
    // assertion below catches.
    auto assignButton = [&](UIActionEnum action, int deck) -> view::button_view* {
        for (auto* b : window->findChildren<view::button_view*>())
            if (b->getDefaultAction() == action && b->record(view::button_view::LeftRecord).channel == deck)
                return b;
        return nullptr;
    };
    auto* left1 = assignButton(UIActionEnum::crossfader_toggle_source_left, 1);
    auto* right2 = assignButton(UIActionEnum::crossfader_toggle_source_right, 2);
    auto* left2 = assignButton(UIActionEnum::crossfader_toggle_source_left, 2);
    ASSERT_TRUE(left1 && right2 && left2);
    window->receive_action(UIActionEnum::refresh_ui, 0, control_value(CONTROL_AUTO));
    EXPECT_TRUE(runUntil([&] { return left1->isLit() && right2->isLit() && !left2->isLit(); }))
        << left1->isLit() << right2->isLit() << left2->isLit();

    // Fully on side A: deck 2 is silent, deck 1 at full gain.
    window->receive_action(UIActionEnum::crossfader, 0, control_value::set(0));
    // Exact comparison is intended: at the end of its travel the crossfader has to give full gain
    // and complete silence, not values close to them.
    EXPECT_TRUE(runUntil([&] {
        return onEngine([&] { return stream(1)->getFade() == 1.0f && stream(2)->getFade() == 0.0f; });
    }));
    // Deck 2 joins side A as well: its button stays lit and the deck is heard.
    QTest::mouseClick(left2, Qt::LeftButton);
    // The pause gives a state refresh the chance to switch the button off again, which a check
    // right after the click would not notice.
    settle(500);
    EXPECT_TRUE(left2->isLit());
    // Deck 2 was at gain 0 with the crossfader in this same place, so a gain of 1 comes from its
    // new side.
    EXPECT_FLOAT_EQ(onEngine([&] { return stream(2)->getFade(); }), 1.0f);
}

TEST_F(PlayableControlsTest, PlatterDragScratchesAPausedDeck)
{
    ASSERT_TRUE(loadOnDeck(1, wav("lead.wav")));
    auto* platter = control<QWidget>(window->deck(1), "hVirtualJog");
    ASSERT_TRUE(platter);
    // The deck is loaded but never started, so any advance past this position comes from the
    // platter.
    const double before = seconds(1);
    // Half a turn clockwise, in small steps, from the top of the platter. The engine ends a
    // scratch 50 ms after the last movement, and a starved machine may render next to nothing
    // in a sweep, so a few more sweeps are allowed, as a person would turn again.
    const QPoint c = platter->rect().center();
    const int r = platter->width() / 3;
    int sweeps = 0;
    bool moved = false;
    while (!moved && sweeps < 8) {
        ++sweeps;
        QTest::mousePress(platter, Qt::LeftButton, Qt::NoModifier, c + QPoint(0, -r));
        for (int step = 1; step <= 12; ++step) {
            // The angle runs from 15 to 180 degrees, measured clockwise from the top. At step 6
            // the hand is at (r, 0), the right edge of the circle, and at step 12 at (0, r), where
            // the button is then released.
            const double a = M_PI * step / 12.0;
            // A drag is a move that carries no button of its own but reports the left one as held.
            // Only the local position travels round the circle; the global one stays at the
            // centre.
            QMouseEvent move(QEvent::MouseMove, QPointF(c) + QPointF(r * std::sin(a), -r * std::cos(a)),
                platter->mapToGlobal(QPointF(c)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(platter, &move);
            // Nominally 20 ms between moves, below the 50 ms after which the engine ends a
            // scratch. Longer pauses would break one sweep into several scratches.
            settle(20);
        }
        QTest::mouseRelease(platter, Qt::LeftButton, Qt::NoModifier, c + QPoint(0, r));
        moved = runUntil([&] { return seconds(1) > before + 0.2; }, 3000);
    }
    EXPECT_TRUE(moved) << "position " << seconds(1) << " s after " << sweeps << " half turns (a turn is 1.8 s)";
    // 0.9 s a half turn at most (the default sensitivity); a scratch that ends before the
    // engine caught up with the hand moves less.
    std::printf("%d half turn(s) moved the deck %.3f s (bound > 0.2 s)\n", sweeps, seconds(1) - before);
    // The bound grows with the number of sweeps: 0.95 s after one, 2.85 s after three. That is the
    // 0.9 s limit per half turn plus a small margin.
    EXPECT_LT(seconds(1) - before, 0.95 * sweeps);
}

TEST_F(PlayableControlsTest, WavDroppedOnASamplerPadLoadsAndPlays)
{
    // Deck 3 as a sampler deck, as the "+2 Samplers" layout shows it.
    ASSERT_TRUE(showLayout(3));
    window->applyDeckMode(3, PANEL_DECK_SAMPLERS);
    view::performance_deck_samplers* grid = nullptr;
    // The window may hold several sampler grids, so the one taken is a visible one whose first pad
    // is visible too. A hidden grid could not be clicked as a person would.
    ASSERT_TRUE(runUntil([&] {
        for (auto* g : window->findChildren<view::performance_deck_samplers*>())
            if (g->isVisible() && g->cell(1, 1) && g->cell(1, 1)->isVisible())
                grid = g;
        return grid != nullptr;
    }));
    // The deck number is taken from the grid found, so the engine is asked about the deck this pad
    // belongs to.
    const int deck = grid->deck();
    view::performance_sampler_cell* pad = grid->cell(1, 1);
    const QString path = wav("pad.wav", 2.0);
    dropOn(grid, pad, pad->rect().center(), {QUrl::fromLocalFile(path)});
    // The drop returns before the sample is known to be loaded; the name appearing on the pad is
    // the sign to go on and press play.
    EXPECT_TRUE(runUntil([&] { return !pad->sampleName().isEmpty(); })) << "deck " << deck;

    QTest::mouseClick(grid->playButton(1, 1), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return onEngine([&] { return stream(deck)->sampleIsPlaying(1); }); }));
}

TEST_F(PlayableControlsTest, BadDropsAndHastyClicksLeaveTheDecksConsistent)
{
    const QString good = wav("lead.wav");
    ASSERT_TRUE(loadOnDeck(1, good));
    std::atomic<int> errors {0};
    // A refusal can be announced in two ways, as the error signal or as a browser_error action,
    // and both feed one counter. The cases below therefore ask for more than zero messages, not
    // for exactly one.
    QObject::connect(engine.get(), &audio::BassControl::send_error, engine.get(),
        [&](DJErrorEnum, int, QVariant) { ++errors; }, Qt::DirectConnection);
    QObject::connect(engine.get(), &audio::BassControl::actionReceived, engine.get(),
        [&](UIActionEnum action, int, control_value) {
            if (action == UIActionEnum::browser_error)
                ++errors;
        },
        Qt::DirectConnection);

    const QDir home = QDir::home();
    QFile text(home.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio at all\n");
    text.close();
    QFile garbage(home.filePath("garbage.wav"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // One byte repeated 4096 times has no RIFF header, so only the file's extension suggests
    // audio.
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();
    QFile empty(home.filePath("empty.wav"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(home.mkpath("folder.wav"));
    QFile noise(home.filePath("noise.mp3"));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    QByteArray bytes(256 * 1024, '\0');
    // The fixed seed gives the same 256 KiB on every run, filled as 65536 words of 32 bits, so a
    // failure can be repeated.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    noise.write(bytes);
    noise.close();
    // Each is refused before the deck lets go of its track.
    const std::pair<const char*, QString> cases[] = {
        {"0-byte file", home.filePath("empty.wav")},
        {"folder", home.filePath("folder.wav")},
        {"missing file", home.filePath("gone.wav")},
        {"text file", home.filePath("notes.txt")},
        {"audio name, no audio inside", home.filePath("garbage.wav")},
        {"random bytes named .mp3", home.filePath("noise.mp3")},
    };
    auto* play = control(window->deck(1), "play_button_deck1");
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        // Cleared before the drop so that a message from the previous case cannot stand in for a
        // missing one in this case.
        errors = 0;
        dropOnDeck(1, path);
        // Hasty hands meanwhile: a double click on play, loop in and out at once.
        QTest::mouseDClick(play, Qt::LeftButton);
        QTest::mouseClick(control(window->deck(1), "loop_in_button_deck1_2"), Qt::LeftButton);
        QTest::mouseClick(control(window->deck(1), "loop_out_button_deck1_2"), Qt::LeftButton);
        settle(1500);
        EXPECT_TRUE(onEngine([&] { return stream(1)->isTrackLoaded(); }));
        // A loaded deck alone proves little, as the bad file might have replaced the track; the
        // path shows it is still the first one. Whether it plays is not checked, since the hasty
        // clicks toggle that.
        EXPECT_EQ(onEngine([&] { return stream(1)->loadedTrack().media.path; }), good);
        const double at = seconds(1);
        EXPECT_TRUE(std::isfinite(at) && at >= 0.0) << at;
        EXPECT_GT(errors.load(), 0) << "no message";
    }
}

// The amplitude of one frequency in an interleaved stereo block (left channel), by Goertzel.
double toneAmplitude(const std::vector<float>& block, double frequency, double rate)
{
    // Samples are interleaved, so the left channel of frame i sits at index i * 2. The block must
    // hold at least one frame, as the result is divided by this count.
    const size_t frames = block.size() / 2;
    const double w = 2.0 * M_PI * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double s0 = block[i * 2] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared strength of the chosen frequency. Over whole periods a sine of amplitude A in N
    // frames gives (A * N / 2) squared, so the return line recovers A: 0.1 over 1000 frames gives
    // a root of 50, and 2 * 50 / 1000 is 0.1. Rounding can push a silent block slightly below
    // zero, hence the clamp before the root.
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / double(frames);
}

TEST_F(PlayableControlsTest, TheMixerPagesCrossfaderCurveIsWhatTheDecksPlay)
{
    const main::SettingsPages pages = main::buildSettingsPages([](settings_panel*) { }, window.get());
    // Ties the mixer page to this engine until the matching call with null at the end of the test.
    main::connectMixerPage(engine.get());
    auto* slope = pages.mixer->findChild<QSlider*>("crossfaderCurveSlider");
    auto* off = pages.mixer->findChild<SvgCheckBox*>("crossfaderOffCheckbox");
    ASSERT_TRUE(slope && off);

    // Two decks on their sides, each a tone of its own, quiet enough for the limiter.
    const QString a = QDir::home().filePath("side_a.wav");
    const QString b = QDir::home().filePath("side_b.wav");
    ASSERT_TRUE(quvara::test::writeSine(a, 441.0, 30.0, 0.1));
    ASSERT_TRUE(quvara::test::writeSine(b, 1102.5, 30.0, 0.1));
    ASSERT_TRUE(loadOnDeck(1, a));
    ASSERT_TRUE(loadOnDeck(2, b));
    for (int deck : {1, 2})
        QTest::mouseClick(control(window->deck(deck), "play_button_deck1"), Qt::LeftButton); // each deck names its button so
    ASSERT_TRUE(runUntil([&] { return playing(1) && playing(2); }));

    const double rate = onEngine([&] { return double(global_settings.sound.get().sampleRate); });
    auto measure = [&](double& levelA, double& levelB) {
        settle(300);
        std::vector<float> block(size_t(rate) / 5 * 2); // 200 ms: whole periods of both tones
        // The render call counts frames while the buffer counts floats, two to a frame: at 44100
        // Hz that is 8820 frames in 17640 floats. A failed assertion leaves only this lambda, and
        // the levels then keep the zeros their callers gave them.
        ASSERT_TRUE(BASS_NullRender(3, DWORD(block.size() / 2), block.data()));
        levelA = toneAmplitude(block, 441.0, rate);
        levelB = toneAmplitude(block, 1102.5, rate);
    };

    slope->setValue(99);
    off->setChecked(true); // OFF: both decks at full level wherever the crossfader is
    window->receive_action(UIActionEnum::crossfader, 0, control_value::set(25));
    ASSERT_TRUE(runUntil([&] { return onEngine([&] { return stream(1)->getFade() == 1.0f && stream(2)->getFade() == 1.0f; }); }));
    double fullA = 0;
    double fullB = 0;
    // These full-gain levels are the 0 dB reference. Later measurements are divided by them, so
    // gain the rest of the chain applies equally to both cancels out.
    measure(fullA, fullB);
    // Both references are divisors further down, so a silent deck has to stop the test at this
    // point.
    ASSERT_GT(fullA, 0.01);
    ASSERT_GT(fullB, 0.01);

    off->setChecked(false);
    // Read after both controls have been set, so the expected curve is built from what the page
    // stored and not from values repeated in the test.
    const cfg_mixer mixer = global_settings.mixer.get();
    audio::CrossfaderCurves curves;
    curves.reshape(int(mixer.crossfader_curve), mixer.crossfader_slope);
    for (float position : {25.0f, 50.0f}) {
        SCOPED_TRACE(position);
        window->receive_action(UIActionEnum::crossfader, 0, control_value::set(position));
        float gainA = 1.0f;
        float gainB = 1.0f;
        curves.fadeValues(position, mixer, false, gainA, gainB);
        // Measuring waits until the engine has reached both gains, otherwise the block could still
        // contain the previous position's level.
        ASSERT_TRUE(runUntil([&] {
            return onEngine([&] {
                return std::abs(stream(1)->getFade() - gainA) < 1e-4f && std::abs(stream(2)->getFade() - gainB) < 1e-4f;
            });
        })) << "expected " << gainA << " and " << gainB << ", engine "
            << onEngine([&] { return stream(1)->getFade(); }) << " and " << onEngine([&] { return stream(2)->getFade(); });
        double atA = 0;
        double atB = 0;
        measure(atA, atB);
        // Halving the level, from 0.05 to 0.025 say, gives -6.02 dB, the same as a curve gain of
        // 0.5. The floor of 1e-9 keeps the logarithm finite for silence; with references above
        // 0.01 it still lands below -140 dB, well under the -60 dB limit.
        const double dbA = 20.0 * std::log10(std::max(atA, 1e-9) / fullA);
        const double dbB = 20.0 * std::log10(std::max(atB, 1e-9) / fullB);
        const double curveA = 20.0 * std::log10(std::max(double(gainA), 1e-9));
        const double curveB = 20.0 * std::log10(std::max(double(gainB), 1e-9));
        std::cout << "crossfader " << position << ": side A " << dbA << " dB (curve " << curveA << "), side B " << dbB
                  << " dB (curve " << curveB << "), bound 0.1 dB\n";
        // A cut side is checked as silence: below -60 dB nothing is heard.
        if (curveA > -60.0)
            EXPECT_NEAR(dbA, curveA, 0.1);
        else
            EXPECT_LT(dbA, -60.0);
        if (curveB > -60.0)
            EXPECT_NEAR(dbB, curveB, 0.1);
        else
            EXPECT_LT(dbB, -60.0);
    }
    // The page is detached while the engine still exists. The settings store and the playlist
    // database are reached through static calls and not held by the fixture, so this test lets go
    // of them itself.
    main::connectMixerPage(nullptr);
    settings_manager::release();
    dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
}

} // namespace
