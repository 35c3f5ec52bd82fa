// The browser page's database tools on a generated 100,000-track library, through the calls
// the page makes: Export (a consistent copy of the live file) and a tool's backup, each in
// turn with SQLite's bare online backup of the same file in the same round; Clean in its
// parts (backup, delete, reload); Check of an up-to-date library. Bounds beside figures.
#include "BenchSupport.h"
#include "core/paths.h"
#include "dbase/BenchLibrarySupport.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryFiles.h"
#include "dbase/LibraryGenerator.h"
#include "dbase/SqlConnections.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

using namespace dj::dbase;

constexpr int kTracks = 100000;

struct Environment
{
    QTemporaryDir dir;
    Environment()
    {
        quvara::bench::coreApplication("quvara_database_tools_bench");
        dj::setUserDirectoryOverride(dir.path() + "/user");
        quvara::platform::VolumeProvider::setInstance(std::make_shared<quvara::bench::NoVolumes>());
    }
    QString libraryFile() const { return dir.path() + "/user/Quvara.db"; }
    QString target(const QString& name) const { return dir.path() + "/" + name; }
};

Environment& environment()
{
    static Environment env;
    return env;
}

// A library of kTracks tracks, opened as the program's library.
FPlaylistDatabase* library()
{
    static FPlaylistDatabase* opened = [] {
        quvara::bench::generateLibrary(environment().libraryFile(), kTracks);
        SqlConnections::forgetFileStates();
        FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
        db->LoadDatabase(environment().libraryFile());
        db->LoadTracksFromDb(nullptr, nullptr);
        return db;
    }();
    return opened;
}

// SQLite's own online backup of the whole file, the baseline the tools are held to.
bool bareBackup(const QString& source, const QString& target)
{
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(source).constData(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_open(QFile::encodeName(target).constData(), &to) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
        ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
    }
    sqlite3_close(to);
    sqlite3_close(from);
    return ok;
}

// Export and the tool backup, each timed in turn with the bare backup; the time column is
// the export's.
void BM_ExportAndToolBackup(benchmark::State& state)
{
    const QString source = library()->GetDatabasePath();
    std::vector<double> bare, exported, backedUp;
    int round = 0;
    for (auto _ : state) {
        const QString bareTarget = environment().target(QStringLiteral("bare_%1.db").arg(round));
        const QString exportTarget = environment().target(QStringLiteral("export_%1.db").arg(round));
        ++round;
        bool ok = true;
        bare.push_back(quvara::bench::secondsOf([&] { ok = bareBackup(source, bareTarget) && ok; }));
        exported.push_back(quvara::bench::secondsOf([&] { ok = backupDatabase(source, exportTarget) && ok; }));
        QString backup;
        backedUp.push_back(quvara::bench::secondsOf([&] { backup = backupForTool(source, QStringLiteral("check")); }));
        state.SetIterationTime(exported.back());
        if (!ok || backup.isEmpty())
            state.SkipWithError("a copy failed");
        for (const QString& file : {bareTarget, exportTarget, backup})
            QFile::remove(file);
    }
    const double bareMs = quvara::bench::median(bare) * 1e3;
    state.counters["tracks"] = kTracks;
    state.counters["bare_backup_ms"] = bareMs;
    state.counters["export_ms"] = quvara::bench::median(exported) * 1e3;
    state.counters["export_ratio"] = quvara::bench::median(exported) * 1e3 / bareMs;
    state.counters["tool_backup_ms"] = quvara::bench::median(backedUp) * 1e3;
    state.counters["tool_backup_ratio"] = quvara::bench::median(backedUp) * 1e3 / bareMs;
    state.counters["ratio_bound"] = 1.3;
}
BENCHMARK(BM_ExportAndToolBackup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Check of a library whose tables are current: no backup is taken.
void BM_CheckUpToDate(benchmark::State& state)
{
    FPlaylistDatabase* db = library();
    if (!db->libraryTablesCurrent()) {
        state.SkipWithError("the generated library is not up to date");
        return;
    }
    for (auto _ : state)
        db->CheckDatabase(QString());
    state.counters["ms_bound"] = 50;
}
BENCHMARK(BM_CheckUpToDate)->Unit(benchmark::kMillisecond)->Iterations(5);

// Clean, once (it empties the library): the backup, the deletions, the reload.
void BM_CleanInParts(benchmark::State& state)
{
    FPlaylistDatabase* db = library();
    const QString source = db->GetDatabasePath();
    for (auto _ : state) {
        QString backup;
        const double backupSeconds
            = quvara::bench::secondsOf([&] { backup = backupForTool(source, QStringLiteral("clean")); });
        bool cleaned = false;
        const double deleteSeconds = quvara::bench::secondsOf([&] { cleaned = db->CleanDatabase(); });
        const double reloadSeconds = quvara::bench::secondsOf([&] { db->LoadTracksFromDb(nullptr, nullptr); });
        state.SetIterationTime(backupSeconds + deleteSeconds + reloadSeconds);
        if (backup.isEmpty() || !cleaned)
            state.SkipWithError("the clean failed");
        state.counters["backup_ms"] = backupSeconds * 1e3;
        state.counters["delete_ms"] = deleteSeconds * 1e3;
        state.counters["reload_ms"] = reloadSeconds * 1e3;
    }
    state.counters["tracks_before"] = kTracks;
}
BENCHMARK(BM_CleanInParts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
