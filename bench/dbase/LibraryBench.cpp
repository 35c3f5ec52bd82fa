// Loading a 100,000-track library (beat grids and four cues each) against a bare sqlite3
// read of the same rows, and saving 10,000 changed tracks.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/SqlConnections.h"
#include "platform/system/VolumeProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace dj::dbase;

constexpr int kLoadTracks = 100000;
constexpr int kSaveTracks = 10000;
constexpr int kBeatsPerTrack = 480; // a four-minute track at 120 BPM

// No volumes: the figures are for the main database only.
class NoVolumes : public quvara::platform::VolumeProvider
{
public:
    QStringList mountedVolumes() const override { return {}; }
    int driveType(const QString&) const override { return 0; }
    bool isReadOnly(const QString&) const override { return true; }
};

long residentKb()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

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

void exec(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Fills the library file with generated tracks through the C API (outside any timing).
void generateLibrary(const QString& file)
{
    FPlaylistDatabase::getInstance()->CheckDatabase(file);
    FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);

    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    exec(db, "BEGIN");
    sqlite3_stmt* track = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO tracks (album, albumartist, artist, bitrate, comment, composer, coverimage, title, "
        "bpm, max_val_gain, tracknumber, drive, filepath, filename, absolutepath, filetype, key, genre, "
        "filesize, length, rating, filedate, year, playcount, first_played, last_played, first_seen, "
        "tags_read, danceability, samplerate, stores) VALUES (?, ?, ?, 320, 'comment', 'composer', '', "
        "?, 120.0, -3.5, ?, '/home/', '/home/dj/Music/Album', ?, ?, 'mp3', ?, 'House', 9600000, "
        "240.5, 3, ?, '2020', 7, ?, ?, ?, 1, 1.3, 44100, 'Shop https://shop.example/x ')",
        -1, &track, nullptr);
    sqlite3_stmt* beats = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO trackBeats (trackId, beatpos, timesignature, downbeat, grid, auftakt) VALUES "
        "(?, ?, 4, 0, 1, '')",
        -1, &beats, nullptr);
    sqlite3_stmt* cue = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos, loopLength, cueColor, "
        "isSavedLoop) VALUES (?, 'cue', ?, ?, 0, 4, 0)",
        -1, &cue, nullptr);
    QList<std::pair<double, double>> grid;
    for (int b = 0; b < kBeatsPerTrack; ++b)
        grid.append({0.123 + b * 0.5, 120});
    const QByteArray positions = FPlaylistDatabase::beatPositionText(grid).toUtf8();
    for (int i = 0; i < kLoadTracks; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray path = "/home/dj/Music/Album/Track " + n + ".mp3";
        const QByteArray fileName = "Track " + n + ".mp3";
        const QByteArray title = "Track " + n;
        const QByteArray artist = "Artist " + QByteArray::number(i % 997);
        const QByteArray album = "Album " + QByteArray::number(i % 4001);
        sqlite3_bind_text(track, 1, album.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, 2, artist.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, 3, artist.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, 4, title.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(track, 5, i % 20);
        sqlite3_bind_text(track, 6, fileName.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, 7, path.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(track, 8, i % 24);
        // Every track has dates of its own, as a real library does.
        const QDateTime base(QDate(2020, 1, 1), QTime(8, 0));
        QByteArray stamps[4];
        for (int d = 0; d < 4; ++d) {
            stamps[d] = base.addSecs(qint64(i) * 617 + d * 86400).toString(Qt::ISODate).toUtf8();
            sqlite3_bind_text(track, 9 + d, stamps[d].constData(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(track);
        sqlite3_reset(track);
        sqlite3_bind_text(beats, 1, path.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(beats, 2, positions.constData(), -1, SQLITE_STATIC);
        sqlite3_step(beats);
        sqlite3_reset(beats);
        for (int c = 1; c <= 4; ++c) {
            sqlite3_bind_text(cue, 1, path.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(cue, 2, c);
            sqlite3_bind_double(cue, 3, c * 30.0);
            sqlite3_step(cue);
            sqlite3_reset(cue);
        }
    }
    sqlite3_finalize(track);
    sqlite3_finalize(beats);
    sqlite3_finalize(cue);
    exec(db, "COMMIT");
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

void ensureLibrary()
{
    static bool generated = false;
    if (!generated) {
        generateLibrary(environment().libraryFile());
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

void BM_LoadLibrary(benchmark::State& state)
{
    ensureLibrary();
    SqlConnections::forgetFileStates();
    FPlaylistDatabase* library = FPlaylistDatabase::getInstance();
    const QByteArray file = QFile::encodeName(environment().libraryFile());
    const long before = residentKb();
    long after = before;
    // Each round also times a bare read of the same rows, so the ratio compares like with
    // like on a machine whose load changes.
    double loadSeconds = 0.0;
    double bareSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        library->LoadTracksFromDb(nullptr, nullptr);
        const auto loaded = std::chrono::steady_clock::now();
        state.PauseTiming();
        loadSeconds += std::chrono::duration<double>(loaded - start).count();
        const auto bareStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bareSelect(file));
        bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - bareStart).count();
        after = residentKb();
        if (library->m_allTracksKeys().size() != kLoadTracks)
            state.SkipWithError("not every track loaded");
        library->m_allTracksClear();
        state.ResumeTiming();
    }
    library->Cleanup(nullptr, nullptr);
    state.counters["tracks"] = kLoadTracks;
    state.counters["MB_resident_growth"] = double(after - before) / 1024.0;
    state.counters["x_bare_select"] = bareSeconds > 0.0 ? loadSeconds / bareSeconds : 0.0;
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    state.counters["MB_peak_rss"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    TrackList tracks;
    for (int i = 0; i < kSaveTracks; ++i) {
        const QString path = music + QString("/track %1.mp3").arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.close();
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColBpm, "124");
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

} // namespace
