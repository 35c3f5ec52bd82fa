// The playlist tree: the in-memory store of list records, its ordering rules, and the rows
// of playlists2 that persist it.
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>

namespace dj::dbase {

namespace {

// Keeps list records in m_playlists, keyed by the full path of their parent, and hands changed
// records to the workers. loadPlaylistStore reads the rows, sorts them and feeds them through
// addPlaylist, which numbers them. Moves, renames and deletions edit the store first and then
// queue the records they touched; SaveInternalPlayListToDb and UpdateInternalPlayListToDb turn a
// record into rows. These edits keep siblings numbered from 0 without gaps. m_playlistsMutex
// guards the store, the child counts and the last standard playlist path.
const QString kUnanalyzedName = QStringLiteral("AllSongsUnalyzed");

void queueOne(const InternalPlaylistPtr& playlist)
{
    if (const auto workers = LibraryServices::workers())
        workers->UpdatePlaylistList(playlist);
}

bool isFolder(const InternalPlaylistPtr& playlist)
{
    const InternalPlaylistType_enum type = playlist->getType();
    return type == PLAYLIST_TYPE_FOLDER || type == PLAYLIST_TYPE_OLD_FOLDER;
}

// The data column of a record: a smart playlist's rules are written from the rules it holds.
QString dataText(const InternalPlaylistPtr& playlist)
{
    return playlist->getType() == PLAYLIST_TYPE_SMART ? playlist->getDataOptionsForSmartPlaylist()
                                                      : playlist->getDataOptions();
}

QSqlQuery playlistQuery(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    q.prepare(statement);
    return q;
}

// Serves both kinds of row. A record row holds the list's own data; an entry row repeats the
// list's name and path and holds one track path in data, with the entry type.
const QString kInsertRow = QStringLiteral("INSERT INTO playlists2 (name,path,data,order_in_list,type) VALUES "
                                          "(:name,:path,:data,:order_in_list,:type)");
const QString kDeleteRows = QStringLiteral("DELETE FROM playlists2 WHERE name=:name AND path=:path AND type=:type");

// One list is written as a whole or not at all: its record row and all its entries share a
// transaction, which also keeps a long list to one disk sync.
class ListTransaction
{
public:
    explicit ListTransaction(QSqlDatabase db)
        : m_db(std::move(db))
        , m_open(m_db.transaction())
    { }
    ~ListTransaction()
    {
        // If no transaction could be started, each statement takes effect on its own and there is
        // nothing to end here. A failed commit is rolled back so that the connection does not stay
        // inside it.
        if (m_open && !m_db.commit())
            m_db.rollback();
    }
    ListTransaction(const ListTransaction&) = delete;
    ListTransaction& operator=(const ListTransaction&) = delete;

private:
    // Declared before m_open because members are initialised in this order and transaction() is
    // called on m_db.
    QSqlDatabase m_db;
    bool m_open;
};

// Binds the kinds a record's row may carry: its own, and the old folder kind for a folder.
void bindTypes(QSqlQuery& q, const InternalPlaylistPtr& playlist)
{
    const int type = int(playlist->getType());
    q.bindValue(QStringLiteral(":oldType"), type);
    // For other kinds both values are equal, so the OR in the statement matches a single type. A
    // folder also matches a row of the old kind, which GetPlayListsFromDb converts only in memory.
    q.bindValue(QStringLiteral(":altType"), type == PLAYLIST_TYPE_FOLDER ? int(PLAYLIST_TYPE_OLD_FOLDER) : type);
}

bool insertRecordRow(const QSqlDatabase& db, const InternalPlaylistPtr& playlist, const QString& path,
    const QString& name)
{
    QSqlQuery q = playlistQuery(db, kInsertRow);
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":path"), path);
    q.bindValue(QStringLiteral(":data"), dataText(playlist));
    q.bindValue(QStringLiteral(":order_in_list"), playlist->getOrder());
    q.bindValue(QStringLiteral(":type"), int(playlist->getType()));
    return q.exec();
}

} // namespace

QString getAllSongsUnalyzedPath()
{
    // Gives #/AllSongsUnalyzed. loadPlaylistStore creates the record with parent # and the same
    // name; the two must agree, or its lookup would miss the record and add another at each load.
    return QString() + u'#' + u'/' + kUnanalyzedName;
}

// Splits at the last slash and compares names among the parent's children: #/Folder/Set looks for
// Set under #/Folder. A name that contains a slash can therefore not be found, and of two siblings
// with the same name the first in store order is returned. A path ending in a slash gives null;
// one with no slash is taken as the parent, with an empty name.
InternalPlaylistPtr FPlaylistDatabase::getPlaylistByFullPath(const QString& fullPath)
{
    if (fullPath.endsWith(u'/'))
        return {};
    const qsizetype slash = fullPath.lastIndexOf(u'/');
    const QString parent = slash < 0 ? fullPath : fullPath.left(slash);
    const QString name = slash < 0 ? QString() : fullPath.mid(slash + 1);
    for (const InternalPlaylistPtr& playlist : getPlaylists(parent, false)) {
        if (playlist->getName() == name)
            return playlist;
    }
    return {};
}

// Returns a copy of the list, so callers may reorder it or change the store while they loop over
// it. The records themselves are shared, so a change to one is seen by everyone holding it.
QList<InternalPlaylistPtr> FPlaylistDatabase::getPlaylists(const QString& parentPath, bool sorted)
{
    QList<InternalPlaylistPtr> records;
    {
        QMutexLocker lock(&m_playlistsMutex);
        records = m_playlists.values(parentPath);
    }
    if (sorted)
        std::sort(records.begin(), records.end(), InternalPlaylist::sortInternalPlaylistByOrder);
    return records;
}

// Appends the record as the parent's last child, whatever order it came with. Because
// loadPlaylistStore feeds records in sorted order, gaps close: orders 0, 2, 5 become 0, 1, 2, and
// the two that changed are queued.
void FPlaylistDatabase::addPlaylist(const QString& parentPath, InternalPlaylistPtr playlist, bool remember)
{
    if (!playlist)
        return;
    QMutexLocker lock(&m_playlistsMutex);
    const qint32 count = m_childCounts.value(parentPath);
    const bool renumbered = playlist->getOrder() != count;
    if (renumbered)
        playlist->setOrder(count);
    storeInsert(parentPath, playlist);
    // A record already in the table whose order did not change needs no write, which keeps a plain
    // load from rewriting the lists.
    if (renumbered || !playlist->getIsInDb())
        queueOne(playlist);
    if (remember && playlist->getType() == PLAYLIST_TYPE_PLAYLIST)
        m_lastStandardPlaylistPath = playlist->getFullPath();
}

// Numbers the record after the parent's present children plus offset: with 3 children and offset 2
// it gets 5. The store and its count stay as they are, so a second call gets the next number only
// through a larger offset.
void FPlaylistDatabase::addSeratoPlaylist(
    const QString& parentPath, InternalPlaylistPtr playlist, int offset, bool remember)
{
    if (!playlist)
        return;
    QMutexLocker lock(&m_playlistsMutex);
    const qint32 order = qint32(offset + m_childCounts.value(parentPath));
    const bool renumbered = playlist->getOrder() != order;
    if (renumbered)
        playlist->setOrder(order);
    if (renumbered || !playlist->getIsInDb())
        queueOne(playlist);
    if (remember && playlist->getType() == PLAYLIST_TYPE_PLAYLIST)
        m_lastStandardPlaylistPath = playlist->getFullPath();
}

void FPlaylistDatabase::updatePlaylistInDbQueue(InternalPlaylistPtr playlist)
{
    if (playlist)
        queueOne(playlist);
}

void FPlaylistDatabase::queuePlaylists(const QList<InternalPlaylistPtr>& playlists)
{
    if (const auto workers = LibraryServices::workers())
        workers->UpdatePlaylistList(playlists);
}

// Makes each record's order equal its index, from start on, and reports just the records that
// changed, so only these are queued. Records before start must already be right. After index 1 of
// four is removed, orders 0, 2, 3 become 0, 1, 2 and two records are reported.
void FPlaylistDatabase::renumberFrom(
    const QList<InternalPlaylistPtr>& siblings, qsizetype start, QList<InternalPlaylistPtr>& changed)
{
    for (qsizetype i = std::max<qsizetype>(start, 0); i < siblings.size(); ++i) {
        if (siblings[i]->getOrder() != qint32(i)) {
            siblings[i]->setOrder(qint32(i));
            changed.append(siblings[i]);
        }
    }
}

// Takes no lock: callers hold m_playlistsMutex so that the entry and its count change together.
// The count must equal the number of entries under the key, since addPlaylist uses it as the next
// order.
void FPlaylistDatabase::storeInsert(const QString& parentPath, const InternalPlaylistPtr& playlist)
{
    m_playlists.insert(parentPath, playlist);
    ++m_childCounts[parentPath];
}

void FPlaylistDatabase::storeClear()
{
    m_playlists.clear();
    m_childCounts.clear();
}

// Takes the mutex itself. The record is matched by pointer, not by name, so a sibling with the
// same name stays. If the record is not under the key, the store and the count are left alone.
void FPlaylistDatabase::removeStoreEntry(const QString& key, const InternalPlaylistPtr& playlist)
{
    QMutexLocker lock(&m_playlistsMutex);
    for (auto it = m_playlists.find(key); it != m_playlists.end() && it.key() == key; ++it) {
        if (it.value() == playlist) {
            m_playlists.erase(it);
            if (--m_childCounts[key] <= 0)
                m_childCounts.remove(key);
            return;
        }
    }
}

// An empty newParentPath reorders within the present parent; any other value moves the record
// under that parent. A position outside the list puts it last. Orders and paths change in memory
// first, and the record and its renumbered siblings are queued together at the end.
void FPlaylistDatabase::MovePlaylistToPosition(
    InternalPlaylistPtr playlist, int position, const QString& newParentPath)
{
    if (!playlist)
        return;
    const QString oldParent = playlist->getPath();
    QList<InternalPlaylistPtr> siblings = getPlaylists(oldParent, true);
    const qsizetype i = siblings.indexOf(playlist);
    if (i < 0)
        return;
    QList<InternalPlaylistPtr> changed;

    if (!newParentPath.isEmpty()) {
        const QString oldFullPath = playlist->getFullPath();
        siblings.removeAt(i);
        renumberFrom(siblings, i, changed);
        QList<InternalPlaylistPtr> dest = getPlaylists(newParentPath, true);
        const qsizetype p = position >= 0 && position < dest.size() ? position : dest.size();
        // Set before renumberFrom runs on dest, so the record already matches its index there and
        // enters changed only through the append below.
        playlist->setOrder(qint32(p));
        dest.insert(p, playlist);
        playlist->setPath(newParentPath);
        changed.append(playlist);
        if (isFolder(playlist))
            UpdatePlaylistFolderContentAfterRename(oldFullPath, playlist->getFullPath());
        // The entry is keyed by the parent the record had before this move, which differs
        // from its stored path when it moved twice between saves.
        removeStoreEntry(oldParent, playlist);
        {
            QMutexLocker lock(&m_playlistsMutex);
            storeInsert(newParentPath, playlist);
        }
        renumberFrom(dest, p, changed);
    } else {
        const qsizetype n = siblings.size();
        qsizetype start = i;
        // Moving down puts the record in front of the one now at position: in A, B, C, D moving A
        // to 2 gives B, A, C, D. Inserting first leaves i valid for the removal, as it lies before
        // the insertion point.
        if (position >= 0 && position < n && i < position) {
            siblings.insert(position, playlist);
            siblings.removeAt(i);
        } else if (position >= 0 && position < n) {
            // Moving up removes first, which leaves the slots up to position unaffected: D moved
            // to 1 gives A, D, B, C. Numbers change from position on.
            siblings.removeAt(i);
            siblings.insert(position, playlist);
            start = position;
        } else {
            siblings.removeAt(i);
            siblings.append(playlist);
        }
        renumberFrom(siblings, start, changed);
    }

    // A folder that mirrors a disk folder stops mirroring it once its content is arranged by hand.
    for (qsizetype k = changed.size() - 1; k >= 0; --k) {
        // A copy, since the append below may reallocate the list. The index only falls, so parents
        // appended here are not visited themselves.
        const InternalPlaylistPtr record = changed[k];
        for (const QString& parentPath : {record->getPath(), record->getOldPath()}) {
            const InternalPlaylistPtr parent = getPlaylistByFullPath(parentPath);
            // Clearing the data makes this test fail the next time, so the loop adds a parent only
            // once however many of its children changed.
            if (parent && !parent->getDataOptions().isEmpty()) {
                parent->setDataOptions(QString());
                changed.append(parent);
            }
        }
    }
    queuePlaylists(changed);
}

// Rekeys the whole subtree after a folder's full path changed: with #/A now at #/B/A, a child at
// #/A/x moves to #/B/A/x. The records keep their order numbers, as their siblings move with them.
void FPlaylistDatabase::UpdatePlaylistFolderContentAfterRename(const QString& oldFullPath, const QString& newFullPath)
{
    const QList<InternalPlaylistPtr> children = getPlaylists(oldFullPath, false);
    for (const InternalPlaylistPtr& child : children) {
        // The grandchildren are still keyed by this old path, so it must be read before setPath.
        const QString childOldFullPath = child->getFullPath();
        child->setPath(newFullPath);
        if (isFolder(child))
            UpdatePlaylistFolderContentAfterRename(childOldFullPath, child->getFullPath());
        removeStoreEntry(oldFullPath, child);
        QMutexLocker lock(&m_playlistsMutex);
        storeInsert(newFullPath, child);
    }
    queuePlaylists(children);
}

// Takes the record and, for a folder, everything below it out of the store, and marks each one;
// UpdateInternalPlayListToDb deletes the rows of a marked record. Later siblings are renumbered to
// close the gap.
void FPlaylistDatabase::DeleteInternalPlaylist(const QString& fullPath)
{
    const InternalPlaylistPtr playlist = getPlaylistByFullPath(fullPath);
    if (!playlist)
        return;
    QList<InternalPlaylistPtr> siblings = getPlaylists(playlist->getPath(), true);
    const qsizetype i = siblings.indexOf(playlist);
    if (i >= 0) {
        siblings.removeAt(i);
        QList<InternalPlaylistPtr> changed;
        renumberFrom(siblings, i, changed);
        queuePlaylists(changed);
    }
    removeStoreEntry(playlist->getPath(), playlist);
    {
        QMutexLocker lock(&m_playlistsMutex);
        if (m_lastStandardPlaylistPath == fullPath)
            m_lastStandardPlaylistPath = QString();
    }
    if (isFolder(playlist)) {
        // The children are still keyed by fullPath although the folder has left the store, so the
        // recursive lookup finds them. The loop runs over a copy, which the removals do not
        // disturb.
        for (const InternalPlaylistPtr& child : getPlaylists(fullPath, true))
            DeleteInternalPlaylist(child->getFullPath());
    }
    {
        // A folder's last standard playlist may lie anywhere below it.
        QMutexLocker lock(&m_playlistsMutex);
        // The added slash keeps #/Set from matching #/Set2/Mix.
        if (isFolder(playlist) && m_lastStandardPlaylistPath.startsWith(fullPath + u'/'))
            m_lastStandardPlaylistPath = QString();
    }
    // Set before queueing, because UpdateInternalPlayListToDb chooses deletion over rewriting by
    // this mark.
    playlist->setToBeDeletedFromDb(true);
    queueOne(playlist);
}

QList<QString> FPlaylistDatabase::getPlaylistsFullPaths(InternalPlaylistType_enum type)
{
    QMutexLocker lock(&m_playlistsMutex);
    QList<QString> paths;
    for (auto it = m_playlists.cbegin(); it != m_playlists.cend(); ++it) {
        if (it.value()->getType() == type)
            paths.append(it.value()->getFullPath());
    }
    return paths;
}

// The remembered path is looked up anew on each call, so the result is null once no record has
// that path.
InternalPlaylistPtr FPlaylistDatabase::GetLastStandardPlaylist()
{
    return getPlaylistByFullPath(lastStandardPlaylistPath());
}

void FPlaylistDatabase::setLastStandardPlaylistPath(const QString& fullPath)
{
    QMutexLocker lock(&m_playlistsMutex);
    m_lastStandardPlaylistPath = fullPath;
}

QString FPlaylistDatabase::lastStandardPlaylistPath()
{
    QMutexLocker lock(&m_playlistsMutex);
    return m_lastStandardPlaylistPath;
}

void FPlaylistDatabase::UpdateCurrentPlaylist()
{
    if (m_isPlaylist && !m_currentPlaylist.isEmpty())
        UpdateInternalPlaylist(m_currentPlaylist);
}

void FPlaylistDatabase::UpdateCurrentPlaylistDescending()
{
    if (m_isPlaylist && !m_currentPlaylist.isEmpty())
        UpdateInternalPlaylistDescending(m_currentPlaylist);
}

namespace {

// Numbers start at 1 and count up or down: three tracks get 1, 2, 3 or 3, 2, 1. A null slot still
// uses up its number.
void numberTracks(const QList<TrackPtr>& tracks, bool descending)
{
    const qsizetype n = tracks.size();
    for (qsizetype k = 0; k < n; ++k) {
        if (tracks[k])
            tracks[k]->setTag(ColPlaylistPosition, QString::number(descending ? n - k : k + 1));
    }
}

} // namespace

void FPlaylistDatabase::UpdateInternalPlaylist(const QString& fullPath)
{
    const InternalPlaylistPtr playlist = getPlaylistByFullPath(fullPath);
    if (!playlist)
        return;
    const QList<TrackPtr> tracks = getChannelTracks(0);
    numberTracks(tracks, false);
    UpdatePlaylistFromChannelTracks(playlist, tracks);
}

void FPlaylistDatabase::UpdateInternalPlaylistDescending(const QString& fullPath)
{
    const InternalPlaylistPtr playlist = getPlaylistByFullPath(fullPath);
    if (!playlist)
        return;
    const QList<TrackPtr> tracks = getChannelTracks(0);
    numberTracks(tracks, true);
    UpdatePlaylistFromChannelTracks(playlist, tracks);
}

// Replaces the list's content with the paths of tracks, in that order and each path once, then
// queues the record. With recursive lists on, paths held by lists below are left out unless the
// list already had them itself: with own paths a, b and a child holding b, c, a view of a, b, c is
// saved as a, b.
void FPlaylistDatabase::UpdatePlaylistFromChannelTracks(InternalPlaylistPtr playlist, const QList<TrackPtr>& tracks)
{
    if (!playlist)
        return;
    // With recursive lists the view also shows what lies below; that is not copied in.
    QSet<QString> excluded;
    if (dj::global_settings.general.get().recursivePlaylists) {
        const QList<QString> ownList = playlist->getTracks();
        const QSet<QString> own(ownList.cbegin(), ownList.cend());
        QList<QString> folders {playlist->getFullPath()};
        QSet<QString> seen;
        while (!folders.isEmpty()) {
            const QString folder = folders.takeLast();
            if (seen.contains(folder))
                continue;
            seen.insert(folder);
            for (const InternalPlaylistPtr& child : getPlaylists(folder, false)) {
                for (const QString& path : child->getTracks()) {
                    if (!own.contains(path))
                        excluded.insert(path);
                }
                folders.append(child->getFullPath());
            }
        }
    }
    QList<QString> paths;
    QSet<QString> added;
    paths.reserve(tracks.size());
    for (const TrackPtr& track : tracks) {
        if (!track)
            continue;
        const QString path = track->getTag(ColAbsolutePath);
        if (excluded.contains(path) || added.contains(path))
            continue;
        added.insert(path);
        paths.append(path);
    }
    playlist->SetTracks(paths);
    queueOne(playlist);
}

QList<InternalPlaylistPtr> FPlaylistDatabase::GetPlayListsFromDb()
{
    QList<InternalPlaylistPtr> records;
    QSqlQuery q = playlistQuery(MainDatabase(), QStringLiteral("Select * from playlists2 WHERE type!=:type"));
    q.bindValue(QStringLiteral(":type"), int(PLAYLIST_TYPE_TRACK_ENTRY));
    if (!q.exec())
        return records;
    // Select * names no column order, so the fields are found by name, once before the loop.
    const int nameField = q.record().indexOf(QStringLiteral("name"));
    const int pathField = q.record().indexOf(QStringLiteral("path"));
    const int dataField = q.record().indexOf(QStringLiteral("data"));
    const int orderField = q.record().indexOf(QStringLiteral("order_in_list"));
    const int typeField = q.record().indexOf(QStringLiteral("type"));
    while (q.next()) {
        int type = q.value(typeField).toInt();
        if (type == PLAYLIST_TYPE_OLD_FOLDER)
            type = PLAYLIST_TYPE_FOLDER;
        auto record = InternalPlaylistPtr::create(InternalPlaylistType_enum(type), q.value(pathField).toString(),
            q.value(nameField).toString(), q.value(dataField).toString());
        record->setOrder(q.value(orderField).toInt());
        record->setIsInDb(true);
        records.append(record);
    }
    q.finish();
    for (const InternalPlaylistPtr& record : std::as_const(records)) {
        // Tracks the record already holds stay in front. Entry rows add only paths not yet
        // present, so a path stored in two entry rows comes in once.
        QList<QString> tracks = record->getTracks();
        QSet<QString> present(tracks.cbegin(), tracks.cend());
        for (const QString& path : GetTracksForPlaylistFromDb(record)) {
            if (!present.contains(path)) {
                present.insert(path);
                tracks.append(path);
            }
        }
        record->SetTracks(tracks);
    }
    return records;
}

// Entry rows refer to their list by name and path, not by an id, so the record must carry the pair
// its rows were written with. A null record or a failed query gives an empty list.
QList<QString> FPlaylistDatabase::GetTracksForPlaylistFromDb(InternalPlaylistPtr playlist)
{
    QList<QString> paths;
    if (!playlist)
        return paths;
    QSqlQuery q = playlistQuery(MainDatabase(),
        QStringLiteral("Select * from playlists2 where type =:type and name=:name and path=:path ORDER BY "
                       "order_in_list ASC"));
    q.bindValue(QStringLiteral(":type"), int(PLAYLIST_TYPE_TRACK_ENTRY));
    q.bindValue(QStringLiteral(":name"), playlist->getName());
    q.bindValue(QStringLiteral(":path"), playlist->getPath());
    if (!q.exec())
        return paths;
    const int dataField = q.record().indexOf(QStringLiteral("data"));
    while (q.next())
        paths.append(q.value(dataField).toString());
    return paths;
}

// One prepared statement is rebound for each track. Entries count from 1: tracks x, y become rows
// 1 and 2, and GetTracksForPlaylistFromDb reads them back by that number. Old entries are not
// removed here, so an update deletes them first.
void FPlaylistDatabase::insertPlaylistEntries(
    QSqlDatabase db, const InternalPlaylistPtr& playlist, const QString& path, const QString& name)
{
    const QList<QString> tracks = playlist->getTracks();
    QSqlQuery q = playlistQuery(db, kInsertRow);
    for (qsizetype k = 0; k < tracks.size(); ++k) {
        q.bindValue(QStringLiteral(":name"), name);
        q.bindValue(QStringLiteral(":path"), path);
        q.bindValue(QStringLiteral(":data"), tracks[k]);
        q.bindValue(QStringLiteral(":order_in_list"), qint32(k + 1));
        q.bindValue(QStringLiteral(":type"), int(PLAYLIST_TYPE_TRACK_ENTRY));
        q.exec();
    }
}

void FPlaylistDatabase::SaveInternalPlayListToDb(InternalPlaylistPtr playlist)
{
    if (!playlist)
        return;
    // Read once: the window may rename the record while it is written, and the rename is
    // queued again to find the row by the name written here.
    const QString path = playlist->getPath();
    const QString name = playlist->getName();
    QSqlDatabase db = MainDatabase();
    ListTransaction transaction(db);
    // Only a row that was really written sets the stored name and path, by which the next update
    // looks for it.
    if (insertRecordRow(db, playlist, path, name))
        playlist->setStoredAs(path, name);
    insertPlaylistEntries(db, playlist, path, name);
}

// Rewrites the record row in place and replaces all its entries. Renaming Set to Mix updates the
// row found as Set, deletes the entries under Set and inserts them again under Mix.
void FPlaylistDatabase::UpdateInternalPlayListToDb(InternalPlaylistPtr playlist)
{
    if (!playlist)
        return;
    if (playlist->getDeleteFromDb()) {
        DeleteInternalPlayListFromDb(playlist);
        return;
    }
    QSqlDatabase db = MainDatabase();
    ListTransaction transaction(db);
    const QString oldName = playlist->getOldName();
    const QString oldPath = playlist->getOldPath();
    const QString path = playlist->getPath();
    const QString name = playlist->getName();
    // A folder row of the old kind is found too and rewritten as a folder.
    QSqlQuery q = playlistQuery(db,
        QStringLiteral("UPDATE playlists2 SET name=:name, path=:path, data=:data, order_in_list=:order_in_list, "
                       "type=:type  WHERE name=:oldName AND path=:oldPath AND (type=:oldType OR type=:altType)"));
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":path"), path);
    q.bindValue(QStringLiteral(":data"), dataText(playlist));
    q.bindValue(QStringLiteral(":order_in_list"), playlist->getOrder());
    q.bindValue(QStringLiteral(":type"), int(playlist->getType()));
    q.bindValue(QStringLiteral(":oldName"), oldName);
    q.bindValue(QStringLiteral(":oldPath"), oldPath);
    bindTypes(q, playlist);
    // An UPDATE that matches no row still succeeds, so the affected count has to tell whether the
    // row existed.
    const bool updated = q.exec() && q.numRowsAffected() > 0;
    // Must come before the new entries are inserted: with an unchanged name and path both sets
    // share one key, and the new ones would be deleted too.
    DeleteInternalPlaylistFilesFromDb(oldName, oldPath);
    if (!updated) {
        // The row went missing: the list is written anew rather than lost.
        insertRecordRow(db, playlist, path, name);
    }
    playlist->setStoredAs(path, name);
    insertPlaylistEntries(db, playlist, path, name);
}

void FPlaylistDatabase::DeleteInternalPlayListFromDb(InternalPlaylistPtr playlist)
{
    if (!playlist)
        return;
    const QString name = playlist->getName();
    const QString path = playlist->getPath();
    QSqlQuery q = playlistQuery(MainDatabase(),
        QStringLiteral(
            "DELETE FROM playlists2 WHERE name=:name AND path=:path AND (type=:oldType OR type=:altType)"));
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":path"), path);
    // The type condition leaves the entry rows, which share the name and path, to the separate
    // delete below.
    bindTypes(q, playlist);
    q.exec();
    DeleteInternalPlaylistFilesFromDb(name, path);
}

// Bound to the entry type, so the record row with the same name and path stays.
void FPlaylistDatabase::DeleteInternalPlaylistFilesFromDb(const QString& name, const QString& path)
{
    QSqlQuery q = playlistQuery(MainDatabase(), kDeleteRows);
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":path"), path);
    q.bindValue(QStringLiteral(":type"), int(PLAYLIST_TYPE_TRACK_ENTRY));
    q.exec();
}

QList<QFileInfo> FPlaylistDatabase::GetPlaylistsFromFolderNotUsed()
{
    const QDir folder(dj::toUniversalSeparators(dj::get_user_directory() + u'/' + QStringLiteral("Playlist") + u'/'));
    return folder.entryInfoList({QStringLiteral("*.m3u")}, QDir::Files, QDir::Unsorted);
}

void FPlaylistDatabase::setRb(const QList<TrackPtr>& tracks, const QList<InternalPlaylistPtr>& playlists)
{
    {
        QMutexLocker locker(&m_collectionsMutex);
        m_lastRb = {tracks, playlists};
    }
    // Emitted after the lock is released, so a directly connected slot can call lastRb, which
    // takes the same mutex.
    emit rbLoaded(tracks, playlists);
}

void FPlaylistDatabase::setSeratoCrate(const QList<TrackPtr>& tracks, const QList<InternalPlaylistPtr>& playlists)
{
    {
        QMutexLocker locker(&m_collectionsMutex);
        m_lastSeratoCrate = {tracks, playlists};
    }
    emit seratocrateLoaded(tracks, playlists);
}

std::pair<QList<TrackPtr>, QList<InternalPlaylistPtr>> FPlaylistDatabase::lastRb() const
{
    QMutexLocker locker(&m_collectionsMutex);
    return m_lastRb;
}

std::pair<QList<TrackPtr>, QList<InternalPlaylistPtr>> FPlaylistDatabase::lastSeratoCrate() const
{
    QMutexLocker locker(&m_collectionsMutex);
    return m_lastSeratoCrate;
}

// Made on first use and owned by m_iTunesImporter; callers only borrow the pointer. Without a
// worker service the result is null, and the next call tries again.
ITunesImporter* FPlaylistDatabase::getITunesImporter()
{
    if (!m_iTunesImporter)
        if (const auto workers = LibraryServices::workers())
            m_iTunesImporter = workers->makeITunesImporter();
    return m_iTunesImporter.get();
}

// Expects an empty store: the records are added to whatever is there.
void FPlaylistDatabase::loadPlaylistStore()
{
    QList<InternalPlaylistPtr> records = GetPlayListsFromDb();
    // addPlaylist numbers by arrival, so this sort is what preserves the saved order. Being
    // stable, it keeps rows with equal numbers in the order they were read.
    std::stable_sort(records.begin(), records.end(), InternalPlaylist::sortInternalPlaylistByOrder);
    for (const InternalPlaylistPtr& record : std::as_const(records))
        addPlaylist(record->getPath(), record, false);
    if (!getPlaylistByFullPath(getAllSongsUnalyzedPath())) {
        auto hidden
            = InternalPlaylistPtr::create(PLAYLIST_TYPE_UNANALYZED, QStringLiteral("#"), kUnanalyzedName, QString());
        addPlaylist(hidden->getPath(), hidden, true);
    }
}

} // namespace dj::dbase
