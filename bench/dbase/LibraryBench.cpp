// Loading a 100,000-track library (beat grids and four cues each) against a bare sqlite3
// read of the same rows, saving 10,000 changed tracks, answering a deck from memory, the
// save thread's writes of 10,000 new tracks, and importing a folder of 10,000 files.
#include "BenchSupport.h"
#include "core/paths.h"
#include "core/sched.h"
#include "dbase/LibraryGenerator.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/ParallelParts.h"
#include "dbase/SqlConnections.h"
#include "dbase/import/ImportWorkers.h"
#include "dbase/import/SaveToDatabaseThread.h"
#include "tests/dbase/import/TaggedWav.h"
#include "BenchLibrarySupport.h"
#include "GuiLateness.h"
#include "platform/system/VolumeProvider.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace dj::dbase;

constexpr int kLoadTracks = 100000;
constexpr int kSaveTracks = 10000;

using quvara::bench::NoVolumes;
using quvara::bench::peakResidentKiB;
using quvara::bench::resetPeakResident;
using quvara::bench::residentKb;

// Large fixtures (the realistic library, the import folder) are kept in
// $QUVARA_BENCH_DATA when it is set, so a second run does not generate them again.
QString fixtureFolder(const QString& fallback)
{
    const QString kept = qEnvironmentVariable("QUVARA_BENCH_DATA");
    if (kept.isEmpty())
        return fallback;
    QDir().mkpath(kept);
    return kept;
}

using quvara::bench::GuiLateness;

struct Environment
{
    QTemporaryDir dir;
    std::unique_ptr<QCoreApplication> app;
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};

    Environment()
    {
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        dj::setUserDirectoryOverride(dir.path() + "/user");
        quvara::platform::VolumeProvider::setInstance(std::make_shared<NoVolumes>());
    }
    QString libraryFile() const { return dir.path() + "/user/Quvara.db"; }
};

Environment& environment()
{
    static Environment env;
    return env;
}

void ensureLibrary()
{
    static bool generated = false;
    if (!generated) {
        quvara::bench::generateLibrary(environment().libraryFile(), kLoadTracks);
        generated = true;
    }
}

// Reads every row and column of the three tables the loader reads, doing nothing with them.
size_t bareSelect(const QByteArray& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    size_t bytes = 0;
    for (const char* sql : {"SELECT * FROM tracks", "SELECT * FROM trackBeats", "SELECT * FROM trackCues"}) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
        const int columns = sqlite3_column_count(q);
        while (sqlite3_step(q) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                sqlite3_column_text(q, c);
                bytes += size_t(sqlite3_column_bytes(q, c));
            }
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return bytes;
}

void BM_BareSqliteSelect(benchmark::State& state)
{
    ensureLibrary();
    const QByteArray file = QFile::encodeName(environment().libraryFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(bareSelect(file));
    state.counters["tracks"] = kLoadTracks;
}
BENCHMARK(BM_BareSqliteSelect)->Unit(benchmark::kMillisecond)->Iterations(3);

// The soundness check a library file gets when a session first opens it.
void BM_FirstOpenCheck(benchmark::State& state)
{
    ensureLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(SqlConnections::looksSound(environment().libraryFile()));
}
BENCHMARK(BM_FirstOpenCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

// Loads the library file against a bare read of the same rows.
void loadAgainstBareRead(benchmark::State& state, const QString& libraryFile)
{
    SqlConnections::forgetFileStates();
    FPlaylistDatabase* library = FPlaylistDatabase::getInstance();
    library->LoadDatabase(libraryFile);
    const QByteArray file = QFile::encodeName(libraryFile);
    const long before = residentKb();
    long after = before;
    long peakOneLoadKb = 0;
    int loads = 0;
    resetPeakResident();
    // Each round also times a bare read of the same rows, so the ratio compares like with
    // like on a machine whose load changes.
    double loadSeconds = 0.0;
    double bareSeconds = 0.0;
    // The calling thread answers its events while the tables are read on a worker: how
    // late its 1 ms timer fires meanwhile is how long the window stops answering.
    GuiLateness lateness;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lateness.start();
        library->LoadTracksFromDb(nullptr, nullptr);
        lateness.stop();
        const auto loaded = std::chrono::steady_clock::now();
        state.PauseTiming();
        loadSeconds += std::chrono::duration<double>(loaded - start).count();
        const auto bareStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bareSelect(file));
        bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - bareStart).count();
        after = residentKb();
        if (++loads == 1)
            peakOneLoadKb = peakResidentKiB();
        const int loadedTracks = library->m_allTracksSize();
        library->m_allTracksClear();
        if (loadedTracks != kLoadTracks) {
            state.SkipWithError(qPrintable(QString("%1 of %2 tracks loaded").arg(loadedTracks).arg(kLoadTracks)));
            break;
        }
        state.ResumeTiming();
    }
    // Peak resident memory after the first load, and after them all (each load clears the
    // tracks of the one before, as a switch of libraries does).
    const double peakOne = double(peakOneLoadKb) / 1024.0;
    const double peakAll = double(peakResidentKiB()) / 1024.0;
    // A switch of libraries as the program makes it: the load lets the records in memory go.
    library->LoadTracksFromDb(nullptr, nullptr);
    GuiLateness switching;
    switching.start();
    library->LoadTracksFromDb(nullptr, nullptr);
    switching.stop();
    switching.report(state, "gui_late_switch");
    library->Cleanup(nullptr, nullptr);
    state.counters["tracks"] = kLoadTracks;
    state.counters["MB_resident_growth"] = double(after - before) / 1024.0;
    state.counters["x_bare_select"] = bareSeconds > 0.0 ? loadSeconds / bareSeconds : 0.0;
    state.counters["x_bare_select_max"] = 1.5;
    lateness.report(state);
    state.counters["MB_peak_1_load"] = peakOne;
    state.counters["MB_peak_1_load_max"] = 400;
    state.counters["MB_peak_3_loads"] = peakAll;
    state.counters["MB_peak_3_loads_max"] = peakOne * 1.1;
}
void BM_LoadLibrary(benchmark::State& state)
{
    ensureLibrary();
    loadAgainstBareRead(state, environment().libraryFile());
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same load on a library shaped as a real one (analysed grids of 600-700 beats, tempo
// changes, uneven cues, playlists).
void BM_LoadRealisticLibrary(benchmark::State& state)
{
    const QString folder = fixtureFolder(environment().dir.path()) + "/realistic";
    const QString file = folder + "/Quvara.db";
    if (!QFileInfo::exists(file)) {
        QDir().mkpath(folder);
        quvara::bench::generateRealisticLibrary(file, kLoadTracks);
    }
    state.counters["MB_file"] = double(QFileInfo(file).size()) / 1e6;
    loadAgainstBareRead(state, file);
}
BENCHMARK(BM_LoadRealisticLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

// kSaveTracks files of four minutes with a regular grid and four cues each.
TrackList makeTracks(const QString& folder, const QString& prefix, const QString& bpm)
{
    TrackList tracks;
    for (int i = 0; i < kSaveTracks; ++i) {
        const QString path = folder + QString("/%1 %2.mp3").arg(prefix).arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.close();
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColBpm, bpm);
        track->setTag(ColLength, "240");
        track->UpdateBeats(0.1);
        for (int c = 1; c <= 4; ++c) {
            dj::AudioCue cue;
            cue.path = path;
            cue.number = c;
            cue.position = c * 20.0;
            track->setTrackCuePoint(c, cue);
        }
        tracks << track;
    }
    return tracks;
}

void BM_SaveChangedTracks(benchmark::State& state)
{
    Environment& env = environment();
    const QString music = env.dir.path() + "/save-music";
    QDir().mkpath(music);
    const QString saveFolder = env.dir.path() + "/save-library";
    QDir().mkpath(saveFolder);
    SqlConnections::forgetFileStates();
    FPlaylistDatabase* library = FPlaylistDatabase::getInstance();
    {
        // An empty library of its own, so the figures do not depend on the load benchmark.
        QFile(saveFolder + "/Quvara.db").open(QIODevice::WriteOnly);
        library->LoadDatabase(saveFolder + "/Quvara.db");
    }
    TrackList tracks = makeTracks(music, "track", "124");
    library->SaveTracksToDB(tracks);
    const bool perTrack = state.range(0) == 1;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (const TrackPtr& track : tracks) {
            track->setTag(ColTitle, QString("changed %1").arg(round));
            auto cues = track->getTrackCuePoints();
            cues[2].color = round % 9;
            track->setTrackCuePoints(cues);
        }
        state.ResumeTiming();
        if (perTrack) {
            for (const TrackPtr& track : tracks)
                library->SaveTrackToDB(track);
        } else {
            library->SaveTracksToDB(tracks);
        }
    }
    library->Cleanup(nullptr, nullptr);
    state.counters["tracks"] = kSaveTracks;
}
BENCHMARK(BM_SaveChangedTracks)->Arg(0)->Arg(1)->ArgNames({"one_by_one"})->Unit(benchmark::kMillisecond)->Iterations(3);

// A deck asking for a stored track's information in a 100,000-track library.
void BM_GetMediaInfo(benchmark::State& state)
{
    ensureLibrary();
    SqlConnections::forgetFileStates();
    FPlaylistDatabase* library = FPlaylistDatabase::getInstance();
    library->LoadDatabase(environment().libraryFile());
    library->LoadTracksFromDb(nullptr, nullptr);
    const QString path = "/home/dj/Music/Album/Track 4242.mp3";
    const TrackPtr track = library->m_allTracksValue(path);
    if (!track) {
        state.SkipWithError("the track is not in the library");
        return;
    }
    for (int c = 5; c <= 8; ++c) {
        dj::AudioCue cue;
        cue.path = path;
        cue.number = c;
        cue.position = c * 30.0;
        track->setTrackCuePoint(c, cue);
    }
    track->m_modified = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(library->GetMediaInfo(path, false, -1, dj::ANALYZE_PRIORITY_LOW, {}));
    state.counters["beats"] = double(track->beatCount());
    state.counters["library_tracks"] = library->m_allTracksSize();
    library->Cleanup(nullptr, nullptr);
}
BENCHMARK(BM_GetMediaInfo)->Unit(benchmark::kMicrosecond);

// Forwards to the library and keeps the longest transaction.
class TimedWriter : public SaveToDatabaseWriter
{
public:
    std::unique_ptr<SaveToDatabaseWriter> inner = makeDatabaseSaveWriter();
    qint64 longestMs = 0;
    int transactions = 0;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    bool writeTracks(const QList<TrackPtr>& tracks) override
    {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = quvara::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const bool committed = inner->writeTracks(tracks);
        cpuSeconds += quvara::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        wallSeconds += double(timer.nsecsElapsed()) / 1e9;
        longestMs = std::max(longestMs, timer.elapsed());
        ++transactions;
        return committed;
    }
    void saveSample(const QString& path) override { inner->saveSample(path); }
    void saveRecording(const QString& path) override { inner->saveRecording(path); }
    void writePlaylist(const InternalPlaylistPtr& playlist) override { inner->writePlaylist(playlist); }
    void writeFavoriteFolders(const QList<FavoriteFolderStruct>& folders) override
    {
        inner->writeFavoriteFolders(folders);
    }
    void reportWriteFailure() override { inner->reportWriteFailure(); }
    void closeConnections() override { inner->closeConnections(); }
    void openConnections() override { inner->openConnections(); }
};

bool keepWriting(int, void*)
{
    return true;
}

// 10,000 new tracks queued at once into a library of 100,000: from the enqueue to the last
// commit.
void BM_SaveNewTracks(benchmark::State& state)
{
    ensureLibrary();
    Environment& env = environment();
    const QString music = env.dir.path() + "/new-music";
    QDir().mkpath(music);
    for (auto _ : state) {
        state.PauseTiming();
        SqlConnections::forgetFileStates();
        FPlaylistDatabase* library = FPlaylistDatabase::getInstance();
        library->LoadDatabase(env.libraryFile());
        library->LoadTracksFromDb(nullptr, nullptr);
        TrackList tracks = makeTracks(music, "new", "120");
        auto writer = std::make_unique<TimedWriter>();
        TimedWriter* timed = writer.get();
        SaveToDatabaseThread saver(std::move(writer));
        saver.start();
        state.ResumeTiming();
        saver.UpdateTracksList(tracks);
        saver.stop(&keepWriting, nullptr);
        state.PauseTiming();
        state.counters["longest_transaction_ms"] = double(timed->longestMs);
        state.counters["transactions"] = timed->transactions;
        // CPU the writes took on the save thread, and their wall time: on a busy machine the
        // difference is time the thread waited for a processor.
        state.counters["write_cpu_ms"] = timed->cpuSeconds * 1e3;
        state.counters["write_wall_ms"] = timed->wallSeconds * 1e3;
        state.counters["beats_per_track"] = double(tracks.first()->beatCount());
        tracks.clear();
        library->Cleanup(nullptr, nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveNewTracks)->Unit(benchmark::kMillisecond)->Iterations(1);

// A stored value bound as the save thread binds its own: numbers as numbers, texts and blobs
// in place, NULL left unbound.
void bindStored(sqlite3_stmt* statement, int index, sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(statement, index, sqlite3_value_int64(value));
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(statement, index, sqlite3_value_double(value));
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(statement, index, reinterpret_cast<const char*>(sqlite3_value_text(value)),
            sqlite3_value_bytes(value), SQLITE_STATIC);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(statement, index, sqlite3_value_blob(value), sqlite3_value_bytes(value), SQLITE_STATIC);
        break;
    default:
        break;
    }
}

// The floor under an import's writes: SQLite alone inserting the rows an import stored, on
// one thread at the import's scheduling, into an empty copy of their table and its indexes,
// as the save thread writes them (30 rows a statement, 1,000 a transaction, the write-ahead
// log at normal sync), with nothing else to do: no records to look at, the values at hand.
// Seconds for the whole insert, or 0 when the library cannot be read.
double bareInsertSeconds(const QString& libraryFile, const QString& emptyFile)
{
    sqlite3* source = nullptr;
    std::vector<std::string> schema;
    std::vector<std::vector<sqlite3_value*>> rows;
    std::string columns;
    if (sqlite3_open_v2(QFile::encodeName(libraryFile).constData(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(source, "SELECT sql FROM sqlite_master WHERE tbl_name = 'tracks' AND sql IS NOT NULL",
                -1, &q, nullptr) == SQLITE_OK) {
            while (sqlite3_step(q) == SQLITE_ROW)
                schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        }
        sqlite3_finalize(q);
        q = nullptr;
        if (sqlite3_prepare_v2(source, "SELECT * FROM tracks ORDER BY id", -1, &q, nullptr) == SQLITE_OK) {
            // Every column but the row id, which the insert gives.
            for (int c = 1; c < sqlite3_column_count(q); ++c)
                columns += std::string(c > 1 ? "," : "") + sqlite3_column_name(q, c);
            while (sqlite3_step(q) == SQLITE_ROW) {
                std::vector<sqlite3_value*>& row = rows.emplace_back();
                for (int c = 1; c < sqlite3_column_count(q); ++c)
                    row.push_back(sqlite3_value_dup(sqlite3_column_value(q, c)));
            }
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(source);
    const auto release = [&] {
        for (auto& row : rows)
            for (sqlite3_value* value : row)
                sqlite3_value_free(value);
    };
    sqlite3* db = nullptr;
    QFile::remove(emptyFile);
    if (schema.empty() || rows.empty()
        || sqlite3_open_v2(QFile::encodeName(emptyFile).constData(), &db,
               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
        sqlite3_close(db);
        release();
        return 0.0;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    for (const std::string& statement : schema)
        sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr);
    constexpr size_t kRows = 30;
    constexpr size_t kTransaction = 1000;
    const size_t width = rows.front().size();
    const auto insertOf = [&](size_t count) {
        std::string sql = "INSERT INTO tracks (" + columns + ") VALUES ";
        for (size_t r = 0; r < count; ++r) {
            sql += r ? ",(" : "(";
            for (size_t c = 0; c < width; ++c)
                sql += c ? ",?" : "?";
            sql += ')';
        }
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        return statement;
    };
    double seconds = 0.0;
    const auto work = [&] {
        quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
        sqlite3_stmt* group = insertOf(kRows);
        sqlite3_stmt* single = insertOf(1);
        QElapsedTimer timer;
        timer.start();
        for (size_t begin = 0; begin < rows.size(); begin += kTransaction) {
            const size_t end = std::min(rows.size(), begin + kTransaction);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (size_t at = begin; at < end;) {
                sqlite3_stmt* statement = end - at >= kRows ? group : single;
                const size_t count = statement == group ? kRows : 1;
                sqlite3_reset(statement);
                sqlite3_clear_bindings(statement);
                for (size_t r = 0; r < count; ++r)
                    for (size_t c = 0; c < width; ++c)
                        bindStored(statement, int(r * width + c + 1), rows[at + r][c]);
                sqlite3_step(statement);
                at += count;
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        seconds = double(timer.nsecsElapsed()) / 1e9;
        sqlite3_finalize(group);
        sqlite3_finalize(single);
    };
    const std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    thread->wait();
    sqlite3_close(db);
    release();
    QFile::remove(emptyFile);
    return seconds;
}

// 10,000 small WAV files with INFO tags in 100 folders, imported to the last committed row,
// beside a bare walk that reads the same tags.
void BM_ImportFolder(benchmark::State& state)
{
    Environment& env = environment();
    const QString root = fixtureFolder(env.dir.path()) + "/import-music";
    constexpr int kFiles = 10000;
    if (!QFileInfo::exists(root)) {
        for (int i = 0; i < kFiles; ++i)
            quvara::test::writeTaggedWav(root + QString("/%1/%2.wav").arg(i / 100).arg(i),
                quvara::test::WavTags {QString("Artist %1").arg(i), QString("Title %1").arg(i), "House", 0.0f}, 64);
    }
    auto reader = std::make_shared<quvara::test::RiffTagReader>();
    LibraryServices::setTagReader(reader);
    ImportWorkers::install();

    // Baseline: the walk and one tag read per file, the reads on as many threads as the
    // import's tag reader uses, and at the import's scheduling: its walk and its readers are
    // worker threads of the utility role, so the baseline's walk and readers are too (helpers
    // inherit their starter's scheduling). Beside it, the same at the GUI thread's normal
    // priority, printed for reference: on a busy machine the gap between the two is the
    // priority alone. The median of three runs each, as a busy machine makes one run vary
    // severalfold.
    int walked = 0;
    const auto bareRun = [&](bool utility) {
        std::pair<double, double> result;
        const auto work = [&] {
            if (utility)
                quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
            QElapsedTimer bare;
            bare.start();
            const double cpuStart = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            QStringList walkedPaths;
            QDirIterator files(root, {"*.wav"}, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
            while (files.hasNext())
                walkedPaths << files.next();
            walked = int(walkedPaths.size());
            runInParts(size_t(walked), 1, [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                    dj::AudioMediaInfo info;
                    reader->readTags(walkedPaths.at(qsizetype(i)), &info, false);
                }
            });
            result = {double(bare.nsecsElapsed()) / 1e9, quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart};
        };
        const std::unique_ptr<QThread> thread(QThread::create(work));
        thread->start();
        thread->wait();
        return result;
    };
    std::vector<std::pair<double, double>> bareRuns;
    std::vector<double> normalRuns;
    for (int run = 0; run < 3; ++run) {
        bareRuns.push_back(bareRun(true));
        normalRuns.push_back(bareRun(false).first);
    }
    std::sort(bareRuns.begin(), bareRuns.end());
    std::sort(normalRuns.begin(), normalRuns.end());
    const double bareSeconds = bareRuns[1].first;
    const double normalSeconds = normalRuns[1];
    std::vector<double> bareCpu {bareRuns[0].second, bareRuns[1].second, bareRuns[2].second};
    std::sort(bareCpu.begin(), bareCpu.end());
    const double bareCpuSeconds = bareCpu[1];

    // The import is measured as the baseline is: the median of its runs (each into a new
    // library), the GUI thread's lateness over all of them.
    std::vector<double> importRuns;
    std::vector<double> importCpuRuns;
    std::vector<double> bareInsertRuns;
    long growthKb = 0;
    int round = 0;
    GuiLateness gui;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = env.dir.path() + QString("/import-library-%1").arg(++round);
        QDir().mkpath(folder);
        QFile(folder + "/Quvara.db").open(QIODevice::WriteOnly);
        SqlConnections::forgetFileStates();
        FPlaylistDatabase* library = FPlaylistDatabase::getInstance();
        library->LoadDatabase(folder + "/Quvara.db");
        // Tag reading runs beside the walk and may end and start again: the import is read
        // through when every file's record has been merged.
        int merged = 0;
        QObject::connect(library, qOverload<TrackList, bool>(&FPlaylistDatabase::updateTracksTable), library,
            [&](const TrackList& batch, bool) { merged += int(batch.size()); });
        const long before = residentKb();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        // The GUI thread's responsiveness: how late a 1 ms timer fires during the import.
        gui.start();
        library->PopulateFilesInDirs(root, true);
        // Sleeps between events (the 1 ms timer wakes it), leaving the processors to the import.
        while (merged < kFiles || library->m_allTracksSize() < kFiles)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        gui.stop();
        // The import is done when the save queue has committed every row.
        LibraryServices::workers()->stopAll(&keepWriting, nullptr);
        importRuns.push_back(double(timer.nsecsElapsed()) / 1e9);
        importCpuRuns.push_back(quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
        state.PauseTiming();
        growthKb = std::max(growthKb, residentKb() - before);
        library->Cleanup(nullptr, nullptr);
        bareInsertRuns.push_back(bareInsertSeconds(folder + "/Quvara.db", folder + "/bare-insert.db"));
        state.ResumeTiming();
    }
    gui.report(state);
    const auto median = [](std::vector<double> runs) {
        std::sort(runs.begin(), runs.end());
        return runs.empty() ? 0.0 : runs[runs.size() / 2];
    };
    const double importSeconds = median(importRuns);
    const double importCpuSeconds = median(importCpuRuns);
    LibraryServices::setWorkers(nullptr);
    LibraryServices::setTagReader(nullptr);
    state.counters["files"] = walked;
    state.counters["files_per_second"] = importSeconds > 0.0 ? kFiles / importSeconds : 0.0;
    state.counters["x_bare_walk"] = bareSeconds > 0.0 ? importSeconds / bareSeconds : 0.0;
    // Each run's ratio, for reference.
    for (size_t i = 0; i < importRuns.size() && bareSeconds > 0.0; ++i)
        state.counters["x_bare_walk_run" + std::to_string(i + 1)] = importRuns[i] / bareSeconds;
    state.counters["x_bare_walk_max"] = 2.0;
    // SQLite's own insert of the rows each import stored, against the same baseline: the part
    // of the ratio no change above SQLite can take away, as the save thread writes alone.
    const double bareInsert = median(bareInsertRuns);
    state.counters["bare_insert_ms"] = bareInsert * 1e3;
    state.counters["x_bare_walk_sqlite_floor"] = bareSeconds > 0.0 ? bareInsert / bareSeconds : 0.0;
    state.counters["bare_walk_ms"] = bareSeconds * 1e3;
    state.counters["x_bare_walk_normal_priority"]
        = normalSeconds > 0.0 ? importSeconds / normalSeconds : 0.0;
    state.counters["MB_growth"] = double(growthKb) / 1024.0;
    state.counters["MB_growth_max"] = 40;
    // Processor time of the whole import (every thread) against the bare walk's: the figure a
    // busy machine does not change, where the wall time of the low-priority workers varies.
    state.counters["x_bare_walk_cpu"]
        = bareCpuSeconds > 0.0 ? importCpuSeconds / bareCpuSeconds : 0.0;
}
BENCHMARK(BM_ImportFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

namespace quvara::bench {

QString benchLibraryFile()
{
    ensureLibrary();
    return environment().libraryFile();
}

} // namespace quvara::bench
