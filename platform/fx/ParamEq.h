#pragma once

#include "platform/fx/FxResult.h"

#include <vector>

namespace quvara::fx {

// One first- or second-order equaliser section on planar float audio, in place.
// Types 0-12: LP1, LP2, HP1, HP2, BP, LS1, LS2, HS1, HS2, peak, notch, AP1, AP2.
// Parameters: 0 frequency (Hz), 1 Q, 2 gain (dB).
class ParamEq
{
public:
    enum Type {
        kLowPass1,
        kLowPass2,
        kHighPass1,
        kHighPass2,
        kBandPass,
        kLowShelf1,
        kLowShelf2,
        kHighShelf1,
        kHighShelf2,
        kPeak,
        kNotch,
        kAllPass1,
        kAllPass2,
        kTypeCount
    };
    enum Param { kFrequency, kQ, kGain, kParamCount };

    // Returns kFxInvalidArgument and leaves `out` null for channels <= 0 or a rate <= 0.
    static int create(ParamEq*& out, int channels, float sampleRate);
    static int destroy(ParamEq*& instance);

    // audio thread
    int process(float* const* channels, int frames);

    int setType(int type);
    int type() const { return m_type; }
    int setParam(int index, float value);
    float param(int index) const;
    // Magnitude of the section at `hz`, in dB (-inf at an exact zero).
    double magnitudeDb(double hz) const;
    int setNoiseAddition(bool on);
    bool noiseAddition() const { return m_noise; }
    int setBypass(bool on);
    bool bypass() const { return m_bypass; }
    int reset();

    static bool usesQ(int type);
    static bool usesGain(int type);

private:
    ParamEq(int channels, float sampleRate);
    void updateCoefficients();

    struct State
    {
        double z1 = 0.0;
        double z2 = 0.0;
    };

    int m_channels;
    double m_rate;
    int m_type = kPeak;
    float m_params[kParamCount] = {1000.0f, 0.7071f, 0.0f};
    bool m_noise = false;
    bool m_bypass = false;
    double m_b0 = 1.0, m_b1 = 0.0, m_b2 = 0.0, m_a1 = 0.0, m_a2 = 0.0;
    std::vector<State> m_state;
    double m_noiseSign = 1.0;
};

} // namespace quvara::fx
