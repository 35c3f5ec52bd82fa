#pragma once

#include "platform/midi/MidiBackend.h"
#include "platform/midi/PortChangeTest.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace quvara::platform::midi {

// PortMidi on the ALSA sequencer. PortMidi's device information carries no stable handle,
// so the backend walks the sequencer itself in PortMidi's order and capability rules and
// pairs the two lists by direction, name and occurrence. Without a sequencer it makes no
// PortMidi call at all (PortMidi would report success and ALSA print a line per attempt).
class PortMidiBackend final : public Backend
{
public:
    // The sequencer is injectable for tests of the device-change test; the program uses ALSA's.
    explicit PortMidiBackend(std::unique_ptr<Sequencer> sequencer = makeAlsaSequencer());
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
        const std::vector<std::pair<bool, std::string>>& devices, const std::vector<SequencerPort>& ports, bool& ok);

private:
    std::unique_ptr<Sequencer> m_sequencer;
    PortChangeTest m_changes;
    bool m_initialised = false;
    bool m_walkDisagreed = false;
    std::vector<PortHandle> m_handles;
};

} // namespace quvara::platform::midi
