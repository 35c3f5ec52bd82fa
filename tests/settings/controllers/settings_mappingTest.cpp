/*
 * These tests drive the controller mapping page end to end against a simulated MIDI port: listing,
 * drawing, editing, creating, duplicating, deleting, importing and applying. The fixture writes
 * one factory mapping and one user copy to disk, attaches a single controller and builds the page
 * on top of it. A test then acts through the page's slots or the signals of the shared global
 * settings object, and checks the table, the controller's lists and the bytes of the files. Slots
 * that list the directory again are wrapped in listedAfter, so rows are looked up after the new
 * listing. Environment variable, backend, controller state and the page's question callback
 * outlive a single test, so SetUp establishes them or TearDown puts them back.
 */
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "midi/ControllerSettings.h"
#include "midi/MappingData.h"
#include "midi/MidiController.h"
#include "midi/MidiDeviceFile.h"
#include "platform/midi/ReferenceMidiBackend.h"
#include "settings/controllers/MappingTableDelegates.h"
#include "settings/controllers/settings_mapping.h"
#include "view/widgets/ModalDialogManager.h"

#include <gtest/gtest.h>

#include "support/Gallery.h"
#include "../../midi/MidiTestSupport.h"
#include "PadMappingSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

namespace layer = quvara::platform::midi;
using namespace quvara::controllers::test;
using quvara::midi::test::waitFor;

namespace {

// One controller on the reference backend, a factory mapping for it in a resource root of
// the test's own and (unless a test removes it) a user copy.
class MappingPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dj::registerCoreMetaTypes();
        ASSERT_TRUE(resources.isValid());
        // The resource root and both mapping files have to be in place before the controller
        // settings and the page are constructed further down, so that both start from the test's
        // files.
        qputenv("QUVARA_RESOURCE_ROOT", resources.path().toUtf8());
        ASSERT_TRUE(writeFile(factoryPath(), padMapping("Factory Pad")));
        ASSERT_TRUE(writeFile(userPath(), padMapping("My Pad")));
        // The backend with its one port is installed before ControllerSettings exists, because the
        // wait below expects that port to turn up as the one controller.
        layer::installBackend(ref);
        ref->setVirtualClock(true);
        ref->setPorts({{"Quvara Test Pad", 20, 0}});
        resetControllerState();
        controllers = std::make_unique<dj::midi::ControllerSettings>();
        // The page is built once the controller is listed. Built earlier, it could start with an
        // empty device list, and the tests address device row 0.
        ASSERT_TRUE(waitFor([] { return dj::global_settings.controllers.get().size() == 1; }));
        page = std::make_unique<dj::settings_mapping>(controllers.get());
    }
    void TearDown() override
    {
        // Error boxes the page queued.
        for (QWidget* w : QApplication::allWidgets()) {
            // deleteLater and not delete: the list from allWidgets also holds the boxes' own child
            // widgets, and deleting a box on the spot would leave dangling pointers in the list
            // being walked.
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->deleteLater();
        }
        QCoreApplication::processEvents();
        ModalDialogManager::release();
        // The page was given a raw pointer to the controller settings, so it has to go before
        // them.
        page.reset();
        controllers.reset();
        dj::midi::MidiController::release();
        layer::installBackend(nullptr);
        resetControllerState();
        qunsetenv("QUVARA_RESOURCE_ROOT");
        // Tests put lambdas here that capture their local variables by reference. Left in place,
        // such a lambda would refer to a finished test's stack.
        dj::settings_mapping::question() = m_savedQuestion;
    }

    QString factoryPath() const { return resources.path() + QStringLiteral("/midi/Pad Factory.djm"); }
    static QString userPath() { return dj::userMidiFolder() + QStringLiteral("/Test Pad.djm"); }
    // Gives the index in mappings(), which the tests also use as the table row, so both must keep
    // the same order. Without a match it is -1; callers check for that before indexing where the
    // row might be missing.
    int rowOf(const QString& mapName) const
    {
        for (int i = 0; i < page->mappings().size(); ++i) {
            if (page->mappings().at(i).mapName == mapName)
                return i;
        }
        return -1;
    }
    bool enabled(const char* name) const { return page->button(QString::fromLatin1(name))->isEnabled(); }

    QTemporaryDir resources;
    // Read when the fixture is constructed, before a test body can replace the callback.
    dj::settings_mapping::Question m_savedQuestion = dj::settings_mapping::question();
    std::shared_ptr<layer::ReferenceMidiBackend> ref = std::make_shared<layer::ReferenceMidiBackend>();
    std::unique_ptr<dj::midi::ControllerSettings> controllers;
    std::unique_ptr<dj::settings_mapping> page;
};

} // namespace

TEST_F(MappingPage, ListsTheControllersFilesAndEditsOnlyUserFiles)
{
    ASSERT_TRUE(listedAfter(*page, [&] { page->open_settings(); }));
    ASSERT_EQ(page->deviceTable()->rowCount(), 1);
    EXPECT_EQ(page->deviceTable()->item(0, 0)->text(), QStringLiteral("Quvara Test Pad"));
    ASSERT_EQ(page->mappings().size(), 2) << "the factory file and the user copy; the generic one declares no port";

    EXPECT_TRUE(enabled("_btnImport"));
    EXPECT_TRUE(enabled("_btnNew"));
    page->mappingTable()->selectRow(rowOf(QStringLiteral("Factory Pad")));
    EXPECT_TRUE(enabled("_btnLoad"));
    EXPECT_TRUE(enabled("_btnDuplicate"));
    EXPECT_FALSE(enabled("_btnDelete"));
    EXPECT_FALSE(enabled("_btnEdit"));
    page->mappingTable()->selectRow(rowOf(QStringLiteral("My Pad")));
    // Delete is left unchecked for this row: it is a user file, but also the mapping in use, which
    // blocks deletion. DeleteAsksAndNeverTakesTheMappingInUse covers that.
    EXPECT_TRUE(enabled("_btnLoad"));
    EXPECT_TRUE(enabled("_btnEdit"));
}

namespace {

// Same lookup as the fixture's rowOf, but for a page passed in, since the drawing tests build
// their own page for each theme and leave the fixture's alone.
int rowIn(const dj::settings_mapping& page, const QString& mapName)
{
    for (int i = 0; i < page.mappings().size(); ++i) {
        if (page.mappings().at(i).mapName == mapName)
            return i;
    }
    return -1;
}

// Pixels of one cell drawn exactly in the colour given.
int pixelsOf(QTableWidget* table, int row, int column, const QColor& colour)
{
    const QImage image = table->viewport()->grab(table->visualRect(table->model()->index(row, column))).toImage();
    int count = 0;
    // QColor built from a pixel value ignores alpha, so the match is on exact red, green and blue.
    // A blended edge pixel does not count, which is why the caller turns antialiasing off first.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += QColor(image.pixel(x, y)).rgb() == colour.rgb() ? 1 : 0;
    }
    return count;
}

} // namespace

// The mapping in use and the active controller in the accent colour; a user file shows
// its path under the description, a factory file does not.
TEST_F(MappingPage, DrawsTheMappingInUseInTheAccentAndUserFilesWithTheirPath)
{
    compareThemes(QStringLiteral("settings_mapping"), [&](bool light, const QString& entry) {
        dj::settings_mapping shown(controllers.get());
        shown.resize(900, 1200);
        EXPECT_TRUE(listedAfter(shown, [&] { shown.show(); }));
        QCoreApplication::processEvents();
        // The pictures are saved before the fonts are changed below, so they show the page with
        // its normal text smoothing.
        const double level = saveAtBothRatios(shown, entry);

        // Read back without antialiasing, so drawn text has exactly its pen's colour.
        for (QTableWidget* table : {shown.mappingTable(), shown.deviceTable()}) {
            QFont sharp = table->font();
            sharp.setStyleStrategy(QFont::NoAntialias);
            table->setFont(sharp);
        }
        // A selected row may be painted in selection colours, which would upset the exact colour
        // counts.
        shown.mappingTable()->clearSelection();
        QCoreApplication::processEvents();
        const int mine = rowIn(shown, QStringLiteral("My Pad"));
        const int factory = rowIn(shown, QStringLiteral("Factory Pad"));
        // EXPECT and not ASSERT in here: a failing ASSERT returns without a value, which does not
        // compile in a lambda that returns a double.
        EXPECT_GE(mine, 0);
        EXPECT_GE(factory, 0);
        const QColor accent = dj::mappingAccentColor();
        const QColor pathGrey = dj::mappingPathColor();
        QTableWidget* table = shown.mappingTable();
        // More than 20 exact pixels is taken as text drawn in that colour. The other row must have
        // none at all, so a single stray accent pixel there fails the test.
        EXPECT_GT(pixelsOf(table, mine, 0, accent), 20) << "the mapping in use";
        EXPECT_EQ(pixelsOf(table, factory, 0, accent), 0);
        EXPECT_GT(pixelsOf(table, mine, 1, pathGrey), 20) << "a user file's path line";
        EXPECT_EQ(pixelsOf(table, factory, 1, pathGrey), 0) << "a factory file has none";
        const bool active = dj::midi::MidiController::getInstance()->getIsActive(shown.currentConsole());
        // Checked in both directions: an active controller needs more than 20 accent pixels, an
        // inactive one must stay at 20 or below. The test holds whichever state the controller is
        // in.
        EXPECT_EQ(pixelsOf(shown.deviceTable(), 0, 0, accent) > 20, active) << active;
        return level;
    });
}

TEST_F(MappingPage, AnEditReachesTheControllerAtOnceAndTheFileSoon)
{
    ASSERT_TRUE(listedAfter(*page, [&] { page->open_settings(); }));
    page->mappingTable()->selectRow(rowOf(QStringLiteral("My Pad")));
    QSignalSpy started(&dj::global_settings, &dj::app_settings::mapping_mode_changed);
    page->on__btnEdit_pressed();
    ASSERT_EQ(started.size(), 1);
    dj::MappingData* data = page->mappingData();
    ASSERT_NE(data, nullptr);
    ASSERT_FALSE(data->actions.isEmpty());
    EXPECT_EQ(data->console.portNames, QStringList {QStringLiteral("Quvara Test Pad")});

    const QByteArray before = readAll(userPath());
    // With N actions at the start, the controller and then the file must hold N-1 after this
    // removal, and the file N-2 after the second removal when the window closes.
    data->actions.removeLast();
    const auto edited = data->actions;
    // The record is changed directly through the pointer, so this signal is what tells the page
    // about the edit.
    emit dj::global_settings.mapping_mode_update();
    {
        // The block ends the life of lists before the wait below, so nothing taken from
        // controllerLists is held while the write is pending.
        auto lists = dj::global_settings.controllerLists.get();
        EXPECT_EQ(dj::valueForConsole(lists.mappedActions, data->console).size(), edited.size())
            << "the controller holds the edit at once";
    }
    // No events are processed between the signal and this read, so a write deferred to the event
    // loop cannot have happened yet.
    EXPECT_EQ(readAll(userPath()), before) << "the file follows later";
    ASSERT_TRUE(waitFor([&] { return readAll(userPath()) != before; }, 5000));

    dj::MidiDeviceMapping written;
    written.id = data->console;
    ASSERT_TRUE(written.load(userPath()));
    EXPECT_EQ(written.actions.size(), edited.size());

    // The window closes: written at once, the record released.
    data->actions.removeLast();
    const qsizetype last = data->actions.size();
    // The checks follow without any wait, so both the write and the release of the record must
    // happen inside this signal. The expected count is taken beforehand, as data must not be used
    // once the record is gone.
    emit dj::global_settings.mapping_mode_finished(true);
    EXPECT_EQ(page->mappingData(), nullptr);
    dj::MidiDeviceMapping reread;
    // The id comes from the earlier copy, not from data, which pointed into the released record.
    reread.id = written.id;
    ASSERT_TRUE(reread.load(userPath()));
    EXPECT_EQ(reread.actions.size(), last);
}

TEST_F(MappingPage, AFactoryMappingIsNeverWrittenAndTheButtonSaysWhy)
{
    // Without the user copy the factory file is the one mapping listed, so a request to edit has
    // nothing else to fall on.
    QFile::remove(userPath());
    const QByteArray factory = readAll(factoryPath());
    ASSERT_TRUE(listedAfter(*page, [&] { page->open_settings(); }));
    ASSERT_EQ(page->mappings().size(), 1);
    QSignalSpy refused(page.get(), &dj::settings_mapping::mappingModeRefused);
    QSignalSpy started(&dj::global_settings, &dj::app_settings::mapping_mode_changed);
    // The request comes through the global signal because the page's Edit button is disabled for a
    // factory row. The refusal must arrive during the emit, and no mapping mode may start.
    emit dj::global_settings.mapping_mode_start();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0][0].toString(), QStringLiteral("Duplicate the factory mapping to edit it"));
    EXPECT_TRUE(started.isEmpty());

    // Were a factory record saved, it goes to the controller's file in the user folder.
    dj::MappingData data;
    ASSERT_TRUE(dj::loadMappingData(data, factoryPath(), page->currentConsole()));
    const QString target = dj::settings_mapping::userTargetFor(data);
    // canonicalFilePath resolves symbolic links and is empty for a folder that does not exist, so
    // this also needs the user folder to be there.
    EXPECT_EQ(QFileInfo(target).absolutePath(), QFileInfo(dj::userMidiFolder()).canonicalFilePath());
    // A port name with path separators must not lead the target out of the user folder.
    data.console.portNames = {QStringLiteral("../../x")};
    EXPECT_EQ(QFileInfo(dj::settings_mapping::userTargetFor(data)).absolutePath(),
        QFileInfo(dj::userMidiFolder()).canonicalFilePath());
    EXPECT_EQ(readAll(factoryPath()), factory);
}

TEST_F(MappingPage, NewAndDuplicateTakeTheNextFreeNameAndRewriteNothing)
{
    struct Case
    {
        const char* listed;
        const char* made; // empty: nothing made
    };
    // The new number follows the highest one listed, not the first gap: with "Mapping 1" and
    // "Mapping 7" it is 8, not 2. With "Mapping 99" nothing is made, although 2 to 98 are free.
    for (const Case& c : {Case {"Mapping 7", "Mapping 8"}, Case {"Mapping 99", ""}}) {
        SCOPED_TRACE(c.listed);
        writeFile(dj::userMidiFolder() + "/listed.djm", padMapping(c.listed));
        writeFile(dj::userMidiFolder() + "/one.djm", padMapping("Mapping 1"));
        ASSERT_TRUE(listedAfter(*page, [&] { page->open_settings(); }));
        const qsizetype before = page->mappings().size();
        if (*c.made) {
            ASSERT_TRUE(listedAfter(*page, [&] { page->on__btnNew_pressed(); }));
        } else {
            page->on__btnNew_pressed(); // nothing made, nothing listed again
        }
        if (*c.made) {
            ASSERT_EQ(page->mappings().size(), before + 1);
            ASSERT_GE(rowOf(QString::fromLatin1(c.made)), 0);
            EXPECT_TRUE(page->mappings().at(rowOf(QString::fromLatin1(c.made))).filePath.endsWith(
                QStringLiteral("/Mapping 8 Quvara Test Pad.djm")));
        } else {
            EXPECT_EQ(page->mappings().size(), before);
        }
        // Clears the first round's result so that the second starts without it; in the second
        // round there is nothing to remove and the call has no effect.
        QFile::remove(dj::userMidiFolder() + "/Mapping 8 Quvara Test Pad.djm");
    }

    // A file of the duplicate's name exists (not a mapping of this controller): the next
    // number is taken and the other file stays as it was.
    const QString taken = dj::userMidiFolder() + "/Duplicate 1 Quvara Test Pad.djm";
    writeFile(taken, "not a mapping of this pad");
    ASSERT_TRUE(listedAfter(*page, [&] { page->open_settings(); }));
    page->mappingTable()->selectRow(rowOf(QStringLiteral("My Pad")));
    ASSERT_TRUE(listedAfter(*page, [&] { page->on__btnDuplicate_pressed(); }));
    EXPECT_EQ(readAll(taken), QByteArray("not a mapping of this pad"));
    // "Duplicate 1" is not in the table, yet its number is skipped, so the choice has to take
    // files on disk into account and not just the listed mappings.
    const int made = rowOf(QStringLiteral("Duplicate 2"));
    ASSERT_GE(made, 0);
    EXPECT_EQ(page->mappings().at(made).id.portNames, QStringList {QStringLiteral("Quvara Test Pad")});
    EXPECT_EQ(page->mappings().at(made).description, QStringLiteral("Duplicate mapping for Quvara Test Pad"));
}

TEST_F(MappingPage, DeleteAsksAndNeverTakesTheMappingInUse)
{
    writeFile(dj::userMidiFolder() + "/spare.djm", padMapping("Spare"));
    ASSERT_TRUE(listedAfter(*page, [&] { page->open_settings(); }));
    bool answer = false;
    int asked = 0;
    // Stands in for the modal box, which would block the test. It reads answer by reference, so
    // the same callback first declines and later agrees.
    dj::settings_mapping::question() = [&](QWidget*, const QString&, const QString&, const QString&) {
        ++asked;
        return answer;
    };
    page->mappingTable()->selectRow(rowOf(QStringLiteral("Spare")));
    ASSERT_TRUE(enabled("_btnDelete"));
    page->on__btnDelete_pressed();
    EXPECT_TRUE(QFileInfo::exists(dj::userMidiFolder() + "/spare.djm")) << "Cancel keeps it";
    answer = true;
    ASSERT_TRUE(listedAfter(*page, [&] { page->on__btnDelete_pressed(); }));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(QFileInfo::exists(dj::userMidiFolder() + "/spare.djm"));
    EXPECT_EQ(rowOf(QStringLiteral("Spare")), -1);

    // The mapping the controller uses (its user file) cannot be deleted.
    page->mappingTable()->selectRow(rowOf(QStringLiteral("My Pad")));
    EXPECT_FALSE(enabled("_btnDelete"));
    // Calling the slot directly bypasses the disabled button, so the slot itself has to refuse as
    // well.
    page->on__btnDelete_pressed();
    EXPECT_TRUE(QFileInfo::exists(userPath()));
}

TEST_F(MappingPage, TheDeleteQuestionRendersInBothThemes)
{
    writeFile(dj::userMidiFolder() + "/spare.djm", padMapping("Spare"));
    compareThemes(QStringLiteral("mapping_delete_question"), [&](bool, const QString& entry) {
        dj::settings_mapping shown(controllers.get());
        EXPECT_TRUE(listedAfter(shown, [&] { shown.open_settings(); }));
        shown.mappingTable()->selectRow(rowIn(shown, QStringLiteral("Spare")));
        double level = 0;
        // Stays empty if the question is never asked, which makes the comparison with "Delete"
        // fail.
        QString answer;
        dj::settings_mapping::question() = [&](QWidget* parent, const QString& title, const QString& text,
                                               const QString& yes) {
            // The box is built and drawn but not executed, so no modal loop starts.
            const std::unique_ptr<QMessageBox> box = dj::settings_mapping::questionBox(parent, title, text, yes);
            box->adjustSize();
            answer = box->defaultButton()->text();
            level = saveAtBothRatios(*box, entry);
            // Declining keeps spare.djm on disk, which the next theme's round needs for its own
            // row.
            return false;
        };
        shown.on__btnDelete_pressed();
        EXPECT_EQ(answer, QStringLiteral("Delete"));
        EXPECT_TRUE(QFileInfo::exists(dj::userMidiFolder() + "/spare.djm"));
        return level;
    });
}

TEST_F(MappingPage, ImportAsksBeforeReplacingAndKeepsForeignControllersOut)
{
    QTemporaryDir elsewhere;
    // Same file name as the user copy but in another folder, so the import runs into the existing
    // file and has to ask.
    const QString source = elsewhere.path() + "/Test Pad.djm";
    writeFile(source, padMapping("Imported Pad"));
    ASSERT_TRUE(listedAfter(*page, [&] { page->open_settings(); }));
    bool answer = false;
    dj::settings_mapping::question() = [&](QWidget*, const QString&, const QString& text, const QString&) {
        EXPECT_EQ(text, QStringLiteral("Test Pad.djm already exists. Do you want to overwrite it?"));
        return answer;
    };
    const QByteArray mine = readAll(userPath());
    page->importMidiMappingFile(source);
    EXPECT_EQ(readAll(userPath()), mine) << "No changes nothing";
    answer = true;
    ASSERT_TRUE(listedAfter(*page, [&] { page->importMidiMappingFile(source); }));
    EXPECT_EQ(readAll(userPath()), readAll(source));
    const int row = rowOf(QStringLiteral("Imported Pad"));
    ASSERT_GE(row, 0);
    // Canonical paths are compared because the listing may spell the same file differently from
    // userPath().
    EXPECT_EQ(QFileInfo(page->mappings().at(row).filePath).canonicalFilePath(), QFileInfo(userPath()).canonicalFilePath());
    EXPECT_EQ(readAll(source), padMapping("Imported Pad")) << "the source is never written";

    // Another controller's mapping is refused; nothing is copied.
    QByteArray other = padMapping("Other");
    // Changing the port name makes this a mapping for a controller that is not attached. The
    // question callback from above is still installed and would fail the test if it were asked
    // about other.djm.
    other.replace("Quvara Test Pad", "Other Keys");
    writeFile(elsewhere.path() + "/other.djm", other);
    page->importMidiMappingFile(elsewhere.path() + "/other.djm");
    EXPECT_FALSE(QFileInfo::exists(dj::userMidiFolder() + "/other.djm"));
}

// A name typed into a user file's row is written at Apply, survives a new listing before it,
// and never reaches a factory file; an imported file makes Apply announce the change.
TEST_F(MappingPage, TypedNamesAreWrittenAtApplyAndImportsAnnounced)
{
    ASSERT_TRUE(listedAfter(*page, [&] { page->open_settings(); }));
    const QByteArray factoryBefore = readAll(factoryPath());
    page->mappingTable()->item(rowOf(QStringLiteral("Factory Pad")), 0)->setText(QStringLiteral("Mine now"));
    // The description is typed before the name, because rowOf no longer finds "My Pad" once the
    // row is renamed.
    page->mappingTable()->item(rowOf(QStringLiteral("My Pad")), 1)->setText(QStringLiteral("Typed description"));
    page->mappingTable()->item(rowOf(QStringLiteral("My Pad")), 0)->setText(QStringLiteral("Renamed"));
    ASSERT_GE(rowOf(QStringLiteral("Renamed")), 0);
    // The states seen in this test are 0 for an untouched row, 1 for a row with typed changes and
    // 2 for an imported file.
    EXPECT_EQ(page->mappingStates().at(rowOf(QStringLiteral("Renamed"))), 1);
    // Finding the row by "Factory Pad" also shows that the text typed into its cell did not reach
    // the mapping list.
    EXPECT_EQ(page->mappingStates().at(rowOf(QStringLiteral("Factory Pad"))), 0) << "a factory row takes no edit";

    // A file imported from elsewhere lists the directory again before Apply.
    QTemporaryDir elsewhere;
    writeFile(elsewhere.path() + "/Imported.djm", padMapping("Imported"));
    ASSERT_TRUE(listedAfter(*page, [&] { page->importMidiMappingFile(elsewhere.path() + "/Imported.djm"); }));
    ASSERT_GE(rowOf(QStringLiteral("Renamed")), 0) << "the typed name survives the new listing";
    EXPECT_EQ(page->mappingStates().at(rowOf(QStringLiteral("Renamed"))), 1);
    EXPECT_EQ(page->mappingStates().at(rowOf(QStringLiteral("Imported"))), 2);
    EXPECT_FALSE(readAll(userPath()).contains("Renamed")) << "nothing is written before Apply";

    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
    EXPECT_TRUE(page->apply_settings());
    const QByteArray written = readAll(userPath());
    EXPECT_TRUE(written.contains("map-name=\"Renamed\"")) << written.left(300).constData();
    EXPECT_TRUE(written.contains("description=\"Typed description\""));
    EXPECT_EQ(readAll(factoryPath()), factoryBefore);
    int announced = 0;
    // settings_changed may be emitted for several categories, so just the MIDI ones are counted,
    // and more than one is accepted.
    for (const QList<QVariant>& args : changed)
        announced += args.at(0).value<dj::SettingsCategory_enum>() == dj::SETTINGS_MIDI;
    EXPECT_GE(announced, 1);
}
