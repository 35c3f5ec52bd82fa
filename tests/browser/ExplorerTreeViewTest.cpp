/*
 * Drives ExplorerTreeView together with its model, delegate and the library, mostly on nodes that
 * addNode puts in by hand so that no listing has to run. Tests that click or paint rows first make
 * a category the root of the tree, then send keys, presses or context menus and read signals,
 * nodes and library records. Menus, questions, volumes and thread creation pass through static
 * hooks, which outlive a single tree and are therefore set and cleared around the tests. A chosen
 * row is reported after a quiet period, so reports are awaited in a running event loop.
 */
#include "BrowserFixture.h"

#include "browser/ExplorerTreeView.h"
#include "browser/NoFocusDelegate.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"
#include "dbase/LibraryServices.h"
#include "dbase/StreamingStubs.h"
#include "platform/system/VolumeProvider.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

using namespace dj::dbase;
using dj::view::ExplorerTreeView;

namespace {

class ExplorerTreeViewTest : public quvara::test::BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        // Set before the tree is built, so that it starts without any volume roots and the drives
        // of the machine cannot influence a test. It is set anew for every test, which also
        // replaces the roots another test has put in.
        ExplorerTreeView::volumeRoots() = [] { return QStringList(); };
        makeTree();
    }
    void TearDown() override
    {
        // The tree goes first, so that no new folder check can start while the pool is drained.
        // The hooks are static and may refer to locals of the test that set them, so they are
        // cleared before the next test.
        tree.reset();
        // Folder checks run on the global pool: none may outlive the test.
        QThreadPool::globalInstance()->waitForDone();
        ExplorerTreeView::resetPrompts();
        ExplorerTreeView::crateThreadFactory() = nullptr;
        quvara::platform::VolumeProvider::setInstance(nullptr);
        BrowserFixture::TearDown();
    }

    // The reset comes first because make_unique would otherwise build the second tree while the
    // first still lives. Tests call this again after changing a hook, a stored setting or the
    // library, since the tree reads these when it is built. Nodes and indexes must be fetched
    // again afterwards, as model() then answers for the new tree.
    void makeTree()
    {
        tree.reset();
        tree = std::make_unique<ExplorerTreeView>(QFont(), nullptr, 0);
        tree->resize(300, 600);
    }
    BrowserModel* model() const { return tree->browserModel(); }

    // A node under parent, filled already (the model never lists it).
    BrowserTreeItem* addNode(BrowserTreeItem* parent, int category, const QString& name, const QVariant& data = {})
    {
        // The child is appended straight to the node, without the model's calls for inserted rows.
        // The pair of layout signals around it makes the view read its rows anew.
        emit model()->layoutAboutToBeChanged();
        parent->m_populated = true;
        parent->m_populating = false;
        auto* node = new BrowserTreeItem(parent);
        node->m_category = category;
        node->m_displayName = name;
        // Just the bare name, so it points at no real folder. Tests that need one on disk replace
        // this value afterwards.
        node->m_fileInfo = QFileInfo(name);
        node->m_privateData = data;
        node->m_populated = true;
        parent->AppendChild(node);
        emit model()->layoutChanged();
        return node;
    }
    BrowserTreeItem* top(int category) const { return model()->GetBrowserItemForCategory(category); }
    QModelIndex indexOf(BrowserTreeItem* node) const { return model()->indexOf(node); }

    // Records the context menus the tree opens, and picks an entry by text.
    QStringList openMenu(const QModelIndex& index, const QString& choose = {})
    {
        QStringList entries;
        // Takes the place of showing the menu, which would wait for a user. The hook refers to the
        // locals of this call, so it serves the one menu opened below, and each call installs its
        // own.
        ExplorerTreeView::prompts().runMenu = [&](QMenu& menu, const QPoint&) -> QAction* {
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                // Separators are listed as a dash and invisible entries are marked, so a test can
                // tell an entry that is hidden from one that was never added.
                entries << (action->isSeparator() ? QStringLiteral("-")
                                                  : action->text() + (action->isVisible() ? "" : " (hidden)"));
                if (action->text() == choose)
                    chosen = action;
            }
            if (chosen)
                chosen->trigger();
            return chosen;
        };
        // The tree expects a position in its viewport, which is what visualRect gives. The index
        // must therefore be a row that is visible under the present root.
        tree->treeContextMenu(tree->visualRect(index).center());
        return entries;
    }
    // Every confirmation answered with the accept (true) or reject button; counts them.
    void answerBoxes(bool accept)
    {
        // Replaces the modal box. The accept button is expected first in the box's list and the
        // reject button second; a missing button gives a null result, as QList::value returns a
        // default.
        ExplorerTreeView::prompts().runBox = [this, accept](QMessageBox& box) -> QAbstractButton* {
            ++boxes;
            boxTexts << box.text();
            return box.buttons().value(accept ? 0 : 1);
        };
    }

    std::unique_ptr<ExplorerTreeView> tree;
    // Counts on over several calls of answerBoxes, so a test compares it with all questions since
    // its start.
    int boxes = 0;
    QStringList boxTexts;
};

TEST_F(ExplorerTreeViewTest, QuickChangesOfTheCurrentRowGiveOneReportForTheLastAfterTheQuietPeriod)
{
    tree->ReceiveCategoryChanged(CAT_HISTORY);
    BrowserTreeItem* history = top(CAT_HISTORY);
    QList<BrowserTreeItem*> years;
    for (int y = 0; y < 5; ++y)
        years << addNode(history, CAT_HISTORY_YEAR, QString::number(2020 + y));
    QSignalSpy reports(tree.get(), &ExplorerTreeView::updateTracksTable);
    QElapsedTimer sinceLast;
    for (BrowserTreeItem* year : years) {
        // The pauses keep the event loop running between the changes, so a report due for an
        // earlier row would have its chance to come out. That one report arrives at the end shows
        // that each change starts the quiet period afresh.
        QTest::qWait(30);
        tree->setCurrentIndex(indexOf(year));
        sinceLast.start();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.count() == 1; }, 20000));
    // Measured from the last change and not from the first, so a timer that was never restarted
    // would fail here. The last row is 2020 + 4, hence 2024 below.
    EXPECT_GE(sinceLast.elapsed(), ExplorerTreeView::kSettleMs);
    EXPECT_EQ(reports[0][0].toString(), "2024");
    EXPECT_EQ(reports[0][1].toInt(), CAT_HISTORY_YEAR);
    // One more full period with some margin, to catch a second report that comes late.
    QTest::qWait(ExplorerTreeView::kSettleMs + 50);
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(ExplorerTreeViewTest, ChoosingANodeSendsWhatTheTableShowsForItsKind)
{
    BrowserTreeItem* month = addNode(addNode(top(CAT_HISTORY), CAT_HISTORY_YEAR, "2024"), CAT_HISTORY_MONTH, "03");
    BrowserTreeItem* list = addNode(top(CAT_PLAYLISTS), CAT_PLAYLIST, "Warm up", "#/Warm up");
    BrowserTreeItem* cloud = addNode(top(CAT_SOUNDCLOUD), CAT_SC_TRACKS, "Tracks", "sc-list");
    BrowserTreeItem* tidal = addNode(top(CAT_TIDAL), CAT_TIDAL_MY_PLAYLIST, "Mine", "t-42");
    BrowserTreeItem* connect = addNode(top(CAT_BEATPORT), CAT_BEATPORT_CONNECT, "Connect to Beatport");
    int signIns = 0;
    // Takes the place of the real sign-in and counts how often choosing the connect node asks for
    // it.
    ExplorerTreeView::beatportSignIn() = [&] { ++signIns; };

    QSignalSpy table(tree.get(), &ExplorerTreeView::updateTracksTable);
    QSignalSpy soundcloud(tree.get(), &ExplorerTreeView::updateSoundcloud);
    QSignalSpy tidalText(tree.get(), &ExplorerTreeView::updateTidal);
    // Separate spies cannot tell which of two signals came first, so the slots write their names
    // into one common list. For streaming nodes the service text must come before the table.
    QList<QString> order;
    QObject::connect(tree.get(), &ExplorerTreeView::updateSoundcloud, [&] { order << "soundcloud"; });
    QObject::connect(tree.get(), &ExplorerTreeView::updateTidal, [&] { order << "tidal"; });
    QObject::connect(tree.get(), &ExplorerTreeView::updateTracksTable, [&] { order << "table"; });

    struct Case
    {
        BrowserTreeItem* node;
        QString path;
        int category;
        QVariant data;
        QStringList order;
        QString playlist;
    };
    // The path depends on the kind of node. A month joins its own name and its parent's, so 03
    // under 2024 gives 03-2024; a playlist sends the full path held in its data; the connect node
    // sends an empty path. Only the cloud and tidal nodes pass their data on.
    const Case cases[] = {
        {month, "03-2024", CAT_HISTORY_MONTH, {}, {"table"}, {}},
        {list, "#/Warm up", CAT_PLAYLIST, {}, {"table"}, "#/Warm up"},
        {cloud, "Tracks", CAT_SC_TRACKS, "sc-list", {"soundcloud", "table"}, {}},
        {tidal, "Mine", CAT_TIDAL_MY_PLAYLIST, "t-42", {"tidal", "table"}, {}},
        {connect, "", CAT_BEATPORT_CONNECT, {}, {"table"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(c.category));
        table.clear();
        order.clear();
        tree->setCurrentIndex(indexOf(c.node));
        // Checked before waiting for the report: the library learns of the current playlist at
        // once, while the table follows after the quiet period. Choosing a node of another kind
        // must also clear the playlist again, as the SoundCloud case does after the playlist case.
        EXPECT_EQ(db()->isCurrentPlaylist(), !c.playlist.isEmpty());
        if (!c.playlist.isEmpty()) {
            EXPECT_EQ(db()->currentPlaylistPath(), c.playlist);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return table.count() == 1; }, 20000));
        EXPECT_EQ(table[0][0].toString(), c.path);
        EXPECT_EQ(table[0][1].toInt(), c.category);
        EXPECT_EQ(table[0][2], c.data);
        EXPECT_EQ(order, c.order);
    }
    EXPECT_EQ(soundcloud[0][0].toString(), "Tracks");
    EXPECT_EQ(tidalText[0][0].toString(), "Mine"); // only a user playlist passes its name
    EXPECT_EQ(signIns, 1);
    // The hook refers to the local counter, so it must be emptied before the counter goes out of
    // scope.
    ExplorerTreeView::beatportSignIn() = nullptr;
}

TEST_F(ExplorerTreeViewTest, TheStartPositionChoosesAllSongsOnceAndLookupsFollowTheShownCategory)
{
    QSignalSpy table(tree.get(), &ExplorerTreeView::updateTracksTable);
    // The first call chooses the start row and says so; the second finds the work done and returns
    // false, so the table gets a single report.
    EXPECT_TRUE(tree->restorePositions());
    EXPECT_EQ(tree->GetCurrentCategory(), CAT_ALL_SONGS);
    EXPECT_FALSE(tree->restorePositions());
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.count() == 1; }, 20000));
    EXPECT_EQ(table[0][1].toInt(), CAT_ALL_SONGS);

    const int tops = model()->rowCount();
    EXPECT_EQ(tops, 13);
    // The second argument asks for the row above when true and the row below when false. With 13
    // top rows, going up from 0 or down from 12 leaves the range and gives -1, while from 5 the
    // answers are 4 and 6.
    EXPECT_EQ(tree->GetNextVisibleIndex(0, true), -1);
    EXPECT_EQ(tree->GetNextVisibleIndex(12, false), -1);
    EXPECT_EQ(tree->GetNextVisibleIndex(5, false), 6);
    EXPECT_EQ(tree->GetNextVisibleIndex(5, true), 4);

    BrowserTreeItem* collection = addNode(top(CAT_REKORDBOX), CAT_REKORDBOX_ALL_TRACKS, "All Tracks");
    // The node exists already, but the lookup searches under the shown category, so it is found
    // only after Rekordbox has become the root.
    EXPECT_FALSE(tree->GetIndexForCategory(CAT_REKORDBOX_ALL_TRACKS).isValid());
    tree->ReceiveCategoryChanged(CAT_REKORDBOX);
    EXPECT_EQ(tree->GetIndexForCategory(CAT_REKORDBOX_ALL_TRACKS), indexOf(collection));
    EXPECT_EQ(tree->getRbTracks(), collection);
    EXPECT_EQ(tree->delegate()->category(), CAT_REKORDBOX);
    // The category's own index counts as the base root, a node below it does not.
    EXPECT_TRUE(tree->isInBaseRoot(tree->baseIndex(CAT_REKORDBOX)));
    EXPECT_FALSE(tree->isInBaseRoot(indexOf(collection)));
    tree->ReceiveCategoryChanged(999); // no such category: the root stays
    EXPECT_EQ(tree->rootIndex(), tree->baseIndex(CAT_REKORDBOX));
}

TEST_F(ExplorerTreeViewTest, AFolderThatChangedOnDiskSinceItsListingIsListedAgainBeforeItOpens)
{
    const QString folder = musicFolder() + "/Sets";
    QDir().mkpath(folder);
    // Under a top node that no listing refills.
    tree->ReceiveCategoryChanged(CAT_HISTORY);
    BrowserTreeItem* changed = addNode(top(CAT_HISTORY), CAT_FOLDER, "Sets");
    changed->m_fileInfo = QFileInfo(folder);
    changed->m_listingPath = folder;
    // Any time before the folder was made will do: it differs from the folder's time on disk,
    // which marks the listing as out of date.
    changed->m_listingTime = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    addNode(changed, CAT_FOLDER, "child"); // has children, so it can open

    // A second changed folder opened right after the first: each check gets its answer.
    const QString other = musicFolder() + "/Edits";
    QDir().mkpath(other);
    BrowserTreeItem* second = addNode(top(CAT_HISTORY), CAT_FOLDER, "Edits");
    second->m_fileInfo = QFileInfo(other);
    second->m_listingPath = other;
    second->m_listingTime = changed->m_listingTime;
    addNode(second, CAT_FOLDER, "child");

    // A node counts as listed again once its check marked it unfilled, or once a listing
    // that check led to has filled it with the folder's own time.
    const QDateTime stale = changed->m_listingTime;
    const auto listedAgain
        = [&](const BrowserTreeItem* node) { return !node->m_populated || node->m_listingTime != stale; };
    tree->addIndexToBeExpanded(indexOf(changed));
    tree->addIndexToBeExpanded(indexOf(second));
    const bool both = QTest::qWaitFor([&] { return listedAgain(changed) && listedAgain(second); }, 60000);
    // Reports the state of both nodes before the assertion below ends the test, so a timeout shows
    // which check got no answer and how far it came.
    for (const BrowserTreeItem* node : {changed, second})
        EXPECT_TRUE(listedAgain(node)) << node->m_displayName.toStdString() << ": populated " << node->m_populated
                                       << ", populating " << node->m_populating << ", listed at "
                                       << node->m_listingTime.toString(Qt::ISODate).toStdString();
    ASSERT_TRUE(both);

    // An unchanged folder stays as it is.
    changed->m_populated = true;
    // With the listing time equal to the folder's own time, the check has no reason to mark the
    // node unfilled.
    changed->m_listingTime = QFileInfo(folder).lastModified();
    tree->addIndexToBeExpanded(indexOf(changed));
    // The check runs on the pool and its answer comes back through the event loop. Both waits are
    // needed: without them the expectation would pass simply because no answer had arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(20);
    EXPECT_TRUE(changed->m_populated);
}

TEST_F(ExplorerTreeViewTest, ANodeStillFillingShowsLoadingAndOpensWhenItIsFilled)
{
    tree->ReceiveCategoryChanged(CAT_PLAYLISTS);
    BrowserTreeItem* folder = addNode(top(CAT_PLAYLISTS), CAT_PLAYLIST_FOLDER, "Sets", "#/Sets");
    addNode(folder, CAT_PLAYLIST, "a", "#/Sets/a");
    // Set after the child was added, since addNode clears this flag on the parent.
    folder->m_populating = true;
    const QModelIndex index = indexOf(folder);
    tree->show();
    // A press on the name does not open the node; one in the arrow's band left of it does.
    const QRect row = tree->visualRect(index);
    // The row's rectangle starts at the name, so 30 px inside it is a press on the text, and 5 px
    // left of it is a press where the arrow is drawn.
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 30, row.center().y()));
    EXPECT_FALSE(folder->m_expandAfterPopulating);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, QPoint(row.left() - 5, row.center().y()));
    EXPECT_TRUE(folder->m_expandAfterPopulating);
    tree->collapse(index); // the view itself opens on a press in the arrow's band

    // Opened while it fills: shown as loading, opened when filled.
    tree->addIndexToBeExpanded(index);
    EXPECT_TRUE(index.data().toString().endsWith("(Loading)"));
    EXPECT_FALSE(tree->isExpanded(index));
    // Plays the end of a listing by hand: the flags are put into their filled state first, then
    // the signal is sent with the node, and the tree opens it in answer.
    folder->m_populating = false;
    folder->m_expandAfterPopulating = false;
    emit folder->expandItemAfterPopulating(folder);
    EXPECT_TRUE(tree->isExpanded(index));
}

TEST_F(ExplorerTreeViewTest, DeleteKeyRemovesAFavouriteFolderAndNeverReachesTheView)
{
    const QString folder = musicFolder() + "/Fav";
    QDir().mkpath(folder);
    model()->AppendFavoriteFolder(folder);
    tree->ReceiveCategoryChanged(CAT_FAVORITES);
    ASSERT_EQ(model()->rowCount(tree->rootIndex()), 1);
    const QModelIndex favourite = model()->index(0, 0, tree->rootIndex());
    ASSERT_EQ(favourite.data(kNodeCategoryRole).toInt(), CAT_FAVORITE_FOLDER);
    tree->setCurrentIndex(favourite);
    QSignalSpy settings(tree.get(), &ExplorerTreeView::updateSettings);
    // A new QKeyEvent starts out accepted, so the last check below fails if anything on the way
    // ignored it.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    tree->sendKeyPressedEvent(&del);
    EXPECT_EQ(settings.count(), 1);
    // The command removes the folder from the library as well as from the tree, unlike
    // removeFavoriteNode, which leaves the library as it is.
    EXPECT_TRUE(db()->GetFavoriteFolders(false, true).isEmpty());
    EXPECT_TRUE(del.isAccepted());
}

TEST_F(ExplorerTreeViewTest, AContextMenuTakesItsRowAndOffersWhatTheNodeTakes)
{
    tree->ReceiveCategoryChanged(CAT_FINDER);
    const QString path = musicFolder() + "/Crate";
    QDir().mkpath(path);
    BrowserTreeItem* folder = addNode(top(CAT_FINDER), CAT_FOLDER, "Crate");
    folder->m_fileInfo = QFileInfo(path);
    BrowserTreeItem* desktop = addNode(top(CAT_FINDER), CAT_DESKTOP, "Desktop");
    tree->show();

    // The row under the pointer becomes the current and selected one, and its menu opens.
    tree->setCurrentIndex(indexOf(folder));
    // Another row is current when the menu opens, so the checks below show that the menu moved the
    // current row and the selection. The desktop node offers the imports alone, without the
    // favourite and playlist entries of a plain folder.
    EXPECT_EQ(openMenu(indexOf(desktop)), QStringList({"Import to Song Library", "Import to Library and Analyze"}));
    EXPECT_EQ(tree->currentIndex(), indexOf(desktop));
    EXPECT_TRUE(tree->selectionModel()->isSelected(indexOf(desktop)));

    tree->setCurrentIndex(indexOf(folder));
    QSignalSpy toPlaylists(tree.get(), &ExplorerTreeView::addFolderToPlaylists);
    EXPECT_EQ(openMenu(indexOf(folder), "Add to Playlists and Analyze"),
        QStringList({"Add to Favorites", "-", "Add to Playlists", "Add to Playlists and Analyze",
            "Import to Song Library", "Import to Library and Analyze"}));
    ASSERT_EQ(toPlaylists.count(), 1);
    // The target is the root of the playlist tree, the same # that starts every full playlist path
    // here.
    EXPECT_EQ(toPlaylists[0][0].toString(), "#");
    EXPECT_EQ(toPlaylists[0][1].toString(), path);

    // A right press never changes the current row.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, tree->visualRect(indexOf(desktop)).center());
    EXPECT_EQ(tree->currentIndex(), indexOf(folder));
}

TEST_F(ExplorerTreeViewTest, PlaylistsAreDeletedAndRenamedAfterTheirQuestions)
{
    auto keep = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Keep", QString());
    auto smart = InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, "#", "Smart", QString());
    db()->addPlaylist("#", keep, false);
    db()->addPlaylist("#", smart, false);
    // The tree is built again once the library holds both lists, so that it starts from them.
    makeTree();
    tree->ReceiveCategoryChanged(CAT_PLAYLISTS);
    // The list nodes as the library fills them.
    auto playlist = [this](const QString& fullPath) {
        // Searches the rows anew on each call, because filling the Playlists node again makes
        // earlier indexes useless. A path that is not there gives an invalid index, which the last
        // check of the test relies on.
        for (int r = 0; r < model()->rowCount(tree->rootIndex()); ++r) {
            const QModelIndex i = model()->index(r, 0, tree->rootIndex());
            if (tree->nodeData(i).toString() == fullPath)
                return i;
        }
        return QModelIndex();
    };
    ASSERT_TRUE(playlist("#/Keep").isValid());

    // Nothing chosen: the question is still asked, then nothing happens.
    answerBoxes(true);
    tree->DeletePlaylist({});
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(boxTexts[0].contains("Are you sure you want to delete the selected playlist?"));
    EXPECT_TRUE(db()->getPlaylistByFullPath("#/Keep"));

    answerBoxes(false);
    tree->DeletePlaylist(playlist("#/Keep"));
    EXPECT_TRUE(db()->getPlaylistByFullPath("#/Keep"));

    QSignalSpy smartEdit(tree.get(), &ExplorerTreeView::EditInternalSmartPlaylist);
    QSignalSpy settings(tree.get(), &ExplorerTreeView::updateSettings);
    tree->setCurrentIndex(playlist("#/Smart"));
    // An empty index here means the current row, whereas DeletePlaylist above does nothing with
    // one. A smart playlist goes to its own editor: the rename question is not asked and no
    // settings update is sent.
    tree->RenamePlaylist({});
    ASSERT_EQ(smartEdit.count(), 1);
    EXPECT_EQ(smartEdit[0][0].toString(), "#/Smart");

    QStringList asked;
    // Answers the rename question with a fixed name and notes which record and title it was asked
    // with.
    ExplorerTreeView::prompts().askRename = [&](const dj::dbase::InternalPlaylistPtr& record, const QString& title) {
        asked << title + ":" + (record ? record->getFullPath() : QString());
        return QStringLiteral("Keep 2");
    };
    tree->setCurrentIndex(playlist("#/Keep"));
    tree->RenamePlaylist({});
    EXPECT_EQ(asked, QStringList({"Rename Playlist:#/Keep"}));
    EXPECT_TRUE(db()->getPlaylistByFullPath("#/Keep 2"));
    EXPECT_EQ(settings.count(), 1);
    const QModelIndex renamed = playlist("#/Keep 2"); // the Playlists node was filled again
    ASSERT_TRUE(renamed.isValid());

    // The Delete key asks the same question; refused, the playlist stays.
    answerBoxes(false);
    tree->setCurrentIndex(renamed);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    tree->sendKeyPressedEvent(&del);
    // The three questions are the accepted one without a playlist, the refused one for Keep, and
    // the refused one from the Delete key. The rename went through another hook and does not
    // count.
    EXPECT_EQ(boxes, 3);
    EXPECT_TRUE(db()->getPlaylistByFullPath("#/Keep 2"));

    answerBoxes(true);
    tree->DeletePlaylist(renamed);
    EXPECT_FALSE(db()->getPlaylistByFullPath("#/Keep 2"));
    // One update comes from the rename and one from this deletion; the refused questions sent
    // none.
    EXPECT_EQ(settings.count(), 2);
    EXPECT_FALSE(playlist("#/Keep 2").isValid());
}

TEST_F(ExplorerTreeViewTest, TheWarningBoxAcceptsOnReturnAndRejectsOnEscape)
{
    struct Case
    {
        Qt::Key key;
        bool result;
    };
    for (const Case c : {Case {Qt::Key_Return, true}, Case {Qt::Key_Escape, false}}) {
        SCOPED_TRACE(c.key);
        // Shown without its own event loop, so the key can be sent from here and the button it
        // pressed read straight afterwards. This tests the box's real default and escape buttons,
        // which answerBoxes bypasses.
        ExplorerTreeView::prompts().runBox = [&](QMessageBox& box) {
            box.show();
            QTest::keyClick(&box, c.key);
            return box.clickedButton();
        };
        EXPECT_EQ(tree->ShowWarningMessageBox("Sure?", "Quvara", "Delete", "Cancel"), c.result);
    }
}

TEST_F(ExplorerTreeViewTest, RowButtonsChooseTheRowAndAskThePanelForTheirCommand)
{
    tree->ReceiveCategoryChanged(CAT_PLAYLISTS);
    tree->show();
    const QModelIndex allSongs = tree->GetIndexForCategory(CAT_ALL_SONGS);
    ASSERT_TRUE(allSongs.isValid());
    QSignalSpy manage(tree.get(), &ExplorerTreeView::ManageLibraries);
    // Paint once so the delegate records where the button is.
    tree->grab();
    // The rectangle is stored on the node while its row is painted and is empty before that. A
    // click is compared with it in viewport coordinates.
    const QRect button = model()->nodeOf(allSongs)->getButtonRect();
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(manage.count(), 1);
    EXPECT_EQ(tree->currentIndex(), allSongs);
    // A press on the name does not.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(button.left() - 30, button.center().y()));
    EXPECT_EQ(manage.count(), 1);
}

TEST_F(ExplorerTreeViewTest, SeratoFoldersAreFoundOnTheVolumesAndRemembered)
{
    // Gives the tree a fixed list of volumes in place of the mounted ones. Both are plain folders
    // below the home path, and just the first holds a Serato folder.
    class Volumes : public quvara::platform::VolumeProvider
    {
    public:
        QStringList volumes;
        QStringList mountedVolumes() const override { return volumes; }
        int driveType(const QString&) const override { return 1; }
        bool isReadOnly(const QString&) const override { return false; }
    };
    auto volumes = std::make_shared<Volumes>();
    const QString usb = QDir::homePath() + "/usb";
    QDir().mkpath(usb + "/_Serato_/Subcrates");
    QDir().mkpath(QDir::homePath() + "/empty");
    volumes->volumes = {usb, QDir::homePath() + "/empty"};
    quvara::platform::VolumeProvider::setInstance(volumes);

    QStringList made;
    std::vector<std::unique_ptr<QThread>> threads;
    // Notes the folders and the mode of each reader the tree asks for and returns no thread, so
    // nothing is read in the background. A request for export would show with its suffix, so the
    // plain path below also proves the import mode.
    ExplorerTreeView::crateThreadFactory() = [&](QObject*, const QString& folders, bool exportMode) -> QThread* {
        made << folders + (exportMode ? ":export" : "");
        return nullptr;
    };
    tree->importSeratoCrate();
    const QString expected = usb + "/_Serato_/Subcrates";
    EXPECT_EQ(tree->seratoCrateFolders(), expected);
    EXPECT_EQ(browser("seratocrate-path"), expected);
    EXPECT_EQ(made, QStringList({expected}));

    // At start the stored folders make a reader only when every one of them exists.
    made.clear();
    makeTree();
    EXPECT_EQ(made, QStringList({expected}));
    made.clear();
    // Several folders are stored in one text, joined by semicolons. The first one exists and the
    // second does not, which is enough to keep the tree from making a reader for either.
    setBrowser("seratocrate-path", expected + ";" + usb + "/gone");
    makeTree();
    EXPECT_TRUE(made.isEmpty());
}

TEST_F(ExplorerTreeViewTest, ImportingASeratoCrateTwiceAddsItsPlaylistOnce)
{
    auto track1 = track(makeFile(musicFolder() + "/a.wav"), {"a"});
    BrowserTreeItem* serato = top(CAT_SERATO);
    BrowserTreeItem* crate = addNode(serato, CAT_SERATO_CRATE, "House");
    // The crate carries a playlist called House, and the import stores it as sc_House under the
    // root. The prefixed name is what the second import meets again.
    crate->setSeratoCratePlaylist(InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "House", QString()));
    crate->setSeratoCrateTracks({track1});
    tree->ReceiveCategoryChanged(CAT_SERATO);
    tree->setCurrentIndex(indexOf(crate));
    tree->show();
    EXPECT_EQ(openMenu(indexOf(crate), "Import"), QStringList({"Import"}));
    const InternalPlaylistPtr imported = db()->getPlaylistByFullPath("#/sc_House");
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->getTracks(), QStringList({track1->getTag(ColAbsolutePath)}));
    // Called directly this time, without the menu. The list is found under its name and keeps one
    // track, so the same track was not appended a second time.
    tree->importForeignList(indexOf(crate));
    EXPECT_EQ(db()->getPlaylistByFullPath("#/sc_House")->getTracks().size(), 1);
}

TEST_F(ExplorerTreeViewTest, RowsArePaintedWithArrowsOnlyWhereThereAreChildren)
{
    tree->ReceiveCategoryChanged(CAT_HISTORY);
    BrowserTreeItem* year = addNode(top(CAT_HISTORY), CAT_HISTORY_YEAR, "2024");
    addNode(year, CAT_HISTORY_MONTH, "03");
    BrowserTreeItem* leaf = addNode(top(CAT_HISTORY), CAT_HISTORY_YEAR, "2025");
    dj::view::NoFocusDelegate* delegate = tree->delegate();
    // At ratio 2 the image has 400 by 40 pixels, while painting still uses 200 by 20 units. Pixels
    // are read in image coordinates, so each point is multiplied: (1, 1) becomes (2, 2).
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        for (auto [node, selected] : {std::pair {year, true}, std::pair {leaf, false}}) {
            QImage image(QSize(200, 20) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            // A colour that neither background uses, so a spot the delegate left unpainted cannot
            // pass for one it painted.
            image.fill(Qt::magenta);
            QStyleOptionViewItem option;
            // The row starts at 20 to leave room on its left, where the background and the arrow
            // must be painted too. The search for the arrow below covers x 10 to 19 and y 5 to 14.
            option.rect = QRect(20, 0, 180, 20);
            option.state = selected ? QStyle::State_Selected : QStyle::State_None;
            {
                // The painter must have ended before the pixels are read, hence the inner scope.
                QPainter painter(&image);
                delegate->paint(&painter, option, indexOf(node));
            }
            const QColor background = selected ? QColor(0x4c, 0x4c, 0x4c) : QColor(0x11, 0x11, 0x11);
            EXPECT_EQ(image.pixelColor(QPoint(1, 1) * dpr), background);
            // The arrow lies just left of the row's rectangle.
            bool arrow = false;
            for (int x = 10; x < 20; ++x)
                for (int y = 5; y < 15; ++y)
                    arrow = arrow || image.pixelColor(QPoint(x, y) * dpr) != background;
            EXPECT_EQ(arrow, node == year);
        }
    }
}

} // namespace

namespace {

TEST_F(ExplorerTreeViewTest, AMirroredFavouriteChangeTouchesOnlyThisTree)
{
    const QString folder = musicFolder() + "/Mirrored";
    QDir().mkpath(folder);
    model()->AppendFavoriteFolder(folder);
    tree->ReceiveCategoryChanged(CAT_FAVORITES);
    ASSERT_EQ(model()->rowCount(tree->rootIndex()), 1);
    const QString path = tree->nodeData(model()->index(0, 0, tree->rootIndex())).toString();
    // The node is found by its path and not by an index, because the request stands for a change
    // made in another panel. Renaming changes the shown name while the path still finds the node,
    // and a second removal returns false as nothing is left to remove.
    EXPECT_TRUE(tree->renameFavoriteNode(path, "Renamed"));
    EXPECT_EQ(model()->index(0, 0, tree->rootIndex()).data(kNodeFileNameRole).toString(), "Renamed");
    EXPECT_TRUE(tree->removeFavoriteNode(path));
    EXPECT_EQ(model()->rowCount(tree->rootIndex()), 0);
    EXPECT_FALSE(tree->removeFavoriteNode(path));
    // The library still holds it: only the other panel's own command removes it there.
    EXPECT_EQ(db()->GetFavoriteFolders(false, false).size(), 1);
}

TEST_F(ExplorerTreeViewTest, ANewVolumeRescansTheDrives)
{
    const QString media = QDir::homePath() + "/media";
    QDir().mkpath(media);
    // The path is captured by value because the hook stays installed after this test body has
    // ended. It must be in place before makeTree, as the new tree takes its roots from it.
    ExplorerTreeView::volumeRoots() = [media] { return QStringList {media}; };
    makeTree();
    BrowserTreeItem* finder = top(CAT_FINDER);
    // Marked as filled by hand, so the flag turning false can only come from the rescan that the
    // new folder sets off.
    finder->m_populated = true;
    QDir().mkpath(media + "/USB");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !finder->m_populated; }, 20000));
}

TEST_F(ExplorerTreeViewTest, TheDropIndicatorIsALineBetweenRowsAndATintOnARow)
{
    const QColor accent(0x60, 0xb1, 0xd6);
    // The height of the rectangle chooses the drawing: 0 stands for a place between two rows,
    // anything higher for a row itself.
    for (const int height : {0, 10}) {
        SCOPED_TRACE(height);
        QImage image(300, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QStyleOption option;
        option.rect = QRect(50, 10, 100, height);
        {
            QPainter painter(&image);
            tree->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &option, &painter, tree.get());
        }
        if (height == 0) {
            // Stretched over the whole width of the tree.
            EXPECT_EQ(image.pixelColor(5, 10), accent);
            EXPECT_EQ(image.pixelColor(290, 10), accent);
        } else {
            const QColor inside = image.pixelColor(100, 15);
            // The tint is partly see-through: blue 0xd6 is 214, and 214 * 200 / 255 over black
            // gives 167. The tolerance of 2 covers rounding while blending. Unlike the line, the
            // tint stays inside its rectangle, so x 5 keeps the black fill.
            EXPECT_NEAR(inside.blue(), 0xd6 * 200 / 255, 2);
            EXPECT_EQ(image.pixelColor(5, 15), QColor(Qt::black));
        }
    }
}

} // namespace

namespace {

TEST_F(ExplorerTreeViewTest, TidalItemsOfferFavouritesAndRemovalThroughTheRegisteredService)
{
    // Registered for the whole process and asked by the tree when a menu or an expansion needs it.
    // The stub writes each call down as text, so the order and the arguments can be compared in
    // one go.
    auto tidal = std::make_shared<quvara::test::TidalStub>();
    dj::dbase::LibraryServices::setTidalService(tidal);
    // Nodes of the Tidal kinds, held where no service answer refills them.
    BrowserTreeItem* holder = top(CAT_HISTORY);
    BrowserTreeItem* mine = addNode(holder, CAT_TIDAL_MY_PLAYLIST, "Mine", "t-1");
    BrowserTreeItem* artist = addNode(holder, CAT_TIDAL_ARTIST, "Artist", "a-7");
    BrowserTreeItem* lists = addNode(holder, CAT_TIDAL_HOME_PLAYLISTS, "Playlists");
    // Without a child the node could not be expanded, and the expansion is what starts the
    // requests for playlists.
    addNode(lists, CAT_TIDAL_PLAYLIST, "one", "p-1");
    tree->ReceiveCategoryChanged(CAT_HISTORY);
    tree->show();

    tree->setCurrentIndex(indexOf(mine));
    EXPECT_EQ(openMenu(indexOf(mine), "Add to Favorites"),
        QStringList({"Add to Favorites", "Remove from Playlists", "Analyze"}));
    tree->setCurrentIndex(indexOf(artist));
    EXPECT_EQ(openMenu(indexOf(artist), "Remove from Favorites"),
        QStringList({"Remove from Favorites", "Remove from Playlists (hidden)", "Analyze"}));
    tree->expand(indexOf(lists));
    // The second argument tells adding (1) from removing (0), after the id of the chosen node.
    // Expanding the playlists node sends four requests, one for each of the kinds 1 to 4.
    EXPECT_EQ(tidal->calls, QStringList({"addFavoriteItems(t-1,1,14,1)", "addFavoriteItems(a-7,0,17,1)",
                                "getTidalPlaylists(1,)", "getTidalPlaylists(2,)", "getTidalPlaylists(3,)",
                                "getTidalPlaylists(4,)"}));
    dj::dbase::LibraryServices::setTidalService(nullptr);
    // Without the service: no menu.
    EXPECT_TRUE(openMenu(indexOf(artist)).isEmpty());
}

TEST_F(ExplorerTreeViewTest, BeatportPlaylistsAreRenamedAndDeletedAfterTheirQuestions)
{
    auto beatport = std::make_shared<quvara::test::BeatportStub>();
    dj::dbase::LibraryServices::setBeatportService(beatport);
    BrowserTreeItem* holder = top(CAT_HISTORY);
    BrowserTreeItem* list = addNode(holder, CAT_BEATPORT_PLAYLIST, "Peak", 42);
    // Beatport ids are numbers, as the 42 above; this text cannot be turned into one.
    BrowserTreeItem* forged = addNode(holder, CAT_BEATPORT_PLAYLIST, "Odd", "x1");
    tree->ReceiveCategoryChanged(CAT_HISTORY);
    tree->show();
    QStringList types;
    // Answers the question for a new name with a fixed text and notes the type it was asked with.
    ExplorerTreeView::prompts().askNewName = [&](QWidget*, int type, const QString&) {
        types << QString::number(type);
        return QStringLiteral("Late");
    };

    tree->setCurrentIndex(indexOf(list));
    EXPECT_EQ(openMenu(indexOf(list), "Rename"), QStringList({"Rename", "Clear", "Delete"}));
    tree->setCurrentIndex(indexOf(list));
    // Delete is chosen twice, refused and then accepted, so the stub must have seen a single
    // deletion. The Clear on the second node adds no call at all.
    answerBoxes(false);
    openMenu(indexOf(list), "Delete");
    answerBoxes(true);
    openMenu(indexOf(list), "Delete");
    tree->setCurrentIndex(indexOf(forged)); // an id that is no number asks for nothing
    openMenu(indexOf(forged), "Clear");
    EXPECT_EQ(beatport->calls, QStringList({"renameMyPlaylist(42,Late)", "deletePlaylist(42)"}));
    EXPECT_EQ(types, QStringList({"3"})); // the account's names are never refused as taken
    dj::dbase::LibraryServices::setBeatportService(nullptr);
}

} // namespace
