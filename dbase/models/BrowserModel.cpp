/*
 * Presents a tree of BrowserTreeItem nodes to Qt views as a one-column model and fills a node the
 * first time its row count is asked for. Model indexes carry raw node pointers, so a node that
 * leaves the tree is parked first; persistent indexes are then moved off it, and a queued call
 * frees it. Finished directory listings arrive in DirReady, which hands them to the waiting nodes
 * within one layout change. Drops reorder favourites and playlists or add tracks, changing the
 * playlist database along with the tree. The list of detached nodes and the registry of waiting
 * nodes belong to BrowserTreeItem, not to one model.
 */
#include "dbase/models/BrowserModel.h"

#include "core/DragAndDrop.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/DirThread.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/TrackFileTypes.h"
#include "dbase/models/BrowserTreeItem.h"
#include "dbase/models/SvgImage.h"

#include <QBrush>
#include <QDataStream>
#include <QMimeData>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPainter>
#include <QSvgRenderer>

namespace dj::dbase {

namespace {

// One drawing serves several categories. The list must hold at least one category and only numbers
// below kIconSlots, because LoadIcons takes the first one unasked and writes the slots without a
// range check.
struct TreeIconEntry
{
    const char* path;
    double scale;
    std::initializer_list<int> categories;
};

// Scales a drawing 24 units wide to 17 pixels at ratio 1. The fractions written out in the table
// do the same for widths of 27, 140 and 55.
constexpr double k24 = 17.0 / 24.0;

// The numbers are CATEGORY values. If a category stood in two rows, the later row would win, since
// LoadIcons works from top to bottom.
const TreeIconEntry kTreeIcons[] = {
    {":/browser/icon_folder.svg", 1, {1, 2, 10, 12, 13, 23, 27, 46, 47, 48, 49}},
    {":/browser/icon_history.svg", 1, {3, 16, 52, 53}},
    {":/browser/icon_itunes.svg", 1, {4, 5}},
    {":/browser/icon_playlist.svg", 1, {6, 7, 58, 59, 66, 179, 183}},
    {":/browser/icon_mostplayed.svg", 1, {8, 62}},
    {":/browser/icon_last added.svg", 1, {9}},
    {":/browser/icon_toprated.svg", 1, {11, 28}},
    {":/browser/icon_genre.svg", 1, {14, 15, 63, 65, 67, 68}},
    {":/browser/icon_soundlib.svg", 1, {17}},
    {":/browser/icon_recordings.svg", 1, {18, 25, 26}},
    {":/browser/icon_artist.svg", 1, {19, 22}},
    {":/browser/icon_allsongs.svg", 1, {20, 64, 178, 182}},
    {":/browser/icon_sampler_list.svg", 1, {21, 50}},
    {":/browser/icon_demo.svg", 1, {30, 51, 71, 72, 73, 74}},
    {":/browser/icon_packs.svg", 1, {31}},
    {":/browser/icon_beatport.svg", 1, {57}},
    {":/browser/icon_beatport_block.svg", 1, {60}},
    {":/browser/icon_q_search.svg", 1, {69}},
    {":/browser/icon_smart_playlist.svg", 1, {75}},
    {":/browser/icon_soundcloud.svg", 1, {76}},
    {":/browser/ic_playlists.svg", 1, {77, 78, 80, 89, 92, 93}},
    {":/browser/ic_tracks.svg", 1, {79, 81, 82, 83, 84, 85, 86, 87, 88, 90, 91, 94, 95}},
    {":/browser/icon-white-rgb.svg", 1, {96}},
    {":/browser/ic-tabbar_search_active.svg", k24, {97}},
    {":/browser/ic-tabbar_home_active.svg", 17.0 / 27.0, {98, 176}},
    {":/browser/ic-mymix.svg", k24, {99, 100, 164, 165}},
    {":/browser/ic-playlists.svg", k24,
        {101, 102, 104, 105, 120, 121, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 166,
            167, 168, 169, 170}},
    {":/browser/ic-new.svg", k24, {103, 109, 114}},
    {":/browser/ic-tidal_x.svg", k24, {106}},
    {":/browser/ic-albums.svg", k24, {107, 108, 110, 112, 122, 123, 160, 161, 171, 172}},
    {":/browser/ic-top.svg", k24, {111, 116}},
    {":/browser/ic-tracks.svg", k24, {113, 115, 117, 124, 162, 173}},
    {":/browser/ic-tabbar_explore_active.svg", k24,
        {118, 119, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143}},
    {":/browser/ic-tidal_rising.svg", k24, {159}},
    {":/browser/ic-tabbar_mycollection_active.svg", k24, {163}},
    {":/browser/ic-artists.svg", k24, {174, 175}},
    {":/browser/XMLIcon.svg", 17.0 / 140.0, {177}},
    {":/browser/icon_seratocrate.svg", 17.0 / 55.0, {181}},
};

const TreeIconEntry kButtonIcons[] = {
    {":/browser/create_playlist.svg", 1, {7, 46}},
    {":/browser/folder_set.svg", 1, {20, 29, 58}},
    {":/browser/RefreshIcon.svg", 0.13, {178, 182}},
};

bool treeLightTheme()
{
    return dj::app_settings::instance().isLightTheme();
}

// Tests plain membership only. The set must already contain every descendant of the dropped nodes,
// as relocatePersistentIndexes collects them.
bool inSubtree(BrowserTreeItem* node, const QSet<BrowserTreeItem*>& roots)
{
    return roots.contains(node);
}

} // namespace

BrowserModel::BrowserModel(const QList<QString>& nameFilters, QDir::Filters, QDir::SortFlags, QObject* parent)
    : QAbstractItemModel(parent)
{
    // init() appends a pattern for each known format, so it must run before the assignment below,
    // which replaces those patterns with the caller's or with "*".
    init();
    m_nameFilters = nameFilters.isEmpty() ? QStringList {QStringLiteral("*")} : QStringList(nameFilters);
}

BrowserModel::BrowserModel(QObject* parent, int channel)
    : QAbstractItemModel(parent)
    , m_channel(channel)
{
    init();
}

BrowserModel::BrowserModel(BrowserModel&, QObject* parent)
    : QAbstractItemModel(parent)
{
    // Nothing is taken over from the other model. Each model deletes its own root, so a shared
    // root would be freed twice.
    init();
}

BrowserModel::~BrowserModel()
{
    // Detached nodes no longer hang under the root, so deleting the root does not reach them and
    // both lists are freed separately. This has to happen in the destructor body: freeing a node
    // fires the destroyed handlers, which still use m_connected and the handle maps.
    delete m_root;
    QList<BrowserTreeItem*> detached = std::exchange(BrowserTreeItem::detachedNodes(), {});
    detached.append(std::exchange(m_doomed, {}));
    qDeleteAll(detached);
}

void BrowserModel::init()
{
    m_root = new BrowserTreeItem(nullptr);
    m_root->m_isRoot = true;
    m_root->populate(true);
    // Must be set before LoadIcons below, because CreateIcon multiplies every icon size by it.
    m_iconRatio = 1.0f;
    m_doNotStat = true;
    m_filters = QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot;
    for (const QString& format : getFormatStringList())
        m_nameFilters.append(QStringLiteral("*.") + format);
    // Qt needs the type registered under this name to carry it in a queued signal from another
    // thread.
    qRegisterMetaType<BrowserTreeInfoPtr>("BrowserTreeInfoPtr");
    if (DirThread* thread = FPlaylistDatabase::getInstance()->dirThread())
        connect(thread, &DirThread::itemReady, this, &BrowserModel::DirReady);
    LoadIcons();
}

// Refuses an index of another model, whose internal pointer would be no node of this tree. It
// can't tell whether the node behind an index of this model is still alive; the delayed release of
// nodes takes care of that.
BrowserTreeItem* BrowserModel::nodeOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<BrowserTreeItem*>(index.internalPointer());
}

// The root has no index of its own; Qt stands for it with the invalid index. A negative row means
// that the parent no longer lists the node, so a dropped node gets no index either.
QModelIndex BrowserModel::indexOf(BrowserTreeItem* node) const
{
    if (!node || node == m_root || !node->m_parent)
        return {};
    const int row = node->Row();
    return row < 0 ? QModelIndex() : createIndex(row, 0, node);
}

QModelIndex BrowserModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex calls rowCount, so merely asking for a child's index can populate the parent node.
    if (!hasIndex(row, column, parent))
        return {};
    BrowserTreeItem* node = parent.isValid() ? nodeOf(parent) : m_root;
    BrowserTreeItem* child = node ? node->GetChildWithIndex(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex BrowserModel::parent(const QModelIndex& child) const
{
    BrowserTreeItem* node = nodeOf(child);
    if (!node || !node->isValid())
        return {};
    BrowserTreeItem* up = node->m_parent;
    // Children of the hidden root are top-level rows, and their parent has to be the invalid
    // index. For deeper nodes the row is the parent's place among its own siblings, not the
    // child's row.
    if (!up || up == m_root || !up->isValid())
        return {};
    const int row = up->Row();
    return row < 0 ? QModelIndex() : createIndex(row, 0, up);
}

// Does more than count: on the first call for a node it connects the node's signals and fills its
// children. Clearing m_populated is therefore enough to have a node listed again at the next call.
int BrowserModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_root->ChildrenCount();
    BrowserTreeItem* node = nodeOf(parent);
    if (!node)
        return 0;
    // The set makes sure that a node is connected once. Qt::UniqueConnection can't do that for the
    // lambda below, which would otherwise pile up with each call.
    if (!m_connected.contains(node)) {
        m_connected.insert(node);
        connect(node, &BrowserTreeItem::updateItemView, this, &BrowserModel::UpdateItemView, Qt::UniqueConnection);
        connect(node, &QObject::destroyed, this, [this, node] { m_connected.remove(node); });
    }
    if (!node->m_populated) {
        // A cached service list handed over while populating needs no layout change here.
        const bool outer = std::exchange(m_inRowCount, true);
        // While the flag is set, UpdateItemView stays silent, since a view is in the middle of
        // asking for rows. The earlier value is put back afterwards, not false, so a nested call
        // does not end the outer call's protection.
        node->populate(true);
        m_inRowCount = outer;
        // Filling may have replaced old children. They can't be freed here, during a view's query,
        // so their release is queued.
        if (!BrowserTreeItem::detachedNodes().isEmpty())
            scheduleRelease();
    }
    return node->ChildrenCount();
}

int BrowserModel::columnCount(const QModelIndex& parent) const
{
    return parent.column() < 1 ? 1 : 0;
}

QString BrowserModel::name(const QModelIndex& index) const
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return {};
    // A file system root such as "C:/" has an empty file name, so its whole path is shown. The
    // check comes first and so wins over a display name.
    if (node->m_fileInfo.isRoot())
        return node->m_fileInfo.absoluteFilePath();
    if (!node->m_displayName.isEmpty())
        return node->m_displayName;
    return node->m_fileInfo.fileName();
}

// Differs from name() only for nodes without a display name: with m_resolveSymlinks set, a link
// shows the file name of its final target.
QString BrowserModel::fileName(const QModelIndex& index) const
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return {};
    if (node->m_fileInfo.isRoot())
        return name(index);
    if (!node->m_displayName.isEmpty())
        return node->m_displayName;
    QFileInfo info = node->m_fileInfo;
    if (m_resolveSymlinks && info.isSymLink())
        info = resolvedInfo(info);
    return info.fileName();
}

QString BrowserModel::filePath(const QModelIndex& index) const
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return {};
    QFileInfo info = node->m_fileInfo;
    if (m_resolveSymlinks && info.isSymLink())
        info = resolvedInfo(info);
    return dj::toUniversalSeparators(QDir::cleanPath(info.absoluteFilePath()));
}

QFileInfo BrowserModel::fileInfo(const QModelIndex& index) const
{
    BrowserTreeItem* node = nodeOf(index);
    return node ? node->m_fileInfo : QFileInfo();
}

// Follows a chain of links to the first entry that is no link. The result is empty for a dead end
// and also for an entry that is no link at all, so callers test isSymLink first. With x pointing
// to y and y back to x, the visited list becomes y, x; y then turns up again and the loop stops.
QFileInfo BrowserModel::resolvedInfo(QFileInfo info)
{
    QStringList visited;
    while (true) {
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            return QFileInfo();
        // A relative target counts from the folder of the link, not from the working directory.
        info = QFileInfo(QDir::isRelativePath(target) ? info.absolutePath() + u'/' + target : target);
        const QString path = info.absoluteFilePath();
        if (visited.contains(path))
            return QFileInfo(); // a cycle of links
        visited.append(path);
        if (!info.isSymLink())
            return info;
    }
}

QImage BrowserModel::fileIcon(const QModelIndex& index) const
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return {};
    const auto& icons = treeLightTheme() ? m_lightIcons : m_icons;
    // The history icon doubles as the waiting sign while a node's listing is under way, whatever
    // the node's own category is.
    if (node->m_populating && !node->m_populated)
        return icons[CAT_HISTORY];
    if (node->m_category < 0 || node->m_category >= kIconSlots)
        return {};
    return icons[size_t(node->m_category)];
}

QImage BrowserModel::fileButton(const QModelIndex& index) const
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node || node->m_category < 0 || node->m_category >= kIconSlots)
        return {};
    return (treeLightTheme() ? m_lightButtons : m_buttons)[size_t(node->m_category)];
}

QVariant BrowserModel::data(const QModelIndex& index, int role) const
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (index.column() != 0)
            return {};
        QString text = name(index);
        // The mark appears only on a node that is to be opened once its listing arrives. It is
        // part of the returned text, also for the edit role, so this text must not be used as a
        // name or key; name() gives the plain one.
        if (node->m_populating && node->m_expandAfterPopulating)
            text += tr("(Loading)");
        return text;
    }
    case Qt::DecorationRole:
        return fileIcon(index);
    case kNodePathRole:
        return filePath(index);
    case kNodeFileNameRole:
        return fileName(index);
    case kNodeButtonRole:
        return fileButton(index);
    case kNodeTextRole:
        return node->m_text;
    case kNodeCategoryRole:
        return node->m_category;
    default:
        return {};
    }
}

QVariant BrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return QAbstractItemModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole && section == 0)
        return tr("FOLDERS");
    if (role == Qt::ForegroundRole)
        return QBrush(treeLightTheme() ? Qt::black : Qt::white);
    return {};
}

QStringList BrowserModel::mimeTypes() const
{
    return {QStringLiteral("text/plain"), QStringLiteral("text/uri-list"), QStringLiteral("application/quvara-dnd"),
        QStringLiteral("application/quvara-fav-reorder"), QStringLiteral("application/quvara-playlist-reorder")};
}

// Describes only the last selected entry in column 0. A favourite travels as its path, a playlist
// or playlist folder as a number that stands for its node, and anything else just as its row in
// plain text.
QMimeData* BrowserModel::mimeData(const QModelIndexList& indexes) const
{
    auto* data = new QMimeData();
    QModelIndex last;
    for (const QModelIndex& index : indexes)
        if (index.column() == 0)
            last = index;
    BrowserTreeItem* node = nodeOf(last);
    if (!node)
        return data;
    BrowserTreeItem* up = node->m_parent;
    const int upCategory = up ? up->m_category : -1;
    if (!up || !up->isValid() || (upCategory != CAT_FAVORITES && upCategory != CAT_PLAYLISTS && upCategory != CAT_PLAYLIST_FOLDER)) {
        data->setText(QString::number(last.row()));
        return data;
    }
    if (!node->isValid())
        return data;
    if (upCategory == CAT_FAVORITES) {
        data->setData(QStringLiteral("application/quvara-fav-reorder"), node->m_privateData.toString().toUtf8());
        return data;
    }
    // The drag carries a number instead of the node's address, so a drop that comes after the node
    // is gone finds nothing rather than a stale pointer. A node keeps its number over several
    // drags; 0 means that it has none yet.
    qint64 handle = m_handleOf.value(node, 0);
    if (handle == 0) {
        handle = m_nextHandle++;
        m_handleOf.insert(node, handle);
        m_handles.insert(handle, node);
        // Both maps are cleared together when the node dies, or a later node at the same address
        // would inherit the old number.
        connect(node, &QObject::destroyed, this, [this, node, handle] {
            m_handles.remove(handle);
            m_handleOf.remove(node);
        });
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << handle;
    data->setData(QStringLiteral("application/quvara-playlist-reorder"), bytes);
    data->setData(QStringLiteral("application/x-dj-playlist"), node->m_privateData.toString().toUtf8());
    return data;
}

BrowserTreeItem* BrowserModel::nodeForHandle(qint64 handle) const
{
    BrowserTreeItem* node = m_handles.value(handle, nullptr);
    // Only a node that still hangs in this tree counts.
    for (BrowserTreeItem* n = node; n; n = n->m_parent) {
        if (n == m_root)
            return node;
        // A dropped node can still point to its former parent, so climbing the parents is not
        // proof enough. Each parent on the way must also still list the node below it.
        if (n->m_parent && n->Row() < 0)
            return nullptr;
    }
    return nullptr;
}

BrowserTreeItem* BrowserModel::handleNode(const QMimeData* data) const
{
    QDataStream stream(data->data(QStringLiteral("application/quvara-playlist-reorder")));
    qint64 handle = 0;
    stream >> handle;
    // Missing or short data leaves the stream in an error state and counts as no node.
    return stream.status() == QDataStream::Ok ? nodeForHandle(handle) : nullptr;
}

// Decides whether a drop is offered and changes nothing. The two reorder formats get strict checks
// here, while files and other data pass and are sorted out in dropMimeData and DropOnPlaylist.
bool BrowserModel::canDropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const
{
    if (!data || !QAbstractItemModel::canDropMimeData(data, action, row, column, parent))
        return false;
    BrowserTreeItem* target = nodeOf(parent);
    if (target && target->m_category == CAT_DEMO_SONGS)
        return false;
    if (data->hasFormat(QStringLiteral("application/quvara-fav-reorder")))
        return target && target->m_category == CAT_FAVORITES;
    if (!data->hasFormat(QStringLiteral("application/quvara-playlist-reorder")))
        return true;
    BrowserTreeItem* dragged = handleNode(data);
    if (!dragged || !target)
        return false;
    auto* db = FPlaylistDatabase::getInstance();
    const InternalPlaylistPtr record = db->getPlaylistByFullPath(dragged->m_privateData.toString());
    if (!record)
        return false;
    const QString current = record->getFullPath();
    // The path the playlist would have after the move: "#/A/Set" dropped on "#/B" becomes
    // "#/B/Set". If another playlist already has that path, it is a clash. Staying in the same
    // folder gives the current path and so counts as none, which keeps reordering possible.
    const QString next = target->m_privateData.toString() + u'/' + record->getName();
    const bool clash = next != current && db->getPlaylistByFullPath(next);
    switch (int(record->getType())) {
    case PLAYLIST_TYPE_PLAYLIST:
    case PLAYLIST_TYPE_SMART:
    case PLAYLIST_TYPE_OLD_FOLDER:
        return (target->m_category == CAT_PLAYLISTS || target->m_category == CAT_PLAYLIST_FOLDER) && !clash;
    case PLAYLIST_TYPE_FOLDER: {
        if (clash)
            return false;
        if (target->m_category == CAT_PLAYLISTS)
            return true;
        if (target->m_category != CAT_PLAYLIST_FOLDER)
            return false;
        // No folder into itself or below itself; "#/AB" is no sub-folder of "#/A".
        const QString into = target->m_privateData.toString();
        return into != current && !into.startsWith(current + u'/');
    }
    // This kind may only sit directly under the playlists node, not in a folder, and a name clash
    // is not considered for it.
    case PLAYLIST_TYPE_UNANALYZED:
        return target->m_category == CAT_PLAYLISTS;
    default:
        return false;
    }
}

bool BrowserModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    if (!parent.isValid() || !data)
        return false;
    // The reorder formats are tested first, because each has its own handler and must not be taken
    // for a drop of files.
    if (data->hasFormat(QStringLiteral("application/quvara-fav-reorder"))) {
        if (!ReorderFavFoldersOnDrop(data, action, row, column, parent))
            return false;
    } else if (data->hasFormat(QStringLiteral("application/quvara-playlist-reorder"))) {
        if (!ReorderPlaylistsOnDrop(data, action, row, column, parent))
            return false;
    } else {
        if (action != Qt::CopyAction && action != Qt::MoveAction)
            return false;
        BrowserTreeItem* target = nodeOf(parent);
        const QList<QUrl> urls = data->urls();
        // On the favourites node, dropped files become favourites instead of playlist tracks, and
        // URLs that are not local are passed over.
        if (target && target->m_category == CAT_FAVORITES && target->isValid()) {
            for (const QUrl& url : urls)
                if (url.isLocalFile())
                    AppendFavoriteFolder(url.toLocalFile());
        } else if (!urls.isEmpty()) {
            DropOnPlaylist(parent, urls);
        } else if (data->hasFormat(QLatin1String(dj::kDndMimeType))) {
            // The program's own format is read only when the drag brings no URLs, and it yields a
            // single path.
            DragAndDropData payload;
            dj::getDNDDataFromMime(payload, data);
            if (!payload.path.isEmpty())
                DropOnPlaylist(parent, QList<QUrl> {QUrl::fromLocalFile(payload.path)});
        }
    }
    // Needed after favourites were added: AppendFavoriteFolder only marks the node as unfilled,
    // and the layout change makes the views ask for its rows again.
    UpdateItemView();
    return true;
}

bool BrowserModel::ReorderFavFoldersOnDrop(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent)
{
    auto* db = FPlaylistDatabase::getInstance();
    const QString path = QString::fromUtf8(data->data(QStringLiteral("application/quvara-fav-reorder")));
    const FavoriteFolderStruct favourite = db->GetFavoriteFolderByPath(path);
    if (favourite.path.isEmpty())
        return false;
    BrowserTreeItem* target = nodeOf(parent);
    if (!target || !target->isValid() || target->m_category != CAT_FAVORITES)
        return true;
    const int count = target->ChildrenCount();
    // Qt passes row -1 when something is dropped on the node itself rather than between its
    // children, and that means the end of the list.
    const bool toEnd = row < 0 || row > count;
    if (toEnd)
        row = count;
    BrowserTreeItem* node = target->GetChildWithPrivateData(path, false);
    if (!node || !node->isValid())
        return false;
    const int c = node->Row();
    // Rows are counted before the move, so for a node at row 2 both gap 2 and gap 3 leave it where
    // it is. Qt's beginMoveRows refuses such a move, so it must not get that far.
    if (row == c || row == c + 1)
        return false;
    moveChild(target, parent, c, toEnd ? -1 : row);
    db->MoveFavoriteFolderToPosition(favourite, toEnd ? -1 : row);
    return true;
}

// Moves one child within its parent. Here row is the gap to insert before, counted while the child
// is still in its old place, and -1 means the end. Callers must have ruled out c and c + 1. The
// node is used again after removeItem, so that call must not free it.
void BrowserModel::moveChild(BrowserTreeItem* target, const QModelIndex& parent, int c, int row)
{
    const int count = target->ChildrenCount();
    const bool toEnd = row < 0 || row > count;
    if (toEnd)
        row = count;
    beginMoveRows(parent, c, c, parent, row);
    BrowserTreeItem* node = target->child(c);
    if (toEnd) {
        target->removeItem(c);
        target->AppendChild(node);
    } else if (row > c) {
        // Moving down inserts first, so row needs no correction. With A B C D, c 0 and row 3, the
        // list becomes A B C A D and then B C A D. For a moment the node is listed twice, so the
        // old entry must be removed by its row.
        target->insertItem(row, node);
        target->removeItem(c);
    } else {
        // Moving up removes first, which leaves the rows before the old place as they were. With A
        // B C D, c 3 and row 1, the list becomes A B C and then A D B C.
        target->removeItem(c);
        target->insertItem(row, node);
    }
    endMoveRows();
}

// A move within the same parent only shifts the node. A move to another parent drops the old node
// and builds a new one there, because the playlist's path, which the node stores as its key,
// changes with the folder.
bool BrowserModel::ReorderPlaylistsOnDrop(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent)
{
    if (!data->hasFormat(QStringLiteral("application/quvara-playlist-reorder")))
        return false;
    BrowserTreeItem* dragged = handleNode(data);
    if (!dragged || !dragged->m_parent || !dragged->m_parent->isValid())
        return false;
    auto* db = FPlaylistDatabase::getInstance();
    const InternalPlaylistPtr record = db->getPlaylistByFullPath(dragged->m_privateData.toString());
    if (!record)
        return false;
    BrowserTreeItem* target = nodeOf(parent);
    if (!target || !target->isValid())
        return true;
    const int count = target->ChildrenCount();
    const bool toEnd = row < 0 || row > count;
    if (toEnd)
        row = count;
    if (dragged->m_parent == target) {
        const int c = dragged->Row();
        if (row == c || row == c + 1)
            return false;
        moveChild(target, parent, c, toEnd ? -1 : row);
        // The empty path tells the database that the playlist stays in its folder; the call for
        // another folder passes the target's path.
        db->MovePlaylistToPosition(record, toEnd ? -1 : row, QString());
        return true;
    }
    // The database moves the playlist first, so that the record reports its new full path when the
    // new node's private data is set below.
    db->MovePlaylistToPosition(record, row, target->m_privateData.toString());
    // The values are taken before removeNode hands the dragged node over for release.
    const QFileInfo info = dragged->m_fileInfo;
    const QString name = dragged->m_displayName;
    const bool origin = dragged->m_origin;
    const int category = dragged->m_category;
    removeNode(dragged);
    auto* node = new BrowserTreeItem(target);
    node->m_fileInfo = info;
    node->m_displayName = name;
    node->m_origin = origin;
    node->m_category = category;
    node->m_privateData = record->getFullPath();
    // The row worked out earlier still holds after the removal, because the dragged node was under
    // a different parent and the target's own children did not shift.
    beginInsertRows(parent, row, row);
    if (toEnd)
        target->AppendChild(node);
    else
        target->insertItem(row, node);
    endInsertRows();
    return true;
}

void BrowserModel::removeNode(BrowserTreeItem* node)
{
    BrowserTreeItem* up = node ? node->m_parent : nullptr;
    if (!up)
        return;
    const int r = node->Row();
    if (r < 0)
        return;
    // The node is still in place here, so its parent's index can be found. For a top-level node
    // that is the invalid index, which stands for the root.
    beginRemoveRows(parent(createIndex(r, 0, node)), r, r);
    // Only detaches the node. Views may still hold indexes with its address, so it is freed later
    // through the queued release.
    up->detachChild(r);
    endRemoveRows();
    scheduleRelease();
}

// The playlists node passes the whole drop on by signal. A playlist folder passes on folders and
// m3u files and keeps the rest as tracks for its own record. A playlist or the all songs node
// takes everything as tracks, and other targets ignore the drop.
void BrowserModel::DropOnPlaylist(const QModelIndex& targetIndex, QList<QUrl> urls)
{
    BrowserTreeItem* target = nodeOf(targetIndex);
    if (!target)
        return;
    const QString into = target->m_privateData.toString();
    if (target->m_category == CAT_PLAYLISTS) {
        emit dropOnFolderPlaylists(into, urls);
        return;
    }
    if (target->m_category == CAT_PLAYLIST_FOLDER) {
        QList<QUrl> folders;
        QList<QUrl> tracks;
        for (const QUrl& url : std::as_const(urls)) {
            const QString local = dj::getLocalFileFromDroppedUrl(url);
            const QFileInfo info(local);
            // The whole suffix is compared without regard to case, so "set.M3U" counts as a
            // playlist file but "set.m3u8" does not.
            if (info.isDir() || info.suffix().compare(QLatin1String("m3u"), Qt::CaseInsensitive) == 0)
                folders.append(url);
            else
                tracks.append(url);
        }
        if (!folders.isEmpty())
            emit dropOnFolderPlaylists(into, folders);
        if (tracks.isEmpty())
            return;
        urls = tracks;
    }
    if (target->m_category != CAT_PLAYLIST && target->m_category != CAT_ALL_SONGS
        && target->m_category != CAT_PLAYLIST_FOLDER)
        return;
    auto* db = FPlaylistDatabase::getInstance();
    const InternalPlaylistPtr record = db->getPlaylistByFullPath(into);
    if (!record)
        return;
    QList<QString> added;
    for (const QUrl& url : std::as_const(urls)) {
        // URLs that are not local files, sample packs and unknown types are skipped one by
        // one; the rest of the drop still applies.
        QString local = url.toLocalFile();
        const QString extension = QFileInfo(local).suffix().toLower();
        // A folder normally has no supported extension, so dropped folders end up in this branch
        // too. Only the all songs node has them searched for files.
        if (extension == u"djs" || extension == u"djz" || !isSupportedExtension(extension)) {
            if (target->m_category == CAT_ALL_SONGS && !local.isEmpty() && QFileInfo(local).isDir())
                db->PopulateFilesInDirs(local, true);
            continue;
        }
        if (local.isEmpty() || !QFileInfo::exists(local))
            local = dj::getGoodURLString(url);
        // The separators are unified before the path is looked up and stored; otherwise the same
        // file could be taken for a new track because of its spelling.
        local = dj::toUniversalSeparators(local);
        if (local.isEmpty())
            continue;
        // Only tracks new to the library are collected, so known ones are not processed a second
        // time. The collected ones go out as one batch after the loop.
        if (!db->m_allTracksValue(local)) {
            db->AppendTrack(local);
            added.append(local);
        }
        const TrackPtr track = db->m_allTracksValue(local);
        // A playlist of unanalyzed tracks takes no track that is already analyzed. Such a track
        // still joined the library above if it was new.
        if (!(record->getType() == PLAYLIST_TYPE_UNANALYZED && track && track->CheckIsAnalyzed())) {
            record->AppendTrack(local);
            db->updatePlaylistInDbQueue(record);
        }
        if (record->getType() == PLAYLIST_TYPE_PLAYLIST)
            db->setLastStandardPlaylistPath(record->getFullPath());
    }
    if (!added.isEmpty())
        db->ProcessTracks(added, true);
    emit updateBrowserPlaylist(record->getFullPath());
}

Qt::ItemFlags BrowserModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractItemModel::flags(index) | Qt::ItemIsDropEnabled;
    if (BrowserTreeItem* node = nodeOf(index)) {
        switch (node->m_category) {
        // Draggable nodes need not give a reorder drag: mimeData looks at the parent, so a folder
        // set outside the playlists or favourites carries only its row number.
        case CAT_PLAYLIST: case CAT_FAVORITE_FOLDER: case CAT_FOLDER_SET: case CAT_PLAYLIST_FOLDER: case CAT_SMART_PLAYLIST:
            flags |= Qt::ItemIsDragEnabled;
            break;
        default:
            break;
        }
    }
    return flags;
}

// Looks at the top level only and returns a row there, or -1 when no such node exists.
int BrowserModel::GetRowForNodeCategory(int category) const
{
    for (int row = 0; row < m_root->ChildrenCount(); ++row)
        if (m_root->child(row)->m_category == category)
            return row;
    return -1;
}

BrowserTreeItem* BrowserModel::GetBrowserItemForCategory(int category) const
{
    return m_root->GetFirstChildOfCategory(category);
}

void BrowserModel::UpdateItemView()
{
    // A node's refill inside a listing already runs within a layout change.
    if (m_inLayoutChange || m_inRowCount)
        return;
    // Announces a change of the whole tree, which makes views ask for row counts again. That is
    // how nodes marked as unfilled get listed anew.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    // A service list that replaced a node's children left the old ones to free.
    if (!BrowserTreeItem::detachedNodes().isEmpty())
        scheduleRelease();
}

void BrowserModel::UpdateDrives(bool)
{
    if (BrowserTreeItem* finder = m_root->GetFirstChildOfCategory(CAT_FINDER)) {
        // The old children stay until the next rowCount call fills the node again; the update
        // below brings that call about.
        finder->m_populated = false;
        UpdateItemView();
    }
}

void BrowserModel::RemoveDrive(char driveLetter)
{
    if (BrowserTreeItem* first = m_root->child(0)) {
        const int before = first->ChildrenCount();
        first->removeItem(driveLetter);
        Q_UNUSED(before);
    }
    UpdateItemView();
    emit updateTracksTable();
}

void BrowserModel::AppendFavoriteFolder(const QString& rawPath)
{
    const QString path = dj::toUniversalSeparators(rawPath);
    BrowserTreeItem* favourites = m_root->GetFirstChildOfCategory(CAT_FAVORITES);
    if (!favourites)
        return;
    // The tree gets no new row here. The node is marked for refilling from the database, and the
    // caller has to trigger the view update.
    favourites->m_populated = false;
    auto* db = FPlaylistDatabase::getInstance();
    if (db->GetFavoriteFolderByPath(path).path.isEmpty())
        db->AddFavoriteFolder(path, QDir(path).dirName());
}

void BrowserModel::AppendFavoriteFolder(const QModelIndex& index)
{
    const int category = index.data(kNodeCategoryRole).toInt();
    BrowserTreeItem* favourites = m_root->GetFirstChildOfCategory(CAT_FAVORITES);
    if (!favourites)
        return;
    // Folders and volumes are stored by path alone. Playlists below need their record, since their
    // name and kind come from it.
    if (category == CAT_FOLDER || category == CAT_REMOVABLE_VOLUME) {
        AppendFavoriteFolder(index.data(kNodePathRole).toString());
        return;
    }
    if (category != CAT_PLAYLIST && category != CAT_PLAYLIST_FOLDER && category != CAT_SMART_PLAYLIST)
        return;
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return;
    auto* db = FPlaylistDatabase::getInstance();
    const InternalPlaylistPtr record = db->getPlaylistByFullPath(node->m_privateData.toString());
    if (!record)
        return;
    const FavoriteFolderStruct existing = db->GetFavoriteFolderByPath(record->getFullPath());
    if (existing.path.isEmpty()) {
        auto* favourite = new BrowserTreeItem(favourites);
        favourite->m_fileInfo = QFileInfo(record->getName());
        favourite->m_displayName = record->getName();
        // A favourite playlist keeps its playlist category instead of CAT_FAVORITE_FOLDER.
        // RemoveFavoriteFolder therefore looks it up through its record, and ClearFavoriteFolders
        // leaves it in the tree.
        favourite->m_category = categoryForPlaylistKind(int(record->getType()), CAT_NONE);
        favourite->m_privateData = record->getFullPath();
        favourite->m_text = db->AddFavoriteFolder(record->getFullPath(), record->getName());
        const QModelIndex parent = indexOf(favourites);
        // The row has to be announced before AppendChild, while the child count is still the index
        // of the new last row.
        beginInsertRows(parent, favourites->ChildrenCount(), favourites->ChildrenCount());
        favourites->AppendChild(favourite);
        endInsertRows();
    }
    UpdateItemView();
}

void BrowserModel::RemoveFavoriteFolder(const QModelIndex& index)
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return;
    auto* db = FPlaylistDatabase::getInstance();
    // A folder favourite is stored under the path in its private data. Any other node is resolved
    // to its playlist record first, and if that record is gone, neither database nor tree changes.
    if (node->m_category == CAT_FAVORITE_FOLDER) {
        db->RemoveFavoriteFolder(node->m_privateData.toString());
    } else {
        const InternalPlaylistPtr record = db->getPlaylistByFullPath(node->m_privateData.toString());
        if (!record)
            return;
        db->RemoveFavoriteFolder(record->getFullPath());
    }
    BrowserTreeItem* up = node->m_parent;
    if (!up)
        return;
    // Exactly the announced row goes.
    const int row = node->Row();
    if (row < 0)
        return;
    beginRemoveRows(index.parent(), row, row);
    up->detachChild(row);
    endRemoveRows();
    scheduleRelease();
    UpdateItemView();
}

void BrowserModel::ClearFavoriteFolders(const QModelIndex& index)
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return;
    // Runs from the last row to the first, so removing one row does not shift those still to be
    // visited. Only the tree is cleared here; the database is not touched.
    for (int row = node->ChildrenCount() - 1; row >= 0; --row) {
        if (node->child(row)->m_category != CAT_FAVORITE_FOLDER)
            continue;
        beginRemoveRows(index, row, row);
        node->detachChild(row);
        endRemoveRows();
    }
    scheduleRelease();
}

void BrowserModel::RenameFavoriteFolder(const QString& name, const QModelIndex& index, bool treeOnly)
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return;
    // The stored name is changed by adding the same path again with the new name. With treeOnly
    // set, just the shown name changes.
    if (!treeOnly)
        FPlaylistDatabase::getInstance()->AddFavoriteFolder(node->m_fileInfo.absoluteFilePath(), name);
    node->m_displayName = name;
    UpdateItemView();
}

// Adds to the caller's list without clearing it, and an invalid index leaves the list as it was.
// The same holds for the two methods below.
void BrowserModel::GetCurrentItunesTrackList(const QModelIndex& index, QList<TrackPtr>& tracks) const
{
    if (BrowserTreeItem* node = nodeOf(index))
        tracks.append(node->getItunesTracks());
}

void BrowserModel::getRbTracks(const QModelIndex& index, QList<TrackPtr>& tracks) const
{
    if (BrowserTreeItem* node = nodeOf(index))
        tracks.append(node->getRbTracks());
}

void BrowserModel::getSeratoCrateTracks(const QModelIndex& index, QList<TrackPtr>& tracks) const
{
    if (BrowserTreeItem* node = nodeOf(index))
        tracks.append(node->getSeratoCrateTracks());
}

QStringList BrowserModel::entryList(const QString& path) const
{
    return QDir(path).entryList(m_nameFilters, m_filters, m_sort);
}

// Renders one SVG into the table slot of a category at the size for the current screen and icon
// ratio. A file that can't be loaded leaves a null image, so no older icon stays in the slot.
void BrowserModel::CreateIcon(const QString& path, int category, std::array<QImage, kIconSlots>& table, double scale)
{
    if (category < 0 || category >= kIconSlots)
        return;
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QSvgRenderer renderer;
    if (!renderer.load(path)) {
        table[size_t(category)] = QImage();
        return;
    }
    // The view box counts its own width here (no extra edge), unlike the list icons.
    const QRect box = renderer.viewBox();
    // Rounds after each factor, first the screen ratio, then the icon ratio, then the scale. With
    // a length of 24 and a scale of 17/24, this gives 17 at screen ratio 1 and 34 at ratio 2.
    const auto side = [&](int length) {
        return qRound(qRound(qRound(length * ratio) * double(m_iconRatio)) * scale);
    };
    // An icon never outgrows the tree's 24-point icon box: a large logo drawn at scale 1
    // keeps its shape and fits the row.
    int width = side(box.width());
    int height = side(box.height());
    const int limit = qRound(qRound(24 * ratio) * double(m_iconRatio));
    if (limit > 0 && (width > limit || height > limit)) {
        // One factor is used for both sides, so the shape is kept: at ratio 1 the limit is 24, and
        // a 48 by 24 drawing becomes 24 by 12. At least one pixel remains, because a side rounded
        // to 0 would give a null image.
        const double fit = double(limit) / double(std::max(width, height));
        width = std::max(1, qRound(width * fit));
        height = std::max(1, qRound(height * fit));
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be made fully transparent before the drawing
    // goes on top.
    image.fill(0);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    table[size_t(category)] = image;
}

void BrowserModel::LoadIcons()
{
    // All four tables are emptied first, because the method also runs again after a change of the
    // icon ratio.
    for (auto* table : {&m_icons, &m_buttons, &m_lightIcons, &m_lightButtons})
        table->fill(QImage());
    const auto render = [&](const TreeIconEntry& entry, std::array<QImage, kIconSlots>& table) {
        // The drawing is rendered once, for the first category, and the others get the same image,
        // which Qt shares until one of them is changed.
        const int first = *entry.categories.begin();
        CreateIcon(QString::fromLatin1(entry.path), first, table, entry.scale);
        for (const int category : entry.categories)
            table[size_t(category)] = table[size_t(first)];
    };
    for (const TreeIconEntry& entry : kTreeIcons)
        render(entry, m_icons);
    for (const TreeIconEntry& entry : kButtonIcons)
        render(entry, m_buttons);
    // The light theme needs no drawings of its own: colours are inverted and transparency stays,
    // so a white icon turns black on the same clear background. This must follow the rendering of
    // both tables above.
    for (int c = 0; c < kIconSlots; ++c) {
        if (!m_icons[size_t(c)].isNull()) {
            m_lightIcons[size_t(c)] = m_icons[size_t(c)].copy();
            m_lightIcons[size_t(c)].invertPixels(QImage::InvertRgb);
        }
        if (!m_buttons[size_t(c)].isNull()) {
            m_lightButtons[size_t(c)] = m_buttons[size_t(c)].copy();
            m_lightButtons[size_t(c)].invertPixels(QImage::InvertRgb);
        }
    }
}

void BrowserModel::ModifiIconSizeRatio(float ratio)
{
    m_iconRatio = ratio;
    LoadIcons();
}

void BrowserModel::ReloadItunesDatabse()
{
    qCritical("NOT-IMPLEMENTED: void dj::dbase::BrowserModel::ReloadItunesDatabse()");
}

// Hands a finished listing to all nodes registered for its path; a result that no node waits for
// is dropped. The steps are bound in order: announce the change, let the nodes swap their
// children, move the persistent indexes, then report the change as done.
void BrowserModel::DirReady(dj::dbase::BrowserTreeInfoPtr info)
{
    if (!info)
        return;
    const auto it = BrowserTreeItem::treeItemHash.constFind(info->path);
    if (it == BrowserTreeItem::treeItemHash.constEnd() || it->isEmpty())
        return;
    // A copy: a node may change the registry while the result is handed out.
    const QList<BrowserTreeItem*> waiting = *it;
    // Filling can make nodes emit updateItemView. The flag makes UpdateItemView ignore that, which
    // would otherwise start a second layout change inside this one.
    m_inLayoutChange = true;
    emit layoutAboutToBeChanged();
    for (BrowserTreeItem* node : waiting)
        node->DirReady(info);
    relocatePersistentIndexes();
    emit layoutChanged();
    m_inLayoutChange = false;
    // The nodes replaced above have been moved to m_doomed and no longer show up in the detached
    // list, so this is the list to check.
    if (!m_doomed.isEmpty())
        scheduleRelease();
}

// Frees nodes from the event loop instead of on the spot, so that code still working with their
// indexes can finish first. However many nodes drop out in the meantime, one call is queued.
void BrowserModel::scheduleRelease() const
{
    if (m_releaseQueued)
        return;
    m_releaseQueued = true;
    QMetaObject::invokeMethod(
        const_cast<BrowserModel*>(this), [this] { const_cast<BrowserModel*>(this)->releaseDetached(); }, Qt::QueuedConnection);
}

void BrowserModel::releaseDetached()
{
    // Cleared before the work starts, so nodes that drop out from now on can queue a new call.
    m_releaseQueued = false;
    // A layout change is needed only for newly detached nodes. Those already in m_doomed had their
    // indexes moved in an earlier pass and just need deleting.
    if (!BrowserTreeItem::detachedNodes().isEmpty()) {
        emit layoutAboutToBeChanged();
        relocatePersistentIndexes();
        emit layoutChanged();
    }
    deleteDetached();
}

// Must run between layoutAboutToBeChanged and layoutChanged, as both callers do, because it
// changes persistent indexes. It takes over the detached nodes, points the indexes on them
// elsewhere and leaves the nodes in m_doomed for deletion.
void BrowserModel::relocatePersistentIndexes()
{
    const QList<BrowserTreeItem*> detached = std::exchange(BrowserTreeItem::detachedNodes(), {});
    if (detached.isEmpty())
        return;
    m_doomed.append(detached);
    QSet<BrowserTreeItem*> dead;
    // Whole subtrees are collected, because a view may hold an index on any node below a dropped
    // one.
    for (BrowserTreeItem* top : detached) {
        QList<BrowserTreeItem*> work {top};
        while (!work.isEmpty()) {
            BrowserTreeItem* n = work.takeFirst();
            dead.insert(n);
            work.append(n->m_children);
        }
    }
    // Indexes a view keeps on dropped nodes move to the node that took their place.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList from;
    QModelIndexList to;
    for (const QModelIndex& index : persistent) {
        auto* node = static_cast<BrowserTreeItem*>(index.internalPointer());
        if (!inSubtree(node, dead))
            continue;
        QModelIndex replacement;
        BrowserTreeItem* up = node->m_parent;
        // Only the top of a dropped subtree still has a living parent in which to look for a
        // successor. Nodes further down find their parent among the dead, and their indexes become
        // invalid.
        if (up && !dead.contains(up)) {
            for (BrowserTreeItem* live : up->m_children) {
                // A successor is the first living sibling with the same private data, the same
                // listing path, or the same category, file path and display name. Empty private
                // data and empty listing paths don't count, or unrelated nodes would match.
                const bool sameData = node->m_privateData.isValid() && live->m_privateData == node->m_privateData;
                const bool samePath = !node->m_listingPath.isEmpty() && live->m_listingPath == node->m_listingPath;
                const bool sameFile = live->m_category == node->m_category
                    && live->m_fileInfo.filePath() == node->m_fileInfo.filePath()
                    && live->m_displayName == node->m_displayName;
                if (sameData || samePath || sameFile) {
                    replacement = indexOf(live);
                    break;
                }
            }
        }
        from.append(index);
        // An invalid target is passed on purpose: it makes Qt invalidate the view's index, so none
        // is left pointing to a node about to be freed.
        to.append(replacement.isValid() ? replacement.siblingAtColumn(index.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
}

void BrowserModel::deleteDetached()
{
    // The list is taken out of the member before the first deletion, so that nothing run by a
    // dying node can meet a half-deleted list.
    const QList<BrowserTreeItem*> doomed = std::exchange(m_doomed, {});
    for (BrowserTreeItem* node : doomed) {
        m_connected.remove(node);
        delete node;
    }
}

} // namespace dj::dbase
