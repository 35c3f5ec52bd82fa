#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <utility>

namespace dj::dbase {

// The tables of a library database file and how an older file is brought up to date.
// Every function works on the handle it is given (the calling thread's connection).
// Rebuilds run in one transaction each: the old table goes only once its rows are copied.
namespace schema {

inline constexpr const char* kDbVersion = "0.06";
inline constexpr const char* kVersionKey = "DB_VERSION";
inline constexpr const char* kGeneralGroup = "GENERAL";

using ColumnList = QList<std::pair<QString, QString>>;

// The 34 columns of table tracks with their SQL types, in table order.
const ColumnList& trackColumns();
QString tracksCreateStatement(const ColumnList& columns);

// True when the probe statement runs (the table exists).
bool probe(const QSqlDatabase& db, const QString& statement);

QString adminKeyValue(const QSqlDatabase& db, const QString& key);
void setAdminKeyValue(const QSqlDatabase& db, const QString& key, const QString& value, const QString& group);
bool isCurrentVersion(const QSqlDatabase& db);

void createAdminTable(const QSqlDatabase& db);
void createSamplesTable(const QSqlDatabase& db);
void createRecordingsTable(const QSqlDatabase& db);
void createFavoriteFolderTable(const QSqlDatabase& db);
// False when an out-of-date tracks table could not be rebuilt (it is then left as it was).
bool createTracksTable(const QSqlDatabase& db, const ColumnList& columns);
void createPlaylistsTables(const QSqlDatabase& db);
void createBeatsTable(const QSqlDatabase& db);
void createCuesTable(const QSqlDatabase& db);
void createHistoryTable(const QSqlDatabase& db);
void createTables(const QSqlDatabase& db, const ColumnList& columns);
void createIndexes(const QSqlDatabase& db);
bool recreateBeatsTable(const QSqlDatabase& db);
// The four column checks of trackBeats, rebuilding it when one fails.
void checkBeatsColumns(const QSqlDatabase& db);
// False when a check of the file would rebuild a table: tracks is missing or not of the
// current layout, or trackBeats fails one of its column checks.
bool libraryTablesCurrent(const QSqlDatabase& db, const ColumnList& columns);

void truncateLongTexts(const QSqlDatabase& db, const ColumnList& columns);
void fixBackslashIds(const QSqlDatabase& db);
void dropAllTables(const QSqlDatabase& db);
// The seven deletions of a clean, all or none.
bool emptyAllTables(const QSqlDatabase& db);

// Runs the statements in one transaction; rolls back and returns false at the first that
// fails. The schema changes of SQLite are transactional, so a failed rebuild changes nothing.
bool runInTransaction(const QSqlDatabase& db, const QStringList& statements);
// Runs every statement in one transaction, each on its own: one that fails is passed over.
void runBatch(const QSqlDatabase& db, const QStringList& statements);

// The whole check of one file: the main database is brought to the current version (tables,
// indexes, version row) unless it already is; a drive database gets its tables and indexes.
// Both get the trackBeats column checks.
void bringUpToDate(const QSqlDatabase& db, const ColumnList& columns, bool mainDatabase);

} // namespace schema
} // namespace dj::dbase
