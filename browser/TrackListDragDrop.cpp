// Drag and drop of the track table: its own drags, steered over the window's drop zones
// with its own cursors and handed to the system drag where a zone takes system drags, and
// the drops that reorder the shown list or add files, folders and tracks to it.
#include "browser/TrackListView.h"

#include "core/DragAndDrop.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/TrackFileTypes.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <climits>

namespace dj::view {

using namespace dj::dbase;

namespace {

// Side in pixels of the two cursor images, and of the blank base used when a drag has no pixmap.
constexpr int kCursorSize = 22;
// Rows can be reordered by dragging where this column is shown and is the sole sort column.
constexpr int kTrackOrderColumn = 30;

FPlaylistDatabase* db()
{
    return FPlaylistDatabase::getInstance();
}

QPixmap cursorImage(const QString& path, bool light)
{
    QImage image(kCursorSize, kCursorSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(light ? QColor(255, 255, 255, 0) : QColor(0, 0, 0, 0));
    {
        // The braces end the painter before the image is inverted and converted.
        QPainter painter(&image);
        QSvgRenderer(path).render(&painter, QRectF(0, 0, kCursorSize, kCursorSize));
    }
    // One drawing serves both themes. InvertRgb leaves alpha alone, so transparent parts stay
    // transparent.
    if (light)
        image.invertPixels(QImage::InvertRgb);
    return QPixmap::fromImage(image);
}

// The dropped URL's file, in the library's separators.
QString droppedPath(const QUrl& url)
{
    const QString local = dj::toUniversalSeparators(url.toLocalFile());
    // toLocalFile() is empty for a URL that is not a file URL. Such a URL, and one whose file does
    // not exist, takes the path getGoodURLString() gives.
    if (!local.isEmpty() && QFileInfo::exists(local))
        return local;
    return dj::toUniversalSeparators(getGoodURLString(url));
}

// A list of 5 takes positions 0 to 5, where 5 appends; an empty list gives 0 for any position.
int clampInsert(int position, const QList<TrackPtr>& list)
{
    return std::clamp(position, 0, int(list.size()));
}

// The widget whose drop zones a drag of the table can reach and must stay inside: the
// table's grandparent, or its window when it has none.
QWidget* dragHolder(QWidget* table)
{
    QWidget* frame = table->parentWidget();
    return frame && frame->parentWidget() ? frame->parentWidget() : table->window();
}

// Qt keeps override cursors on a stack. Taking one off before setting the next keeps cursor
// changes from piling up during a drag.
void restoreOverride()
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

void TrackListView::makeDragCursorImages()
{
    // Index 1 holds the images for the light theme, 0 the others; computeCursors() picks by the
    // same index.
    for (int light = 0; light < 2; ++light) {
        m_cursorArrow[light] = cursorImage(QStringLiteral(":/browser/cursor-mac.svg"), light);
        m_cursorForbidden[light] = cursorImage(QStringLiteral(":/browser/cursor-forbidden.svg"), light);
    }
}

bool TrackListView::isSortedByTrackOrder() const
{
    const SortIndicators indicators = m_model->getCurrentSortedIndicators();
    // The direction does not matter, but a second sort column makes this false.
    return indicators.size() == 1 && indicators.first().first == kTrackOrderColumn;
}

// Prepares the table's own drag without starting a system drag. On success m_pendingMime is set
// and marks the drag as under way until executeCustomDrag() or releaseCustomDrag() takes it out.
// False means that nothing was begun.
bool TrackListView::startCustomDrag(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The row pressed counts, not only the one under the pointer now: a quick pull off the
    // row delivers its first move already outside it.
    const bool onRow = indexAt(at).isValid() || indexAt(m_pressPosition).isValid();
    // The left button must be the only one down, and a pointer still on the press position has not
    // moved yet.
    if (!onRow || event->buttons() != Qt::LeftButton || at == m_pressPosition)
        return false;
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return false;
    QList<QUrl> urls;
    // The first path that is not empty decides the text and the pixmap for the whole drag, even if
    // the other rows are of another kind.
    QString lead;
    for (const QModelIndex& row : rows) {
        const QString path = row.data(kPathRole).toString();
        urls << QUrl::fromLocalFile(path);
        if (lead.isEmpty())
            lead = path;
    }
    // Held by a smart pointer until the end, so the early return for a row without a track frees
    // it.
    auto mime = std::make_unique<QMimeData>();
    QPixmap pixmap;
    const bool beatport = lead.startsWith(QLatin1String("BEATPORT://"), Qt::CaseInsensitive);
    const bool soundcloud = lead.startsWith(QLatin1String("SOUNDCLOUD://"), Qt::CaseInsensitive);
    const bool tidal = lead.startsWith(QLatin1String("TIDAL://"), Qt::CaseInsensitive);
    if (beatport || soundcloud || tidal) {
        // The row's own record: during a search the rows are not the channel list's.
        const TrackPtr track = currentIndex().data(kTrackRole).value<TrackPtr>();
        if (!track)
            return false;
        QImage cover;
        const QString coverPath = track->getTag(ColCoverImage);
        // Beatport tracks get the pixmap without a cover, as does a track whose cover file is
        // missing.
        if (!beatport && !coverPath.isEmpty() && QFileInfo::exists(coverPath))
            cover.load(coverPath);
        pixmap = getDNDPixmap(cover, track->getTag(ColTitle));
        mime->setText(beatport ? QStringLiteral("BEATPORT://")
                               : (soundcloud ? QStringLiteral("SOUNDCLOUD://") : QStringLiteral("TIDAL://")));
    } else {
        pixmap = getDNDPixmapForTrackID(lead);
        // baseName() ends at the first dot: "a.b.mp3" gives "a".
        mime->setText(QFileInfo(lead).baseName());
    }
    mime->setUrls(urls);
    m_pendingMime = mime.release();
    m_pendingPixmap = pixmap;
    computeCursors();
    computeRegion();
    QDragEnterEvent enter(at, Qt::CopyAction, m_pendingMime, event->buttons(), event->modifiers());
    // An event made here is not tied to a system drag by its source, so the flag tells isOwnDrag()
    // that it is the table's own. It must be taken back right after the call, or a drag from
    // elsewhere would pass as own.
    m_steeringEvent = true;
    dragEnterEvent(&enter);
    m_steeringEvent = false;
    return true;
}

// Collects the drop zones once, at the start of the drag, in screen coordinates; steerCustomDrag()
// tests the global pointer position against them. Each zone is filed twice: by its "dropzone"
// value as hand-over (1) or plain, and by its type as track table or other.
void TrackListView::computeRegion()
{
    m_handOverZones = {};
    m_plainZones = {};
    m_tableZones = {};
    m_otherZones = {};
    QWidget* holder = dragHolder(this);
    // findChildren() goes through all levels but leaves out the holder itself, which is therefore
    // added in front.
    QList<QWidget*> widgets = holder->findChildren<QWidget*>();
    widgets.prepend(holder);
    for (QWidget* widget : std::as_const(widgets)) {
        const QVariant zone = widget->property("dropzone");
        if (!zone.isValid() || !widget->isVisible() || !widget->acceptDrops())
            continue;
        const QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        if (zone.toInt() == 1)
            m_handOverZones += rect;
        else
            m_plainZones += rect;
        if (qobject_cast<TrackListView*>(widget))
            m_tableZones += rect;
        else
            m_otherZones += rect;
    }
}

void TrackListView::computeCursors()
{
    const int light = dj::app_settings::instance().isLightTheme() ? 1 : 0;
    QPixmap allowed = m_pendingPixmap.isNull() ? QPixmap(kCursorSize, kCursorSize) : m_pendingPixmap;
    // The contents of a new pixmap are undefined until it is filled.
    if (m_pendingPixmap.isNull())
        allowed.fill(Qt::transparent);
    // Copied before the arrow is painted. Painting on one pixmap detaches it from its copy, so
    // each cursor gets just its own sign.
    QPixmap forbidden = allowed;
    {
        QPainter painter(&allowed);
        painter.drawPixmap(0, 0, m_cursorArrow[light]);
    }
    {
        QPainter painter(&forbidden);
        painter.drawPixmap(0, 0, m_cursorForbidden[light]);
    }
    // The hot spot is the top left corner, where the sign is drawn.
    m_allowedCursor = QCursor(allowed, 0, 0);
    m_forbiddenCursor = QCursor(forbidden, 0, 0);
    // The drag begins as allowed, so steerCustomDrag() acts only when that changes or a hand-over
    // zone is reached.
    setDragCursor(true);
}

void TrackListView::setDragCursor(bool allowed)
{
    const QCursor& cursor = allowed ? m_allowedCursor : m_forbiddenCursor;
    setCursor(cursor);
    restoreOverride();
    // The widget's own cursor shows only over the widget; the override holds wherever the pointer
    // goes in the application.
    QApplication::setOverrideCursor(cursor);
    // 1 is allowed, 2 forbidden and 0 no drag. Steering compares against this to set a cursor only
    // when it changes.
    m_dragCursor = allowed ? 1 : 2;
}

void TrackListView::executeCustomDrag()
{
    if (!m_pendingMime)
        return;
    // Taken out before the executor is called, so a second call returns at once and
    // steerCustomDrag() sees afterwards that there is nothing left to steer.
    QMimeData* mime = std::exchange(m_pendingMime, nullptr);
    m_dragCursor = 0;
    setCursor(Qt::ArrowCursor);
    restoreOverride();
    dragExecutor()(this, mime, m_pendingPixmap);
    // A leave made by hand removes the drop marker and resets m_insideDrag once the executor has
    // returned.
    QDragLeaveEvent leave;
    dragLeaveEvent(&leave);
}

// Handles one mouse move of the own drag in two steps: first the zones decide the cursor and
// whether the system drag takes over, then, if the drag is still pending, the table gets the
// enter, move or leave event that a system drag would have brought.
void TrackListView::steerCustomDrag(QMouseEvent* event)
{
    const QPoint g = event->globalPosition().toPoint();
    const bool sorted = isSortedByTrackOrder();
    const bool shown = !isColumnHidden(kTrackOrderColumn);
    // Where a table zone and another zone overlap, neither of the two is true and the branches
    // that ask for them leave the cursor as it is.
    const bool tableOnly = m_tableZones.contains(g) && !m_otherZones.contains(g);
    const bool otherOnly = m_otherZones.contains(g) && !m_tableZones.contains(g);
    // The first matching branch wins. Take a table not sorted by track order: the drag starts as
    // allowed (1), the first move over the table alone turns it to forbidden (2), and reaching a
    // plain zone outside any table turns it to allowed and starts the system drag. Sorted by track
    // order with the column shown, the cursor stays allowed over the table and the drag remains
    // the table's own.
    if (m_handOverZones.contains(g)) {
        executeCustomDrag();
    } else if (m_plainZones.contains(g) && m_dragCursor != 1 && shown && sorted) {
        setDragCursor(true);
        executeCustomDrag();
    } else if (!m_plainZones.contains(g) && m_dragCursor != 2) {
        // Between the zones the cursor is forbidden. That is also what lets a later entry into a
        // plain zone count as a change and start the system drag.
        setDragCursor(false);
    } else if (m_dragCursor != 2 && !shown && tableOnly) {
        setDragCursor(false);
    } else if (m_dragCursor != 1 && !shown && otherOnly) {
        setDragCursor(true);
        executeCustomDrag();
    } else if (m_dragCursor != 2 && !sorted && tableOnly) {
        setDragCursor(false);
    } else if (m_dragCursor != 1 && !sorted && otherOnly) {
        setDragCursor(true);
        executeCustomDrag();
    }
    if (!m_pendingMime)
        return;
    QWidget* holder = dragHolder(this);
    const QRect windowRect(holder->mapToGlobal(QPoint(0, 0)), holder->size());
    // Outside the holder the own steering ends, since other windows can be reached only by a
    // system drag.
    if (!windowRect.contains(g)) {
        executeCustomDrag();
        return;
    }
    const QRect tableRect(viewport()->mapToGlobal(QPoint(0, 0)), viewport()->size());
    m_steeringEvent = true;
    if (!tableRect.contains(g)) {
        // The leave is sent once, on the first move outside the viewport, because dragLeaveEvent()
        // clears m_insideDrag.
        if (m_insideDrag) {
            QDragLeaveEvent leave;
            dragLeaveEvent(&leave);
        }
    } else {
        const QPoint local = viewport()->mapFromGlobal(g);
        // The first move inside has to arrive as an enter, and the ones after it as moves.
        if (m_insideDrag) {
            QDragMoveEvent move(local, Qt::CopyAction, m_pendingMime, event->buttons(), event->modifiers());
            dragMoveEvent(&move);
        } else {
            QDragEnterEvent enter(local, Qt::CopyAction, m_pendingMime, event->buttons(), event->modifiers());
            dragEnterEvent(&enter);
        }
    }
    m_steeringEvent = false;
}

// Ends the own drag on the release of the button. A drag must be under way, since the mime data is
// used without a null test.
void TrackListView::releaseCustomDrag(QMouseEvent* event)
{
    QMimeData* mime = std::exchange(m_pendingMime, nullptr);
    m_dragCursor = 0;
    setCursor(Qt::ArrowCursor);
    restoreOverride();
    // The markers are cleared before the drop changes the rows they refer to. This also covers a
    // release outside the viewport, where no drop follows.
    QDragLeaveEvent leave;
    dragLeaveEvent(&leave);
    const QPoint at = event->position().toPoint();
    if (viewport()->rect().contains(at)) {
        QDropEvent drop(at, Qt::CopyAction, mime, event->buttons(), event->modifiers());
        // Lets dropEvent() treat the drop as the table's own, which it would otherwise judge by
        // the source.
        m_steeringEvent = true;
        dropEvent(&drop);
        m_steeringEvent = false;
    }
    // The data was released into m_pendingMime at the start and no system drag took it over, so it
    // is freed here, once control is back in the event loop.
    mime->deleteLater();
}

bool TrackListView::isOwnDrag(const QDropEvent* event) const
{
    // Covers the events made while steering and a system drag that has this table as its source.
    return m_steeringEvent || event->source() == this;
}

bool TrackListView::acceptsDrag(const QMimeData* mime) const
{
    return mime && (mime->hasUrls() || mime->hasFormat(QString::fromLatin1(dj::kDndMimeType)));
}

// Shows where a moved row would land, measured from the current row. With row 3 current, the
// pointer on row 5 marks below it, on row 1 above it, and on row 3 itself both. Below the last row
// rowAt() gives -1 and no new mark is set.
void TrackListView::markDropRow(const QPoint& position)
{
    if (!(!isColumnHidden(kTrackOrderColumn) && isSortedByTrackOrder()))
        return;
    const int r = rowAt(position.y());
    const int c = currentIndex().row();
    bool changed = false;
    if (r >= c && r >= 0)
        changed |= m_delegate->setRowUnderDrag(r);
    if (c >= r && r >= 0)
        changed |= m_delegate->setRowAboveDrag(r);
    if (changed) {
        m_dropMarkerRow = r;
        m_dirty = true;
    }
}

void TrackListView::dragEnterEvent(QDragEnterEvent* event)
{
    m_insideDrag = true;
    // Refused first, so that each early return leaves the drag refused; acceptProposedAction()
    // turns this round at the end.
    event->ignore();
    if (!acceptsDrag(event->mimeData()))
        return;
    // A drag from elsewhere needs a current playlist or the all-songs category to drop into; the
    // table's own drag is let in regardless.
    if (!isOwnDrag(event) && !db()->isCurrentPlaylist() && m_currentCategory != CAT_ALL_SONGS)
        return;
    markDropRow(event->position().toPoint());
    event->acceptProposedAction();
}

void TrackListView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class comes first, for its scrolling near the edges. Its verdict on the event is
    // then replaced by the one below.
    QTableView::dragMoveEvent(event);
    event->ignore();
    if (!acceptsDrag(event->mimeData()))
        return;
    markDropRow(event->position().toPoint());
    event->acceptProposedAction();
}

void TrackListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QTableView::dragLeaveEvent(event);
    m_insideDrag = false;
    event->accept();
    // -1 stands for no marked row.
    m_delegate->setRowUnderDrag(-1);
    m_delegate->setRowAboveDrag(-1);
    m_dirty = true;
}

void TrackListView::dropEvent(QDropEvent* event)
{
    m_delegate->setRowUnderDrag(-1);
    m_delegate->setRowAboveDrag(-1);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const QMimeData* mime = event->mimeData();
    if (!mime)
        return;
    // A local copy. The drop edits it, and the edits take effect when it is written back with
    // setChannelTracks().
    QList<TrackPtr> list = db()->getChannelTracks(0);
    const int row = rowAt(event->position().toPoint().y());
    // A drop below the last row counts as one on the last row. For an empty list this gives -1,
    // and the later insert at target + 1 is then position 0.
    const int target = row >= 0 ? row : int(list.size()) - 1;
    const QList<QUrl> urls = mime->urls();
    QString single;
    bool folder = false;
    if (urls.size() == 1) {
        single = droppedPath(urls.first());
        const QFileInfo info(single);
        // A folder is unpacked into its files only for a playlist, and only when it is the single
        // thing dropped.
        folder = info.exists() && info.isDir() && m_currentCategory == CAT_PLAYLIST;
    }
    // Without URLs, or for a drag from elsewhere with neither a current playlist nor the all-songs
    // category, the drop goes by the program's own mime data.
    if (urls.isEmpty() || (!isOwnDrag(event) && !db()->isCurrentPlaylist() && m_currentCategory != CAT_ALL_SONGS))
        dropPayload(event, list, target);
    else
        dropUrls(urls, folder, single, list, target);
}

void TrackListView::dropPayload(QDropEvent* event, QList<TrackPtr>& list, int target)
{
    FPlaylistDatabase* library = db();
    const QMimeData* mime = event->mimeData();
    if (!mime->hasFormat(QString::fromLatin1(dj::kDndMimeType)) && !library->isCurrentPlaylist()) {
        event->setAccepted(false);
        return;
    }
    DragAndDropData payload;
    getDNDDataFromMime(payload, mime);
    bool inserted = false;
    if (isTrack(payload.path)) {
        TrackPtr track = library->m_allTracksValue(payload.path);
        // A track the library does not know yet is added first (tags read), so the list
        // never holds an empty entry.
        if (!track && QFileInfo(payload.path).isFile() && library->AppendTrack(payload.path)) {
            library->ProcessTracks({payload.path}, false);
            track = library->m_allTracksValue(payload.path);
        }
        if (track) {
            const int k = int(list.indexOf(track));
            if (k < 0) {
                // A new track goes right after the row it was dropped on.
                list.insert(clampInsert(target + 1, list), track);
                inserted = true;
            } else if (list.size() >= 2) {
                list.removeAt(k);
                // Removing the track shifts the rows behind it. In A B C D, D (3) dropped on B (1)
                // goes in at 2 and gives A B D C; A (0) dropped on C (2) also goes in at 2 and
                // gives B C A D. Both times it lands right after the other track.
                list.insert(clampInsert(target <= k ? target + 1 : target, list), track);
            }
        }
    }
    library->setChannelTracks(list, 0);
    library->UpdateAutomixTracks(0);
    library->UpdateCurrentPlaylist();
    UpdateData(false);
    clearSelection();
    if (inserted || library->isCurrentPlaylist())
        m_model->LoadPlaylist(library->currentPlaylistPath(), m_currentCategory);
}

void TrackListView::dropUrls(
    const QList<QUrl>& urls, bool folder, const QString& folderPath, QList<TrackPtr>& list, int target)
{
    FPlaylistDatabase* library = db();
    QStringList files;
    if (folder) {
        const QString base = QFileInfo(folderPath).absoluteFilePath();
        // Takes the files directly in the folder; subfolders are not searched and links are left
        // out.
        for (const QString& name : QDir(base).entryList(
                 {QStringLiteral("*")}, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted))
            if (!files.contains(base + u'/' + name))
                files << base + u'/' + name;
    } else {
        for (const QUrl& url : urls)
            files << droppedPath(url);
    }
    bool sorted = isSortedByTrackOrder();
    // Rows of a playlist moved while it shows in another order: the playlist is shown in its
    // own order (#) first, and the rows move there, next to the track they were dropped on.
    const bool reorder = !folder && !files.isEmpty() && std::all_of(files.cbegin(), files.cend(), [&](const QString& file) {
        const TrackPtr track = library->m_allTracksValue(file);
        return track && list.contains(track);
    });
    if (reorder && !sorted && library->isCurrentPlaylist()) {
        // The track is remembered rather than its row, because the sort below changes the row
        // numbers.
        const TrackPtr onto = target >= 0 && target < list.size() ? list.at(target) : TrackPtr();
        const auto position = [](const TrackPtr& track) {
            bool ok = false;
            const int number = track->getTag(ColPlaylistPosition).toInt(&ok, 10);
            // Tracks without a readable position go to the end, where the stable sort keeps them
            // in the order shown.
            return ok ? number : INT_MAX;
        };
        std::stable_sort(list.begin(), list.end(),
            [&position](const TrackPtr& a, const TrackPtr& b) { return position(a) < position(b); });
        target = onto ? int(list.indexOf(onto)) : int(list.size()) - 1;
        // The view is sorted the same way, so the rows on screen match the list that target now
        // refers to.
        sortByIndicators({{kTrackOrderColumn, Qt::AscendingOrder}}, false);
        sorted = true;
    }
    const QString unanalysed = getAllSongsUnalyzedPath();
    QStringList newPaths;
    bool inserted = false;
    for (const QString& file : std::as_const(files)) {
        const QFileInfo info(file);
        const QString suffix = info.suffix().toLower();
        // A folder normally ends up here too, as it has no supported suffix. With all songs shown,
        // its files are then added to the library.
        if (suffix == QLatin1String("djs") || suffix == QLatin1String("djz") || !isSupportedExtension(suffix)) {
            if (!folder && m_currentCategory == CAT_ALL_SONGS && info.isDir())
                library->PopulateFilesInDirs(file, true);
            continue;
        }
        if (!info.exists())
            continue;
        if (!library->m_allTracksContains(file)) {
            library->AppendTrack(file);
            // Collected here so that ProcessTracks() is called once, after the loop, for all new
            // files together.
            newPaths << file;
        }
        const TrackPtr track = library->m_allTracksValue(file);
        if (!track)
            continue;
        // A track not analysed yet is also added to the playlist kept for such tracks, whose
        // change is then queued for the database.
        if (!track->CheckIsAnalyzed()
            && (folder || m_currentCategory == CAT_ALL_SONGS || m_currentCategory == CAT_PLAYLIST)) {
            if (const InternalPlaylistPtr hidden = library->getPlaylistByFullPath(unanalysed)) {
                hidden->AppendTrack(track->getTag(ColAbsolutePath));
                library->updatePlaylistInDbQueue(hidden);
            }
        }
        const int k = int(list.indexOf(track));
        if (k < 0) {
            const int at = clampInsert(target + 1, list);
            list.insert(at, track);
            // The target moves along, so several files keep their order: X and Y dropped on B in A
            // B C go in at 2 and 3 and give A B X Y C.
            target = at;
            inserted = true;
            continue;
        }
        // A track already in the list can be moved only in track order. The return skips
        // finishDrop(), so the edited copy of the list is discarded.
        if (!folder && !sorted) {
            if (library->isCurrentPlaylist())
                emit send_error(DJERROR_NOTICE, m_channel,
                    QVariant::fromValue(UIDJError(DJERROR_NOTICE,
                        tr("To reorder the playlist, sort it by track order (#)."), 95, m_channel)));
            return;
        }
        if (k != target && list.size() >= 2) {
            list.removeAt(k);
            // The track takes over the target's index, which matches the marker. In A B C D, D
            // dropped on B gives A D B C, above it; A dropped on C gives B C A D, below it.
            list.insert(clampInsert(target, list), track);
        }
    }
    if (!newPaths.isEmpty())
        library->ProcessTracks(newPaths, false);
    finishDrop(list, inserted);
}

// Writes the edited list back and brings playlist and view in line with it. The list has to be
// stored first, as the steps after it take no list of their own.
void TrackListView::finishDrop(QList<TrackPtr>& list, bool inserted)
{
    FPlaylistDatabase* library = db();
    library->setChannelTracks(list, 0);
    library->UpdateAutomixTracks(0);
    library->UpdateCurrentPlaylist();
    const SortIndicators indicators = m_model->getCurrentSortedIndicators();
    // The sort in force is applied again, so that inserted or moved tracks fall into the order the
    // header shows.
    sortByIndicators(indicators, true);
    if (IsSortingByListOrderDescending(indicators))
        library->UpdateCurrentPlaylistDescending();
    UpdateData(false);
    clearSelection();
    // Loaded again if tracks came in or a playlist is current; otherwise the set of rows is
    // unchanged.
    if (inserted || library->isCurrentPlaylist())
        m_model->LoadPlaylist(library->currentPlaylistPath(), m_currentCategory);
}

} // namespace dj::view
