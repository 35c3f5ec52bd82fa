// The settings window and the pages the program builds at start-up (mixer, general and deck
// groups, the browser page with its init, the about page): building them; then, in the
// window hosted in a 1920 x 1080 main window's stack as the program hosts it, the first full
// showing, placing the general page (the largest) on its first selection, and OK with every
// page placed (apply, close, config.xml written); the CPU the credits roll costs. Each figure
// is printed beside its bound. The pages of other libraries (audio, effects, accounts, ...)
// are not in these figures.
#include "BenchSupport.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "services/update/updateChecker.h"
#include "settings/Credits.h"
#include "settings/settingsDeck.h"
#include "settings/settings_about.h"
#include "settings/settings_browser.h"
#include "settings/settings_general_ui.h"
#include "settings/settings_mixer_ui.h"
#include "settings/settings_panel_group.h"
#include "settings/settings_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QStackedLayout>
#include <QTimer>
#include <QWidget>
#include <array>
#include <benchmark/benchmark.h>
#include <memory>
#include <numeric>

using dj::settings_manager;

namespace {

std::unique_ptr<QApplication>& application()
{
    static std::unique_ptr<QApplication> instance;
    return instance;
}

void app()
{
    static int argc = 1;
    static char name[] = "quvara_settings_window_bench";
    static char* argv[] = {name, nullptr};
    if (!application()) {
        quvara::bench::privateHome();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application() = std::make_unique<QApplication>(argc, argv);
    }
}

// The events a showing leaves (layout, polish, paint), as the program's loop would run them.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// A fresh store: the pages and the window of the last round are gone, and so is the library.
void freshStore()
{
    settings_manager::release();
    dj::dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
    settings_manager::setWindowFactory([] { return new dj::settings_window; });
    settings_manager::instance();
}

// A group holding one page, built in the group's column as the program builds it.
template <typename Page>
dj::settings_panel_group* group()
{
    auto* g = new dj::settings_panel_group;
    g->add_new_element<Page>();
    return g;
}

// Seconds each page took, in the order built: mixer, general, deck, browser, about.
using PageTimes = std::array<double, 5>;

PageTimes buildStartupPages(dj::common::updateChecker* checker)
{
    auto* store = settings_manager::instance();
    PageTimes times {};
    times[0] = quvara::bench::secondsOf(
        [&] { store->register_settings_panel(dj::SETTINGS_MIXER, new dj::settings_mixer_ui); });
    times[1] = quvara::bench::secondsOf(
        [&] { store->register_settings_panel(dj::SETTINGS_GENERAL, group<dj::settings_general_ui>()); });
    times[2] = quvara::bench::secondsOf(
        [&] { store->register_settings_panel(dj::SETTINGS_DECK, group<dj::settingsDeck>()); });
    times[3] = quvara::bench::secondsOf([&] {
        auto* browser = new dj::settings_browser;
        store->register_settings_panel(dj::SETTINGS_BROWSER, browser);
        browser->init();
    });
    times[4] = quvara::bench::secondsOf(
        [&] { store->register_settings_panel(dj::SETTINGS_ABOUT, new dj::settings_about(checker)); });
    return times;
}

void BM_BuildStartupPages(benchmark::State& state)
{
    app();
    dj::common::updateChecker checker;
    std::vector<double> times;
    std::array<std::vector<double>, 5> pages;
    for (auto _ : state) {
        freshStore();
        const PageTimes each = buildStartupPages(&checker);
        times.push_back(std::accumulate(each.begin(), each.end(), 0.0));
        for (size_t i = 0; i < each.size(); ++i)
            pages[i].push_back(each[i]);
        state.SetIterationTime(times.back());
    }
    state.counters["build_ms"] = quvara::bench::median(times) * 1e3;
    state.counters["build_ms_bound"] = 120;
    // The program builds the pages once: the first round, whose button drawings are not
    // rendered yet by an earlier round, is the figure closest to a start.
    state.counters["first_build_ms"] = times.front() * 1e3;
    const char* names[] = {"mixer_ms", "general_ms", "deck_ms", "browser_ms", "about_ms"};
    for (size_t i = 0; i < pages.size(); ++i)
        state.counters[names[i]] = quvara::bench::median(pages[i]) * 1e3;
    freshStore();
}
BENCHMARK(BM_BuildStartupPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// Each round: the first full showing, the general page placed, every other page placed
// (untimed), OK. The iteration time is the first showing's.
void BM_ShowPlaceAndOk(benchmark::State& state)
{
    app();
    dj::common::updateChecker checker;
    std::vector<double> show, place, ok;
    for (auto _ : state) {
        state.PauseTiming();
        freshStore();
        auto* store = settings_manager::instance();
        auto host = std::make_unique<QWidget>();
        host->resize(1920, 1080);
        auto* stack = new QStackedLayout(host.get());
        stack->addWidget(new QWidget);
        store->set_main_window_with_layout(host.get(), stack);
        host->show();
        // The audio page's slot, placed at the first showing as the audio page is; the
        // general page is then a held page like any other.
        store->register_settings_panel(dj::SETTINGS_AUDIO, new dj::settings_panel(dj::SETTINGS_AUDIO));
        buildStartupPages(&checker);
        settle();
        state.ResumeTiming();
        show.push_back(quvara::bench::secondsOf([&] {
            store->show_settings_window(true);
            settle();
        }));
        place.push_back(quvara::bench::secondsOf([&] {
            store->show_settings_panel(dj::SETTINGS_GENERAL);
            settle();
        }));
        for (int category : {dj::SETTINGS_DECK, dj::SETTINGS_MIXER, dj::SETTINGS_BROWSER, dj::SETTINGS_ABOUT})
            store->show_settings_panel(category);
        settle();
        auto* window = qobject_cast<dj::settings_window*>(store->settingsWindow());
        ok.push_back(quvara::bench::secondsOf([&] {
            window->apply_settings();
            settle();
        }));
        state.SetIterationTime(show.back());
        state.PauseTiming();
        if (window->isVisible())
            state.SkipWithError("OK left the window open");
        settings_manager::release();
        host.reset();
        state.ResumeTiming();
    }
    state.counters["show_ms"] = quvara::bench::median(show) * 1e3;
    state.counters["show_ms_bound"] = 50;
    state.counters["place_general_ms"] = quvara::bench::median(place) * 1e3;
    state.counters["place_ms_bound"] = 60;
    state.counters["ok_ms"] = quvara::bench::median(ok) * 1e3;
    state.counters["ok_ms_bound"] = 30;
    freshStore();
}
BENCHMARK(BM_ShowPlaceAndOk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// 3 s of the about page shown, with the credits rolling over it (1) or without (0): the
// process's CPU time over that time.
void BM_CreditsRollCpu(benchmark::State& state)
{
    app();
    dj::common::updateChecker checker;
    std::vector<double> shares;
    for (auto _ : state) {
        state.PauseTiming();
        freshStore();
        auto* about = new dj::settings_about(&checker);
        settings_manager::instance()->register_settings_panel(dj::SETTINGS_ABOUT, about);
        about->resize(1280, 800);
        about->show();
        const bool rolling = state.range(0) != 0;
        if (rolling)
            about->aboutQuvara(QStringLiteral("about"));
        settle();
        if (rolling && (!about->credits() || !about->credits()->isVisible())) {
            state.SkipWithError("the credits did not show");
            break;
        }
        state.ResumeTiming();
        const double cpuBefore = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double wall = quvara::bench::secondsOf([] {
            QEventLoop loop;
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            loop.exec();
        });
        shares.push_back((quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) / wall * 100.0);
        state.SetIterationTime(wall);
    }
    state.counters["core_percent"] = quvara::bench::median(shares);
    if (state.range(0) != 0)
        state.counters["core_percent_bound"] = 3;
    freshStore();
}
BENCHMARK(BM_CreditsRollCpu)->Arg(0)->Arg(1)->ArgNames({"credits"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The store and its pages, then the library, go before the application object: left to the
// static destructors, the application outlived the database driver and the exit crashed.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (application()) {
        settings_manager::release();
        dj::dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
        application().reset();
    }
    return 0;
}
