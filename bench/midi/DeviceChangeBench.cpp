// The MIDI device-change test's digest over 64 sequencer ports, the work of one poll beside
// the walk of the sequencer.
#include "platform/midi/PortChangeTest.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using quvara::platform::midi::PortChangeTest;
using quvara::platform::midi::SequencerPort;

void BM_DigestOf64Ports(benchmark::State& state)
{
    std::vector<SequencerPort> ports;
    for (int i = 0; i < 64; ++i)
        ports.push_back({20 + i / 4, i % 4, "DJ Controller " + std::to_string(i / 4) + " MIDI " + std::to_string(i % 4 + 1),
            i % 2 == 0, i % 2 == 1});
    for (auto _ : state)
        benchmark::DoNotOptimize(PortChangeTest::digestOf(ports));
    state.counters["us_bound"] = 200;
}
BENCHMARK(BM_DigestOf64Ports)->Unit(benchmark::kMicrosecond);

// A whole poll of the device-change test over the same ports, the sequencer's walk and
// announcements handed over as copies.
class SixtyFourPorts final : public quvara::platform::midi::Sequencer
{
public:
    SixtyFourPorts()
    {
        for (int i = 0; i < 64; ++i)
            m_ports.push_back({20 + i / 4, i % 4, "DJ Controller " + std::to_string(i / 4) + " MIDI " + std::to_string(i % 4 + 1),
                i % 2 == 0, i % 2 == 1});
    }
    bool open() override { return true; }
    std::vector<SequencerPort> ports() override { return m_ports; }
    int takeAnnouncements() override { return 0; }

private:
    std::vector<SequencerPort> m_ports;
};

void BM_PollOf64Ports(benchmark::State& state)
{
    SixtyFourPorts sequencer;
    PortChangeTest test(sequencer);
    test.takeBaseline();
    for (auto _ : state)
        benchmark::DoNotOptimize(test.changed());
    state.counters["us_bound"] = 200;
}
BENCHMARK(BM_PollOf64Ports)->Unit(benchmark::kMicrosecond);

} // namespace
