#include "dbase/SqlConnections.h"

#include "core/sched.h"
#include "dbase/LibraryFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace dj::dbase {

namespace {

std::atomic<qint64> g_fullCheckLimit {64 * 1024 * 1024};

QMutex g_fileStateMutex;
QSet<QString> g_soundFiles;
QSet<QString> g_damagedFiles;
SqlConnections::DamageHandler g_damageHandler;

// A write-ahead log a crash left beside the file: the file alone is then not what SQLite
// reads, as the log holds the newest pages (and, after a checkpoint cut short, pages the file
// has only in part).
bool hasLog(const QString& file)
{
    return QFileInfo(file + QStringLiteral("-wal")).size() > 0;
}

// Header of an SQLite file: magic text, page size and the page count that a writer keeps
// valid. A truncated file has fewer bytes than its pages need, unless a log holds the rest.
bool headerIsSound(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    if (size == 0)
        return true;
    const QByteArray header = f.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return false;
    const auto be16 = [&](int at) { return (quint8(header[at]) << 8) | quint8(header[at + 1]); };
    const auto be32 = [&](int at) {
        return (quint32(quint8(header[at])) << 24) | (quint32(quint8(header[at + 1])) << 16)
            | (quint32(quint8(header[at + 2])) << 8) | quint32(quint8(header[at + 3]));
    };
    qint64 pageSize = be16(16);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return false;
    if (size % pageSize != 0)
        return false;
    const quint32 pageCount = be32(28);
    const bool countValid = pageCount != 0 && be32(24) == be32(92);
    return !countValid || qint64(pageCount) * pageSize <= size || hasLog(file);
}

// Opens a file for reading only, as immutable: SQLite then takes no lock and makes no
// journal or shared-memory file beside it.
void openUntouched(QSqlDatabase& db, const QString& file)
{
    db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
}

// Opens a file for reading only as SQLite opens it, the log replayed: a file a crash left
// with its log is judged by what SQLite reads, not by the file alone. Without a log it opens
// untouched, so no shared-memory file is made beside it.
void openForCheck(QSqlDatabase& db, const QString& file)
{
    if (!hasLog(file)) {
        openUntouched(db, file);
        return;
    }
    db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
}

// Left beside a file found damaged while in use, which a start-up skips the full check of
// when it is large: the next start checks it whole, so it is set aside then like any other
// damaged file rather than found again while loading and kept read-only session after session.
QString checkDueMarker(const QString& file)
{
    return file + QStringLiteral("-check");
}

bool schemaReadable(const QString& file)
{
    const QString name = QStringLiteral("probe;") + SqlConnections::threadPrefix() + file;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        openForCheck(db, file);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && q.next();
            if (ok && (QFileInfo(file).size() <= g_fullCheckLimit.load() || QFile::exists(checkDueMarker(file)))) {
                // Reads every page. Larger libraries skip it at start-up: their damage shows
                // as a corruption error while loading, which marks the file then.
                QSqlQuery check(db);
                ok = check.exec(QStringLiteral("PRAGMA quick_check(1)")) && check.next()
                    && check.value(0).toString() == QLatin1String("ok");
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// What was decided for a file in this process, if anything.
std::optional<bool> verdictOf(const QString& file)
{
    QMutexLocker lock(&g_fileStateMutex);
    if (g_soundFiles.contains(file))
        return true;
    if (g_damagedFiles.contains(file))
        return false;
    return std::nullopt;
}

// Decides once per file and process whether it may be written.
bool fileMayBeWritten(const QString& file)
{
    if (const std::optional<bool> known = verdictOf(file))
        return *known;
    // One thread decides; the others wait for its verdict (a file set aside must be moved once).
    static QMutex deciding;
    QMutexLocker decision(&deciding);
    if (const std::optional<bool> known = verdictOf(file))
        return *known;
    const bool sound = SqlConnections::looksSound(file);
    // Decided before any connection to the file is open: a damaged file goes aside, whole,
    // and a new one takes its name. Where it cannot be moved it stays as it is, read-only.
    const QString keptAs = sound ? QString() : setDamagedFileAside(file);
    if (sound || !keptAs.isEmpty())
        QFile::remove(checkDueMarker(file));
    SqlConnections::DamageHandler handler;
    {
        QMutexLocker lock(&g_fileStateMutex);
        if (sound || !keptAs.isEmpty())
            g_soundFiles.insert(file);
        if (sound)
            return true;
        if (keptAs.isEmpty()) {
            if (g_damagedFiles.contains(file))
                return false;
            g_damagedFiles.insert(file);
        }
        handler = g_damageHandler;
    }
    decision.unlock();
    if (keptAs.isEmpty())
        qWarning("library database %s is damaged; it is left untouched", qPrintable(file));
    else
        qWarning("library database %s is damaged; it was set aside as %s", qPrintable(file), qPrintable(keptAs));
    if (handler)
        handler(file, keptAs);
    return !keptAs.isEmpty();
}

} // namespace

bool SqlConnections::looksSound(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.size() == 0)
        return true;
    return headerIsSound(file) && schemaReadable(file);
}

QString SqlConnections::threadPrefix()
{
    return QString::number(quintptr(QThread::currentThreadId()), 16) + u';';
}

QString SqlConnections::connectionName(const QString& file)
{
    return threadPrefix() + file;
}

namespace {

std::atomic<const QThread*> g_watchedThread {nullptr};
std::atomic<int> g_watchedHandles {0};

// Read on every statement: the flag keeps the unobserved case to one load.
std::atomic<bool> g_observing {false};
QMutex g_observerMutex;
std::shared_ptr<const SqlConnections::StatementObserver> g_observer;

int traceStatement(unsigned, void*, void* statement, void*)
{
    if (!g_observing.load(std::memory_order_relaxed))
        return 0;
    std::shared_ptr<const SqlConnections::StatementObserver> observer;
    {
        QMutexLocker lock(&g_observerMutex);
        observer = g_observer;
    }
    if (observer && *observer)
        (*observer)(QThread::currentThread(), QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
    return 0;
}

// The checkpoints asked for by connections that checkpoint aside, run one after another on a
// helper that ends when none is left.
class Checkpoints
{
public:
    ~Checkpoints() { finish(); }

    void add(sqlite3* handle)
    {
        QMutexLocker lock(&m_mutex);
        m_handles.insert(handle);
    }
    // Called after a commit with the pages the file's log now holds.
    void grown(const QString& file, int pages)
    {
        QMutexLocker lock(&m_mutex);
        // One checkpoint per kCheckpointPages of growth; a log that got shorter restarted.
        int& asked = m_askedAt[file];
        if (pages < asked)
            asked = 0;
        if (pages < asked + SqlConnections::kCheckpointPages)
            return;
        asked = pages;
        askLocked(lock, file);
    }
    // Before a connection closes: SQLite checkpoints the whole log when the last connection to
    // a file closes, and one that checkpoints aside leaves that to the helper too, whose own
    // connection, closing last, then checkpoints and removes the log as the writer's would.
    // Returns the file to hand to closed() once the handle is closed: a helper that ran
    // before would not close last, and the log would stay.
    QString closing(sqlite3* handle)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_handles.remove(handle))
            return {};
        const char* file = sqlite3_db_filename(handle, "main");
        if (!file || !*file)
            return {};
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        return QString::fromUtf8(file);
    }
    void closed(const QString& file)
    {
        if (file.isEmpty())
            return;
        QMutexLocker lock(&m_mutex);
        m_askedAt.remove(file);
        askLocked(lock, file);
    }
    void askLocked(QMutexLocker<QMutex>& lock, const QString& file)
    {
        if (!m_waiting.contains(file))
            m_waiting.append(file);
        if (m_running)
            return;
        m_running = true;
        const std::shared_ptr<QThread> ended = std::move(m_thread);
        m_thread.reset(QThread::create([this] { run(); }));
        // The helper works for the writer: it inherits its scheduling.
        quvara::sched::startThread(m_thread.get());
        lock.unlock();
        if (ended)
            ended->wait();
    }
    void finish()
    {
        std::shared_ptr<QThread> thread;
        {
            QMutexLocker lock(&m_mutex);
            thread = m_thread;
        }
        if (thread)
            thread->wait();
    }

private:
    void run()
    {
        for (;;) {
            QString file;
            {
                QMutexLocker lock(&m_mutex);
                if (m_waiting.isEmpty()) {
                    m_running = false;
                    return;
                }
                file = m_waiting.takeFirst();
            }
            // As SQLite's own after a commit: as much as readers allow, never waiting for them.
            // A checkpoint that finds another one running is skipped; the log's next growth asks
            // again.
            if (SqlConnections::isDamaged(file))
                continue;
            // A new connection knows the file is in log mode, and opens the log, only once it
            // has read the header: until then a checkpoint finds no log and does nothing.
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                && sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK)
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            sqlite3_close(db);
        }
    }

    QMutex m_mutex;
    QSet<sqlite3*> m_handles;
    QStringList m_waiting;
    QHash<QString, int> m_askedAt;
    bool m_running = false;
    // Kept by whoever waits for it, until it has ended.
    std::shared_ptr<QThread> m_thread;
};

Checkpoints& checkpoints()
{
    static Checkpoints instance;
    return instance;
}

int logGrown(void*, sqlite3* db, const char* name, int pages)
{
    // The log starts again from its beginning only after a checkpoint that copied all of it,
    // which the helper's seldom is while the writer goes on committing: a log that has grown
    // well past the checkpoints asked for is copied by the writer itself, as SQLite would,
    // mostly from what the helper has copied already.
    if (pages >= SqlConnections::kWriterCheckpointPages) {
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    const char* file = sqlite3_db_filename(db, name);
    if (file && *file)
        checkpoints().grown(QString::fromUtf8(file), pages);
    return SQLITE_OK;
}

thread_local SqlConnections::ClosingHook t_closingHook = nullptr;

QMutex g_guardMutex;
QHash<QString, SqlConnections::RemovalGuard> g_removalGuards;

void countHandle()
{
    if (g_watchedThread.load(std::memory_order_relaxed) == QThread::currentThread())
        ++g_watchedHandles;
}

} // namespace

void SqlConnections::watchThread(const QThread* thread)
{
    g_watchedHandles = 0;
    g_watchedThread = thread;
}

int SqlConnections::watchedThreadHandles()
{
    return g_watchedHandles.load();
}

void SqlConnections::setStatementObserver(StatementObserver observer)
{
    QMutexLocker lock(&g_observerMutex);
    g_observer = observer ? std::make_shared<const StatementObserver>(std::move(observer)) : nullptr;
    g_observing = g_observer != nullptr;
}

void SqlConnections::setThreadClosingHook(ClosingHook hook)
{
    t_closingHook = hook;
}

bool SqlConnections::guardRemoval(const QString& name, RemovalGuard guard)
{
    QMutexLocker lock(&g_guardMutex);
    if (!guard) {
        g_removalGuards.remove(name);
        return true;
    }
    // An unguarded removal runs whole under the same lock: the name is either gone now or
    // every later removal finds the guard.
    if (!QSqlDatabase::contains(name))
        return false;
    g_removalGuards.insert(name, std::move(guard));
    return true;
}

sqlite3* SqlConnections::handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

QSqlDatabase SqlConnections::create(const QString& file, const QString& name, bool keepOpen)
{
    countHandle();
    const bool writable = fileMayBeWritten(file);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (writable)
        db.setDatabaseName(file);
    else
        openUntouched(db, file);
    const bool open = db.open();
    if (open && g_observing.load())
        sqlite3_trace_v2(handleOf(db), SQLITE_TRACE_STMT, &traceStatement, nullptr);
    if (open && writable) {
        // Write-ahead log with normal sync: a crash loses at most the last commits, never
        // the file, and readers on other threads do not block the save thread.
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    if (!keepOpen)
        db.close();
    return db;
}

QSqlDatabase SqlConnections::existing(const QString& name, bool open)
{
    countHandle();
    if (!QSqlDatabase::contains(name))
        return QSqlDatabase();
    QSqlDatabase db = QSqlDatabase::database(name, open);
    // A connection opened before the observer came, or reopened, is traced from here on.
    if (g_observing.load() && db.isOpen())
        sqlite3_trace_v2(handleOf(db), SQLITE_TRACE_STMT, &traceStatement, nullptr);
    return db;
}

void SqlConnections::remove(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    // Qt hands out a connection only on the thread that made it. Another (finished) thread's
    // connection is dropped as it stands: deleting its driver closes the file.
    if (name.contains(threadPrefix())) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid() && db.isOpen()) {
                if (t_closingHook)
                    t_closingHook(handleOf(db));
                const QString file = checkpoints().closing(handleOf(db));
                db.close();
                checkpoints().closed(file);
            }
        }
        QSqlDatabase::removeDatabase(name);
        return;
    }
    RemovalGuard guard;
    {
        QMutexLocker lock(&g_guardMutex);
        guard = g_removalGuards.take(name);
        if (!guard) {
            QSqlDatabase::removeDatabase(name);
            return;
        }
    }
    guard([&name] { QSqlDatabase::removeDatabase(name); });
}

void SqlConnections::removeThreadConnections()
{
    const QString prefix = threadPrefix();
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(prefix))
            remove(name);
    }
}

void SqlConnections::checkpointAside(const QSqlDatabase& db)
{
    // Replaces the connection's automatic checkpoint, which is SQLite's own log hook. A damaged
    // file's read-only connection writes nothing and is never checkpointed.
    sqlite3* handle = handleOf(db);
    if (handle && !isDamaged(fileOf(db))) {
        sqlite3_wal_hook(handle, &logGrown, nullptr);
        checkpoints().add(handle);
    }
}

void SqlConnections::finishCheckpoints()
{
    checkpoints().finish();
}

void SqlConnections::removeAll()
{
    for (const QString& name : QSqlDatabase::connectionNames())
        remove(name);
    finishCheckpoints();
}

void SqlConnections::removeMatching(const QString& text)
{
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name.contains(text, Qt::CaseInsensitive))
            remove(name);
    }
    finishCheckpoints();
}

void SqlConnections::markDamaged(const QString& file)
{
    DamageHandler handler;
    {
        QMutexLocker lock(&g_fileStateMutex);
        g_soundFiles.remove(file);
        if (g_damagedFiles.contains(file))
            return;
        g_damagedFiles.insert(file);
        handler = g_damageHandler;
    }
    qWarning("library database %s is damaged; it is left untouched", qPrintable(file));
    // Its connections are open on several threads and the session holds what it loaded from
    // it, so it is not moved now: the next start checks it whole and sets it aside.
    QFile marker(checkDueMarker(file));
    if (!marker.open(QIODevice::WriteOnly))
        qWarning("the damaged library %s could not be marked for a check at the next start", qPrintable(file));
    // Writable connections go; the next use opens the file read-only.
    removeMatching(u';' + file);
    if (handler)
        handler(file, QString());
}

void SqlConnections::setFullCheckLimit(qint64 bytes)
{
    g_fullCheckLimit = bytes;
}

bool SqlConnections::isCorruptionError(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("11") || code == QLatin1String("26");
}

QString SqlConnections::fileOf(const QSqlDatabase& db)
{
    const QString name = db.databaseName();
    if (!name.startsWith(QLatin1String("file:")))
        return name;
    QUrl url(name);
    url.setQuery(QString());
    return url.toLocalFile();
}

bool SqlConnections::isDamaged(const QString& file)
{
    QMutexLocker lock(&g_fileStateMutex);
    return g_damagedFiles.contains(file);
}

void SqlConnections::forgetFileStates()
{
    QMutexLocker lock(&g_fileStateMutex);
    g_soundFiles.clear();
    g_damagedFiles.clear();
}

void SqlConnections::setDamageHandler(DamageHandler handler)
{
    QMutexLocker lock(&g_fileStateMutex);
    g_damageHandler = std::move(handler);
}

} // namespace dj::dbase
