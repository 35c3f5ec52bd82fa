// A MIDI controller as a person meets it: found at start-up through its mapping file,
// its buttons and faders reaching the real engine, its lights
// following the engine, and unplugged and plugged back while the program runs. Wired by the program's own functions.
#include "../midi/MidiTestSupport.h"
#include "DeckOneFixture.h"
#include "../browser/engine/GeneratedLibrary.h"

#include "app/ControllerWiring.h"
#include "core/global_settings.h"
#include "midi/ControllerSettings.h"
#include "midi/MidiController.h"
#include "midi/MidiDeviceFile.h"
#include "platform/midi/ReferenceMidiBackend.h"
#include "support/Gallery.h"
#include "browser/TrackListView.h"
#include "browser/browser_view.h"
#include "view/skin/button_view.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace dj;

namespace {

namespace layer = quvara::platform::midi;
using Ref = layer::ReferenceMidiBackend;
using dj::midi::MidiController;

constexpr int32_t kPlayNote = 0x7F0B90; // the factory template's "Play 1", and its LED
constexpr int32_t kCrossfaderRight = 0x7F08B2;
constexpr int32_t kBrowseDown = 0x010AB2; // "Browse", one step clockwise
constexpr int32_t kLoad2 = 0x7F0292; // "Load 2"

class ControllersEndToEnd : public quvara::test::DeckOneFixture
{
protected:
    void SetUp() override
    {
        layer::installBackend(ref);
        // Identity requests to a port that never answers take no real time.
        ref->setVirtualClock(true);
        ref->setPorts({pad});
        writeMapping();
        DeckOneFixture::SetUp();
        window->resize(1280, 800);
        settings.reset(main::createControllerSettings());
        main::wireControllerActionsToWindow(window.get(), nullptr);
        main::wireControllersToEngine(engine.get());
        connect();
    }
    void TearDown() override
    {
        MidiController::release();
        settings.reset();
        global_settings.controllers.set({});
        global_settings.controllerLists.set({});
        global_settings.activeDevices.set({});
        DeckOneFixture::TearDown();
        layer::installBackend(nullptr);
    }
    // The factory template with its root name set to the pad's port, in the user folder.
    static void writeMapping()
    {
        ASSERT_TRUE(quvara::midi::test::writeUserMapping(QStringLiteral(QUVARA_MIDI_FACTORY_ROOT "/midi/Generic MIDI.djm"),
            QStringLiteral("Quvara Test Pad"), QStringLiteral("Quvara Test Pad.djm")));
    }
    static bool connected()
    {
        return MidiController::getInstance()->outputCount() == 1 && MidiController::getInstance()->inputCount() == 1;
    }
    void connect() { ASSERT_TRUE(runUntil([] { return connected(); })) << "the pad connects at start-up"; }
    bool wrote(int32_t message)
    {
        const auto writes = ref->writes();
        return std::any_of(writes.cbegin(), writes.cend(), [&](const auto& w) { return !w.sysex && w.message == message; });
    }
    dj::view::button_view* midiIndicator()
    {
        return dynamic_cast<dj::view::button_view*>(window->findChild<QWidget*>(QStringLiteral("pushButton_18")));
    }

    std::shared_ptr<Ref> ref = std::make_shared<Ref>();
    const Ref::Port pad {"Quvara Test Pad", 20, 0};
    std::unique_ptr<dj::midi::ControllerSettings> settings;
};

TEST_F(ControllersEndToEnd, PadPlaysTheDeckMovesTheMixerAndSurvivesAReplug)
{
    // Connected at start: the start-up announces it once, as its connection would be.
    QStringList announced;
    main::announceConnectedController(settings.get(), [&](const QString& name, const QString&, console_id* id) {
        announced << name;
        EXPECT_TRUE(id && id->known);
    });
    EXPECT_EQ(announced, QStringList({QStringLiteral("Quvara Test Pad")}));

    ASSERT_TRUE(loadDeck1());
    dj::view::button_view* indicator = midiIndicator();
    ASSERT_NE(indicator, nullptr);

    // Play: the engine reports deck 1 playing, the pad's play LED lights, and so does the
    // title bar's MIDI indicator.
    // Shared with the handlers below, which may still run while the window goes.
    struct Seen
    {
        QElapsedTimer clock;
        qint64 playReportedMs = -1;
        int activityReports = 0;
        bool indicatorLit = false;
    };
    auto seen = std::make_shared<Seen>();
    QPointer<dj::view::button_view> watched(indicator);
    QObject::connect(engine.get(), &audio::BassControl::send_audio_property_changed_fps_rate, window.get(),
        [seen, watched](AUDIOEnum property, int deck, const QVariant& value) {
            if (property == AUDIO_PLAY_STATE && deck == 1 && value.toInt() == 0 && seen->playReportedMs < 0)
                seen->playReportedMs = seen->clock.elapsed();
            if (property == AUDIO_PROPERTY_82 && watched) {
                ++seen->activityReports;
                // The window lights the indicator for 100 ms as it takes the same report.
                QTimer::singleShot(0, watched, [seen, watched] { seen->indicatorLit |= watched && watched->isLit(); });
            }
        });
    ref->clearWrites();
    QElapsedTimer& clock = seen->clock;
    clock.start();
    ref->injectMessage(pad.handle(), kPlayNote);
    ASSERT_TRUE(runUntil([&] {
        seen->indicatorLit = seen->indicatorLit || indicator->isLit();
        return seen->playReportedMs >= 0 && wrote(kPlayNote) && seen->indicatorLit;
    }, 10000)) << "reported " << seen->playReportedMs << " ms, LED " << wrote(kPlayNote) << ", indicator "
               << seen->indicatorLit << " after " << seen->activityReports << " activity reports";
    const qint64 ledMs = clock.elapsed();
    std::printf("play note to AUDIO_PLAY_STATE 0: %lld ms (bound 50 ms unloaded); to the play LED: <= %lld ms "
                "(bound 100 ms)\n",
        static_cast<long long>(seen->playReportedMs), static_cast<long long>(ledMs));
    EXPECT_TRUE(playing(1));
    quvara::test::saveToGallery(window->grab().toImage(), QStringLiteral("controllers-main-window"));

    // The crossfader control all the way moves the engine's crossfader to the right.
    ref->injectMessage(pad.handle(), kCrossfaderRight);
    float crossfader = 0;
    EXPECT_TRUE(runUntil([&] {
        engine->invokeAndWait([&] { crossfader = engine->getCrossfader(); });
        return crossfader == 100.0f;
    }, 10000)) << crossfader;

    // Unplugged: disconnected at the next poll and re-enumeration, and nothing more is sent.
    clock.restart();
    ref->setPorts({});
    ASSERT_TRUE(runUntil([] { return MidiController::getInstance()->outputCount() == 0; }, 20000));
    const qint64 goneMs = clock.elapsed();
    std::printf("unplugged to disconnected: %lld ms (bound 2500 ms)\n", static_cast<long long>(goneMs));
    ref->clearWrites();
    runUntil([] { return false; }, 600);
    EXPECT_TRUE(ref->writes().empty()) << "nothing goes to a controller that has gone";

    // Plugged back: connected again, and the play LED shows the deck still playing.
    ref->setPorts({pad});
    ASSERT_TRUE(runUntil([] { return connected(); }, 20000));
    EXPECT_TRUE(runUntil([&] { return wrote(kPlayNote); }, 10000)) << "the play LED lights again";
}

// The same pad over a library of two generated tracks.
class ControllersBrowserEndToEnd : public ControllersEndToEnd
{
protected:
    void SetUp() override
    {
        quvara::test::storeGeneratedLibrary({QStringLiteral("First Light"), QStringLiteral("Second Wind")});
        if (!HasFatalFailure())
            ControllersEndToEnd::SetUp();
    }
    void TearDown() override
    {
        ControllersEndToEnd::TearDown();
        quvara::test::closeGeneratedLibrary();
    }
};

TEST_F(ControllersBrowserEndToEnd, TheBrowseKnobMovesTheSelectionAndLoadPutsItOnDeckTwo)
{
    window->show();
    view::browser_view* panel = window->browser();
    ASSERT_TRUE(panel);
    view::TrackListView* table = panel->table();
    ASSERT_TRUE(runUntil([&] { return table->model()->rowCount() == 2; }));
    const auto selectedPath = [&] {
        const QModelIndexList selected = table->GetSelectedIndexes();
        return selected.isEmpty() ? QString() : selected.first().data(dbase::kPathRole).toString();
    };

    // The first track clicked (the list takes the browsing), then one step of the knob moves
    // the selection to the second.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
        table->visualRect(table->model()->index(0, dbase::ColTitle)).center());
    const QString first = table->model()->index(0, 0).data(dbase::kPathRole).toString();
    const QString second = table->model()->index(1, 0).data(dbase::kPathRole).toString();
    ASSERT_TRUE(runUntil([&] { return selectedPath() == first; }));
    ref->injectMessage(pad.handle(), kBrowseDown);
    ASSERT_TRUE(runUntil([&] { return selectedPath() != first; }, 3000));
    EXPECT_EQ(selectedPath(), second) << "one step moves one row";

    QString deck2Path;
    QObject::connect(engine.get(), &audio::BassControl::send_audio_property_changed_fps_rate, panel,
        [&](AUDIOEnum property, int deck, const QVariant& value) {
            if (property == AUDIO_PROPERTY_8 && deck == 2)
                deck2Path = value.toString();
        });
    QElapsedTimer clock;
    clock.start();
    ref->injectMessage(pad.handle(), kLoad2);
    EXPECT_TRUE(runUntil([&] { return deck2Path == second; }, 10000)) << deck2Path.toStdString();
    std::printf("load button to deck 2 reporting the selected track: %lld ms (bound 2000 ms)\n",
        static_cast<long long>(clock.elapsed()));
}

} // namespace
