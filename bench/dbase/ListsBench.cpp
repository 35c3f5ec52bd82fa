// Library lists at 100,000 tracks: searching while typing, refreshing smart playlists,
// reading a long M3U file against a bare line read, and saving a long new playlist; and
// reading playlists of 10,000 to 1,000,000 entries in every format against a linear bound.
// QUVARA_BENCH_LIBRARY may name a library file; a copy of it is loaded instead.
#include "LibraryBenchSupport.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/PlaylistFiles.h"
#include "dbase/SqlConnections.h"
#include "tests/support/ResourceMeter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace {

using namespace dj::dbase;

// Loads the library once for the list benchmarks.
FPlaylistDatabase* loadedLibrary()
{
    // Function statics tie the lifetimes together: the first caller pays for the load, later
    // callers get the same pointer, and copyDir lives until the process ends, so a copied library
    // file stays on disk while the library is in use. Playlists stored by one benchmark are
    // therefore still there for the next.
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

// Each iteration makes 12 searches, six texts by two masks, so the time the benchmark itself
// prints is for 12 calls. The counter worst_ms_per_call is the slowest single call of all
// iterations.
void BM_SearchTrack(benchmark::State& state)
{
    FPlaylistDatabase* library = loadedLibrary();
    QElapsedTimer build;
    build.start();
    // The index is built before the timed loop and reported as index_build_ms, so its cost is kept
    // out of the search times.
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
                // ms is already taken here, so printing does not raise worst_ms_per_call, though
                // it does add to the iteration's own time.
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
            // A new list for each refresh keeps the tracks of an earlier one out of the result.
            // Creating it and setting its rules happen before the timer starts, so
            // worst_ms_per_refresh covers UpdateSmartPlaylistSongs alone, while the benchmark's
            // own time includes the setup.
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

// The reader and the bare pass read the same file in the same iteration, so both meet the same
// machine load and file cache, and their quotient says more than either time alone.
void BM_ReadM3U(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/long.m3u";
    {
        QByteArray text = "#EXTM3U\n";
        for (int i = 0; i < 100000; ++i)
            text += "#EXTINF:240,Track " + QByteArray::number(i) + "\n/home/dj/Music/Album/Track "
                + QByteArray::number(i) + ".mp3\n";
        // The file is closed when this block ends, which flushes what QFile still buffers. Without
        // that the readers below, which open the path anew, could miss the last entries.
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
        // Construction and GetTracksPaths are timed together, so the figure holds wherever the
        // parsing takes place.
        M3UPlaylist list {QFileInfo(path)};
        entries = list.GetTracksPaths().size();
        readSeconds += double(timer.nsecsElapsed()) / 1e9;
        // The benchmark's clock stops here, so its own time is that of the playlist reader only;
        // the bare read is timed by the restarted QElapsedTimer.
        state.PauseTiming();
        timer.restart();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QList<QString> lines;
        // Every line is decoded and kept, the comment lines too: 100,000 entries of two lines and
        // the header give 200,001 strings.
        while (!f.atEnd())
            lines.append(QString::fromUtf8(f.readLine()));
        benchmark::DoNotOptimize(lines.size());
        bareSeconds += double(timer.nsecsElapsed()) / 1e9;
        state.ResumeTiming();
    }
    state.counters["entries"] = double(entries);
    // A quotient of the sums over all iterations: 0.6 s of reading against 0.2 s bare gives 3.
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
        // Counting round up gives each iteration a name of its own, Long 1, Long 2 and so on, so
        // each one saves a new playlist and does not store an earlier one again.
        auto list = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", QStringLiteral("Long %1").arg(++round),
            QString());
        list->SetTracks(paths);
        library->SaveInternalPlayListToDb(list);
        // The list's own flag tells whether the save worked; a failed save would otherwise show up
        // as a very fast one.
        if (!list->getIsInDb())
            state.SkipWithError("the playlist was not stored");
    }
    state.counters["entries"] = double(paths.size());
}
BENCHMARK(BM_SavePlaylist)->Unit(benchmark::kMillisecond)->Iterations(3);

// The values are passed as benchmark arguments and index kSuffixes in BM_PlaylistScaling, so a new
// or moved format needs the same change there.
enum class ListFormat { M3u, Pls, Xspf, Json };

QByteArray playlistText(ListFormat format, int n)
{
    QByteArray out;
    // The longest entry is the XSPF one, 59 bytes with a six-digit number, so 64 per entry avoids
    // regrowing the buffer at up to a million entries.
    out.reserve(qsizetype(n) * 64);
    switch (format) {
    case ListFormat::M3u:
        out += "#EXTM3U\n";
        for (int i = 0; i < n; ++i)
            out += "/music/Track " + QByteArray::number(i) + ".mp3\n";
        break;
    case ListFormat::Pls:
        out += "[playlist]\n";
        // Keys count from 1 and track names from 0, so the first line is File1=/music/Track 0.mp3.
        for (int i = 0; i < n; ++i)
            out += "File" + QByteArray::number(i + 1) + "=/music/Track " + QByteArray::number(i) + ".mp3\n";
        out += "NumberOfEntries=" + QByteArray::number(n) + "\n";
        break;
    case ListFormat::Xspf:
        out += "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>";
        for (int i = 0; i < n; ++i)
            out += "<track><location>/music/Track " + QByteArray::number(i) + ".mp3</location></track>";
        out += "</trackList></playlist>";
        break;
    case ListFormat::Json:
        // The name carries n because BM_PlaylistScaling looks the imported list up by it, as
        // #/Scaling 10000 for 10,000 entries.
        out += R"({"name":"Scaling )" + QByteArray::number(n) + R"(","trackList":[)";
        for (int i = 0; i < n; ++i)
            out += (i ? ",\"" : "\"") + QByteArray("/music/Track ") + QByteArray::number(i) + ".mp3\"";
        out += "]}";
        break;
    }
    return out;
}

// One read of a generated playlist of N entries; the time beside that of N/10 entries,
// which a linear reader keeps within 10x, and the peak memory per entry beyond the text.
void BM_PlaylistScaling(benchmark::State& state)
{
    // Each size is a separate call of this function, so the times must outlive it. The run of
    // 100,000 looks up the one of 10,000, which works because the sizes are registered in rising
    // order.
    static std::map<std::pair<int, int>, double> seconds; // (format, n)
    const auto format = ListFormat(state.range(0));
    const int n = int(state.range(1));
    QTemporaryDir dir;
    static const char* const kSuffixes[] = {"m3u8", "pls", "xspf", "json"};
    const QString path = dir.path() + "/list." + kSuffixes[int(format)];
    const QByteArray text = playlistText(format, n);
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    // Loading the library here keeps its time and memory out of the first JSON measurement.
    if (format == ListFormat::Json)
        loadedLibrary();
    qsizetype entries = 0;
    double elapsed = 0.0;
    double peakKB = 0.0;
    for (auto _ : state) {
        const quvara::test::Cost cost = quvara::test::measureCost([&] {
            switch (format) {
            case ListFormat::M3u:
                entries = M3UPlaylist(QFileInfo(path)).GetTracksPaths().size();
                break;
            case ListFormat::Pls:
                entries = PLSPlaylist(QFileInfo(path)).GetTracksPaths().size();
                break;
            case ListFormat::Xspf:
                entries = XSPFPlaylist(QFileInfo(path), false).GetTracksPaths().size();
                break;
            case ListFormat::Json: {
                FPlaylistDatabase* library = loadedLibrary();
                library->ImportPlaylist(QStringLiteral("#"), path);
                // The import's result is found by its full path, the folder # and the name written
                // in the JSON text. If no such list exists, entries is reported as 0.
                const auto list = library->getPlaylistByFullPath(QStringLiteral("#/Scaling %1").arg(n));
                entries = list ? list->getTracks().size() : 0;
                break;
            }
            }
        });
        elapsed = cost.seconds;
        peakKB = cost.peakMB * 1024.0;
    }
    seconds[{int(format), n}] = elapsed;
    const auto fewer = seconds.find({int(format), n / 10});
    state.counters["entries"] = double(entries);
    state.counters["seconds"] = elapsed;
    // The smallest size has no run of a tenth its size, and a filter may leave one out; the two
    // counters are then absent. With 0.02 s for 10,000 entries and 0.3 s for 100,000 the factor is
    // 15, above the linear 10.
    if (fewer != seconds.end() && fewer->second > 0.0) {
        state.counters["x_time_of_N/10"] = elapsed / fewer->second;
        state.counters["linear_bound"] = 10.0;
    }
    // Beyond the entries' text as the reader holds it (UTF-16).
    const double textKB = double(text.size()) * 2.0 / 1024.0;
    // For 10,000 M3U entries the text is 218,898 bytes, about 427.5 KB as UTF-16. A peak of 2,000
    // KB leaves 1,572.5 KB, or 161 bytes per entry. A peak below the text's size counts as 0.
    state.counters["peak_B_per_entry"] = n > 0 ? std::max(0.0, peakKB - textKB) * 1024.0 / n : 0.0;
    // The bound is only printed beside the measured value; going over it does not fail the run.
    state.counters["B_per_entry_bound"] = 300.0;
}
// One format at a time, the JSON import last: its save thread writes in the background.
BENCHMARK(BM_PlaylistScaling)
    ->ArgsProduct({{int(ListFormat::M3u)}, {10000, 100000, 1000000}})
    ->ArgsProduct({{int(ListFormat::Pls)}, {10000, 100000, 1000000}})
    ->ArgsProduct({{int(ListFormat::Xspf)}, {10000, 100000, 1000000}})
    ->ArgsProduct({{int(ListFormat::Json)}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
