#pragma once

#include "dbase/DirInfo.h"
#include "dbase/Track.h"
#include "dbase/models/BrowserCategory.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QImage>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <array>

namespace dj::dbase {

class BrowserTreeItem;
}
class QMimeData;
namespace dj::dbase {

// Item roles of the browser tree beyond Qt's own.
enum BrowserRole : int {
    kNodePathRole = Qt::UserRole + 1,
    kNodeFileNameRole = Qt::UserRole + 2,
    kNodeButtonRole = Qt::UserRole + 3,
    kNodeTextRole = Qt::UserRole + 4,
    kNodeCategoryRole = Qt::UserRole + 7,
};

// The model of the library browser's tree: one column over BrowserTreeItem nodes, filled
// lazily when the view first counts a node's rows. Nodes that a refill drops are freed at a
// safe point after the refill, once every persistent index on them has moved to the node
// that replaced them (or become invalid). GUI thread only.
class BrowserModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    static constexpr int kIconSlots = 185;

    BrowserModel(const QList<QString>& nameFilters, QDir::Filters filters, QDir::SortFlags sort, QObject* parent);
    explicit BrowserModel(QObject* parent = nullptr, int channel = 0);
    BrowserModel(BrowserModel& other, QObject* parent);
    ~BrowserModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    // The node a playlist-reorder handle names, while it is in this tree; null for a stale
    // or forged handle.
    BrowserTreeItem* nodeForHandle(qint64 handle) const;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;
    bool ReorderFavFoldersOnDrop(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent);
    bool ReorderPlaylistsOnDrop(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent);
    void removeNode(BrowserTreeItem* node);
    void DropOnPlaylist(const QModelIndex& target, QList<QUrl> urls);
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QString name(const QModelIndex& index) const;
    QString fileName(const QModelIndex& index) const;
    QString filePath(const QModelIndex& index) const;
    QImage fileIcon(const QModelIndex& index) const;
    QImage fileButton(const QModelIndex& index) const;
    QFileInfo fileInfo(const QModelIndex& index) const;
    static QFileInfo resolvedInfo(QFileInfo info);

    int GetRowForNodeCategory(int category) const;
    BrowserTreeItem* GetBrowserItemForCategory(int category) const;
    BrowserTreeItem* root() const { return m_root; }
    BrowserTreeItem* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(BrowserTreeItem* node) const;

    void UpdateLayout() { UpdateItemView(); }
    void UpdateDrives(bool);
    void RemoveDrive(char driveLetter);
    // Favourites.
    void AppendFavoriteFolder(const QString& path);
    void AppendFavoriteFolder(const QModelIndex& index);
    void RemoveFavoriteFolder(const QModelIndex& index);
    void ClearFavoriteFolders(const QModelIndex& index);
    void RenameFavoriteFolder(const QString& name, const QModelIndex& index, bool treeOnly);

    void GetCurrentItunesTrackList(const QModelIndex& index, QList<TrackPtr>& tracks) const;
    void getRbTracks(const QModelIndex& index, QList<TrackPtr>& tracks) const;
    void getSeratoCrateTracks(const QModelIndex& index, QList<TrackPtr>& tracks) const;

    void LoadIcons();
    void CreateIcon(const QString& path, int category, std::array<QImage, kIconSlots>& table, double scale);
    float iconSizeRatio() const { return m_iconRatio; }

    QDir::Filters filter() const { return m_filters; }
    QDir::SortFlags sorting() const { return m_sort; }
    void setResolveSymlinks(bool on) { m_resolveSymlinks = on; }
    QStringList entryList(const QString& path) const;
    const QStringList& nameFilters() const { return m_nameFilters; }

signals:
    void selectIndex(QModelIndex index, bool choose);
    void expandIndex(QModelIndex index);
    void updateBrowserPlaylist(QString fullPath);
    void updateTracksTable();
    void dropOnFolderPlaylists(QString folder, QList<QUrl> urls);

public slots:
    void UpdateItemView();
    void DirReady(dj::dbase::BrowserTreeInfoPtr info);
    void ModifiIconSizeRatio(float ratio);
    void ReloadItunesDatabse();

private:
    void init();
    BrowserTreeItem* handleNode(const QMimeData* data) const;
    // The dragged node moves from row c of target to row (count or above: the end).
    void moveChild(BrowserTreeItem* target, const QModelIndex& parent, int c, int row);
    void scheduleRelease() const;
    void releaseDetached();
    // Moves persistent indexes on detached nodes to their replacements; inside a layout change.
    void relocatePersistentIndexes();
    void deleteDetached();

    BrowserTreeItem* m_root = nullptr;
    bool m_resolveSymlinks = true;
    QDir::Filters m_filters = QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot;
    QDir::SortFlags m_sort = QDir::Name;
    QStringList m_nameFilters;
    bool m_doNotStat = true;
    int m_channel = 0;
    std::array<QImage, kIconSlots> m_icons;
    std::array<QImage, kIconSlots> m_buttons;
    std::array<QImage, kIconSlots> m_lightIcons;
    std::array<QImage, kIconSlots> m_lightButtons;
    float m_iconRatio = 1.0f;
    mutable bool m_releaseQueued = false;
    bool m_inLayoutChange = false;
    mutable bool m_inRowCount = false;
    QList<BrowserTreeItem*> m_doomed;
    mutable QSet<BrowserTreeItem*> m_connected;
    // Drag handles of nodes: numbers, never turned back into pointers.
    mutable QHash<qint64, BrowserTreeItem*> m_handles;
    mutable QHash<const BrowserTreeItem*, qint64> m_handleOf;
    mutable qint64 m_nextHandle = 1;
};

} // namespace dj::dbase
