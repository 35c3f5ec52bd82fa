// The relocation of one moved album against a bare QDirIterator walk of the same tree, in the
// same run: `ratio` is the relocation's time over the walk's (medians). The album lies in the folder
// the full scan reaches last, under a name its old path does not hold, so the first track is
// found by a scan of the whole tree and the others in the remembered folder.
#include "BenchSupport.h"
#include "browser/RelocateThread.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "../LibraryGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// The generated library's tracks: where they were and the size they have.
constexpr int kMissingTracks = 200;
const QString kOldFolder = QStringLiteral("/home/dj/Music/Album/");
constexpr qint64 kGeneratedFileSize = 9600000;

// `artists` folders of `albums` album folders of 12 files each: artists × (albums + 1) folders.
QString musicTree(int artists, int albums)
{
    const QString root = quvara::bench::privateHome().path() + QStringLiteral("/tree-%1-%2").arg(artists).arg(albums);
    if (QFileInfo::exists(root))
        return root;
    for (int t = 0; t < artists; ++t) {
        for (int a = 0; a < albums; ++a) {
            const QString album = root + QStringLiteral("/Artist %1/Album %2").arg(t).arg(a);
            QDir().mkpath(album);
            for (int f = 0; f < 12; ++f)
                QFile(album + QStringLiteral("/%1 Track.mp3").arg(f)).open(QIODevice::WriteOnly);
        }
    }
    return root;
}

// The folder a depth-first scan in listing order enters last.
QString lastFolderScanned(const QString& root)
{
    QString folder = root;
    for (;;) {
        const QStringList children = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
        if (children.isEmpty())
            return folder;
        folder += u'/' + children.last();
    }
}

qint64 bareWalk(const QString& root)
{
    qint64 folders = 0;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++folders;
    }
    return folders;
}

void BM_RelocateScan(benchmark::State& state)
{
    quvara::bench::coreApplication("quvara_dbase_import_bench");
    const QString root = musicTree(int(state.range(0)), int(state.range(1)));
    // The album's files, sparse at the size the library knows.
    const QString album = lastFolderScanned(root);
    for (int i = 0; i < kMissingTracks; ++i) {
        QFile file(album + QStringLiteral("/Track %1.mp3").arg(i));
        file.open(QIODevice::WriteOnly);
        file.resize(kGeneratedFileSize);
    }
    QDir().mkpath(dj::get_user_directory());
    quvara::bench::generateLibrary(dj::get_user_directory() + QStringLiteral("/Quvara.db"), kMissingTracks);
    auto* library = dj::dbase::FPlaylistDatabase::getInstance();
    library->LoadTracksFromDb(nullptr, nullptr);
    QList<dj::dbase::TrackPtr> tracks;
    for (int i = 0; i < kMissingTracks; ++i)
        tracks << library->m_allTracksValue(kOldFolder + QStringLiteral("Track %1.mp3").arg(i));

    std::vector<double> relocation, bare, relocationCpu, bareCpu;
    qint64 folders = 0;
    int relocated = 0;
    for (auto _ : state) {
        double cpu = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        bare.push_back(quvara::bench::secondsOf([&] { folders = bareWalk(root); }));
        bareCpu.push_back(quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        dj::view::RelocateThread thread;
        thread.relocate(root, tracks);
        cpu = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        relocation.push_back(quvara::bench::secondsOf([&] {
            thread.start();
            thread.wait();
        }));
        relocationCpu.push_back(quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        relocated = thread.getStatus().first;
        state.SetIterationTime(relocation.back());
        // Back where they were, for the next round.
        for (int i = 0; i < tracks.size(); ++i)
            library->RelocateTrack(tracks[i], kOldFolder + QStringLiteral("Track %1.mp3").arg(i));
        library->closeAllConnectionFromThread();
    }
    if (relocated != kMissingTracks)
        state.SkipWithError("the relocation did not find every track");
    const double relocationMedian = quvara::bench::median(relocation);
    const double bareMedian = quvara::bench::median(bare);
    state.counters["folders"] = double(folders);
    state.counters["relocated"] = relocated;
    state.counters["relocate_ms"] = relocationMedian * 1e3;
    state.counters["bare_ms"] = bareMedian * 1e3;
    state.counters["ratio"] = relocationMedian / std::max(bareMedian, 1e-12);
    // CPU seconds of the process (the main thread waits idle): less disturbed by a busy machine.
    state.counters["cpu_ratio"]
        = quvara::bench::median(relocationCpu) / std::max(quvara::bench::median(bareCpu), 1e-12);
    state.counters["ratio_bound"] = 1.5;
}
// 400 artists of 49 albums: 20,000 folders.
BENCHMARK(BM_RelocateScan)->Args({400, 49})->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
