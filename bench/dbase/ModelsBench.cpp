// The track list model on a 100,000-track library attached to a hidden table view with the
// real header and delegate: accepting a worker result, a three-column sort (beside a
// single-column sort and a bare std::sort of the titles), one page of cell data and a local
// search.
#include "core/TextHelpers.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/SearchTableModel.h"
#include "dbase/models/TrackHeaderView.h"
#include "dbase/models/TrackItemDelegate.h"
#include "GeneratedLibraryApp.h"
#include "platform/system/VolumeProvider.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <unistd.h>

namespace {

using namespace dj::dbase;

// BM_ModelReset also expects exactly this many rows. Over 2,000 artists it comes to about 50
// tracks per artist, enough for the later sort columns to matter.
constexpr int kTracks = 100000;
constexpr int kArtists = 2000;

using quvara::bench::residentKb;

// The generated library: tag values as a real collection has them, with ~2,000 artists,
// repeated titles (remixes, edits) and common tempos, so ties go down the sort chain.
struct Environment : quvara::bench::GeneratedLibraryApp
{
    // Members are destroyed before the base class, so the view is gone before whatever
    // GeneratedLibraryApp holds.
    std::unique_ptr<QTableView> view;
    SearchTableModel* model = nullptr;

    Environment()
        : GeneratedLibraryApp(kTracks, kArtists)
    {
        // Widgets need an application object first, so the view is made in the body, after the
        // base constructor has finished. It is never shown, so nothing is painted, but the model's
        // signals still reach it.
        view = std::make_unique<QTableView>();
        view->setHorizontalHeader(new TrackHeaderView(view.get(), false));
        view->setItemDelegate(new TrackItemDelegate(view.get(), -1, Qt::transparent, 0, false));
        model = new SearchTableModel(view.get(), 0);
        view->setModel(model);
        FPlaylistDatabase::getInstance()->setCurrentListName(QStringLiteral("All Songs"));
    }
};

// The first call builds the library and the view. Each benchmark calls it ahead of its timed loop,
// so that cost is in no result.
Environment& environment()
{
    static Environment env;
    return env;
}

// Puts the shared model back to the full, unsorted list, whatever the benchmark before left in it.
// The sort is cleared first, so that filling the model does not sort by old indicators.
void showAll()
{
    Environment& env = environment();
    env.model->sortTable({});
    env.model->updateTrackFiles(env.tracks, QStringLiteral("All Songs"));
}

void BM_ModelReset(benchmark::State& state)
{
    Environment& env = environment();
    env.model->sortTable({});
    double cpuSeconds = 0;
    for (auto _ : state) {
        // std::clock counts the processor time of the whole process: three threads busy for 10 ms
        // each add about 30 ms here, while the wall clock moves by 10.
        const std::clock_t cpuStart = std::clock();
        env.model->updateTrackFiles(env.tracks, QStringLiteral("All Songs"));
        cpuSeconds += double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    }
    state.counters["ms_cpu_all_threads"] = cpuSeconds / double(state.iterations()) * 1000.0;
    if (env.model->rowCount() != kTracks)
        state.SkipWithError("not every track shown");
    state.counters["tracks"] = kTracks;
}
BENCHMARK(BM_ModelReset)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SortThreeIndicators(benchmark::State& state)
{
    Environment& env = environment();
    showAll();
    // Taken once all rows are shown, so MB_heap_growth leaves out the memory of the plain list and
    // shows what the sorting rounds added to the resident size.
    const long before = residentKb();
    const SortIndicators three {{ColArtist, Qt::AscendingOrder}, {ColBpm, Qt::DescendingOrder}, {ColTitle, Qt::AscendingOrder}};
    double threeSeconds = 0;
    double titleSeconds = 0;
    double bareSeconds = 0;
    double threeCpuSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        env.model->sortTable(three);
        threeCpuSeconds += double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        threeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The comparison sorts and the reset are kept out of the benchmark's own time; they are
        // timed by hand with steady_clock.
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        env.model->sortTable({{ColTitle, Qt::AscendingOrder}});
        titleSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The titles are collected again in each iteration, because std::sort leaves its input
        // ordered and a second round would sort a sorted list. Collecting them is not timed.
        QList<QString> titles;
        titles.reserve(kTracks);
        for (const TrackPtr& t : env.tracks)
            titles.append(t->getTag(ColTitle));
        start = std::chrono::steady_clock::now();
        std::sort(titles.begin(), titles.end());
        bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        env.model->sortTable({});
        // The next iteration then starts from the same unsorted rows as the first.
        showAll();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["ms_three"] = threeSeconds / n * 1000.0;
    // The work of all threads together: on a busy machine the parts wait for cores, and
    // this shows what the sort costs apart from that wait.
    state.counters["ms_cpu_three"] = threeCpuSeconds / n * 1000.0;
    state.counters["ms_title"] = titleSeconds / n * 1000.0;
    state.counters["ms_bare_title_sort"] = bareSeconds / n * 1000.0;
    // Three-column sort over bare title sort: 90 ms against 30 ms gives 3.
    state.counters["x_bare"] = bareSeconds > 0 ? threeSeconds / bareSeconds : 0;
    state.counters["MB_heap_growth"] = double(residentKb() - before) / 1024.0;
}
BENCHMARK(BM_SortThreeIndicators)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DataPage(benchmark::State& state)
{
    Environment& env = environment();
    showAll();
    const QList<int> columns {0, 1, 2, 3, 4, 5, 6, 16, 19, 21, 26, 31};
    const int first = kTracks / 2;
    // One page is 40 rows of 12 columns, 480 cells, read from the middle of the list. Each cell is
    // asked for five roles, and the genre and key columns for the decoration as well, so a page
    // makes at least 2,400 data calls.
    const auto page = [&] {
        for (int r = first; r < first + 40; ++r) {
            for (const int c : columns) {
                const QModelIndex index = env.model->index(r, c);
                benchmark::DoNotOptimize(env.model->data(index, Qt::DisplayRole));
                if (c == ColGenre || c == ColKey)
                    benchmark::DoNotOptimize(env.model->data(index, Qt::DecorationRole));
                benchmark::DoNotOptimize(env.model->data(index, Qt::TextAlignmentRole));
                benchmark::DoNotOptimize(env.model->data(index, Qt::ForegroundRole));
                benchmark::DoNotOptimize(env.model->data(index, kProgressKeyRole));
                benchmark::DoNotOptimize(env.model->data(index, kAvailableRole));
            }
        }
    };
    page(); // warm the caches
    for (auto _ : state)
        page();
    state.counters["cells"] = 40.0 * double(columns.size());
}
// A page is short, so the iteration count is left to the benchmark library, unlike the fixed
// counts elsewhere in these benchmarks.
BENCHMARK(BM_DataPage)->Unit(benchmark::kMicrosecond);

void BM_LocalSearch(benchmark::State& state)
{
    Environment& env = environment();
    showAll();
    for (auto _ : state) {
        env.model->SearchTrack(QStringLiteral("track 123"), SEARCHBY_TITLE);
        state.PauseTiming();
        // Checked before the empty search below replaces the result; a search that finds nothing
        // would make the time meaningless.
        if (env.model->rowCount() == 0)
            state.SkipWithError("nothing found");
        // The empty text takes the filter off again, untimed, so that each measured search begins
        // from the same state.
        env.model->SearchTrack(QString(), SEARCHBY_TITLE);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LocalSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
