// The suggestion list and the preparation list on a 100,000-track library, offscreen: showing
// the best 20 of a map that scores every track (bound 5 ms), and 100 rows of the preparation
// list (target 50 ms), each with the event loop's pass that shows them. Rows are built only for
// what is shown.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "tools/mix/MatchSongList.h"
#include "tools/mix/PrepPlaylistWidget.h"
#include "../dbase/GeneratedLibraryApp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace dj::dbase;

constexpr int kTracks = 100000;

struct Environment : quvara::bench::GeneratedLibraryApp
{
    QMultiMap<int, QString> scored;

    Environment()
        : GeneratedLibraryApp(kTracks, 2000)
    {
        auto* db = FPlaylistDatabase::getInstance();
        for (int i = 0; i < tracks.size(); ++i) {
            const QString path = tracks[i]->getTag(ColAbsolutePath);
            db->m_allTracksInsert(path, tracks[i]);
            scored.insert((i * 7) % 11, path);
        }
    }
};

Environment& environment()
{
    static Environment env;
    return env;
}

void BM_MatchListRows(benchmark::State& state)
{
    Environment& env = environment();
    dj::MatchSongList list(nullptr, QFont(), true);
    list.setNumberOfItemsToDisplay(20);
    for (auto _ : state) {
        list.setMatchList(env.scored);
        // What the event loop does before the rows show: polish, layout, freeing the old rows.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(list.count());
    }
    state.counters["rows"] = list.count();
    state.counters["bound_ms"] = 5;
}
BENCHMARK(BM_MatchListRows)->Unit(benchmark::kMillisecond);

void BM_PrepListRows(benchmark::State& state)
{
    Environment& env = environment();
    QList<QString> paths;
    for (int i = 0; i < 100; ++i)
        paths << env.tracks[i * 37]->getTag(ColAbsolutePath);
    dj::PrepPlaylistWidget panel(QFont(), nullptr);
    for (auto _ : state) {
        panel.onAddTracksToPrep(paths);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.list()->count());
        state.PauseTiming();
        panel.onClearPlaylistClicked();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = 100;
    state.counters["target_ms"] = 50;
}
BENCHMARK(BM_PrepListRows)->Unit(benchmark::kMillisecond);

} // namespace
