#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>

class QThread;
struct sqlite3;

namespace dj::dbase {

// One SQLite connection per thread and database file. The connection name is the calling
// thread's id in lower-case hex, ";", then the file path, so a handle never crosses threads.
//
// A file that exists but is not a sound SQLite database (as SQLite reads it, a log left by a
// crash replayed) is never written to. When it is first opened it is set aside under a name
// of its own and a new file takes its place; when it cannot be moved, or when the damage
// shows only later, its connections open read-only, so every statement on it fails and the
// library stays empty. The damage is reported once per file through the damage handler.
class SqlConnections
{
public:
    static QString threadPrefix();
    static QString connectionName(const QString& file);

    // Registers and opens the calling thread's connection to a file (created when missing).
    static QSqlDatabase create(const QString& file, const QString& name, bool keepOpen);
    // The registered connection of that name, reopened when asked to; invalid when none.
    static QSqlDatabase existing(const QString& name, bool open);

    static void remove(const QString& name);
    static void removeThreadConnections();
    static void removeAll();
    // Every connection, of any thread, whose name contains the text (ignoring case).
    static void removeMatching(const QString& text);

    // The file a handle works on (a damaged file's handle names it as a read-only URI).
    static QString fileOf(const QSqlDatabase& db);
    static bool isDamaged(const QString& file);
    // A file found damaged while in use: reported, and its connections reopen read-only.
    static void markDamaged(const QString& file);
    static bool isCorruptionError(const QSqlError& error);
    // Files up to this size get a full page check when first opened (64 MB by default).
    static void setFullCheckLimit(qint64 bytes);
    // Forget what was learnt about files (tests, and switching libraries).
    static void forgetFileStates();

    // keptAs: where the damaged file was set aside; empty when it was left in place.
    using DamageHandler = std::function<void(const QString& file, const QString& keptAs)>;
    static void setDamageHandler(DamageHandler handler);

    // Counts the handles that one thread takes from now on (the GUI thread once start-up is
    // done, which must leave SQL to the library's workers); null stops counting.
    static void watchThread(const QThread* thread);
    static int watchedThreadHandles();

    // Told the thread and the text of every statement that starts on a connection this
    // registry opens or hands out from now on (which threads run SQL, for tests); null stops it.
    using StatementObserver = std::function<void(const QThread* thread, const QString& sql)>;
    static void setStatementObserver(StatementObserver observer);

    // The SQLite handle under a connection, or null.
    static sqlite3* handleOf(const QSqlDatabase& db);

    // Statements a thread keeps prepared on its own connection from one transaction to the
    // next must be finalised before the handle closes, or it cannot close and stays open for
    // good. The hook is called on the calling thread before the registry closes one of that
    // thread's connections; null removes it.
    using ClosingHook = void (*)(sqlite3* handle);
    static void setThreadClosingHook(ClosingHook hook);
    // Another thread that removes the connection name (a library switch) closes it at once,
    // even while its owner is inside a transaction: it calls the guard instead, which runs
    // remove once the owner is out of its transaction and its kept statements are finalised.
    // An empty guard is dropped. False (and nothing kept) when the name is already removed.
    using RemovalGuard = std::function<void(const std::function<void()>& remove)>;
    static bool guardRemoval(const QString& name, RemovalGuard guard);

    // From now on the connection's write-ahead log is checkpointed on a helper thread with a
    // connection of its own, once per kCheckpointPages the log grows, where SQLite would do it
    // on the writer after its commit: a checkpoint copies the log and syncs the file twice,
    // and a save thread with thousands of rows to write should not wait for that.
    static void checkpointAside(const QSqlDatabase& db);
    static constexpr int kCheckpointPages = 1000;
    // A log still this long after a commit is checkpointed by the writer.
    static constexpr int kWriterCheckpointPages = 4 * kCheckpointPages;
    // Waits for the checkpoints asked for so far (before connections go, or a file is left).
    static void finishCheckpoints();

    // True when the file is missing, empty, or readable as an SQLite database (its log
    // replayed).
    static bool looksSound(const QString& file);
};

} // namespace dj::dbase
