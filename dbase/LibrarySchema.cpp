/*
 * Creates the library's tables and brings older ones to the current layout in place. bringUpToDate
 * drives it: a main database whose stored version matches skips the create steps, while the check
 * of the beats columns runs in either case. Each create step probes its table first, so it can be
 * repeated. Changes that move rows run in one transaction, so a failure leaves the old table
 * standing, whereas single statements sent through exec drop their errors. Indexes must follow the
 * tables, because a rebuilt table loses its own.
 */
#include "dbase/LibrarySchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace dj::dbase::schema {

namespace {

// The record lists the column names even when the table has no rows. exists is false whenever the
// statement fails, whatever the cause, and the record is then empty.
QSqlRecord probeRecord(const QSqlDatabase& db, const QString& statement, bool* exists)
{
    QSqlQuery q(db);
    *exists = q.exec(statement);
    return q.record();
}

// True when the record has exactly these columns (names compared without case).
bool hasLayout(const QSqlRecord& record, const ColumnList& columns)
{
    // With equal counts, finding each wanted name means the sets are the same, as a table cannot
    // hold a column name twice. Order and declared types are not compared, so a change of type
    // alone triggers no rebuild.
    if (record.count() != columns.size())
        return false;
    return std::all_of(columns.begin(), columns.end(), [&](const auto& column) {
        for (int i = 0; i < record.count(); ++i) {
            if (record.fieldName(i).compare(column.first, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    });
}

// For statements whose failure may be passed over; the result is dropped. Steps that depend on
// each other go through runInTransaction instead.
void exec(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    q.exec(statement);
}

// key and group are SQL keywords and must be quoted; SQLite accepts a single-quoted word as a name
// where only a name can stand.
const char* const kAdminCreate
    = "CREATE TABLE 'tblAdmin' ('key' TEXT PRIMARY KEY  NOT NULL  UNIQUE , 'group' TEXT NOT NULL  DEFAULT GENERAL, "
      "'keyval' TEXT)";
const char* const kSamplesCreate = "CREATE TABLE samples( id     INTEGER PRIMARY KEY AUTOINCREMENT, \tsampleId         "
                                   "     CHARACTER VARYING(255) );";
const char* const kRecordingsCreate = "CREATE TABLE recordings( id     INTEGER PRIMARY KEY AUTOINCREMENT, \trecordId   "
                                      "           CHARACTER VARYING(100) "
                                      ");";
const char* const kFolderScanCreate
    = "CREATE TABLE tblFolderScan (Scan NUMERIC, FolderID INTEGER PRIMARY KEY, FolderPath TEXT, DisplayName TEXT)";
const char* const kPlaylistsCreate
    = "CREATE TABLE playlists2( \tname              CHARACTER VARYING(100), \tpath\t\t\t  CHARACTER VARYING(1024), "
      "\tdata\t\t\t  CHARACTER VARYING(1024),  order_in_list     INTEGER, \ttype              INTEGER)";
const char* const kBeatsCreate
    = "CREATE TABLE trackBeats( id                   INTEGER PRIMARY KEY AUTOINCREMENT, trackId              CHARACTER "
      "VARYING(100), beatpos              BLOB, timesignature        INTEGER, downbeat\t\t        INTEGER, grid\t\t\t  "
      "      INTEGER, auftakt              CHARACTER VARYING(25));";
const char* const kCuesCreate
    = "CREATE TABLE trackCues(id INTEGER PRIMARY KEY AUTOINCREMENT, trackId CHARACTER VARYING(100), cuename CHARACTER "
      "VARYING(100), cuenumber INTEGER, cuepos DECIMAL(5,1), loopLength DECIMAL(5,1) DEFAULT 0, cueColor INTEGER, "
      "isSavedLoop INTEGER);";
const char* const kHistoryCreate
    = "CREATE TABLE history(id                  INTEGER PRIMARY KEY AUTOINCREMENT, \ttrackId             CHARACTER "
      "VARYING(100), firstOpened         DATETIME );";

// Colour given to existing cues 1-8 when the colour column arrives.
constexpr std::pair<int, int> kDefaultCueColours[] = {{1, 0}, {2, 8}, {3, 2}, {4, 4}, {5, 3}, {6, 7}, {7, 1}, {8, 6}};

} // namespace

// Both the create statement and the layout check are built on this list. Adding or removing a
// column makes createTracksTable rebuild an existing table, but bringUpToDate gets that far in a
// main database only when the stored version differs from kDbVersion, so the two have to change
// together.
const ColumnList& trackColumns()
{
    static const ColumnList columns = {
        {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
        {"album", " CHARACTER VARYING(255)"},
        {"albumartist", "CHARACTER VARYING(255)"},
        {"artist", "CHARACTER VARYING(255)"},
        {"bitrate", "INTEGER"},
        {"comment", "CHARACTER VARYING(100)"},
        {"composer", "CHARACTER VARYING(255)"},
        {"coverimage", "CHARACTER VARYING(255)"},
        {"title", "CHARACTER VARYING(255)"},
        {"smart_advisor", "INTEGER"},
        {"bpm", "DECIMAL(5,1)"},
        {"max_val_gain", "FLOAT"},
        {"tracknumber", "INTEGER"},
        {"drive", "CHARACTER VARYING(16)"},
        {"filepath", "CHARACTER VARYING(1024)"},
        {"filename", "CHARACTER VARYING(255)"},
        {"absolutepath", "CHARACTER VARYING(1024)"},
        {"filetype", "CHARACTER VARYING(16)"},
        {"key", "INTEGER DEFAULT - 1"},
        {"genre", "CHARACTER VARYING(100)"},
        {"filesize", "INTEGER"},
        {"length", "DATETIME"},
        {"rating", "INTEGER"},
        {"filedate", "DATETIME"},
        {"year", "INTEGER"},
        {"playcount", "INTEGER"},
        {"first_played", "DATETIME"},
        {"last_played", "DATETIME"},
        {"first_seen", "DATETIME"},
        {"tags_read", "INTEGER"},
        {"waveform", "BLOB"},
        {"danceability", "FLOAT"},
        {"samplerate", "INTEGER"},
        {"stores", "CHARACTER VARYING(1024)"},
    };
    return columns;
}

// The columns {id, INTEGER} and {title, TEXT} give "CREATE TABLE tracks(id INTEGER,title TEXT);".
// The closing bracket comes with the last column, so the list must not be empty.
QString tracksCreateStatement(const ColumnList& columns)
{
    QString statement = QStringLiteral("CREATE TABLE tracks(");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        statement += columns[i].first + u' ' + columns[i].second;
        statement += i + 1 < columns.size() ? QStringLiteral(",") : QStringLiteral(");");
    }
    return statement;
}

// True as soon as the statement runs, even if it yields no row: an empty table counts as present.
bool probe(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    return q.exec(statement);
}

// All statements take effect or none does. SQLite's transactions cover CREATE, ALTER and DROP as
// well, which is what lets a table be renamed, rebuilt and dropped here without risking its rows.
bool runInTransaction(const QSqlDatabase& db, const QStringList& statements)
{
    // transaction(), commit() and rollback() are not const; the copy refers to the same
    // connection.
    QSqlDatabase handle = db;
    if (!handle.transaction())
        return false;
    for (const QString& statement : statements) {
        QSqlQuery q(handle);
        if (!q.exec(statement)) {
            // Ends the failed statement before the rollback, so that it holds nothing open on the
            // connection.
            q.finish();
            handle.rollback();
            return false;
        }
    }
    // A failed commit can leave the transaction open, so it is rolled back; the comma expression
    // then yields false.
    return handle.commit() || (handle.rollback(), false);
}

// Unlike runInTransaction, a failing statement is skipped and the others are still committed. If
// no transaction can be started, each statement commits by itself; the transaction mainly spares a
// commit per statement.
void runBatch(const QSqlDatabase& db, const QStringList& statements)
{
    QSqlDatabase handle = db;
    const bool inTransaction = handle.transaction();
    for (const QString& statement : statements) {
        QSqlQuery q(handle);
        q.exec(statement);
    }
    if (inTransaction && !handle.commit())
        handle.rollback();
}

void bringUpToDate(const QSqlDatabase& db, const ColumnList& columns, bool mainDatabase)
{
    if (mainDatabase) {
        if (!isCurrentVersion(db)) {
            createAdminTable(db);
            createSamplesTable(db);
            createRecordingsTable(db);
            createTables(db, columns);
            createIndexes(db);
            setAdminKeyValue(db, QLatin1String(kVersionKey), QLatin1String(kDbVersion), QLatin1String(kGeneralGroup));
        }
    } else if (db.isValid() && db.isOpen()) {
        // A database other than the main one gets no admin, samples or recordings table and
        // carries no version, so its tables are probed on each call.
        createTables(db, columns);
        createIndexes(db);
    }
    // Outside the version test on purpose of effect: a main database already marked current still
    // has missing beat columns added.
    checkBeatsColumns(db);
}

// A missing key, a missing tblAdmin and a null value all come back as an empty string, so callers
// cannot tell them apart.
QString adminKeyValue(const QSqlDatabase& db, const QString& key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select keyval from tblAdmin where key=:v"));
    q.bindValue(QStringLiteral(":v"), key);
    if (q.exec() && q.next())
        return q.value(0).toString();
    return QString();
}

// The group is written only when the key is new; updating an existing key leaves its group as it
// was.
void setAdminKeyValue(const QSqlDatabase& db, const QString& key, const QString& value, const QString& group)
{
    QSqlQuery count(db);
    count.prepare(QStringLiteral("SELECT count(*) FROM tblAdmin WHERE key=:key"));
    count.bindValue(QStringLiteral(":key"), key);
    const bool exists = count.exec() && count.next() && count.value(0).toString() != QLatin1String("0");
    // Releases the finished read before the write that follows on the same connection.
    count.finish();
    QSqlQuery q(db);
    if (exists) {
        q.prepare(QStringLiteral("UPDATE tblAdmin SET keyval=:val where key=:id"));
        q.bindValue(QStringLiteral(":val"), value);
        q.bindValue(QStringLiteral(":id"), key);
    } else {
        q.prepare(QStringLiteral("INSERT INTO tblAdmin ('key', 'group', 'keyval') VALUES ( :key, :group, :val)"));
        q.bindValue(QStringLiteral(":key"), key);
        q.bindValue(QStringLiteral(":group"), group);
        q.bindValue(QStringLiteral(":val"), value);
    }
    q.exec();
}

// The version is compared as exact text, not by order: a newer version in the file counts as not
// current, just as an older or missing one does.
bool isCurrentVersion(const QSqlDatabase& db)
{
    if (!probe(db, QStringLiteral("SELECT count(*) FROM tblAdmin")))
        return false;
    return adminKeyValue(db, QLatin1String(kVersionKey)) == QLatin1String(kDbVersion);
}

void createAdminTable(const QSqlDatabase& db)
{
    if (!probe(db, QStringLiteral("SELECT count(*) FROM tblAdmin")))
        exec(db, QLatin1String(kAdminCreate));
    setAdminKeyValue(db, QLatin1String(kVersionKey), QLatin1String(kDbVersion), QLatin1String(kGeneralGroup));
}

// Only a missing table is created; an existing one is left as it is, whatever its columns.
void createSamplesTable(const QSqlDatabase& db)
{
    if (!probe(db, QStringLiteral("SELECT count(*) FROM samples")))
        exec(db, QLatin1String(kSamplesCreate));
}

void createRecordingsTable(const QSqlDatabase& db)
{
    if (!probe(db, QStringLiteral("SELECT count(*) FROM recordings")))
        exec(db, QLatin1String(kRecordingsCreate));
}

void createFavoriteFolderTable(const QSqlDatabase& db)
{
    bool exists = false;
    const QSqlRecord record = probeRecord(db, QStringLiteral("SELECT * FROM tblFolderScan LIMIT 1"), &exists);
    // Any column count other than the four of kFolderScanCreate is taken to mean that DisplayName
    // is missing. Rows already there get null in it, and if the column exists after all, the ALTER
    // fails without effect.
    if (!exists)
        exec(db, QLatin1String(kFolderScanCreate));
    else if (record.count() != 4)
        exec(db, QStringLiteral("ALTER TABLE tblFolderScan ADD DisplayName TEXT"));
}

// Rebuilds the table when its set of column names differs from the list, carrying over the columns
// both have. An old table with id, title and mood against a list of id, title and year copies "id,
// title": mood is dropped and year starts out null. Since id is copied, rows keep their numbers.
bool createTracksTable(const QSqlDatabase& db, const ColumnList& columns)
{
    const QString create = tracksCreateStatement(columns);
    bool exists = false;
    const QSqlRecord record = probeRecord(db, QStringLiteral("SELECT * FROM tracks LIMIT 1"), &exists);
    if (!exists) {
        exec(db, create);
        return true;
    }
    if (hasLayout(record, columns))
        return true;

    // The old layout's column names, in its own order, that the new layout keeps.
    QStringList common;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        const bool known
            = std::any_of(columns.begin(), columns.end(), [&](const auto& column) { return column.first == name; });
        if (known)
            common << name;
    }
    // Without a shared column there would be nothing to copy and the INSERT would have an empty
    // column list, so the old table is not touched.
    if (common.isEmpty()) {
        qWarning("table tracks shares no column with the current layout; left as it is");
        return false;
    }
    const QString names = common.join(QStringLiteral(", "));
    // A leftover temptracks would block the rename, so it is dropped first. The old table's
    // indexes follow it through the rename and vanish with the last DROP; bringUpToDate calls
    // createIndexes afterwards to restore tracksIndex.
    const bool rebuilt = runInTransaction(db,
        {
            QStringLiteral("DROP TABLE IF EXISTS temptracks"),
            QStringLiteral("ALTER TABLE tracks RENAME TO temptracks"),
            create,
            QStringLiteral("INSERT INTO tracks (") + names + QStringLiteral(") SELECT ") + names
                + QStringLiteral(" FROM temptracks"),
            QStringLiteral("DROP TABLE temptracks"),
        });
    if (!rebuilt)
        qWarning("table tracks could not be rebuilt; the old table is kept");
    return rebuilt;
}

void createPlaylistsTables(const QSqlDatabase& db)
{
    if (!probe(db, QStringLiteral("SELECT count(*) FROM playlists2")))
        exec(db, QLatin1String(kPlaylistsCreate));
}

void createBeatsTable(const QSqlDatabase& db)
{
    if (!probe(db, QStringLiteral("SELECT * FROM trackBeats LIMIT 1")))
        exec(db, QLatin1String(kBeatsCreate));
}

// Missing columns are added to the existing table one by one, so cue rows stay in place and no
// copy is needed. The statements are collected first, and a table that lacks nothing starts no
// transaction.
void createCuesTable(const QSqlDatabase& db)
{
    bool exists = false;
    const QSqlRecord record = probeRecord(db, QStringLiteral("SELECT * FROM trackCues LIMIT 1"), &exists);
    if (!exists) {
        exec(db, QLatin1String(kCuesCreate));
        return;
    }
    QStringList statements;
    if (!record.contains(QStringLiteral("loopLength")))
        statements << QStringLiteral("ALTER TABLE trackCues ADD loopLength INTEGER default 0");
    const bool addColour = !record.contains(QStringLiteral("cueColor"));
    if (addColour)
        statements << QStringLiteral("ALTER TABLE trackCues ADD cueColor INTEGER DEFAULT 4");
    if (!record.contains(QStringLiteral("isSavedLoop")))
        statements << QStringLiteral("ALTER TABLE trackCues ADD isSavedLoop INTEGER default 0");
    if (statements.isEmpty())
        return;

    QSqlDatabase handle = db;
    if (!handle.transaction())
        return;
    bool ok = true;
    for (const QString& statement : statements) {
        QSqlQuery q(handle);
        // After the first failure the remaining statements are not run, and the colour step below
        // is skipped too.
        ok = ok && q.exec(statement);
    }
    // Runs only when the column is new, so colours already stored are never overwritten. The ALTER
    // gives each row 4, then cues 1 to 8 take theirs from the table: cue 2 becomes 8, while cue 9
    // keeps 4.
    if (ok && addColour) {
        QSqlQuery q(handle);
        q.prepare(QStringLiteral("UPDATE trackCues SET cueColor=:cueColor WHERE cuenumber=:cuenumber"));
        for (const auto& [number, colour] : kDefaultCueColours) {
            q.bindValue(QStringLiteral(":cueColor"), colour);
            q.bindValue(QStringLiteral(":cuenumber"), number);
            ok = ok && q.exec();
        }
    }
    // Columns and colours are committed together. Otherwise a later call would find cueColor
    // present and leave the cues at the default.
    if (!ok || !handle.commit())
        handle.rollback();
}

// createTables does not call this, so bringUpToDate alone does not create the history table.
void createHistoryTable(const QSqlDatabase& db)
{
    if (!probe(db, QStringLiteral("SELECT count(*) FROM history")))
        exec(db, QLatin1String(kHistoryCreate));
}

void createTables(const QSqlDatabase& db, const ColumnList& columns)
{
    createFavoriteFolderTable(db);
    createTracksTable(db, columns);
    createPlaylistsTables(db);
    createBeatsTable(db);
    createCuesTable(db);
}

// A unique index cannot be built over duplicate paths; the error is then dropped and the table
// goes without it. trackCuesIndex is not unique because a track may have several cues, whereas
// trackBeats holds one row per track.
void createIndexes(const QSqlDatabase& db)
{
    exec(db, QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS tracksIndex ON tracks (absolutepath ASC);"));
    exec(db, QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS trackBeatsIndex ON trackBeats (trackId ASC);"));
    exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS trackCuesIndex ON trackCues (trackId ASC);"));
}

// Copies the ids, positions and time signature into a fresh table, turning positions stored as
// text into blobs of the same bytes. downbeat, grid and auftakt are not copied and start out null,
// even where the old table had some of them, so this is for tables that checkBeatsColumns finds
// outdated.
bool recreateBeatsTable(const QSqlDatabase& db)
{
    const bool rebuilt = runInTransaction(db,
        {
            QStringLiteral("DROP TABLE IF EXISTS temporary"),
            QStringLiteral("ALTER TABLE trackBeats RENAME TO temporary;"),
            QLatin1String(kBeatsCreate),
            QStringLiteral("INSERT INTO trackBeats(id, trackId, beatpos, timesignature) select id, trackId, "
                           "CAST(beatpos as BLOB) AS beatpos, timesignature FROM temporary;"),
            QStringLiteral("DROP TABLE temporary;"),
        });
    if (rebuilt) {
        // The index went with the old table.
        exec(db, QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS trackBeatsIndex ON trackBeats (trackId ASC);"));
    }
    return rebuilt;
}

namespace {

// Gives the declared type of a column of trackBeats. The joined count is a single row, so it does
// not multiply the result. A missing table or column gives found false and an empty type. The
// column name is pasted into the SQL text, so it must be a plain fixed name.
QString beatsColumnType(const QSqlDatabase& db, const char* column, bool* found)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("select type from pragma_table_info('trackBeats') JOIN (SELECT COUNT(*) FROM "
                          "trackBeats) where name = '%1';")
               .arg(QLatin1String(column)));
    *found = q.next();
    return *found ? q.value(0).toString() : QString();
}

bool beatPositionsCurrent(const QSqlDatabase& db)
{
    bool found = false;
    // found is read only after the call has set it, as && evaluates its left side first.
    return beatsColumnType(db, "beatpos", &found) == QLatin1String("BLOB") && found;
}

bool beatColumnPresent(const QSqlDatabase& db, const char* column)
{
    bool found = false;
    beatsColumnType(db, column, &found);
    return found;
}

constexpr const char* kLaterBeatColumns[] = {"downbeat", "grid", "auftakt"};

} // namespace

void checkBeatsColumns(const QSqlDatabase& db)
{
    // When trackBeats does not exist the rebuild fails at its rename and the check ends here;
    // creating the table is left to createBeatsTable.
    if (!beatPositionsCurrent(db) && !recreateBeatsTable(db))
        return;
    // One rebuild brings all the later columns at once, so after it the remaining passes find
    // theirs present.
    for (const char* column : kLaterBeatColumns) {
        if (!beatColumnPresent(db, column) && !recreateBeatsTable(db))
            return;
    }
}

// Asks without changing anything whether tracks and trackBeats already have the layout that
// createTracksTable and checkBeatsColumns would give them. The stored version and the other tables
// are not looked at.
bool libraryTablesCurrent(const QSqlDatabase& db, const ColumnList& columns)
{
    bool exists = false;
    const QSqlRecord record = probeRecord(db, QStringLiteral("SELECT * FROM tracks LIMIT 1"), &exists);
    if (!exists || !hasLayout(record, columns) || !beatPositionsCurrent(db))
        return false;
    return std::all_of(std::begin(kLaterBeatColumns), std::end(kLaterBeatColumns),
        [&](const char* column) { return beatColumnPresent(db, column); });
}

void truncateLongTexts(const QSqlDatabase& db, const ColumnList& columns)
{
    QStringList statements;
    // SQLite does not enforce the declared lengths, so the cut is made here, at 1024 characters
    // for each text column: a comment of 1500 keeps its first 1024. Paths and the cover image are
    // left out, since a shortened path would name another file or none. The type is searched, not
    // matched from its start, because album's begins with a space.
    for (const auto& [name, type] : columns) {
        if (!type.contains(QLatin1String("CHARACTER VARYING")) || name == QLatin1String("coverimage")
            || name == QLatin1String("filepath") || name == QLatin1String("absolutepath"))
            continue;
        // Only the rows that are too long: rewriting every row on each start costs seconds.
        statements << QStringLiteral("UPDATE tracks SET %1 = SUBSTR(%1, 1, 1024) WHERE length(%1) > 1024").arg(name);
    }
    runBatch(db, statements);
}

// With both C:\a.mp3 and C:/a.mp3 stored, the backslash row is deleted; with C:\b.mp3 alone, the
// row is renamed to C:/b.mp3. The doubled backslash is one character in the SQL, and LIKE without
// ESCAPE takes it literally. filepath and drive have no unique index here, so they need no
// deletion first. A second run finds nothing left to change.
void fixBackslashIds(const QSqlDatabase& db)
{
    // Slash duplicates win over backslash rows of the same path, in every table that keys
    // rows by path, so the renames below cannot collide with a unique index.
    runBatch(db,
        {
            QStringLiteral("DELETE FROM trackBeats WHERE trackId LIKE '%\\%' AND REPLACE(trackId, '\\','/') IN (SELECT "
                           "trackId FROM trackBeats) "),
            QStringLiteral("DELETE FROM trackCues WHERE trackId LIKE '%\\%' AND REPLACE(trackId, '\\','/') IN (SELECT "
                           "trackId FROM trackCues) "),
            QStringLiteral("DELETE FROM tracks WHERE absolutepath LIKE '%\\%' AND REPLACE(absolutepath, '\\','/') IN "
                           "(SELECT absolutepath FROM tracks) "),
            QStringLiteral("UPDATE trackBeats SET trackId = REPLACE(trackId, '\\','/') WHERE trackId LIKE '%\\%'"),
            QStringLiteral("UPDATE trackCues SET trackId = REPLACE(trackId, '\\','/') WHERE trackId LIKE '%\\%'"),
            QStringLiteral("UPDATE tracks SET absolutepath = REPLACE(absolutepath, '\\', '/') WHERE absolutepath LIKE "
                           "'%\\%'"),
            QStringLiteral("UPDATE tracks SET filepath = REPLACE(filepath, '\\', '/') WHERE filepath LIKE '%\\%'"),
            QStringLiteral("UPDATE tracks SET drive = REPLACE(drive, '\\', '/') WHERE drive LIKE '%\\%'"),
        });
}

// Each table is dropped by itself, so a missing one does not stop the rest. The version goes with
// tblAdmin, which makes the next bringUpToDate on a main database create its tables again. history
// is not in the list and stays.
void dropAllTables(const QSqlDatabase& db)
{
    for (const char* table :
        {"tblAdmin", "tblFolderScan", "tracks", "playlists2", "samples", "recordings", "trackBeats", "trackCues"})
        exec(db, QStringLiteral("DROP TABLE ") + QLatin1String(table));
}

// Removes the rows but keeps the tables and tblAdmin, so the stored version stays valid. If one
// DELETE fails, for instance because its table is missing, all the rows are kept and the result is
// false.
bool emptyAllTables(const QSqlDatabase& db)
{
    return runInTransaction(db,
        {
            QStringLiteral("DELETE FROM tracks"),
            QStringLiteral("DELETE FROM playlists2"),
            QStringLiteral("DELETE FROM samples"),
            QStringLiteral("DELETE FROM recordings"),
            QStringLiteral("DELETE FROM tblFolderScan"),
            QStringLiteral("DELETE FROM trackBeats"),
            QStringLiteral("DELETE FROM trackCues"),
        });
}

} // namespace dj::dbase::schema
