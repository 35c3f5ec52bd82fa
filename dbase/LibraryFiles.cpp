/*
 * Copies, checks, sets aside and restores database files so that a final name never stands for a
 * half-written copy. Copies go to a temporary name beside the target and are renamed once
 * complete; SQLite files are copied through a read-only connection, other files byte by byte. A
 * restore takes two steps: requestRestore leaves a small file naming the backup, and
 * applyRequestedRestore reads it, copies the backup and swaps it in. Failures come back as false
 * or an empty path.
 */
#include "dbase/LibraryFiles.h"

#include "core/paths.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace dj::dbase {

namespace {

constexpr int kKeptToolBackups = 5;

// Qt keeps connections by name for the whole process, and adding one under a name in use replaces
// the old one. The counter keeps calls apart, even from several threads.
QString uniqueConnection(const char* role)
{
    static QAtomicInt counter;
    return QStringLiteral("quvara-%1-%2").arg(QLatin1String(role)).arg(counter.fetchAndAddRelaxed(1));
}

// Runs f on a read-only connection to the file; false when it does not open.
template<typename F> bool withReadOnlyDb(const QString& path, const char* role, F&& f)
{
    // The inner block ends the database handle before removeDatabase, which needs every handle and
    // query of the connection gone. For the same reason f must not let a query outlive its call.
    const QString connection = uniqueConnection(role);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open())
            ok = f(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// QFile::rename does not overwrite, so a target that appeared in the meantime is kept; the copy is
// then deleted and the call fails.
bool renameComplete(const QString& part, const QString& target)
{
    if (QFile::rename(part, target))
        return true;
    QFile::remove(part);
    return false;
}

// A sibling name of a library file: "<base>_<what>_<stamp>.<suffix>", first not taken.
QString siblingName(const QString& file, const QString& what)
{
    const QFileInfo info(file);
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('_') + what
        + QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString target = stem + suffix;
    // A log left under a free-looking name counts as taken too, since SQLite would pair it with
    // the file moved there. When the plain name is taken, "Quvara_damaged_<stamp>.db" is followed
    // by "Quvara_damaged_<stamp>_1.db".
    for (int n = 1; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++n)
        target = stem + QStringLiteral("_%1").arg(n) + suffix;
    return target;
}

// Renames a database with its log and shared-memory files. The log goes first: a new file
// under the old name must never find a log of the old one beside it and replay it.
bool moveDatabase(const QString& from, const QString& to)
{
    static const QLatin1String kSides[] = {QLatin1String("-wal"), QLatin1String("-shm")};
    QStringList moved;
    for (const QLatin1String side : kSides) {
        if (!QFileInfo::exists(from + side))
            continue;
        // If one side file cannot be moved, those already moved go back, so the database and its
        // log stay together under the old name.
        if (!QFile::rename(from + side, to + side)) {
            for (const QString& back : moved)
                QFile::rename(to + back, from + back);
            return false;
        }
        moved << side;
    }
    if (QFile::rename(from, to))
        return true;
    for (const QString& back : moved)
        QFile::rename(to + back, from + back);
    return false;
}

// An SQLite file that passes quick_check and has the tracks table; the problem otherwise
// (empty when it does not open).
bool holdsLibrary(const QString& path, QString* problemOut)
{
    QString problem;
    const bool ok = withReadOnlyDb(path, "check", [&](QSqlDatabase& db) {
        QSqlQuery check(db);
        // quick_check answers a single row "ok" for a sound database; otherwise its first row
        // describes a problem.
        if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next()
            || check.value(0).toString() != QLatin1String("ok")) {
            problem = QObject::tr("%1 is damaged.").arg(QDir::toNativeSeparators(path));
            return false;
        }
        QSqlQuery tracks(db);
        if (!tracks.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tracks'"))
            || !tracks.next()) {
            problem = QObject::tr("%1 holds no track library.").arg(QDir::toNativeSeparators(path));
            return false;
        }
        return true;
    });
    // The text is still empty when the connection did not open, as the check then never ran;
    // isUsableLibraryFile relies on that to tell the two cases apart.
    if (problemOut)
        *problemOut = problem;
    return ok;
}

QString restoreRequestFile(const QString& file)
{
    return file + QStringLiteral(".restore");
}

} // namespace

QString setDamagedFileAside(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return QString();
    const QString target = siblingName(file, QStringLiteral("damaged"));
    return moveDatabase(file, target) ? target : QString();
}

QString newestLibraryBackup(const QString& file)
{
    const QFileInfo info(file);
    const QString folder = dj::get_user_directory() + QStringLiteral("/backup");
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The date in the name sorts as time does: newest first.
    const QStringList names = QDir(folder).entryList(
        {info.baseName() + QStringLiteral("_back_*") + suffix}, QDir::Files, QDir::Name | QDir::Reversed);
    // A newest backup that is damaged or holds no tracks table is passed over for the next older
    // one. The header test comes first because it reads 16 bytes, while quick_check goes through
    // the database.
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (isSqliteFile(path) && holdsLibrary(path, nullptr))
            return path;
    }
    return QString();
}

bool requestRestore(const QString& file, const QString& backup)
{
    QFile request(restoreRequestFile(file));
    if (!request.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Written in the file system's own encoding and read back with decodeName, so names outside
    // ASCII survive the round trip.
    const QByteArray path = QFile::encodeName(backup);
    return request.write(path) == path.size() && request.flush();
}

bool applyRequestedRestore(const QString& file)
{
    QFile request(restoreRequestFile(file));
    if (!request.open(QIODevice::ReadOnly))
        return false;
    const QString backup = QFile::decodeName(request.readAll());
    request.close();
    const QString part = file + QStringLiteral(".restoring");
    QFile::remove(part);
    // The backup is copied in full before the present file is touched. If it is missing or cannot
    // be copied, the library stays where it is.
    bool restored = !backup.isEmpty() && QFileInfo(backup).isFile() && backupDatabase(backup, part);
    restored = restored && (!QFileInfo::exists(file) || moveDatabase(file, siblingName(file, QStringLiteral("replaced"))));
    restored = restored && QFile::rename(part, file);
    QFile::remove(part);
    // Asked once, done or not: a backup that cannot be put in place is not tried at every
    // start. A crash before this line tries it again.
    request.remove();
    return restored;
}

bool isSqliteFile(const QString& path)
{
    QFile file(path);
    // The header's 16 bytes include the closing zero, hence the explicit length. An empty or
    // shorter file compares unequal.
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

bool backupDatabase(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isFile() || QFileInfo::exists(target))
        return false;
    const QString part = target + QLatin1String(kPartSuffix);
    // VACUUM INTO refuses a file that already has content, so a remnant of an interrupted copy has
    // to go first.
    QFile::remove(part);
    const bool written = withReadOnlyDb(source, "backup", [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("VACUUM INTO ?"));
        query.addBindValue(part);
        return query.exec();
    });
    if (!written) {
        QFile::remove(part);
        return false;
    }
    return renameComplete(part, target);
}

bool copyFileComplete(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target))
        return false;
    const QString part = target + QLatin1String(kPartSuffix);
    // QFile::copy does not overwrite either, so an old partial copy would make each later attempt
    // fail.
    QFile::remove(part);
    if (!QFile::copy(source, part)) {
        QFile::remove(part);
        return false;
    }
    return renameComplete(part, target);
}

QString backupForTool(const QString& path, const QString& operation, QString* error)
{
    // Each refusal returns through this, giving an empty path and, when the caller asked for it,
    // the reason.
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return QString();
    };
    const QFileInfo source(path);
    if (!source.isFile())
        return fail(QObject::tr("%1 does not exist.").arg(QDir::toNativeSeparators(path)));
    const QString folder = dj::get_user_directory() + QStringLiteral("/backup/tools");
    if (!QDir().mkpath(folder))
        return fail(QObject::tr("The backup folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder)));
    const QString stem = source.completeBaseName() + QLatin1Char('_') + operation + QLatin1Char('_');
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HHmmss"));
    QString target = folder + QLatin1Char('/') + stem + stamp + suffix;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = folder + QLatin1Char('/') + stem + stamp + QStringLiteral("_%1").arg(n) + suffix;
    // A plain copy of an SQLite file would miss what is still in its write-ahead log, so only
    // other files are copied that way.
    const bool ok = isSqliteFile(path) ? backupDatabase(path, target) : copyFileComplete(path, target);
    if (!ok)
        return fail(QObject::tr("The backup of %1 could not be written to %2.")
                        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder)));
    // Oldest first by name: the stamp sorts as time does.
    QStringList backups = QDir(folder).entryList({stem + QLatin1Char('*') + suffix}, QDir::Files, QDir::Name);
    // Matters for a source without a suffix: the pattern then ends in "*" and also matches partial
    // copies, which must not count towards the limit.
    backups.removeIf([](const QString& name) { return name.endsWith(QLatin1String(kPartSuffix)); });
    // Runs after the new backup is complete, so a failed one costs no older backup. With six names
    // in the list the first, the oldest, is removed.
    while (backups.size() > kKeptToolBackups)
        QFile::remove(folder + QLatin1Char('/') + backups.takeFirst());
    return target;
}

QString backupBeside(const QString& path)
{
    const QFileInfo source(path);
    if (!source.isFile())
        return QString();
    const QString base = source.absolutePath() + QLatin1Char('/') + source.completeBaseName();
    // The original suffix is dropped: "Quvara.db" gives "Quvara.back", then "Quvara_1.back".
    QString target = base + QStringLiteral(".back");
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = base + QStringLiteral("_%1.back").arg(n);
    const bool ok = isSqliteFile(path) ? backupDatabase(path, target) : copyFileComplete(path, target);
    return ok ? target : QString();
}

bool isUsableLibraryFile(const QString& path, QString* reason)
{
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QFileInfo file(path);
    // The cheap tests come first: the exact name, then the header, and the database is opened only
    // for a file that passes both.
    if (file.fileName() != QLatin1String("Quvara.db"))
        return refuse(QObject::tr("A library file is named \"Quvara.db\"."));
    if (!file.isFile() || !isSqliteFile(path))
        return refuse(QObject::tr("%1 is not a library database.").arg(QDir::toNativeSeparators(path)));
    QString problem;
    const bool ok = holdsLibrary(path, &problem);
    if (!ok)
        return refuse(problem.isEmpty() ? QObject::tr("%1 cannot be opened.").arg(QDir::toNativeSeparators(path)) : problem);
    return true;
}

} // namespace dj::dbase
