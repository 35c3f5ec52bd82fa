// The browser panel's stored state, focus and zoom, menus, analysis and file commands.
#include "BrowserFixture.h"

#include "browser/BrowserPrompts.h"
#include "browser/ExplorerTreeView.h"
#include "browser/SmartPlaylistEditor.h"
#include "browser/browser_view.h"
#include "core/AudioRecords.h"
#include "core/FileUtils.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/AnalizeDatabaseThread.h"
#include "dbase/LibraryDoubles.h"
#include "dbase/SqlConnections.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"
#include "dbase/models/EditBPMDialog.h"
#include "tools/names/NameTestSupport.h"
#include "view/skin/SkinPrompt.h"

#include "browser/CheckLibWidget.h"
#include "browser/RelocateWidget.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

using namespace dj;
using namespace dj::dbase;
using dj::view::browser_view;

// Three fields split by semicolons. The first picks the channel: "default" yields a panel that
// reports on channel 0, while other tests pass "2" for a panel that stays silent. The second is a
// font string whose point size, 9, is the base of the zoom test's arithmetic. The third is a
// colour.
const QString kDescriptor = QStringLiteral("default;Roboto,9,-1,5,50,0,0,0,0,0;#000000");

// Answers every menu and dialog at once and records what would have opened.
class RecordingPrompt : public dj::view::SkinPrompt
{
public:
    // Returning null is what QMenu::exec() gives when a menu is dismissed, so code that asks for a
    // menu carries on as if no entry had been picked and no popup loop blocks the test.
    QAction* execMenu(QMenu& menu, const QPoint&) override
    {
        menus << &menu;
        return nullptr;
    }
    // Records first and answers second. A dialog with a line edit is handed to typeNames() if
    // names are waiting; otherwise dialogAnswer decides. A name question that finds typedNames
    // empty is therefore cancelled by default, which is how the rename test gets its cancelled
    // case.
    int execDialog(QDialog& dialog) override
    {
        // The name comes from the meta object and carries the namespace if there is one, so
        // expected strings read "dj::dbase::EditBPMDialog" but plain "RenameDlg".
        dialogs << QString::fromLatin1(dialog.metaObject()->className());
        if (auto* tempo = qobject_cast<EditBPMDialog*>(&dialog))
            tempoShown << tempo->bpmField()->text();
        // The tempo editor may own a line edit too, so a test that opens it has to leave
        // typedNames empty to get dialogAnswer.
        if (auto* edit = dialog.findChild<QLineEdit*>(); edit && !typedNames.isEmpty())
            return typeNames(dialog, *edit);
        return dialogAnswer;
    }
    // Types each of typedNames into a name question and presses its default button, as a
    // user would, until the question closes; then cancels it. Boxes run in place are
    // answered and their texts kept.
    int typeNames(QDialog& dialog, QLineEdit& edit)
    {
        // The dialog is shown without exec(), so no nested event loop of its own runs here and the
        // loop below must pump events itself.
        dialog.show();
        // Each pass takes one name, so the loop ends at the latest when the list runs dry. If the
        // dialog accepts an early name, the later ones stay in typedNames and would be typed into
        // the next question.
        while (dialog.isVisible() && !typedNames.isEmpty()) {
            edit.clear();
            // insert() enters the text as an edit that the field can check, which the rename test
            // relies on: it types "new/ name" and expects the file to be called "new name.wav".
            edit.insert(typedNames.takeFirst());
            // Queued before the click because a message box run by the button's handler blocks
            // inside mouseClick(). The timer then fires in the box's own loop and accepts it;
            // posted afterwards it would never be reached. If no box opens, the timer fires in
            // processEvents() below, finds no QMessageBox and does nothing.
            QTimer::singleShot(0, [this] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    inPlace << box->text();
                    box->accept();
                }
            });
            // Clicking the default button, rather than calling accept(), runs the dialog's own
            // checks, which are what the refusal tests want to see.
            for (QPushButton* button : dialog.findChildren<QPushButton*>())
                if (button->isDefault())
                    QTest::mouseClick(button, Qt::LeftButton);
            QCoreApplication::processEvents();
            // Read after the events were processed, and only while the label is visible, so an
            // accepted name adds nothing to the list and a refused one adds its message once per
            // attempt.
            if (auto* message = dialog.findChild<QLabel*>(QStringLiteral("nameMessage")); message && message->isVisible())
                refused << message->text();
        }
        // Reached with the dialog still open when the names ran out before one was accepted.
        // Rejecting it makes result() report a cancel.
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }

    QList<QMenu*> menus;
    QStringList dialogs;
    // The tempo field's text as it stood when the editor opened, before any answer was given.
    QStringList tempoShown;
    // The answer for dialogs that get no typed name. Rejected by default, so a test that needs an
    // accepted dialog must say so.
    int dialogAnswer = QDialog::Rejected;
    // Consumed from the front. Fill it before the command that asks, since the question is
    // answered within that call.
    QStringList typedNames;
    // Texts of the message boxes that opened on top of a name question, in the order they were
    // accepted.
    QStringList inPlace;
    // Grows across questions, so a test that compares it a second time clears it first.
    QStringList refused; // what the name questions said under their field
};

class BrowserPanelCommandsTest : public quvara::test::BrowserFixture
{
protected:
    // The panel is built last so that its constructor already meets the doubles and the scripted
    // prompts.
    void SetUp() override
    {
        BrowserFixture::SetUp();
        doubles = std::make_unique<quvara::test::InstalledDoubles>();
        dj::view::SkinPrompt::install(&prompt);
        auto& prompts = dj::view::BrowserPrompts::instance();
        // Keeps the caption and start folder for the test to compare, and reads chosenFolder at
        // the time of the call. An empty chosenFolder, the initial state, plays the part of a
        // cancelled dialog.
        prompts.chooseFolder = [this](const QString& caption, const QString& start) {
            folderQuestions << QStringList {caption, start};
            return chosenFolder;
        };
        // Consent is the default so that commands run through. Tests about the question itself
        // replace this handler with one that counts or refuses.
        prompts.confirm = [](const QString&, const QString&) { return true; };
        prompts.inform = [](const QString&, const QString&) { };
        prompts.reveal = [this](const QString& path) { revealed << path; };
        // File operations ask through a handler of their own, separate from BrowserPrompts, so
        // both have to be answered here and both restored afterwards.
        FileUtils::setConfirmHandler([](const QString&, const QString&) { return true; });
        panel = makePanel(kDescriptor);
    }
    // The spies go before the panel they watch, and the panel goes before the prompts, doubles and
    // library, because closing it still writes its state to the browser settings. The base
    // TearDown() comes last: it waits for the global thread pool, then dismantles the library.
    void TearDown() override
    {
        actions.reset();
        errors.reset();
        panel.reset();
        FileUtils::setConfirmHandler(nullptr);
        dj::view::BrowserPrompts::reset();
        dj::view::SkinPrompt::install(nullptr);
        // Called for its side effect: boxes still queued are drained, so a later test that expects
        // an empty queue does not find this test's leftovers.
        quvara::test::takeQueuedBoxes();
        ModalDialogManager::release();
        global_settings.learnMode = 0;
        // Factories live in statics and the tests' lambdas capture locals by reference, so they
        // must not survive the test that set them.
        dj::view::SmartPlaylistEditor::maker() = nullptr;
        dj::view::ExplorerTreeView::rekordboxThreadFactory() = nullptr;
        SqlConnections::watchThread(nullptr);
        doubles.reset();
        BrowserFixture::TearDown();
    }
    // Builds a panel and moves both spies onto it, so afterwards actions and errors describe the
    // panel made last. Signals sent during construction are not recorded. With "panel =
    // makePanel(...)" the new panel is built before the old one is destroyed; a test that plants
    // stored settings therefore calls panel.reset() first, or the old panel's closing would write
    // after the new one had read.
    std::unique_ptr<browser_view> makePanel(const QString& descriptor)
    {
        actions.reset();
        errors.reset();
        auto made = std::make_unique<browser_view>(nullptr, descriptor);
        actions = std::make_unique<QSignalSpy>(made.get(), &browser_view::do_action);
        errors = std::make_unique<QSignalSpy>(made.get(), &browser_view::send_error);
        return made;
    }
    // Shows the tracks as a plain list (not an imported collection, which takes no menus).
    void showList(const QList<TrackPtr>& list)
    {
        panel->table()->UpdateView(QString(), CATEGORY(5), QVariant::fromValue(list));
    }
    // Library records whose tags were read, so analysis requests reach the service.
    QList<TrackPtr> stored(const QStringList& titles)
    {
        // The library is keyed by absolute path, the same string that the tests later give to
        // m_allTracksContainsKey().
        QList<TrackPtr> list = tracks(titles);
        for (const auto& t : list) {
            t->m_tagsRead = true;
            db()->m_allTracksInsert(t->getTag(ColAbsolutePath), t);
        }
        return list;
    }
    // Shows the tracks and selects the rows holding them.
    void showAndSelect(const QList<TrackPtr>& list, const QList<TrackPtr>& chosen)
    {
        // Rows are matched by record, not by path or title, so a second record of the same file is
        // not selected. Selecting adds to what is already selected and leaves the current row
        // alone: callers clear the selection first where leftovers would matter, and use
        // setCurrent() for commands that work on the current row.
        showList(list);
        auto* model = panel->table()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (chosen.contains(model->index(r, 0).data(kTrackRole).value<TrackPtr>()))
                panel->table()->selectionModel()->select(
                    model->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Makes the row holding this record the current one. If the list does not show the record, the
    // current row stays as it was.
    void setCurrent(const TrackPtr& track)
    {
        auto* model = panel->table()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data(kTrackRole).value<TrackPtr>() == track)
                panel->table()->setCurrentIndex(model->index(r, 0));
    }
    // The error travels as the third argument of send_error. The index must be below
    // errors->count(), so tests assert the count before they read a text.
    QString errorText(int i) const { return errors->at(i).at(2).value<UIDJError>().text; }
    // Picks one kind of action out of the recorded ones and returns the numbers they carried, in
    // sending order. In a recorded call, argument 0 is the action, 1 the channel and 2 the
    // control_value.
    QList<int> actionNumbers(UIActionEnum wanted) const
    {
        QList<int> out;
        for (const auto& call : *actions)
            if (call.at(0).value<UIActionEnum>() == wanted)
                out << int(call.at(2).value<control_value>().number);
        return out;
    }
    // One set per request, in the order the requests reached the scripted analysis. Being sets,
    // they compare equal whatever order the kinds were listed in.
    QList<QSet<AnalyzeType>> requestedKinds() const
    {
        QList<QSet<AnalyzeType>> out;
        for (const auto& request : doubles->analysis->requests)
            out << request.types;
        return out;
    }
    // A library of `total` tracks: the first `missing` are gone from the disk, the next
    // `unanalysed` exist but wait unanalysed in the hidden list, the rest are analysed.
    void fillCheckLibrary(int total, int unanalysed, int missing)
    {
        // With (1000, 40, 3), tracks 0 to 2 have no file, 3 to 42 have a file but no analysis, and
        // 43 to 999 are analysed. The hidden list receives the first 43 paths, missing ones
        // included, yet the check panel is expected to show 40 to analyse and 3 missing, so it
        // must tell the two groups apart.
        QList<QString> pending;
        for (int i = 0; i < total; ++i) {
            const QString path = i < missing ? musicFolder() + QString("/gone/%1.wav").arg(i)
                                             : makeFile(musicFolder() + QString("/lib/%1.wav").arg(i));
            auto t = track(path, {QString::number(i)});
            if (i >= missing + unanalysed)
                analysed(t);
            t->setTag(ColFileSize, "4");
            t->m_tagsRead = true;
            db()->m_allTracksInsert(path, t);
            if (i < missing + unanalysed)
                pending << path;
        }
        // The hidden list is found by its full path and reused if the library already has it. Its
        // name is the last segment of that path, so the list created here is found again under the
        // same path.
        InternalPlaylistPtr hidden = db()->getPlaylistByFullPath(getAllSongsUnalyzedPath());
        if (!hidden) {
            hidden = InternalPlaylistPtr::create(
                PLAYLIST_TYPE_UNANALYZED, "#", getAllSongsUnalyzedPath().section('/', -1), QString());
            db()->addPlaylist("#", hidden, false);
        }
        // Replaces the list's content, which makes the hidden list match the latest call.
        hidden->SetTracks(pending);
    }
    // Compares the whole text, mnemonic ampersand included, and looks at the menu's direct entries
    // without descending into submenus. Returns null when nothing matches.
    QAction* entry(QMenu* menu, const QString& text) const
    {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // A plain member, installed by address, so SkinPrompt must be told to drop it before the
    // fixture dies.
    RecordingPrompt prompt;
    std::unique_ptr<quvara::test::InstalledDoubles> doubles;
    std::unique_ptr<browser_view> panel;
    // Both spies follow the panel made last by makePanel(); a test that needs a second panel's
    // signals without losing these builds that panel directly and gives it a spy of its own.
    std::unique_ptr<QSignalSpy> actions;
    std::unique_ptr<QSignalSpy> errors;
    QString chosenFolder;
    // One entry per folder question: the caption first, the start folder second. An empty list
    // proves that a command gave up before asking.
    QList<QStringList> folderQuestions;
    QStringList revealed;
};

// Follows one panel through its whole life: the defaults it takes with nothing stored, the layout
// of its first showing, and what its destructor writes. The sizes are copied while the panel
// lives, since they are compared with the stored text after it is gone.
TEST_F(BrowserPanelCommandsTest, AFirstStartWritesItsDefaultsAndClosingStoresThePanelState)
{
    EXPECT_EQ(browser("global-search"), "1");
    EXPECT_EQ(panel->zoomLevel(), 4);
    // No stored sort: the panel sorts nothing, the list keeps the model's own title order.
    EXPECT_EQ(panel->table()->model()->getCurrentSortedIndicators(), SortIndicators({{ColTitle, Qt::AscendingOrder}}));
    // The first real width is shared 20 : 25 : 55, the category strip keeping its own width
    // (a panel as wide as the main window's); the track page takes no less than its tool row
    // needs for the crossfader and the headphone knobs.
    panel->resize(1880, 500);
    panel->show();
    QTest::qWait(10);
    const QList<int> sizes = panel->splitter()->sizes();
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_EQ(sizes[0], 50);
    // Tree and tracks split what the strip leaves in the ratio 25 to 55, that is 25/80 for the
    // tree. If 1830 pixels were left, the tree would get 571 and the track page 1259. The page's
    // own minimum wins when it is larger, and 3 pixels of tolerance absorb the splitter's
    // rounding.
    const int trackMinimum = panel->splitter()->widget(2)->minimumSizeHint().width();
    const int rest = sizes[1] + sizes[2];
    EXPECT_NEAR(double(sizes[2]), std::max(double(rest - rest * 25 / 80), double(trackMinimum)), 3.0)
        << sizes[1] << " : " << sizes[2] << ", the track page's minimum " << trackMinimum;
    panel->repeatAction()->setChecked(true);
    // Destroying the panel is what stores its state; the settings read below would not show these
    // values before this line.
    panel.reset();
    EXPECT_EQ(browser("browser-zoom"), "4");
    EXPECT_EQ(browser("browser-sizes"), QStringLiteral("%1 %2 %3").arg(sizes[0]).arg(sizes[1]).arg(sizes[2]));
    EXPECT_EQ(browser("sorted_column"), "0");
    // "0" is Qt::AscendingOrder, matching the title order seen above.
    EXPECT_EQ(browser("sort_order"), "0");
    EXPECT_EQ(browser("SEARCHBY_TITLE"), "1");
    for (const char* key : dj::searchByKeys)
        EXPECT_TRUE(browser(QString::fromLatin1(key)) == "1" || browser(QString::fromLatin1(key)) == "0") << key;
    EXPECT_EQ(browser("REPEAT"), "1");
}

// The stored text counts as a whole: one zero or one part that is no number discards all three
// sizes, even when the other two are usable. The failing cases put the bad part in the middle to
// show that the outer values are not kept.
TEST_F(BrowserPanelCommandsTest, StoredSplitterSizesAreRestoredOnlyWhenEveryPartIsANonZeroNumber)
{
    struct Case
    {
        const char* stored;
        bool restored;
    } cases[] = {{"50 200 1000", true}, {"50 0 1000", false}, {"250 0 700", false}, {"50 word 1000", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Closing the previous panel writes its own sizes, so it has to happen before the case's
        // text is stored; the other way round the text would be overwritten.
        panel.reset();
        setBrowser("browser-sizes", QString::fromLatin1(c.stored));
        panel = makePanel(kDescriptor);
        // Wide enough for the tool row's crossfader and headphone controls.
        panel->resize(1293, 500);
        panel->show();
        QTest::qWait(10);
        const QList<int> sizes = panel->splitter()->sizes();
        // For a refused text, it is enough that the sizes differ from the stored ones; the default
        // layout itself is checked in the first-start test.
        EXPECT_EQ(sizes == QList<int>({50, 200, 1000}), c.restored);
    }
}

// Storing the collapsed column as 0 would make the next start refuse the whole text, as the
// previous test shows, and lose the track page's width with it. Writing 20 keeps all three parts
// non-zero.
TEST_F(BrowserPanelCommandsTest, ACollapsedSectionIsStoredAsTwentySoTheNextStartKeepsTheSizes)
{
    panel->resize(1400, 500);
    panel->show();
    QTest::qWait(10);
    panel->splitter()->setSizes({50, 0, 1000});
    ASSERT_EQ(panel->splitter()->sizes().value(1), 0);
    panel.reset();
    const QStringList stored = browser("browser-sizes").split(' ');
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[1], "20");
    panel = makePanel(kDescriptor);
    panel->resize(1400, 500);
    panel->show();
    QTest::qWait(10);
    // The tree column cannot be narrower than its own minimum; the track page keeps its
    // stored width instead of falling back to the 55 % of the stretch factors.
    EXPECT_GT(panel->splitter()->sizes().value(1), 0);
    // The track page may come back a little narrower, because the tree column reopens at its
    // minimum rather than at 20 pixels and takes the difference from it. The 60 pixels allow for
    // that.
    EXPECT_GT(panel->splitter()->sizes().value(2), stored[2].toInt() - 60);
}

// One focus change sends two numbers: 0 and 2 for the track table, 1 and 1 for the tree, and again
// 1 and 1 for the categories. Three changes thus give the six numbers compared here.
TEST_F(BrowserPanelCommandsTest, FocusIsReportedInPairsOnChannelZeroOnly)
{
    actions->clear();
    panel->FocusChanged(BROWSER_FOCUS_TRACKS);
    panel->FocusChanged(BROWSER_FOCUS_TREE);
    panel->FocusChanged(BROWSER_FOCUS_CATEGORIES);
    EXPECT_EQ(actionNumbers(UIActionEnum::browser_folder_files), QList<int>({0, 2, 1, 1, 1, 1}));
    for (const auto& call : *actions)
        EXPECT_EQ(call.at(1).toInt(), 0);
    EXPECT_TRUE(panel->isNoFocus());

    // While the mapping editor learns, the report goes to it instead.
    actions->clear();
    QSignalSpy learned(&global_settings, &app_settings::control_learned);
    // Learn mode is a global that other tests would see, so it is switched off right after the one
    // call that needs it; TearDown() clears it again in case the test stops in between.
    global_settings.learnMode = 1;
    panel->FocusChanged(BROWSER_FOCUS_TRACKS);
    global_settings.learnMode = 0;
    EXPECT_EQ(actions->count(), 0);
    QList<int> learnedNumbers;
    for (const auto& call : learned)
        learnedNumbers << int(call.at(2).value<control_value>().number);
    EXPECT_EQ(learnedNumbers, QList<int>({0, 2}));

    // Built without makePanel(), which would have moved the fixture's spies over to it.
    auto other = std::make_unique<browser_view>(nullptr, QStringLiteral("2;Roboto,9,-1,5,50,0,0,0,0,0;#000000"));
    QSignalSpy otherActions(other.get(), &browser_view::do_action);
    other->FocusChanged(BROWSER_FOCUS_TRACKS);
    EXPECT_EQ(otherActions.count(), 0);
}

// A letter typed while the tree has the focus, which the tree leaves unused, once went from
// the tree to the panel and back without end until the stack ran out.
TEST_F(BrowserPanelCommandsTest, AKeyTheTreeLeavesUnusedEndsInThePanel)
{
    panel->resize(1400, 500);
    panel->show();
    QTest::qWait(10);
    panel->FocusChanged(BROWSER_FOCUS_TREE);
    panel->tree()->setFocus();
    for (const Qt::Key key : {Qt::Key_F, Qt::Key_I, Qt::Key_Space, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QKeySequence(key).toString().toLower());
        // The same event goes in by both doors, first through the tree and then straight into the
        // panel, since a loop between the two could start at either end.
        QCoreApplication::sendEvent(panel->tree(), &press);
        panel->sendKeyPressedEvent(&press);
    }
    // Getting here is the result. Endless recursion would end the process instead of failing an
    // expectation.
    SUCCEED() << "no endless hand-over";
}

// Checks the pure row-height mapping first, then the live table at its starting zoom, then both
// ends of the range, and last what a stored zoom outside that range turns into.
TEST_F(BrowserPanelCommandsTest, ZoomScalesRowsAndFontsWithinItsRange)
{
    struct Case
    {
        int zoom;
        int rowHeight;
    } cases[] = {{4, 36}, {5, 40}, {3, 32}, {0, 24}, {8, 53}, {-5, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(browser_view::rowHeightForZoom(c.zoom), c.rowHeight);
    }
    // The font grows by 10 % per zoom step: at zoom 4 the factor is 1.1 to the power of 4, or
    // 1.4641, so the descriptor's 9 points become about 13.18.
    EXPECT_NEAR(panel->table()->font().pointSizeF(), 9 * 1.4641, 0.01);
    EXPECT_EQ(panel->table()->verticalHeader()->defaultSectionSize(), 36);
    // Six steps up from 4 would be 10, but the zoom stops at 8.
    for (int i = 0; i < 6; ++i)
        panel->IncreaseTrackListFont();
    EXPECT_EQ(panel->zoomLevel(), 8);
    EXPECT_EQ(panel->table()->verticalHeader()->defaultSectionSize(), 53);
    // Twenty steps down from 8 would be -12, but the zoom stops at -5.
    for (int i = 0; i < 20; ++i)
        panel->DecreaseTrackListFont();
    EXPECT_EQ(panel->zoomLevel(), -5);
    EXPECT_EQ(panel->table()->verticalHeader()->defaultSectionSize(), 14);

    panel.reset();
    // A stored zoom that is no number or lies outside -5 to 8 is dropped for the default 4, not
    // pulled to the nearest end: "12" gives 4, not 8. The panels here last for one statement and
    // store their own zoom when they close, so each pass has to write its text anew.
    for (const char* stored : {"word", "12", "-9"}) {
        setBrowser("browser-zoom", QString::fromLatin1(stored));
        EXPECT_EQ(makePanel(kDescriptor)->zoomLevel(), 4) << stored;
    }
}

// prepareTrackMenu() returns the menu that fits, or null for none, without opening it, so the
// entries can be examined directly. The menu depends both on what the selected rows are and on the
// tree category passed in.
TEST_F(BrowserPanelCommandsTest, TheTrackMenuFollowsTheSelectionsKindAndTheTreeCategory)
{
    auto local = tracks({"a", "b"});
    auto pack = track(makeFile(musicFolder() + "/kit.DJS"), {"kit"});
    pack->setTag(ColFileType, "DJS");
    auto soundcloud = track("SOUNDCLOUD://tracks/1", {"sc"});
    auto tidal = track("TIDAL://tracks/2", {"td"});
    QList<TrackPtr> beatport;
    for (int n = 1; n <= 3; ++n)
        beatport << track(QStringLiteral("BEATPORT://%1").arg(n), {QStringLiteral("bp%1").arg(n)});
    beatport[2]->setTag(Column(31), "8");

    // A single sample pack in an otherwise local selection is enough to switch Copy and Move off
    // for the whole selection.
    showAndSelect(local + QList<TrackPtr> {pack}, local + QList<TrackPtr> {pack});
    EXPECT_EQ(panel->prepareTrackMenu(CAT_ALL_SONGS), panel->tracksMenu());
    EXPECT_FALSE(entry(panel->fileOperationsMenu(), "&Copy to")->isEnabled());
    EXPECT_FALSE(entry(panel->fileOperationsMenu(), "&Move to")->isEnabled());
    // In the demo category the delete entry is hidden, whereas the copy and move entries above
    // stay visible but disabled.
    panel->prepareTrackMenu(CAT_DEMO_SONGS);
    EXPECT_FALSE(entry(panel->fileOperationsMenu(), "&Delete from disk")->isVisible());

    // showAndSelect() only adds rows, so the selection is emptied before the next kind of track is
    // tried.
    panel->table()->clearSelection();
    showAndSelect({soundcloud, tidal}, {soundcloud, tidal});
    // Rows from two different streaming services together get no menu at all.
    EXPECT_EQ(panel->prepareTrackMenu(CAT_ALL_SONGS), nullptr);

    panel->table()->clearSelection();
    showAndSelect(beatport, beatport);
    EXPECT_EQ(panel->prepareTrackMenu(CAT_BEATPORT_OFFLINE), panel->beatportMenu());
    const QStringList texts = {panel->beatportMenu()->actions().value(0)->text(), panel->beatportMenu()->actions().value(1)->text()};
    EXPECT_EQ(texts, QStringList({"Remove from Offline Library", "Remove from cart"}));

    panel->table()->clearSelection();
    EXPECT_EQ(panel->prepareTrackMenu(CAT_ALL_SONGS), nullptr);
}

TEST_F(BrowserPanelCommandsTest, AnalyzeEntriesAskForTheirKindsAndManualEditOpensTheTempoEditor)
{
    auto list = stored({"a", "b", "c"});
    list[2] = analysed(list[2]);
    showList(list);
    // The menu entries act on the selection and Manual Edit on the current row, so both are
    // pointed at the same track and whatever was chosen before is dropped.
    auto choose = [&](const TrackPtr& t) {
        panel->table()->clearSelection();
        setCurrent(t);
        panel->table()->selectionModel()->select(
            panel->table()->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    choose(list[0]);
    entry(panel->analyzeMenu(), "&All")->trigger();
    choose(list[1]);
    entry(panel->analyzeMenu(), "&Energy")->trigger();
    // What "&All" must ask for. The second request, from "&Energy", holds danceability alone.
    const QSet<AnalyzeType> all {ANALYZE_BEATS, ANALYZE_KEY, ANALYZE_SECTIONS, ANALYZE_DANCEABILITY, ANALYZE_LOUDNESS,
        ANALYZE_WAVEFORM};
    EXPECT_EQ(requestedKinds(), QList<QSet<AnalyzeType>>({all, {ANALYZE_DANCEABILITY}}));
    // Clearing asks for no analysis: the stored results go.
    choose(list[2]);
    entry(panel->analyzeMenu(), "Clear &Data")->trigger();
    EXPECT_EQ(requestedKinds().size(), 2);
    EXPECT_TRUE(list[2]->m_waveform.isEmpty());

    // The tempo editor opens on the current row's track.
    list[2]->setTag(ColBpm, "128.5");
    // The default answer of the prompt cancels the editor. The test only wants to know which
    // dialog opened and which tempo it showed.
    entry(panel->analyzeMenu(), "&Manual Edit")->trigger();
    EXPECT_EQ(prompt.dialogs, QStringList({"dj::dbase::EditBPMDialog"}));
    ASSERT_EQ(prompt.tempoShown.size(), 1);
    // A prefix is compared so that the number of decimals in the field does not matter.
    EXPECT_TRUE(prompt.tempoShown[0].startsWith("128.5")) << prompt.tempoShown[0].toStdString();
}

// Six rows, four kinds of outcome: two local files become two analysis requests, the Tidal row and
// the numeric Beatport row go out as one signal each, and the two unusable rows start nothing. One
// browser error is expected for the whole run.
TEST_F(BrowserPanelCommandsTest, ReanalysisRequestsLocalRowsAtOnceAndHandsStreamingRowsToTheirServices)
{
    auto list = stored({"a", "b"});
    list << track("TIDAL://tracks/7", {"t"}) << track("BEATPORT://12345", {"bp"}) << track("BEATPORT://abc", {"bad"})
         << track(musicFolder() + "/gone.wav", {"gone"});
    showList(list);
    QSignalSpy tidal(panel.get(), &browser_view::getTidalMedia);
    QSignalSpy beatport(panel.get(), &browser_view::getBeatportMedia);
    panel->ReAnalyzeBPM({ANALYZE_BEATS});
    EXPECT_EQ(requestedKinds(), QList<QSet<AnalyzeType>>({{ANALYZE_BEATS}, {ANALYZE_BEATS}}));
    EXPECT_EQ(panel->analysisQueue().size(), 2);
    ASSERT_EQ(tidal.count(), 1);
    // Tidal receives the complete path, while Beatport receives the number taken out of it.
    EXPECT_EQ(tidal.at(0).at(0).toString(), "TIDAL://tracks/7");
    // A store path without a numeric id requests nothing (never track 0).
    ASSERT_EQ(beatport.count(), 1);
    EXPECT_EQ(beatport.at(0).at(0).toLongLong(), 12345);
    ASSERT_EQ(actionNumbers(UIActionEnum::browser_error).size(), 1);

    // The library walks the queue one track at a time; past its end nothing is asked.
    panel->receieve_analyze_track_message();
    EXPECT_TRUE(panel->analysisRequested());
    const qsizetype asked = doubles->analysis->requests.size();
    panel->receieve_analyze_track_message();
    EXPECT_EQ(doubles->analysis->requests.size(), asked);
}

// A delete that half succeeds must leave the library in step with the disk: the trashed file
// vanishes from both the library map and the channel's list, while the one that stayed keeps its
// place in both.
TEST_F(BrowserPanelCommandsTest, DeletingToTheTrashForgetsOnlyTheFilesThatWent)
{
    auto list = tracks({"gone", "stays"});
    // A file the Trash cannot take: it lives on a file system with no Trash of its own.
    list[1]->setTag(ColAbsolutePath, QStringLiteral("/proc/version"));
    for (const auto& t : list)
        db()->m_allTracksInsert(t->getTag(ColAbsolutePath), t);
    db()->setChannelTracks(list, 0);
    showAndSelect(list, list);
    panel->deleteFromDisk(CAT_ALL_SONGS);
    EXPECT_FALSE(QFileInfo::exists(musicFolder() + "/gone.wav"));
    EXPECT_FALSE(db()->m_allTracksContainsKey(musicFolder() + "/gone.wav"));
    EXPECT_TRUE(db()->m_allTracksContainsKey("/proc/version"));
    EXPECT_EQ(db()->getChannelTracks(0), QList<TrackPtr>({list[1]}));
    // The file that could not go must not be left selected. An empty selection passes as well.
    for (const QModelIndex& index : panel->table()->GetSelectedIndexes())
        EXPECT_NE(index.data(kPathRole).toString(), "/proc/version");
}

// Deleting a pack trashes the folder around its file, so the place of that folder is decisive. A
// pack lying directly in the library root would take every other kit with it, and a path outside
// the library must not count as inside.
TEST_F(BrowserPanelCommandsTest, OnlyAPackFolderBelowThePackLibraryIsTrashed)
{
    const QString packs = get_sample_pack_directory();
    const QString inPack = makeFile(packs + "/House Kit/kit.djs");
    makeFile(packs + "/House Kit/kick.wav");
    const QString inRoot = makeFile(packs + "/loose.djs");
    makeFile(packs + "/Other Kit/snare.wav");
    // The library's absolute path appears in the middle of this one. A test for "contains" would
    // accept it; only a comparison from the start of the path refuses it.
    const QString lookalike = makeFile(QDir::homePath() + "/elsewhere" + packs + "/fake/evil.djs");
    // A library record for a file inside the kit, to show further down that trashing the folder
    // also forgets the tracks it held.
    db()->m_allTracksInsert(packs + "/House Kit/kick.wav", track(packs + "/House Kit/kick.wav", {"kick"}));

    auto root = track(inRoot, {"root"});
    auto fake = track(lookalike, {"fake"});
    showAndSelect({root, fake}, {root, fake});
    panel->deleteFromDisk(CAT_SAMPLE_PACKS);
    EXPECT_TRUE(QFileInfo::exists(inRoot));
    EXPECT_TRUE(QFileInfo::exists(packs + "/Other Kit/snare.wav"));
    EXPECT_TRUE(QFileInfo::exists(lookalike));
    // Two refused packs in one command produce a single error.
    ASSERT_EQ(errors->count(), 1);
    EXPECT_EQ(errorText(0), "Error deleting file");

    auto kit = track(inPack, {"kit"});
    showAndSelect({kit}, {kit});
    panel->deleteFromDisk(CAT_SAMPLE_PACKS);
    EXPECT_FALSE(QFileInfo::exists(packs + "/House Kit"));
    EXPECT_TRUE(QFileInfo::exists(packs + "/Other Kit/snare.wav"));
    EXPECT_FALSE(db()->m_allTracksContainsKey(packs + "/House Kit/kick.wav"));
    // Still the one error from before: the valid pack was trashed without a new one.
    EXPECT_EQ(errors->count(), 1);
}

TEST_F(BrowserPanelCommandsTest, OfflineCopiesAreRemovedOnlyForPlainTidalTrackNumbers)
{
    const QString offline = get_user_directory() + "/Offline";
    makeFile(offline + "/123");
    const QString outside = makeFile(get_user_directory() + "/x");
    EXPECT_EQ(browser_view::removeTidalOfflineCopies(
                  {"TIDAL://tracks/../../x", "TIDAL://tracks/../x", "TIDAL://tracks/12a", "TIDAL://tracks/123"}),
        1);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(offline + "/123"));
}

// One file of three cannot move because its name is taken in the target. The other two must still
// arrive with their track tags and library keys updated, the blocked one must stay where it was,
// and the file already in the target must keep its content.
TEST_F(BrowserPanelCommandsTest, MovingRecordsEveryFileThatMovedAndNamesTheOneThatCouldNot)
{
    auto list = tracks({"one", "two", "three"});
    for (const auto& t : list)
        db()->m_allTracksInsert(t->getTag(ColAbsolutePath), t);
    db()->setChannelTracks(list, 0);
    chosenFolder = QDir::homePath() + "/Target/";
    const QString clash = makeFile(QDir::homePath() + "/Target/two.wav");
    QFile file(clash);
    // Opening for writing empties the file, so its content is exactly the text compared at the
    // end.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("another file");
    file.close();
    showAndSelect(list, list);
    panel->MoveToFile();
    ASSERT_EQ(folderQuestions.size(), 1);
    EXPECT_EQ(folderQuestions[0][0], "Move to");
    EXPECT_EQ(list[0]->getTag(ColAbsolutePath), QDir::homePath() + "/Target/one.wav");
    EXPECT_EQ(list[2]->getTag(ColAbsolutePath), QDir::homePath() + "/Target/three.wav");
    EXPECT_TRUE(QFileInfo::exists(musicFolder() + "/two.wav"));
    EXPECT_TRUE(db()->m_allTracksContainsKey(QDir::homePath() + "/Target/one.wav"));
    EXPECT_TRUE(db()->m_allTracksContainsKey(QDir::homePath() + "/Target/three.wav"));
    ASSERT_EQ(errors->count(), 1);
    // Just the file name is reported, not its path, and a single error covers the run.
    EXPECT_EQ(errorText(0), "Could not move two.wav");
    QFile kept(clash);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "another file");
}

// The library is keyed by path text. Joining "/Copies/" and "/solo.wav" carelessly gives
// "/Copies//solo.wav", which opens the same file on disk but is a different key, so later lookups
// by the normal path would miss the record.
TEST_F(BrowserPanelCommandsTest, CopyingOneTrackIntoAFolderEndingInASlashStoresOneSeparator)
{
    auto list = tracks({"solo"});
    showList(list);
    setCurrent(list[0]);
    chosenFolder = QDir::homePath() + "/Copies/";
    // The folder chooser is scripted, so the folder it would have returned has to be created by
    // hand.
    QDir().mkpath(chosenFolder);
    panel->CopyToFile();
    EXPECT_TRUE(QFileInfo::exists(QDir::homePath() + "/Copies/solo.wav"));
    EXPECT_TRUE(db()->m_allTracksContainsKey(QDir::homePath() + "/Copies/solo.wav"));
    EXPECT_FALSE(db()->m_allTracksContainsKey(QDir::homePath() + "/Copies//solo.wav"));
}

TEST_F(BrowserPanelCommandsTest, RevealHandsTheFileToTheLauncherOrSaysWhyNot)
{
    auto list = tracks({"here"});
    list << track(musicFolder() + "/gone \"quoted\".wav", {"gone"});
    showList(list);
    // No row is current yet, which yields the first error, "File not found". The two later calls
    // cover an existing file and a missing one.
    panel->OpenInExplorer();
    setCurrent(list[0]);
    panel->OpenInExplorer();
    setCurrent(list[1]);
    panel->OpenInExplorer();
    // A single entry: the missing file was reported and never handed on. The quotes in its name
    // have to come through unchanged in the message.
    EXPECT_EQ(revealed, QStringList({list[0]->getTag(ColAbsolutePath)}));
    ASSERT_EQ(errors->count(), 2);
    EXPECT_EQ(errorText(0), "File not found");
    EXPECT_EQ(errorText(1), QStringLiteral("File %1 does not exist. Please relocate.").arg(list[1]->getTag(ColAbsolutePath)));
}

TEST_F(BrowserPanelCommandsTest, ImportFolderStartsInTheMusicFolder)
{
    // chosenFolder is empty, so the question is cancelled and only its start folder is of
    // interest.
    panel->import_folder();
    ASSERT_EQ(folderQuestions.size(), 1);
    EXPECT_EQ(folderQuestions[0][1], FileUtils::getMusicDir());
}

TEST_F(BrowserPanelCommandsTest, TwoPanelsMirrorRepeatAndAFavouriteRemovalWithoutWritingTheLibraryAgain)
{
    const QString folder = QDir::homePath() + "/Music/Favourite";
    QDir().mkpath(folder);
    // The favourite has to be in the library before the panels are made, which is why the
    // fixture's panel is replaced here as well.
    db()->AddFavoriteFolder(folder, "Favourite");
    panel = makePanel(kDescriptor);
    auto other = makePanel(kDescriptor);
    // The hub hands every panel's actions to every panel.
    for (browser_view* from : {panel.get(), other.get()})
        for (browser_view* to : {panel.get(), other.get()})
            QObject::connect(from, &browser_view::do_action, to, &browser_view::received_ui_action);

    panel->repeatAction()->trigger();
    EXPECT_TRUE(other->repeatAction()->isChecked());
    EXPECT_TRUE(panel->repeatAction()->isChecked());

    // Looks the node up afresh in the given panel's model and returns an invalid index when it is
    // gone, so the same lambda serves before and after the removal.
    auto favouriteIn = [&](browser_view& view) -> QModelIndex {
        BrowserModel* model = view.tree()->browserModel();
        BrowserTreeItem* favorites = model->GetBrowserItemForCategory(CAT_FAVORITES);
        if (!favorites)
            return {};
        const QModelIndex parent = model->indexOf(favorites);
        for (int r = 0; r < model->rowCount(parent); ++r)
            if (model->index(r, 0, parent).data(kNodeCategoryRole).toInt() == CAT_FAVORITE_FOLDER)
                return model->index(r, 0, parent);
        return {};
    };
    const QModelIndex mine = favouriteIn(*panel);
    ASSERT_TRUE(mine.isValid());
    ASSERT_TRUE(favouriteIn(*other).isValid());
    const qsizetype writes = doubles->workers->saved.size();
    int questions = 0;
    // Counts the question and agrees to it, since the incremented counter is above zero. An
    // unwanted question thus shows up in the count without also blocking the removal.
    dj::view::BrowserPrompts::instance().confirm = [&](const QString&, const QString&) { return ++questions > 0; };
    dj::view::ExplorerTreeView::prompts().runBox = [&](QMessageBox&) -> QAbstractButton* {
        ++questions;
        return nullptr;
    };
    // With false as second argument the node leaves the trees of both panels, yet nobody is asked,
    // no save is started and the library still holds the favourite.
    panel->deleteTreeItem(mine, false);
    // The runBox lambda captures a local counter, so it is removed before that counter goes out of
    // scope.
    dj::view::ExplorerTreeView::resetPrompts();
    EXPECT_EQ(questions, 0);
    EXPECT_FALSE(favouriteIn(*other).isValid());
    EXPECT_EQ(doubles->workers->saved.size(), writes);
    EXPECT_FALSE(db()->GetFavoriteFolderByPath(folder).path.isEmpty());
    other.reset();
}

} // namespace

namespace {

// Three requests, three messages. The first two name something that is no existing file and end
// there; the third is a real file without cues, so it joins the waiting list and an analysis of
// every kind is started for it.
TEST_F(BrowserPanelCommandsTest, AutomaticCuesWaitForTheAnalysisOfAnUnanalysedTrack)
{
    auto list = stored({"fresh"});
    const QString path = list[0]->getTag(ColAbsolutePath);
    panel->AutoCueTrack("beatport://12", true);
    panel->AutoCueTrack(musicFolder() + "/gone.wav", true);
    panel->AutoCueTrack(path, true);
    QStringList texts;
    for (const auto& call : *actions)
        if (call.at(0).value<UIActionEnum>() == UIActionEnum::browser_error)
            texts << call.at(2).value<control_value>().text;
    EXPECT_EQ(texts, QStringList({"File beatport://12 does not exist. Please relocate.",
                         QStringLiteral("File %1 does not exist. Please relocate.").arg(musicFolder() + "/gone.wav"),
                         "No CUE found. We start the analyze."}));
    EXPECT_EQ(panel->autoCueWaiting(), QStringList({path}));
    ASSERT_FALSE(doubles->analysis->requests.isEmpty());
    EXPECT_EQ(doubles->analysis->requests.last().types, browser_view::allAnalysisKinds());

    // The finished analysis takes the track off the waiting list and asks for its cues again.
    AudioAnalyzeData progress;
    // With kind 1 the track goes on waiting; with kind 2, used below, the analysis counts as
    // finished.
    progress.kind = 1;
    progress.path = path;
    panel->received_audio_property_changed(AUDIO_ANALYZE_MESSAGE, 1, QVariant::fromValue(progress));
    EXPECT_EQ(panel->autoCueWaiting().size(), 1);
    AudioAnalyzeData done = progress;
    done.kind = 2;
    const qsizetype before = actions->count();
    panel->received_audio_property_changed(AUDIO_ANALYZE_MESSAGE, 1, QVariant::fromValue(done));
    // Still no cues in this scripted library: the panel asked again and waits once more.
    ASSERT_EQ(actions->count(), before + 1);
    EXPECT_EQ(actions->last().at(2).value<control_value>().text, "No CUE found. We start the analyze.");
    EXPECT_EQ(panel->autoCueWaiting(), QStringList({path}));
}

TEST_F(BrowserPanelCommandsTest, CheckLibraryShowsThePanelWithItsCountsAndRunsItsJobs)
{
    fillCheckLibrary(1000, 40, 3);
    panel->checkLib();
    auto* check = panel->checkLibWidget();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(panel->pages()->currentWidget(), check);
    const auto& ui = check->form();
    // Waits for two things, the job thread's end and the appearance of the count, because the
    // thread can stop before its result has been shown. isVisibleTo() asks about the label
    // relative to the check panel, so the browser window itself need not be on screen.
    const auto idle = [&] {
        return QTest::qWaitFor([&] { return !check->jobThread()->isRunning() && ui.label_33->isVisibleTo(check); },
            30000);
    };
    ASSERT_TRUE(idle());
    EXPECT_EQ(ui.label_33->text(), "1000");
    EXPECT_EQ(ui.label_11->text(), "40");
    EXPECT_EQ(ui.label_22->text(), "3");
    EXPECT_TRUE(ui.checkAnalize->isEnabled() && ui.checkRemove->isEnabled() && ui.checkRelocate->isEnabled());
    // The panel says which tracks are missing, and where they were when pointed at.
    EXPECT_TRUE(ui.status->isVisibleTo(check));
    QStringList named = ui.status->text().remove("Missing: ").split(", ");
    // The order in which missing tracks are listed is not fixed, so the names are sorted before
    // they are compared.
    named.sort();
    EXPECT_EQ(named, QStringList({"0.wav", "1.wav", "2.wav"})) << ui.status->text().toStdString();
    EXPECT_TRUE(ui.label_22->toolTip().contains(musicFolder() + "/gone/2.wav")) << ui.label_22->toolTip().toStdString();

    // Checking again reuses the one panel.
    const int pages = panel->pages()->count();
    panel->checkLib();
    ASSERT_TRUE(idle());
    EXPECT_EQ(panel->checkLibWidget(), check);
    EXPECT_EQ(panel->pages()->count(), pages);

    // Cancelled dialogs start nothing.
    chosenFolder.clear();
    check->checkRelocateClicked();
    panel->import_lib();
    EXPECT_FALSE(check->jobThread()->isRunning());
    EXPECT_TRUE(ui.checkRelocate->isEnabled());
    EXPECT_EQ(ui.label_22->text(), "3");

    // Two of the three missing files are under the chosen folder.
    const QString moved = QDir::homePath() + "/moved";
    // One file lies in a subfolder and one directly in the chosen folder, so the search has to go
    // down the tree. 2.wav is nowhere to be found, which leaves 1 of the 3 missing.
    makeFile(moved + "/deep/0.wav");
    makeFile(moved + "/1.wav");
    chosenFolder = moved;
    check->checkRelocateClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !check->jobThread()->isRunning() && ui.status->isVisibleTo(check); },
        30000));
    // Lets results that the finished job has queued for the user interface arrive before the
    // labels are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.label_22->text(), "1");
    EXPECT_EQ(ui.status->text(), "Succeeded to relocate 2 track(s)");

    check->checkRemoveClicked();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !check->jobThread()->isRunning() && ui.busylabel->text().contains("removed"); }, 30000));
    EXPECT_EQ(ui.busylabel->text(), "1 missing file(s) removed.");
    // With no missing file left, neither removing nor relocating has anything to work on.
    EXPECT_FALSE(ui.checkRemove->isEnabled());
    EXPECT_FALSE(ui.checkRelocate->isEnabled());

    // The back button's way out shows the track page again.
    QSignalSpy back(check, &dj::view::CheckLibWidget::back);
    check->CloseCheckLibPanel();
    EXPECT_EQ(back.size(), 1);
    EXPECT_NE(panel->pages()->currentWidget(), check);
}

// Takes the panel through three states: an empty library with nothing to do, an analysis cut short
// by closing the panel, and the same analysis run to its end followed by the removal of the
// missing files.
TEST_F(BrowserPanelCommandsTest, CheckPanelJobsReportTheirEndAndClosingStopsARunningOne)
{
    // An empty library: nothing to analyse or to find, so no button.
    panel->checkLib();
    auto* check = panel->checkLibWidget();
    ASSERT_NE(check, nullptr);
    const auto& ui = check->form();
    const auto counted = [&] {
        return QTest::qWaitFor(
            [&] { return !check->jobThread()->isRunning() && ui.label_33->isVisibleTo(check); }, 30000);
    };
    ASSERT_TRUE(counted());
    EXPECT_EQ(ui.label_11->text(), "0");
    EXPECT_EQ(ui.label_22->text(), "0");
    EXPECT_FALSE(ui.checkAnalize->isEnabled() || ui.checkRemove->isEnabled() || ui.checkRelocate->isEnabled());

    // 3 missing, 40 unanalysed and 7 analysed tracks.
    fillCheckLibrary(50, 40, 3);
    panel->checkLib();
    ASSERT_TRUE(counted());
    ASSERT_EQ(ui.label_11->text(), "40");

    // The scripted analysis never finishes by itself: closing the panel must end the job.
    auto& analysis = *doubles->analysis;
    // The job runs on its own thread and adds requests while the test counts them, so the count is
    // taken under the service's mutex.
    const auto queued = [&] {
        QMutexLocker lock(&analysis.mutex);
        return analysis.requests.size();
    };
    check->checkAnalizeClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued() >= 40; }, 30000));
    EXPECT_TRUE(check->jobThread()->isRunning());
    QSignalSpy back(check, &dj::view::CheckLibWidget::back);
    check->CloseCheckLibPanel();
    // No waiting here: by the time CloseCheckLibPanel() returns, the thread has to be stopped and
    // the library's job flag cleared. A flag left behind would show in the line below.
    EXPECT_FALSE(check->jobThread()->isRunning());
    EXPECT_FALSE(db()->JobStarted());
    EXPECT_EQ(back.size(), 1);
    EXPECT_NE(panel->pages()->currentWidget(), check);

    // Again, this time with the workers finishing.
    panel->checkLib();
    ASSERT_TRUE(counted());
    ASSERT_EQ(ui.label_11->text(), "40");
    // The scripted service keeps the requests of the aborted run, so the second run is measured
    // from this count rather than from zero.
    const qsizetype before = queued();
    check->checkAnalizeClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued() >= before + 40; }, 30000));
    // Starting the scripted workers is what lets the waiting job finish. as_const() keeps the loop
    // from detaching the shared list.
    for (auto* worker : std::as_const(analysis.workers))
        worker->start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !check->jobThread()->isRunning() && ui.busylabel->text().startsWith("Analysis done"); }, 30000));
    EXPECT_EQ(ui.busylabel->text(), "Analysis done. 40 file checked");
    EXPECT_FALSE(ui.checkAnalize->isEnabled());
    EXPECT_TRUE(ui.checkRemove->isEnabled());

    check->checkRemoveClicked();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !check->jobThread()->isRunning() && ui.busylabel->text().contains("removed"); }, 30000));
    EXPECT_EQ(ui.busylabel->text(), "3 missing file(s) removed.");
    // 50 tracks less the 3 that had no file.
    EXPECT_EQ(db()->m_allTracksSize(), 47);
}

TEST_F(BrowserPanelCommandsTest, CheckPanelProgressFollowsItsJob)
{
    stored({"a", "b"});
    panel->checkLib();
    auto* check = panel->checkLibWidget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !check->jobThread()->isRunning(); }, 30000));
    QCoreApplication::processEvents();
    const auto& ui = check->form();
    // Re-analysis: the bar shows the average over the library's tracks.
    check->ReanalyzeLib();
    check->StopJobAndReset();
    QCoreApplication::processEvents();
    check->jobThread()->m_job = JOB_REANALYZE_LIBRARY;
    ASSERT_EQ(db()->m_allTracksSize(), 2);
    // Progress is kept per track, and a later value replaces the earlier one. After "a" reaches
    // 100 with the other track at 0, the average over two tracks is 50; adding both reports up
    // would have given 75.
    check->updatePB("a", 50);
    check->updatePB("a", 100);
    EXPECT_EQ(ui.progressBar->value(), 50);
    check->jobThread()->m_job = JOB_RELOCATE;
    ui.progressBar->setValue(60);
    // A value of -2 brings a text instead of progress: the bar, put at 60 just before, falls back
    // to 0 and the text appears as the status.
    check->updatePB("Searching ... 3 folders found.", -2);
    EXPECT_EQ(ui.progressBar->value(), 0);
    EXPECT_EQ(ui.status->text(), "Searching ... 3 folders found.");
}

TEST_F(BrowserPanelCommandsTest, RelocateMovesTheSelectedMissingTracks)
{
    auto list = stored({"here", "gone"});
    const QString old = list[1]->getTag(ColAbsolutePath);
    const QString moved = QDir::homePath() + "/elsewhere/" + QFileInfo(old).fileName();
    makeFile(moved);
    // Deleting the original makes the second track missing, while a file of the same name waits
    // under another folder.
    QFile::remove(old);
    list[1]->setTag(ColFileSize, "4");
    showAndSelect(list, {list[0]});
    ASSERT_EQ(panel->prepareTrackMenu(CAT_ALL_SONGS), panel->tracksMenu());
    QAction* relocate = panel->findAction("&Relocate");
    ASSERT_TRUE(relocate);
    EXPECT_TRUE(relocate->isEnabled());

    // Nothing missing among the selection.
    panel->RelocateTrack();
    QStringList texts;
    for (const auto& call : *actions)
        if (call.at(0).value<UIActionEnum>() == UIActionEnum::browser_error)
            texts << call.at(2).value<control_value>().text;
    EXPECT_EQ(texts, QStringList {"No missing track to relocate. Relocating aborted."});
    EXPECT_TRUE(folderQuestions.isEmpty());

    showAndSelect(list, list);
    chosenFolder = QDir::homePath();
    panel->RelocateTrack();
    ASSERT_NE(panel->relocateWidget(), nullptr);
    EXPECT_EQ(folderQuestions.size(), 1);
    QSignalSpy back(panel->relocateWidget(), &dj::view::RelocateWidget::back);
    // The widget announces its own end with back, so waiting for that signal also waits for the
    // search thread's result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !back.isEmpty(); }, 30000));
    EXPECT_EQ(list[1]->getTag(ColAbsolutePath), moved);
    EXPECT_EQ(list[0]->getTag(ColAbsolutePath), musicFolder() + "/here.wav");
    EXPECT_NE(panel->pages()->currentWidget(), panel->relocateWidget());
}

} // namespace

namespace {

// The value is a signed step, either a plain number or a control_value, and the row stays inside
// the table. From row 1 of three, a step of 5 stops at row 2, -1 leads to row 1, a decrement of 1
// to row 0 and an increment of 2 back to row 2.
TEST_F(BrowserPanelCommandsTest, AControllerBrowsesTheTableAndLoadsFromTheTree)
{
    auto list = tracks({"a", "b", "c"});
    showList(list);
    panel->resize(1200, 600);
    panel->FocusChanged(BROWSER_FOCUS_TRACKS);
    panel->table()->selectRow(1);
    panel->received_audio_property_changed(AUDIO_PROPERTY_71, 0, 5);
    ASSERT_EQ(panel->table()->GetSelectedIndexes().size(), 1);
    EXPECT_EQ(panel->table()->GetSelectedIndexes().first().row(), 2);
    panel->received_audio_property_changed(AUDIO_PROPERTY_71, 0, -1);
    EXPECT_EQ(panel->table()->GetSelectedIndexes().first().row(), 1);
    // The engine relays an encoder's or arrow key's value as it came.
    panel->received_audio_property_changed(AUDIO_PROPERTY_71, 0,
        QVariant::fromValue(control_value(CONTROL_DECREMENT, 1)));
    EXPECT_EQ(panel->table()->GetSelectedIndexes().first().row(), 0);
    panel->received_audio_property_changed(AUDIO_PROPERTY_71, 0,
        QVariant::fromValue(control_value(CONTROL_INCREMENT, 2)));
    EXPECT_EQ(panel->table()->GetSelectedIndexes().first().row(), 2);

    // Load-or-expand on a node without children moves into the table; a second press loads.
    ASSERT_TRUE(panel->tree()->restorePositions());
    ASSERT_EQ(panel->tree()->model()->rowCount(panel->tree()->currentIndex()), 0);
    panel->FocusChanged(BROWSER_FOCUS_TREE);
    panel->table()->clearSelection();
    actions->clear();
    // The channel passed in, 2, is the deck that asked. The first press merely moves the focus and
    // selects the first visible row; the second sends the load, addressed to that same deck.
    panel->received_audio_property_changed(AUDIO_PROPERTY_108, 2, 0);
    EXPECT_EQ(panel->focusState(), int(BROWSER_FOCUS_TRACKS));
    ASSERT_EQ(panel->table()->GetSelectedIndexes().size(), 1);
    const QString first = panel->table()->GetSelectedIndexes().first().data(kPathRole).toString();
    EXPECT_EQ(first, panel->table()->GetVisibleIndexes().first().data(kPathRole).toString());
    panel->received_audio_property_changed(AUDIO_PROPERTY_108, 2, 0);
    ASSERT_FALSE(actions->isEmpty());
    const auto load = actions->last();
    EXPECT_EQ(load.at(0).value<UIActionEnum>(), UIActionEnum::load);
    EXPECT_EQ(load.at(1).toInt(), 2);
    EXPECT_EQ(load.at(2).value<control_value>().text, first);

    // A panel on another channel never browses.
    auto other = std::make_unique<browser_view>(nullptr, QStringLiteral("2;Roboto,9,-1,5,50,0,0,0,0,0;#000000"));
    QSignalSpy otherActions(other.get(), &browser_view::do_action);
    other->received_audio_property_changed(AUDIO_PROPERTY_110, 0, 0);
    other->received_audio_property_changed(AUDIO_PROPERTY_72, 0, 1);
    EXPECT_EQ(otherActions.count(), 0);
}

} // namespace

namespace {

TEST_F(BrowserPanelCommandsTest, RelayedActionsFromOtherPanelsAndTheDecks)
{
    control_value repeat(CONTROL_AUTO);
    repeat.valid = true;
    // The text names the panel that sent the action, valid carries the state of the repeat button,
    // and extra has to be empty for the action to be about repeat at all. The first send therefore
    // changes nothing and the second switches repeat on.
    repeat.text = QStringLiteral("{another panel}");
    repeat.extra = QStringLiteral("not empty");
    panel->received_ui_action(UIActionEnum::browser_updateview, 0, repeat);
    EXPECT_FALSE(panel->repeatAction()->isChecked());
    repeat.extra = QVariant();
    panel->received_ui_action(UIActionEnum::browser_updateview, 0, repeat);
    EXPECT_TRUE(panel->repeatAction()->isChecked());
    repeat.valid = false;
    // Now the sender is the panel itself and the state is off. The echo must be ignored, so repeat
    // stays on.
    repeat.text = panel->panelId();
    panel->received_ui_action(UIActionEnum::browser_updateview, 0, repeat);
    EXPECT_TRUE(panel->repeatAction()->isChecked());

    // "update all tracks tables" shows the category it names.
    auto list = tracks({"x", "y"});
    // The number names the category and extra carries the tracks to show in it.
    control_value show(CONTROL_AUTO, 5);
    show.extra = QVariant::fromValue(list);
    panel->received_ui_action(UIActionEnum::update_all_tracks_tables, 0, show);
    EXPECT_EQ(panel->table()->model()->rowCount(), 2);
    EXPECT_EQ(panel->table()->currentCategory(), 5);
}

} // namespace

namespace {

TEST_F(BrowserPanelCommandsTest, AddingTheSelectionToAPlaylistAppendsEveryTimeAndKnowsTheLastPlaylist)
{
    auto playlist = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Warm up", QString());
    db()->addPlaylist("#", playlist, false);
    auto list = tracks({"a", "b"});
    showAndSelect(list, list);
    QAction target(QStringLiteral("Warm up"));
    // The target playlist is identified by the action's data, its full path; the text is just the
    // label.
    target.setData(playlist->getFullPath());
    panel->AddToPlaylist(&target);
    panel->AddToPlaylist(&target);
    // The library's playlists hold a path once.
    EXPECT_EQ(playlist->getTracks().size(), 2);
    EXPECT_EQ(db()->lastStandardPlaylistPath(), playlist->getFullPath());
    // The files joined the library on the way.
    EXPECT_TRUE(db()->m_allTracksContains(list[0]->getTag(ColAbsolutePath)));

    auto more = tracks({"c"});
    showAndSelect(more, more);
    // The "last playlist" entry gets its name while the menu is prepared, so the menu has to be
    // prepared before the entry is looked up.
    panel->prepareTrackMenu(CAT_ALL_SONGS);
    EXPECT_NE(panel->findAction("Add to Last Playlist, Warm up"), nullptr);
    panel->AddToLastPlaylist();
    EXPECT_EQ(playlist->getTracks().size(), 3);
}

TEST_F(BrowserPanelCommandsTest, DroppedFoldersBecomeLinkedFoldersAndDroppedFilesOneNamedPlaylist)
{
    const QString one = QDir::homePath() + "/Music/Crates/One";
    const QString two = QDir::homePath() + "/Music/Crates/Two";
    QDir().mkpath(one);
    QDir().mkpath(two);
    const QString song = makeFile(musicFolder() + "/song.wav");
    const QString text = makeFile(musicFolder() + "/notes.txt");
    // A single name for three files: the folders are linked under their own names without a
    // question. Of the files, the text file is left out for its type, which leaves two tracks.
    prompt.typedNames = {"Dropped"};
    panel->DropOnPlaylistsCategory({QUrl::fromLocalFile(one), QUrl::fromLocalFile(song), QUrl::fromLocalFile(two),
        QUrl::fromLocalFile(text), QUrl::fromLocalFile(musicFolder() + "/missing.wav")});
    EXPECT_EQ(prompt.dialogs, QStringList({"ExportFormatPopup"})); // one question for all the files
    ASSERT_TRUE(db()->getPlaylistByFullPath("#/One"));
    EXPECT_EQ(db()->getPlaylistByFullPath("#/One")->getType(), PLAYLIST_TYPE_FOLDER);
    ASSERT_TRUE(db()->getPlaylistByFullPath("#/Two"));
    const InternalPlaylistPtr dropped = db()->getPlaylistByFullPath("#/Dropped");
    ASSERT_TRUE(dropped);
    // Only files of a supported type (the missing one still names a supported file).
    EXPECT_EQ(dropped->getTracks(), QList<QString>({song, musicFolder() + "/missing.wav"}));

    // A taken name and an empty one are refused, each once, in the question itself, which
    // stays until cancelled: nothing is made.
    prompt.typedNames = {"Dropped", ""};
    panel->DropOnPlaylistsCategory({QUrl::fromLocalFile(song)});
    EXPECT_EQ(prompt.refused, QStringList({"A playlist with this name already exists!", "Enter a valid file name first!"}));
    EXPECT_TRUE(quvara::test::takeQueuedBoxes().isEmpty());
    EXPECT_EQ(dropped->getTracks().size(), 2);

    // One M3U file: a new playlist of its entries of supported types in its order, relative
    // entries found beside the file, a missing one kept for relocation.
    const QString inner = makeFile(musicFolder() + "/sub/inner.wav");
    QFile m3u(musicFolder() + "/set.m3u");
    ASSERT_TRUE(m3u.open(QIODevice::WriteOnly));
    // Two comment lines and four entries. "sub/inner.wav" is resolved against the folder of the
    // list file, notes.txt is dropped for its type, and the absolute entries stay as written,
    // which gives three tracks.
    m3u.write(("#EXTM3U\n#EXTINF:1,x\nsub/inner.wav\nnotes.txt\n" + song + "\n" + musicFolder() + "/gone.wav\n").toUtf8());
    m3u.close();
    prompt.typedNames = {"From list"};
    panel->DropOnPlaylistsCategory({QUrl::fromLocalFile(m3u.fileName())});
    const InternalPlaylistPtr fromList = db()->getPlaylistByFullPath("#/From list");
    ASSERT_TRUE(fromList);
    EXPECT_EQ(fromList->getTracks(), QList<QString>({inner, song, musicFolder() + "/gone.wav"}));
}

} // namespace

namespace {

// Three mix requests give three different answers: no row at all, a row whose file is gone, and a
// playable row, whose path goes out with the action. After that the engine's state report, and not
// the button press, decides whether the panel believes a mix is running.
TEST_F(BrowserPanelCommandsTest, MixCommandsSendTheirActionsAndTheMenusFollowTheEnginesAutomixState)
{
    auto list = tracks({"a"});
    list << track(musicFolder() + "/moved.wav", {"moved"});
    showList(list);
    actions->clear();
    panel->MixSong(QModelIndex(), 0, true);
    setCurrent(list[1]);
    panel->MixSong();
    setCurrent(list[0]);
    panel->MixSong();
    ASSERT_EQ(actions->count(), 3);
    EXPECT_EQ(actions->at(0).at(2).value<control_value>().text, "There are no tracks in the playlist.");
    EXPECT_EQ(actions->at(1).at(0).value<UIActionEnum>(), UIActionEnum::browser_error);
    EXPECT_EQ(actions->at(2).at(0).value<UIActionEnum>(), UIActionEnum::mix);
    EXPECT_EQ(actions->at(2).at(2).value<control_value>().text, list[0]->getTag(ColAbsolutePath));

    // The smart mix starts from the first visible row when no row is current.
    actions->clear();
    panel->table()->setCurrentIndex(QModelIndex());
    panel->table()->clearSelection();
    panel->StartMixFromButton();
    ASSERT_EQ(actions->count(), 1);
    EXPECT_EQ(actions->at(0).at(0).value<UIActionEnum>(), UIActionEnum::smart_mix);
    EXPECT_EQ(actions->at(0).at(2).value<control_value>().text,
        panel->table()->GetVisibleIndexes().first().data(kPathRole).toString());

    // Stopping does nothing until the engine reports a running mix.
    actions->clear();
    panel->StopMixFromButton();
    EXPECT_EQ(actions->count(), 0);
    panel->received_audio_property_changed(AUDIO_PROPERTY_56, 0, 1);
    EXPECT_TRUE(panel->isMixing());
    EXPECT_NE(panel->findAction("Stop Automix"), nullptr);
    EXPECT_NE(panel->findAction("Stop Smart Mix"), nullptr);
    actions->clear(); // the start's answer: what the queue left out
    // Stopping sends smart_mix, the same action that starts one. The panel still counts as mixing
    // until the engine reports 0.
    panel->StopMixFromButton();
    ASSERT_EQ(actions->count(), 1);
    EXPECT_EQ(actions->at(0).at(0).value<UIActionEnum>(), UIActionEnum::smart_mix);
    panel->received_audio_property_changed(AUDIO_PROPERTY_56, 0, 0);
    EXPECT_FALSE(panel->isMixing());
    EXPECT_NE(panel->findAction("Start Automix"), nullptr);
    EXPECT_EQ(actions->last().at(0).value<UIActionEnum>(), UIActionEnum::send_energy);
}

} // namespace

namespace {

// A start the engine answers with its automix state: a running mix names the tracks its
// queue left out and why, a refused one says why it could not start; a state report that
// answers no start says nothing. The track menu's entry stops a running smart mix.
TEST_F(BrowserPanelCommandsTest, MixStartsAreAnsweredWithWhatTheQueueLeftOut)
{
    // tracks() creates the file but no analysis, so "kept" is left out as not analysed and "gone"
    // as missing. Neither can be mixed, and both names appear in the note.
    auto list = tracks({"kept"});
    list << track(musicFolder() + "/gone.wav", {"gone"});
    // The refusals on the status line as browser errors, the note beside a running mix as
    // a timed alert.
    const auto browserErrors = [&] {
        QStringList texts;
        for (const auto& call : *actions)
            if (call.at(0).value<UIActionEnum>() == UIActionEnum::browser_error)
                texts << call.at(2).value<control_value>().text;
        for (int i = 0; i < errors->count(); ++i)
            texts << errorText(i);
        return texts;
    };
    const QString left = "kept.wav (not analysed), gone.wav (file missing)";
    struct Case
    {
        const char* what;
        bool smart;
        bool playlist;
        bool emptyList;
        int running; // the engine's answer; -1: a report that answers no start
        QString said;
    };
    const Case cases[] = {
        {"smart mix runs", true, false, false, 1, "Left out of the mix: " + left},
        {"smart mix refused", true, false, false, 0, "No track of this list can be mixed: " + left},
        {"automix outside a playlist", false, false, false, 0, "Automix plays a playlist: choose one in the browser."},
        {"automix of an empty playlist", false, true, true, 0, "There are no tracks in the playlist."},
        {"a refresh", true, true, false, -1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<TrackPtr> shown = c.emptyList ? QList<TrackPtr>() : list;
        showList(shown);
        db()->setChannelTracks(shown, 0);
        db()->SetPlaylist(c.playlist ? QStringLiteral("#/Set") : QString(), c.playlist);
        panel->setUseSmartMix(c.smart);
        if (!shown.isEmpty())
            setCurrent(shown.front());
        // Showing the list and setting the current row may send actions of their own; they are
        // thrown away so that only the answer to the start is compared.
        actions->clear();
        errors->clear();
        if (c.running >= 0)
            panel->StartMixFromButton();
        // The -1 of the refresh case is sent as 0. No start came before it, so the same report
        // that is a refusal in other cases must pass in silence.
        panel->received_audio_property_changed(AUDIO_PROPERTY_56, 0, std::max(c.running, 0));
        EXPECT_EQ(browserErrors(), c.said.isEmpty() ? QStringList() : QStringList {c.said});
        // Ends the mix of this case, so that the next one begins from the stopped state.
        panel->received_audio_property_changed(AUDIO_PROPERTY_56, 0, 0);
    }

    // "Stop Smart Mix" stops; a smart mix with no row to start from says so.
    showList(list);
    panel->received_audio_property_changed(AUDIO_PROPERTY_56, 0, 1);
    actions->clear();
    panel->SmartMix();
    ASSERT_EQ(actions->count(), 1);
    EXPECT_EQ(actions->at(0).at(0).value<UIActionEnum>(), UIActionEnum::smart_mix);
    // A stop carries no path. That is what sets it apart from a start, which sends the same action
    // with the path of the first track.
    EXPECT_TRUE(actions->at(0).at(2).value<control_value>().text.isEmpty());
    panel->received_audio_property_changed(AUDIO_PROPERTY_56, 0, 0);
    showList({});
    actions->clear();
    errors->clear();
    panel->SmartMix();
    EXPECT_EQ(browserErrors(), QStringList {"There are no tracks in the playlist."});
}

// The summary needs both conditions, tags that were read and tracks in channel 0. The two calls on
// the empty channel stay silent, and the third, with two tracks, sends one summary.
TEST_F(BrowserPanelCommandsTest, LibraryRefreshesReportTheSummaryOnlyWhenTagsWereRead)
{
    auto list = tracks({"a", "b"});
    db()->setChannelTracks({}, 0);
    actions->clear();
    panel->UpdateTrackList(QString(), false);
    panel->UpdateTrackList(QString(), true);
    EXPECT_TRUE(actionNumbers(UIActionEnum::browser_displayTracks_number_duration).isEmpty());
    db()->setChannelTracks(list, 0);
    panel->UpdateTrackList(QString(), true);
    EXPECT_EQ(actionNumbers(UIActionEnum::browser_displayTracks_number_duration).size(), 1);

    // A Tidal analysis with no Tidal rows in view asks for nothing.
    QSignalSpy tidal(panel.get(), &browser_view::getTidalMedia);
    showList(list);
    panel->analyzeTidal();
    EXPECT_EQ(tidal.count(), 0);
    EXPECT_TRUE(panel->analysisQueue().isEmpty());
}

} // namespace

#include "browser/SidePanelTools.h"
#include "browser/SongInfoTool.h"
#include "view/widgets/SvgButton.h"

namespace {

TEST_F(BrowserPanelCommandsTest, SidePanelToolsTakeTurnsAndAreDisabledUntilRegistered)
{
    EXPECT_FALSE(panel->assistantButton()->isEnabled());
    EXPECT_FALSE(panel->songInfoButton()->isEnabled());
    EXPECT_FALSE(panel->prepButton()->isEnabled());
    EXPECT_EQ(panel->prepButton()->toolTip(), "Not available in this version");

    auto& tools = dj::view::SidePanelTools::registry();
    // Stubs that override what the interfaces demand with fixed answers. The test is about the
    // buttons and pages around the tools, so the tools themselves do nothing.
    struct StubAssistant : dj::view::AssistantTool
    {
        using AssistantTool::AssistantTool;
        void setLoadedTrack(QString, int) override {}
        void analyzeDone(QString) override {}
        int getMasterDeck() const override { return 0; }
        void setMasterDeck(int) override {}
        void setWidgetMode(dj::behavior_mode) override {}
        dj::behavior_mode getWidgetMode() const override { return dj::BEHAVIOR_ASSISTANT; }
        void adjustTargetEnergyLevel(int) override {}
        void navigateUp() override {}
        void navigateDown() override {}
        QString selectedItemPath() const override { return {}; }
        void refreshList() override {}
        bool isAllLibraryUsed() const override { return true; }
        void updateMode(bool) override {}
    };
    struct StubPrep : dj::view::PrepPlaylistTool
    {
        using PrepPlaylistTool::PrepPlaylistTool;
        void restoreState() override {}
        bool getIsRestoredState() const override { return true; }
        void setIsRestoredState(bool) override {}
        void onAddTracksToPrep(const QList<QString>&) override {}
        void onAddPlaylistToPrep(const QString&) override {}
    };
    struct StubSongInfo : dj::view::SongInfoTool
    {
        using SongInfoTool::SongInfoTool;
        void setCurrentTrack(dj::dbase::TrackPtr) override {}
        void updateTables() override {}
        QString getCurrentTrackPath() const override { return {}; }
    };
    tools.assistant = [](QWidget* parent, const QFont&) { return new StubAssistant(parent); };
    tools.songInfo = [](QWidget* parent, const QFont&) { return new StubSongInfo(parent); };
    tools.prepPlaylist = [](QWidget* parent, const QFont&) { return new StubPrep(parent); };
    // The registry is read while a panel is built, so a new panel is needed for the tools to
    // appear.
    panel = makePanel(kDescriptor);
    // Emptied again at once. The panel keeps the tools it has made, and later tests find the
    // registry without them.
    tools = dj::view::SidePanelTools();
    panel->resize(1400, 600);
    panel->show();
    ASSERT_TRUE(panel->assistantButton()->isEnabled());
    db()->setTargetedEnergyLevel(5);

    panel->assistantButton()->setChecked(true);
    EXPECT_TRUE(panel->sidePanel()->isVisible());
    EXPECT_TRUE(panel->assistant()->isVisible());
    actions->clear();
    // Opening one tool closes the other, and the order of the actions is part of the check: the
    // new tool is announced, then the old one withdrawn, then the target energy released. That
    // last step is why the level set to 5 above reads -1 afterwards.
    panel->prepButton()->setChecked(true);
    QList<std::pair<UIActionEnum, int>> sent;
    for (const auto& call : *actions)
        sent.append({call.at(0).value<UIActionEnum>(), int(call.at(2).value<control_value>().number)});
    const QList<std::pair<UIActionEnum, int>> expected {{UIActionEnum::show_prep_playlist, 1},
        {UIActionEnum::show_assistant, 0}, {UIActionEnum::send_energy, 0}};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(db()->getTargetedEnergyLevel(), -1);
    EXPECT_FALSE(panel->assistantButton()->isChecked());
    EXPECT_TRUE(panel->sidePanel()->isVisible());
    EXPECT_TRUE(panel->prepPlaylist()->isVisible());
    EXPECT_FALSE(panel->assistant()->isVisible());

    // The song information: its OK closes the panel and tells the engine the track changed.
    panel->songInfoButton()->setChecked(true);
    EXPECT_TRUE(panel->songInfo()->isVisible());
    actions->clear();
    control_value changed(CONTROL_AUTO);
    changed.text = "/music/x.mp3";
    changed.extra = 1;
    // Emitted by hand in place of pressing OK in the tool. One database action with the track's
    // path must follow, and the side panel must close.
    emit panel->songInfoTool()->applyChanges(changed);
    EXPECT_FALSE(panel->sidePanel()->isVisible());
    ASSERT_EQ(actions->size(), 1);
    EXPECT_EQ(actions->at(0).at(0).value<UIActionEnum>(), UIActionEnum::database);
    EXPECT_EQ(actions->at(0).at(2).value<control_value>().text, "/music/x.mp3");

    // Cover mode: 100-pixel rows and a 110-pixel cover column; back in list mode the zoom decides.
    panel->toggleCoverMode();
    EXPECT_EQ(panel->table()->verticalHeader()->defaultSectionSize(), 100);
    EXPECT_EQ(panel->table()->columnWidth(10), 110);
    EXPECT_EQ(browser("list_cover_mode"), "1");
    panel->toggleCoverMode();
    // 36 pixels is the row height of zoom 4, so the cover mode left the zoom untouched.
    EXPECT_EQ(panel->table()->verticalHeader()->defaultSectionSize(), 36);
}

} // namespace

namespace {

TEST_F(BrowserPanelCommandsTest, PlaylistFoldersAreMadeRenamedWithTheirContentAndDeletedOnlyOnYes)
{
    prompt.typedNames = {"Crates"};
    // The folder commands take no argument; they act on the path last given to createPlaylist().
    // It is "#" for a new folder at the top and the folder's own path for renaming or deleting.
    panel->createPlaylist("#", false);
    panel->CreatePlaylistFolder();
    ASSERT_TRUE(db()->getPlaylistByFullPath("#/Crates"));
    auto inside = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#/Crates", "Deep", QString());
    db()->addPlaylist("#/Crates", inside, false);
    // A second folder of that name is refused by the question itself, once.
    prompt.typedNames = {"Crates"};
    prompt.refused.clear();
    panel->createPlaylist("#", false);
    panel->CreatePlaylistFolder();
    EXPECT_EQ(prompt.refused, QStringList {"A folder with this name already exists!"});

    // The rename starts from the folder's name, which counts as taken.
    prompt.typedNames = {"Crates", "Boxes"};
    prompt.refused.clear();
    panel->createPlaylist("#/Crates", false);
    panel->RenamePlaylistFolder();
    EXPECT_EQ(prompt.refused, QStringList {"A playlist with this name already exists!"});
    EXPECT_FALSE(db()->getPlaylistByFullPath("#/Crates"));
    ASSERT_TRUE(db()->getPlaylistByFullPath("#/Boxes"));
    EXPECT_TRUE(db()->getPlaylistByFullPath("#/Boxes/Deep"));

    // Captured by reference, so the same handler first declines and later agrees. The second
    // delete needs no new createPlaylist() call, as the chosen path is still set.
    bool yes = false;
    dj::view::BrowserPrompts::instance().confirm = [&](const QString&, const QString&) { return yes; };
    panel->createPlaylist("#/Boxes", false);
    panel->DeletePlaylistFolder();
    EXPECT_TRUE(db()->getPlaylistByFullPath("#/Boxes"));
    yes = true;
    panel->DeletePlaylistFolder();
    EXPECT_FALSE(db()->getPlaylistByFullPath("#/Boxes"));
    EXPECT_FALSE(db()->getPlaylistByFullPath("#/Boxes/Deep"));
}

} // namespace

namespace {

TEST_F(BrowserPanelCommandsTest, RenamingATrackRenamesItsFileThroughTheLibraryAndRefusesBadNames)
{
    auto list = stored({"old name"});
    list[0]->setFilename(QFileInfo(list[0]->getTag(ColAbsolutePath)));
    showList(list);
    setCurrent(list[0]);
    makeFile(musicFolder() + "/taken.wav");
    // A name in use is refused in place and the question stays; separators never get in.
    prompt.typedNames = {"taken", "new/ name"};
    panel->RenameFile();
    EXPECT_EQ(prompt.dialogs, QStringList({"RenameDlg"}));
    EXPECT_EQ(prompt.inPlace, QStringList({"The file cannot be renamed"}));
    EXPECT_FALSE(QFileInfo::exists(musicFolder() + "/old name.wav"));
    EXPECT_TRUE(QFileInfo::exists(musicFolder() + "/new name.wav"));
    EXPECT_TRUE(QFileInfo::exists(musicFolder() + "/taken.wav"));
    EXPECT_EQ(list[0]->getTag(ColFileName), "new name.wav");
    // Cancelled: nothing changes.
    setCurrent(list[0]);
    // With no name waiting, the prompt answers with its default, Rejected.
    prompt.typedNames = {};
    panel->RenameFile();
    EXPECT_TRUE(QFileInfo::exists(musicFolder() + "/new name.wav"));
}

} // namespace

namespace {

// The track tools' editor as a test answers it: the list it hands back carries the name given.
class ScriptedSmartEditor : public dj::view::SmartPlaylistEditor
{
public:
    ScriptedSmartEditor(QWidget* parent, InternalPlaylistPtr answer)
        : SmartPlaylistEditor(parent)
        , m_answer(std::move(answer))
    {
    }
    InternalPlaylistPtr getSmartPlaylist() const override { return m_answer; }

private:
    InternalPlaylistPtr m_answer;
};

// The import layer's rekordbox reader as a test scripts it: it delivers one collection.
class ScriptedRekordboxReader : public QThread
{
public:
    // Holds its own copy of the list and delivers it from run(), that is on its own thread, as a
    // background reader would.
    ScriptedRekordboxReader(QObject* parent, QList<TrackPtr> tracks)
        : QThread(parent)
        , m_tracks(std::move(tracks))
    {
    }
    void run() override { FPlaylistDatabase::getInstance()->setRb(m_tracks, {}); }

private:
    QList<TrackPtr> m_tracks;
};

TEST_F(BrowserPanelCommandsTest, SmartPlaylistsNeedTheRegisteredEditor)
{
    auto smart = InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, "#", "Fast", QString());
    db()->addPlaylist("#", smart, false);
    db()->AddFavoriteFolder("#/Fast", "Fast");

    // Without an editor nothing is offered and an edit request changes nothing.
    EXPECT_FALSE(entry(panel->playlistMenu(), "Add Smart Playlist")->isEnabled());
    // The signal is emitted by hand to stand for the tree's request. Without a registered editor
    // no dialog may open, and the library must still hold the same record.
    emit panel->tree()->EditInternalSmartPlaylist("#/Fast");
    EXPECT_TRUE(prompt.dialogs.isEmpty());
    EXPECT_EQ(db()->getPlaylistByFullPath("#/Fast"), smart);

    QList<std::tuple<QString, bool, QWidget*>> opened;
    QString answerName = "Fresh";
    // Records how the editor was asked for. answerName is captured by reference, so changing it
    // between the steps changes the name the next editor hands back.
    dj::view::SmartPlaylistEditor::maker() = [&](const QString& path, bool editing, QWidget* parent) {
        opened.append({path, editing, parent});
        return new ScriptedSmartEditor(parent, InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, "#", answerName, QString()));
    };
    // The menu entry was disabled when the old panel was built; the new panel finds the maker and
    // enables it.
    panel = makePanel(kDescriptor);
    prompt.dialogAnswer = QDialog::Accepted;
    QAction* add = entry(panel->playlistMenu(), "Add Smart Playlist");
    ASSERT_TRUE(add->isEnabled());
    panel->createPlaylist("#", false);
    add->trigger();
    const InternalPlaylistPtr made = db()->getPlaylistByFullPath("#/Fresh");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getType(), PLAYLIST_TYPE_SMART);

    // The tree asks to edit it (its rename of a smart list); a new name moves the record
    // and drops the favourite of the old path.
    answerName = "Faster";
    emit panel->tree()->EditInternalSmartPlaylist("#/Fast");
    // The record found under the new path is the very object stored under the old one. Editing
    // changes and moves it rather than replacing it, so pointers held elsewhere remain good.
    EXPECT_EQ(db()->getPlaylistByFullPath("#/Faster"), smart);
    EXPECT_FALSE(db()->getPlaylistByFullPath("#/Fast"));
    EXPECT_TRUE(db()->GetFavoriteFolderByPath("#/Fast").path.isEmpty());
    const QList<std::tuple<QString, bool, QWidget*>> expected {
        {"#", false, panel.get()}, {"#/Fast", true, panel.get()}};
    EXPECT_EQ(opened, expected);

    // A cancelled edit changes nothing.
    prompt.dialogAnswer = QDialog::Rejected;
    answerName = "Slow";
    emit panel->tree()->EditInternalSmartPlaylist("#/Faster");
    EXPECT_TRUE(db()->getPlaylistByFullPath("#/Faster"));
}

// The three lists have 1, 2 and 3 tracks, so the row count alone tells which delivery is on show.
// A refresh must bring up the next delivery, the second list, and then be used up: the third
// arrives without being displayed.
TEST_F(BrowserPanelCommandsTest, CollectionRefreshButtonsShowTheNextDeliveryOnce)
{
    // No collection nodes and no reader: the buttons' signals do nothing.
    emit panel->tree()->refreshRb();
    emit panel->tree()->refreshSeratoCrate();

    const QList<TrackPtr> first = tracks({"a"});
    const QList<TrackPtr> second = tracks({"b", "c"});
    const QList<TrackPtr> third = tracks({"d", "e", "f"});
    BrowserModel* model = panel->tree()->browserModel();
    auto shown = [&] { return panel->table()->model()->rowCount(); };
    struct Case
    {
        int category;
        int listCategory;
        std::function<void()> refresh;
        std::function<void(const QList<TrackPtr>&)> deliver;
    };
    QList<std::pair<QString, bool>> readers;
    dj::view::ExplorerTreeView::rekordboxThreadFactory() = [&](QObject* parent, const QString& path, bool exportMode) {
        readers.append({path, exportMode});
        return new ScriptedRekordboxReader(parent, second);
    };
    global_settings.browser.update([](cfg_browser& b) { b.rbPath = QStringLiteral("/nowhere/rekordbox.xml"); });
    const Case cases[] = {
        {CAT_REKORDBOX, 178, [&] { emit panel->tree()->refreshRb(); }, [&](const QList<TrackPtr>& list) { db()->setRb(list, {}); }},
        {CAT_SERATO, 182, [&] { emit panel->tree()->refreshSeratoCrate(); },
            [&](const QList<TrackPtr>& list) { db()->setSeratoCrate(list, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        // The collection node lists its import entry, then the first collection arrives.
        model->rowCount(model->indexOf(model->GetBrowserItemForCategory(c.category)));
        c.deliver(first);
        panel->tree()->ReceiveCategoryChanged(c.category);
        // Empties the table, so that two rows afterwards can only come from the delivery that the
        // refresh asked for.
        showList({});
        ASSERT_EQ(shown(), 0);

        c.refresh();
        // The rekordbox refresh starts a reader thread that delivers by itself; for the crates the
        // test has to deliver.
        if (c.category == CAT_SERATO)
            c.deliver(second); // the crates are read again on the next visit
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == 2; }, 5000));
        EXPECT_EQ(panel->table()->currentCategory(), c.listCategory);
        c.deliver(third);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(), 2);
    }
    // Exactly one reader was made, with the path from the settings and export mode off. The Serato
    // case made none.
    EXPECT_EQ(readers, (QList<std::pair<QString, bool>>({{"/nowhere/rekordbox.xml", false}})));
    // The settings object is global and outlives the test, so the path is taken out again.
    global_settings.browser.update([](cfg_browser& b) { b.rbPath.clear(); });
}

} // namespace

namespace {

TEST_F(BrowserPanelCommandsTest, EntriesWhosePanelsAreMissingAreDisabledOrDoNothingAndTheExportFollowsItsSeam)
{
    auto list = tracks({"a"});
    showAndSelect(list, list);
    ASSERT_EQ(panel->prepareTrackMenu(CAT_ALL_SONGS), panel->tracksMenu());
    QAction* exportRb = panel->findAction(QStringLiteral("Export Rekordbox.xml"));
    ASSERT_TRUE(exportRb);
    // The entry's parent is its menu. Emitting aboutToShow by hand runs the refresh of its state
    // without opening a popup.
    auto* menu = qobject_cast<QMenu*>(exportRb->parent());
    ASSERT_TRUE(menu);
    emit menu->aboutToShow();
    EXPECT_FALSE(exportRb->isEnabled());
    EXPECT_EQ(exportRb->toolTip(), "Not available in this version");
    // Triggering a disabled QAction does nothing, so this must have no effect.
    exportRb->trigger();
    // Registered after the panel was built, as the settings page is: the entry reaches it.
    int exports = 0;
    dj::view::ExplorerTreeView::rekordboxExport() = [&exports] { ++exports; };
    emit menu->aboutToShow();
    EXPECT_TRUE(exportRb->isEnabled());
    exportRb->trigger();
    EXPECT_EQ(exports, 1);
    // The lambda captures a local counter and the fixture's TearDown() does not clear this seam,
    // so it has to be emptied here.
    dj::view::ExplorerTreeView::rekordboxExport() = nullptr;
    // The settings window and the playlist file chooser (answered with nothing) are absent.
    panel->showBrowserSettings();
    panel->ImportPlaylist();
    EXPECT_EQ(errors->count(), 0);
    EXPECT_TRUE(prompt.dialogs.isEmpty());
}

} // namespace
