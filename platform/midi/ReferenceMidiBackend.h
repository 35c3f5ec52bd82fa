#pragma once

#include "platform/midi/MidiBackend.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quvara::platform::midi {

// A scriptable MIDI backend for tests: a port table that may change between
// initialisations, injected events, captured writes, identity responders, failures on
// demand and an optional virtual clock. It counts calls that overlap, which the layer's
// front never lets happen.
class ReferenceMidiBackend final : public Backend
{
public:
    struct Port
    {
        std::string name;
        int client = 0;
        int port = 0;
        bool input = true; // the program reads from it
        bool output = true; // the program writes to it
        PortHandle handle() const { return makePortHandle(client, port); }
    };

    // What a port answers to identity requests: the first `ignoredRequests` requests get
    // `otherAnswer` (empty: silence), later ones `answer`. Events are PortMidi SysEx words.
    struct Responder
    {
        std::vector<int32_t> answer;
        std::vector<int32_t> otherAnswer;
        int ignoredRequests = 0;
        int32_t delayMs = 1;
    };

    struct Written
    {
        PortHandle port = -1;
        bool sysex = false;
        int32_t message = 0;
        std::vector<uint8_t> bytes;
        double seconds = 0;
    };

    // Packs bytes into SysEx events four at a time, lowest byte first.
    static std::vector<int32_t> sysexWords(const std::vector<uint8_t>& bytes);

    void setPorts(std::vector<Port> ports); // seen at the next initialise; needsUpdate reports it
    void setResponder(PortHandle port, Responder responder);
    void inject(PortHandle port, std::vector<Event> events); // delivered once their time has come
    void injectMessage(PortHandle port, int32_t message);
    void vanish(PortHandle port); // gone now: writes fail, reads see nothing
    void failOpen(PortHandle port, bool fail);
    void failNextRead(PortHandle port, int code);
    void setWriteError(int code);
    void setVirtualClock(bool on);
    void setHostErrorText(std::string text);

    std::vector<Written> writes() const;
    void clearWrites();
    int identityRequests(PortHandle port) const;
    int initializations() const { return m_initializations.load(); }
    int overlaps() const { return m_overlaps.load(); }
    int openStreams() const;

    int initialize() override;
    int terminate() override;
    int countDevices() override;
    bool deviceInfo(int index, DeviceInfo& info) override;
    int openInput(Stream** stream, int index, int bufferSize) override;
    int openOutput(Stream** stream, int index, int bufferSize, int32_t latencyMs) override;
    int setFilter(Stream* stream, int32_t filters) override;
    int poll(Stream* stream) override;
    int read(Stream* stream, Event* buffer, int length) override;
    int writeShort(Stream* stream, int32_t when, int32_t message) override;
    int writeSysEx(Stream* stream, int32_t when, const uint8_t* bytes, int length) override;
    int abort(Stream* stream) override;
    int close(Stream* stream) override;
    std::string hostErrorText() override;
    bool needsUpdate() override;
    int32_t timeMs() override;
    double seconds() override;
    void sleep(double seconds) override;

private:
    struct RefStream
    {
        PortHandle port = -1;
        bool input = false;
    };
    struct Device
    {
        Port port;
        bool input = false;
    };
    class CallGuard;

    double now() const; // under m_mutex
    RefStream* find(Stream* stream);
    bool alive(PortHandle port) const;

    mutable std::mutex m_mutex;
    std::vector<Port> m_ports;
    std::vector<Port> m_seenPorts;
    std::vector<Device> m_devices;
    bool m_initialised = false;
    bool m_everInitialised = false;
    std::map<PortHandle, Responder> m_responders;
    std::map<PortHandle, int> m_requests;
    std::map<PortHandle, std::deque<Event>> m_queues;
    std::map<PortHandle, bool> m_failOpen;
    std::map<PortHandle, int> m_failRead;
    std::vector<PortHandle> m_vanished;
    std::vector<std::unique_ptr<RefStream>> m_streams;
    std::vector<Written> m_writes;
    int m_writeError = 0;
    std::string m_hostError;
    bool m_virtual = false;
    double m_virtualSeconds = 0;
    std::atomic<int> m_inCall {0};
    std::atomic<int> m_overlaps {0};
    std::atomic<int> m_initializations {0};
};

} // namespace quvara::platform::midi
