#pragma once

// Generated tracks stored in the library file of this HOME, which is then opened again as the
// program opens it at start: what the end-to-end tests browse and load.
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/SqlConnections.h"
#include "dbase/import/ImportWorkers.h"
#include "support/WavFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QThreadPool>

namespace quvara::test {

// One track per title, Music/track<i>.wav, 8 s of a tone each; the library holds them all.
inline void storeGeneratedLibrary(const QStringList& titles)
{
    using namespace dj::dbase;
    // A library left by an earlier test of this process lives in that test's HOME, gone now:
    // this test's library is made afresh in its own.
    QThreadPool::globalInstance()->waitForDone();
    FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
    LibraryServices::setWorkers(nullptr);
    SqlConnections::forgetFileStates();
    FPlaylistDatabase* library = FPlaylistDatabase::getInstance();
    library->CheckDatabase(library->GetDatabasePath());
    for (int i = 0; i < titles.size(); ++i) {
        const QString path = QDir::home().filePath(QStringLiteral("Music/track%1.wav").arg(i));
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(writeSine(path, 220.0 + 40.0 * i, 8.0, 0.5));
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColTitle, titles[i]);
        track->setTag(ColBpm, QString::number(110 + 5 * i));
        track->setTag(ColKey, "3");
        track->setBeats(QList<double>({0.5, 1.0, 1.5}), dj::cfg_gen::BpmType(0));
        track->setDanceabilityFromEnergy(3);
        {
            QMutexLocker lock(&track->m_mutex);
            track->m_waveform = {1, 2, 3};
        }
        library->SaveTrackToDB(track);
    }
    library->Cleanup(nullptr, nullptr);
    SqlConnections::forgetFileStates();
    library = FPlaylistDatabase::getInstance();
    ImportWorkers::install();
    library->LoadTracksFromDb(nullptr, nullptr);
    ASSERT_EQ(library->m_allTracksKeys().size(), titles.size());
}

// After the window has gone.
inline void closeGeneratedLibrary()
{
    using namespace dj::dbase;
    // The tree's folder checks run on the global pool: none may outlive the library.
    QThreadPool::globalInstance()->waitForDone();
    SqlConnections::watchThread(nullptr);
    FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
    LibraryServices::setWorkers(nullptr);
}

} // namespace quvara::test
