#pragma once

// The track table of the library browser: a table over one track-list model, with the
// per-column visibility, position and width kept in the browser settings ("SHOWCOL<n>"),
// multi-column sorting from its header, and the content of each browser category.
#include "core/AudioRecords.h"
#include "core/DJErrorEnum.h"
#include "core/Enums.h"
#include "core/control_value.h"
#include "dbase/models/BrowserCategory.h"
#include "dbase/models/SearchTableModel.h"
#include "dbase/models/TrackItemDelegate.h"

#include <QCursor>
#include <QHash>
#include <QRegion>
#include <QList>
#include <QMenu>
#include <QSet>
#include <QTableView>
#include <QPixmap>
#include <QUrl>
#include <QVariant>
#include <functional>

class LoadingWheel;
class QMimeData;

namespace dj::dbase {
class TrackHeaderView;
}

namespace dj::view {

class TrackListView : public QTableView
{
    Q_OBJECT

public:
    explicit TrackListView(QWidget* parent = nullptr, int channel = 0, bool style = false);
    ~TrackListView() override;

    // Opens a link of the YouTube and Stores columns; the program uses QDesktopServices.
    using UrlOpener = std::function<void(const QUrl&)>;
    static UrlOpener& urlOpener();
    // Hands a drag to the system (QDrag::exec in the program; tests record it). It owns
    // the payload.
    using DragExecutor = std::function<void(QWidget* source, QMimeData* payload, const QPixmap& pixmap)>;
    static DragExecutor& dragExecutor();
    bool hasPendingDrag() const { return m_pendingMime != nullptr; }
    // 0 none of the drag's own cursors, 1 the allowed one, 2 the forbidden one.
    int dragCursorState() const { return m_dragCursor; }

    // Browser settings.
    static QString GetSettingsKeyValue(const QString& key, bool withDefaults);
    static void SetSettingsKeyValues(const QString& key, const QString& value);
    static void SetDefaultSettings();

    dj::dbase::SearchTableModel* model() const { return m_model; }
    dj::dbase::TrackHeaderView* header() const { return m_header; }
    dj::dbase::TrackItemDelegate* GetTrackItemDelagate() const { return m_delegate; }
    const QList<int>& columnVisibility() const { return m_visible; }
    const QList<int>& columnWidths() const { return m_widths; }
    QMenu* headerMenu() const { return m_headerMenu; }
    int currentCategory() const { return m_currentCategory; }
    bool isSortPending() const { return m_sortPending; }
    dj::dbase::SortIndicators storedIndicators() const { return m_storedIndicators; }

    void showhideAllcolumns();
    bool showDemoColumns(dj::dbase::CATEGORY category);
    bool showSoundcloudColumns(dj::dbase::CATEGORY category);
    static bool IsSortingByListOrder(const dj::dbase::SortIndicators& indicators);
    static bool IsSortingByListOrderDescending(const dj::dbase::SortIndicators& indicators);

    // Selection.
    QList<int> selectedRows() const;
    QModelIndexList GetSelectedIndexes() const;
    int GetSelectedIndexesCount() const { return int(GetSelectedIndexes().size()); }
    QModelIndex currentIndex() const;
    void removeSelection();

    void sendKeyPressedEvent(QKeyEvent* event) { keyPressEvent(event); }
    void disableWheel() { m_wheelLock = true; }
    void enableWheel();
    void setFont(const QFont& font);
    bool rekordbox() const { return m_currentCategory >= 177 && m_currentCategory <= 180; }
    bool seratocrate() const { return m_currentCategory >= 181 && m_currentCategory <= 184; }
    void setAlternatingRowColors(bool on);

    // Content.
    void UpdateView(const QString& text, dj::dbase::CATEGORY category, const QVariant& value);
    // Shows the remembered request again. New content (an import's records) reloads even the
    // category shown while the wheel is locked: the library menu that started the import
    // locked it, and All Songs stayed empty until it was chosen twice.
    void refreshView(bool newContent = false)
    {
        if (newContent)
            m_wheelLock = false;
        UpdateView(m_requestText, m_requestCategory, m_requestValue);
    }
    void updateTableView();
    void ReplaceTracks(QList<dj::dbase::TrackPtr>& tracks, bool process);
    void UpdateData(QList<dj::dbase::TrackPtr> tracks, bool updateAll) { m_model->UpdateData(tracks, updateAll); }
    void UpdateData(bool updateAll);
    void SearchTrack(const QString& text, int mask) { m_model->SearchTrack(text, mask); }
    void SmartAdvise(const QString& path, int deck);
    QModelIndex GetSongToMixIndex(int deck, bool best) const;
    QModelIndexList GetVisibleIndexes() const;
    QModelIndex GetTargetIndex(int row, bool previous) const;
    void RemoveItem() { m_model->RemoveItem(selectedRows(), m_controlPressed); }
    void RemoveDuplicateItems() { m_model->RemoveDuplicateItems(); }
    void shuffle() { m_model->shuffle(); }
    void clearPlaylist() { m_model->clearPlaylist(); }
    void updateProgress(const QString& path, float percentage, dj::ProgressStyle_enum style);
    void setNewSheet(const QString& colour);
    const dj::dbase::ProgressRows& progressRows() const { return m_progress; }

public slots:
    void OnClickHeader(const QPoint& point);
    void showhidecolumn();
    void sortByColumn(int column);
    void sortByIndicators(dj::dbase::SortIndicators indicators, bool deferred = false);
    void commitItemDelegateData(QWidget* editor);
    void rowHeightChanged(int section, int oldSize, int newSize);
    void rowWidthChanged(int section, int oldSize, int newSize);
    void sectionCountChanged(int oldCount, int newCount);
    void OnHeaderSectionMoved(int logical, int oldVisual, int newVisual);
    void OnHeaderSectionResized(int column, int oldWidth, int newWidth);
    void updateRowsCount();
    void updateIfNeeded();

signals:
    void updateTrackInfo(dj::control_value value);
    void finishEdit(QString path);
    void updateTotalTime();
    void send_error(dj::DJErrorEnum code, int deck, QVariant value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    int sizeHintForRow(int row) const override;
    // Drags are started and steered by the table itself (mouseMoveEvent).
    void startDrag(Qt::DropActions) override { }
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void readColumnSettings();
    void applyLayout();
    void buildHeaderMenu();
    void filterThenSort();
    void setTag(QModelIndex index, QString text);
    void openLinkCell(const QModelIndex& index);
    void storeColumn(int column, int visibility, int width);
    QStringList selectedPaths() const;
    void restoreSelection(const QStringList& paths, bool blockScrollBar);
    void refreshRow(int row);
    // Drag and drop (TrackListDragDrop.cpp). A drag of the selected rows stays with the
    // table while the pointer is over the window, with its own cursors over the drop zones;
    // it is handed to the system drag on reaching a zone that takes system drags, or on
    // leaving the window.
    bool startCustomDrag(QMouseEvent* event);
    void steerCustomDrag(QMouseEvent* event);
    void releaseCustomDrag(QMouseEvent* event);
    void executeCustomDrag();
    void computeRegion();
    void computeCursors();
    void setDragCursor(bool allowed);
    bool isOwnDrag(const QDropEvent* event) const;
    bool acceptsDrag(const QMimeData* mime) const;
    void markDropRow(const QPoint& position);
    bool isSortedByTrackOrder() const;
    void dropPayload(QDropEvent* event, QList<dj::dbase::TrackPtr>& list, int target);
    void dropUrls(const QList<QUrl>& urls, bool folder, const QString& folderPath, QList<dj::dbase::TrackPtr>& list,
        int target);
    void finishDrop(QList<dj::dbase::TrackPtr>& list, bool inserted);
    void makeDragCursorImages();

    int m_channel = 0;
    bool m_style = false;
    dj::dbase::SearchTableModel* m_model = nullptr;
    dj::dbase::TrackHeaderView* m_header = nullptr;
    dj::dbase::TrackItemDelegate* m_delegate = nullptr;
    QList<int> m_visible;
    QList<int> m_widths;
    QString m_requestText;
    dj::dbase::CATEGORY m_requestCategory = dj::dbase::CAT_NONE;
    QVariant m_requestValue;
    int m_currentCategory = 0;
    dj::dbase::SortIndicators m_storedIndicators;
    bool m_sortPending = false;
    bool m_wheelLock = false;
    bool m_controlPressed = false;
    bool m_lightTheme = false;
    QMenu* m_headerMenu = nullptr;
    QAction* m_renumberAction = nullptr;
    LoadingWheel* m_wheel = nullptr;
    bool m_wheelConnected = false;
    bool m_dirty = false;
    int m_dropMarkerRow = -1;
    int m_lastMarkerRow = -1;
    QString m_requestedColour;
    QString m_appliedColour;
    dj::dbase::ProgressRows m_progress;
    QSet<int> m_rowsToRefresh;
    QPoint m_pressPosition;
    // The drag the table steers: its data (handed to the drag executor, which owns it then)
    // and picture; null while none is pending.
    QMimeData* m_pendingMime = nullptr;
    QPixmap m_pendingPixmap;
    bool m_insideDrag = false;
    bool m_steeringEvent = false;
    QRegion m_handOverZones;
    QRegion m_plainZones;
    QRegion m_tableZones;
    QRegion m_otherZones;
    QPixmap m_cursorArrow[2];
    QPixmap m_cursorForbidden[2];
    QCursor m_allowedCursor;
    QCursor m_forbiddenCursor;
    // 0 none of ours, 1 allowed, 2 forbidden.
    int m_dragCursor = 0;
};

} // namespace dj::view
