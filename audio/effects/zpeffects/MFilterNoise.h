#pragma once

#include "audio/effects/zpeffects/RingAverage.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"

#include <array>
#include <cstdint>

namespace dj::audio {

using MFilterNoise_minmax_struct = ZPFilter_minmax_struct;

// The program-wide noise generator: seed x 96314165 + 907633515 modulo 2^32, from 22222.
uint32_t fast_rand();
// Reserves the next `count` values for one caller in a single step, so callers on different
// threads take whole runs in turn; returns the seed before the run.
uint32_t fast_rand_reserve(uint32_t count);
// The value after `seed`.
inline uint32_t fast_rand_next(uint32_t seed)
{
    return seed * 96314165u + 907633515u;
}

// Cross-fades the audio with white noise; the wetness is averaged over 40 frames.
class MFilterNoise : public ZPFilterBase
{
    Q_OBJECT
public:
    static constexpr int kRingLength = 40;

    MFilterNoise(float sampleRate, int channels);
    MFilterNoise(MFilterNoise& source);

    // audio thread
    int Process(float** in, float** out, int frames) override;
    float GetParam(int param) override;
    int SetBypass(bool bypass) override;
    bool GetBypass() override;
    int Reset() override;
    QString GetFilterName() const override { return QStringLiteral("Noise"); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_Noise; }
    // The noise does not depend on the rate; it is only recorded.
    bool SetSampleRate(int rate) override
    {
        m_sampleRate = float(rate);
        return true;
    }

public slots:
    void receiveParam4Changed(bool) { }

protected:
    int setParamLocked(int param, float value) override;

private:
    void resetState();

    double m_decayMs = 3.0;
    float m_volume = 1.0f;
    float m_wetness = 0.0f;
    RingAverage<kRingLength> m_ring;
    std::atomic<bool> m_bypass {false}; // read before a block takes the sound state
};

} // namespace dj::audio
