#pragma once

// The reference load of the audio layer, shared by the allocation test and the
// benchmark: four decks, each a 44.1 kHz source resampled into a 48 kHz deck mixer with
// ten chain stages (six DSPs, a biquad, a peaking EQ, VOLDSP and a headphone tap into a
// push stream), split three ways into output mixers on null devices 1 and 2.

#include "platform/bass/bass.h"

#include <vector>

namespace quvara::bass::test {

class FourDeckGraph
{
public:
    // Devices 1 and 2 must be open. Returns false when a call fails.
    bool build();
    // Starts the three output mixers on their devices.
    bool play();
    void free();
    HSTREAM output(int index) const { return m_outputs[index]; }

private:
    struct Sine
    {
        double phase = 0, step = 0;
    };
    struct Tap
    {
        HSTREAM push = 0;
    };
    static DWORD sineProc(HSTREAM, void* buffer, DWORD length, void* user);
    static void gainDsp(HDSP, DWORD, void* buffer, DWORD length, void*);
    static void tapDsp(HDSP, DWORD, void* buffer, DWORD length, void* user);

    Sine m_sines[4];
    Tap m_taps[4];
    HSTREAM m_outputs[3] = {};
    std::vector<HSTREAM> m_handles;
};

}  // namespace quvara::bass::test
