#include "platform/midi/MidiBackend.h"

#include "platform/system/InstalledBackend.h"

#include <QLoggingCategory>

#include <chrono>
#include <mutex>

namespace quvara::platform::midi {

namespace {

Q_LOGGING_CATEGORY(lcMidiLayer, "quvara.midi.layer", QtWarningMsg)

// One mutex for every call of the process: the real backend's sequencer handle is shared by
// all streams. Writes wait only while the sequencer's output pool is full.
std::mutex& layerMutex()
{
    static std::mutex mutex;
    return mutex;
}

quvara::platform::InstalledBackend<Backend>& holder()
{
    static quvara::platform::InstalledBackend<Backend> installed(makeRealBackend);
    return installed;
}

std::shared_ptr<Backend> backend()
{
    return holder().get();
}

template<typename F> auto serialised(F&& call)
{
    const auto held = backend();
    const std::lock_guard lock(layerMutex());
    return call(*held);
}

// A write waits only while the sequencer's output pool is full; the time is the backend's,
// not the wait for the layer's mutex.
template<typename F> int timedWrite(const char* what, F&& call)
{
    double took = 0;
    const int result = serialised([&](Backend& b) {
        const auto start = std::chrono::steady_clock::now();
        const int written = call(b);
        took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return written;
    });
    if (took > 5.0)
        qCWarning(lcMidiLayer, "MIDI %s took %.1f ms (sequencer output pool full)", what, took);
    return result;
}

} // namespace

int initialize()
{
    return serialised([](Backend& b) { return b.initialize(); });
}

int terminate()
{
    return serialised([](Backend& b) { return b.terminate(); });
}

int countDevices()
{
    return serialised([](Backend& b) { return b.countDevices(); });
}

bool deviceInfo(int index, DeviceInfo& info)
{
    return serialised([&](Backend& b) { return b.deviceInfo(index, info); });
}

int openInput(Stream** stream, int index, int bufferSize)
{
    if (!stream)
        return kBadPtr;
    *stream = nullptr;
    return serialised([&](Backend& b) { return b.openInput(stream, index, bufferSize); });
}

int openOutput(Stream** stream, int index, int bufferSize, int32_t latencyMs)
{
    if (!stream)
        return kBadPtr;
    *stream = nullptr;
    return serialised([&](Backend& b) { return b.openOutput(stream, index, bufferSize, latencyMs); });
}

int setFilter(Stream* stream, int32_t filters)
{
    if (!stream)
        return kBadPtr;
    return serialised([&](Backend& b) { return b.setFilter(stream, filters); });
}

int poll(Stream* stream)
{
    if (!stream)
        return kBadPtr;
    return serialised([&](Backend& b) { return b.poll(stream); });
}

int read(Stream* stream, Event* buffer, int length)
{
    if (!stream || !buffer)
        return kBadPtr;
    if (length <= 0)
        return kNoError;
    return serialised([&](Backend& b) { return b.read(stream, buffer, length); });
}

int writeShort(Stream* stream, int32_t when, int32_t message)
{
    if (!stream)
        return kBadPtr;
    return timedWrite("write", [&](Backend& b) { return b.writeShort(stream, when, message); });
}

int writeSysEx(Stream* stream, int32_t when, const std::vector<uint8_t>& bytes)
{
    if (!stream)
        return kBadPtr;
    if (bytes.empty() || bytes.front() != 0xF0)
        return kBadData;
    int length = 0;
    while (length < int(bytes.size()) && bytes[size_t(length)] != 0xF7)
        ++length;
    if (length == int(bytes.size()))
        return kBadData;
    ++length;
    return timedWrite("SysEx write", [&](Backend& b) { return b.writeSysEx(stream, when, bytes.data(), length); });
}

int abort(Stream* stream)
{
    if (!stream)
        return kBadPtr;
    return serialised([&](Backend& b) { return b.abort(stream); });
}

int close(Stream* stream)
{
    if (!stream)
        return kBadPtr;
    return serialised([&](Backend& b) { return b.close(stream); });
}

std::string hostErrorText()
{
    return serialised([](Backend& b) { return b.hostErrorText(); });
}

bool needsUpdate()
{
    return serialised([](Backend& b) { return b.needsUpdate(); });
}

int32_t timeMs()
{
    return backend()->timeMs();
}

double seconds()
{
    return backend()->seconds();
}

void sleep(double seconds)
{
    backend()->sleep(seconds);
}

void installBackend(std::shared_ptr<Backend> replacement)
{
    holder().install(std::move(replacement));
}

std::shared_ptr<Backend> currentBackend()
{
    return backend();
}

} // namespace quvara::platform::midi
