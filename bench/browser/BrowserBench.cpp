// The browser panel on a 100,000-track library, offscreen: building the panel (empty and
// full library), painting one page of the track table through the real delegate (list and cover
// mode), the per-tick refresh with 50 rows in progress, and a title search from the search
// timer's timeout until the rows are in the model.
#include "browser/TrackListView.h"
#include "browser/browser_view.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "../dbase/GeneratedLibraryApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace dj::dbase;
using dj::view::browser_view;

constexpr int kTracks = 100000;
const QString kDescriptor = QStringLiteral("default;Roboto,9,-1,5,50,0,0,0,0,0;#000000");

struct Environment : quvara::bench::GeneratedLibraryApp
{
    Environment()
        : GeneratedLibraryApp(kTracks, 2000)
    { }
};

Environment& environment()
{
    static Environment env;
    return env;
}

// The generated tracks in the library's track map.
void fillLibrary()
{
    auto* db = FPlaylistDatabase::getInstance();
    for (const TrackPtr& track : std::as_const(environment().tracks))
        db->m_allTracksInsert(track->getTag(ColAbsolutePath), track);
}

// A panel showing the whole library, 40 rows high at the default zoom.
std::unique_ptr<browser_view> libraryPanel()
{
    fillLibrary();
    auto panel = std::make_unique<browser_view>(nullptr, kDescriptor);
    QList<TrackPtr> list = environment().tracks;
    panel->table()->ReplaceTracks(list, false);
    panel->resize(1600, 40 * 36 + 120);
    panel->show();
    QCoreApplication::processEvents();
    return panel;
}

void buildPanels(benchmark::State& state)
{
    for (auto _ : state) {
        auto panel = std::make_unique<browser_view>(nullptr, kDescriptor);
        benchmark::DoNotOptimize(panel.get());
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
}

void BM_BuildPanelEmptyLibrary(benchmark::State& state)
{
    environment();
    buildPanels(state);
}
BENCHMARK(BM_BuildPanelEmptyLibrary)->Unit(benchmark::kMillisecond);

// The same with the 100,000 tracks in the library, none of them played: the tree's history
// node asks the library for the years at every layout.
// The first build after the library changed walks the track map once, the later ones reuse
// its empty answer: first_ms is the first build's time.
void BM_BuildPanelLargeLibrary(benchmark::State& state)
{
    static const double firstMs = [] {
        fillLibrary();
        QElapsedTimer timer;
        timer.start();
        auto panel = std::make_unique<browser_view>(nullptr, kDescriptor);
        return double(timer.nsecsElapsed()) / 1e6;
    }();
    buildPanels(state);
    state.counters["first_ms"] = firstMs;
}
BENCHMARK(BM_BuildPanelLargeLibrary)->Unit(benchmark::kMillisecond);

void paintPage(benchmark::State& state, bool cover)
{
    auto panel = libraryPanel();
    if (cover)
        panel->toggleCoverMode();
    QWidget* viewport = panel->table()->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        viewport->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["rows"] = double(viewport->height() / panel->table()->verticalHeader()->defaultSectionSize());
    if (cover)
        panel->toggleCoverMode();
}

void BM_PaintPageList(benchmark::State& state)
{
    paintPage(state, false);
}
BENCHMARK(BM_PaintPageList)->Unit(benchmark::kMillisecond);

void BM_PaintPageCover(benchmark::State& state)
{
    paintPage(state, true);
}
BENCHMARK(BM_PaintPageCover)->Unit(benchmark::kMillisecond);

void BM_TickWithFiftyRowsInProgress(benchmark::State& state)
{
    auto panel = libraryPanel();
    const QList<TrackPtr>& tracks = environment().tracks;
    panel->table()->updateIfNeeded(); // the first tick applies the table's colour
    float percent = 0.0f;
    for (auto _ : state) {
        percent = percent >= 99.0f ? 0.0f : percent + 1.0f;
        for (int n = 0; n < 50; ++n)
            panel->table()->updateProgress(tracks[n]->getTag(ColAbsolutePath), percent, dj::PROGRESS_STYLE_ANALYSIS);
        panel->table()->updateIfNeeded();
    }
}
BENCHMARK(BM_TickWithFiftyRowsInProgress)->Unit(benchmark::kMicrosecond);

void BM_TitleSearch(benchmark::State& state)
{
    auto panel = libraryPanel();
    dj::global_settings.browser.update([](dj::cfg_browser& b) { b.globalSearch = true; });
    const QStringList words {QStringLiteral("Track 123"), QStringLiteral("Track 4"), QStringLiteral("Track 39999")};
    // The first search builds the library's search index; the figure is for later ones.
    panel->searchBar()->setText(QStringLiteral("warm"));
    panel->SearchTrack();
    QCoreApplication::processEvents();
    // Beside the whole (the search, the model's reset and the table's update on screen): the
    // search call alone, and the library's own search of the same text, timed apart.
    auto* db = FPlaylistDatabase::getInstance();
    const int mask = panel->searchMask();
    qint64 searchNs = 0;
    qint64 libraryNs = 0;
    int n = 0;
    for (auto _ : state) {
        const QString& word = words[n++ % words.size()];
        panel->searchBar()->setText(word);
        QElapsedTimer timer;
        timer.start();
        panel->SearchTrack();
        searchNs += timer.nsecsElapsed();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel->table()->model()->rowCount());

        state.PauseTiming();
        QList<TrackPtr> found;
        timer.start();
        db->SearchTrack(found, word, mask);
        libraryNs += timer.nsecsElapsed();
        state.ResumeTiming();
    }
    state.counters["search_ms"] = benchmark::Counter(double(searchNs) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["library_ms"] = benchmark::Counter(double(libraryNs) / 1e6, benchmark::Counter::kAvgIterations);
    panel->searchBar()->clear();
}
BENCHMARK(BM_TitleSearch)->Unit(benchmark::kMillisecond);

} // namespace
