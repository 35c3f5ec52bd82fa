#pragma once

// Controllers on the reference MIDI backend for the benchmarks: a backend that notes the time
// of every read, mappings of knobs, a receiver of actions, and the runtime's connection of the
// ports named.
#include "core/ControllerActionFlow.h"
#include "core/MidiMessageParser.h"
#include "core/global_settings.h"
#include "midi/MidiController.h"
#include "platform/midi/ReferenceMidiBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quvara::bench {

using namespace dj;
namespace layer = quvara::platform::midi;
using Ref = layer::ReferenceMidiBackend;
using dj::midi::MidiController;
using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The reference backend, with the time of every read that handed events to a reader.
class TimedBackend final : public layer::Backend
{
public:
    struct Read
    {
        Clock::time_point at;
        int events;
    };
    explicit TimedBackend(std::shared_ptr<Ref> ref)
        : ref(std::move(ref))
    {
    }
    std::vector<Read> reads()
    {
        const std::lock_guard lock(m_mutex);
        return m_reads;
    }
    void clearReads()
    {
        const std::lock_guard lock(m_mutex);
        m_reads.clear();
    }

    int initialize() override { return ref->initialize(); }
    int terminate() override { return ref->terminate(); }
    int countDevices() override { return ref->countDevices(); }
    bool deviceInfo(int index, layer::DeviceInfo& info) override { return ref->deviceInfo(index, info); }
    int openInput(layer::Stream** s, int index, int size) override { return ref->openInput(s, index, size); }
    int openOutput(layer::Stream** s, int index, int size, int32_t latency) override
    {
        return ref->openOutput(s, index, size, latency);
    }
    int setFilter(layer::Stream* s, int32_t filters) override { return ref->setFilter(s, filters); }
    int poll(layer::Stream* s) override { return ref->poll(s); }
    int read(layer::Stream* s, layer::Event* buffer, int length) override
    {
        const int n = ref->read(s, buffer, length);
        if (n > 0) {
            const std::lock_guard lock(m_mutex);
            m_reads.push_back({Clock::now(), n});
        }
        return n;
    }
    int writeShort(layer::Stream* s, int32_t when, int32_t message) override { return ref->writeShort(s, when, message); }
    int writeSysEx(layer::Stream* s, int32_t when, const uint8_t* bytes, int length) override
    {
        return ref->writeSysEx(s, when, bytes, length);
    }
    int abort(layer::Stream* s) override { return ref->abort(s); }
    int close(layer::Stream* s) override { return ref->close(s); }
    std::string hostErrorText() override { return ref->hostErrorText(); }
    bool needsUpdate() override { return ref->needsUpdate(); }
    int32_t timeMs() override { return ref->timeMs(); }
    double seconds() override { return ref->seconds(); }
    void sleep(double seconds) override { ref->sleep(seconds); }

    std::shared_ptr<Ref> ref;

private:
    std::mutex m_mutex;
    std::vector<Read> m_reads;
};

// Knobs on channels 1-4, controls 0 to n/4 - 1, the first `outputs` with an LED.
inline QList<dj::ConsoleAction> knobs(int n, int outputs, int channelBase = 0, int channels = 4)
{
    QList<ConsoleAction> actions;
    for (int i = 0; i < n; ++i) {
        ConsoleAction a;
        a.action = UIActionEnum::sync;
        const int channel = channelBase + i % channels;
        a.channel = channel + 1;
        a.control.name = QStringLiteral("c%1").arg(i);
        InputConsoleMessage input;
        input.type = CONSOLE_MESSAGE_INTERVAL;
        input.message = MidiMessageParser(
            QStringLiteral("B%1 %2 {value}").arg(channel, 0, 16).arg(i / channels, 2, 16, QLatin1Char('0')));
        a.control.input = {input};
        if (i < outputs) {
            OutputConsoleMessage out;
            out.message = MidiMessageParser(
                QStringLiteral("9%1 %2 7F").arg(channel, 0, 16).arg(i / channels, 2, 16, QLatin1Char('0')));
            out.note = true;
            a.control.outputs = {out};
        }
        actions.append(a);
    }
    return actions;
}

// Takes one kind of action on its own thread and notes when each came; the records are made
// (and their pages touched) in advance, so they add nothing to memory measured while it runs.
// Standing for the engine, it also acknowledges each action to the input threads' window.
class Receiver : public QObject
{
public:
    Receiver(std::size_t capacity, dj::UIActionEnum kind, bool acknowledges)
        : arrivals(capacity)
        , channels(capacity, 0)
        , values(capacity, 0.0)
        , m_kind(kind)
        , m_acknowledges(acknowledges)
    {
    }
    void take(dj::UIActionEnum action, int channel, const dj::control_value& value)
    {
        if (action != m_kind)
            return;
        const std::lock_guard lock(mutex);
        if (taken < arrivals.size()) {
            arrivals[taken] = Clock::now();
            channels[taken] = channel;
            values[taken] = value.number;
            ++taken;
        }
        handled.fetch_add(1);
        if (m_acknowledges)
            dj::controllerActionFlow().handled();
    }
    std::size_t count()
    {
        const std::lock_guard lock(mutex);
        return taken;
    }

    std::mutex mutex;
    std::vector<Clock::time_point> arrivals;
    std::vector<int> channels;
    std::vector<double> values;
    std::size_t taken = 0;
    std::atomic<long> handled {0};

private:
    const dj::UIActionEnum m_kind;
    const bool m_acknowledges;
};

// The GUI thread is off the path: it is unavailable in 10 ms slices (asleep, not spinning).
template<typename F> void keepGuiAway(F&& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCoreApplication::processEvents();
    }
}

// Turns the event loop until done() holds, waking every 5 ms (waiting, never spinning).
template<typename F> bool turnUntil(F&& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(5);
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Enumerates the ports and connects those named, each with its mapping.
inline QList<dj::console_id> connectControllers(const std::shared_ptr<Ref>& ref, const std::vector<Ref::Port>& ports,
    const std::function<QList<ConsoleAction>(int)>& mapping)
{
    ref->setVirtualClock(true);
    ref->setPorts(ports);
    MidiController* runtime = MidiController::getInstance();
    runtime->update_port_midi_if_needed();
    turnUntil([&] { return !runtime->isEnumerating(); }, 20000);
    ref->setVirtualClock(false);
    QList<console_id> ids;
    QList<QPair<QString, bool>> active;
    QList<QPair<console_id, QList<ConsoleAction>>> mapped;
    int i = 0;
    for (const dj::midi::MidiDeviceEntry& entry : runtime->enum_midi_device_names()) {
        ids.append(entry.id);
        active.append({entry.id.portNames.value(0), true});
        mapped.append({entry.id, mapping(i++)});
    }
    global_settings.controllers.set(ids);
    global_settings.activeDevices.set(active);
    global_settings.controllerLists.update([&](ControllerLists& lists) { lists.mappedActions = mapped; });
    runtime->Init();
    // Input threads open their ports after 200 ms.
    turnUntil([] { return false; }, 600);
    return ids;
}

inline void releaseControllers()
{
    MidiController::release();
    global_settings.controllers.set({});
    global_settings.activeDevices.set({});
    global_settings.controllerLists.set({});
    layer::installBackend(nullptr);
}


} // namespace quvara::bench
