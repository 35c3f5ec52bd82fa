// Schema upkeep of FPlaylistDatabase: each operation picks the calling thread's handle and
// hands it to the schema functions.
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibrarySchema.h"

namespace dj::dbase {

// The main library goes through this thread's MainDatabase() handle and any other path through
// getDbByPath. Both get the same track columns, but only the main one passes true as the last
// argument.
void FPlaylistDatabase::CheckDatabase(const QString& path)
{
    if (isMainPath(path)) {
        schema::bringUpToDate(MainDatabase(), m_trackColumns, true);
        // Without this return the main library would also be opened by path and brought up to date
        // a second time, as if it were a secondary database.
        return;
    }
    schema::bringUpToDate(getDbByPath(path, false, true), m_trackColumns, false);
}

bool FPlaylistDatabase::checkDatabaseVersion()
{
    return schema::isCurrentVersion(MainDatabase());
}

// Unlike checkDatabaseVersion, the answer also depends on m_trackColumns.
bool FPlaylistDatabase::libraryTablesCurrent()
{
    return schema::libraryTablesCurrent(MainDatabase(), m_trackColumns);
}

void FPlaylistDatabase::createAdminTable()
{
    schema::createAdminTable(MainDatabase());
}

void FPlaylistDatabase::createSamplesTable()
{
    schema::createSamplesTable(MainDatabase());
}

void FPlaylistDatabase::createRecordingsTable()
{
    schema::createRecordingsTable(MainDatabase());
}

// QSqlDatabase is a handle, so this copy shares the caller's connection. Qt allows a connection to
// be used only on the thread that created it.
void FPlaylistDatabase::createTables(QSqlDatabase db)
{
    schema::createTables(db, m_trackColumns);
}

void FPlaylistDatabase::createFavoriteFolderTable(QSqlDatabase db)
{
    schema::createFavoriteFolderTable(db);
}

void FPlaylistDatabase::createTracksTable(QSqlDatabase db)
{
    schema::createTracksTable(db, m_trackColumns);
}

void FPlaylistDatabase::createPlaylistsTables(QSqlDatabase db)
{
    schema::createPlaylistsTables(db);
}

void FPlaylistDatabase::createBeatsTable(QSqlDatabase db)
{
    schema::createBeatsTable(db);
}

void FPlaylistDatabase::createCuesTable(QSqlDatabase db)
{
    schema::createCuesTable(db);
}

void FPlaylistDatabase::createHistoryTable(QSqlDatabase db)
{
    schema::createHistoryTable(db);
}

void FPlaylistDatabase::createindexfortable(QSqlDatabase db)
{
    schema::createIndexes(db);
}

// Writes just the version entry, in the main database. No table is altered here, so calling it
// before the schema is upgraded would record a version the tables do not have.
void FPlaylistDatabase::UpdateDatabase()
{
    SetAdminKeyValues(
        QLatin1String(schema::kVersionKey), QLatin1String(schema::kDbVersion), QLatin1String(schema::kGeneralGroup));
}

void FPlaylistDatabase::recreateBeatsTable(QSqlDatabase& db)
{
    schema::recreateBeatsTable(db);
}

QString FPlaylistDatabase::GetAdminKeyValue(const QString& key)
{
    return schema::adminKeyValue(MainDatabase(), key);
}

void FPlaylistDatabase::SetAdminKeyValues(const QString& key, const QString& value, const QString& group)
{
    schema::setAdminKeyValue(MainDatabase(), key, value, group);
}

// Shortens stored texts; the database is not resized as such.
void FPlaylistDatabase::resizeDatabase()
{
    schema::truncateLongTexts(MainDatabase(), m_trackColumns);
}

void FPlaylistDatabase::CheckAndFixTrackIdinDB(QSqlDatabase db)
{
    schema::fixBackslashIds(db);
}

// Returns no result, so a caller cannot learn of a failure here, unlike with CleanDatabase.
void FPlaylistDatabase::deleteDatabaseTables()
{
    schema::dropAllTables(MainDatabase());
}

bool FPlaylistDatabase::CleanDatabase()
{
    return schema::emptyAllTables(MainDatabase());
}

} // namespace dj::dbase
