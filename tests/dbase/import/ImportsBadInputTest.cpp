// Seeded mutations of every foreign file the readers take: each read ends, and a read that
// fails changes nothing.
#include "SeratoFiles.h"
#include "ImportLibraryFixture.h"
#include "dbase/import/ITunesImporter.h"
#include "dbase/import/ImportLimits.h"
#include "dbase/import/ImportWorkers.h"
#include "dbase/import/RekordboxThread.h"
#include "dbase/import/SeratoCrateThread.h"
#include "support/Mutations.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <iostream>
#include <random>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

// Rounds per test, not reads: the crate test mutates two files a round, and the iTunes test reads
// the intact file again after each mutation the worker accepted.
constexpr int kMutations = 200;

class ImportsBadInput : public ImportLibraryFixture
{
protected:
    void SetUp() override
    {
        ImportLibraryFixture::SetUp();
        // Started once the library is loaded, so the time printed covers the test body and not the
        // set-up.
        m_timer.start();
    }
    void TearDown() override
    {
        // The time is only printed; no check fails on it.
        std::cout << "[ measured ] " << kMutations << " mutations in " << m_timer.elapsed()
                  << " ms (bound: a few seconds per format)" << std::endl;
        ImportLibraryFixture::TearDown();
    }
    QString file(const QString& name) const { return QDir::homePath() + "/" + name; }
    // The fixed seed gives each test the same start whichever tests ran before it. The generator
    // carries on from round to round, so to see mutation 57 again the loop has to run from 0.
    std::mt19937 m_random {20261218};
    QElapsedTimer m_timer;
};

TEST_F(ImportsBadInput, ITunesPlistMutations)
{
    QString xml = "<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"><plist version=\"1.0\"><dict><key>Tracks</key><dict>";
    // The first arg fills every %1 and the second the %2, so track 6 gets ID 6, /m/t6.mp3 and a
    // rating of 120.
    for (int i = 1; i <= 6; ++i)
        xml += QString("<key>%1</key><dict><key>Track ID</key><integer>%1</integer><key>Name</key><string>T%1</string>"
                       "<key>Rating</key><integer>%2</integer><key>Location</key><string>file:///m/t%1.mp3</string></dict>")
                   .arg(i)
                   .arg(i * 20);
    xml += "</dict><key>Playlists</key><array>";
    for (int p = 1; p <= 2; ++p)
        xml += QString("<dict><key>Name</key><string>P%1</string><key>Playlist Persistent ID</key><string>A%1</string>"
                       "<key>Playlist Items</key><array><dict><key>Track ID</key><integer>%1</integer></dict></array></dict>")
                   .arg(p);
    xml += "</array></dict></plist>";
    const QByteArray original = xml.toUtf8();

    // The worker straight, as the importer runs it for a chosen file.
    ItunesLibrary library;
    // Returns whether the worker ended without an error. The wait is an EXPECT because a fatal
    // ASSERT cannot be used in a lambda that returns a value.
    const auto runOnce = [&](const QByteArray& bytes) {
        const QString path = file("m.xml");
        writeBytes(path, bytes);
        ITunesImporterWorker worker(&library, true);
        worker.setPath(path);
        worker.start();
        EXPECT_TRUE(worker.wait(20000));
        return !worker.hasError();
    };
    // The keys are sorted so that the container's own order cannot make two equal libraries
    // differ; the playlist order is compared as it stands.
    const auto state = [&] {
        QMutexLocker locker(&library.lock);
        QStringList keys = library.tracks.keys();
        keys.sort();
        return std::make_pair(keys, library.playlistOrder);
    };
    ASSERT_TRUE(runOnce(original));
    const auto whole = state();
    ASSERT_EQ(whole.first.size(), 6);
    for (int i = 0; i < kMutations; ++i) {
        if (!runOnce(mutate(original, m_random))) {
            EXPECT_EQ(state(), whole) << "mutation " << i;
        } else {
            // An accepted mutation may have changed the library, so the intact file is read again:
            // the next failed read is compared with the whole state.
            ASSERT_TRUE(runOnce(original));
        }
    }
}

TEST_F(ImportsBadInput, RekordboxCollectionMutations)
{
    // Playlist P names its track by location and Q by TrackID, so both kinds of key get mutated.
    const QByteArray original = R"(<?xml version="1.0" encoding="UTF-8"?>
<DJ_PLAYLISTS Version="1.0.0"><PRODUCT Name="x" Version="1" Company="y"/><COLLECTION Entries="2">
<TRACK TrackID="1" Name="A" Location="file://localhost/m/a.mp3" SampleRate="44100" Rating="153" Tonality="8A">
<POSITION_MARK Name="c" Type="0" Start="1.5" Num="0" Red="0" Green="0" Blue="255"/><TEMPO Inizio="0.1" Bpm="128"/></TRACK>
<TRACK TrackID="2" Name="B" Location="file://localhost/m/b%20c.mp3"/></COLLECTION>
<PLAYLISTS><NODE Type="0" Name="ROOT" Count="1"><NODE Type="0" Name="F"><NODE Type="1" Name="P" KeyType="1" Entries="1">
<TRACK Key="file://localhost/m/a.mp3"/></NODE><NODE Type="1" Name="Q" KeyType="0"><TRACK Key="2"/></NODE></NODE></NODE></PLAYLISTS>
</DJ_PLAYLISTS>)";
    // A spy records in the thread that emits, so both counts can be read straight after wait()
    // without running the event loop.
    QSignalSpy loaded(db(), &FPlaylistDatabase::rbLoaded);
    for (int i = 0; i < kMutations; ++i) {
        const QString path = file("rb.xml");
        writeBytes(path, mutate(original, m_random));
        RekordboxThread thread(nullptr, path, false);
        QSignalSpy finished(&thread, &RekordboxThread::jobFinished);
        // This spy outlives the rounds, so its count is taken first: after three good reads it
        // holds 3, and a fourth must make it 4 while a failed one leaves it at 3.
        const qsizetype handed = loaded.size();
        thread.start();
        ASSERT_TRUE(thread.wait(20000)) << "mutation " << i;
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(loaded.size(), handed + (finished.first().first().toBool() ? 1 : 0)) << "mutation " << i;
    }
}

TEST_F(ImportsBadInput, CrateAndMarkerTagMutations)
{
    const QByteArray crate = crateFile({"m/a.mp3", "m/\u00e9t\u00e9.mp3", "m/c.mp3"});
    // The colours are given with their length, as a zero byte would otherwise end them early: the
    // second would come out empty.
    const QByteArray tagged = markersFile({{0, 10000, QByteArray("\xCC\x00\x00", 3), "Intro"},
        {1, 20000, QByteArray("\x00\x00\xCC", 3), "Drop"}});
    const QString cratePath = file("m.crate");
    const QString mp3 = file("m.mp3");
    for (int i = 0; i < kMutations; ++i) {
        writeBytes(cratePath, mutate(crate, m_random));
        QList<QString> paths;
        QString error;
        // A damaged crate must still be reported as read; which paths came out of it is not
        // checked.
        EXPECT_TRUE(SeratoCrateThread::readCrate(cratePath, paths, error));
        writeBytes(mp3, mutate(tagged, m_random));
        // A damaged tag may yield no cues at all, which passes; those that do come out must be in
        // range.
        for (const dj::AudioCue& cue : SeratoCrateThread::processMp3File(mp3)) {
            EXPECT_TRUE(cue.number >= 0 && cue.number < 1000) << "mutation " << i;
            // An infinite position would pass the comparison with zero, hence the separate test
            // for finiteness.
            EXPECT_TRUE(std::isfinite(cue.position) && cue.position >= 0) << "mutation " << i;
        }
    }
}

} // namespace
