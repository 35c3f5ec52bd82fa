// Library lists at 100,000 tracks: searching while typing, refreshing smart playlists,
// reading a long M3U file against a bare line read, and saving a long new playlist.
// QUVARA_BENCH_LIBRARY may name a library file; a copy of it is loaded instead.
#include "LibraryBenchSupport.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/PlaylistFiles.h"
#include "dbase/SqlConnections.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace dj::dbase;

// Loads the library once for the list benchmarks.
FPlaylistDatabase* loadedLibrary()
{
    static FPlaylistDatabase* library = nullptr;
    static QTemporaryDir copyDir;
    if (library)
        return library;
    QString file = quvara::bench::benchLibraryFile();
    const QByteArray given = qgetenv("QUVARA_BENCH_LIBRARY");
    if (!given.isEmpty()) {
        // The user's file is never written: a copy is loaded.
        file = copyDir.path() + "/Quvara.db";
        QFile::copy(QString::fromLocal8Bit(given), file);
    }
    SqlConnections::forgetFileStates();
    library = FPlaylistDatabase::getInstance();
    library->LoadDatabase(file);
    library->LoadTracksFromDb(nullptr, nullptr);
    return library;
}

void BM_SearchTrack(benchmark::State& state)
{
    FPlaylistDatabase* library = loadedLibrary();
    QElapsedTimer build;
    build.start();
    library->buildSearchIndex();
    const double buildMs = double(build.nsecsElapsed()) / 1e6;
    const QStringList texts {"a", "th", "love", "beyon", "128", "maj"};
    double worstMs = 0.0;
    for (auto _ : state) {
        for (const QString& text : texts) {
            for (int mask : {int(SEARCHBY_TITLE), 0x7FF}) {
                QList<TrackPtr> out;
                QElapsedTimer timer;
                timer.start();
                benchmark::DoNotOptimize(library->SearchTrack(out, text, mask));
                const double ms = double(timer.nsecsElapsed()) / 1e6;
                if (qEnvironmentVariableIsSet("QUVARA_BENCH_VERBOSE"))
                    fprintf(stderr, "search %s mask %d: %.2f ms, %lld found\n", qPrintable(text), mask, ms,
                        qlonglong(out.size()));
                worstMs = std::max(worstMs, ms);
            }
        }
    }
    state.counters["tracks"] = library->m_allTracksSize();
    state.counters["worst_ms_per_call"] = worstMs;
    state.counters["index_build_ms"] = buildMs;
    state.counters["index_MB"] = double(library->searchIndex().memoryBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SearchTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SmartPlaylistRefresh(benchmark::State& state)
{
    FPlaylistDatabase* library = loadedLibrary();
    const QList<std::pair<SmartPlaylistMatchRules_enum, QList<SmartPlaylistSetRules>>> sets {
        {SMART_MATCH_ALL, {{4, 0, 0, "House"}, {1, 3, 0, "110"}, {3, 4, 0, "30"}}},
        {SMART_MATCH_ANY, {{0, 5, 0, "Artist 12"}}},
        {SMART_MATCH_ALL, {{5, 0, 0, "4D"}}},
    };
    double worstMs = 0.0;
    for (auto _ : state) {
        for (const auto& [match, rules] : sets) {
            auto list = InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, "#", "S", QString());
            list->setSmartPlaylistMatch(match);
            list->setSmartPlayPlaylistSetRules(rules);
            QElapsedTimer timer;
            timer.start();
            library->UpdateSmartPlaylistSongs(list);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (qEnvironmentVariableIsSet("QUVARA_BENCH_VERBOSE"))
                fprintf(stderr, "smart set of %lld rules: %.2f ms, %lld tracks\n", qlonglong(rules.size()), ms,
                    qlonglong(list->getTracks().size()));
            worstMs = std::max(worstMs, ms);
            benchmark::DoNotOptimize(list->getTracks().size());
        }
    }
    state.counters["worst_ms_per_refresh"] = worstMs;
}
BENCHMARK(BM_SmartPlaylistRefresh)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadM3U(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/long.m3u";
    {
        QByteArray text = "#EXTM3U\n";
        for (int i = 0; i < 100000; ++i)
            text += "#EXTINF:240,Track " + QByteArray::number(i) + "\n/home/dj/Music/Album/Track "
                + QByteArray::number(i) + ".mp3\n";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    double readSeconds = 0.0;
    double bareSeconds = 0.0;
    qsizetype entries = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        M3UPlaylist list {QFileInfo(path)};
        entries = list.GetTracksPaths().size();
        readSeconds += double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        timer.restart();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QList<QString> lines;
        while (!f.atEnd())
            lines.append(QString::fromUtf8(f.readLine()));
        benchmark::DoNotOptimize(lines.size());
        bareSeconds += double(timer.nsecsElapsed()) / 1e9;
        state.ResumeTiming();
    }
    state.counters["entries"] = double(entries);
    state.counters["x_bare_line_read"] = bareSeconds > 0.0 ? readSeconds / bareSeconds : 0.0;
}
BENCHMARK(BM_ReadM3U)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SavePlaylist(benchmark::State& state)
{
    FPlaylistDatabase* library = loadedLibrary();
    QList<QString> paths;
    for (int i = 0; i < 10000; ++i)
        paths << QStringLiteral("/home/dj/Music/Album/Track %1.mp3").arg(i);
    int round = 0;
    for (auto _ : state) {
        auto list = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", QStringLiteral("Long %1").arg(++round),
            QString());
        list->SetTracks(paths);
        library->SaveInternalPlayListToDb(list);
        if (!list->getIsInDb())
            state.SkipWithError("the playlist was not stored");
    }
    state.counters["entries"] = double(paths.size());
}
BENCHMARK(BM_SavePlaylist)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
