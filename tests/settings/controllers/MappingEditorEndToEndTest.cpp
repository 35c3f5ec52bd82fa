// In-app learn as a person does it: the main window's MIDI button opens "MIDI MAPPER" over
// the live window, a knob on the controller is learned and given the crossfader, and the
// knob moves the engine's crossfader at once; the mapping file keeps it for the next start.
#include "../../app/DeckOneFixture.h"

#include "app/ControllerPagesWiring.h"
#include "app/ControllerWiring.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "midi/ControllerSettings.h"
#include "midi/MappingAction.h"
#include "midi/MidiActionText.h"
#include "midi/MappingNames.h"
#include "midi/MidiController.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiInputThread.h"
#include "platform/midi/ReferenceMidiBackend.h"
#include "settings/controllers/mapping/Ui_midiMappingWidget2.h"
#include "settings/controllers/mapping/midi_mapping_widget2.h"
#include "settings/controllers/midi_controller_edit.h"
#include "settings/controllers/settings_hardware_control.h"
#include "settings/controllers/settings_mapping.h"
#include "settings/settings_window.h"
#include "view/skin/button_view.h"
#include "view/widgets/SvgButton.h"

#include "PadMappingSupport.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace layer = quvara::platform::midi;
using namespace quvara::controllers::test;

namespace {

// The same client and port numbers as the "Quvara Test Pad" entry given to setPorts(). The two
// must agree, or injected messages would come from a port nobody has opened.
const layer::PortHandle kPort = layer::makePortHandle(20, 0);

// Runs the mapping pages against the real window and engine of DeckOneFixture, with only the MIDI
// layer replaced by a reference backend. The order is strict: backend and mapping file first, then
// window and engine, then the controller half. TearDown() goes the other way, so the runtime is
// released while engine and window still exist.
class MappingEditorEndToEnd : public quvara::test::DeckOneFixture
{
protected:
    void SetUp() override
    {
        // The backend and its one port must be in place before ControllerSettings is made, because
        // startControllers() waits for that port to be found. The virtual clock stays on until the
        // input thread is seen running.
        layer::installBackend(ref);
        ref->setVirtualClock(true);
        ref->setPorts({{"Quvara Test Pad", 20, 0}});
        resetControllerState();
        // The file has to be on disk before the controllers start, so the pad comes up with its
        // mapping already there.
        ASSERT_TRUE(writeFile(mappingPath(), padMapping()));
        DeckOneFixture::SetUp();
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        startControllers();
    }
    void TearDown() override
    {
        stopControllers();
        DeckOneFixture::TearDown();
        layer::installBackend(nullptr);
        resetControllerState();
    }

    static QString mappingPath() { return dj::userMidiFolder() + QStringLiteral("/Test Pad.djm"); }

    // The program's steps: the settings half finds the controller, the runtime connects it
    // to the engine, the mapping page and the editor's maker are registered.
    void startControllers()
    {
        // Each stage waits for the one before. The global list must hold exactly one controller
        // before the engine is wired, and the input thread must run before the clock becomes real.
        // A failed ASSERT leaves only this function, and page then stays null.
        controllers = std::make_unique<dj::midi::ControllerSettings>();
        ASSERT_TRUE(runUntil([] { return dj::global_settings.controllers.get().size() == 1; }));
        dj::main::wireControllersToEngine(engine.get());
        auto* runtime = dj::midi::MidiController::getInstance();
        // value(0) gives an empty result while there is no thread yet, so the second half of the
        // condition reads entry 0 only once it exists.
        ASSERT_TRUE(runUntil([&] { return runtime->inputThreads().value(0) && runtime->inputThreads()[0]->isRunning(); }));
        ref->setVirtualClock(false);
        page = dj::main::buildControllerPages(controllers.get(), window.get());
    }
    void stopControllers()
    {
        // Undoes startControllers(). Tests also call this in mid-test to stand for a program exit,
        // so it must leave nothing that a second start would trip over.
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_MAPPING);
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_MIDI);
        // page is a plain pointer that the fixture does not own; it is cleared so that no later
        // step uses the old page.
        page = nullptr;
        dj::midi::MidiController::release();
        controllers.reset();
        // maker() gives access to one shared slot that outlives the fixture. Emptying it keeps a
        // maker tied to this window from being called by a later test.
        dj::view::MappingEditor::maker() = nullptr;
    }

    // Reads the engine's value on a scale of 0 to 100. The lambda writes to a local by reference,
    // which is sound only because the call waits for the lambda to finish.
    float crossfader()
    {
        float value = 0;
        engine->invokeAndWait([&] { value = engine->getCrossfader(); });
        return value;
    }
    // Sends one message from the controller until the engine shows its effect (the input
    // opens a moment after its thread starts); milliseconds taken, -1 when it never did.
    qint64 sendUntil(int message, const std::function<bool()>& done)
    {
        // The clock starts before the message goes in, so the result covers the whole way from
        // controller to engine plus the polling of runUntil().
        QElapsedTimer timer;
        timer.start();
        ref->injectMessage(kPort, message);
        // The message is injected once and the effect is then polled for up to 10 seconds. An
        // effect seen within the first millisecond gives 0, so callers test for >= 0 and not for >
        // 0.
        if (!runUntil(done, 10000))
            return -1;
        return timer.elapsed();
    }
    // Clicks the skin's button as a user would and waits for the editor to show. Null means that
    // the button is missing or that no editor was ever created.
    dj::midi_mapping_widget2* openMapper()
    {
        auto* button = window->findChild<SvgButton*>(QStringLiteral("midi_mapper"));
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        dj::midi_mapping_widget2* editor = nullptr;
        runUntil([&] {
            editor = window->findChild<dj::midi_mapping_widget2*>();
            return editor && editor->isVisible();
        });
        return editor;
    }

    // Held jointly with the MIDI layer. The restart test uninstalls this one before it puts a new
    // backend in its place.
    std::shared_ptr<layer::ReferenceMidiBackend> ref = std::make_shared<layer::ReferenceMidiBackend>();
    std::unique_ptr<dj::midi::ControllerSettings> controllers;
    dj::settings_mapping* page = nullptr;
};

} // namespace

// Learn, assign, move, close, restart, move again: each step relies on the state the one before it
// left, so their order cannot change.
TEST_F(MappingEditorEndToEnd, LearnedKnobMovesTheCrossfaderAndSurvivesARestart)
{
    dj::midi_mapping_widget2* editor = openMapper();
    ASSERT_NE(editor, nullptr);
    dj::Ui_midiMappingWidget2& ui = *editor->form();

    ui.addControlButton->click();
    ui.controlLearnButton->setChecked(true);
    // The lowest byte comes first on the wire: 0x4010B0 is B0 10 40, a control change for
    // controller 10h with value 40h. The editor shows only "B0 10", because the value is not part
    // of the control's identity.
    ref->injectMessage(kPort, 0x4010B0);
    ASSERT_TRUE(runUntil([&] { return ui.controlMessageLineEdit->text() == QStringLiteral("B0 10"); }));
    EXPECT_EQ(ui.typeComboBox->currentText(), QStringLiteral("Fader/Knob"));

    // The category is looked up by its data and not by position, so a reordered list does not
    // break the test. It must be chosen first, since the action list is searched right after it.
    ui.categoryComboBox->setCurrentIndex(
        ui.categoryComboBox->findData(dj::get_action_group(dj::UIActionEnum::crossfader)));
    const auto items = ui.actionsListWidget->findItems(QStringLiteral("Crossfader"), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    ui.actionsListWidget->setCurrentItem(items.first());
    // The crossfader belongs to no deck, so the assignment shows the name of channel 0.
    EXPECT_EQ(ui.assignmentComboBox->currentText(), dj::getChanName(0));

    // Value 7Fh is 127, the top of the range, and should arrive as 100; the limit of 99 leaves
    // room for rounding.
    const qint64 right = sendUntil(0x7F10B0, [&] { return crossfader() >= 99.0f; });
    std::printf("crossfader at the right end after %lld ms (bound 100 ms on an idle machine), value %.1f of 100\n",
        static_cast<long long>(right), double(crossfader()));
    EXPECT_GE(right, 0);
    // The crossfader now stands at the right end, so a value of 1 or less can only come from this
    // second message.
    const qint64 left = sendUntil(0x0010B0, [&] { return crossfader() <= 1.0f; });
    std::printf("crossfader at the left end after %lld ms, value %.1f\n", static_cast<long long>(left),
        double(crossfader()));
    EXPECT_GE(left, 0);

    // Closing writes the file; after a restart the same CC still moves the crossfader.
    editor->close();
    EXPECT_EQ(dj::global_settings.learnMode.load(), 0);
    QFile file(mappingPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    // Depending on the Qt release, setContent() returns a bool or a result object; the cast
    // accepts both. It also reads the file to its end, which is why the next check seeks back to
    // 0.
    ASSERT_TRUE(bool(document.setContent(&file)));
    EXPECT_TRUE(file.seek(0) && file.readAll().contains("crossfader"));

    // The engine and window live on; only the controller half is restarted. Both global lists are
    // emptied, otherwise the wait for one controller in startControllers() would be met by the old
    // entry.
    stopControllers();
    dj::global_settings.controllers.set({});
    dj::global_settings.controllerLists.set({});
    // The program starts again: a new MIDI layer sees the port.
    layer::installBackend(nullptr);
    ref = std::make_shared<layer::ReferenceMidiBackend>();
    layer::installBackend(ref);
    ref->setVirtualClock(true);
    ref->setPorts({{"Quvara Test Pad", 20, 0}});
    startControllers();
    // The crossfader was left at 0, so reaching 99 proves that the mapping was read back from the
    // file.
    EXPECT_GE(sendUntil(0x7F10B0, [&] { return crossfader() >= 99.0f; }), 0);
}

// Rebuilds the controller half with no port and no known controller, then presses the same button.
// The click has to be refused with a reason.
TEST_F(MappingEditorEndToEnd, WithoutAControllerTheButtonSaysWhy)
{
    stopControllers();
    dj::global_settings.controllers.set({});
    ref->setPorts({});
    controllers = std::make_unique<dj::midi::ControllerSettings>();
    page = dj::main::buildControllerPages(controllers.get(), window.get());
    QSignalSpy refused(page, &dj::settings_mapping::mappingModeRefused);
    auto* button = window->findChild<SvgButton*>(QStringLiteral("midi_mapper"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // No events are processed between click and check, so the refusal must be emitted within the
    // click itself.
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0][0].toString(), QStringLiteral("Connect a controller to map it"));
    EXPECT_EQ(window->findChild<dj::midi_mapping_widget2*>(), nullptr);
    // The button must not stay pressed when no mapping mode was entered.
    EXPECT_FALSE(button->isChecked());
}

// Follows the settings window's own learn path: the note first, then a click on the skin control
// that should answer to it. OK has to make the row work and write it, and a later Cancel has to
// return to exactly that state.
TEST_F(MappingEditorEndToEnd, TheControllersTabLearnsAControlAndOkMakesItWork)
{
    ASSERT_TRUE(loadDeck1());
    auto* store = dj::settings_manager::instance();
    auto* hardware = dynamic_cast<dj::settings_hardware_control*>(store->getSettingsPannel(dj::SETTINGS_MIDI));
    ASSERT_NE(hardware, nullptr) << "registered by the program's wiring";
    ASSERT_TRUE(runUntil([&] { return hardware->tabs()->count() == 1; }));
    auto* editor = qobject_cast<dj::midi_controller_edit*>(hardware->tabs()->widget(0));
    ASSERT_NE(editor, nullptr);
    // Reads the global lists afresh at each call, so a result kept earlier, such as applied below,
    // can be compared with the state after a change.
    auto mapped = [] {
        auto lists = dj::global_settings.controllerLists.get();
        return dj::valueForConsole(lists.mappedActions, dj::global_settings.controllers.get().value(0));
    };
    // The settings window over the main window, on its Controllers tab.
    auto openControllersTab = [&] {
        store->show_settings_window(true);
        store->show_settings_panel(dj::SETTINGS_MIDI);
        return runUntil([&] { return editor->isVisible(); });
    };
    auto settingsShown = [&] { return store->settingsWindow() && store->settingsWindow()->isVisible(); };
    // A play button of the main window as the user sees it: on the left half for deck 1.
    auto playButton = [&](bool left) -> dj::view::button_view* {
        for (dj::view::button_view* button : window->findChildren<dj::view::button_view*>()) {
            // Decks are told apart by position: in a window 1280 wide, a play button centred at x
            // = 300 counts as left and one at x = 900 as right. mapTo() is needed because rect()
            // is in the button's own coordinates.
            if (button->getDefaultAction() == dj::UIActionEnum::play_pause && button->isVisible()
                && (button->mapTo(window.get(), button->rect().center()).x() < window->width() / 2) == left)
                return button;
        }
        return nullptr;
    };
    auto press = [](QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); };

    ASSERT_TRUE(openControllersTab());
    editor->table()->clearSelection();
    press(editor->button("_learnMIDIMapPushButton"));
    // With nothing selected, the Learn press appends a row. The index is taken after the press, so
    // it names that new last row.
    const int row = editor->table()->rowCount() - 1;
    // On the wire this is 90 3C 7F, a note-on for note 3Ch. Unlike the mapper, this table names
    // the control with its value byte too.
    ref->injectMessage(kPort, 0x7F3C90);
    ASSERT_TRUE(runUntil([&] { return editor->controls().contains(QStringLiteral("90 3c 7f")); }));
    // The learned note hides the settings window, so the user can click the skin control.
    ASSERT_TRUE(runUntil([&] { return !settingsShown(); })) << "the settings window hides for the skin click";
    dj::view::button_view* play = playButton(true);
    ASSERT_NE(play, nullptr);
    // The spy must exist before the click. Its first argument is the learned action and its second
    // the channel, which for deck 1 is 1.
    QSignalSpy learned(&dj::global_settings, &dj::app_settings::control_learned);
    press(play);
    ASSERT_TRUE(runUntil([&] { return !learned.isEmpty(); }));
    EXPECT_EQ(learned[0][1].toInt(), 1) << "deck 1's button";
    EXPECT_TRUE(runUntil([&] { return settingsShown(); })) << "and comes back with the learned action";
    // Guards the at(row) calls below, which need a valid index.
    ASSERT_GT(mapped().size(), row);
    EXPECT_EQ(mapped().at(row).control.name, QStringLiteral("90 3c 7f"));
    EXPECT_EQ(mapped().at(row).action, learned[0][0].value<dj::UIActionEnum>());
    EXPECT_EQ(mapped().at(row).channel, 1);
    EXPECT_EQ(editor->table()->item(row, 0)->text(), QStringLiteral("90 3c 7f"));
    EXPECT_EQ(editor->table()->item(row, 1)->text(), dj::get_string_from_midi_action(mapped().at(row)));
    // OK, as the settings window's button does.
    auto* settings = qobject_cast<dj::settings_window*>(store->settingsWindow());
    ASSERT_NE(settings, nullptr);
    settings->apply_settings();
    EXPECT_FALSE(settingsShown());
    EXPECT_EQ(dj::global_settings.learnMode.load(), 0);
    // The learning click played the deck as well; the user stops it with the same button.
    if (runUntil([&] { return playing(1); }, 2000)) {
        // Deck 1 must stand still before the note is sent. Otherwise playing(1) would already be
        // true and the wait below would prove nothing.
        press(play);
        ASSERT_TRUE(runUntil([&] { return !playing(1); }));
    }

    // The same note now plays deck 1 in the engine.
    const qint64 taken = sendUntil(0x7F3C90, [&] { return playing(1); });
    std::printf("learned note to deck 1 playing: %lld ms (bound 100 ms on an idle machine)\n",
        static_cast<long long>(taken));
    EXPECT_GE(taken, 0);
    // The exact bytes are kept, so that the end of the test can show that Cancel left the file
    // untouched.
    const QByteArray written = readAll(mappingPath());
    EXPECT_TRUE(written.contains("90 3c")) << "OK wrote the row";

    // A further edit (another note given deck 2's play), then Cancel: the state of the OK
    // comes back.
    const auto applied = mapped();
    const int rows = editor->table()->rowCount();
    ASSERT_TRUE(openControllersTab());
    editor->table()->clearSelection();
    press(editor->button("_learnMIDIMapPushButton"));
    ref->injectMessage(kPort, 0x7F3D90);
    ASSERT_TRUE(runUntil([&] { return editor->controls().contains(QStringLiteral("90 3d 7f")); }));
    ASSERT_TRUE(runUntil([&] { return !settingsShown(); }));
    dj::view::button_view* secondPlay = playButton(false);
    ASSERT_NE(secondPlay, nullptr);
    press(secondPlay);
    ASSERT_TRUE(runUntil([&] { return settingsShown(); }));
    EXPECT_EQ(editor->table()->rowCount(), rows + 1);
    // The edit is in the global lists before any OK, so Cancel has to take it back out and not
    // merely skip the write.
    EXPECT_EQ(mapped().size(), applied.size() + 1);
    settings->cancel_settings();
    EXPECT_FALSE(settingsShown());
    EXPECT_EQ(dj::global_settings.learnMode.load(), 0);
    EXPECT_EQ(editor->table()->rowCount(), rows);
    EXPECT_FALSE(editor->controls().contains(QStringLiteral("90 3d 7f")));
    ASSERT_EQ(mapped().size(), applied.size());
    EXPECT_EQ(mapped().at(row).control.name, QStringLiteral("90 3c 7f"));
    EXPECT_EQ(mapped().at(row).channel, 1);
    EXPECT_EQ(readAll(mappingPath()), written) << "Cancel writes nothing";
    // Deck 1 still plays from the note the OK kept.
    EXPECT_TRUE(playing(1));
}
