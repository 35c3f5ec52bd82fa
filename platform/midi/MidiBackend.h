#pragma once

// The MIDI layer: the PortMidi operations the controller runtime calls, behind one front
// that serialises them (PortMidi's ALSA back end keeps one sequencer handle for every stream
// and is not thread-safe). Callers use the free functions below; a backend sees its calls
// one at a time. Codes are PortMidi's; no exception leaves the layer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quvara::platform::midi {

enum Result : int {
    kNoError = 0,
    kGotData = 1,
    kHostError = -10000,
    kInvalidDeviceId = -9999,
    kInsufficientMemory = -9998,
    kBufferTooSmall = -9997,
    kBufferOverflow = -9996,
    kBadPtr = -9995,
    kBadData = -9994,
    kInternalError = -9993,
    kBufferMaxSize = -9992,
};

// Filter bits of setFilter, as PortMidi numbers them.
inline constexpr int32_t kFilterActive = 1 << 0x0E;
inline constexpr int32_t kFilterSysEx = 1 << 0x00;
inline constexpr int32_t kFilterClock = 1 << 0x08;

// A port's stable handle: its sequencer client and port, the same across re-initialisations
// as long as the port exists. -1 when unknown.
using PortHandle = int64_t;
constexpr PortHandle makePortHandle(int client, int port)
{
    return (int64_t(client) << 16) | int64_t(port & 0xFFFF);
}
constexpr int handleClient(PortHandle handle)
{
    return int(handle >> 16);
}
constexpr int handlePort(PortHandle handle)
{
    return int(handle & 0xFFFF);
}

struct DeviceInfo
{
    std::string interfaceName;
    std::string name; // UTF-8
    bool input = false;
    bool output = false;
    PortHandle handle = -1;
};

struct Event
{
    int32_t message = 0; // status byte lowest
    int32_t timestamp = 0; // milliseconds of the layer's clock
};

// An open stream; owned by the backend until close.
struct Stream;

class Backend
{
public:
    virtual ~Backend() = default;
    virtual int initialize() = 0;
    virtual int terminate() = 0;
    virtual int countDevices() = 0;
    virtual bool deviceInfo(int index, DeviceInfo& info) = 0;
    // Events are stamped with the layer's millisecond clock.
    virtual int openInput(Stream** stream, int index, int bufferSize) = 0;
    virtual int openOutput(Stream** stream, int index, int bufferSize, int32_t latencyMs) = 0;
    virtual int setFilter(Stream* stream, int32_t filters) = 0;
    virtual int poll(Stream* stream) = 0;
    // Events read (≥ 0) or a negative code (kBufferOverflow, kHostError, …).
    virtual int read(Stream* stream, Event* buffer, int length) = 0;
    virtual int writeShort(Stream* stream, int32_t when, int32_t message) = 0;
    // bytes holds one whole message, F0 first, F7 last (the front checks).
    virtual int writeSysEx(Stream* stream, int32_t when, const uint8_t* bytes, int length) = 0;
    virtual int abort(Stream* stream) = 0;
    virtual int close(Stream* stream) = 0;
    virtual std::string hostErrorText() = 0;
    // True when the set of ports differs from the one seen at the last initialisation.
    virtual bool needsUpdate() = 0;
    // The layer's clocks: PortTime's milliseconds, seconds for waits, and the sleep between
    // reads. A reference backend may run them virtually.
    virtual int32_t timeMs() = 0;
    virtual double seconds() = 0;
    virtual void sleep(double seconds) = 0;
};

// The front. Every call but the clocks runs under the layer's one mutex.
int initialize();
int terminate();
int countDevices();
bool deviceInfo(int index, DeviceInfo& info);
int openInput(Stream** stream, int index, int bufferSize);
int openOutput(Stream** stream, int index, int bufferSize, int32_t latencyMs);
int setFilter(Stream* stream, int32_t filters);
int poll(Stream* stream);
int read(Stream* stream, Event* buffer, int length);
int writeShort(Stream* stream, int32_t when, int32_t message);
// Sends bytes up to and including the first F7; kBadData (nothing sent) when the message
// does not start with F0 or holds no F7.
int writeSysEx(Stream* stream, int32_t when, const std::vector<uint8_t>& bytes);
int abort(Stream* stream);
int close(Stream* stream);
std::string hostErrorText();
bool needsUpdate();
int32_t timeMs();
double seconds();
void sleep(double seconds);

// The program always runs the real backend; tests install a reference one (nullptr puts the
// real one back). Install only while no stream is open.
void installBackend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> currentBackend();
std::shared_ptr<Backend> makeRealBackend();

} // namespace quvara::platform::midi
