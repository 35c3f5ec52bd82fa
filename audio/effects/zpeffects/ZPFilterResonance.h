#pragma once

#include "audio/effects/zpeffects/ZPKitFilter.h"

namespace quvara::fx {
class Resonance;
}

namespace dj::audio {

using ZPFilterResonanceLp_minmax_struct = ZPFilter_minmax_struct;

// Applies the resonance filter's defaults: no oscillator, 90 degrees between channels, depth
// 5000 Hz, 0.2 Hz, cut-off 1000 Hz, resonance 3, order 0, denormal noise on, not bypassed.
void initResonanceLpFilter(quvara::fx::Resonance* filter);

// Resonant low pass or high pass whose cut-off an oscillator may sweep, tempo-locked or free.
class ZPFilterResonance : public ZPKitFilter
{
    Q_OBJECT
public:
    enum ResonancetType_t { kLowPass = 0, kHighPass = 1 };

    ZPFilterResonance(float sampleRate, int channels, int kind);
    ZPFilterResonance(ZPFilterResonance& source);

    QString GetFilterName() const override;
    ZPFilterBaseType_enum GetFilterType() const override;
    int kind() const { return m_kind; }

protected:
    quvara::fx::FxProcessor* makeKit(float rate, int& code) override;

private:
    int m_kind;
};

} // namespace dj::audio
