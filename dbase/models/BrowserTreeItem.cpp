/*
 * Builds and refills the nodes of the library browser's tree, mostly in two steps. populate either
 * makes a node's children on the spot or starts work that reports back later: a directory listing
 * ends in DirReady, an iTunes, Rekordbox or Serato read in finishPopulating. The flags
 * m_populating and m_populated carry the state between the steps, and treeItemHash records which
 * nodes asked for which path. A refill does not delete the children it replaces; it moves them to
 * the shared detachedNodes list, so pointers the model still holds to them stay valid until it
 * frees them.
 */
#include "dbase/models/BrowserTreeItem.h"

#include "core/FileUtils.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/DirThread.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/import/ITunesImporter.h"
#include "platform/system/VolumeProvider.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <algorithm>

namespace dj::dbase {

QString demoSongsFolder()
{
    // The copied demo folder counts only if demo.xml is in it; an empty or half-made copy falls
    // back to the original demo directory.
    const QString copy = dj::get_democopy_directory();
    return QFileInfo::exists(copy + QStringLiteral("/demo.xml")) ? copy : dj::get_demo_directory(false);
}

// Listing path to the nodes that asked for it. Several nodes can share one key: the hard drives
// and mounted drives nodes both register under "Drives". The pointers are not owned, so a node has
// to leave its list before it dies.
QHash<QString, QList<BrowserTreeItem*>> BrowserTreeItem::treeItemHash;

namespace {

// Categories whose population ends when populate returns; the others wait for content.
bool endsAtOnce(int c)
{
    // Built on the first call and kept. A category listed here by mistake could be populated a
    // second time while its answer is still under way; one left out stays in the populating state
    // until a callback clears the flag.
    static const QSet<int> done = [] {
        QSet<int> s {3, 5, 6, 7, 8, 9, 11, 14, 15, 16, 18, 19, 20, 21, 22, 25, 26, 28, 29, 31, 46, 50, 52, 53, 57,
            71, 72, 73, 74, 75, 76, 79, 81, 82, 83, 84, 85, 86, 90, 91, 95, 96, 97, 99, 103, 104, 105, 106, 109, 110,
            111, 112, 114, 115, 116, 117, 120, 122, 124, 146, 160, 162, 164, 167, 168, 171, 173, 174, 176, 178, 179,
            182, 183};
        return s;
    }();
    return done.contains(c);
}

// The service top nodes: until their service registers, one placeholder child.
bool isServiceRoot(int c)
{
    return c == CAT_BEATPORT || c == CAT_SOUNDCLOUD || c == CAT_TIDAL;
}

} // namespace

QString BrowserTreeItem::trNode(const char* text)
{
    // The context is spelled out so that lookups use this class's translations wherever the text
    // comes from. Qt returns the source text itself when there is no translation.
    return QCoreApplication::translate("dj::dbase::BrowserTreeItem", text);
}

// Sets the parent link but does not add the node to the parent's children; the creator must append
// it, as makeChild does. The 1900 date is a placeholder that no real folder's modification time
// should equal.
BrowserTreeItem::BrowserTreeItem(BrowserTreeItem* parent)
    : m_listingTime(QDate(1900, 1, 1), QTime(0, 0))
    , m_parent(parent)
{ }

BrowserTreeItem::~BrowserTreeItem()
{
    // A node owns its children, so deleting the top of a subtree frees all of it. The two calls
    // below then take this node out of the path registry and the detached list, which would
    // otherwise keep dangling pointers.
    qDeleteAll(m_children);
    m_children.clear();
    unregister();
    detachedNodes().removeAll(this);
}

QList<BrowserTreeItem*>& BrowserTreeItem::detachedNodes()
{
    // Holds just the top node of each detached subtree, shared by all trees in the process.
    static QList<BrowserTreeItem*> nodes;
    return nodes;
}

BrowserTreeItem::Locations& BrowserTreeItem::locations()
{
    // Looked up once and then reused. value(0) gives an empty string when the platform reports no
    // such location, instead of reading past an empty list.
    static Locations places = [] {
        Locations l;
        l.music = FileUtils::getMusicDir();
        l.desktop = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
        l.documents = FileUtils::getMyDocumentsDir();
        l.home = QStandardPaths::standardLocations(QStandardPaths::HomeLocation).value(0);
        return l;
    }();
    return places;
}

void BrowserTreeItem::resetLocations()
{
    Locations& l = locations();
    l.music = FileUtils::getMusicDir();
    l.desktop = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
    l.documents = FileUtils::getMyDocumentsDir();
    l.home = QStandardPaths::standardLocations(QStandardPaths::HomeLocation).value(0);
    // With no volume source set, DirReady goes back to asking the platform's volume provider.
    l.volumes = nullptr;
}

void BrowserTreeItem::unregister()
{
    // Looks under the current m_listingPath alone, so the path must not change between registering
    // and unregistering.
    const auto it = treeItemHash.find(m_listingPath);
    if (it != treeItemHash.end())
        it->removeAll(this);
}

BrowserTreeItem* BrowserTreeItem::GetChildWithIndex(int index) const
{
    return index >= 0 && index < m_children.size() ? m_children[index] : nullptr;
}

int BrowserTreeItem::Row() const
{
    // The row is found by a linear search in the parent. A detached node keeps its parent pointer
    // but is no longer in the parent's list, so it gets -1, not 0.
    if (!m_parent)
        return 0;
    return int(m_parent->m_children.indexOf(const_cast<BrowserTreeItem*>(this)));
}

void BrowserTreeItem::replaceItem(int row, BrowserTreeItem* item)
{
    // The node previously in this row is neither deleted nor detached, and the new node's parent
    // pointer is left as it is; both are up to the caller.
    if (row >= 0 && row < m_children.size())
        m_children[row] = item;
}

void BrowserTreeItem::removeItem(int row)
{
    // Takes the pointer out of the list without freeing it or putting it on the detached list;
    // detachChild is the variant that hands the node over for later deletion.
    if (row >= 0 && row < m_children.size())
        m_children.removeAt(row);
}

void BrowserTreeItem::removeItem(char driveLetter)
{
    if (m_category != CAT_FINDER)
        return;
    const QString drive = QString(QChar::fromLatin1(driveLetter)) + u':';
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        if (m_children[i]->m_fileInfo.absolutePath() == drive) {
            m_children.removeAt(i);
            return;
        }
    }
}

void BrowserTreeItem::deleteChildren()
{
    qDeleteAll(m_children);
}

// A detached subtree waits for no listing any more; the tree model frees it later.
static void retire(BrowserTreeItem* node)
{
    // Walks the subtree level by level with a work list instead of recursion. Links between the
    // nodes stay intact, so a stale index can still be followed; what ends is their registration
    // for listings.
    QList<BrowserTreeItem*> work {node};
    while (!work.isEmpty()) {
        BrowserTreeItem* n = work.takeFirst();
        n->m_detached = true;
        const auto it = BrowserTreeItem::treeItemHash.find(n->m_listingPath);
        if (it != BrowserTreeItem::treeItemHash.end())
            it->removeAll(n);
        work.append(n->m_children);
    }
    // Just the top goes on the list: its destructor deletes the descendants, and listing them as
    // well would free them twice.
    BrowserTreeItem::detachedNodes().append(node);
}

void BrowserTreeItem::detachChildren()
{
    // exchange empties m_children before the first node is retired, so this node no longer refers
    // to any child that is on its way out.
    for (BrowserTreeItem* node : std::exchange(m_children, {}))
        retire(node);
}

void BrowserTreeItem::detachChild(int row)
{
    if (row >= 0 && row < m_children.size())
        retire(m_children.takeAt(row));
}

BrowserTreeItem* BrowserTreeItem::GetFirstChildOfCategory(int category) const
{
    for (BrowserTreeItem* c : m_children)
        if (c->m_category == category)
            return c;
    return nullptr;
}

BrowserTreeItem* BrowserTreeItem::GetChildWithPath(const QString& path) const
{
    // The child's path is normalised but the argument is not, so callers must pass an absolute
    // path that already uses universal separators.
    for (BrowserTreeItem* c : m_children)
        if (dj::toUniversalSeparators(c->m_fileInfo.absoluteFilePath()) == path)
            return c;
    return nullptr;
}

BrowserTreeItem* BrowserTreeItem::GetChildWithPrivateData(const QVariant& value, bool recursive) const
{
    // Depth first: a child is compared, then its whole subtree, before the next sibling. With
    // duplicate values the first one in that order wins.
    for (BrowserTreeItem* c : m_children) {
        if (c->m_privateData == value)
            return c;
        if (recursive)
            if (BrowserTreeItem* found = c->GetChildWithPrivateData(value, true))
                return found;
    }
    return nullptr;
}

bool BrowserTreeItem::DirNodeLessThan(const BrowserTreeItem* a, const BrowserTreeItem* b)
{
    if (!a || !b)
        return false;
    // baseName stops at the first dot, so folders named "Mix.v1" and "Mix.v2" both compare as
    // "Mix" and count as equal here.
    return QString::compare(a->m_fileInfo.baseName(), b->m_fileInfo.baseName(), Qt::CaseInsensitive) < 0;
}

QList<BrowserTreeItem*> BrowserTreeItem::getRbItems() const
{
    // Collects all descendants breadth first, without this node, so a parent comes before its own
    // children in the result.
    QList<BrowserTreeItem*> result;
    QList<BrowserTreeItem*> work = m_children;
    while (!work.isEmpty()) {
        BrowserTreeItem* n = work.takeFirst();
        result.append(n);
        work.append(n->m_children);
    }
    return result;
}

bool BrowserTreeItem::isListedFolder(const QFileInfo& info)
{
    // Many nodes carry a mere label in their QFileInfo, such as "All Songs". The absolute test
    // rejects these; without it, a directory of that name in the working directory would be listed
    // in the label's place.
    return !info.filePath().isEmpty() && info.isAbsolute() && info.isDir();
}

QList<QFileInfo> BrowserTreeItem::entryInfoList(const QString& path) const
{
    // Reads the directory directly on the calling thread, unlike requestListing, which queues the
    // work.
    return QDir(path).entryInfoList(m_nameFilters, m_filters, m_sortFlags);
}

bool BrowserTreeItem::isDriveRemovable(const QString& path)
{
    return GetDriveType(dj::toUniversalSeparators(path)) == 1;
}

BrowserTreeItem* BrowserTreeItem::makeChild(bool origin, int category, const QFileInfo& info, const QString& displayName)
{
    // The node is appended last, after its basic fields are set. Flags such as m_hasChildren keep
    // their defaults, so callers set them on the returned node, which this node now owns.
    auto* node = new BrowserTreeItem(this);
    node->m_origin = origin;
    node->m_category = category;
    node->m_fileInfo = info;
    node->m_displayName = displayName;
    m_children.append(node);
    return node;
}

void BrowserTreeItem::requestListing(const QString& path)
{
    // The path and the registration come before the queueing, so an answer that arrives quickly
    // finds the node registered and passes the path check in DirReady.
    m_listingPath = path;
    treeItemHash[path].append(this);
    if (DirThread* thread = FPlaylistDatabase::getInstance()->dirThread())
        thread->AddItemToQueue(path, m_filters, m_sortFlags, m_nameFilters);
}

void BrowserTreeItem::AddItemToDirThreadQueue()
{
    QString path;
    if (isListedFolder(m_fileInfo))
        path = m_fileInfo.absoluteFilePath();
    else if (m_category == CAT_COMPUTER || m_category == CAT_HARD_DRIVES || m_category == CAT_MOUNTED_DRIVES)
        path = QStringLiteral("Drives");
    else if (m_category == CAT_DESKTOP)
        path = locations().desktop;
    else if (m_category == CAT_FINDER)
        path = QDir::rootPath(); // the Finder's own listing only needs an answer
    // Recording the time here does not make the first answer look unchanged, because DirReady also
    // requires m_populated before it skips a refill.
    m_listingTime = QFileInfo(path).lastModified();
    requestListing(path);
}

void BrowserTreeItem::finishPopulating()
{
    // Shared ending for content that does not come from a directory listing. The expand signal
    // goes out last, when the children exist and the flags say so, and its request is cleared
    // first so that it is sent once.
    emit updateItemView();
    m_populated = true;
    m_populating = false;
    if (m_expandAfterPopulating) {
        m_expandAfterPopulating = false;
        emit expandItemAfterPopulating(this);
    }
}

void BrowserTreeItem::populatePlaylists(bool origin, bool playlistFolder)
{
    auto* db = FPlaylistDatabase::getInstance();
    // The private data of a playlist node is its full path, which is also the key for fetching its
    // children; the top Playlists node uses "#".
    const QString parentPath = m_privateData.toString();
    const QList<InternalPlaylistPtr> records = db->getPlaylists(parentPath, true);
    const dj::cfg_browser browser = dj::app_settings::instance().browser.get();
    // The fixed entries belong to the top level alone and follow the user's browser settings.
    // Inside a playlist folder they would be repeated at each depth.
    if (!playlistFolder) {
        if (browser.showSoundLib) {
            auto* all = makeChild(origin, CAT_ALL_SONGS, QFileInfo(trNode("All Songs")), trNode("All Songs"));
            all->m_privateData = QStringLiteral("#/AllSongsUnalyzed");
        }
        if (browser.showDemos) {
            auto* demos = makeChild(origin, CAT_DEMO_SONGS, QFileInfo(demoSongsFolder()), trNode("Demo Songs"));
            // Sets the path without queueing a listing or registering the node; populate returns
            // early for this category.
            demos->m_listingPath = dj::toUniversalSeparators(demos->m_fileInfo.absoluteFilePath());
        }
    }
    for (const InternalPlaylistPtr& record : records) {
        if (!record)
            continue;
        const int kind = int(record->getType());
        if (!playlistFolder && (kind == 5 || kind == 6))
            continue;
        // The explicit test for 0, 1 and 2 keeps the table index in range. At the top level
        // another kind, such as 3, still gets a node, but with CAT_NONE.
        int category = CAT_NONE;
        if (playlistFolder)
            category = categoryForPlaylistKind(kind, CAT_NONE);
        else if (kind == 0 || kind == 1 || kind == 2)
            category = kPlaylistKindCategory[size_t(kind)];
        auto* node = makeChild(origin, category, QFileInfo(record->getName()), record->getName());
        // Makes the node usable as a parent later: when it is populated as a folder, this path
        // selects its records.
        node->m_privateData = record->getFullPath();
    }
}

void BrowserTreeItem::populateHistory(bool origin, int kind, const QString& key, int childCategory, bool sorted)
{
    detachChildren();
    QList<QString> entries = FPlaylistDatabase::getInstance()->getHistoryTreeElements(kind, key);
    if (entries.isEmpty())
        return; // asked again next time
    // Sorting compares text, so entries follow numeric order only if their numbers are padded:
    // "10" sorts before "9" but after "09".
    if (sorted)
        std::sort(entries.begin(), entries.end());
    for (const QString& text : std::as_const(entries)) {
        auto* node = makeChild(origin, childCategory, QFileInfo(text), text);
        // Days are the leaves of the history tree; years and months must report children or
        // populate would never reach their case.
        node->m_hasChildren = childCategory != CAT_HISTORY_DAY;
    }
    m_populated = true;
}

void BrowserTreeItem::populate(bool flag)
{
    // Stops a second request while the first is still waiting for its answer. A path through this
    // method that neither ends the work nor starts something that will end it would block the node
    // here for good.
    if (m_populating)
        return;
    m_populating = true;

    if (m_isRoot) {
        detachChildren();
        struct Top
        {
            const char* title;
            int category;
        };
        // The order of this table is the order of the rows. An entry with a null title gets an
        // empty QFileInfo and no name of its own here.
        const Top tops[] = {{"Finder", CAT_FINDER}, {"Playlists", CAT_PLAYLISTS}, {"Sampler", CAT_SAMPLER},
            {"Recordings", CAT_RECORDINGS}, {"SoundCloud", CAT_SOUNDCLOUD}, {"TIDAL", CAT_TIDAL}, {"Demos", CAT_DEMOS},
            {"iTunes", CAT_ITUNES}, {"Rekordbox xml", CAT_REKORDBOX}, {"Serato Crates", CAT_SERATO},
            {nullptr, CAT_BEATPORT}, {"History", CAT_HISTORY}, {"Favorites", CAT_FAVORITES}};
        for (const Top& top : tops) {
            auto* node = makeChild(flag, top.category, top.title ? QFileInfo(trNode(top.title)) : QFileInfo());
            // populate enters its category switch only for nodes with this flag, so a top node
            // without it would stay empty.
            node->m_hasChildren = true;
            // "#" is the root of all playlist paths, and populatePlaylists passes it on as the
            // parent to look up.
            if (top.category == CAT_PLAYLISTS)
                node->m_privateData = QStringLiteral("#");
            if (top.category == CAT_SAMPLER)
                node->m_displayName = trNode("Sampler");
            if (isServiceRoot(top.category))
                node->watchServiceRegistration();
        }
        m_populated = true;
        return; // the root is built once: its populating flag stays set
    }

    // These nodes may point at real directories. Leaving here keeps them out of the folder branch
    // below, which would fill them with subfolders.
    switch (m_category) {
    case CAT_DEMO_SONGS:
    case CAT_DEMO_PACKS:
    case CAT_ALL_DEMOS:
    case CAT_AVAILABLE_DEMOS:
    case CAT_DOWNLOADED_DEMOS:
        m_populating = false;
        return;
    default:
        break;
    }

    // Tested before the plain folder branch because a playlist folder that mirrors a directory
    // also holds a listable path; taken as a plain folder, it would lose the children from the
    // playlist database.
    if (m_category == CAT_PLAYLIST_FOLDER) {
        detachChildren();
        populatePlaylists(flag, true);
        auto* db = FPlaylistDatabase::getInstance();
        const InternalPlaylistPtr own = db->getPlaylistByFullPath(m_privateData.toString());
        // A non-empty value is the directory this playlist folder mirrors. The database children
        // made above stand in until the listing arrives; DirReady then replaces them with nodes
        // for the directory's entries.
        const QString mirrored = own ? own->getDataOptions() : QString();
        if (mirrored.isEmpty())
            m_populated = true;
        else
            requestListing(mirrored);
    } else if (isListedFolder(m_fileInfo)) {
        requestListing(m_fileInfo.absoluteFilePath());
    } else if (m_hasChildren) {
        switch (m_category) {
        case CAT_COMPUTER:
        case CAT_DESKTOP:
        case CAT_FINDER:
        case CAT_HOME:
        case CAT_HARD_DRIVES:
        case CAT_MOUNTED_DRIVES:
            AddItemToDirThreadQueue();
            break;
        // Nothing to fetch: the content of these nodes was set when they were made or is read on
        // demand. A favourite folder gets here only if its path is not an existing directory,
        // since the folder branch takes the others.
        case CAT_ITUNES_PLAYLIST:
        case CAT_MOST_PLAYED:
        case CAT_RECENTLY_ADDED:
        case CAT_FAVORITE_FOLDER:
        case CAT_TOP_RATED:
        case CAT_REKORDBOX_ALL_TRACKS:
        case CAT_REKORDBOX_PLAYLIST:
        case CAT_SERATO_ALL_TRACKS:
        case CAT_SERATO_CRATE:
            m_populated = true;
            break;
        case CAT_HISTORY:
            populateHistory(flag, kHistoryYearNode, QString(), CAT_HISTORY_YEAR, false);
            break;
        case CAT_HISTORY_YEAR:
            populateHistory(flag, kHistoryMonthNode, m_displayName, CAT_HISTORY_MONTH, false);
            break;
        case CAT_HISTORY_MONTH:
            // The key joins the month's text and its year's, so a month shown as 05 under a year
            // shown as 2024 asks for "05-2024".
            populateHistory(flag, kHistoryDayNode, m_displayName + u'-' + (m_parent ? m_parent->m_displayName : QString()),
                CAT_HISTORY_DAY, true);
            break;
        case CAT_PLAYLISTS:
            detachChildren();
            populatePlaylists(flag, false);
            m_populated = true;
            break;
        case CAT_RECORDINGS:
            detachChildren();
            makeChild(flag, CAT_MIX_RECORDINGS, QFileInfo(QStringLiteral("Mix")));
            makeChild(flag, CAT_LOOP_SAMPLES, QFileInfo(QStringLiteral("Samples")), QStringLiteral("Samples"));
            m_populated = true;
            break;
        case CAT_SAMPLER: {
            detachChildren();
            const QString packs = dj::get_sample_pack_directory();
            // Creates the sample pack directory on first use, including missing parent
            // directories.
            if (!QFileInfo(packs).isDir())
                QDir().mkpath(QFileInfo(packs).absoluteFilePath());
            makeChild(flag, CAT_SAMPLE_PACKS, QFileInfo(trNode("Samples Packs")), trNode("Samples Packs"));
            makeChild(flag, CAT_ALL_SAMPLES, QFileInfo(trNode("All Samples")), trNode("All Samples"));
            auto* demo = makeChild(flag, CAT_DEMO_PACKS, QFileInfo(dj::get_demo_directory(false)), trNode("Demo Packs"));
            demo->m_listingPath = dj::toUniversalSeparators(demo->m_fileInfo.absoluteFilePath());
            m_populated = true;
            break;
        }
        case CAT_DEMOS: {
            detachChildren();
            auto* all = makeChild(flag, CAT_ALL_DEMOS, QFileInfo(dj::get_demo_directory(false)), trNode("All Demos"));
            all->m_listingPath = dj::toUniversalSeparators(all->m_fileInfo.absoluteFilePath());
            auto* available
                = makeChild(flag, CAT_AVAILABLE_DEMOS, QFileInfo(dj::get_demo_directory(true)), trNode("Available Demos"));
            available->m_listingPath = dj::toUniversalSeparators(available->m_fileInfo.absoluteFilePath());
            // Points at the same directory as the available demos; the category alone tells the
            // two nodes apart.
            auto* downloaded = makeChild(flag, CAT_DOWNLOADED_DEMOS, available->m_fileInfo, trNode("Downloaded Demos"));
            downloaded->m_listingPath = available->m_listingPath;
            m_populated = true;
            break;
        }
        case CAT_ITUNES: {
            if (m_populated)
                break;
            ITunesImporter* importer = FPlaylistDatabase::getInstance()->getITunesImporter();
            if (!importer)
                break;
            // Connected before the import starts, so its result cannot be missed. Success and
            // failure share one slot, which ends the populating state either way, and
            // UniqueConnection keeps a repeated populate from running the slot twice per import.
            connect(importer, &ITunesImporter::importSucceeded, this, &BrowserTreeItem::iTunesLibLoaded,
                Qt::UniqueConnection);
            connect(importer, &ITunesImporter::importFailed, this, &BrowserTreeItem::iTunesLibLoaded,
                Qt::UniqueConnection);
            importer->startImporting();
            break;
        }
        case CAT_REKORDBOX:
        case CAT_SERATO: {
            if (m_populated)
                break;
            auto* db = FPlaylistDatabase::getInstance();
            const bool serato = m_category == CAT_SERATO;
            // The connection stays after the first fill, so a later reload of the collection
            // rebuilds this node through the same slot.
            if (serato)
                connect(db, &FPlaylistDatabase::seratocrateLoaded, this, &BrowserTreeItem::seratocrateLoaded,
                    Qt::UniqueConnection);
            else
                connect(db, &FPlaylistDatabase::rbLoaded, this, &BrowserTreeItem::rbLoaded, Qt::UniqueConnection);
            // A collection read before this node connected is taken at once.
            const auto kept = serato ? db->lastSeratoCrate() : db->lastRb();
            if (!kept.first.isEmpty() || !kept.second.isEmpty()) {
                collectionLoaded(kept.first, kept.second, serato);
                break;
            }
            // Until a collection is set and there: the entry that imports one.
            const dj::cfg_browser browser = dj::app_settings::instance().browser.get();
            const QString path = serato ? browser.seratocratePath : browser.rbPath;
            // With a path that exists but no collection kept yet, no child is made here; the load
            // signal connected above brings the content.
            if (path.isEmpty() || !QFileInfo::exists(path)) {
                AddNodeOf(serato ? CAT_SERATO_IMPORT : CAT_REKORDBOX_IMPORT);
                m_populated = true;
                m_populating = false;
            }
            break;
        }
        case CAT_FAVORITES: {
            detachChildren();
            auto* db = FPlaylistDatabase::getInstance();
            for (const FavoriteFolderStruct& favourite : db->GetFavoriteFolders(true, false)) {
                // A favourite is a playlist if a record has its path, otherwise a directory. A
                // path such as "#/Old" without a record is dropped, while a directory path becomes
                // a CAT_FAVORITE_FOLDER node.
                const InternalPlaylistPtr record = db->getPlaylistByFullPath(favourite.path);
                if (!record && favourite.path.startsWith(u'#'))
                    continue; // a playlist that is gone
                auto* node = new BrowserTreeItem(this);
                // The favourite's database id travels with the node as text.
                node->m_text = QString::number(favourite.id);
                if (record) {
                    node->m_fileInfo = QFileInfo(record->getName());
                    node->m_displayName = record->getName();
                    node->m_category = categoryForPlaylistKind(int(record->getType()), CAT_NONE);
                    node->m_privateData = record->getFullPath();
                } else {
                    node->m_fileInfo = QFileInfo(favourite.path);
                    node->m_displayName = favourite.displayName;
                    node->m_category = CAT_FAVORITE_FOLDER;
                    node->m_privateData = favourite.path;
                }
                m_children.append(node);
            }
            m_populated = true;
            m_populating = false;
            break;
        }
        default:
            populateStreaming();
            break;
        }
    }
    // Synchronous categories are released here. The others keep m_populating until DirReady,
    // finishPopulating or another callback clears it, which is what holds off a second request
    // meanwhile.
    if (endsAtOnce(m_category) || isServiceRoot(m_category))
        m_populating = false;
}

void BrowserTreeItem::iTunesLibLoaded()
{
    detachChildren();
    ITunesImporter* importer = FPlaylistDatabase::getInstance()->getITunesImporter();
    if (importer) {
        ItunesLibrary& library = importer->library();
        // Held while the library is read and dropped before finishPopulating emits. A slot that
        // called getItunesTracks with the lock still held would wait on it forever.
        QMutexLocker locker(&library.lock);
        // Every playlist gets its node first, so a folder listed after its contents still
        // receives them; chains that loop were cut by the import.
        QHash<qint64, BrowserTreeItem*> byId;
        QList<std::pair<BrowserTreeItem*, qint64>> made;
        for (qint64 id : std::as_const(library.playlistOrder)) {
            const TrackIdListPtr record = library.playlists.value(id);
            // Skips ids without a record and repeated ids; a second node for the same id would
            // split its children between two parents.
            if (!record || byId.contains(id))
                continue;
            auto* node = new BrowserTreeItem(this);
            node->m_populated = true;
            node->m_origin = true;
            node->m_category = CAT_ITUNES_PLAYLIST;
            node->m_fileInfo = QFileInfo(record->name);
            node->m_fileInfo.setCaching(true);
            node->m_displayName = record->name;
            node->m_iTunesPlaylistId = id;
            node->m_hasChildren = record->parentId != -1;
            byId.insert(id, node);
            made.append({node, record->parentId});
        }
        for (const auto& [node, parentId] : std::as_const(made)) {
            // Say the order is 7 with parent 3, then 3 with parent -1. Both nodes exist by now, so
            // 7 goes under 3 and 3 under this node. A parent id with no node also falls back to
            // this node, so its playlists stay visible.
            BrowserTreeItem* parent = parentId == -1 ? this : byId.value(parentId, this);
            // The nodes were constructed with this node as parent; the link must match the list
            // that holds them, since Row searches the parent's children.
            node->m_parent = parent;
            parent->m_children.append(node);
        }
    }
    finishPopulating();
}

QList<TrackPtr> BrowserTreeItem::getItunesTracks() const
{
    QList<TrackPtr> tracks;
    ITunesImporter* importer = FPlaylistDatabase::getInstance()->getITunesImporter();
    // A node that stands for no iTunes playlist has no id and yields an empty list.
    if (!importer || !m_iTunesPlaylistId)
        return tracks;
    ItunesLibrary& library = importer->library();
    QMutexLocker locker(&library.lock);
    const TrackIdListPtr record = library.playlists.value(*m_iTunesPlaylistId);
    if (!record)
        return tracks;
    // Keeps the playlist's own order and leaves out keys the library has no track for.
    for (const QString& key : std::as_const(record->trackKeys))
        if (const TrackPtr track = library.tracks.value(key))
            tracks.append(track);
    return tracks;
}

void BrowserTreeItem::rbLoaded(const QList<TrackPtr>& tracks, const QList<InternalPlaylistPtr>& playlists)
{
    collectionLoaded(tracks, playlists, false);
}

void BrowserTreeItem::seratocrateLoaded(const QList<TrackPtr>& tracks, const QList<InternalPlaylistPtr>& crates)
{
    collectionLoaded(tracks, crates, true);
}

void BrowserTreeItem::collectionLoaded(const QList<TrackPtr>& tracks, const QList<InternalPlaylistPtr>& playlists, bool serato)
{
    detachChildren();
    // A reload may arrive when the node is already filled, so the state goes back to populating
    // until finishPopulating closes it.
    m_populated = false;
    m_populating = true;
    // An empty collection gets no "All Tracks" node, and neither update signal is sent.
    if (!tracks.isEmpty()) {
        auto* all = new BrowserTreeItem(this);
        all->m_category = serato ? CAT_SERATO_ALL_TRACKS : CAT_REKORDBOX_ALL_TRACKS;
        all->m_populated = true;
        all->m_origin = false;
        all->m_displayName = trNode("All Tracks");
        all->m_trackList = tracks;
        if (serato)
            emit seratocrateUpdated(tracks);
        else
            emit rbUpdated(tracks);
        m_children.append(all);
    }
    auto* db = FPlaylistDatabase::getInstance();
    // Maps full paths to nodes already made, starting with "#" for this node, so top-level
    // playlists become its direct children.
    QHash<QString, BrowserTreeItem*> byPath {{QStringLiteral("#"), this}};
    for (const InternalPlaylistPtr& record : playlists) {
        if (!record)
            continue;
        const QString full = record->getFullPath();
        QString parentPath;
        if (serato) {
            // The crate lists its tracks by their plain absolute paths: a doubled leading
            // separator would give the same file a second identity.
            QList<QString> added;
            for (const TrackPtr& track : record->getPtrs()) {
                if (!track)
                    continue;
                const QString path = track->getTag(ColAbsolutePath);
                // A track the library knows keeps its record: a fresh one would drop its
                // analysis and the cues the crate import just gave it.
                if (!db->m_allTracksContains(path)) {
                    db->AppendTrack(path);
                    added.append(path);
                }
                record->AppendTrack(path);
            }
            // The new tracks are processed in one batch per crate, after all of them have been
            // appended.
            if (!added.isEmpty())
                db->ProcessTracks(added, false);
            // A crate already in the database is not queued again, so loading the same collection
            // twice adds no second record.
            if (!db->getPlaylistByFullPath(full))
                db->updatePlaylistInDbQueue(record);
            parentPath = QFileInfo(full).dir().path();
        } else {
            // Cuts the name and one separator off the end: "#/Sets/Warm" has 11 characters and
            // "Warm" 4, so the first 6 remain, "#/Sets". Going by the name's length also works for
            // names that contain a slash.
            parentPath = full.left(full.size() - record->getName().size() - 1);
        }
        // A Serato crate without a parent node has already had its tracks added and its record
        // queued by this point; what it misses is its place in the tree.
        BrowserTreeItem* parent = byPath.value(parentPath, nullptr);
        if (!parent)
            continue; // parents come first; an orphan gets no node
        auto* node = new BrowserTreeItem(parent);
        node->m_category = serato ? CAT_SERATO_CRATE : CAT_REKORDBOX_PLAYLIST;
        node->m_populated = true;
        node->m_origin = false;
        node->m_fileInfo = QFileInfo(full);
        node->m_displayName = record->getName();
        node->m_trackList = record->getPtrs();
        node->m_playlist = record;
        parent->m_children.append(node);
        byPath.insert(full, node);
    }
    finishPopulating();
}

void BrowserTreeItem::DirReady(dj::dbase::BrowserTreeInfoPtr info)
{
    // Drops an answer for a path this node is not waiting for, for example one it asked for before
    // its listing path changed.
    if (!info || info->path != m_listingPath)
        return;
    // The folder has not changed since the children were made, so they are kept along with
    // whatever is expanded or selected below them.
    if (m_listingTime == info->modified && isListedFolder(m_fileInfo) && m_populated) {
        m_populated = true;
        m_populating = false;
        return;
    }
    detachChildren();
    const Locations& places = locations();
    switch (m_category) {
    case CAT_FINDER: {
        const auto fixed = [&](const QFileInfo& fi, const QString& name, int category) {
            auto* node = makeChild(true, category, fi, name);
            node->m_hasChildren = true;
        };
        fixed(QFileInfo(places.music), trNode("Music"), CAT_MUSIC);
        // The relative name keeps this node from counting as a listed folder. It is filled through
        // AddItemToDirThreadQueue and returns to the CAT_DESKTOP case below, which adds its two
        // fixed children.
        fixed(QFileInfo(QStringLiteral("Desktop")), trNode("Desktop"), CAT_DESKTOP);
        fixed(QFileInfo(places.home), QString(), CAT_HOME);
        fixed(QFileInfo(), trNode("Hard Drives"), CAT_HARD_DRIVES);
        fixed(QFileInfo(), trNode("Mounted Drives"), CAT_MOUNTED_DRIVES);
        break;
    }
    case CAT_DESKTOP: {
        auto* computer = makeChild(true, CAT_COMPUTER, QFileInfo(QStringLiteral("Computer")));
        computer->m_hasChildren = true;
        auto* documents = makeChild(true, CAT_DOCUMENTS, QFileInfo(places.documents));
        documents->m_hasChildren = true;
        // Sorts just the two nodes above; the folder's own entries are appended further down and
        // keep the order of the listing.
        std::sort(m_children.begin(), m_children.end(), &BrowserTreeItem::DirNodeLessThan);
        break;
    }
    case CAT_HARD_DRIVES:
    case CAT_MOUNTED_DRIVES: {
        const bool removable = m_category == CAT_MOUNTED_DRIVES;
        QList<std::pair<QString, bool>> volumes;
        // A volume source set in locations() replaces the platform's list completely, including
        // the file-system root added below.
        if (places.volumes) {
            volumes = places.volumes();
        } else {
            // The file-system root is the first fixed drive.
            volumes.append({QDir::rootPath(), false});
            if (const auto provider = quvara::platform::VolumeProvider::instance())
                for (const QString& root : provider->mountedVolumes())
                    volumes.append({root, provider->driveType(root) == 1});
        }
        // Both drive nodes go through the same list, and each keeps the volumes whose removable
        // flag matches its category.
        for (const auto& [root, isRemovable] : volumes) {
            if (isRemovable != removable)
                continue;
            const QFileInfo entry(root);
            // The root "/" has an empty file name, so the whole path is shown; a fixed volume at
            // "/Volumes/Data" shows "Data". Removable volumes get no display name here.
            auto* node = makeChild(true, removable ? CAT_REMOVABLE_VOLUME : CAT_FOLDER, entry,
                removable ? QString() : (entry.fileName().isEmpty() ? root : entry.fileName()));
            node->m_listingTime = entry.lastModified();
        }
        break;
    }
    default:
        break;
    }
    // For these three categories the listing served merely as a trigger: their children were made
    // above, and the entries it carries are ignored.
    if (m_category != CAT_FINDER && m_category != CAT_HARD_DRIVES && m_category != CAT_MOUNTED_DRIVES) {
        const QString mirror = m_category == CAT_PLAYLIST_FOLDER ? m_privateData.toString() : QString();
        auto* db = FPlaylistDatabase::getInstance();
        for (const QFileInfo& entry : std::as_const(info->entries)) {
            if (!mirror.isEmpty()) {
                auto* node = makeChild(true, CAT_PLAYLIST_FOLDER, entry);
                node->m_listingTime = entry.lastModified();
                // Extends the playlist path by the entry's name: "#/Sets" with an entry "House"
                // gives "#/Sets/House", the path under which the new node looks up its own
                // children.
                node->m_privateData = mirror + u'/' + entry.fileName();
                // Subfolders seen for the first time get a playlist record that keeps their
                // directory, so they can be mirrored in turn when opened; existing records are
                // left alone.
                if (!db->getPlaylistByFullPath(node->m_privateData.toString())) {
                    auto record = InternalPlaylistPtr::create(
                        InternalPlaylistType_enum(1), mirror, entry.fileName(), entry.absoluteFilePath());
                    db->addPlaylist(mirror, record, true);
                }
            } else {
                auto* node = makeChild(true, CAT_FOLDER, entry);
                node->m_listingTime = entry.lastModified();
            }
        }
    }
    m_populated = true;
    // Remembers which state of the folder the children show, for the comparison at the top when
    // the next listing arrives.
    m_listingTime = info->modified;
    m_populating = false;
    emit updateItemView();
    if (m_expandAfterPopulating) {
        m_expandAfterPopulating = false;
        emit expandItemAfterPopulating(this);
    }
}

} // namespace dj::dbase
