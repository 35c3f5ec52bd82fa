#pragma once

#include "platform/midi/MidiBackend.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

struct _snd_seq;

namespace quvara::platform::midi {

// PortMidi on the ALSA sequencer. PortMidi's device information carries no stable handle,
// so the backend walks the sequencer itself in PortMidi's order and capability rules and
// pairs the two lists by direction, name and occurrence. Without a sequencer it makes no
// PortMidi call at all (PortMidi would report success and ALSA print a line per attempt).
class PortMidiBackend final : public Backend
{
public:
    struct SeqPort
    {
        int client = 0;
        int port = 0;
        std::string name;
        bool input = false; // the program reads from it
        bool output = false; // the program writes to it
    };

    PortMidiBackend();
    ~PortMidiBackend() override;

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

    // Pairs PortMidi's devices (direction, name) with the walked ports; an empty result with
    // ok false when the two disagree.
    static std::vector<PortHandle> pairHandles(
        const std::vector<std::pair<bool, std::string>>& devices, const std::vector<SeqPort>& ports, bool& ok);
    // The 16-byte MD5 of the walked ports (names, addresses, directions, in walk order): a
    // re-initialisation takes it as the baseline, needsUpdate compares a fresh one.
    static std::string digestOf(const std::vector<SeqPort>& ports);

private:
    bool openSequencer();
    std::vector<SeqPort> walk();

    _snd_seq* m_seq = nullptr;
    bool m_initialised = false;
    bool m_walkDisagreed = false;
    bool m_baselineTaken = false;
    std::string m_baseline;
    std::vector<PortHandle> m_handles;
};

} // namespace quvara::platform::midi
