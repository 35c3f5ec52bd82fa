/*
 * Exercises the preparation list through its public slots, its check boxes and synthetic mouse and
 * drag events, and compares the row paths, the stored settings and the playlists it makes. Each
 * test builds its own panel over the same four library tracks, so the stored settings are what
 * links one panel to the next. Drags run without a real pointer: the list's drag executor is
 * replaced or the events are sent straight to the target widget. Prompts and dialogs are shared
 * singletons and are cleared after each test.
 */
#include "MixToolsFixture.h"

#include "browser/BrowserPrompts.h"
#include "core/DragAndDrop.h"
#include "dbase/InternalPlaylist.h"
#include "tools/mix/PrepPlaylistWidget.h"
#include "view/widgets/ModalDialogManager.h"

#include <QCheckBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QUrl>

using namespace dj;
using namespace dj::dbase;

namespace {

// The tests name the tracks by index: 0 to 3 stand for A to D.
class PrepPlaylistTest : public quvara::test::MixToolsFixture
{
protected:
    void SetUp() override
    {
        MixToolsFixture::SetUp();
        for (const char* name : {"A", "B", "C", "D"})
            tracks << add(QString::fromLatin1(name));
    }
    void TearDown() override
    {
        // A test may replace a prompt with its own function; left in place, it would answer in
        // later tests too.
        view::BrowserPrompts::reset();
        // The hundred-track test leaves a message queued or showing, which would spoil the count
        // of a later test.
        ModalDialogManager::release();
        MixToolsFixture::TearDown();
    }
    // Keeps the order of the indexes, so {2, 0, 1} gives the paths of C, A and B and can be
    // compared directly with the rows.
    QList<QString> paths(std::initializer_list<int> indexes) const
    {
        QList<QString> out;
        for (int i : indexes)
            out << pathOf(tracks[i]);
        return out;
    }
    // The box must exist under this object name, as the result of findChild is used unchecked.
    // setChecked signals only a real change of state, so setting a box to the state it already has
    // triggers no saving.
    static void setOption(PrepPlaylistWidget& panel, const char* box, bool on)
    {
        panel.findChild<QCheckBox*>(box)->setChecked(on);
    }
    // Emits the list's signal directly, so neither a shown panel nor row geometry is needed.
    static void doubleClickRow(PrepPlaylistWidget& panel, int row)
    {
        emit panel.list()->itemDoubleClicked(panel.list()->item(row));
    }

    QList<TrackPtr> tracks;
};

} // namespace

TEST_F(PrepPlaylistTest, TracksJoinOnceAndBecomeAPlaylistInRowOrder)
{
    PrepPlaylistWidget panel(QFont(), nullptr);
    EXPECT_TRUE(panel.list()->emptyStateShown());
    panel.onAddTracksToPrep(paths({0, 1, 2}));
    // One repeat and one path the library does not know; the rows must stay A, B, C.
    panel.onAddTracksToPrep(paths({1}) << musicFolder() + "/not-in-library.mp3");
    EXPECT_EQ(panel.list()->rowPaths(), paths({0, 1, 2}));
    EXPECT_FALSE(panel.list()->emptyStateShown());

    // "New Playlist": the name asked, the playlist made in row order, the list emptied.
    view::BrowserPrompts::instance().askNewName = [](QWidget*, int type, const QString& parentPath) {
        EXPECT_EQ(type, 0);
        EXPECT_EQ(parentPath, "#");
        return QStringLiteral("Tonight");
    };
    panel.onNewPlaylistClicked();
    // The temporary playlist exists only to build the full path that serves as the lookup key.
    const InternalPlaylistPtr made =
        db()->getPlaylistByFullPath(InternalPlaylist(PLAYLIST_TYPE_PLAYLIST, "#", "Tonight", QString()).getFullPath());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getTracks(), paths({0, 1, 2}));
    EXPECT_EQ(panel.list()->count(), 0);
    EXPECT_TRUE(panel.list()->emptyStateShown());

    // "Last Playlist" appends in row order too.
    auto last = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Last", QString());
    // Starting with D shows that the rows are appended after the existing content: D, then A, B,
    // C.
    last->AppendTrack(pathOf(tracks[3]));
    db()->addPlaylist("#", last, true);
    // Checked first, so that a failure further down points to the appending and not to the choice
    // of playlist.
    ASSERT_EQ(db()->GetLastStandardPlaylist(), last);
    panel.onAddTracksToPrep(paths({0, 1, 2}));
    panel.onLastPlaylistClicked();
    EXPECT_EQ(last->getTracks(), paths({3, 0, 1, 2}));
    EXPECT_EQ(panel.list()->count(), 0);

    // An unknown playlist adds nothing.
    panel.onAddPlaylistToPrep("#/nothing");
    EXPECT_EQ(panel.list()->count(), 0);
}

TEST_F(PrepPlaylistTest, LoadingRemovesTheRowUnlessTracksRemain)
{
    PrepPlaylistWidget panel(QFont(), nullptr);
    QSignalSpy loads(&panel, &view::PrepPlaylistTool::loadTrack);
    panel.onAddTracksToPrep(paths({0, 1, 2}));
    // Row 1 is B; once it is loaded, A and C are left.
    doubleClickRow(panel, 1);
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads[0][0].toString(), pathOf(tracks[1]));
    EXPECT_EQ(panel.list()->rowPaths(), paths({0, 2}));
    EXPECT_TRUE(panel.list()->removeOnDrag());

    // The option is stored at once and also switches the list's drag behaviour: with tracks
    // remaining, a drag out must not remove rows either.
    setOption(panel, "checkBoxTracksRemain", true);
    EXPECT_EQ(setting("prep-tracks-remain"), "1");
    EXPECT_FALSE(panel.list()->removeOnDrag());
    doubleClickRow(panel, 0);
    EXPECT_EQ(loads.size(), 2);
    EXPECT_EQ(panel.list()->rowPaths(), paths({0, 2}));
}

TEST_F(PrepPlaylistTest, TheListIsKeptOnlyWithClearOnCloseOff)
{
    // Neither value is a valid switch. The constructor must replace both with the defaults, 0 for
    // tracks remaining and 1 for clearing on close, and write them back.
    setSetting("prep-tracks-remain", "junk");
    setSetting("prep-clear-on-close", "");
    {
        // The inner scope destroys this panel before the stored text is changed and the next panel
        // is made.
        PrepPlaylistWidget panel(QFont(), nullptr);
        EXPECT_EQ(setting("prep-tracks-remain"), "0");
        EXPECT_EQ(setting("prep-clear-on-close"), "1");
        panel.onAddTracksToPrep(paths({2, 0, 1}));
        EXPECT_EQ(setting("browser-prep-saved-tracks"), "");
        // While clearing is on, adding rows stores nothing. Turning it off must save the rows
        // already present without waiting for another change.
        setOption(panel, "checkBoxClearOnClose", false);
        EXPECT_EQ(setting("browser-prep-saved-tracks"), paths({2, 0, 1}).join("||"));
    }
    // Unknown paths, empty parts and repeats in the stored text are dropped.
    setSetting("browser-prep-saved-tracks",
        paths({2, 0}).join("||") + "||||" + musicFolder() + "/gone.mp3||" + paths({1, 0}).join("||"));
    PrepPlaylistWidget next(QFont(), nullptr);
    EXPECT_EQ(next.list()->count(), 0); // nothing until the owner restores
    next.restoreState();
    EXPECT_EQ(next.list()->rowPaths(), paths({2, 0, 1}));

    // Turning clearing on again must also erase the text already stored, or the next start would
    // bring the rows back.
    setOption(next, "checkBoxClearOnClose", true);
    EXPECT_EQ(setting("browser-prep-saved-tracks"), "");
}

TEST_F(PrepPlaylistTest, AtMostAHundredTracksAndTheUserIsToldOnce)
{
    // 120 tracks that are all in the library, so only the limit can keep any of them out.
    QList<QString> many;
    for (int i = 0; i < 120; ++i)
        many << pathOf(add(QStringLiteral("many%1").arg(i)));
    PrepPlaylistWidget panel(QFont(), nullptr);
    setOption(panel, "checkBoxClearOnClose", false);
    panel.onAddTracksToPrep(many);
    EXPECT_EQ(panel.list()->rowPaths(), many.mid(0, 100));
    // The message may still wait in the queue or already be on screen, so both are added up;
    // together they must come to one, although 20 tracks were refused.
    EXPECT_EQ(ModalDialogManager::instance()->queuedCount() + int(ModalDialogManager::instance()->isShowing()), 1);
    EXPECT_EQ(setting("browser-prep-saved-tracks").split("||").size(), 100);

    // Setting 10,000 stored entries keeps 100.
    QStringList stored;
    // The entries cycle through 120 different tracks, so more than 100 remain even after repeats
    // are dropped and the limit itself is tested.
    for (int i = 0; i < 10000; ++i)
        stored << many[i % 120];
    setSetting("browser-prep-saved-tracks", stored.join("||"));
    PrepPlaylistWidget again(QFont(), nullptr);
    setOption(again, "checkBoxClearOnClose", false);
    again.restoreState();
    EXPECT_EQ(again.list()->count(), 100);
}

TEST_F(PrepPlaylistTest, RowsDraggedWithinTheListReorderAndTheDropLineFollows)
{
    PrepPlaylistWidget panel(QFont(), nullptr);
    panel.resize(300, 600);
    // Shown at a fixed size so that the rows get real rectangles, from which the event positions
    // below are taken.
    panel.show();
    panel.onAddTracksToPrep(paths({0, 1, 2, 3}));
    PrepSongList* list = panel.list();
    QWidget* viewport = list->viewport();
    const auto rowRect = [list](int row) { return list->visualItemRect(list->item(row)); };

    // The drop line as the list reports it after one move: the row it belongs to and whether it
    // runs below or above that row.
    struct Seen
    {
        int row;
        bool below;
    };
    QList<Seen> seen;
    // Takes the place of the blocking drag loop, which would need a real pointer. It plays enter,
    // four moves and the drop into the viewport itself, using the mime data the list has put into
    // the drag.
    list->dragExecutor() = [&](QDrag& drag) {
        QDragEnterEvent enter(rowRect(0).center(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted());
        const auto moveTo = [&](QPoint at) {
            QDragMoveEvent move(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, {});
            QCoreApplication::sendEvent(viewport, &move);
            seen << Seen {list->dropRow(), list->dropBelow()};
        };
        moveTo(QPoint(10, rowRect(2).bottom() - 3)); // lower half of row 2
        moveTo(QPoint(10, rowRect(2).top() + 3)); // upper half
        moveTo(QPoint(10, rowRect(3).bottom() + 40)); // below the rows
        moveTo(QPoint(10, rowRect(2).bottom() - 3));
        // Row 0 is let go below row 2, so A lands behind C: A, B, C, D becomes B, C, A, D.
        QDropEvent drop(QPointF(10, rowRect(2).bottom() - 3), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &drop);
        // Reports a completed move, after which a source would normally take its rows out; the row
        // check below shows that the list does not do so for a drop on itself.
        return Qt::MoveAction;
    };
    list->setCurrentRow(0);
    const QPoint start = rowRect(0).center();
    QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &press);
    // 30 pixels is more than Qt's default start distance of 10, so the move counts as a drag and
    // not as a shaky click.
    const QPoint away = start + QPoint(0, 30);
    QMouseEvent move(QEvent::MouseMove, away, viewport->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, {});
    // The executor runs inside this call, so all four positions are recorded when it returns.
    QCoreApplication::sendEvent(viewport, &move);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].row, 2);
    EXPECT_TRUE(seen[0].below);
    EXPECT_EQ(seen[1].row, 2);
    EXPECT_FALSE(seen[1].below);
    EXPECT_EQ(seen[2].row, 3);
    EXPECT_TRUE(seen[2].below);
    // A drop on the list itself only reorders: nothing leaves, the order is the content.
    EXPECT_EQ(list->rowPaths(), paths({1, 2, 0, 3}));
    // Turning clearing off saves the current rows, which shows that the new order is what gets
    // stored.
    setOption(panel, "checkBoxClearOnClose", false);
    EXPECT_EQ(setting("browser-prep-saved-tracks"), paths({1, 2, 0, 3}).join("||"));

    // Several rows carry a count in the picture's bottom right corner, and the count follows
    // the rows (three rows and four differ there too).
    const QImage one = PrepSongList::dragPixmap(paths({0})).toImage();
    const QImage three = PrepSongList::dragPixmap(paths({0, 1, 2})).toImage();
    const QImage four = PrepSongList::dragPixmap(paths({0, 1, 2, 3})).toImage();
    ASSERT_EQ(one.size(), three.size());
    // Joins the differing pixels into their bounding rectangle; an empty result means the pictures
    // are equal. It reads both at the same coordinates, so b must be at least as large as a.
    const auto changedArea = [](const QImage& a, const QImage& b) {
        QRect area;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    area |= QRect(x, y, 1, 1);
        return area;
    };
    const QRect count = changedArea(one, three);
    ASSERT_FALSE(count.isEmpty());
    // The picture without a count is the baseline, so the whole difference must lie in the right
    // and lower halves.
    EXPECT_GE(count.left(), one.width() / 2);
    EXPECT_GE(count.top(), one.height() / 2);
    EXPECT_FALSE(changedArea(three, four).isEmpty());
}

TEST_F(PrepPlaylistTest, BadDropsAreSkippedAndTheRestJoins)
{
    PrepPlaylistWidget panel(QFont(), nullptr);
    PrepPlaylistButton button(QStringLiteral(":/browser/prep_song.svg"), nullptr);
    panel.show();
    button.show();
    QObject::connect(&button, &view::PrepDropButton::tracksDropped, &panel, &PrepPlaylistWidget::onAddTracksToPrep);
    QObject::connect(&button, &view::PrepDropButton::playlistDropped, &panel, &PrepPlaylistWidget::onAddPlaylistToPrep);
    const auto urls = [](const QList<QUrl>& list) {
        auto* mime = new QMimeData;
        mime->setUrls(list);
        return mime;
    };
    // A drag is taken on what its first file is; the rest is sorted out on the drop.
    QList<QUrl> flood {QUrl::fromLocalFile(pathOf(tracks[3]))};
    for (int i = 0; i < 10000; ++i)
        flood << QUrl::fromLocalFile(musicFolder() + QStringLiteral("/missing%1.mp3").arg(i));
    // The cases share one panel and run in order, so rows lists everything collected so far: A
    // from the first case is still there in the last, where D joins it.
    struct Case
    {
        const char* name;
        QMimeData* mime;
        QList<QString> rows;
    };
    // No QDrag takes ownership of these mime objects, so the loop deletes each after its last use.
    auto* damaged = new QMimeData;
    damaged->setData(QString::fromLatin1(kDndMimeType), QByteArray("\x01\x02garbage", 9));
    auto* noPlaylist = new QMimeData;
    noPlaylist->setData("application/x-dj-playlist", QByteArray("#/no such playlist"));
    const Case cases[] = {
        {"a track, a web address and a missing file",
            urls({QUrl::fromLocalFile(pathOf(tracks[0])), QUrl("https://example.org/a.mp3"),
                QUrl::fromLocalFile(musicFolder() + "/gone.mp3")}),
            paths({0})},
        {"a damaged track payload", damaged, paths({0})},
        {"a playlist that does not exist", noPlaylist, paths({0})},
        {"a track and ten thousand missing files", urls(flood), paths({0, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each payload goes first to the button and then to the list. The second drop brings the
        // same content again and must not add a repeat.
        for (QWidget* target : {static_cast<QWidget*>(&button), panel.list()->viewport()}) {
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, c.mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(target, &enter);
            // Even the damaged payload and the unknown playlist are accepted on entering; the
            // content is judged only on the drop.
            EXPECT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, c.mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(target, &drop);
            EXPECT_EQ(panel.list()->rowPaths(), c.rows);
        }
        delete c.mime;
    }
}
