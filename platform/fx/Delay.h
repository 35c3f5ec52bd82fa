#pragma once

#include "platform/fx/ModulatedDelay.h"

namespace quvara::fx {

// Stereo feedback delay (echo) with an oscillator modulating the delay time, a one-pole
// low-pass and cross feedback in the loop. The line holds the next power of two of frames at
// or above the maximum delay; the longest settable time is what it holds.
// Parameters: 0 LFO depth relative to the time 0-1, 1 LFO Hz 0-20, 2 delay s 0 to the line,
// 3 feedback 0-0.9999, 4 dry (blend) 0-1, 5 wet (feed-forward) 0-1, 6 low-pass in the
// feedback 0-0.9999, 7 cross feedback 0-1, 8 wetness 0-1.
class Delay : public ModulatedDelay
{
public:
    static int create(Delay*& out, int channels, float sampleRate, float maxDelaySeconds, float extraSeconds);
    static int destroy(Delay*& instance);

    // Longest delay time in seconds: (line frames - 1) / rate.
    double maxDelaySeconds() const { return double(lineFrames() - 1) / double(m_rate); }

private:
    template <typename C, typename... A>
    friend int createComponent(C*&, int, float, A...);
    Delay(int channels, float rate, double lineSeconds);
    Layout m_ownLayout;
};

} // namespace quvara::fx
