// The controller runtime under load, on the reference backend, each figure printed beside its
// bound (the input latency to the real engine is EngineLatencyBench's):
// - flood: 10,000 messages per second for 10 s into one controller and into four at once;
// - re-enumeration: the GUI thread's longest stall while four answering controllers, and one
//   silent one, are asked for their identity with the real wait times;
// - memory: eight connected controllers with 300-action mappings;
// - feedback: eight controllers of 300 actions (200 with lights) fed four playing decks'
//   positions, meters and play states at 30 Hz for 30 s: the GUI thread's CPU share, and the
//   writes of a tick that changes nothing.
#include "core/AudioRecords.h"
#include "core/ControllerActionFlow.h"
#include "core/global_settings.h"
#include "midi/MidiController.h"
#include "platform/midi/ReferenceMidiBackend.h"
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "ReferenceControllers.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace dj;
using namespace quvara::bench;

// Reads the thread's entry under /proc/self/task, which exists only while the thread lives.
// flood() therefore calls this before it releases the controllers.
double threadCpuSeconds(pid_t tid)
{
    return quvara::bench::statCpuSeconds(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
}

// Runs one flood and prints its figures. An injecting thread feeds the backend, the emitting
// threads count what they post, a receiver on its own thread takes the actions, and a sampler
// compares the two counts meanwhile. The bounds are only printed; exceeding one does not fail the
// benchmark.
void flood(benchmark::State& state, int controllers)
{
    constexpr int kPerSecond = 10000;
    constexpr int kSeconds = 10;
    auto ref = std::make_shared<Ref>();
    // Wraps the reference backend to record its reads. Messages are still injected through `ref`,
    // so both pointers are needed.
    auto timed = std::make_shared<TimedBackend>(ref);
    layer::installBackend(timed);
    std::vector<Ref::Port> ports;
    for (int c = 0; c < controllers; ++c)
        ports.push_back({"Flood " + std::to_string(c), 20 + c, 0});
    // Controller c sends on its own deck, so its actions can be told apart.
    connectControllers(ref, ports, [](int c) { return knobs(4, 0, c, 1); });

    std::atomic<long> posted {0};
    std::mutex tidMutex;
    std::set<pid_t> inputThreads;
    // Context object for the counting lambda. It is declared after the locals the lambda captures,
    // so it is destroyed first and takes the connection with it.
    QObject counter;
    QObject::connect(MidiController::getInstance(), &MidiController::send_midi_action, &counter,
        [&](dj::UIActionEnum action, int, const dj::control_value&) {
            // The receiver is built for the same action, so posted and handled count the same
            // thing.
            if (action != UIActionEnum::sync)
                return;
            posted.fetch_add(1);
            // The direct connection runs this lambda on the thread that emits the signal, so the
            // id is that thread's. Several threads may emit at once, hence the mutex around the
            // set.
            const pid_t tid = pid_t(::syscall(SYS_gettid));
            const std::lock_guard lock(tidMutex);
            inputThreads.insert(tid);
        },
        Qt::DirectConnection);
    QThread receiverThread;
    // For four controllers: 10,000 × 10 × 4 = 400,000 actions.
    const std::size_t total = std::size_t(kPerSecond) * kSeconds * std::size_t(controllers);
    Receiver receiver(total, UIActionEnum::sync, true);
    receiver.moveToThread(&receiverThread);
    receiverThread.start();
    // The receiver already lives in its own thread, so an emission from another thread is queued
    // to it. This connection is made after the counting one, and Qt calls slots in connection
    // order, so an action is counted as posted before it can be handled.
    QObject::connect(MidiController::getInstance(), &MidiController::send_midi_action, &receiver, &Receiver::take);
    dj::controllerActionFlow().open();
    const long before = quvara::bench::residentKiB();
    // Drops the reads recorded while connecting, so that the largest read reported belongs to the
    // flood.
    timed->clearReads();

    std::atomic<long> backlog {0};
    std::atomic<bool> sampling {true};
    std::thread sampler([&] {
        while (sampling.load()) {
            // Only this thread writes `backlog`, so the separate load and store lose no update.
            // The figure is a sampled maximum: a peak that comes and goes between two samples is
            // not seen.
            backlog.store(std::max(backlog.load(), posted.load() - receiver.handled.load()));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto start = Clock::now();
    std::thread injecting([&] {
        for (int ms = 0; ms < kSeconds * 1000; ++ms) {
            // The deadlines are absolute, so a late wake-up does not lower the overall rate. After
            // oversleeping by 3 ms, the loop sends the overdue bursts back to back until it has
            // caught up.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            for (int c = 0; c < controllers; ++c)
                for (int k = 0; k < kPerSecond / 1000; ++k) {
                    // Running number of the message within its controller, the same for all
                    // controllers. At ms = 13 and k = 0 it is 130, which gives the value 130 % 128
                    // = 2.
                    const int j = ms * (kPerSecond / 1000) + k;
                    // Packs status, controller number 0 and value from the lowest byte up. For c =
                    // 1 and value 2 the word is 0x000200B1.
                    ref->injectMessage(layer::makePortHandle(20 + c, 0), int32_t((0xB0 | c) | ((j % 128) << 16)));
                }
        }
    });
    // Ends on the number of actions received, not on the end of the injection, so queued actions
    // can still drain. The limit is 40,000 ms: the 10 s of sending plus 30 s.
    keepGuiAway([&] { return receiver.count() >= total; }, (kSeconds + 30) * 1000);
    injecting.join();
    const double wall = msBetween(start, Clock::now()) / 1000.0;
    // Must be cleared before the join, because the sampler's loop has no other way to end.
    sampling.store(false);
    sampler.join();
    double inputCpu = 0;
    {
        // The kernel counts a thread's CPU time from its start, so work these threads did before
        // the flood is included in the sum.
        const std::lock_guard lock(tidMutex);
        for (pid_t tid : inputThreads)
            inputCpu += threadCpuSeconds(tid);
    }
    const long after = quvara::bench::residentKiB();
    // Which side fell behind: the input threads (a late cycle reads more at once) or the
    // receiving thread (a pause while actions wait).
    int largestRead = 0;
    for (const TimedBackend::Read& read : timed->reads())
        largestRead = std::max(largestRead, read.events);
    double longestPause = 0;
    {
        // The receiver's thread is still running here, so its records are read under its mutex,
        // and only the first `taken` entries count. With fewer than two arrivals the pause stays
        // 0.
        const std::lock_guard lock(receiver.mutex);
        for (std::size_t i = 1; i < receiver.taken; ++i)
            longestPause = std::max(longestPause, msBetween(receiver.arrivals[i - 1], receiver.arrivals[i]));
    }

    // Every action, in order per controller: controller c's values cycle through 0..127 on
    // deck c + 1, so its shaped values repeat with a period of 128 and rise within it.
    bool inOrder = true;
    std::vector<std::vector<double>> seen(static_cast<std::size_t>(controllers));
    std::size_t received = 0;
    {
        const std::lock_guard lock(receiver.mutex);
        received = receiver.taken;
        for (std::size_t i = 0; i < received; ++i) {
            // Decks count from 1 and controllers from 0. An action on an unexpected deck marks the
            // run as out of order and is skipped, since it would index past `seen`.
            const int c = receiver.channels[i] - 1;
            if (c < 0 || c >= controllers) {
                inOrder = false;
                continue;
            }
            seen[std::size_t(c)].push_back(receiver.values[i]);
        }
    }
    // The first 128 values may repeat but not fall, because shaping can map neighbouring inputs to
    // one value. Each later one must equal its counterpart in the first cycle: value 300 is
    // compared with value 44. Exact comparison works because equal inputs are shaped alike. One
    // lost message shifts all that follow, so it normally shows up here too.
    for (const std::vector<double>& values : seen)
        for (std::size_t j = 1; j < values.size(); ++j)
            inOrder = inOrder && (j < 128 ? values[j] >= values[j - 1] : values[j] == values[j % 128]);
    std::printf("flood into %d controller(s), %d messages/s each for %d s: %zu of %zu actions arrived%s; most "
                "actions posted and not yet handled %ld (bound 400); resident memory grew %ld KiB (bound 4096 KiB); "
                "input threads used %.1f %% of a core; largest read %d events, receiving thread's longest pause "
                "%.1f ms\n",
        controllers, kPerSecond, kSeconds, received, total, inOrder ? ", in order" : ", OUT OF ORDER", backlog.load(),
        after - before, 100.0 * inputCpu / wall, largestRead, longestPause);
    state.counters["backlog"] = double(backlog.load());
    // The thread has to be finished before the function returns: the receiver is destroyed first,
    // on this thread, and no slot may be running in it then. A QThread must not be destroyed while
    // running either.
    receiverThread.quit();
    receiverThread.wait();
    releaseControllers();
}

void BM_Flood(benchmark::State& state)
{
    quvara::bench::ensureApplication();
    for (auto _ : state)
        flood(state, int(state.range(0)));
}
// The argument is the number of controllers. One iteration is enough, as each lasts at least the
// 10 s of sending.
BENCHMARK(BM_Flood)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

// The GUI thread's longest gap between 10 ms timer ticks while the ports are enumerated.
qint64 longestStall(const std::shared_ptr<Ref>& ref, double& seconds)
{
    MidiController* runtime = MidiController::getInstance();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    // The gap includes the timer's own interval, so a thread that is never held up still reads
    // about 10 ms. The first gap starts with the clock and so covers the enumeration call itself,
    // during which no tick can fire.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(10);
    runtime->update_port_midi_if_needed();
    // Waiting for events keeps the loop from spinning, and the running timer wakes it about every
    // 10 ms to check both conditions again. It gives up after 60 s.
    while (runtime->isEnumerating() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    seconds = double(clock.elapsed()) / 1000.0;
    (void)ref;
    return longest;
}

void BM_ReEnumerationStall(benchmark::State& state)
{
    quvara::bench::ensureApplication();
    const std::vector<uint8_t> reply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x17, 0x22, 0x00, 0x19, 0x01, 0x00, 0x01, 0x57, 0xF7};
    for (auto _ : state) {
        auto ref = std::make_shared<Ref>();
        layer::installBackend(ref);
        std::vector<Ref::Port> ports;
        for (int c = 0; c < 4; ++c) {
            ports.push_back({"Answering " + std::to_string(c), 20 + c, 0});
            // The responder is set before the ports are published, so it is in place when the
            // enumeration asks.
            ref->setResponder(ports.back().handle(), {Ref::sysexWords(reply), {}, 0, 20});
        }
        ref->setPorts(ports);
        double answering = 0;
        const qint64 four = longestStall(ref, answering);
        // Released between the two measurements so that the second does not continue with the
        // first one's controllers. The backend stays installed, and longestStall() fetches the
        // instance anew.
        MidiController::release();

        // Replaces the four ports by one that has no responder.
        ref->setPorts({{"Silent", 30, 0}});
        double silent = 0;
        const qint64 one = longestStall(ref, silent);
        std::printf("re-enumeration, longest GUI stall: four answering controllers %lld ms over %.1f s (bound 50 ms); "
                    "one silent controller %lld ms over %.1f s (bound 50 ms)\n",
            static_cast<long long>(four), answering, static_cast<long long>(one), silent);
        state.counters["answering_stall_ms"] = double(four);
        state.counters["silent_stall_ms"] = double(one);
        releaseControllers();
    }
}
BENCHMARK(BM_ReEnumerationStall)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EightControllersMemory(benchmark::State& state)
{
    quvara::bench::ensureApplication();
    for (auto _ : state) {
        auto ref = std::make_shared<Ref>();
        layer::installBackend(ref);
        std::vector<Ref::Port> ports;
        for (int c = 0; c < 8; ++c)
            ports.push_back({"Pad " + std::to_string(c), 20 + c, 0});
        // Taken once the backend and port list exist, so the difference covers connecting and the
        // mappings. It is the whole process's resident memory, and the controllers must stay
        // connected until the second reading.
        const long before = quvara::bench::residentKiB();
        connectControllers(ref, ports, [](int) { return knobs(300, 200); });
        const long after = quvara::bench::residentKiB();
        std::printf("8 connected controllers with 300-action mappings: %d inputs, %d outputs, resident memory grew "
                    "%ld KiB (bound 8192 KiB)\n",
            MidiController::getInstance()->inputCount(), MidiController::getInstance()->outputCount(), after - before);
        state.counters["grew_KiB"] = double(after - before);
        releaseControllers();
    }
}
BENCHMARK(BM_EightControllersMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Lights of every kind the feedback serves each tick: play and sync LEDs, meters, jog rings.
QList<ConsoleAction> lights(int n, int outputs)
{
    // Assigned in rotation, so action 0 and action 6 are both play_pause.
    static const UIActionEnum kinds[] = {UIActionEnum::play_pause, UIActionEnum::sync, UIActionEnum::level_left,
                                         UIActionEnum::level_right, UIActionEnum::led_jog, UIActionEnum::cue_stop};
    QList<ConsoleAction> actions = knobs(n, outputs);
    for (int i = 0; i < actions.size(); ++i) {
        actions[i].action = kinds[i % std::size(kinds)];
        // Actions without an output keep only their new kind. The others get a message of their
        // own: the pair of i % 4 and i / 4 differs for every i. For i = 37 it reads "B1 09
        // {value}", with {value} left in as a placeholder.
        if (!actions[i].control.outputs.isEmpty()) {
            actions[i].control.outputs.first().type = CONSOLE_MESSAGE_INTERVAL;
            actions[i].control.outputs.first().message = MidiMessageParser(QStringLiteral("B%1 %2 {value}")
                    .arg(i % 4, 0, 16).arg(i / 4, 2, 16, QLatin1Char('0')));
        }
    }
    return actions;
}

void BM_FeedbackOfFourPlayingDecks(benchmark::State& state)
{
    quvara::bench::ensureApplication();
    constexpr int kSeconds = 30;
    for (auto _ : state) {
        auto ref = std::make_shared<Ref>();
        layer::installBackend(ref);
        std::vector<Ref::Port> ports;
        for (int c = 0; c < 8; ++c)
            ports.push_back({"Lights " + std::to_string(c), 20 + c, 0});
        connectControllers(ref, ports, [](int) { return lights(300, 200); });
        MidiController* runtime = MidiController::getInstance();
        // Sent once per deck, before any tick, so the ticks below carry only positions and meters.
        for (int deck = 1; deck <= 4; ++deck)
            runtime->received_audio_property_changed(AUDIO_PLAY_STATE, deck, QVariant(0));

        int tickCount = 0;
        // Time comes from the tick count, not from a clock, so the data are the same in every run.
        // Without `moving`, t stays 0 and each tick sends identical records.
        auto tick = [&](bool moving) {
            const double t = moving ? double(tickCount) / 30.0 : 0.0;
            AudioSongPos pos;
            VisualsSource levels;
            for (int d = 0; d < 4; ++d) {
                // Positions are indexed from 0, while the levels below use d + 1 and leave slot 0
                // untouched. At tick 30, t is 1 s and the third deck stands at 21.0. The levels
                // swing between 0.1 and 0.9.
                pos.deckPositions[std::size_t(d)] = 10.0 * d + t;
                pos.deckTempoRatios[std::size_t(d)] = 1.0;
                pos.deckBeatProgress[std::size_t(d)] = std::fmod(t * 2.0, 1.0);
                levels.left[std::size_t(d + 1)] = float(0.5 + 0.4 * std::sin(t * 7.0 + d));
                levels.right[std::size_t(d + 1)] = float(0.5 + 0.4 * std::cos(t * 5.0 + d));
            }
            runtime->received_audio_position_changed(AUDIO_POSITION, 0, QVariant::fromValue(pos));
            runtime->receive_audio_visuals_changed(AUDIO_PROPERTY_38, 1, QVariant::fromValue(levels));
            ++tickCount;
        };
        // A tick that changes nothing writes nothing.
        tick(false);
        // The first still tick may write, as its values are new to the runtime. Its writes are
        // dropped, and the next 30 repeat the same values.
        ref->clearWrites();
        for (int i = 0; i < 30; ++i)
            tick(false);
        const double unchangedWrites = double(ref->writes().size()) / 30.0;

        // Restarts the time at 0 and makes the count cover only the timer's ticks, which the
        // writes per tick are divided by.
        tickCount = 0;
        ref->clearWrites();
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { tick(true); });
        // CPU time of the calling thread alone, so waiting in the event loop adds nothing.
        // Building the records in `tick` is included.
        const double cpuBefore = quvara::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        // At 33 ms about 909 ticks fit into the 30 s. The printed count is the real one.
        ticker.start(33);
        QEventLoop loop;
        QTimer::singleShot(kSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        ticker.stop();
        const double cpu = quvara::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
        // Share of one core over the nominal duration: 0.6 s of CPU time in 30 s is 2 %.
        const double share = 100.0 * cpu / kSeconds;
        std::printf("feedback, 8 controllers of 300 actions (200 lit) over %d ticks in %d s: GUI thread %.2f %% of a "
                    "core (bound 2 %%), %.3f %% per controller, %.0f writes per tick; a tick that changes nothing "
                    "writes %.1f (bound 0)\n",
            tickCount, kSeconds, share, share / 8.0, double(ref->writes().size()) / std::max(1, tickCount),
            unchangedWrites);
        state.counters["gui_cpu_pct"] = share;
        state.counters["unchanged_writes"] = unchangedWrites;
        releaseControllers();
    }
}
BENCHMARK(BM_FeedbackOfFourPlayingDecks)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

