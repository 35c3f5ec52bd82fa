#pragma once

// The MIDI device-change test: whether the sequencer's ports changed since the baseline
// taken at the last initialisation. The sequencer is behind a small interface so that the
// test runs the same code on an injected one.

#include <memory>
#include <string>
#include <vector>

namespace quvara::platform::midi {

struct SequencerPort
{
    int client = 0;
    int port = 0;
    std::string name;
    bool input = false; // the program reads from it
    bool output = false; // the program writes to it
};

class Sequencer
{
public:
    virtual ~Sequencer() = default;
    // False without a sequencer device; nothing else is asked then.
    virtual bool open() = 0;
    // The ports other clients offer, in client and port order; this process's own clients
    // (the walk's and PortMidi's) are left out.
    virtual std::vector<SequencerPort> ports() = 0;
    // How many clients and ports of other clients started or exited since the last call
    // (announcements lost to an overflow count as one).
    virtual int takeAnnouncements() = 0;
};

// The ALSA sequencer, opened on first use.
std::unique_ptr<Sequencer> makeAlsaSequencer();

// A change is a different digest of the ports (names, addresses, directions, in walk order)
// or any announcement since the baseline: on ALSA a device unplugged and plugged back between
// two polls may come back under the same names and address with its streams dead.
class PortChangeTest
{
public:
    explicit PortChangeTest(Sequencer& sequencer)
        : m_sequencer(sequencer)
    {
    }

    // After every initialisation, also a failed one or one without a sequencer (the baseline
    // is then that of no ports). Returns the ports walked.
    std::vector<SequencerPort> takeBaseline();
    // True before the first baseline: there is no earlier set to compare with.
    bool changed();

    // The 16-byte MD5 of the ports.
    static std::string digestOf(const std::vector<SequencerPort>& ports);

private:
    Sequencer& m_sequencer;
    bool m_taken = false;
    int m_announced = 0;
    std::string m_baseline;
};

} // namespace quvara::platform::midi
