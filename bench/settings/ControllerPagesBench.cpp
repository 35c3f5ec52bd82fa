// The Controllers page, the in-app edit's hand-over, the MIDI monitor and learning, offscreen
// on the reference MIDI backend, each figure printed beside its bound:
// - the Controllers page with four controllers of 300-action mappings: construction and
//   first refresh, a refresh with no device change, a device change that adds one;
// - an in-app edit from `mapping_mode_update` to the input thread holding the new 400-action
//   list, the file write apart;
// - the MIDI monitor open on a controller fed 2,000 messages/s for 10 s, against the same run
//   without it: the GUI thread's CPU, the input thread's cycle time, memory;
// - learning under a flood of 10,000 messages/s for 10 s with the editor open: the longest
//   stall of a 10 ms GUI timer, memory, and the last message shown after the flood.
#include "BenchSupport.h"
#include "midi/ReferenceControllers.h"

#include "core/MetaTypes.h"
#include "midi/ControllerSettings.h"
#include "midi/MappingData.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiInputThread.h"
#include "settings/controllers/mapping/Ui_midiMappingWidget2.h"
#include "settings/controllers/mapping/midi_mapping_item_model2.h"
#include "settings/controllers/mapping/midi_mapping_widget2.h"
#include "settings/controllers/midiDebugWidget.h"
#include "settings/controllers/midi_controller_edit.h"
#include "settings/controllers/settings_hardware_control.h"
#include "settings/controllers/settings_mapping.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace quvara::bench;

// Builds the process's one QApplication on the first call and returns the same one afterwards, so
// every benchmark here can call it first without knowing which of them runs first.
QApplication& app()
{
    privateHome();
    // QApplication keeps a reference to argc and the argv pointer for as long as it lives, so all
    // three are static rather than locals of the call.
    static int argc = 1;
    static char name[] = "quvara_controller_pages_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        // Qt picks its platform plugin while the QApplication is constructed, so the variable has
        // to be set before the `new` below; set later, it would have no effect.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // An empty resource root: only the bench's own mappings are found.
        static QTemporaryDir resources;
        qputenv("QUVARA_RESOURCE_ROOT", resources.path().toUtf8());
        auto* made = new QApplication(argc, argv);
        dj::registerCoreMetaTypes();
        return made;
    }();
    return *instance;
}

// An id that carries a port name and nothing else. The edit benchmark compares it with the ids of
// the input threads, and writeMapping stores it as the mapping's console.
dj::console_id portId(const QString& port)
{
    dj::console_id id;
    id.portNames = {port};
    return id;
}

// The port's own mapping file in the user folder: `actions` knobs that declare the port.
QString writeMapping(const QString& port, int actions)
{
    dj::MappingData data;
    data.console = portId(port);
    data.actions = knobs(actions, 0);
    // Each action's control is also entered under its own name, so the number of entries follows
    // the distinct control names and not the number of actions.
    for (const dj::ConsoleAction& a : std::as_const(data.actions))
        data.controls.insert(a.control.name, a.control);
    data.mapping.id = data.console;
    data.mapping.mapName = port;
    data.mapping.description = QStringLiteral("Bench mapping");
    const QString path = dj::userMidiFolder() + u'/' + port + QStringLiteral(".djm");
    // The folder is made before the save, since a fresh user folder may not have it yet. A failed
    // save shows as an empty path.
    QDir().mkpath(dj::userMidiFolder());
    return dj::saveMappingData(data, path) ? path : QString();
}

// Ports numbered from 1 by name and from 20 by their second field: pads(4) gives "Bench Pad 1"
// with 20 up to "Bench Pad 4" with 23. The names must match those given to writeMapping, and the
// traffic benchmarks address the first port as makePortHandle(20, 0).
std::vector<Ref::Port> pads(int n, const char* stem = "Bench Pad")
{
    std::vector<Ref::Port> ports;
    for (int i = 0; i < n; ++i)
        ports.push_back({std::string(stem) + ' ' + std::to_string(i + 1), 20 + i, 0});
    return ports;
}

// These settings are global to the process, so what one round or benchmark leaves there would
// reach the next. The edit benchmark waits for a controller count of exactly 1, which a leftover
// list could satisfy too early or prevent.
void clearControllerState()
{
    dj::global_settings.controllers.set({});
    dj::global_settings.activeDevices.set({});
    dj::global_settings.controllerLists.set({});
    dj::global_settings.learnMode.store(LEARN_MODE_NONE);
}

// Goes through nanoseconds to keep the fraction: 1,500,000 ns gives 1.5, where the clock's own
// millisecond reading would give 1.
double msSince(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// The samples of one figure. With no samples, min and max give 0 instead of dereferencing the end
// iterator.
struct Range
{
    std::vector<double> values;
    double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    double med() const { return median(values); }
};

// The Controllers page on its own settings half, as the program builds it, with the runtime
// already made (it exists from the program's start).
struct ControllersPage
{
    // Declared before the page because the page is built on a raw pointer to it: members are
    // destroyed in reverse order, so the page goes first.
    std::unique_ptr<dj::midi::ControllerSettings> settings;
    std::unique_ptr<dj::settings_hardware_control> page;

    dj::midi_controller_edit* editor(int tab) const
    {
        // Null when the tab does not exist yet or holds some other widget; complete() counts on
        // that to tell an unfinished tab.
        return qobject_cast<dj::midi_controller_edit*>(page->tabs()->widget(tab));
    }
    // Every tab shown with its mapping's rows.
    bool complete(int tabs, int rows) const
    {
        // The tab count must match exactly, so waiting for 3 tabs after a removal does not succeed
        // while the fourth is still there.
        if (!page || page->tabs()->count() != tabs)
            return false;
        for (int t = 0; t < tabs; ++t)
            if (!editor(t) || editor(t)->table()->rowCount() != rows)
                return false;
        return true;
    }
    QList<dj::midi_controller_edit*> editors() const
    {
        // The pointers serve as identities: two such lists are equal only if the same editors
        // stand in the same order.
        QList<dj::midi_controller_edit*> all;
        for (int t = 0; t < page->tabs()->count(); ++t)
            all.append(editor(t));
        return all;
    }
};

void BM_ControllersPage(benchmark::State& state)
{
    app();
    constexpr int kActions = 300;
    // The mapping files are on disk before any page is built, so the first refresh can find one
    // for each port, and writing them stays out of the timed part.
    for (int i = 0; i < 4; ++i)
        writeMapping(QStringLiteral("Bench Pad %1").arg(i + 1), kActions);
    Range build, still, added;
    double firstBuild = 0, firstAdded = 0;
    bool rebuilt = false;
    bool complete = true;
    for (auto _ : state) {
        // A warm-up round, then measured ones; each with a fresh backend and runtime, as a
        // new run of the program finds the ports.
        for (int round = 0; round < 6; ++round) {
            auto ref = std::make_shared<Ref>();
            ref->setVirtualClock(true);
            layer::installBackend(ref);
            clearControllerState();
            ref->setPorts(pads(4));
            // Creates the runtime before the clock starts, so its construction is not charged to
            // the page.
            MidiController::getInstance();
            ControllersPage c;
            QElapsedTimer clock;
            clock.start();
            c.settings = std::make_unique<dj::midi::ControllerSettings>();
            c.page = std::make_unique<dj::settings_hardware_control>(c.settings.get());
            c.page->resize(1000, 800);
            // The wait stands to the left of `&&` so that it runs even after an earlier round has
            // failed. The other way round, one failure would skip every later wait and the clock
            // would be read at once.
            complete = turnUntil([&] { return c.complete(4, kActions); }, 20000) && complete;
            // Round 0 is kept apart as the process's first, which leaves five samples from rounds
            // 1 to 5 for the median.
            if (round > 0)
                build.values.push_back(msSince(clock));
            else
                firstBuild = msSince(clock);

            // A refresh that finds the same devices keeps every editor.
            const QList<dj::midi_controller_edit*> before = c.editors();
            // Five refreshes in each of the six rounds, the warm-up included, give 30 samples.
            for (int k = 0; k < 5; ++k) {
                clock.restart();
                c.page->update_midi_device_list();
                // One turn of the event loop is part of the figure, so work the refresh posts
                // instead of doing directly is counted as well.
                QCoreApplication::processEvents();
                still.values.push_back(msSince(clock));
                rebuilt = rebuilt || c.editors() != before;
            }

            // A device change that adds a fourth controller to three.
            ref->setPorts(pads(3));
            // The page must have settled on three tabs before the fourth port returns. Otherwise
            // the two changes could merge into one that finds the same four devices, and nothing
            // would be added.
            c.page->update_midi_device_list();
            complete = turnUntil([&] { return c.complete(3, kActions); }, 20000) && complete;
            ref->setPorts(pads(4));
            // Restarted after setPorts, so the figure runs from the refresh call until the new tab
            // has all its rows, without the change to the backend itself.
            clock.restart();
            c.page->update_midi_device_list();
            complete = turnUntil([&] { return c.complete(4, kActions); }, 20000) && complete;
            if (round > 0)
                added.values.push_back(msSince(clock));
            else
                firstAdded = msSince(clock);

            // The page points at the settings, so it goes first, then the settings, and the
            // runtime last. The next round then starts with nothing left over from this one.
            c.page.reset();
            c.settings.reset();
            MidiController::release();
        }
        releaseControllers();
    }
    std::printf("Controllers page, four controllers of %d actions: construction and first refresh %.1f ms "
                "(median; %.1f-%.1f; the process's first %.1f) (bound 150 ms); refresh with no device change %.2f ms "
                "(median; %.2f-%.2f) (bound 10 ms), editors rebuilt: %s; device change adding one %.1f ms (median; "
                "%.1f-%.1f; the first %.1f) (bound 50 ms)%s\n",
        kActions, build.med(), build.min(), build.max(), firstBuild, still.med(), still.min(), still.max(),
        rebuilt ? "YES" : "none", added.med(), added.min(), added.max(), firstAdded,
        complete ? "" : "; SOME TABS NEVER CAME");
    state.counters["build_ms"] = build.med();
    state.counters["build_bound"] = 150;
    state.counters["refresh_ms"] = still.med();
    state.counters["refresh_bound"] = 10;
    state.counters["rebuilt"] = rebuilt;
    state.counters["added_ms"] = added.med();
    state.counters["added_bound"] = 50;
}
// One iteration is enough because the body repeats its own rounds and collects its own samples;
// left to itself, the library would repeat the whole set to fill its minimum time. The time column
// therefore covers all rounds together, and the figures to read are the counters.
BENCHMARK(BM_ControllersPage)->Iterations(1)->Unit(benchmark::kMillisecond);

// The input thread of that controller holding `count` actions.
bool inputHolds(const dj::console_id& id, int count)
{
    // Arrival is judged by the number of actions, not their content, so a caller can detect a new
    // list only if its length differs from the previous one.
    for (dj::midi::MidiInputThread* thread : MidiController::getInstance()->inputThreads())
        if (thread->id() == id && thread->actionCount() == count)
            return true;
    return false;
}

void BM_InAppEditToTheController(benchmark::State& state)
{
    app();
    constexpr int kActions = 400;
    const QString port = QStringLiteral("Edit Pad 1");
    const dj::console_id id = portId(port);
    writeMapping(port, kActions);
    Range handover, writes;
    bool held = true;
    for (auto _ : state) {
        auto ref = std::make_shared<Ref>();
        ref->setVirtualClock(true);
        layer::installBackend(ref);
        clearControllerState();
        ref->setPorts(pads(1, "Edit Pad"));
        auto settings = std::make_unique<dj::midi::ControllerSettings>();
        // The controller has to be listed before the runtime is initialised below; this turns the
        // event loop until it is, for 20 s at most.
        turnUntil([] { return dj::global_settings.controllers.get().size() == 1; }, 20000);
        // The program's runtime runs the input threads; they open their ports after 200 ms.
        MidiController::getInstance()->Init();
        held = turnUntil([&] { return inputHolds(id, kActions); }, 20000);
        auto page = std::make_unique<dj::settings_mapping>(settings.get());
        QSignalSpy listed(page.get(), &dj::settings_mapping::mappingsListed);
        page->open_settings();
        // The signal may already have come during open_settings(). QSignalSpy::wait looks for a
        // further emission, so waiting regardless could sit out the full 20 s.
        if (listed.isEmpty())
            listed.wait(20000);
        // Rows are found by map name, which writeMapping set to the port's name. The edit started
        // below works on the selected row.
        for (int r = 0; r < page->mappings().size(); ++r)
            if (page->mappings().at(r).mapName == port)
                page->mappingTable()->selectRow(r);
        page->on__btnEdit_pressed();
        dj::MappingData* data = page->mappingData();
        // Checked before the loop because `last()` and `removeLast()` need a non-empty list, and
        // the expected counts assume a start at 400.
        if (!data || data->actions.size() != kActions) {
            state.SkipWithError("the in-app edit did not start");
            break;
        }
        // Edits that take a command away and give it back: every second one hands over 400.
        const dj::ConsoleAction last = data->actions.last();
        // Even edits leave 399 actions and odd ones bring back 400, so the length changes every
        // time and inputHolds cannot mistake the old list for the new. Of the 40 edits, the 20
        // that hand over 400 are timed; the others are still waited for.
        for (int edit = 0; edit < 40; ++edit) {
            if (edit % 2 == 0)
                data->actions.removeLast();
            else
                data->actions.append(last);
            const int expected = int(data->actions.size());
            QElapsedTimer clock;
            clock.start();
            // The list was changed in place through `data`; this signal is what announces the
            // change, so the clock starts just before it.
            emit dj::global_settings.mapping_mode_update();
            held = turnUntil([&] { return inputHolds(id, expected); }, 5000) && held;
            if (expected == kActions)
                handover.values.push_back(msSince(clock));
        }
        // The coalesced write has gone; the same write again, timed alone.
        turnUntil([] { return false; }, 700);
        const QString target = data->mapping.filePath;
        for (int k = 0; k < 10; ++k) {
            QElapsedTimer clock;
            clock.start();
            held = dj::saveMappingData(*data, target) && held;
            writes.values.push_back(msSince(clock));
        }
        emit dj::global_settings.mapping_mode_finished(true);
        page.reset();
        settings.reset();
        releaseControllers();
    }
    std::printf("in-app edit of %d actions: mapping_mode_update to the input thread holding the list %.2f ms "
                "(median; %.2f-%.2f) (bound 20 ms)%s; the file write apart %.2f ms (median; %.2f-%.2f)\n",
        kActions, handover.med(), handover.min(), handover.max(), held ? "" : "; A LIST NEVER ARRIVED", writes.med(),
        writes.min(), writes.max());
    state.counters["handover_ms"] = handover.med();
    state.counters["handover_bound"] = 20;
    state.counters["write_ms"] = writes.med();
}
BENCHMARK(BM_InAppEditToTheController)->Iterations(1)->Unit(benchmark::kMillisecond);

// What one run of traffic cost. The CPU share is a fraction, so 0.05 is 5 % of a core, and the
// reports multiply it by 100.
struct FeedResult
{
    double guiCpuShare = 0; // of one core
    double cycleMs = 0; // mean interval between the input thread's reads
    double cycleP99Ms = 0;
    long grewKiB = 0;
    double wallSeconds = 0;
};

// Feeds the port `perSecond` knob messages a second for `seconds` s from a thread of its own
// while the GUI thread turns its event loop; returns when the feed has ended.
FeedResult feed(const std::shared_ptr<TimedBackend>& timed, layer::PortHandle port, int perSecond, int seconds,
    int lastAction, std::atomic<int64_t>* endedNs = nullptr)
{
    FeedResult result;
    // Drops reads recorded by earlier runs; otherwise the gap between two runs would count as one
    // very long cycle.
    timed->clearReads();
    const long before = residentKiB();
    // This clock covers the calling thread alone, so feed() must be called on the GUI thread, and
    // the feeding thread's own work stays out of the share.
    const double cpuBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    std::atomic<bool> done {false};
    const auto start = Clock::now();
    std::thread feeding([&] {
        // Whole messages per millisecond: 2,000/s gives 2 and 10,000/s gives 10. The division
        // rounds down, so 2,500/s would send 2,000 and anything under 1,000/s would send nothing.
        const int perMs = perSecond / 1000;
        for (int ms = 0; ms < seconds * 1000; ++ms) {
            // Each deadline is counted from the start, not from the previous wake-up, so delays do
            // not add up: a late thread sends the overdue batches at once and the total stays the
            // same.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            for (int k = 0; k < perMs; ++k) {
                const int j = ms * perMs + k;
                // True for a single message, the very last. At 10,000/s for 10 s that is ms 9999
                // with k 9, which makes j 99,999.
                const bool final = ms == seconds * 1000 - 1 && k == perMs - 1;
                // The flood's controls leave out the last one, which only the final message uses.
                const int action = final ? lastAction : j % lastAction;
                // Packs a control change with the status in the low byte, then controller number
                // and value. Action 5 at j = 5 is channel 1, controller 1, value 5, or 0x0501B1.
                // Four channels share each controller number, so actions up to 511 keep the number
                // within the 7 bits MIDI allows.
                timed->ref->injectMessage(
                    port, int32_t((0xB0 | (action % 4)) | ((action / 4) << 8) | ((j % 128) << 16)));
            }
        }
        // Stored before `done`, so whoever sees the feed finished also finds the time it ended.
        if (endedNs)
            endedNs->store(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
        done.store(true);
    });
    // The GUI thread handles its events here while the messages arrive, with 30 s to spare beyond
    // the planned length. The join follows in either case, as destroying a joinable std::thread
    // would end the program.
    turnUntil([&] { return done.load(); }, (seconds + 30) * 1000);
    feeding.join();
    result.wallSeconds = msBetween(start, Clock::now()) / 1000.0;
    result.guiCpuShare = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore) / result.wallSeconds;
    // Read before the reads are copied and the intervals built below, so those lists do not count
    // as growth.
    result.grewKiB = residentKiB() - before;
    std::vector<double> cycles;
    const auto reads = timed->reads();
    // Starts at 1 because n reads have n - 1 intervals between them; with no read or a single one
    // the list stays empty and the mean is reported as 0.
    for (std::size_t i = 1; i < reads.size(); ++i)
        cycles.push_back(msBetween(reads[i - 1].at, reads[i].at));
    double sum = 0;
    for (double c : cycles)
        sum += c;
    result.cycleMs = cycles.empty() ? 0 : sum / double(cycles.size());
    result.cycleP99Ms = percentile(cycles, 0.99);
    return result;
}

void BM_MidiMonitorUnderTraffic(benchmark::State& state)
{
    app();
    constexpr int kPerSecond = 2000;
    constexpr int kSeconds = 10;
    FeedResult bare, shown;
    bool listed = false;
    for (auto _ : state) {
        clearControllerState();
        auto ref = std::make_shared<Ref>();
        auto timed = std::make_shared<TimedBackend>(ref);
        layer::installBackend(timed);
        const QList<dj::console_id> ids = connectControllers(ref, pads(1, "Monitor Pad"), [](int) { return knobs(400, 0); });
        if (ids.isEmpty()) {
            state.SkipWithError("no controller");
            break;
        }
        // The first and only pad of this run, to which pads() gave the number 20.
        const layer::PortHandle port = layer::makePortHandle(20, 0);
        // A short run first, so both measured runs meet warm code.
        feed(timed, port, kPerSecond, 1, 399);
        bare = feed(timed, port, kPerSecond, kSeconds, 399);
        {
            // The block ends the monitor's life before releaseControllers(), so the window is gone
            // when its controller is.
            dj::midiDebugWidget monitor(ids.first());
            monitor.show();
            // Gives the window 200 ms to appear and settle before feed() takes its starting
            // values, so that opening it counts neither as traffic cost nor as memory growth.
            turnUntil([] { return false; }, 200);
            shown = feed(timed, port, kPerSecond, kSeconds, 399);
            turnUntil([] { return false; }, 100);
            // The size is tested first, so `last()` is not reached on an empty list.
            listed = monitor.lines().size() == 10 && monitor.logText().contains(monitor.lines().last());
        }
        releaseControllers();
    }
    // For example, 1.02 ms with the window against 1.00 ms without gives 1.02, printed as +2.00 %.
    // If the bare run recorded no cycle the ratio is 0, which prints as -100 % and not as a
    // division by zero.
    const double cycleRatio = bare.cycleMs > 0 ? shown.cycleMs / bare.cycleMs : 0;
    std::printf("MIDI monitor, %d messages/s for %d s: GUI thread CPU %.2f %% of a core with the window, %.2f %% "
                "without (bound 5 %%); input cycle %.3f ms with, %.3f ms without: %+.2f %% (bound 5 %%), p99 %.3f "
                "vs %.3f ms; memory grew %ld KiB with the window (bound 1024 KiB), %ld KiB without; window listed "
                "the last ten: %s\n",
        kPerSecond, kSeconds, 100 * shown.guiCpuShare, 100 * bare.guiCpuShare, shown.cycleMs, bare.cycleMs,
        100 * (cycleRatio - 1), shown.cycleP99Ms, bare.cycleP99Ms, shown.grewKiB, bare.grewKiB, listed ? "yes" : "NO");
    // The whole GUI thread's share with the window open, not the difference from the bare run;
    // that run's share appears in the printed line only.
    state.counters["gui_cpu_pct"] = 100 * shown.guiCpuShare;
    state.counters["gui_cpu_bound_pct"] = 5;
    state.counters["cycle_change_pct"] = 100 * (cycleRatio - 1);
    state.counters["cycle_bound_pct"] = 5;
    state.counters["grew_kib"] = double(shown.grewKiB);
    state.counters["grew_bound_kib"] = 1024;
}
BENCHMARK(BM_MidiMonitorUnderTraffic)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LearningUnderAFlood(benchmark::State& state)
{
    app();
    constexpr int kPerSecond = 10000;
    constexpr int kSeconds = 10;
    constexpr int kActions = 400;
    qint64 longestGap = 0;
    long grew = 0;
    // Stays -1 if the final message's row is never selected, which tells that case apart from a
    // fast one.
    double shownAfterMs = -1;
    for (auto _ : state) {
        clearControllerState();
        auto ref = std::make_shared<Ref>();
        auto timed = std::make_shared<TimedBackend>(ref);
        layer::installBackend(timed);
        const QList<dj::console_id> ids
            = connectControllers(ref, pads(1, "Learn Pad"), [](int) { return knobs(kActions, 0); });
        if (ids.isEmpty()) {
            state.SkipWithError("no controller");
            break;
        }
        // Declared before the editor, which receives its address, so it is destroyed after it.
        dj::MappingData data;
        data.console = ids.first();
        data.actions = knobs(kActions, 0);
        for (const dj::ConsoleAction& a : std::as_const(data.actions))
            data.controls.insert(a.control.name, a.control);
        dj::midi_mapping_widget2 editor;
        editor.resize(1200, 800);
        editor.startMapping(&data);
        editor.show();
        turnUntil([] { return false; }, 200);
        // Switched on once the editor has been shown and has settled, and put back to none after
        // the flood, since the mode is global to the process.
        dj::global_settings.learnMode.store(LEARN_MODE_MIDI);

        // The row the final message selects, found before the flood and the highlight cleared.
        const int lastAction = kActions - 1;
        // For action 399 this is channel 3 and controller 99, or 0x63B3. The value byte is 0 here,
        // whereas the flood's last message carries 99,999 % 128 = 31, so the watch below compares
        // rows and not messages.
        const int finalMessage = (0xB0 | (lastAction % 4)) | ((lastAction / 4) << 8);
        const int finalRow = editor.model()->highlightMessage(finalMessage).row();
        editor.model()->highlightMessage(0);
        std::atomic<int64_t> endedNs {0};
        int64_t shownNs = 0;
        // Taken after startMapping(), because a Qt view gets a new selection model whenever a
        // model is set on it, and a connection to the earlier one would see nothing.
        QItemSelectionModel* selection = editor.form()->commandList->selectionModel();
        QObject::connect(selection, &QItemSelectionModel::selectionChanged, &editor, [&] {
            const QModelIndexList rows = selection->selectedRows();
            // Keeps the first time the row is the sole selection. The rest of the flood leaves its
            // control out, so this row marks the final message.
            if (shownNs == 0 && rows.size() == 1 && rows.first().row() == finalRow)
                shownNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        });

        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            // A gap runs from one tick to the next and so includes the timer's own 10 ms: a
            // reading of 50 means a tick about 40 ms late. The first gap counts from the start of
            // the clock.
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        });
        tick.start(10);
        const long before = residentKiB();
        // The returned figures are not used: memory is read again after the queue has drained, and
        // the end of the flood comes through `endedNs`.
        feed(timed, layer::makePortHandle(20, 0), kPerSecond, kSeconds, lastAction, &endedNs);
        turnUntil([&] { return shownNs != 0; }, 30000);
        // What is still queued drains before memory is read.
        turnUntil([] { return false; }, 300);
        tick.stop();
        grew = residentKiB() - before;
        // Both times are nanoseconds of the same clock since its epoch, so they can be subtracted
        // although two threads took them.
        shownAfterMs = shownNs ? double(shownNs - endedNs.load()) / 1e6 : -1;
        dj::global_settings.learnMode.store(LEARN_MODE_NONE);
        editor.close();
        releaseControllers();
    }
    std::printf("learning under %d messages/s for %d s, editor open: longest 10 ms timer gap %lld ms (bound 50 ms); "
                "resident memory grew %ld KiB (bound 4096 KiB); last message shown %.1f ms after the flood's end "
                "(bound 100 ms)\n",
        kPerSecond, kSeconds, static_cast<long long>(longestGap), grew, shownAfterMs);
    // The longest gap covers the flood, the wait for the final row and the 300 ms of draining, as
    // the timer runs through all three.
    state.counters["longest_gap_ms"] = double(longestGap);
    state.counters["gap_bound_ms"] = 50;
    state.counters["grew_kib"] = double(grew);
    state.counters["grew_bound_kib"] = 4096;
    state.counters["shown_after_ms"] = shownAfterMs;
    state.counters["shown_bound_ms"] = 100;
}
BENCHMARK(BM_LearningUnderAFlood)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
