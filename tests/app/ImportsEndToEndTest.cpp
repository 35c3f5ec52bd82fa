// Other programs' libraries through the program's own registration: a rekordbox collection
// exported from a real library and read back through the browser's refresh, and Serato crates
// under the music folder read through the tree's import entry, into a real Quvara.db.
#include "app/ImportReaders.h"
#include "browser/BrowserFixture.h"
#include "browser/ExplorerTreeView.h"
#include "browser/browser_view.h"
#include "core/FileUtils.h"
#include "core/global_settings.h"
#include "dbase/import/RekordboxThread.h"
#include "dbase/import/SeratoFiles.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"
#include "support/AudioFileFixture.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

class ImportsEndToEnd : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        dj::main::installImports();
        db()->LoadDatabase(mainFile());
        db()->LoadTracksFromDb(nullptr, nullptr);
        qRegisterMetaType<QList<TrackPtr>>();
        qRegisterMetaType<QList<InternalPlaylistPtr>>();
    }
    void TearDown() override
    {
        dj::view::ExplorerTreeView::rekordboxThreadFactory() = nullptr;
        dj::view::ExplorerTreeView::crateThreadFactory() = nullptr;
        dj::global_settings.browser.update([](dj::cfg_browser& b) { b.rbPath.clear(); });
        BrowserFixture::TearDown();
        LibraryServices::setWorkers(nullptr);
    }
    // An MP3 file, with a cue marker tag in front when cue is given.
    static QString mp3(const QString& path, const SeratoCue* cue = nullptr)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!writeAudioFile(path, AudioFileKind::Mp3, 0.5))
            return {};
        if (cue) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QByteArray audio = file.readAll();
            file.close();
            writeBytes(path, id3Tag(geobFrame(markersObject(cueEntry(*cue)), 3), 3) + audio);
        }
        return path;
    }
};

TEST_F(ImportsEndToEnd, CollectionsOfOtherProgramsReachTheTreeAndTheLibrary)
{
    if (!canEncode(AudioFileKind::Mp3))
        GTEST_SKIP() << "no MP3 encoder in this FFmpeg build";
    // 20 library tracks, 4 of them with cue markers of the other program.
    QStringList paths;
    for (int i = 0; i < 20; ++i) {
        const SeratoCue cue {i % 4, quint32(1000 * (i + 1)), QByteArray("\xCC\x00\x00", 3), "S"};
        const QString path = mp3(musicFolder() + QString("/t%1.mp3").arg(i, 2, 10, QChar('0')), i < 4 ? &cue : nullptr);
        ASSERT_FALSE(path.isEmpty());
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColTitle, QString("T%1").arg(i));
        db()->m_allTracksInsert(track->getTag(ColAbsolutePath), track);
        db()->UpdateTracksToSave(track);
        paths << track->getTag(ColAbsolutePath);
    }
    for (const auto& [name, from] : {std::pair {"One", 0}, std::pair {"Two", 5}, std::pair {"Three", 10}}) {
        auto list = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#/Sets", name, QString());
        list->SetTracks(paths.mid(from, 5));
        db()->SaveInternalPlayListToDb(list);
    }
    db()->SaveInternalPlayListToDb(InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, "#", "Sets", QString()));

    const QString collection = QDir::homePath() + "/collection.xml";
    {
        RekordboxThread exporter(nullptr, collection, true);
        exporter.start();
        ASSERT_TRUE(exporter.wait(60000));
    }
    dj::global_settings.browser.update([&](dj::cfg_browser& b) { b.rbPath = collection; });
    auto panel = std::make_unique<dj::view::browser_view>(nullptr, "default;Roboto,9,-1,5,50,0,0,0,0,0;#000000");

    // The panel's refresh reads the file through the registered reader.
    QSignalSpy rb(db(), &FPlaylistDatabase::rbLoaded);
    emit panel->tree()->refreshRb();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rb.isEmpty(); }, 60000));
    EXPECT_EQ(rb.first().at(0).value<QList<TrackPtr>>().size(), 20);
    BrowserTreeItem* rbNode = panel->tree()->browserModel()->GetBrowserItemForCategory(CAT_REKORDBOX);
    ASSERT_TRUE(rbNode);
    rbNode->populate(true);
    // The node may take the collection through its own queued copy of the signal.
    (void)QTest::qWaitFor([&] { return rbNode->ChildrenCount() >= 2; }, 10000);
    QStringList rbNames;
    for (const BrowserTreeItem* child : rbNode->getChildren())
        rbNames << child->m_displayName;
    EXPECT_EQ(rbNames.size(), 2) << rbNames.join(", ").toStdString(); // all tracks and the folder
    ASSERT_EQ(rbNode->ChildrenCount(), 2);
    EXPECT_EQ(rbNode->child(1)->ChildrenCount(), 3);

    // Crates under the music folder: library tracks and two the library does not know.
    const QString crates = FileUtils::getMusicDir() + "/_Serato_/Subcrates";
    QDir().mkpath(crates);
    const SeratoCue newCue {2, 5000, QByteArray("\x00\x00\xCC", 3), "New"};
    const QString unknownCued = mp3(QDir::homePath() + "/Elsewhere/new.mp3", &newCue);
    const QString unknown = mp3(QDir::homePath() + "/Elsewhere/plain.mp3");
    QStringList entries;
    for (const QString& p : paths.mid(0, 6))
        entries << p.mid(1);
    ASSERT_TRUE(writeBytes(crates + "/Warm.crate", crateFile(entries)));
    ASSERT_TRUE(writeBytes(crates + "/Peak.crate", crateFile({unknownCued.mid(1), unknown.mid(1), paths[19].mid(1)})));
    QSignalSpy serato(db(), &FPlaylistDatabase::seratocrateLoaded);
    panel->tree()->importSeratoCrate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !serato.isEmpty(); }, 60000));
    QStringList crateNames;
    for (const InternalPlaylistPtr& crate : serato.first().at(1).value<QList<InternalPlaylistPtr>>())
        crateNames << crate->getName();
    crateNames.sort();
    // The Serato node lists the crates; the library keeps the records the import gave cues.
    BrowserTreeItem* seratoNode = panel->tree()->browserModel()->GetBrowserItemForCategory(CAT_SERATO);
    ASSERT_TRUE(seratoNode);
    seratoNode->populate(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(seratoNode->ChildrenCount(), 3); // all tracks and the two crates
    EXPECT_EQ(crateNames, (QStringList {"Peak", "Warm"}));
    EXPECT_TRUE(db()->m_allTracksContains(unknownCued));
    EXPECT_TRUE(db()->m_allTracksContains(unknown));
    EXPECT_EQ(db()->m_allTracksValue(paths[1])->getTrackCuePoints().size(), 1);
    EXPECT_TRUE(db()->m_allTracksValue(paths[5])->getTrackCuePoints().isEmpty());
    panel.reset();

    // Stored once the save queue has drained.
    db()->Cleanup([](int, void*) { return true; }, nullptr);
    m_db = nullptr;
    restart();
    const QStringList cued = LibraryFixture::column("SELECT DISTINCT trackId FROM trackCues ORDER BY trackId");
    EXPECT_EQ(cued.size(), 5) << cued.join(", ").toStdString();
    EXPECT_EQ(LibraryFixture::column("PRAGMA integrity_check"), QStringList {"ok"});
}

} // namespace
