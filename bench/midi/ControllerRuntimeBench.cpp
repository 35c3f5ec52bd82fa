// The controller runtime's hot paths beside the bare work they stand on: one event matched
// against a 400-action mapping (the floor: the 400 pattern matches alone), and a tick of
// engine state on a controller whose lights already show it (MIDI writes per tick: 0).
#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "midi/MidiController.h"
#include "midi/MidiInputThread.h"
#include "midi/MidiOutputDevice.h"
#include "platform/midi/ReferenceMidiBackend.h"
#include "BenchApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

using namespace dj;
namespace layer = quvara::platform::midi;

using quvara::bench::ensureApplication;

// 400 knobs on channels 1-4, controls 0-99, each with an LED of the same address.
QList<ConsoleAction> mapping400()
{
    QList<ConsoleAction> actions;
    // i % 4 picks the channel and i / 4 the control, so no two entries share an address: i = 199
    // gives "B3 31 {value}", with a.channel 4 where the pattern holds the zero-based 3.
    for (int i = 0; i < 400; ++i) {
        ConsoleAction a;
        a.action = UIActionEnum::sync;
        a.channel = i % 4 + 1;
        a.control.name = QStringLiteral("c%1").arg(i);
        InputConsoleMessage input;
        input.type = CONSOLE_MESSAGE_INTERVAL;
        input.message = MidiMessageParser(QStringLiteral("B%1 %2 {value}").arg(i % 4).arg(i / 4, 2, 16, QLatin1Char('0')));
        a.control.input = {input};
        // Entries 0 to 199 get an output, which is controls 0 to 49 on each of the four channels;
        // the rest have an input alone.
        if (i < 200) {
            OutputConsoleMessage out;
            out.message = MidiMessageParser(QStringLiteral("9%1 %2 7F").arg(i % 4).arg(i / 4, 2, 16, QLatin1Char('0')));
            out.note = true;
            a.control.outputs = {out};
        }
        actions.append(a);
    }
    return actions;
}

console_id padId()
{
    console_id id;
    id.portNames = {QStringLiteral("Bench Pad")};
    return id;
}

void BM_MatchOneEventAgainst400Actions(benchmark::State& state)
{
    ensureApplication();
    global_settings.controllerLists.update([](ControllerLists& lists) { lists.mappedActions = {{padId(), mapping400()}}; });
    // The thread object is not started here: the loop calls processMidiEvents directly, so no
    // thread switch is timed. Its id must equal the key of the mapping set above.
    midi::MidiInputThread thread(padId());
    for (auto _ : state) {
        // Packed with the status in the low byte: B3, then control 31 hex (49), then value 40 hex,
        // which is entry 49 * 4 + 3 = 199 of the mapping.
        int32_t message = 0x4031B3; // the last control of channel 4
        benchmark::DoNotOptimize(thread.processMidiEvents(&message, 1));
    }
    // An inverted rate is time divided by the count, in seconds: 4 us per event over 400 actions
    // is reported as 10n.
    state.counters["ns_per_action"] = benchmark::Counter(double(state.iterations()) * 400,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    global_settings.controllerLists.set({});
}
BENCHMARK(BM_MatchOneEventAgainst400Actions);

void BM_Bare400PatternMatches(benchmark::State& state)
{
    // Built before the loop, so parsing the patterns is not timed.
    const QList<ConsoleAction> actions = mapping400();
    for (auto _ : state) {
        int hits = 0;
        for (const ConsoleAction& a : actions)
            hits += a.control.input.first().message.match(0x4031B3, 0) >= 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_Bare400PatternMatches);

void BM_UnchangedStateTick(benchmark::State& state)
{
    ensureApplication();
    auto ref = std::make_shared<layer::ReferenceMidiBackend>();
    layer::installBackend(ref);
    ref->setVirtualClock(true);
    ref->setPorts({{"Bench Pad", 20, 0}});
    midi::MidiController* runtime = midi::MidiController::getInstance();
    runtime->update_port_midi_if_needed();
    QElapsedTimer waited;
    waited.start();
    // Enumeration finishes while events are processed, hence the pumping. The wait ends after 10 s
    // at the latest, and value(0) then yields a default entry if the list is empty.
    while (runtime->isEnumerating() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const console_id id = runtime->enum_midi_device_names().value(0).id;
    global_settings.controllerLists.update([&](ControllerLists& lists) { lists.mappedActions = {{id, mapping400()}}; });
    {
        // The inner scope destroys the device before the runtime is released and the backend
        // removed.
        midi::MidiOutputDevice device(id, 0, {}, {}, {}, false);
        AudioSongPos pos;
        pos.deckPositions = {12.5, 30.25, -1, -1};
        const QVariant position = QVariant::fromValue(pos);
        auto tick = [&] {
            for (int deck = 1; deck <= 4; ++deck) {
                device.received_audio_property_changed(AUDIO_PLAY_STATE, deck, QVariant(0));
                device.received_audio_property_changed(AUDIO_SYNC_ENABLED, deck,
                    QVariant::fromValue(std::pair<bool, int> {true, 1}));
            }
            device.received_audio_position_changed(AUDIO_POSITION, 0, position);
        };
        // The first tick brings the lights to this state; its writes are then cleared, so the
        // counter covers repeated, identical ticks alone.
        tick();
        ref->clearWrites();
        for (auto _ : state)
            tick();
        state.counters["writes_per_tick"] = double(ref->writes().size()) / double(state.iterations());
    }
    midi::MidiController::release();
    global_settings.controllerLists.set({});
    layer::installBackend(nullptr);
}
BENCHMARK(BM_UnchangedStateTick);

} // namespace
