// A library the program finds damaged at its start: the person is told in the window, the
// damaged file stays beside the new one, and the newest backup is offered.
#include "JourneyProgram.h"
#include "JourneyWidgetsMatch.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>

namespace quvara::test {

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A backup as the shutdown leaves one: a library of one track.
bool writeBackup(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "journey-backup");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY, absolutepath TEXT)")
                && q.exec("INSERT INTO tracks (absolutepath) VALUES ('/m/kept.mp3')");
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("journey-backup");
    return ok;
}

} // namespace

TEST(JourneyLibraryDamage, ADamagedLibraryIsToldKeptAndItsBackupOffered)
{
    JourneyProgram program;
    const QString folder = program.home() + "/Documents/Quvara";
    const QByteArray damaged = QByteArray("SQLite format 3\0", 16) + QByteArray(8176, '\x13');
    ASSERT_TRUE(writeFile(folder + "/Quvara.db", damaged));
    ASSERT_TRUE(writeBackup(folder + "/backup/Quvara_back_2026_12_01.db"));
    ASSERT_TRUE(program.start()) << program.log().toStdString();

    // The first start's stems notice is modal over everything: answered as a person would.
    QString why;
    ASSERT_TRUE(program.answerFirstStartNotice(&why)) << why.toStdString();

    JourneyWidgets list;
    const JourneyWidget* text = nullptr;
    ASSERT_TRUE(program.waitUntil([&](const JourneyWidgets& now) {
        list = now;
        text = named(list, "libraryBackupOfferText");
        return text != nullptr;
    })) << "no notice of the damaged library\n" << program.log().toStdString();
    const QString shown = text->text;
    EXPECT_TRUE(shown.contains("is damaged")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Quvara_damaged_")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Quvara_back_2026_12_01.db")) << shown.toStdString();
    ASSERT_TRUE(named(list, "libraryBackupRestore"));
    const JourneyWidget* keep = named(list, "libraryBackupKeep");
    ASSERT_TRUE(keep);

    // The damaged file stands beside the new library, byte for byte.
    const QStringList kept = QDir(folder).entryList({"Quvara_damaged_*.db"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << QDir(folder).entryList().join(' ').toStdString();
    QFile keptFile(folder + "/" + kept.first());
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), damaged);
    EXPECT_FALSE(program.log().contains("left untouched")) << program.log().toStdString();

    program.click(*keep);
    EXPECT_TRUE(program.waitUntil([](const JourneyWidgets& now) { return !named(now, "libraryBackupOfferText"); }))
        << "the popup stayed after Keep New Library";
    EXPECT_FALSE(QFile::exists(folder + "/Quvara.db.restore"));
    EXPECT_TRUE(program.closeMainWindow());
    EXPECT_EQ(program.waitForExit(2 * JourneyProgram::kWaitMs), 0) << program.log().toStdString();
}

} // namespace quvara::test
