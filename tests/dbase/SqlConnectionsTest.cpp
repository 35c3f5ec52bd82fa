#include "dbase/SqlConnections.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using dj::dbase::SqlConnections;

namespace {

QByteArray digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(SqlConnectionsTest, NamesAreMadeOfThreadIdAndFile)
{
    const QString file = "/tmp/x/Quvara.db";
    const QString here = SqlConnections::connectionName(file);
    EXPECT_EQ(SqlConnections::connectionName(file), here);
    EXPECT_TRUE(here.endsWith(";" + file));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]+;").match(here).hasMatch());

    QString there;
    std::unique_ptr<QThread> thread(QThread::create([&] { there = SqlConnections::connectionName(file); }));
    thread->start();
    thread->wait();
    EXPECT_NE(there, here);
    EXPECT_TRUE(there.endsWith(";" + file));
}

TEST(SqlConnectionsTest, DamagedFilesAreSetAsideWholeAndReportedOnce)
{
    QTemporaryDir dir;
    // A good database cut short, and a file that never was one.
    const QString good = dir.path() + "/good.db";
    {
        SqlConnections::forgetFileStates();
        QSqlDatabase db = SqlConnections::create(good, "setup", true);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE tracks(absolutepath TEXT, pad BLOB)"));
        q.prepare("INSERT INTO tracks VALUES ('/m/a.mp3', :pad)");
        q.bindValue(":pad", QByteArray(20000, 'p'));
        ASSERT_TRUE(q.exec());
        q.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    SqlConnections::remove("setup");
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = goodFile.readAll();
    goodFile.close();

    struct Case
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", goodBytes.left(goodBytes.size() / 2)},
        {"garbage", QByteArray(8192, '\x5a')},
        {"text", QByteArray("not a database at all\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SqlConnections::forgetFileStates();
        const QString file = dir.path() + "/" + c.name + ".db";
        writeFile(file, c.bytes);
        const QByteArray before = digest(file);
        QStringList reported;
        QString keptAs;
        SqlConnections::setDamageHandler([&](const QString& f, const QString& kept) {
            reported << f;
            keptAs = kept;
        });

        // Two threads open it at once: one of them moves it, once.
        std::unique_ptr<QThread> other(QThread::create([&] {
            SqlConnections::create(file, "other", false);
            SqlConnections::removeThreadConnections();
            QSqlDatabase::removeDatabase("other");
        }));
        other->start();
        for (int i = 0; i < 2; ++i) {
            const QString name = QString("%1-%2").arg(c.name).arg(i);
            QSqlDatabase db = SqlConnections::create(file, name, true);
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QString("CREATE TABLE IF NOT EXISTS t%1(x)").arg(i)));
            db = QSqlDatabase();
            SqlConnections::remove(name);
        }
        other->wait();
        SqlConnections::setDamageHandler(nullptr);
        EXPECT_EQ(reported, QStringList({file}));
        EXPECT_FALSE(SqlConnections::isDamaged(file));
        EXPECT_EQ(digest(keptAs), before);
        EXPECT_EQ(QFileInfo(keptAs).absolutePath(), dir.path());
        EXPECT_TRUE(QFileInfo(keptAs).fileName().startsWith(QString(c.name) + "_damaged_"))
            << keptAs.toStdString();
        EXPECT_TRUE(SqlConnections::looksSound(file));
    }
}

// A connection to a new file of one table, its log checkpointed aside.
struct AsideWriter
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/Quvara.db";
    const QString name = SqlConnections::connectionName(file);
    QSqlDatabase db;

    AsideWriter()
    {
        SqlConnections::forgetFileStates();
        db = SqlConnections::create(file, name, true);
        QSqlQuery(db).exec("CREATE TABLE rows(id INTEGER PRIMARY KEY, pad BLOB)");
    }
    // One transaction of count rows of the given size.
    bool write(int count, int bytes)
    {
        if (!db.transaction())
            return false;
        SqlConnections::checkpointAside(db);
        QSqlQuery q(db);
        q.prepare("INSERT INTO rows(pad) VALUES (:pad)");
        for (int i = 0; i < count; ++i) {
            q.bindValue(":pad", QByteArray(bytes, char('a' + i % 26)));
            if (!q.exec())
                return false;
        }
        return db.commit();
    }
    void close()
    {
        db = QSqlDatabase();
        SqlConnections::remove(name);
        SqlConnections::finishCheckpoints();
    }
};

// A writer that checkpoints aside leaves its checkpoints to a helper: the log is still copied
// into the file while the writer goes on, and when the writer's connection goes, the helper's
// closing checkpoint removes the log, with every row in the file.
TEST(SqlConnectionsTest, CheckpointsAsideCopyTheLogAndRemoveItAtTheEnd)
{
    AsideWriter writer;
    ASSERT_TRUE(writer.db.isOpen());
    // Three times the pages after which a checkpoint is asked for, in transactions of 100 rows.
    constexpr int kRows = 3 * SqlConnections::kCheckpointPages;
    for (int first = 0; first < kRows; first += 100)
        ASSERT_TRUE(writer.write(100, 4000));
    SqlConnections::finishCheckpoints();
    // The writer's connection is still open: only a checkpoint put the rows in the file.
    const QString file = writer.file;
    EXPECT_GT(QFileInfo(file).size(), qint64(kRows) * 4000 / 2) << "file bytes " << QFileInfo(file).size();
    writer.close();
    EXPECT_FALSE(QFileInfo::exists(file + "-wal"));
    EXPECT_GE(QFileInfo(file).size(), qint64(kRows) * 4000);
    QSqlDatabase check = SqlConnections::create(file, "check", true);
    QSqlQuery count(check);
    ASSERT_TRUE(count.exec("SELECT COUNT(*) FROM rows") && count.next());
    EXPECT_EQ(count.value(0).toInt(), kRows);
    count = QSqlQuery();
    check = QSqlDatabase();
    SqlConnections::remove("check");
}

// A writer that never pauses leaves the helper no moment to copy the whole log, and the log
// starts again from its beginning only after such a copy: the writer copies a log grown far
// past its checkpoints itself, so the log's file stays bounded.
TEST(SqlConnectionsTest, ALogCheckpointedAsideStaysBoundedUnderUnbrokenWrites)
{
    AsideWriter writer;
    ASSERT_TRUE(writer.db.isOpen());
    // Six times the writer's own threshold, a few pages a commit: without the writer's own
    // checkpoints the log holds nearly all of it at the end.
    constexpr int kCommits = 6 * SqlConnections::kWriterCheckpointPages / 4;
    constexpr qint64 kBytes = 12000;
    qint64 longest = 0;
    for (int i = 0; i < kCommits; ++i) {
        ASSERT_TRUE(writer.write(1, int(kBytes)));
        longest = std::max(longest, QFileInfo(writer.file + "-wal").size());
    }
    // A log that never started again holds more than the rows' bytes (about 20 KB of pages a
    // commit); one the writer copies holds a few thousand pages, more while a slow helper
    // holds the checkpoint on a busy machine.
    EXPECT_LT(longest, kCommits * kBytes) << "log bytes " << longest;
    writer.close();
}
