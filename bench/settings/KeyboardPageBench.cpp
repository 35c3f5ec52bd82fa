// The keyboard shortcuts page built over a map of 500 entries, offscreen.
#include "BenchSupport.h"
#include "core/global_settings.h"
#include "midi/keyboard/KeyboardMap.h"
#include "settings/settings_keyboard_control.h"

#include <QApplication>
#include <QKeySequence>
#include <QTableWidget>
#include <benchmark/benchmark.h>

namespace {

// Times how long the shortcuts page takes to build, report its row count and be destroyed. The
// benchmark calls app() first, because Qt widgets need an application object, then fills the
// global shortcut list and saves it, and only then enters the timed loop, so the preparation stays
// out of the figure.
QApplication& app()
{
    quvara::bench::privateHome();
    static int argc = 1;
    static char name[] = "quvara_keyboard_page_bench";
    static char* argv[] = {name, nullptr};
    // Runs at the first call only. Qt reads the platform variable inside the constructor, so it
    // must be set before that.
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// The user's keyboard.xml holds 500 entries: F-keys, letters and digits with modifiers, bound
// to the deck actions a DJ maps most.
void writeFiveHundredEntries()
{
    using namespace dj;
    const UIActionEnum actions[] = {UIActionEnum::play_pause, UIActionEnum::sync, UIActionEnum::cue_stop};
    const int modifiers[] = {0, Qt::SHIFT, Qt::CTRL, Qt::ALT, Qt::SHIFT | Qt::CTRL, Qt::SHIFT | Qt::ALT,
        Qt::CTRL | Qt::ALT, Qt::SHIFT | Qt::CTRL | Qt::ALT};
    QList<KeyboardShorcut> entries;
    for (int i = 0; entries.size() < 500; ++i) {
        // Entry 30 gives E with Shift, play_pause, deck 3. Key sequences repeat after 26 x 8 = 208
        // entries, but action and deck shift with them, so no two entries are identical.
        const int key = Qt::Key_A + i % 26;
        const int modifier = modifiers[(i / 26) % 8];
        entries.append({actions[i % 3], 1 + i % 4, control_value(CONTROL_SET, 0), QKeySequence(key | modifier)});
    }
    global_settings.keyboard_shortcuts.set(entries);
    keyboard::save(QString());
}

void BM_KeyboardPageWithFiveHundredEntries(benchmark::State& state)
{
    app();
    writeFiveHundredEntries();
    int rows = 0;
    for (auto _ : state) {
        dj::settings_keyboard_control page;
        rows = page.table()->rowCount();
    }
    state.counters["rows"] = rows;
    state.counters["ms_bound"] = 100;
}
BENCHMARK(BM_KeyboardPageWithFiveHundredEntries)->Unit(benchmark::kMillisecond);

} // namespace
