/*
 * Plays the part of a MIDI library from tables that a test fills in. initialize() copies the
 * scripted ports into a device list, the open calls turn a device index into a stream, and reads
 * and writes then go by the stream's port handle, which keys the event queues, responders and
 * failures. A SysEx write that matches the identity request queues the responder's answer, so it
 * comes back through read() on an input stream of the same port. One mutex guards the tables, and
 * the clock that decides when events are due is either the steady clock or a virtual one moved by
 * sleep().
 */
#include "platform/midi/ReferenceMidiBackend.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace quvara::platform::midi {

namespace {

// writeSysEx() compares whole messages with this, so a message that differs in a single byte is
// recorded as a write but neither counted nor answered.
const std::vector<uint8_t> kIdentityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

// Zero is the moment of the first call, not program start. The small values keep the conversion to
// int32_t milliseconds in range for about 24 days.
double steadySeconds()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Counts itself in on entry and out on exit, and an entry that finds another one inside adds to
// m_overlaps. Guarded methods create it before they lock m_mutex: a second caller then counts as
// overlapping even while it waits for the mutex, which would otherwise hide the overlap.
class ReferenceMidiBackend::CallGuard
{
public:
    explicit CallGuard(ReferenceMidiBackend& backend)
        : m_backend(backend)
    {
        // fetch_add returns the value before the addition, so 0 means this call is alone.
        if (m_backend.m_inCall.fetch_add(1) != 0)
            m_backend.m_overlaps.fetch_add(1);
    }
    ~CallGuard() { m_backend.m_inCall.fetch_sub(1); }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

private:
    ReferenceMidiBackend& m_backend;
};

// The bytes F0 7E 7F 06 01 F7 give two words, 0x067F7EF0 and 0x0000F701. A last group of fewer
// than four bytes is filled up with zeros, and empty input gives no words.
std::vector<int32_t> ReferenceMidiBackend::sysexWords(const std::vector<uint8_t>& bytes)
{
    std::vector<int32_t> words;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t word = 0;
        for (std::size_t k = 0; k < 4 && i + k < bytes.size(); ++k)
            word |= uint32_t(bytes[i + k]) << (8 * k);
        words.push_back(int32_t(word));
    }
    return words;
}

// Changes the script only. The device list and the open streams keep to the earlier snapshot until
// terminate() and a new initialize().
void ReferenceMidiBackend::setPorts(std::vector<Port> ports)
{
    const std::lock_guard lock(m_mutex);
    m_ports = std::move(ports);
    // A port that exists again is no longer vanished.
    std::erase_if(m_vanished, [&](PortHandle h) {
        return std::any_of(m_ports.begin(), m_ports.end(), [&](const Port& p) { return p.handle() == h; });
    });
}

void ReferenceMidiBackend::setResponder(PortHandle port, Responder responder)
{
    const std::lock_guard lock(m_mutex);
    m_responders[port] = std::move(responder);
}

// Events are appended as given, not sorted by time. poll() and read() look at the front of the
// queue, so an event due late holds back those queued behind it.
void ReferenceMidiBackend::inject(PortHandle port, std::vector<Event> events)
{
    const std::lock_guard lock(m_mutex);
    auto& queue = m_queues[port];
    queue.insert(queue.end(), events.begin(), events.end());
}

// Stamped with the current time, so the message is due at once unless earlier events wait in front
// of it.
void ReferenceMidiBackend::injectMessage(PortHandle port, int32_t message)
{
    const std::lock_guard lock(m_mutex);
    m_queues[port].push_back(Event {message, int32_t(now() * 1000.0)});
}

// Open streams and the device list stay as they are: the handle in m_vanished is what makes later
// opens and writes fail, and the shorter m_ports is what needsUpdate() notices.
void ReferenceMidiBackend::vanish(PortHandle port)
{
    const std::lock_guard lock(m_mutex);
    m_vanished.push_back(port);
    std::erase_if(m_ports, [&](const Port& p) { return p.handle() == port; });
}

void ReferenceMidiBackend::failOpen(PortHandle port, bool fail)
{
    const std::lock_guard lock(m_mutex);
    m_failOpen[port] = fail;
}

// Works once: read() resets the code to 0 when it returns it. Setting 0 cancels a pending failure.
void ReferenceMidiBackend::failNextRead(PortHandle port, int code)
{
    const std::lock_guard lock(m_mutex);
    m_failRead[port] = code;
}

// Unlike a read failure this one lasts, and for all ports, until it is set back to 0.
void ReferenceMidiBackend::setWriteError(int code)
{
    const std::lock_guard lock(m_mutex);
    m_writeError = code;
}

// The virtual time starts at 0 and keeps its value when the clock is switched off and on again.
void ReferenceMidiBackend::setVirtualClock(bool on)
{
    const std::lock_guard lock(m_mutex);
    m_virtual = on;
}

void ReferenceMidiBackend::setHostErrorText(std::string text)
{
    const std::lock_guard lock(m_mutex);
    m_hostError = std::move(text);
}

std::vector<ReferenceMidiBackend::Written> ReferenceMidiBackend::writes() const
{
    const std::lock_guard lock(m_mutex);
    return m_writes;
}

void ReferenceMidiBackend::clearWrites()
{
    const std::lock_guard lock(m_mutex);
    m_writes.clear();
}

int ReferenceMidiBackend::identityRequests(PortHandle port) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_requests.find(port);
    return it == m_requests.end() ? 0 : it->second;
}

int ReferenceMidiBackend::openStreams() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_streams.size());
}

// Takes no lock itself because its callers already hold m_mutex, which is not recursive.
double ReferenceMidiBackend::now() const
{
    return m_virtual ? m_virtualSeconds : steadySeconds();
}

// Compares addresses without following the caller's pointer, so null or a stream already closed
// yields nullptr, which callers report as kBadPtr.
ReferenceMidiBackend::RefStream* ReferenceMidiBackend::find(Stream* stream)
{
    for (auto& s : m_streams)
        if (reinterpret_cast<Stream*>(s.get()) == stream)
            return s.get();
    return nullptr;
}

bool ReferenceMidiBackend::alive(PortHandle port) const
{
    return std::find(m_vanished.begin(), m_vanished.end(), port) == m_vanished.end();
}

// Takes the snapshot that device indices refer to. While initialised, a further call changes
// nothing and is not counted, so new ports appear only after terminate().
int ReferenceMidiBackend::initialize()
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    if (m_initialised)
        return kNoError;
    m_initialised = true;
    m_everInitialised = true;
    m_initializations.fetch_add(1);
    m_seenPorts = m_ports;
    m_devices.clear();
    // PortMidi's order on the sequencer: per port, its output side, then its input side.
    for (const Port& p : m_seenPorts) {
        if (p.output)
            m_devices.push_back(Device {p, false});
        if (p.input)
            m_devices.push_back(Device {p, true});
    }
    return kNoError;
}

// Destroys the streams still open, so their pointers stop being valid. Queues, responders, request
// counts and recorded writes stay for the next initialisation.
int ReferenceMidiBackend::terminate()
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    m_initialised = false;
    m_devices.clear();
    m_streams.clear();
    return kNoError;
}

// Initialises on demand. The lock is released first because initialize() takes it again, and there
// is no CallGuard here because the one in initialize() would count as an overlap with it.
int ReferenceMidiBackend::countDevices()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_initialised)
            return int(m_devices.size());
    }
    initialize();
    const std::lock_guard lock(m_mutex);
    return int(m_devices.size());
}

// Answers from the snapshot, so a port that has vanished since is still described.
bool ReferenceMidiBackend::deviceInfo(int index, DeviceInfo& info)
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    if (!m_initialised || index < 0 || index >= int(m_devices.size()))
        return false;
    const Device& d = m_devices[std::size_t(index)];
    info.interfaceName = "ALSA";
    info.name = d.port.name;
    info.input = d.input;
    info.output = !d.input;
    info.handle = d.port.handle();
    return true;
}

int ReferenceMidiBackend::openInput(Stream** stream, int index, int /*bufferSize*/)
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    if (!m_initialised || index < 0 || index >= int(m_devices.size()) || !m_devices[std::size_t(index)].input)
        return kInvalidDeviceId;
    const PortHandle port = m_devices[std::size_t(index)].port.handle();
    // The failure is set per port handle, so it hits the input and the output side alike.
    if (m_failOpen[port] || !alive(port))
        return kHostError;
    m_streams.push_back(std::make_unique<RefStream>(RefStream {port, true}));
    *stream = reinterpret_cast<Stream*>(m_streams.back().get());
    return kNoError;
}

int ReferenceMidiBackend::openOutput(Stream** stream, int index, int /*bufferSize*/, int32_t /*latencyMs*/)
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    if (!m_initialised || index < 0 || index >= int(m_devices.size()) || m_devices[std::size_t(index)].input)
        return kInvalidDeviceId;
    const PortHandle port = m_devices[std::size_t(index)].port.handle();
    if (m_failOpen[port] || !alive(port))
        return kHostError;
    m_streams.push_back(std::make_unique<RefStream>(RefStream {port, false}));
    *stream = reinterpret_cast<Stream*>(m_streams.back().get());
    return kNoError;
}

int ReferenceMidiBackend::setFilter(Stream* stream, int32_t /*filters*/)
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    return find(stream) ? kNoError : kBadPtr;
}

// Reports data only if the front event is due. Nothing is removed from the queue.
int ReferenceMidiBackend::poll(Stream* stream)
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    RefStream* s = find(stream);
    if (!s || !s->input)
        return kBadPtr;
    const auto& queue = m_queues[s->port];
    const int32_t ms = int32_t(now() * 1000.0);
    return !queue.empty() && queue.front().timestamp <= ms ? kGotData : kNoError;
}

int ReferenceMidiBackend::read(Stream* stream, Event* buffer, int length)
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    RefStream* s = find(stream);
    if (!s || !s->input)
        return kBadPtr;
    // Comes before the test for a vanished port, so a scripted failure is reported even when the
    // port is gone.
    if (const auto fail = m_failRead.find(s->port); fail != m_failRead.end() && fail->second != 0) {
        const int code = fail->second;
        fail->second = 0;
        return code;
    }
    if (!alive(s->port))
        return 0;
    auto& queue = m_queues[s->port];
    const int32_t ms = int32_t(now() * 1000.0);
    int n = 0;
    // Copies at most length events and stops at the first one not yet due. The queue belongs to
    // the port, so two input streams on one port share its events.
    while (n < length && !queue.empty() && queue.front().timestamp <= ms) {
        buffer[n++] = queue.front();
        queue.pop_front();
    }
    return n;
}

// A write is recorded only after the stream, the port and the scripted error have been checked; a
// failed write leaves no trace in m_writes.
int ReferenceMidiBackend::writeShort(Stream* stream, int32_t /*when*/, int32_t message)
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    RefStream* s = find(stream);
    if (!s || s->input)
        return kBadPtr;
    if (!alive(s->port))
        return kHostError;
    if (m_writeError != 0)
        return m_writeError;
    m_writes.push_back(Written {s->port, false, message, {}, now()});
    return kNoError;
}

int ReferenceMidiBackend::writeSysEx(Stream* stream, int32_t /*when*/, const uint8_t* bytes, int length)
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    RefStream* s = find(stream);
    if (!s || s->input)
        return kBadPtr;
    if (!alive(s->port))
        return kHostError;
    if (m_writeError != 0)
        return m_writeError;
    std::vector<uint8_t> message(bytes, bytes + length);
    m_writes.push_back(Written {s->port, true, 0, message, now()});
    if (message == kIdentityRequest) {
        // Counted per port before the answer is chosen: with ignoredRequests 1, request 1 gets
        // otherAnswer and request 2 gets answer.
        const int count = ++m_requests[s->port];
        if (const auto it = m_responders.find(s->port); it != m_responders.end()) {
            const Responder& r = it->second;
            const auto& words = count <= r.ignoredRequests ? r.otherAnswer : r.answer;
            // The words of one answer share a due time, so they become readable together once
            // delayMs has passed.
            const int32_t at = int32_t(now() * 1000.0) + r.delayMs;
            auto& queue = m_queues[s->port];
            for (int32_t word : words)
                queue.push_back(Event {word, at});
        }
    }
    return kNoError;
}

int ReferenceMidiBackend::abort(Stream* stream)
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    return find(stream) ? kNoError : kBadPtr;
}

int ReferenceMidiBackend::close(Stream* stream)
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    const auto before = m_streams.size();
    std::erase_if(m_streams, [&](const auto& s) { return reinterpret_cast<Stream*>(s.get()) == stream; });
    return m_streams.size() < before ? kNoError : kBadPtr;
}

std::string ReferenceMidiBackend::hostErrorText()
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    return m_hostError;
}

// Compares by position, so the same ports in another order also count as a change. It stays true
// until an initialize() takes a new snapshot.
bool ReferenceMidiBackend::needsUpdate()
{
    const CallGuard guard(*this);
    const std::lock_guard lock(m_mutex);
    if (!m_everInitialised)
        return true;
    if (m_ports.size() != m_seenPorts.size())
        return true;
    for (std::size_t i = 0; i < m_ports.size(); ++i) {
        const Port& a = m_ports[i];
        const Port& b = m_seenPorts[i];
        if (a.name != b.name || a.handle() != b.handle() || a.input != b.input || a.output != b.output)
            return true;
    }
    return false;
}

int32_t ReferenceMidiBackend::timeMs()
{
    const std::lock_guard lock(m_mutex);
    return int32_t(now() * 1000.0);
}

double ReferenceMidiBackend::seconds()
{
    const std::lock_guard lock(m_mutex);
    return now();
}

// With the virtual clock, time moves on by the given amount and the call returns at once; negative
// values count as zero. The real sleep happens after the lock is released, so other threads can go
// on using the backend.
void ReferenceMidiBackend::sleep(double seconds)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_virtual) {
            m_virtualSeconds += std::max(0.0, seconds);
            return;
        }
    }
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace quvara::platform::midi
