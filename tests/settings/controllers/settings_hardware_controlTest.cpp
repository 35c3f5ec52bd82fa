/*
 * Runs the controllers page, the mapping page and their editors against a reference MIDI backend
 * whose ports the tests make up. The fixture puts the pad's mapping into the user folder, start()
 * builds the settings half and the page on it and waits for the tabs, and restart() takes both
 * apart again. The tests act through slots, buttons and global signals, then compare the places
 * that have to agree: the editor's table, the action lists in dj::global_settings and the mapping
 * file on disk. Replaceable callbacks answer the questions, menus, file choosers and dialogs.
 */
#include "app/ControllerPagesWiring.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "midi/ControllerSettings.h"
#include "midi/MidiController.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiFinderThread.h"
#include "midi/MappingData.h"
#include "platform/midi/ReferenceMidiBackend.h"
#include "midi/MidiActionText.h"
#include "settings/controllers/DecksDialog.h"
#include "settings/controllers/MidiActionItemDelegate.h"
#include "settings/controllers/midiDebugWidget.h"
#include "settings/controllers/midi_controller_edit.h"
#include "settings/controllers/value_edit.h"
#include "settings/controllers/settings_hardware_control.h"
#include "settings/controllers/settings_mapping.h"
#include "settings/settings_window.h"
#include "view/widgets/ModalDialogManager.h"

#include <gtest/gtest.h>

#include "../../midi/MappingMutator.h"
#include "../../midi/MidiTestSupport.h"
#include "PadMappingSupport.h"
#include "support/Gallery.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QDomDocument>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTemporaryDir>

namespace layer = quvara::platform::midi;
using namespace quvara::controllers::test;
using quvara::midi::test::waitFor;

namespace {

// Carries the port name that padMapping() writes into the file, so the actions loaded from that
// file are found under this id.
dj::console_id padId()
{
    dj::console_id id;
    id.portNames = {QStringLiteral("Quvara Test Pad")};
    return id;
}

// Counts in a copy of the shared lists, so the result holds for the moment of the call and has to
// be fetched again after a change.
qsizetype actionCount(const dj::console_id& id)
{
    auto lists = dj::global_settings.controllerLists.get();
    return dj::valueForConsole(lists.mappedActions, id).size();
}

// Controllers on the reference backend, the test pad's mapping in the user folder (and,
// where a test writes one, a factory mapping in a resource root of the test's own).
class ControllersPage : public ::testing::Test
{
protected:
    // Prepares everything the settings half reads when it is built: the resource root, a user
    // folder holding just the My Pad file, the backend and blank device settings, so that no
    // pairing left by an earlier test decides which file is loaded. The user MIDI folder is
    // deleted with all it holds, so the tests need a home directory of their own.
    void SetUp() override
    {
        dj::registerCoreMetaTypes();
        ASSERT_TRUE(resources.isValid());
        qputenv("QUVARA_RESOURCE_ROOT", resources.path().toUtf8());
        QDir(dj::userMidiFolder()).removeRecursively();
        ASSERT_TRUE(writeFile(userPath(), padMapping("My Pad")));
        layer::installBackend(ref);
        ref->setVirtualClock(true);
        resetControllerState();
        dj::settings_manager::instance()->set_property(dj::SETTINGS_MIDI, QStringLiteral("midi-devices"), QString());
        dj::settings_manager::instance()->set_property(dj::SETTINGS_MIDI, QStringLiteral("midi-device-map-pairs"), QString());
    }
    // The ports are set before the settings half is built, so its first enumeration finds them. A
    // second start() needs restart() before it, because assigning settings would destroy the old
    // object while the page built on it still exists. A failed ASSERT returns from this helper
    // only; the calling test goes on.
    void start(std::vector<layer::ReferenceMidiBackend::Port> ports, qsizetype expectedTabs)
    {
        ref->setPorts(std::move(ports));
        settings = std::make_unique<dj::midi::ControllerSettings>();
        page = std::make_unique<dj::settings_hardware_control>(settings.get());
        ASSERT_TRUE(waitFor([&] { return page->tabs()->count() == expectedTabs; })) << page->tabs()->count();
    }
    // Plugs or unplugs: the runtime enumerates again and the page follows.
    void replug(std::vector<layer::ReferenceMidiBackend::Port> ports, qsizetype expectedTabs)
    {
        ref->setPorts(std::move(ports));
        page->update_midi_device_list();
        // Both conditions are needed. When one device replaces another the tab count is right from
        // the start, so it alone would not show that the new enumeration is done. The backend's
        // device count is halved to compare it with the number of controllers.
        ASSERT_TRUE(waitFor([&] {
            return settings->enumeratedControllers().size() == qsizetype(ref->countDevices()) / 2
                && page->tabs()->count() == expectedTabs;
        })) << page->tabs()->count();
    }
    // Imitates leaving and reopening the program. The page goes first because it was built on a
    // raw pointer to settings; then the runtime and the shared lists are cleared. Stored settings
    // and mapping files are left alone, since they are what the next start() has to find again.
    void restart()
    {
        page.reset();
        settings.reset();
        dj::midi::MidiController::release();
        resetControllerState();
        // A fresh backend, as a new run of the program finds the ports.
        ref = std::make_shared<layer::ReferenceMidiBackend>();
        ref->setVirtualClock(true);
        layer::installBackend(ref);
    }
    // Leftover windows are dealt with first, while the page and the settings they may refer to
    // still exist. restart() installs a fresh backend of its own, so taking the backend away has
    // to come after it.
    void TearDown() override
    {
        for (QWidget* w : QApplication::allWidgets()) {
            if (qobject_cast<QMessageBox*>(w) || qobject_cast<QDialog*>(w))
                w->deleteLater();
        }
        QCoreApplication::processEvents();
        ModalDialogManager::release();
        restart();
        layer::installBackend(nullptr);
        qunsetenv("QUVARA_RESOURCE_ROOT");
        // These hooks are program-wide, and several tests set them to lambdas that capture locals
        // by reference. Left in place, such a lambda would be called after its variables are gone.
        dj::settings_mapping::question() = m_savedQuestion;
        dj::settings_hardware_control::menuRunner() = m_savedMenu;
        dj::midi_controller_edit::fileChooser() = m_savedChooser;
    }

    // Gives null when there is no such tab or when the tab holds another kind of widget, so it can
    // also serve as a wait condition. The editor belongs to the tab, and the pointer is dead once
    // that tab has been removed or the page reset.
    dj::midi_controller_edit* editor(int tab) const
    {
        return qobject_cast<dj::midi_controller_edit*>(page->tabs()->widget(tab));
    }
    static QString userPath() { return dj::userMidiFolder() + QStringLiteral("/Test Pad.djm"); }
    // Lies below the test's own resource root; there is no such file until a test writes it.
    QString factoryPath() const { return resources.path() + QStringLiteral("/midi/Pad Factory.djm"); }

    QTemporaryDir resources;
    std::shared_ptr<layer::ReferenceMidiBackend> ref = std::make_shared<layer::ReferenceMidiBackend>();
    // Declared before page, so that the page, which works on this object, is destroyed first when
    // the fixture goes away.
    std::unique_ptr<dj::midi::ControllerSettings> settings;
    std::unique_ptr<dj::settings_hardware_control> page;
    // The three saved hooks are read while the fixture is constructed, which is before a test body
    // can replace them.
    dj::settings_mapping::Question m_savedQuestion = dj::settings_mapping::question();
    dj::settings_hardware_control::MenuRunner m_savedMenu = dj::settings_hardware_control::menuRunner();
    dj::midi_controller_edit::FileChooser m_savedChooser = dj::midi_controller_edit::fileChooser();
};

using Port = layer::ReferenceMidiBackend::Port;

} // namespace

TEST_F(ControllersPage, FiveControllersGiveFourTabsAndPlugsKeepTabsAndEdits)
{
    // Five ports meet a limit of four: Other D gets neither a tab nor an entry in the controllers
    // in use.
    start({{"Quvara Test Pad", 20, 0}, {"Other A", 21, 0}, {"Other B", 22, 0}, {"Other C", 23, 0}, {"Other D", 24, 0}}, 4);
    const QStringList titles = {page->tabs()->tabText(0), page->tabs()->tabText(1), page->tabs()->tabText(2),
        page->tabs()->tabText(3)};
    EXPECT_EQ(titles, (QStringList {"Quvara Test Pad", "Other A", "Other B", "Other C"}));
    EXPECT_EQ(dj::global_settings.controllers.get().size(), 4) << "the fifth is not in use";
    dj::midi_controller_edit* pad = editor(0);
    ASSERT_GT(pad->table()->rowCount(), 0);
    EXPECT_EQ(pad->table()->rowCount(), actionCount(padId()));
    EXPECT_EQ(pad->findChild<QLineEdit*>("_mappingNameLineEdit")->text(), QStringLiteral("My Pad"));

    // An unsaved row survives an unrelated device coming and going.
    pad->on__addMIDIMapPushButton_clicked();
    const int rows = pad->table()->rowCount();
    // The first step leaves three tabs, the second gives the free fourth place to New one. The pad
    // is plugged in throughout, so its editor object must survive both steps together with the row
    // that has not been saved.
    replug({{"Quvara Test Pad", 20, 0}, {"Other A", 21, 0}, {"Other B", 22, 0}}, 3);
    replug({{"Quvara Test Pad", 20, 0}, {"Other A", 21, 0}, {"Other B", 22, 0}, {"New one", 25, 0}}, 4);
    EXPECT_EQ(editor(0), pad) << "the pad's editor was kept";
    EXPECT_EQ(pad->table()->rowCount(), rows);
    // The added row is in the shared action lists already, before any Apply.
    EXPECT_EQ(actionCount(padId()), rows);
    EXPECT_EQ(page->tabs()->tabText(3), QStringLiteral("New one"));
}

// The rows are the mapping's actions in their order; the ids a file found by the controller's
// identity reply declares show as four upper-case hex digits. A port without a reply keeps
// its own ids when it is paired with that file, so its rows are shown and a refresh keeps them.
TEST_F(ControllersPage, TheEditorShowsTheMappingsActionsAndIds)
{
    const QString reply = QStringLiteral("F07E000602001722001901000157F7");
    QByteArray text = padMapping("My Pad");
    // The ids are written short and in lower case, 6ba and 1f, so that the editor has to pad and
    // capitalise them to 06BA and 001F.
    text.replace("<midi name=", "<midi sysex=\"" + reply.toLatin1() + "\" vid=\"6ba\" pid=\"1f\" name=");
    ASSERT_TRUE(writeFile(userPath(), text));
    // Asks the editor for its identity instead of using padId(), so that the same check serves the
    // controller with a reply, which has ids, and the one without.
    auto rowsMatchActions = [this] {
        dj::midi_controller_edit* pad = editor(0);
        auto lists = dj::global_settings.controllerLists.get();
        const QList<dj::ConsoleAction> actions = dj::valueForConsole(lists.mappedActions, pad->identity());
        ASSERT_FALSE(actions.isEmpty());
        ASSERT_EQ(pad->table()->rowCount(), actions.size());
        for (int row = 0; row < actions.size(); ++row) {
            EXPECT_EQ(pad->table()->item(row, 0)->text(), actions[row].control.name) << row;
            EXPECT_EQ(pad->table()->item(row, 1)->text(), dj::get_string_from_midi_action(actions[row])) << row;
        }
    };
    const layer::PortHandle port = layer::makePortHandle(20, 0);
    // The reply has to be in place before start(), which enumerates the ports. The handle is made
    // from the same pair, 20 and 0, that the port is given there.
    ref->setResponder(port, {layer::ReferenceMidiBackend::sysexWords(quvara::midi::test::bytesOf(reply)), {}, 0, 1});
    start({{"Quvara Test Pad", 20, 0}}, 1);
    EXPECT_EQ(editor(0)->findChild<QLineEdit*>("_VIDLineEdit")->text(), QStringLiteral("06BA"));
    EXPECT_EQ(editor(0)->findChild<QLineEdit*>("_PIDLineEdit")->text(), QStringLiteral("001F"));
    rowsMatchActions();

    // restart() replaces the backend and the responder set on it, so the port now gives no reply.
    // The stored pairing is what ties it to the file this time.
    restart();
    dj::settings_manager::instance()->set_property(dj::SETTINGS_MIDI, QStringLiteral("midi-device-map-pairs"),
        dj::midi::ControllerSettings::writeMapPairs({{padId(), userPath()}}));
    start({{"Quvara Test Pad", 20, 0}}, 1);
    dj::midi_controller_edit* pad = editor(0);
    EXPECT_EQ(pad->findChild<QLineEdit*>("_VIDLineEdit")->text(), QStringLiteral("0000"));
    rowsMatchActions();
    // The unsaved row makes a reload visible: if the refresh read the file again, the table would
    // be one row short.
    pad->on__addMIDIMapPushButton_clicked();
    const int rows = pad->table()->rowCount();
    replug({{"Quvara Test Pad", 20, 0}, {"Other A", 21, 0}}, 2);
    EXPECT_EQ(editor(0), pad) << "still connected: the same editor";
    EXPECT_EQ(pad->table()->rowCount(), rows);
}

// The tab's Debug opens the MIDI monitor through the modal queue; a message typed there goes
// out through the runtime to that controller's port and no other.
TEST_F(ControllersPage, TheMonitorSendsATypedMessageToItsControllersPortOnly)
{
    start({{"Quvara Test Pad", 20, 0}, {"Other A", 21, 0}}, 2);
    // Both switched on, as the Mapping page's ACTIVE does, and the runtime started as the
    // program starts it: it opens their outputs.
    dj::global_settings.activeDevices.set({{QStringLiteral("Quvara Test Pad"), true}, {QStringLiteral("Other A"), true}});
    dj::midi::MidiController::getInstance()->Init();
    ASSERT_TRUE(waitFor([] { return dj::midi::MidiController::getInstance()->outputCount() == 2; }))
        << dj::midi::MidiController::getInstance()->outputCount();
    page->show();
    // Debug goes through the modal queue, so the page is shown and made the queue's host before
    // the button is clicked.
    ModalDialogManager::instance()->setHostWindow(page.get());
    editor(0)->button("_debugPushButton")->click();
    dj::midiDebugWidget* monitor = nullptr;
    // Nothing hands the monitor out, so it is looked for among the program's widgets. The
    // visibility check passes over one that was created but is not on screen yet.
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* shown = qobject_cast<dj::midiDebugWidget*>(w); shown && shown->isVisible())
                monitor = shown;
        return monitor != nullptr;
    }));
    // Drops what was written to the ports while they were being opened, so the search below sees
    // the typed message alone.
    ref->clearWrites();
    QTest::keyClicks(monitor->input(), QStringLiteral("903c40"));
    monitor->sendButton()->click();
    EXPECT_TRUE(monitor->input()->text().isEmpty());
    // The filter leaves the port out on purpose: a copy sent to Other A as well would raise the
    // count to two. The word 0x403C90 is 90 3c 40 with the status in the lowest byte.
    auto sent = [this] {
        std::vector<layer::ReferenceMidiBackend::Written> notes;
        for (const auto& w : ref->writes())
            if (!w.sysex && w.message == 0x403C90)
                notes.push_back(w);
        return notes;
    };
    ASSERT_TRUE(waitFor([&] { return !sent().empty(); }));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent().front().port, layer::makePortHandle(20, 0));
    monitor->close();
}

// A mapping names no audio output, so loads relay nothing; a name an editor reports goes
// on from the page (to the audio page, through the program's wiring).
TEST_F(ControllersPage, OnlyAnOutputNameAnEditorReportsIsRelayed)
{
    start({{"Quvara Test Pad", 20, 0}}, 1);
    EXPECT_TRUE(page->getOutput().isEmpty());
    QSignalSpy relayed(page.get(), &dj::settings_hardware_control::updateOutput);
    // Loading the file again succeeds, yet it must not make the page announce an output.
    ASSERT_TRUE(editor(0)->load_midi_device(userPath(), true, 0, 0, false));
    EXPECT_TRUE(relayed.isEmpty());
    // The editor's signal is emitted by hand. The page has to pass the text on unchanged and also
    // keep it for getOutput().
    emit editor(0)->updateOutput(QStringLiteral("Pad Audio;pad;0"));
    ASSERT_EQ(relayed.size(), 1);
    EXPECT_EQ(relayed[0][0].toString(), QStringLiteral("Pad Audio;pad;0"));
    EXPECT_EQ(page->getOutput(), QStringLiteral("Pad Audio;pad;0"));
}

TEST_F(ControllersPage, ClosingAConnectedControllersTabReloadsItsMapping)
{
    start({{"Quvara Test Pad", 20, 0}}, 1);
    const qsizetype loaded = actionCount(padId());
    ASSERT_GT(loaded, 0);
    // The pad is still plugged in, so a tab comes back for it and loads the file afresh. The old
    // and the new tab share one id in the action lists, so clearing the closed tab's actions too
    // late would wipe those the new one has just loaded.
    page->delDevice(0);
    ASSERT_TRUE(waitFor([&] { return page->tabs()->count() == 1 && editor(0); }));
    EXPECT_EQ(actionCount(padId()), loaded) << "the new tab's actions were not removed after it loaded them";
    EXPECT_EQ(editor(0)->table()->rowCount(), loaded);
}

// A disabled Add says why: no MIDI port at all, or every connected controller listed already.
TEST_F(ControllersPage, AddSaysWhyItOffersNothing)
{
    start({}, 0);
    EXPECT_FALSE(page->addButton()->isEnabled());
    EXPECT_EQ(page->addButton()->toolTip(), QStringLiteral("No MIDI port was found: connect a controller to add it"));
    EXPECT_EQ(page->addLabel()->text(), page->addButton()->toolTip());
    replug({{"Quvara Test Pad", 20, 0}}, 1);
    EXPECT_FALSE(page->addButton()->isEnabled());
    EXPECT_EQ(page->addButton()->toolTip(), QStringLiteral("Every connected controller is listed already"));
    // With nothing connected the label repeats the tooltip's reason; once a controller is listed
    // the label shows its general text and the reason stays in the tooltip.
    EXPECT_EQ(page->addLabel()->text(), QStringLiteral("add a midi controller up to 4 different ones"));
    // The stranger gets a tab as well, but no mapping makes it known, so Add has something to
    // offer.
    replug({{"Quvara Test Pad", 20, 0}, {"Stranger", 21, 0}}, 2);
    EXPECT_TRUE(page->addButton()->isEnabled());
}

TEST_F(ControllersPage, AnAddedControllerIsStillKnownAfterARestartAndOk)
{
    start({{"Quvara Test Pad", 20, 0}, {"Stranger", 21, 0}}, 2);
    ASSERT_TRUE(page->addButton()->isEnabled());
    QStringList offered;
    // Stands in for showing the menu: it notes the entries offered and returns 0, which takes the
    // first of them.
    dj::settings_hardware_control::menuRunner() = [&](QMenu& menu) {
        for (QAction* a : menu.actions())
            offered << a->text();
        return 0;
    };
    page->on__buttonAddMidi_clicked();
    EXPECT_EQ(offered, QStringList {QStringLiteral("Stranger (MIDI)")}) << "the pad is known by its mapping";
    ASSERT_TRUE(page->apply_settings());

    // Two rounds are needed. The first restart reads what Add and OK stored; the second reads what
    // an OK without any further change wrote, so a plain OK cannot drop the added controller
    // unnoticed.
    restart();
    start({{"Quvara Test Pad", 20, 0}, {"Stranger", 21, 0}}, 2);
    ASSERT_TRUE(page->apply_settings());
    restart();
    start({{"Quvara Test Pad", 20, 0}, {"Stranger", 21, 0}}, 2);
    const auto known = settings->knownControllers();
    dj::console_id stranger;
    stranger.portNames = {QStringLiteral("Stranger")};
    EXPECT_TRUE(std::any_of(known.cbegin(), known.cend(), [&](const dj::console_id& k) { return k == stranger; }));
    const auto inUse = dj::global_settings.controllers.get();
    ASSERT_EQ(inUse.size(), 2);
    // The stranger is the second port, hence index 1.
    EXPECT_TRUE(inUse[1].known);
}

TEST_F(ControllersPage, ControllersSharingAMappingWorkOnNumberedCopies)
{
    // Three controllers paired with the user's one file.
    QList<QPair<dj::console_id, QString>> pairs;
    for (const char* name : {"Pad A", "Pad B", "Pad C"}) {
        dj::console_id id;
        id.portNames = {QString::fromLatin1(name)};
        pairs.append({id, userPath()});
    }
    dj::settings_manager::instance()->set_property(dj::SETTINGS_MIDI, QStringLiteral("midi-device-map-pairs"),
        dj::midi::ControllerSettings::writeMapPairs(pairs));
    start({{"Pad A", 20, 0}, {"Pad B", 21, 0}, {"Pad C", 22, 0}}, 3);
    // The first controller keeps the file itself and the others get copies numbered from 2 in the
    // order of the ports, so an edit for one of them does not reach the rest.
    EXPECT_EQ(editor(0)->getPath(), userPath());
    EXPECT_EQ(editor(1)->getPath(), dj::userMidiFolder() + QStringLiteral("/Test Pad(2).djm"));
    EXPECT_EQ(editor(2)->getPath(), dj::userMidiFolder() + QStringLiteral("/Test Pad(3).djm"));
    EXPECT_EQ(readAll(editor(2)->getPath()), readAll(userPath())) << "a copy";
}

TEST_F(ControllersPage, CancelRestoresTheLastApplyAndEndsLearning)
{
    start({{"Quvara Test Pad", 20, 0}}, 1);
    dj::midi_controller_edit* pad = editor(0);
    pad->table()->selectRow(0);
    pad->on__delMIDIMapPushButton_clicked();
    // A real OK comes first, so that Cancel further down has a state to go back to that differs
    // from the original file.
    page->apply_settings();
    page->close_settings();
    // The lambda is called on the spot, so applied is a copy taken before the next edits and later
    // changes to the lists do not touch it.
    const QList<dj::ConsoleAction> applied = [] {
        auto lists = dj::global_settings.controllerLists.get();
        return dj::valueForConsole(lists.mappedActions, padId());
    }();
    dj::MidiDeviceMapping written;
    written.id = padId();
    ASSERT_TRUE(written.load(userPath()));
    EXPECT_EQ(written.actions.size(), applied.size()) << "OK wrote without the deleted row";

    // Two things are left pending for Cancel to undo: an extra row and the learn mode, which reads
    // 3 while learning and 0 afterwards.
    pad->on__addMIDIMapPushButton_clicked();
    pad->on__learnMIDIMapPushButton_clicked();
    EXPECT_EQ(dj::global_settings.learnMode.load(), 3);
    page->cancel_settings();
    page->close_settings();
    EXPECT_EQ(dj::global_settings.learnMode.load(), 0);
    // The editor is fetched again instead of going through pad, so the check holds even if Cancel
    // rebuilds the tab.
    EXPECT_EQ(editor(0)->table()->rowCount(), applied.size());
    auto lists = dj::global_settings.controllerLists.get();
    EXPECT_TRUE(dj::valueForConsole(lists.mappedActions, padId()) == applied);
}

TEST_F(ControllersPage, MidiLearnTakesOneMessageOfItsOwnControllerAndReusesControls)
{
    start({{"Quvara Test Pad", 20, 0}, {"Other A", 21, 0}}, 2);
    dj::midi_controller_edit* pad = editor(0);
    // Without a selected row Learn appends one at the end, which is why its index is the old row
    // count.
    pad->table()->clearSelection();
    const int rows = pad->table()->rowCount();
    pad->on__learnMIDIMapPushButton_clicked();
    ASSERT_EQ(pad->table()->rowCount(), rows + 1) << "no row selected: a new one";
    dj::console_id other;
    other.portNames = {QStringLiteral("Other A")};
    // Another controller, a clock tick and a bare data byte take nothing.
    emit dj::global_settings.midi_control_learned(other, 0x7F07B0, 1);
    emit dj::global_settings.midi_control_learned(padId(), 0xF8, 2);
    emit dj::global_settings.midi_control_learned(padId(), 0x1000000, 3);
    // Lets queued deliveries arrive before the cell is read; otherwise an empty cell could mean
    // that a message is still under way and not that it was refused.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pad->table()->item(rows, 0)->text().isEmpty());
    // Two messages follow each other with no event handling between them. 0x7F66B0 unpacks to b0
    // 66 7f and ends the learning, so 0x7F67B0 right behind it must find nothing left to fill.
    emit dj::global_settings.midi_control_learned(padId(), 0x7F66B0, 4);
    emit dj::global_settings.midi_control_learned(padId(), 0x7F67B0, 5);
    QCoreApplication::processEvents();
    auto actions = [] {
        auto lists = dj::global_settings.controllerLists.get();
        return dj::valueForConsole(lists.mappedActions, padId());
    };
    EXPECT_EQ(actions().at(rows).control.name, QStringLiteral("b0 66 7f"));
    EXPECT_TRUE(pad->controls().contains(QStringLiteral("b0 66 7f")));
    EXPECT_FALSE(pad->controls().contains(QStringLiteral("b0 67 7f"))) << "one press takes one control";

    // A learned skin action on the selected row, announced once.
    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
    pad->table()->selectRow(rows);
    emit dj::global_settings.control_learned(dj::UIActionEnum::play_pause, 1, dj::control_value());
    EXPECT_EQ(actions().at(rows).action, dj::UIActionEnum::play_pause);
    EXPECT_EQ(actions().at(rows).channel, 1);
    EXPECT_EQ(changed.count(), 1);

    // Learning the same control on another row reuses it.
    const qsizetype controls = pad->controls().size();
    pad->table()->clearSelection();
    pad->on__learnMIDIMapPushButton_clicked();
    // 0x4066B0 differs from the message learned first only in its value byte, 40 instead of 7f. It
    // counts as the same control, so the new row gets the existing name b0 66 7f and the number of
    // controls stays the same.
    emit dj::global_settings.midi_control_learned(padId(), 0x4066B0, 6);
    QCoreApplication::processEvents();
    EXPECT_EQ(actions().last().control.name, QStringLiteral("b0 66 7f"));
    EXPECT_EQ(pad->controls().size(), controls);
}

TEST_F(ControllersPage, ApplyNeverWritesOverAnUnreadableOrFactoryFile)
{
    // Unreadable user file: OK leaves it byte-identical.
    ASSERT_TRUE(writeFile(userPath(), "<midi name=\"Quvara Test Pad\"><broken"));
    ASSERT_TRUE(writeFile(factoryPath(), padMapping("Factory Pad")));
    const QByteArray broken = readAll(userPath());
    // Paired with the controller by an earlier choice; the lookup alone never picks a broken file.
    dj::settings_manager::instance()->set_property(dj::SETTINGS_MIDI, QStringLiteral("midi-device-map-pairs"),
        dj::midi::ControllerSettings::writeMapPairs({{padId(), userPath()}}));
    start({{"Quvara Test Pad", 20, 0}}, 1);
    dj::midi_controller_edit* pad = editor(0);
    EXPECT_TRUE(pad->hasNoSaveTarget());
    EXPECT_EQ(pad->headerLine(), QStringLiteral("Cannot read Test Pad.djm"));
    // The added row gives OK something to save; without it an unchanged file would prove little.
    pad->on__addMIDIMapPushButton_clicked();
    page->apply_settings();
    EXPECT_EQ(readAll(userPath()), broken);

    // "Factory settings" loads the resource file, and OK then writes into the user folder
    // (a new file beside the broken one's name) while the factory file stays as it was.
    dj::settings_mapping::question() = [](QWidget*, const QString&, const QString&, const QString&) { return true; };
    ASSERT_TRUE(pad->button("_factoryMIDIMapPushButton")->isEnabled());
    pad->on__factoryMIDIMapPushButton_clicked();
    EXPECT_EQ(pad->getPath(), factoryPath());
    EXPECT_EQ(pad->headerLine(), QStringLiteral("Factory Pad"));
    // Read before the edit, so that the comparison after OK covers both the deletion and the
    // write.
    const QByteArray factory = readAll(factoryPath());
    pad->table()->selectRow(0);
    pad->on__delMIDIMapPushButton_clicked();
    page->apply_settings();
    EXPECT_EQ(readAll(factoryPath()), factory);
    EXPECT_EQ(QFileInfo(pad->getPath()).absolutePath(), QFileInfo(dj::userMidiFolder()).canonicalFilePath());
    dj::MidiDeviceMapping written;
    written.id = padId();
    ASSERT_TRUE(written.load(pad->getPath()));
    // The row was deleted from the loaded factory mapping, so equal counts show that the deletion
    // reached the new file in the user folder.
    EXPECT_EQ(written.actions.size(), pad->table()->rowCount());
    EXPECT_EQ(written.header.mapName, QStringLiteral("Factory Pad"));
}

TEST_F(ControllersPage, FactorySettingsLoadTheResourceFileOverAUserCopy)
{
    start({{"Quvara Test Pad", 20, 0}, {"Other A", 21, 0}}, 2);
    // There is no factory file at this point, so the button is off and its tooltip gives the
    // reason.
    EXPECT_FALSE(editor(1)->button("_factoryMIDIMapPushButton")->isEnabled());
    EXPECT_EQ(editor(1)->button("_factoryMIDIMapPushButton")->toolTip(),
        QStringLiteral("No factory mapping for this controller"));

    ASSERT_TRUE(writeFile(factoryPath(), padMapping("Factory Pad")));
    dj::midi_controller_edit* pad = editor(0);
    // The factory file appeared after the page was built, so the user's file is loaded once more.
    // It must stay in use until the button is pressed and the question answered with yes.
    pad->load_midi_device(userPath(), true, 0, 0, false);
    EXPECT_EQ(pad->headerLine(), QStringLiteral("My Pad"));
    bool answer = false;
    // The lambda captures answer by reference, so the same hook says no at first and yes once the
    // variable is changed.
    dj::settings_mapping::question() = [&](QWidget*, const QString&, const QString&, const QString&) { return answer; };
    pad->on__factoryMIDIMapPushButton_clicked();
    EXPECT_EQ(pad->headerLine(), QStringLiteral("My Pad")) << "No changes nothing";
    answer = true;
    pad->on__factoryMIDIMapPushButton_clicked();
    EXPECT_EQ(pad->headerLine(), QStringLiteral("Factory Pad"));
    EXPECT_EQ(pad->getPath(), factoryPath());
}

TEST_F(ControllersPage, ImportRefusesAnotherControllersFileAndExportWritesWhereAsked)
{
    start({{"Quvara Test Pad", 20, 0}}, 1);
    dj::midi_controller_edit* pad = editor(0);
    QTemporaryDir elsewhere;
    const QString foreign = elsewhere.path() + "/foreign.djm";
    QByteArray other = padMapping("Foreign");
    // Replacing the name leaves the rest of the mapping intact, so the refusal has to come from
    // the identity and not from a fault in the syntax.
    other.replace("Quvara Test Pad", "Somebody Else");
    ASSERT_TRUE(writeFile(foreign, other));
    const QString exported = elsewhere.path() + "/out.xml";
    QString answer = foreign;
    // One hook serves both Import and Export and ignores which of them is asking; the test changes
    // answer before each step.
    dj::midi_controller_edit::fileChooser() = [&](QWidget*, bool) { return answer; };
    const int rows = pad->table()->rowCount();
    pad->on__ImportMIDIMapPushButton_clicked();
    EXPECT_EQ(pad->table()->rowCount(), rows);
    EXPECT_EQ(pad->getPath(), userPath());

    answer = exported;
    pad->on__ExportMIDIMapPushButton_clicked();
    dj::MidiDeviceMapping written;
    written.id = padId();
    ASSERT_TRUE(written.load(exported));
    // The export holds as many actions as the table had rows before the refused import, so that
    // import left nothing behind in the editor.
    EXPECT_EQ(written.actions.size(), rows);
    EXPECT_EQ(pad->getPath(), userPath()) << "export does not move the target";

    // An import of this controller's file elsewhere: OK writes into the user folder, never
    // back over the imported file.
    const QString mine = elsewhere.path() + "/mine.djm";
    ASSERT_TRUE(writeFile(mine, padMapping("Mine")));
    const QByteArray mineBytes = readAll(mine);
    answer = mine;
    pad->on__ImportMIDIMapPushButton_clicked();
    EXPECT_EQ(pad->headerLine(), QStringLiteral("My Pad")) << "the stored header stays";
    // An edit after the import gives OK something to write. It must land in the user's file while
    // mine.djm keeps its bytes.
    pad->on__addMIDIMapPushButton_clicked();
    page->apply_settings();
    EXPECT_EQ(readAll(mine), mineBytes);
    EXPECT_EQ(pad->getPath(), userPath());
}

TEST_F(ControllersPage, RendersInBothThemes)
{
    // The page with its tab, and the pad's table waiting for a learned message.
    auto shot = [this](bool learning) {
        return [this, learning](bool, const QString& entry) {
            // compareThemes() sets the theme before it calls this, and the page is then built from
            // nothing, so no widget made under the other theme gets into the picture.
            restart();
            start({{"Quvara Test Pad", 20, 0}}, 1);
            page->resize(900, 700);
            page->show();
            QCoreApplication::processEvents();
            if (learning) {
                QTableWidget* table = editor(0)->table();
                // With the selection cleared Learn appends its row, so the last row is the one
                // that has to be in view.
                table->clearSelection();
                editor(0)->on__learnMIDIMapPushButton_clicked();
                QCoreApplication::processEvents();
                const int row = table->rowCount() - 1;
                EXPECT_TRUE(table->viewport()->rect().contains(table->visualRect(table->model()->index(row, 0))))
                    << "the banner's row is scrolled into view";
            }
            QCoreApplication::processEvents();
            return learning ? saveAtBothRatios(*editor(0), entry) : saveAtBothRatios(*page, entry);
        };
    };
    compareThemes(QStringLiteral("settings_hardware_control"), shot(false));
    compareThemes(QStringLiteral("settings_hardware_control_learn"), shot(true));
}

// The Controllers tab (also with its learn banner) and the Mapping tab as the program shows
// them: built by the program's wiring and placed in the settings window of that theme.
TEST_F(ControllersPage, TheSettingsWindowShowsThePagesInBothThemes)
{
    ASSERT_TRUE(writeFile(factoryPath(), padMapping("Factory Pad")));
    auto shot = [this](int category, bool learning) {
        return [this, category, learning](bool light, const QString& entry) {
            restart();
            ref->setPorts({{"Quvara Test Pad", 20, 0}});
            // The old store is released first, so the window for this round is built by the
            // factory set next and not carried over from the previous theme.
            dj::settings_manager::release();
            dj::settings_manager::setWindowFactory([] { return new dj::settings_window; });
            auto* store = dj::settings_manager::instance();
            // The stored property and the live flag are set to the same theme, so whichever of
            // them a page reads, the picture comes out alike.
            store->set_property(dj::SETTINGS_GENERAL, QStringLiteral("light-color-theme"), light ? "1" : "0");
            dj::global_settings.lightTheme = light;
            // The main window's stack, where the program hosts the settings window.
            QWidget host;
            // The host is a local of this lambda. The store, and with it the window placed in the
            // host's stack, is released further down while the host still exists.
            host.resize(1280, 800);
            auto* stack = new QStackedLayout(&host);
            stack->addWidget(new QWidget(&host));
            host.show();
            store->set_main_window_with_layout(&host, stack);
            settings = std::make_unique<dj::midi::ControllerSettings>();
            // The program's wiring makes the pages here and the fixture's own page stays null, so
            // editor() cannot be used; the pad's editor is taken from the hardware page's tabs
            // instead.
            dj::settings_mapping* mapping = dj::main::buildControllerPages(settings.get(), nullptr);
            auto* hardware = qobject_cast<dj::settings_hardware_control*>(store->getSettingsPannel(dj::SETTINGS_MIDI));
            EXPECT_TRUE(waitFor([&] { return settings->inUse().size() == 1; }));
            store->show_settings_window(true);
            auto* window = qobject_cast<dj::settings_window*>(store->settingsWindow());
            EXPECT_TRUE(window && hardware && mapping);
            // EXPECT_TRUE records a failure and goes on, so this return keeps the null pointers
            // from being used. An ASSERT is not possible here, because it needs a function
            // returning void and this lambda returns the level.
            if (!window || !hardware || !mapping)
                return 0.0;
            window->applyStyles();
            if (category == dj::SETTINGS_MAPPING) {
                // The call that opens the panel also starts the listing, so it is made inside
                // listedAfter(), which is already listening for the result.
                EXPECT_TRUE(listedAfter(*mapping, [&] { store->show_settings_panel(category); }));
            } else {
                store->show_settings_panel(category);
                EXPECT_TRUE(waitFor([&] { return hardware->tabs()->count() == 1; }));
            }
            if (auto* pad = qobject_cast<dj::midi_controller_edit*>(hardware->tabs()->widget(0)); pad && learning) {
                pad->table()->clearSelection();
                pad->button("_learnMIDIMapPushButton")->click();
            }
            QCoreApplication::processEvents();
            const double level = saveAtBothRatios(*window, entry);
            // The pages go with the store, before the settings half they work on.
            dj::settings_manager::release();
            settings.reset();
            return level;
        };
    };
    compareThemes(QStringLiteral("settings_window_controllers"), shot(dj::SETTINGS_MIDI, false));
    compareThemes(QStringLiteral("settings_window_controllers_learn"), shot(dj::SETTINGS_MIDI, true));
    compareThemes(QStringLiteral("settings_window_mapping"), shot(dj::SETTINGS_MAPPING, false));
    // The window factory is program-wide as well and TearDown() does not touch it, so it is
    // cleared here for the tests that follow.
    dj::settings_manager::setWindowFactory(nullptr);
}

TEST_F(ControllersPage, TheMappingPagesLoadGoesThroughTheControllersTab)
{
    ASSERT_TRUE(writeFile(factoryPath(), padMapping("Factory Pad")));
    start({{"Quvara Test Pad", 20, 0}}, 1);
    dj::settings_mapping mapping(settings.get());
    ASSERT_TRUE(listedAfter(mapping, [&] { mapping.open_settings(); }));
    // The row is looked up by the map name, so the test does not depend on the order of the
    // listing. The index in mappings() is then used as the table row; -1 means the file was not
    // listed.
    int factoryRow = -1;
    for (int i = 0; i < mapping.mappings().size(); ++i)
        if (mapping.mappings().at(i).mapName == QStringLiteral("Factory Pad"))
            factoryRow = i;
    ASSERT_GE(factoryRow, 0);
    mapping.mappingTable()->selectRow(factoryRow);
    mapping.on__btnLoad_pressed();
    // The mapping page was given the settings object and knows nothing of the controllers page, so
    // the editor's new path shows that the load travelled between them.
    EXPECT_EQ(editor(0)->getPath(), factoryPath());
    EXPECT_EQ(editor(0)->headerLine(), QStringLiteral("Factory Pad"));
    EXPECT_EQ(editor(0)->table()->rowCount(), actionCount(padId()));
}

TEST_F(ControllersPage, ActionCellsTakeTypedTextOrOpenTheActionDialog)
{
    start({{"Quvara Test Pad", 20, 0}}, 1);
    QTableWidget* table = editor(0)->table();
    auto* delegate = qobject_cast<dj::MidiActionItemDelegate*>(table->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Fetches the lists anew at each call, so it shows the first row's action as it is after the
    // latest edit.
    auto action = [] {
        auto lists = dj::global_settings.controllerLists.get();
        return dj::valueForConsole(lists.mappedActions, padId()).at(0);
    };
    // Column 1 holds the action text, column 0 the control's name. A plain QModelIndex is good
    // only while no rows are added or removed, and the edits below stay within row 0.
    const QModelIndex cell = table->model()->index(0, 1);
    const QString before = cell.data().toString();
    QStringList titles;
    int answer = QDialog::Rejected;
    const auto savedRunner = dj::value_edit::runner();
    // Stands in for running the dialog: it notes the title, picks the entry whose data is 2 in the
    // deck box and returns whatever answer holds at that moment. The deck picked must be dropped
    // on Rejected and taken over on Accepted.
    dj::value_edit::runner() = [&](dj::value_edit& dialog) {
        titles << dialog.windowTitle();
        dialog.findChild<QComboBox*>("_deckComboBox")->setCurrentIndex(
            dialog.findChild<QComboBox*>("_deckComboBox")->findData(2));
        return answer;
    };
    QLineEdit typed;
    // An action we do not have: the dialog opens; cancelled, the old text comes back.
    typed.setText(QStringLiteral("chann=1 action=no_such_action value=\"1\""));
    delegate->setModelData(&typed, table->model(), cell);
    EXPECT_EQ(titles, QStringList {QStringLiteral("Invalid action string")});
    EXPECT_EQ(cell.data().toString(), before);
    // A valid text in another order comes back in the written form.
    typed.setText(QStringLiteral("  action=play   chann=2 "));
    delegate->setModelData(&typed, table->model(), cell);
    EXPECT_EQ(action().action, dj::UIActionEnum::play);
    EXPECT_EQ(action().channel, 2);
    EXPECT_EQ(cell.data().toString(), dj::get_string_from_midi_action(action()));
    EXPECT_EQ(titles.size(), 1);

    // A double-click opens "Edit action"; accepted, the row takes the dialog's deck.
    answer = QDialog::Accepted;
    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    // The delegate is called directly with an empty style option, so the table does not have to be
    // on screen to receive the double-click.
    QStyleOptionViewItem option;
    EXPECT_TRUE(delegate->editorEvent(&doubleClick, table->model(), option, cell));
    EXPECT_EQ(titles.last(), QStringLiteral("Edit action"));
    EXPECT_EQ(action().channel, 2);
    EXPECT_EQ(action().action, dj::UIActionEnum::play);
    EXPECT_EQ(changed.count(), 1);
    // The fixture does not save this hook, and the lambda in it refers to locals of this test, so
    // it is put back here.
    dj::value_edit::runner() = savedRunner;
}

TEST_F(ControllersPage, TheDecksDialogReloadsTheMappingAtOnceAndCancelKeepsIt)
{
    start({{"Quvara Test Pad", 20, 0}}, 1);
    dj::settings_mapping mapping(settings.get());
    ASSERT_TRUE(listedAfter(mapping, [&] { mapping.open_settings(); }));
    mapping.deviceTable()->selectRow(0);
    QPair<int, int> shown;
    const auto saved = dj::DecksDialog::runner();
    // The change is made inside the dialog and the dialog is then rejected, which is how the test
    // tells a change written at once from one written on OK.
    dj::DecksDialog::runner() = [&](dj::DecksDialog& dialog) {
        shown = dialog.getDecks();
        dialog.getDeck2ComboBox()->setCurrentIndex(2);
        return int(QDialog::Rejected);
    };
    mapping.on_decks_released();
    dj::DecksDialog::runner() = saved;
    EXPECT_EQ(shown, qMakePair(0, 1)) << "\"Quvara 1\" and \"Quvara 2\"";
    // The dialog counts decks from 0 and the file from 1: the pair (0, 1) with index 2 chosen in
    // the second box is written as 1,3.
    EXPECT_TRUE(readAll(userPath()).contains("decks=\"1,3\"")) << "written at the change, kept after Cancel";
    auto lists = dj::global_settings.controllerLists.get();
    for (const dj::ConsoleAction& a : dj::valueForConsole(lists.mappedActions, padId()))
        EXPECT_NE(a.channel, 2) << "MIDI deck 2 now addresses deck 3";
}

TEST(DecksDialog, RendersInBothThemes)
{
    renderBothThemes(QStringLiteral("decks_dialog"), [] {
        auto dialog = std::make_unique<dj::DecksDialog>();
        // The second value, -1, names no deck; the dialog falls back to 1 for it, so getDecks()
        // gives (0, 1).
        dialog->setDecks(0, -1);
        dialog->resize(420, 160);
        EXPECT_EQ(dialog->getDecks(), qMakePair(0, 1));
        return dialog;
    });
}

// Seeded mutants of the generic mapping and of three fixtures through the mapping page's
// Import, the in-app editor's hand-over, one edit applied to the controller and its file, a
// load of what was written, and the header rewrite at Apply. Nothing crashes, nothing is
// written outside the user folder and the work folder, and what the page writes reads back.
TEST_F(ControllersPage, DISABLED_MappingMutantsThroughImportEditApplyAndReload)
{
    // The DISABLED_ prefix keeps this test out of ordinary runs; gtest runs it when given
    // --gtest_also_run_disabled_tests.
    start({{"Quvara Test Pad", 20, 0}}, 1);
    dj::settings_mapping mapping(settings.get());
    ASSERT_TRUE(listedAfter(mapping, [&] { mapping.open_settings(); }));
    dj::settings_mapping::question() = [](QWidget*, const QString&, const QString&, const QString&) { return true; };

    QByteArray small = padMapping("Small");
    // The fourth seed is cut 200 bytes after the start of this tag, so it ends before the mapping
    // is complete. If the tag is not found, indexOf() gives -1 and the whole text is used.
    const qsizetype body = small.indexOf("<midi-device>");
    const QList<QByteArray> seeds {padMapping("Generic"),
        // a pad with two decks, colours and a HID control
        QByteArray(R"(<midi name="Quvara Test Pad" decks="1,2" map-name="Fixture A" version="2"><colors-list><color name="Red" on="7f" off="0"/></colors-list><onstart>90 01 7f</onstart><midi-device><control name="Play"><input type="button" message="90 0b"/><output type="led" message="90 0b" on="7f" off="0"/></control><control name="Knob"><input type="knob" message="b0 10" lsb="b0 30"/></control></midi-device><midi-map><map name="Play" action="chann=1 action=play_pause"/><map name="Knob" action="chann=0 action=crossfader"/></midi-map></midi>)"),
        // duplicate control names and a map naming an unknown control
        QByteArray(R"(<midi name="Quvara Test Pad" map-name="Fixture B"><midi-device><control name="A"><input message="90 01"/></control><control name="A"><input message="90 02"/></control></midi-device><midi-map><map name="Nope" action="chann=1 action=sync"/><map name="A" action="chann=9 action=unknown_action"/></midi-map></midi>)"),
        small.left(body < 0 ? small.size() : body + 200)};
    for (const QByteArray& seed : seeds)
        ASSERT_FALSE(seed.isEmpty());

    dj::MappingData* handed = nullptr;
    // Edit hands its data over as a pointer in this signal; a handed that is still null after the
    // button was pressed means that nothing was handed over.
    const QMetaObject::Connection taken = QObject::connect(&dj::global_settings, &dj::app_settings::mapping_mode_changed,
        [&](dj::MappingData* data) { handed = data; });
    QTemporaryDir elsewhere;
    // The file name is the same as that of userPath(), because an import arrives in the user
    // folder under the name of its source. That is what allows the target to be compared with the
    // mutant.
    const QString source = elsewhere.path() + QStringLiteral("/Test Pad.djm");
    const QString target = userPath();
    // By default 2000 mutants are spread over the four seeds, 500 for each. A variable whose text
    // is not a number reads as 0; the loop is then skipped and the counts checked at the end fail.
    const int mutants = qEnvironmentVariableIsSet("QUVARA_FUZZ_MUTANTS") ? qEnvironmentVariableIntValue("QUVARA_FUZZ_MUTANTS") : 2000;
    // The fixed seed is there to give the same mutants in each run, so the number in a failure
    // message leads back to its input.
    quvara::midi::test::Mutator mutator(20261219);
    int accepted = 0, refused = 0, edited = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < mutants; ++i) {
        const QByteArray mutant = mutator.mutate(seeds[i % seeds.size()]);
        writeFile(source, mutant);
        const QByteArray before = readAll(target);
        if (before == mutant)
            continue; // the same bytes again: an import would change nothing to look at
        QSignalSpy listed(&mapping, &dj::settings_mapping::mappingsListed);
        mapping.importMidiMappingFile(source);
        const QByteArray after = readAll(target);
        // The outcome is read off the file: either it now equals the mutant, or the import was
        // refused and the file must equal what it held before.
        if (after != mutant) {
            EXPECT_EQ(after, before) << "a refused import changed the user's file, mutant " << i;
            ++refused;
            for (QWidget* w : QApplication::allWidgets())
                if (qobject_cast<QMessageBox*>(w))
                    w->deleteLater();
            continue;
        }
        // The spy is asked first because wait() notices only signals sent after it was called, and
        // the listing may have arrived during the import.
        if (listed.isEmpty() && !listed.wait(20000)) {
            ADD_FAILURE() << "no listing after the import of mutant " << i;
            break;
        }
        int row = -1;
        // Canonical paths are compared, since the listing may spell the path of the same file in
        // another way.
        for (int r = 0; r < mapping.mappings().size(); ++r)
            if (QFileInfo(mapping.mappings().at(r).filePath).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
                row = r;
        if (row < 0) { // imported, but not this controller's any more
            ++refused;
            continue;
        }
        ++accepted;
        mapping.mappingTable()->selectRow(row);
        // Cleared for each round, so that the pointer of an earlier mutant is not taken for this
        // one's.
        handed = nullptr;
        mapping.on__btnEdit_pressed();
        if (handed) {
            // One in-app edit: a control learned and mapped, applied to the controller.
            dj::ConsoleAction action;
            action.control.name = QStringLiteral("Mutant %1").arg(i);
            dj::InputConsoleMessage input;
            input.message = 0x1090;
            action.control.input.append(input);
            handed->controls.insert(action.control.name, action.control);
            handed->actions.append(action);
            // The edit was made in the handed data itself, so the first signal carries no
            // argument. The file is read back after the second signal has ended the editing with
            // true.
            emit dj::global_settings.mapping_mode_update();
            emit dj::global_settings.mapping_mode_finished(true);
            dj::MappingData again;
            EXPECT_TRUE(dj::loadMappingData(again, target, mapping.currentConsole())) << "mutant " << i;
            ++edited;
        }
        // The header rewrite at Apply: a file that parses takes the typed name, one that does
        // not is left as it is.
        if (QTableWidgetItem* name = mapping.mappingTable()->item(row, 0)) {
            const QByteArray held = readAll(target);
            // Whether the file parses is settled before Apply, since Apply may rewrite it.
            const bool parses = bool(QDomDocument().setContent(held));
            name->setText(QStringLiteral("Renamed %1").arg(i));
            mapping.apply_settings();
            // The finder is not started as a thread here; it is used on the spot to read the
            // header of this one file.
            dj::MidiFinderThread probe;
            if (parses)
                EXPECT_EQ(probe.get_mapping_from_path(target).mapName, QStringLiteral("Renamed %1").arg(i)) << "mutant " << i;
            else
                EXPECT_EQ(readAll(target), held) << "mutant " << i;
            for (QWidget* w : QApplication::allWidgets())
                if (qobject_cast<QMessageBox*>(w))
                    w->deleteLater();
        }
    }
    // The connected lambda writes to a local, while dj::global_settings lives on after the test.
    QObject::disconnect(taken);
    std::printf("mapping page mutants: %d accepted (%d edited in the app), %d refused, in %.1f s (bound 60 s)\n",
        accepted, edited, refused, clock.elapsed() / 1000.0);
    // Both outcomes have to occur, or one half of the checks above would never have been tried.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
    // Nothing was written outside the user folder.
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_TRUE(path.contains(QStringLiteral("/Documents/Quvara/")) || path.contains(QStringLiteral("/."))
            || path.contains(QStringLiteral("/runtime/")))
            << path.toStdString();
    }
}
