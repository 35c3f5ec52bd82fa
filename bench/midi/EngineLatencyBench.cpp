// Input latency to the real engine: from the moment the backend's read hands an event to the
// input thread until the engine's controller-action slot runs on the engine thread (the real
// engine on the null device, connected as the program connects it), with a bare receiving
// object on its own thread taking the same actions in the same run as the floor; and from the
// event's arrival at the port, which includes the input thread's cycle of up to 5 ms. A
// mapping of 400 knobs, 10,000 events at 1,000 per second, the GUI thread unavailable in
// 10 ms slices (it is not on the path).
#include "audio/control/BassControl.h"
#include "audio/engine/AudioDevice.h"
#include "core/ControllerActionFlow.h"
#include "core/global_settings.h"
#include "midi/MidiController.h"
#include "platform/bass/bass.h"
#include "platform/midi/ReferenceMidiBackend.h"
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "NullEngine.h"
#include "ReferenceControllers.h"

#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace dj;
using namespace quvara::bench;
using dj::audio::BassControl;

constexpr int kRate = 44100;
constexpr int kEvents = 10000;
// A deck's gain knob: handled by the engine at once, with no track needed.
constexpr UIActionEnum kKnob = UIActionEnum::gain;

const bool g_headless = [] {
    ::setenv("QUVARA_NULL_AUDIO", "outputs:1,silent", 1);
    static QTemporaryDir home;
    ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    return true;
}();

// The engine on the null device, its master on the one output.
std::unique_ptr<BassControl> startEngine()
{
    (void)g_headless;
    return quvara::bench::startNullEngine(kRate);
}

struct Latencies
{
    std::vector<double> fromRead;
    std::vector<double> fromPort;
};

// Pairs the arrivals with the reads that handed their events over, in order.
Latencies pair(Receiver& receiver, const std::vector<TimedBackend::Read>& reads,
    const std::vector<Clock::time_point>& injected)
{
    Latencies out;
    const std::lock_guard lock(receiver.mutex);
    std::size_t event = 0;
    for (const TimedBackend::Read& read : reads)
        for (int k = 0; k < read.events && event < receiver.taken; ++k, ++event) {
            out.fromRead.push_back(msBetween(read.at, receiver.arrivals[event]));
            out.fromPort.push_back(msBetween(injected[event], receiver.arrivals[event]));
        }
    return out;
}

void BM_InputLatencyToTheEngine(benchmark::State& state)
{
    quvara::bench::ensureApplication();
    std::unique_ptr<BassControl> engine = startEngine();
    for (auto _ : state) {
        auto ref = std::make_shared<Ref>();
        auto timed = std::make_shared<TimedBackend>(ref);
        layer::installBackend(timed);
        connectControllers(ref, {{"Bench Pad", 20, 0}}, [](int) {
            QList<ConsoleAction> actions = knobs(400, 0);
            for (ConsoleAction& a : actions)
                a.action = kKnob;
            return actions;
        });
        MidiController* runtime = MidiController::getInstance();
        // As the program wires it: queued from the input thread to the engine's thread, which
        // acknowledges each action.
        QObject::connect(runtime, &MidiController::send_midi_action, engine.get(),
            &BassControl::received_controller_action);
        dj::controllerActionFlow().open();
        // The engine's slot, timed where it runs.
        Receiver atEngine(kEvents, kKnob, false);
        QObject::connect(engine.get(), &BassControl::actionReceived, engine.get(),
            [&atEngine](UIActionEnum action, int channel, const control_value& value) {
                atEngine.take(action, channel, value);
            },
            Qt::DirectConnection);
        // The floor: a bare object on a thread of its own, taking the same actions.
        QThread floorThread;
        Receiver floor(kEvents, kKnob, false);
        floor.moveToThread(&floorThread);
        floorThread.start();
        QObject::connect(runtime, &MidiController::send_midi_action, &floor, &Receiver::take);

        timed->clearReads();
        std::vector<Clock::time_point> injected(kEvents);
        std::thread injecting([&] {
            const auto start = Clock::now();
            for (int i = 0; i < kEvents; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
                const int action = i % 400;
                const int32_t message = (0xB0 | (action % 4)) | ((action / 4) << 8) | ((i % 128) << 16);
                injected[std::size_t(i)] = Clock::now();
                ref->injectMessage(layer::makePortHandle(20, 0), message);
            }
        });
        keepGuiAway([&] { return atEngine.count() >= std::size_t(kEvents) && floor.count() >= std::size_t(kEvents); },
            60000);
        injecting.join();
        const std::vector<TimedBackend::Read> reads = timed->reads();
        const Latencies toEngine = pair(atEngine, reads, injected);
        const Latencies toFloor = pair(floor, reads, injected);
        std::printf("input latency to the real engine over %zu of %d events: read to the engine's action slot p50 "
                    "%.3f ms, p99 %.3f ms (bound 1 ms), max %.3f ms; bare receiver p99 %.3f ms (floor); port to the "
                    "engine's action slot p99 %.3f ms (bound 6 ms), bare receiver %.3f ms\n",
            toEngine.fromRead.size(), kEvents, percentile(toEngine.fromRead, 0.5), percentile(toEngine.fromRead, 0.99),
            percentile(toEngine.fromRead, 1.0), percentile(toFloor.fromRead, 0.99), percentile(toEngine.fromPort, 0.99),
            percentile(toFloor.fromPort, 0.99));
        state.counters["p99_ms"] = percentile(toEngine.fromRead, 0.99);
        state.counters["floor_p99_ms"] = percentile(toFloor.fromRead, 0.99);
        state.counters["port_p99_ms"] = percentile(toEngine.fromPort, 0.99);
        releaseControllers();
        floorThread.quit();
        floorThread.wait();
        QObject::disconnect(engine.get(), &BassControl::actionReceived, nullptr, nullptr);
    }
    engine.reset();
    BASS_Free();
}
BENCHMARK(BM_InputLatencyToTheEngine)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
