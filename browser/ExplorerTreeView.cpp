/*
 * Shows the browser tree and turns the chosen row into a request for the track table. A row change
 * is resolved by category into a path and data, which wait in the pending members until a
 * single-shot timer fires, so quick movement through the rows reports only the last one. Opening a
 * folder starts a background check of its modification time, and the answer can mark the node for
 * refilling. A list of saved row and column points is replayed down the tree, pausing where a
 * level is not there yet and resuming when a node has been filled or checked. The nodes belong to
 * the model, which the destructor frees before the view itself goes.
 */
#include "browser/ExplorerTreeView.h"

#include "browser/NoFocusDelegate.h"
#include "browser/TreeViewStyle.h"
#include "core/global_settings.h"
#include "dbase/DirThread.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"
#include "platform/system/VolumeProvider.h"

#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPromise>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QThread>
#include <QThreadPool>

namespace dj::view {

using namespace dj::dbase;

namespace {

QString trTree(const char* text)
{
    return QCoreApplication::translate("dj::view::ExplorerTreeView", text);
}

// Draws the SVG at its view box size times the device pixel ratio: a 10 by 10 box at ratio 2 gives
// 20 by 20 pixels. A file that can't be loaded has an empty view box, so the image is null and is
// returned before a painter is opened on it.
QImage renderArrow(const QString& path)
{
    QSvgRenderer svg(path);
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    const QSizeF box = svg.viewBoxF().size() * dpr;
    QImage image(qRound(box.width()), qRound(box.height()), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

// Gives an empty string when the platform reports no desktop folder.
QString firstDesktop()
{
    return QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
}

// The 13 top-level categories, in the order their base indexes are filled.
constexpr std::array<int, 13> kTopCategories {7, 23, 50, 4, 177, 181, 57, 18, 76, 96, 71, 3, 55};

// Both ends are included. The top-level categories 76 and 96 lie outside this range and the one
// below.
bool isSoundcloudNode(int c)
{
    return c >= 77 && c <= 95;
}
bool isTidalNode(int c)
{
    return c >= 98 && c <= 176;
}

} // namespace

ExplorerTreeView::Prompts& ExplorerTreeView::prompts()
{
    static Prompts p;
    static bool filled = false;
    if (!filled) {
        // Set before the call: if resetPrompts() itself goes through prompts(), the nested call
        // gets p back instead of recursing without end.
        filled = true;
        resetPrompts();
    }
    return p;
}

// Returned by reference, so a caller can replace the function; that has to happen before a tree is
// constructed, because watchVolumes() reads it once from the constructor. The default keeps just
// the roots that exist as directories.
std::function<QStringList()>& ExplorerTreeView::volumeRoots()
{
    static std::function<QStringList()> roots = [] {
        QStringList existing;
        for (const QString& root : quvara::platform::MountRootVolumeProvider::defaultRoots())
            if (QFileInfo(root).isDir())
                existing << root;
        return existing;
    };
    return roots;
}

ExplorerTreeView::CrateThreadFactory& ExplorerTreeView::crateThreadFactory()
{
    static CrateThreadFactory factory;
    return factory;
}

ExplorerTreeView::CrateThreadFactory& ExplorerTreeView::rekordboxThreadFactory()
{
    static CrateThreadFactory factory;
    return factory;
}

// Empty until someone assigns it, and calling an empty std::function throws, so test it first as
// SelectBrowserRow() does.
std::function<void()>& ExplorerTreeView::rekordboxImport()
{
    static std::function<void()> import;
    return import;
}

std::function<void()>& ExplorerTreeView::rekordboxExport()
{
    static std::function<void()> exportToFile;
    return exportToFile;
}

std::function<void()>& ExplorerTreeView::beatportSignIn()
{
    static std::function<void()> signIn;
    return signIn;
}

ExplorerTreeView::ExplorerTreeView(QWidget* parent, int channel)
    : ExplorerTreeView(parent ? parent->font() : QFont(), parent, channel)
{ }

ExplorerTreeView::ExplorerTreeView(const QFont& font, QWidget* parent, int channel)
    : QTreeView(parent)
    , m_channel(channel)
{
    qRegisterMetaType<FutureResult>();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    // Below the last row the tree shows the rows' own background.
    QColor background(0x11, 0x11, 0x11);
    if (dj::app_settings::instance().isLightTheme())
        dj::app_settings::instance().convertColorToLightTheme(background);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, background);
    colours.setColor(QPalette::Window, background);
    setPalette(colours);
    setFrameShape(QFrame::NoFrame);
    // The base version is named on purpose: this class's own setFont() also passes the font to
    // m_delegate, which is created further down.
    QTreeView::setFont(font);
    header()->setFont(font);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    m_openArrow = renderArrow(QStringLiteral(":/browser/arrow_open.svg"));
    m_closedArrow = renderArrow(QStringLiteral(":/browser/arrow_closed.svg"));

    m_model = new BrowserModel(this, channel);
    connect(m_model, &BrowserModel::selectIndex, this, &ExplorerTreeView::SelectIndex);
    connect(m_model, &BrowserModel::expandIndex, this, &ExplorerTreeView::expandIndex);
    connect(this, &QTreeView::expanded, this, &ExplorerTreeView::itemExpanded);
    connect(this, &QTreeView::collapsed, this, &ExplorerTreeView::itemCollapsed);
    // Installing the model also gives the view a new selection model, so the currentRowChanged
    // connection below has to come after this.
    setModel(m_model);
    setAnimated(false);
    setIndentation(14);
    setSortingEnabled(true);
    auto* style = new TreeViewStyle(QStyleFactory::create(QStringLiteral("windows")));
    // setStyle() does not take ownership, so the tree becomes the style's parent and deletes it.
    style->setParent(this);
    setStyle(style);
    // One entry per top-level row, keyed 0 to n - 1. GetNextVisibleIndex() relies on these
    // unbroken keys when it uses the map's size as its upper bound.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_rowVisible.insert(row, true);
    setHeaderHidden(true);
    for (int column = 1; column <= 4; ++column)
        hideColumn(column);
    header()->setSortIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);

    m_delegate = new NoFocusDelegate(20, width(), m_openArrow, m_closedArrow, this);
    setItemDelegate(m_delegate);

    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QTreeView::collapsed, this, &ExplorerTreeView::SelectBrowserRowOnCollapse);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current, const QModelIndex&) { SelectBrowserRow(current); });
    connect(this, &QWidget::customContextMenuRequested, this, &ExplorerTreeView::treeContextMenu);
    horizontalScrollBar()->setMaximum(width());

    watchVolumes();
    m_updateTimer.setInterval(kSettleMs);
    m_updateTimer.setTimerType(Qt::PreciseTimer);
    m_updateTimer.setSingleShot(true);
    connect(&m_updateTimer, &QTimer::timeout, this, &ExplorerTreeView::timerUpdateTrackList);

    // Queues the path to the default selection; nothing is selected yet. restorePositions()
    // consumes the points later, starting from m_rootIndex if there is no selection by then.
    m_positions = readPositions(SetDefaultPosition(CAT_PLAYLISTS, m_model));
    m_rootIndex = rootIndex();
    // Has to run while the view's root is still the top of the model, because the rows are looked
    // up beneath rootIndex() and ReceiveCategoryChanged() later moves that root.
    for (int category : kTopCategories)
        PopulateBaseIndexes(category);
    prepareCrateThread();
    setProperty("dropzone", 1);
}

ExplorerTreeView::~ExplorerTreeView()
{
    // A folder check still running only holds copies; its answer goes nowhere.
    for (auto* watcher : findChildren<QFutureWatcher<FutureResult>*>(Qt::FindDirectChildrenOnly))
        watcher->disconnect(this);
    m_updateTimer.stop();
    if (m_crateThread) {
        // The reader stops at its next crate or entry.
        m_crateThread->requestInterruption();
        m_crateThread->quit();
        // Blocks until the thread has left run(), since destroying a QThread that is still running
        // aborts the program.
        m_crateThread->wait();
    }
    // The model's nodes report their end to this tree: free them while it still stands.
    setModel(nullptr);
    delete m_model;
    m_model = nullptr;
}

void ExplorerTreeView::watchVolumes()
{
    m_volumeWatcher = new QFileSystemWatcher(this);
    // Both an unset function and an empty result end in an empty list, which is not passed to
    // addPaths(). The signal is connected either way, so paths added later would be reported too.
    const QStringList roots = volumeRoots() ? volumeRoots()() : QStringList();
    if (!roots.isEmpty())
        m_volumeWatcher->addPaths(roots);
    connect(m_volumeWatcher, &QFileSystemWatcher::directoryChanged, this, &ExplorerTreeView::MacVolumesChanged);
}

// Builds the text that readPositions() parses: the marker pair -2 -2, then a row and column for
// each level. With the playlists node in row 2 and its all-songs child in row 0 the result is "-2
// -2 2 0 0 0 ". Categories other than the playlists get the marker alone. A child that isn't found
// leaves row -1.
QString ExplorerTreeView::SetDefaultPosition(int category, const BrowserModel* model)
{
    QString text = QStringLiteral("-2 -2 ");
    if (category != CAT_PLAYLISTS)
        return text;
    const int playlistsRow = model->GetRowForNodeCategory(CAT_PLAYLISTS);
    int allSongsRow = -1;
    if (BrowserTreeItem* playlists = model->GetBrowserItemForCategory(CAT_PLAYLISTS)) {
        // Counting the rows fills the node.
        const QModelIndex index = model->index(playlistsRow, 0);
        const int count = model->rowCount(index);
        for (int row = 0; row < count; ++row) {
            if (BrowserTreeItem* child = playlists->child(row); child && child->m_category == CAT_ALL_SONGS) {
                allSongsRow = row;
                break;
            }
        }
    }
    return text + QStringLiteral("%1 0 %2 0 ").arg(playlistsRow).arg(allSongsRow);
}

// Takes the numbers in pairs and drops an odd one at the end. "-2 -2 2 0 0 0 " splits into seven
// parts because of its trailing space; the empty seventh has no partner, which leaves the points
// (-2,-2), (2,0) and (0,0).
QList<QPoint> ExplorerTreeView::readPositions(const QString& text)
{
    const QStringList parts = text.split(u' ', Qt::KeepEmptyParts);
    QList<QPoint> points;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        points.append(QPoint(parts[i].toInt(), parts[i + 1].toInt()));
    return points;
}

BrowserTreeItem* ExplorerTreeView::nodeOf(const QModelIndex& index) const
{
    return m_model->nodeOf(index);
}

// A node's private data takes precedence over its ordinary data. An index without a node gives an
// invalid QVariant.
QVariant ExplorerTreeView::nodeData(const QModelIndex& index) const
{
    const BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return {};
    return node->m_privateData.isValid() ? node->m_privateData : node->data();
}

QModelIndex ExplorerTreeView::firstSelected() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

QModelIndex ExplorerTreeView::baseIndex(int category) const
{
    if (category < 0 || category >= kBaseIndexCount)
        return {};
    return m_baseIndexes[size_t(category)];
}

void ExplorerTreeView::PopulateBaseIndexes(int category)
{
    if (category < 0 || category >= kBaseIndexCount)
        return;
    const int row = m_model->GetRowForNodeCategory(category);
    m_baseIndexes[size_t(category)] = m_model->index(row, 0, rootIndex());
}

// Shows one category by making its base index the view's root; without a valid base the view stays
// as it is. The crate thread is started on entering its category, and starting a QThread that is
// already running does nothing.
void ExplorerTreeView::ReceiveCategoryChanged(int category)
{
    const QModelIndex base = baseIndex(category);
    if (base.isValid()) {
        setRootIndex(base);
        m_delegate->setCategory(CATEGORY(category));
    }
    if (category == CAT_SERATO && m_crateThread)
        m_crateThread->start(QThread::InheritPriority);
}

// Only queues the folder with the node's own filters and sort flags; the listing is done by the
// directory thread, so no result is ready when this returns.
void ExplorerTreeView::queueListing(const QModelIndex& index)
{
    BrowserTreeItem* node = nodeOf(index);
    DirThread* thread = FPlaylistDatabase::getInstance()->dirThread();
    if (!node || !thread)
        return;
    thread->AddItemToQueue(index.data(kNodePathRole).toString(), node->m_filters, node->m_sortFlags, node->m_nameFilters);
}

void ExplorerTreeView::SelectBrowserRow(const QModelIndex& index)
{
    // Reset before anything else, so a service chosen earlier can't steer timerUpdateTrackList()
    // for the new row.
    m_soundcloudChosen = false;
    m_tidalChosen = false;
    if (!index.isValid())
        return;
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    // Drops the previous playlist for every kind of row; the playlist cases below set their own
    // again.
    db->SetPlaylist(QString(), false);
    const int category = index.data(kNodeCategoryRole).toInt();
    const QString name = index.data(kNodeFileNameRole).toString();
    QString path;
    QVariant data;
    // The outer cases are the streaming searches, which change the search bar, and the rows that
    // act as commands. Everything else falls to the inner switch. Command rows leave path and data
    // empty but still reach delayUpdateTracksTable(), so the table is told about them as well.
    switch (category) {
    case CAT_BEATPORT_SEARCH:
        emit setSearchBarPlaceholder(trTree("Search Beatport library"));
        emit enableSearchOptions(false);
        data = nodeData(index);
        break;
    case CAT_BEATPORT_CONNECT:
        BeatportLogin(true);
        break;
    case CAT_SC_SEARCH:
        emit setSearchBarPlaceholder(trTree("Search SoundCloud tracks"));
        emit enableSearchOptions(false);
        path = name;
        data = nodeData(index);
        m_soundcloudChosen = true;
        break;
    case CAT_TIDAL_SEARCH:
        emit setSearchBarPlaceholder(trTree("Search TIDAL tracks"));
        emit enableSearchOptions(false);
        path = name;
        data = nodeData(index);
        m_tidalChosen = true;
        break;
    case CAT_REKORDBOX_IMPORT:
        if (rekordboxImport())
            rekordboxImport()();
        break;
    case CAT_SERATO_IMPORT:
        importSeratoCrate();
        break;
    default: {
        // Undoes what a streaming search row did to the search bar.
        emit setSearchBarPlaceholder(QString());
        emit enableSearchOptions(true);
        switch (category) {
        case CAT_COMPUTER:
        case CAT_DESKTOP:
            path = firstDesktop();
            break;
        case CAT_ITUNES_PLAYLIST: {
            QList<TrackPtr> tracks;
            m_model->GetCurrentItunesTrackList(index, tracks);
            data = QVariant::fromValue(tracks);
            break;
        }
        case CAT_PLAYLIST:
        case CAT_FOLDER_SET:
        case CAT_PLAYLIST_FOLDER:
        case CAT_SMART_PLAYLIST:
            path = nodeData(index).toString();
            db->SetPlaylist(path, true);
            break;
        case CAT_FOLDER:
        case CAT_REMOVABLE_VOLUME:
            // The path goes to the table after the timer, while the listing is queued at once, so
            // the directory thread can start during the wait.
            path = index.data(kNodePathRole).toString();
            queueListing(index);
            break;
        case CAT_FAVORITE_FOLDER:
        case CAT_MUSIC:
        case CAT_DEMO_SONGS:
        case CAT_DEMO_PACKS:
        case CAT_ALL_DEMOS:
        case CAT_AVAILABLE_DEMOS:
        case CAT_DOWNLOADED_DEMOS:
            path = index.data(kNodePathRole).toString();
            break;
        case CAT_GENRE:
        case CAT_HISTORY_YEAR:
        case CAT_ARTIST:
        case CAT_HISTORY_DAY:
            path = name;
            break;
        case CAT_HISTORY_MONTH:
            // Joins the month with its parent node's name: a month named 05 under 2023 gives
            // "05-2023".
            path = name + u'-' + index.parent().data(kNodeFileNameRole).toString();
            break;
        case CAT_BEATPORT_PLAYLIST:
        case CAT_BEATPORT_OFFLINE:
        case CAT_BEATPORT_TOP100_GENRE:
        case CAT_BEATPORT_CURATED_PLAYLIST:
        case CAT_BEATPORT_GENRE:
            data = nodeData(index);
            break;
        case CAT_REKORDBOX_ALL_TRACKS:
        case CAT_REKORDBOX_PLAYLIST:
        case CAT_SERATO_ALL_TRACKS:
        case CAT_SERATO_CRATE: {
            QList<TrackPtr> tracks;
            if (category == CAT_REKORDBOX_ALL_TRACKS || category == CAT_REKORDBOX_PLAYLIST)
                m_model->getRbTracks(index, tracks);
            else
                m_model->getSeratoCrateTracks(index, tracks);
            data = QVariant::fromValue(tracks);
            viewport()->update();
            break;
        }
        default:
            if (isSoundcloudNode(category)) {
                path = name;
                data = nodeData(index);
                m_soundcloudChosen = true;
            } else if (isTidalNode(category)) {
                path = name;
                data = nodeData(index);
                m_tidalChosen = true;
            }
            break;
        }
    }
    }
    delayUpdateTracksTable(path, category, data);
}

// Keeps the latest request only and restarts the wait. If three rows are passed with less than
// kSettleMs between them, the first two are overwritten and the table loads once, for the third.
void ExplorerTreeView::delayUpdateTracksTable(const QString& path, int category, const QVariant& data)
{
    m_pendingPath = path;
    m_pendingCategory = category;
    m_pendingData = data;
    if (m_updateTimer.isActive())
        m_updateTimer.stop();
    m_updateTimer.start();
}

// The service flags, not the pending category, decide which service hears of the choice. TIDAL
// gets the path for its my-playlist category and an empty string for the others. The track table
// is informed in every case.
void ExplorerTreeView::timerUpdateTrackList()
{
    const auto category = CATEGORY(m_pendingCategory);
    if (m_soundcloudChosen)
        emit updateSoundcloud(m_pendingPath, category, m_pendingData);
    else if (m_tidalChosen)
        emit updateTidal(m_pendingCategory == CAT_TIDAL_MY_PLAYLIST ? m_pendingPath : QString());
    emit updateTracksTable(m_pendingPath, category, m_pendingData);
}

void ExplorerTreeView::SelectIndex(const QModelIndex& index, bool choose)
{
    // If this changes the current row, currentRowChanged already leads to SelectBrowserRow(). The
    // direct call below covers an index that was current before, for which no signal comes; the
    // timer merges the two into one table update.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (choose)
        SelectBrowserRow(index);
}

void ExplorerTreeView::expandIndex(const QModelIndex& index)
{
    expand(index);
}

// Prepares a closed node for opening. While it is still being filled, the wish to expand is stored
// and carried out by expandIndexofItem(). A listed folder gets a background check for changes, and
// the artist and genre nodes are marked for refilling if the database reports changes. A node that
// is not being filled is not expanded here; that is left to the caller or the view.
void ExplorerTreeView::addIndexToBeExpanded(const QModelIndex& index)
{
    if (!index.isValid() || isExpanded(index))
        return;
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return;
    if (node->m_populating) {
        // The unique connection keeps repeated clicks on the same node from connecting the slot
        // twice.
        node->m_expandAfterPopulating = true;
        connect(node, &BrowserTreeItem::expandItemAfterPopulating, this, &ExplorerTreeView::expandIndexofItem,
            Qt::UniqueConnection);
        // Connected once per waiting entry: the map is keyed by the raw pointer, so the entry has
        // to go when the node is destroyed.
        if (!m_pendingExpansions.contains(node))
            connect(node, &QObject::destroyed, this, [this, node] { m_pendingExpansions.remove(node); });
        // A persistent index follows its row if rows are inserted or removed while the node is
        // being filled.
        m_pendingExpansions.insert(node, QPersistentModelIndex(index));
        m_model->UpdateLayout();
    }
    if (!node->m_listingPath.isEmpty() && isListedFolderNode(node)) {
        m_watchedFolders.insert(node->m_listingPath, node);
        // Copies for the worker, which must not touch the node: that belongs to this thread and
        // may be deleted while the check runs.
        const QString path = node->m_listingPath;
        const QDateTime time = node->m_listingTime;
        // One watcher per check, so that quick expansions of several folders each get
        // their answer.
        auto promise = std::make_shared<QPromise<FutureResult>>();
        auto* watcher = new QFutureWatcher<FutureResult>(this);
        // Connected before setFuture(), so that a quick result is not missed.
        connect(watcher, &QFutureWatcher<FutureResult>::resultReadyAt, this, &ExplorerTreeView::result_ready);
        connect(watcher, &QFutureWatcher<FutureResult>::finished, watcher, &QObject::deleteLater);
        watcher->setFuture(promise->future());
        promise->start();
        QThreadPool::globalInstance()->start([promise, path, time] {
            promise->addResult(concurentCheckToPopulate(path, time));
            promise->finish();
        });
    }
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    // The database is asked only when the node is the matching one, because && stops at the first
    // false operand.
    if (node->m_category == CAT_ARTISTS && db->takeArtistsChanged())
        node->m_populated = false;
    if (node->m_category == CAT_GENRES && db->takeGenresChanged())
        node->m_populated = false;
}

bool ExplorerTreeView::isListedFolderNode(const BrowserTreeItem* node)
{
    return BrowserTreeItem::isListedFolder(node->m_fileInfo);
}

// Runs on a pool thread and works on its copies alone. Any difference in time counts, earlier or
// later: a folder listed with 10:00 and now showing 10:05 is changed. A path that is no longer a
// directory counts as unchanged, so its node is not refilled by this check.
FutureResult ExplorerTreeView::concurentCheckToPopulate(const QString& path, const QDateTime& time)
{
    const QFileInfo info(path);
    return {path, info.isDir() && info.lastModified() != time};
}

void ExplorerTreeView::result_ready(int i)
{
    // Several watchers share this slot, so the sender tells which check has answered.
    const auto* watcher = dynamic_cast<QFutureWatcher<FutureResult>*>(sender());
    if (!watcher)
        return;
    const FutureResult result = watcher->resultAt(i);
    // Looked up by path. If the same folder was checked twice, the first answer removes the entry
    // and the second finds nothing to do.
    const auto it = m_watchedFolders.find(result.path);
    if (it == m_watchedFolders.end())
        return;
    BrowserTreeItem* node = it.value().data();
    // A node that is being filled is left alone, as is one that was deleted during the check.
    if (result.changed && node && !node->m_populating)
        node->m_populated = false;
    m_watchedFolders.erase(it);
    m_model->UpdateLayout();
    if (hasPendingPositions())
        restorePositions();
}

void ExplorerTreeView::expandIndexofItem(BrowserTreeItem* node)
{
    // Disconnected so that a later refill of the same node doesn't open it again unasked.
    if (node)
        disconnect(node, &BrowserTreeItem::expandItemAfterPopulating, this, &ExplorerTreeView::expandIndexofItem);
    const auto it = m_pendingExpansions.find(node);
    if (it != m_pendingExpansions.end()) {
        const QModelIndex index = it.value();
        // The entry is removed before expand(), because that signals itemExpanded(), which also
        // edits this map and would invalidate the iterator.
        m_pendingExpansions.erase(it);
        if (index.isValid())
            expand(index);
        m_model->UpdateLayout();
    }
    if (hasPendingPositions())
        restorePositions();
}

void ExplorerTreeView::itemExpanded(const QModelIndex& index)
{
    const int category = index.data(kNodeCategoryRole).toInt();
    switch (category) {
    case CAT_FOLDER:
    case CAT_FAVORITE_FOLDER:
    case CAT_MUSIC:
    case CAT_REMOVABLE_VOLUME:
        queueListing(index);
        break;
    default:
        requestTidalLists(category, index);
        break;
    }
    BrowserTreeItem* node = nodeOf(index);
    // The node is open now, whoever opened it, so a stored wish to expand it is dropped together
    // with its connection.
    if (node && m_pendingExpansions.remove(node))
        disconnect(node, &BrowserTreeItem::expandItemAfterPopulating, this, &ExplorerTreeView::expandIndexofItem);
}

// Sends one request per kind number and returns without any lists. For a genre node the node's
// text is extended: "x" is asked as "x/playlists" with kind 9 and "x/albums" with kind 10. Without
// a service nothing is asked.
void ExplorerTreeView::requestTidalLists(int category, const QModelIndex& index)
{
    const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService();
    if (!tidal)
        return;
    const auto ask = [&](std::initializer_list<int> kinds, const QString& text = {}) {
        for (int kind : kinds)
            tidal->getTidalPlaylists(kind, text);
    };
    const QString data = nodeData(index).toString();
    if (category == CAT_TIDAL_HOME)
        ask({0});
    else if (category == CAT_TIDAL_HOME_PLAYLISTS)
        ask({1, 2, 3, 4});
    else if (category == CAT_TIDAL_HOME_ALBUMS)
        ask({5, 6, 7, 8});
    else if (category == CAT_TIDAL_GENRE_POP || (category >= CAT_TIDAL_GENRE_ROCK && category <= CAT_TIDAL_GENRE_RETRO)) {
        ask({9}, data + QStringLiteral("/playlists"));
        ask({10}, data + QStringLiteral("/albums"));
    } else if (category == CAT_TIDAL_MOOD_RELAX || (category >= CAT_TIDAL_MOOD_PARTY && category <= CAT_TIDAL_MOOD_EVENTS))
        ask({11}, data);
    else if (category == CAT_TIDAL_RISING)
        ask({12});
    else if (category == CAT_TIDAL_COLLECTION)
        ask({13, 16, 17});
    else if (category == CAT_TIDAL_COLLECTION_PLAYLISTS)
        ask({14, 15});
}

void ExplorerTreeView::SelectBrowserRowOnCollapse(const QModelIndex& index)
{
    if (!index.isValid() || !selectionModel()->hasSelection())
        return;
    // Puts the selection on the collapsed row, so it can't remain on a child that is now hidden.
    // Through currentRowChanged this also chooses the row for the track table.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool ExplorerTreeView::hasPendingPositions() const
{
    QMutexLocker lock(&m_positionsMutex);
    return !m_positions.isEmpty();
}

// Walks the saved points down the tree, each one a row and column beneath the index before it. It
// returns true if it got through the list or opened one explorer level, and false if the list was
// empty, held only the marker or named a row that doesn't exist yet. In that last case the
// remaining points stay queued for the next call.
bool ExplorerTreeView::restorePositions()
{
    QMutexLocker lock(&m_positionsMutex);
    if (m_positions.isEmpty())
        return false;
    QModelIndex at = m_rootIndex;
    bool selected = selectionModel()->hasSelection();
    // A resumed walk goes on from the row selected so far instead of the root.
    if (selected)
        at = selectionModel()->currentIndex();
    while (!m_positions.isEmpty()) {
        // With (-2,-2), (2,0), (0,0) and no selection, the marker is dropped, row 2 becomes the
        // parent without being selected, and its row 0, being the last point, is selected and
        // chosen.
        const QPoint point = m_positions.front();
        if (point == QPoint(-2, -2)) {
            m_positions.pop_front();
            if (m_positions.isEmpty())
                return false;
            continue;
        }
        const QModelIndex index = m_model->index(point.x(), point.y(), at);
        if (!index.isValid())
            return false;
        const bool last = m_positions.size() == 1;
        if (!selected) {
            if (m_model->name(index) == QLatin1String("Explorer"))
                m_insideExplorer = true;
        } else if (!last && m_insideExplorer) {
            // Folder levels are filled by another thread, so only one is handled per call.
            // result_ready() or expandIndexofItem() calls again when the node has been checked or
            // filled.
            SelectIndex(index, true);
            m_positions.pop_front();
            addIndexToBeExpanded(index);
            return true;
        } else if (!last) {
            expand(index);
        }
        if (last)
            SelectIndex(index, true);
        m_positions.pop_front();
        selected = true;
        at = index;
    }
    return true;
}

QModelIndex ExplorerTreeView::GetIndexForRow(int row) const
{
    return m_model->index(row, 0, rootIndex());
}

int ExplorerTreeView::GetCategoryForRow(int row) const
{
    const QModelIndex index = GetIndexForRow(row);
    return index.isValid() ? index.data(kNodeCategoryRole).toInt() : 0;
}

int ExplorerTreeView::GetCurrentCategory() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.data(kNodeCategoryRole).toInt() : 0;
}

// Searches only the direct children of the current root, so a category elsewhere in the tree gives
// an invalid index.
QModelIndex ExplorerTreeView::GetIndexForCategory(int category) const
{
    const int rows = m_model->rowCount(rootIndex());
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_model->index(row, 0, rootIndex());
        if (index.data(kNodeCategoryRole).toInt() == category)
            return index;
    }
    return {};
}

// The argument decides which text is returned, while the current row supplies it; the row's own
// category is not compared. With no current row the result is empty, even for the desktop.
QString ExplorerTreeView::GetCurrentInfo(int category) const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return {};
    switch (category) {
    case CAT_DESKTOP:
        return firstDesktop();
    case 6: case 10: case 11: case 13: case 30: case 31: case 46: case 49: case 51: case 72: case 73: case 74: case 75:
        return index.data(kNodePathRole).toString();
    case 15: case 16: case 22: case 52: case 53:
        return index.data(kNodeFileNameRole).toString();
    case CAT_BEATPORT_PLAYLIST:
        return nodeData(index).toString();
    default:
        return {};
    }
}

// Searches from the row's neighbour and never returns the row itself. With rows 0 to 3 and row 1
// hidden, going down from 0 gives 2, going up from 2 gives 0, and going down from 3 gives -1.
int ExplorerTreeView::GetNextVisibleIndex(int row, bool up) const
{
    if (up) {
        for (int r = row - 1; r >= 0; --r)
            if (m_rowVisible.value(r))
                return r;
        return -1;
    }
    for (int r = row + 1; r < m_rowVisible.size(); ++r)
        if (m_rowVisible.value(r))
            return r;
    return -1;
}

bool ExplorerTreeView::isInBaseRoot(const QModelIndex& index) const
{
    if (!index.isValid())
        return false;
    for (const QPersistentModelIndex& base : m_baseIndexes)
        if (base.isValid() && base == index)
            return true;
    return false;
}

// Puts the given point first and then the path from the top level to the index, the same form
// restorePositions() reads. A row 0 beneath row 2 with point (-2,-2) gives (-2,-2), (2,0), (0,0).
QList<QPoint> ExplorerTreeView::getTree(const QModelIndex& index, const QPoint& point) const
{
    QList<QPoint> chain;
    for (QModelIndex at = index; at.isValid(); at = at.parent())
        chain.prepend(QPoint(at.row(), at.column()));
    chain.prepend(point);
    return chain;
}

// Marks a category's node as unfilled and has the model update its layout. Sample packs have no
// lookup of their own here: the first top-level sampler node stands for them, and the loop ends
// once it is found.
void ExplorerTreeView::UpdateCategory(int category)
{
    BrowserTreeItem* node = nullptr;
    if (category == CAT_SAMPLE_PACKS) {
        BrowserTreeItem* root = m_model->root();
        for (int row = 0; row < root->ChildrenCount() && !node; ++row)
            if (root->child(row)->m_category == CAT_SAMPLER)
                node = root->child(row);
    } else {
        node = m_model->GetBrowserItemForCategory(category);
    }
    if (!node)
        return;
    node->m_populated = false;
    m_model->UpdateLayout();
}

void ExplorerTreeView::updateGenresArtists()
{
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    bool changed = false;
    // The node is tested first, so the database's change flag is not taken while there is no node
    // beneath the current root to apply it to.
    if (BrowserTreeItem* artists = nodeOf(GetIndexForCategory(CAT_ARTISTS)); artists && db->takeArtistsChanged()) {
        artists->m_populated = false;
        changed = true;
    }
    if (BrowserTreeItem* genres = nodeOf(GetIndexForCategory(CAT_GENRES)); genres && db->takeGenresChanged()) {
        genres->m_populated = false;
        changed = true;
    }
    if (changed)
        m_model->UpdateLayout();
}

void ExplorerTreeView::clearSelectedItem()
{
    // This makes the current index invalid, and SelectBrowserRow() returns early for such an
    // index, so the database's list state is cleared here.
    selectionModel()->clear();
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    db->clearChannelTracks(0);
    db->setCurrentListName(QString());
}

void ExplorerTreeView::MacVolumesChanged(const QString&)
{
    FPlaylistDatabase::getInstance()->UpdateDataBaseMap();
    m_model->UpdateDrives(false);
}

void ExplorerTreeView::modifyRowHeight(int height)
{
    m_delegate->setHeight(height);
    // The view keeps the row heights it has laid out, so a new height shows only after another
    // layout.
    scheduleDelayedItemsLayout();
}

// Scales the given factor by 1.5: x = 1 reaches the model as 1.5 and x = 2 as 3.
void ExplorerTreeView::modifyIconSize(float x)
{
    m_model->ModifiIconSizeRatio(x * 1.5f);
}

int ExplorerTreeView::rowHeightPixels() const
{
    return m_delegate->getHeight();
}

// QWidget::setFont() is not virtual, so a call through a QWidget pointer would miss this version
// and leave the delegate with its old font.
void ExplorerTreeView::setFont(const QFont& font)
{
    QTreeView::setFont(font);
    m_delegate->setFont(font);
}

// Playlist nodes are identified by their node data, the same text SelectBrowserRow() hands to the
// database; other nodes answer with their path role.
QString ExplorerTreeView::currentPath() const
{
    const QModelIndex index = currentIndex();
    switch (index.data(kNodeCategoryRole).toInt()) {
    case CAT_PLAYLIST:
    case CAT_FOLDER_SET:
    case CAT_PLAYLIST_FOLDER:
    case CAT_SMART_PLAYLIST:
        return nodeData(index).toString();
    default:
        return index.data(kNodePathRole).toString();
    }
}

QVariant ExplorerTreeView::currentData() const
{
    return nodeData(currentIndex());
}

void ExplorerTreeView::keyPressEvent(QKeyEvent* event)
{
    // matches() covers the platform's delete shortcuts and the second test the Delete key itself.
    // The event is accepted even for rows that can't be deleted, so the base class never sees it.
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Delete) {
        const QModelIndex index = currentIndex();
        switch (index.data(kNodeCategoryRole).toInt()) {
        case CAT_PLAYLIST:
        case CAT_SMART_PLAYLIST:
            DeletePlaylist(index);
            break;
        case CAT_FAVORITE_FOLDER:
            m_model->RemoveFavoriteFolder(index);
            emit updateSettings();
            break;
        default:
            break;
        }
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ExplorerTreeView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (index.isValid() && !isExpanded(index)) {
        // The arrow lies in the 20 pixels before the row's content: with left = 34, x from 15 to
        // 33 counts as a press on it. The node is prepared before the base class handles the same
        // press.
        const int left = visualRect(index).left() - visualRect(rootIndex()).left();
        if (at.x() > left - 20 && at.x() < left)
            addIndexToBeExpanded(index);
    }
    // A right press stops here and so doesn't change the selection; the menu comes separately
    // through customContextMenuRequested.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && index.isValid()) {
        if (BrowserTreeItem* node = nodeOf(index); node && node->getButtonRect().contains(at)) {
            buttonClicked(index);
            // The node may have been replaced by the command; the view takes the press
            // on what is there now.
        }
    }
    QTreeView::mousePressEvent(event);
}

void ExplorerTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The base class opens the row on a double click, so the node is prepared first, as for a
    // press on the arrow.
    if (index.isValid() && !isExpanded(index))
        addIndexToBeExpanded(index);
    QTreeView::mouseDoubleClickEvent(event);
}

QRect ExplorerTreeView::visualRect(const QModelIndex& index) const
{
    QRect rect = QTreeView::visualRect(index);
    if (!rect.isEmpty()) {
        // QRect's right edge is left + width - 1, so every row becomes width() - 14 wide whatever
        // its indentation: 286 in a 300 pixel tree. The delegate is given the same width, which
        // makes this query change the delegate's state. Rows without a rectangle are left as they
        // are.
        rect.setRight(rect.left() + width() - 15);
        m_delegate->setWidth(width() - 14);
    }
    return rect;
}

void ExplorerTreeView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndexList indexes = selectionModel()->selectedRows();
    if (indexes.isEmpty())
        return;
    QMimeData* data = m_model->mimeData(indexes);
    if (!data)
        return;
    // The base version gives the row's unstretched rectangle, which sets the size of the drag
    // picture. The picture shows the first selected row, although the data covers all of them.
    const QRect row = QTreeView::visualRect(indexes.first());
    // At least 1 by 1 pixel, because a painter can't open on a null pixmap.
    QPixmap label(row.size().expandedTo(QSize(1, 1)));
    label.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter painter(&label);
        painter.fillRect(label.rect(), QColor(0x4c, 0x4c, 0x4c, 127));
        painter.setFont(font());
        painter.setPen(QColor(0xd2, 0xd2, 0xd2));
        painter.setOpacity(0.8);
        painter.drawText(label.rect().adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
            indexes.first().data(Qt::DisplayRole).toString());
    }
    auto* drag = new QDrag(this);
    drag->setPixmap(label);
    drag->setMimeData(data);
    // Returns only when the drag is over. The drag owns the mime data, so that is freed along with
    // it.
    drag->exec(supportedActions);
    drag->deleteLater();
}

} // namespace dj::view
