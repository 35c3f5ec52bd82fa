#pragma once

#include "platform/fx/ModulatedDelay.h"

namespace quvara::fx {

// Chorus, flanger and vibrato: a short delay (up to 0.15 s plus 0.1 s of sweep) swept by the
// oscillator. Parameters: 0 LFO depth s peak to peak 0-0.1, 1 LFO Hz 0-20, 2 delay s 0-0.15,
// 3 feedback -0.9999 to 0.9999, 4 feed-forward 0-1, 5 blend 0-1, 6 low-pass 0-0.9999,
// 7 cross feedback 0-1, 8 wetness 0-1.
// Presets: 0 default chorus, 1 white chorus (feedback), 2 flanger, 3 flanger (feedback),
// 4 vibrato; loading one also sets a sine oscillator at 90 degrees between channels.
class ChorusFlanger : public ModulatedDelay
{
public:
    static constexpr int kPresetCount = 5;

    static int create(ChorusFlanger*& out, int channels, float sampleRate);
    static int destroy(ChorusFlanger*& instance);

    int loadPreset(int index);

private:
    template <typename C, typename... A>
    friend int createComponent(C*&, int, float, A...);
    ChorusFlanger(int channels, float rate);
};

} // namespace quvara::fx
