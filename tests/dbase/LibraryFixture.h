#pragma once

// A library database in the test's private HOME, with mounted volumes that the test
// chooses, torn down through the program's own shutdown path.
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibrarySchema.h"
#include "dbase/SqlConnections.h"
#include "platform/system/VolumeProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quvara::test {

struct FakeVolume
{
    QString folder; // without a trailing "/"
    int type = 1;
    bool readOnly = false;
};

class FakeVolumes : public quvara::platform::VolumeProvider
{
public:
    QList<FakeVolume> volumes;
    QStringList mountedVolumes() const override
    {
        QStringList folders;
        for (const FakeVolume& v : volumes)
            folders << v.folder;
        return folders;
    }
    const FakeVolume* find(const QString& path) const
    {
        const FakeVolume* best = nullptr;
        for (const FakeVolume& v : volumes) {
            if ((path == v.folder || path.startsWith(v.folder + "/"))
                && (!best || v.folder.size() > best->folder.size()))
                best = &v;
        }
        return best;
    }
    int driveType(const QString& path) const override
    {
        if (!QFileInfo::exists(path))
            return -1;
        const FakeVolume* v = find(path);
        return v ? v->type : 0;
    }
    bool isReadOnly(const QString& path) const override
    {
        const FakeVolume* v = find(path);
        return !QFileInfo::exists(path) || (v && v->readOnly);
    }
};

class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dj::dbase::SqlConnections::forgetFileStates();
        m_volumes = std::make_shared<FakeVolumes>();
        quvara::platform::VolumeProvider::setInstance(m_volumes);
        QDir().mkpath(musicFolder());
    }
    void TearDown() override
    {
        if (m_db)
            m_db->Cleanup(nullptr, nullptr);
        m_db = nullptr;
        quvara::platform::VolumeProvider::setInstance(nullptr);
    }

    dj::dbase::FPlaylistDatabase* db()
    {
        if (!m_db)
            m_db = dj::dbase::FPlaylistDatabase::getInstance();
        return m_db;
    }
    // Shut down and start again, as a new session would.
    void restart()
    {
        if (m_db)
            m_db->Cleanup(nullptr, nullptr);
        m_db = nullptr;
        dj::dbase::SqlConnections::forgetFileStates();
    }

    static QString musicFolder() { return QDir::homePath() + "/Music/lib"; }
    static QString mainFile() { return QDir::homePath() + "/Documents/Quvara/Quvara.db"; }

    // An existing audio file (contents do not matter to the library).
    static QString makeFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("RIFF");
        return path;
    }

    // Runs one disabled test of this executable as a child process with a variable set;
    // false when it did not start.
    static bool startChildTest(QProcess& child, const QString& test, const QString& variable, const QString& value)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(variable, value);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=" + test});
        return child.waitForStarted(10000);
    }

    // A library file of the current schema in a folder of its own, for a child to work on.
    static bool makeLibraryIn(const QString& folder)
    {
        bool opened = false;
        {
            QSqlDatabase handle = QSqlDatabase::addDatabase("QSQLITE", "kill-setup");
            handle.setDatabaseName(folder + "/Quvara.db");
            opened = handle.open();
            if (opened)
                dj::dbase::schema::bringUpToDate(handle, dj::dbase::schema::trackColumns(), true);
            handle.close();
        }
        QSqlDatabase::removeDatabase("kill-setup");
        return opened;
    }
    // The folder of the HOME a child is killed in, with a new library; empty when it could
    // not be made.
    static QString makeKilledLibrary()
    {
        const QString folder = QDir::homePath() + "/killed";
        return QDir().mkpath(folder) && makeLibraryIn(folder) ? folder : QString();
    }

    QStringList column(QSqlDatabase handle, const QString& statement)
    {
        QStringList values;
        QSqlQuery q(handle);
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
        while (q.next())
            values << q.value(0).toString();
        return values;
    }
    QStringList column(const QString& statement) { return column(db()->MainDatabase(), statement); }

    std::shared_ptr<FakeVolumes> m_volumes;
    dj::dbase::FPlaylistDatabase* m_db = nullptr;
};

} // namespace quvara::test
