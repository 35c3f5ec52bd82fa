/*
 * Keeps a list of library tracks that the user collects by dropping files, tracks or playlists,
 * sorts by dragging and can turn into a playlist. Drops from outside and the Delete key only emit
 * signals; the panel's slots then change m_prepared, bring the rows into line and store the
 * result. A drag within the list goes the other way: the rows move first and m_prepared is rebuilt
 * from them. Saving and playlist creation read the order from the rows, so the rows must be up to
 * date before saveState runs.
 */
#include "tools/mix/PrepPlaylistWidget.h"

#include "browser/BrowserPrompts.h"
#include "browser/SidePanelTools.h"
#include "core/AudioRecords.h"
#include "core/DragAndDrop.h"
#include "core/SettingsCategory_enum.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/InternalPlaylist.h"
#include "dbase/TrackFileTypes.h"
#include "tools/mix/MixPanelForm.h"
#include "view/widgets/ModalDialogManager.h"
#include "view/widgets/SvgButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QUrl>
#include <QVBoxLayout>

namespace dj {

using namespace dj::dbase;

namespace {

const QString kPlaylistMime = QStringLiteral("application/x-dj-playlist");
// Sent with an empty payload: the presence of this format is the whole message.
const QString kRemoveMime = QStringLiteral("REMOVE_FROM_MIX");
const QString kTracksRemain = QStringLiteral("prep-tracks-remain");
const QString kClearOnClose = QStringLiteral("prep-clear-on-close");
const QString kSavedTracks = QStringLiteral("browser-prep-saved-tracks");
// Both saveState and restoreState use this text, so a change here makes lists stored earlier
// unreadable as separate paths.
const QString kSeparator = QStringLiteral("||");

// A stored "0"/"1" flag; text that is not a whole number is replaced by the default.
bool storedFlag(const QString& key, bool fallback)
{
    auto* store = settings_manager::instance();
    bool ok = false;
    // An empty value fails the conversion too, so a key that yields no text gets its default
    // written back and later reads find a valid number.
    const int value = store->get_property(SETTINGS_BROWSER, key).toInt(&ok);
    if (!ok) {
        store->set_property(SETTINGS_BROWSER, key, fallback ? QStringLiteral("1") : QStringLiteral("0"));
        return fallback;
    }
    return value != 0;
}

// The local files of a drop, in order; URLs that name none are skipped.
QList<QString> droppedPaths(const QMimeData* mime)
{
    QList<QString> paths;
    for (const QUrl& url : mime->urls()) {
        const QString path = getLocalFileFromDroppedUrl(url);
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

// The track of a drop of the program's own payload; empty when damaged.
QString droppedTrack(const QMimeData* mime)
{
    DragAndDropData data;
    getDNDDataFromMime(data, mime);
    return data.path;
}

const char* const kMenuSheet = "QMenu {background:#191919;color:#ffffff;}QMenu::item{background:#191919;color:#ffffff;}"
                               "QMenu::item:selected{background:#2b2b2b;}"
                               "QMenu::item:disabled{background:#191919;color:#a9a9a9;}";

void tellUser(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QObject::tr("Prep. Playlist"), text, QMessageBox::Ok);
    box->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral("QDialog {background:#000000;}")));
    ModalDialogManager::instance()->addDialog(box);
}

} // namespace

// --- PrepSongList ---

PrepSongList::PrepSongList(QWidget* parent, QFont font, bool useColours)
    : MatchSongList(parent, font, useColours)
{
    setDragEnabled(true);
    setProperty("dropzone", 0);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setFocusPolicy(Qt::ClickFocus);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFrameShape(QFrame::NoFrame);

    m_emptyState = new QWidget(viewport());
    m_emptyState->setObjectName(QStringLiteral("prepEmptyState"));
    // The overlay covers the viewport, so without this attribute it would catch the mouse events
    // meant for the list beneath it.
    m_emptyState->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyState->setStyleSheet(QStringLiteral("background-color: #181818;border: 1px;border-radius: 6px;"));
    auto* layout = new QVBoxLayout(m_emptyState);
    layout->setContentsMargins(0, 30, 0, 0);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(tr("Drop your track here."), m_emptyState);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #aaa; font-size: 13px;"));
    layout->addWidget(text);
    QPixmap icon(40, 40);
    icon.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must finish before the pixmap is handed to
        // the label.
        QPainter painter(&icon);
        QSvgRenderer(QStringLiteral(":/settings/res/settings/ic_notif_download_video.svg")).render(&painter);
        // SourceIn keeps the drawn icon's transparency and replaces its colour, so the fill below
        // tints only the icon's shape and not the whole square.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(icon.rect(), QColor(QStringLiteral("#888")));
    }
    auto* iconLabel = new QLabel(m_emptyState);
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setPixmap(icon);
    layout->addWidget(iconLabel);
    m_emptyState->setGeometry(viewport()->rect());
    m_emptyState->show();
    if (global_settings.isLightTheme())
        global_settings.convertWidgetToLightTheme(m_emptyState);
}

void PrepSongList::updateEmptyState(bool empty)
{
    // Scrolling a viewport can carry its child widgets along, so the overlay is put back at the
    // corner before it is shown.
    m_emptyState->move(0, 0);
    m_emptyState->setVisible(empty);
}

bool PrepSongList::emptyStateShown() const
{
    // Asks for the overlay's own hidden state. isVisible would also be false whenever the list or
    // a parent is hidden, for instance while the options area is open.
    return !m_emptyState->isHidden();
}

void PrepSongList::removeTracksFromView(const QList<QString>& paths)
{
    // Walks from the last row up, so deleting a row does not shift the ones still to be checked.
    // takeItem gives the item to the caller, hence the delete. This touches the view only; the
    // caller updates m_prepared.
    const QSet<QString> gone(paths.cbegin(), paths.cend());
    for (int row = count() - 1; row >= 0; --row)
        if (SongItem* song = rowWidget(row); song && gone.contains(song->getPath()))
            delete takeItem(row);
    if (count() == 0)
        updateEmptyState(true);
}

// The order is that of the selection, which need not be the order of the rows. Code that depends
// on row order must sort, as dropEvent does.
QList<QString> PrepSongList::selectedPaths() const
{
    QList<QString> paths;
    for (QListWidgetItem* item : selectedItems())
        if (auto* song = qobject_cast<SongItem*>(itemWidget(item)))
            paths << song->getPath();
    return paths;
}

QPixmap PrepSongList::dragPixmap(const QList<QString>& paths)
{
    QPixmap pixmap = getDNDPixmapForTrackID(paths.value(0));
    // The badge counts the tracks beyond the one pictured: three selected paths give "+2".
    if (paths.size() > 1) {
        QPainter painter(&pixmap);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("+%1").arg(paths.size() - 1));
    }
    return pixmap;
}

void PrepSongList::mousePressEvent(QMouseEvent* event)
{
    // Remembered so that mouseMoveEvent can tell a drag from a click with a slightly moving hand.
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->position().toPoint();
    setFocus();
    QListWidget::mousePressEvent(event);
}

void PrepSongList::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance()) {
        QListWidget::mouseMoveEvent(event);
        return;
    }
    const QList<QString> paths = selectedPaths();
    // runDrag can process further events before it returns; a drag already under way must not
    // start a second one.
    if (paths.isEmpty() || m_currentDrag)
        return;
    QDrag drag(this);
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    // The paths travel as file URLs, so a target that accepts ordinary files can take them as
    // well.
    mime->setUrls(urls);
    if (m_removeOnDrag)
        mime->setData(kRemoveMime, QByteArray());
    drag.setMimeData(mime);
    drag.setPixmap(dragPixmap(paths));
    drag.setHotSpot(QPoint(0, 0));
    // Reset before each drag because dropEvent sets it while runDrag is still running. Once
    // runDrag returns, the flag tells a reorder within this list, which must keep its tracks, from
    // a drag that went elsewhere.
    m_droppedOnItself = false;
    m_currentDrag = &drag;
    runDrag(drag);
    m_currentDrag = nullptr;
    if (!m_droppedOnItself && m_removeOnDrag)
        emit removeTracks(paths);
}

void PrepSongList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        const QList<QString> paths = selectedPaths();
        if (!paths.isEmpty()) {
            // Removal goes first: its handler deletes the rows, and the handler of orderChanged
            // then rebuilds m_prepared from the rows that are left. In the opposite order the
            // rebuild would still include the deleted tracks.
            emit removeTracks(paths);
            emit orderChanged();
        }
        return;
    }
    QListWidget::keyPressEvent(event);
}

void PrepSongList::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    // A negative row means there is no drop line, which is also what dragMoveEvent yields for an
    // empty list.
    if (m_dropRow < 0)
        return;
    const QRect rect = visualItemRect(item(m_dropRow));
    const int y = m_dropBelow ? rect.bottom() : rect.top();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QStringLiteral("#60B1D6")), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}

void PrepSongList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // The overlay is not in a layout, so it has to follow the viewport's size by hand.
    m_emptyState->setGeometry(viewport()->rect());
}

void PrepSongList::dragEnterEvent(QDragEnterEvent* event)
{
    if (isOwnDrag(event)) {
        event->accept();
        return;
    }
    if (event->mimeData()->hasFormat(kPlaylistMime) || isDataSupported(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PrepSongList::dragMoveEvent(QDragMoveEvent* event)
{
    if (isOwnDrag(event)) {
        event->accept();
        const QPoint position = event->position().toPoint();
        const QModelIndex index = indexAt(position);
        if (index.isValid()) {
            const QRect rect = visualRect(index);
            m_dropRow = index.row();
            // The half of the row under the pointer decides the side. For a row from y 40 to 79
            // the middle is 59, so y 59 puts the line above the row and y 60 below it.
            m_dropBelow = position.y() > (rect.top() + rect.bottom()) / 2;
        } else {
            // Under the last row the line sticks to that row's lower edge, which means append.
            // With no rows this gives -1.
            m_dropRow = count() - 1;
            m_dropBelow = true;
        }
        viewport()->update();
        return;
    }
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(kPlaylistMime) || mime->hasUrls() || isDataSupported(event))
        event->acceptProposedAction();
    else
        QListWidget::dragMoveEvent(event);
}

void PrepSongList::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropRow = -1;
    viewport()->update();
    QListWidget::dragLeaveEvent(event);
}

void PrepSongList::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (isOwnDrag(event)) {
        // Set first, so that mouseMoveEvent does not treat this move as tracks leaving the list.
        m_droppedOnItself = true;
        // The dragged rows move next to the drop line, in their order.
        const int dropRow = m_dropRow;
        const bool below = m_dropBelow;
        QList<int> rows;
        for (QListWidgetItem* selected : selectedItems())
            rows << row(selected);
        std::sort(rows.begin(), rows.end());
        // The row numbers are used as indexes into this list, so rowPaths must give one path per
        // row, from the top down.
        QList<QString> paths = rowPaths();
        QList<QString> moved;
        for (int r : rows)
            moved << paths.value(r);
        // The target is counted in the list before removal, then lowered by one for each moved row
        // above it. With A B C D, moving A and C below C starts at 3; removing C makes it 2 and
        // removing A makes it 1. Inserting at 1 gives B A C D.
        int insertAt = dropRow < 0 ? paths.size() : dropRow + (below ? 1 : 0);
        // Going from the highest row down keeps the lower row numbers valid while entries are
        // removed.
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            if (*it < insertAt)
                --insertAt;
            paths.removeAt(*it);
        }
        for (int i = 0; i < moved.size(); ++i)
            paths.insert(insertAt + i, moved[i]);
        // The rows must be set before orderChanged is emitted, since its handler reads the new
        // order from them.
        setPlan(paths);
        event->setDropAction(Qt::MoveAction);
        event->accept();
        m_dropRow = -1;
        viewport()->update();
        emit orderChanged();
        return;
    }
    // The formats are tested from the most specific on: a playlist wins over URLs, and URLs win
    // over the program's own track payload. A drop that carries several formats is thus handled
    // once.
    if (mime->hasFormat(kPlaylistMime)) {
        emit addPlaylistToPrep(QString::fromUtf8(mime->data(kPlaylistMime)));
        event->acceptProposedAction();
    } else if (mime->hasUrls()) {
        emit addTracksToPrep(droppedPaths(mime));
        event->acceptProposedAction();
        m_dropRow = -1;
        viewport()->update();
    } else if (mime->hasFormat(QString::fromLatin1(kDndMimeType))) {
        const QString path = droppedTrack(mime);
        // A damaged payload sends an empty list rather than one empty path; the receiver then adds
        // nothing.
        emit addTracksToPrep(path.isEmpty() ? QList<QString>() : QList<QString> {path});
        event->acceptProposedAction();
    } else {
        MatchSongList::dropEvent(event);
    }
}

// --- PrepPlaylistButton ---

PrepPlaylistButton::PrepPlaylistButton(const QString& svgPath, QWidget* parent)
    : PrepDropButton(svgPath, parent, false, false)
{
    setAcceptDrops(true);
    setProperty("dropzone", 0);
}

void PrepPlaylistButton::paintEvent(QPaintEvent* event)
{
    SvgButton::paintEvent(event);
    if (!m_highlighted)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill(QStringLiteral("#60B1D6"));
    fill.setAlpha(80);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), 4, 4);
}

void PrepPlaylistButton::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that began on this button is accepted but gets no highlight.
    if (event->source() == this) {
        event->accept();
        return;
    }
    if (isDataSupported(event) || event->mimeData()->hasFormat(kPlaylistMime)) {
        m_highlighted = true;
        update();
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void PrepPlaylistButton::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (mime->hasUrls() || mime->hasFormat(kPlaylistMime) || isDataSupported(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PrepPlaylistButton::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_highlighted = false;
    update();
    event->accept();
}

void PrepPlaylistButton::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here as well.
    m_highlighted = false;
    update();
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(kPlaylistMime)) {
        emit playlistDropped(QString::fromUtf8(mime->data(kPlaylistMime)));
    } else if (mime->hasUrls()) {
        emit tracksDropped(droppedPaths(mime));
    } else if (mime->hasFormat(QString::fromLatin1(kDndMimeType))) {
        const QString path = droppedTrack(mime);
        emit tracksDropped(path.isEmpty() ? QList<QString>() : QList<QString> {path});
    } else {
        event->ignore();
        // Returns early so that the accept below does not undo the ignore.
        return;
    }
    event->acceptProposedAction();
}

// --- PrepPlaylistWidget ---

PrepPlaylistWidget::PrepPlaylistWidget(QFont font, QWidget* parent)
    : PrepPlaylistTool(parent)
{
    // 1. The form.
    setObjectName(QStringLiteral("prep_playlist_widget"));
    const MixPanelForm form = buildMixPanelForm(this,
        {"horizontalLayout", 5, "buttonAddTo", QSize(18, 18), "layoutTrackList", "verticalLayoutSettings"});
    form.layout->setObjectName(QStringLiteral("verticalLayout_2"));
    form.layout->setSpacing(0);
    form.layout->setContentsMargins(10, 0, 0, 0);
    form.listLayout->setSpacing(0);
    QLabel* title = form.title;
    QVBoxLayout* listLayout = form.listLayout;
    QVBoxLayout* settingsLayout = form.settingsLayout;
    m_addTo = form.button; // 18 wide: a narrower box cuts the arm of its "+"
    m_addTo->setCursor(Qt::PointingHandCursor);
    m_options = form.options;
    m_settings = form.settings;
    // Makes one labelled check box row. The boxes start checked only as a placeholder; the stored
    // values replace that further down.
    const auto option = [&](const char* labelName, const QString& text, const char* boxName) {
        auto* label = new QLabel(text, m_settings);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setFixedHeight(30);
        auto* box = new QCheckBox(m_settings);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setFixedSize(30, 30);
        box->setLayoutDirection(Qt::LeftToRight);
        box->setChecked(true);
        addOptionRow(settingsLayout, label, box);
        return box;
    };
    m_tracksRemain = option("labelTracksRemain", tr("Tracks remain after load"), "checkBoxTracksRemain");
    m_clearOnClose = option("labelClearOnClose", tr("Clear when software closes"), "checkBoxClearOnClose");
    form.layout->addStretch(0);
    // This pass covers the sheets set so far. The title and menu sheets come later, so each of
    // them is converted on its own.
    if (global_settings.isLightTheme())
        global_settings.convertWidgetToLightTheme(this);
    setFont(font);

    // 2. Title.
    title->setText(tr("PREP. PLAYLIST"));
    title->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral("QLabel{color:#D2D2D2;font-size:16px;margin-bottom:4px;}")));

    // 3-4. Menus and the add-to button.
    m_addToMenu = new QMenu(this);
    m_addToMenu->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kMenuSheet)));
    m_addTo->load(QStringLiteral(":/browser/create_playlist.svg"), false, false, 1.0f, true, false, false);
    m_addTo->installEventFilter(this);
    m_addTo->setToolTip(tr("Add to playlist"));
    connect(m_addToMenu->addAction(tr("New Playlist")), &QAction::triggered, this, &PrepPlaylistWidget::onNewPlaylistClicked);
    connect(m_addToMenu->addAction(tr("Last Playlist")), &QAction::triggered, this, &PrepPlaylistWidget::onLastPlaylistClicked);
    m_addToMenu->addSeparator();
    connect(m_addToMenu->addAction(tr("Clear List")), &QAction::triggered, this, &PrepPlaylistWidget::onClearPlaylistClicked);

    // 5-6. The list.
    m_list = new PrepSongList(this, font, false);
    // The view gets the same limit as m_prepared, so a full list can have a row for each entry.
    m_list->setNumberOfItemsToDisplay(kMaxTracks);
    buildPrepMenu();
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &PrepPlaylistWidget::showPrepMenu);
    listLayout->addWidget(m_list);
    connect(m_list, &PrepSongList::addTracksToPrep, this, &PrepPlaylistWidget::onAddTracksToPrep);
    connect(m_list, &PrepSongList::removeTracks, this, &PrepPlaylistWidget::onRemoveTracksToPrep);
    connect(m_list, &PrepSongList::orderChanged, this, &PrepPlaylistWidget::onReorderPrepList);
    connect(m_list, &PrepSongList::addPlaylistToPrep, this, &PrepPlaylistWidget::onAddPlaylistToPrep);
    connect(m_list, &MatchSongList::loadTrack, this, &PrepPlaylistWidget::onTrackLoaded);

    // 7. Options button.
    m_options->load(QStringLiteral(":/ResSkin/res/res_skin/vectorial/title/settings.svg"), false, false, 1.0f, true,
        false, false);
    m_options->setCheckable(true);
    connect(m_options, &SvgButton::toggled, this, &PrepPlaylistWidget::showSettings);
    connect(this, &PrepPlaylistTool::vsyncUpdate, m_options, &SvgButton::repaint_if_needed, Qt::DirectConnection);
    connect(this, &PrepPlaylistTool::vsyncUpdate, m_addTo, &SvgButton::repaint_if_needed, Qt::DirectConnection);

    // 8. Stored options.
    const bool remain = storedFlag(kTracksRemain, false);
    m_tracksRemain->setChecked(remain);
    m_clearOnClose->setChecked(storedFlag(kClearOnClose, true));
    // The two are opposites: tracks that remain after loading must also remain after being dragged
    // out.
    m_list->setRemoveOnDrag(!remain);
    connect(m_tracksRemain, &QCheckBox::toggled, this, &PrepPlaylistWidget::receivedTracksRemain);
    connect(m_clearOnClose, &QCheckBox::toggled, this, &PrepPlaylistWidget::receivedClearOnClose);
}

PrepPlaylistWidget::~PrepPlaylistWidget() = default;

void PrepPlaylistWidget::registerWithBrowser()
{
    auto& tools = dj::view::SidePanelTools::registry();
    // Only factories are stored; no widget exists until one of them is called, and its parent is
    // the one passed in then.
    tools.prepPlaylist = [](QWidget* parent, const QFont& font) { return new PrepPlaylistWidget(font, parent); };
    tools.prepButton = [](QWidget* parent) { return new PrepPlaylistButton(QStringLiteral(":/browser/prep_song.svg"), parent); };
}

void PrepPlaylistWidget::buildPrepMenu()
{
    m_rowMenu = new QMenu(this);
    m_rowMenu->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kMenuSheet)));
    connect(m_rowMenu->addAction(tr("Remove from Prep")), &QAction::triggered, this, [this] {
        // The paths are gathered before the removal starts, because the removal deletes the
        // selected rows.
        QList<QString> paths;
        for (QListWidgetItem* item : m_list->selectedItems())
            if (auto* song = qobject_cast<SongItem*>(m_list->itemWidget(item)))
                paths << song->getPath();
        onRemoveTracksToPrep(paths);
    });
}

void PrepPlaylistWidget::showContent()
{
    m_list->setMatchList(m_prepared);
    m_list->updateEmptyState(m_prepared.isEmpty());
}

// Empties the map and the view but not the stored setting. Callers follow with saveState, or the
// old tracks would come back at the next restore.
void PrepPlaylistWidget::clearContent()
{
    m_prepared.clear();
    m_list->setMatchList(m_prepared);
    m_list->updateEmptyState(true);
}

void PrepPlaylistWidget::onAddTracksToPrep(const QList<QString>& paths)
{
    // Only library tracks join, so every entry has its row; beyond the limit the user is
    // told once how many were left out.
    auto* db = FPlaylistDatabase::getInstance();
    // Kept in a variable because both iterators must come from the same list; two calls of
    // values() would give two separate lists.
    const QList<QString> held = m_prepared.values();
    QSet<QString> present(held.cbegin(), held.cend());
    int leftOut = 0;
    for (const QString& path : paths) {
        if (present.contains(path) || !db->m_allTracksContains(path))
            continue;
        // Goes on instead of stopping, to count the rest. With two places free and five new
        // library tracks, two join and leftOut ends at 3; tracks already held or outside the
        // library are not counted.
        if (present.size() >= kMaxTracks) {
            ++leftOut;
            continue;
        }
        // One constant key is used for all entries, so it carries no ranking. QMultiMap returns
        // values of an equal key newest first: after adding A, B, C, values() gives C, B, A. Read
        // rowPaths where the visible order matters.
        m_prepared.insert(10, path);
        present.insert(path);
    }
    // The rows come before the save, since saveState stores what the rows show.
    showContent();
    saveState();
    if (leftOut > 0)
        tellUser(tr("The preparation list holds at most %1 tracks: %2 were not added.").arg(kMaxTracks).arg(leftOut));
}

void PrepPlaylistWidget::onAddPlaylistToPrep(const QString& fullPath)
{
    auto* db = FPlaylistDatabase::getInstance();
    // An unknown path gives a null pointer and the drop has no effect. A found playlist passes
    // through the same limit and duplicate checks as single tracks.
    if (const InternalPlaylistPtr playlist = db->getPlaylistByFullPath(fullPath))
        onAddTracksToPrep(db->GetTracksForPlaylistFromDb(playlist));
}

void PrepPlaylistWidget::onRemoveTracksToPrep(const QList<QString>& paths)
{
    // Key and value must both match, so this 10 has to stay equal to the key used for inserting.
    // Paths that are not in the map are ignored.
    for (const QString& path : paths)
        m_prepared.remove(10, path);
    m_list->removeTracksFromView(paths);
    m_list->updateEmptyState(m_prepared.isEmpty());
    saveState();
}

void PrepPlaylistWidget::onReorderPrepList()
{
    QMultiMap<int, QString> reordered;
    // Inserts from the top row down, the same order in which restoreState fills the map.
    for (const QString& path : m_list->rowPaths())
        reordered.insert(10, path);
    m_prepared = reordered;
    saveState();
}

void PrepPlaylistWidget::onTrackLoaded(QString path)
{
    // The load is announced while the track is still listed; only then may its row go.
    emit loadTrack(path);
    if (!m_tracksRemain->isChecked())
        onRemoveTracksToPrep({path});
}

void PrepPlaylistWidget::onNewPlaylistClicked()
{
    // The library's name question for a playlist at the top of the tree; it refuses what it must.
    const QString name = dj::view::BrowserPrompts::instance().askNewName(nullptr, 0, QStringLiteral("#"));
    // An empty answer means no playlist is to be created, and the prepared tracks stay.
    if (!name.isEmpty())
        createNewPlaylist(name);
    saveState();
}

void PrepPlaylistWidget::createNewPlaylist(QString name)
{
    // An empty list creates no playlist. On success the tracks move rather than being copied, as
    // clearContent ends the job; the caller saves the emptied state.
    if (m_prepared.isEmpty())
        return;
    auto playlist = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, QStringLiteral("#"), name, QString());
    for (const QString& path : m_list->rowPaths())
        playlist->AppendTrack(path);
    auto* db = FPlaylistDatabase::getInstance();
    db->addPlaylist(QStringLiteral("#"), playlist, true);
    emit db->RefreshPlaylists();
    clearContent();
}

void PrepPlaylistWidget::onLastPlaylistClicked()
{
    appendToLastPlaylist();
    saveState();
}

void PrepPlaylistWidget::appendToLastPlaylist()
{
    if (m_prepared.isEmpty())
        return;
    auto* db = FPlaylistDatabase::getInstance();
    // Without a standard playlist to extend, the method returns before clearContent, so the
    // prepared tracks are kept.
    const InternalPlaylistPtr playlist = db->GetLastStandardPlaylist();
    if (!playlist)
        return;
    // In the rows' order, as "New Playlist" does.
    for (const QString& path : m_list->rowPaths())
        playlist->AppendTrack(path);
    db->updatePlaylistInDbQueue(playlist);
    emit db->RefreshPlaylists();
    clearContent();
}

void PrepPlaylistWidget::onClearPlaylistClicked()
{
    clearContent();
    saveState();
}

void PrepPlaylistWidget::saveState()
{
    auto* store = settings_manager::instance();
    // With the clear option on, each save blanks the stored list at once, so nothing has to be
    // done when the program closes. The rows on screen are not affected.
    if (m_clearOnClose->isChecked())
        store->set_property(SETTINGS_BROWSER, kSavedTracks, QString());
    else
        store->set_property(SETTINGS_BROWSER, kSavedTracks, m_list->rowPaths().join(kSeparator));
}

void PrepPlaylistWidget::restoreState()
{
    const QString stored = settings_manager::instance()->get_property(SETTINGS_BROWSER, kSavedTracks);
    // Leaves the present list untouched when there is nothing to restore or restoring is switched
    // off.
    if (m_clearOnClose->isChecked() || stored.isEmpty())
        return;
    m_prepared.clear();
    // The same rule as adding: library tracks only, at most the limit, each once.
    auto* db = FPlaylistDatabase::getInstance();
    QSet<QString> present;
    for (const QString& path : stored.split(kSeparator, Qt::SkipEmptyParts)) {
        // Stored entries beyond the limit are dropped without a message, so there is no need to
        // count them as adding does.
        if (present.size() >= kMaxTracks)
            break;
        if (present.contains(path) || !db->m_allTracksContains(path))
            continue;
        m_prepared.insert(10, path);
        present.insert(path);
    }
    // Nothing is saved here: skipped entries stay in the setting until the next change to the list
    // stores the rows again.
    showContent();
}

void PrepPlaylistWidget::showSettings(bool checked)
{
    // Exactly one of the two is shown, so they take turns in the same space.
    m_settings->setVisible(checked);
    m_list->setVisible(!checked);
}

void PrepPlaylistWidget::receivedTracksRemain(bool on)
{
    settings_manager::instance()->set_property(SETTINGS_BROWSER, kTracksRemain, on ? QStringLiteral("1") : QStringLiteral("0"));
    // Takes effect for the next drag, with no rebuild of the list.
    m_list->setRemoveOnDrag(!on);
}

void PrepPlaylistWidget::receivedClearOnClose(bool on)
{
    settings_manager::instance()->set_property(SETTINGS_BROWSER, kClearOnClose, on ? QStringLiteral("1") : QStringLiteral("0"));
    // Applies the choice right away: switching the option off stores the current rows, and
    // switching it on blanks the stored ones.
    saveState();
}

bool PrepPlaylistWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Opens the menu at the button's lower left corner. Returning true keeps the release from
    // reaching the button itself.
    if (watched == m_addTo && event->type() == QEvent::MouseButtonRelease) {
        m_addToMenu->popup(m_addTo->mapToGlobal(m_addTo->rect().bottomLeft()));
        return true;
    }
    return PrepPlaylistTool::eventFilter(watched, event);
}

void PrepPlaylistWidget::showAddToMenu()
{
    m_addToMenu->popup(QCursor::pos());
}

void PrepPlaylistWidget::showPrepMenu(const QPoint& position)
{
    // For a scroll area Qt gives this position relative to the viewport, so it is mapped from
    // there and not from the list. With no row selected the menu would have nothing to act on, so
    // it stays closed.
    if (!m_list->selectedItems().isEmpty())
        m_rowMenu->popup(m_list->viewport()->mapToGlobal(position));
}

} // namespace dj
