// Favourite folders: the browser's pinned folders, rows of tblFolderScan in the library file
// of the volume each folder lies on, cached in memory.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/SqlConnections.h"

#include <QSqlQuery>

namespace dj::dbase {

namespace {

bool byOrder(const FavoriteFolderStruct& a, const FavoriteFolderStruct& b)
{
    return a.order < b.order;
}

void queueFolders(const QList<FavoriteFolderStruct>& folders)
{
    // Without workers the change stays in the cache and is not written.
    if (const auto workers = LibraryServices::workers())
        workers->UpdateFavFoldersList(folders);
}

// The stored form: the volume folder of a removable drive's library becomes "#".
QString storedFolderPath(QString path, const QString& volume)
{
    // With volume /media/usb, /media/usb/Sets is stored as #/Sets. The test matters: replacing an
    // empty string would put a # around every character.
    if (!volume.isEmpty())
        path.replace(volume, QStringLiteral("#"));
    return path;
}

} // namespace

QList<FavoriteFolderStruct> FPlaylistDatabase::GetFavoriteFolders(bool sorted, bool reload)
{
    QMutexLocker lock(&m_favoriteFoldersMutex);
    // An empty cache counts as not loaded, so while there are no favourites each call reads the
    // databases.
    if (m_favoriteFolders.isEmpty() || reload) {
        m_favoriteFolders.clear();
        QList<FavoriteFolderStruct> rows = GetFavoriteFoldersFromDb();
        // Rows of several databases are merged, and their orders can clash, so they are renumbered
        // from 0 without gaps. Main rows A=0, B=1 and a drive row C=0 sort to A, C, B; C becomes
        // 1, B becomes 2, and these two are queued for writing.
        std::stable_sort(rows.begin(), rows.end(), byOrder);
        QList<FavoriteFolderStruct> changed;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].order != qint32(i)) {
                rows[i].order = qint32(i);
                changed.append(rows[i]);
            }
            m_favoriteFolders.insert(rows[i].path, rows[i]);
        }
        queueFolders(changed);
    }
    QList<FavoriteFolderStruct> result = m_favoriteFolders.values();
    if (sorted)
        std::stable_sort(result.begin(), result.end(), byOrder);
    return result;
}

QList<FavoriteFolderStruct> FPlaylistDatabase::GetFavoriteFoldersFromDb()
{
    QList<FavoriteFolderStruct> rows;
    QStringList folders {databaseFolder()};
    folders += driveDatabases().keys();
    for (const QString& folder : std::as_const(folders)) {
        QSqlDatabase db = getDbByPath(folder, false, true);
        // A database that cannot be opened is left out; the others are still read.
        if (!db.isValid() || !db.isOpen())
            continue;
        const bool removable = IsPathOnRemovableDrive(SqlConnections::fileOf(db));
        {
            // The query lives in its own block so that it is gone before the connection is closed
            // below.
            QSqlQuery q(db);
            if (q.exec(QStringLiteral(
                    "SELECT Scan,FolderID,FolderPath,DisplayName from tblFolderScan ORDER BY Scan ASC"))) {
                while (q.next()) {
                    FavoriteFolderStruct row;
                    row.order = q.value(0).toInt();
                    row.id = q.value(1).toLongLong();
                    row.path = q.value(2).toString();
                    row.displayName = q.value(3).toString();
                    // The reverse of storedFolderPath(): for the drive folder /media/usb, #/Sets
                    // becomes /media/usb/Sets, so the row stays valid when the drive is mounted
                    // elsewhere.
                    if (removable && row.path.startsWith(u'#'))
                        row.path = folder + row.path.mid(1);
                    rows.append(row);
                }
            }
        }
        if (removable)
            db.close();
    }
    return rows;
}

FavoriteFolderStruct FPlaylistDatabase::GetFavoriteFolderByPath(const QString& path)
{
    QMutexLocker lock(&m_favoriteFoldersMutex);
    // An unknown path gives a default-constructed entry.
    return m_favoriteFolders.value(path);
}

QString FPlaylistDatabase::AddFavoriteFolder(const QString& path, const QString& displayName)
{
    {
        // The lock ends with this block because GetFavoriteFolders() below takes the same mutex. A
        // known path gets no second row, only a new display name if it differs.
        QMutexLocker lock(&m_favoriteFoldersMutex);
        const auto it = m_favoriteFolders.find(path);
        if (it != m_favoriteFolders.end()) {
            if (it->displayName != displayName) {
                it->displayName = displayName;
                if (const auto workers = LibraryServices::workers())
                    workers->UpdateFavFoldersList(*it);
            }
            return QString::number(it->id);
        }
    }
    FavoriteFolderStruct folder;
    folder.path = path;
    folder.displayName = displayName;
    const QList<FavoriteFolderStruct> list = GetFavoriteFolders(true, false);
    // Orders run from 0 without gaps, so with 0, 1 and 2 taken the new folder gets 3.
    folder.order = list.isEmpty() ? 0 : list.last().order + 1;
    // Fills in folder.id, so it must come before the insert into the cache: later updates and
    // deletes find the row by that id. If the row could not be written the id is 0 and the folder
    // is kept in the cache only.
    AddFavoriteFolderToDb(folder);
    QMutexLocker lock(&m_favoriteFoldersMutex);
    m_favoriteFolders.insert(path, folder);
    return QString::number(folder.id);
}

void FPlaylistDatabase::AddFavoriteFolderToDb(FavoriteFolderStruct& folder)
{
    QSqlDatabase db = getDbByPath(folder.path, false, true);
    folder.id = 0;
    if (!db.isValid() || !db.isOpen())
        return;
    const bool removable = IsPathOnRemovableDrive(SqlConnections::fileOf(db));
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO tblFolderScan(Scan,FolderPath, DisplayName) values(:order, :path, :displayName)"));
        q.bindValue(QStringLiteral(":path"), storedFolderPath(folder.path, removable ? getDbMountPoint(db) : QString()));
        q.bindValue(QStringLiteral(":order"), folder.order);
        q.bindValue(QStringLiteral(":displayName"), folder.displayName);
        if (q.exec())
            folder.id = q.lastInsertId().toLongLong();
    }
    if (removable)
        db.close();
}

void FPlaylistDatabase::MoveFavoriteFolderToPosition(FavoriteFolderStruct folder, int position)
{
    QList<FavoriteFolderStruct> list = GetFavoriteFolders(true, false);
    const qsizetype c = list.indexOf(folder);
    if (c < 0)
        return;
    const qsizetype n = list.size();
    qsizetype start = c;
    // A position out of range means the end; otherwise it names the entry to land in front of. In
    // A, B, C, D, moving A to 2 gives A, B, A, C, D and then B, A, C, D, so A ends at 1. Moving D
    // to 1 gives A, D, B, C.
    if (position < 0 || position >= n) {
        list.removeAt(c);
        list.append(folder);
    } else if (c < position) {
        list.insert(position, folder);
        list.removeAt(c);
    } else {
        list.removeAt(c);
        list.insert(position, folder);
        start = position;
    }
    QList<FavoriteFolderStruct> changed;
    {
        QMutexLocker lock(&m_favoriteFoldersMutex);
        // Entries before start kept their places; of the rest, only those whose number changed are
        // written.
        for (qsizetype i = start; i < list.size(); ++i) {
            if (list[i].order != qint32(i)) {
                list[i].order = qint32(i);
                m_favoriteFolders.insert(list[i].path, list[i]);
                changed.append(list[i]);
            }
        }
    }
    queueFolders(changed);
}

void FPlaylistDatabase::RemoveFavoriteFolder(const QString& path)
{
    // Fetched before the lock, since GetFavoriteFolders() takes the same mutex.
    QList<FavoriteFolderStruct> list = GetFavoriteFolders(true, false);
    QMutexLocker lock(&m_favoriteFoldersMutex);
    const auto it = m_favoriteFolders.constFind(path);
    if (it == m_favoriteFolders.cend())
        return;
    // A copy, because the inserts below can invalidate the iterator.
    const FavoriteFolderStruct removed = it.value();
    const qsizetype j = list.indexOf(removed);
    if (j >= 0) {
        list.removeAt(j);
        QList<FavoriteFolderStruct> changed;
        // Closes the gap: with orders 0 to 3 and 1 removed, 2 becomes 1 and 3 becomes 2.
        for (qsizetype i = j; i < list.size(); ++i) {
            if (list[i].order != qint32(i)) {
                list[i].order = qint32(i);
                m_favoriteFolders.insert(list[i].path, list[i]);
                changed.append(list[i]);
            }
        }
        queueFolders(changed);
    }
    RemoveFavoriteFolderFromDb(removed);
    m_favoriteFolders.remove(path);
}

QSqlDatabase FPlaylistDatabase::favoriteDatabase(const QString& path)
{
    const QString universal = dj::toUniversalSeparators(path);
    QSqlDatabase db = getDbByPath(universal, false, true);
    // Row ids belong to one database. A folder on a drive gets no fallback, as its id could match
    // another row in the main library; other folders may fall back to that library.
    if (!driveFolderOf(universal).isEmpty())
        return db.isValid() && db.isOpen() ? db : QSqlDatabase();
    if (!db.isValid() || !db.isOpen())
        db = getDbByPath(databaseFolder(), true, true);
    return db;
}

void FPlaylistDatabase::RemoveFavoriteFolderFromDb(FavoriteFolderStruct folder)
{
    QSqlDatabase db = favoriteDatabase(folder.path);
    if (!db.isValid())
        return;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM tblFolderScan WHERE FolderId=:id"));
        q.bindValue(QStringLiteral(":id"), folder.id);
        q.exec();
    }
    if (IsPathOnRemovableDrive(SqlConnections::fileOf(db)))
        db.close();
}

void FPlaylistDatabase::UpdateFavoriteFolderToDb(QList<FavoriteFolderStruct> folders)
{
    for (const FavoriteFolderStruct& folder : std::as_const(folders)) {
        const QString universal = dj::toUniversalSeparators(folder.path);
        QSqlDatabase db = favoriteDatabase(universal);
        // A folder whose database cannot be had is skipped; the rest of the list is still saved.
        if (!db.isValid())
            continue;
        const bool removable = IsPathOnRemovableDrive(SqlConnections::fileOf(db));
        {
            QSqlQuery q(db);
            // The row is found by id alone, so name, order and path can all change.
            q.prepare(QStringLiteral("UPDATE tblFolderScan SET DisplayName=:displayname , Scan=:order,  "
                                     "FolderPath=:path WHERE FolderID=:id"));
            q.bindValue(QStringLiteral(":displayname"), folder.displayName);
            q.bindValue(QStringLiteral(":path"), storedFolderPath(universal, removable ? getDbMountPoint(db) : QString()));
            q.bindValue(QStringLiteral(":order"), folder.order);
            q.bindValue(QStringLiteral(":id"), folder.id);
            q.exec();
        }
        if (removable)
            db.close();
    }
}

} // namespace dj::dbase
