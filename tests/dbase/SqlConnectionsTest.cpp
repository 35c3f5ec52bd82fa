#include "dbase/SqlConnections.h"

#include <QCryptographicHash>
#include <QFile>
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

TEST(SqlConnectionsTest, DamagedFilesAreReportedOnceAndNeverWritten)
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
        SqlConnections::setDamageHandler([&](const QString& f) { reported << f; });

        for (int i = 0; i < 2; ++i) {
            const QString name = QString("%1-%2").arg(c.name).arg(i);
            QSqlDatabase db = SqlConnections::create(file, name, true);
            QSqlQuery q(db);
            EXPECT_FALSE(q.exec("CREATE TABLE t(x)"));
            db = QSqlDatabase();
            SqlConnections::remove(name);
        }
        SqlConnections::setDamageHandler(nullptr);
        EXPECT_EQ(reported, QStringList({file}));
        EXPECT_TRUE(SqlConnections::isDamaged(file));
        EXPECT_EQ(digest(file), before);
        EXPECT_FALSE(QFile::exists(file + "-wal"));
    }
}
