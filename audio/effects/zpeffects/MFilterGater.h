#pragma once

#include "audio/effects/zpeffects/RingAverage.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"

#include <array>

namespace dj::audio {

using MFilterGater_minmax_struct = ZPFilter_minmax_struct;

// Beat-synchronised gate: every other slice of the beat is silenced, with a linear fade at
// each edge, and the gain is smoothed over 40 frames.
class MFilterGater : public ZPFilterBase
{
    Q_OBJECT
public:
    static constexpr int kRingLength = 40;
    struct GateRow
    {
        double beats;
        const char* label;
    };
    static const GateRow kGateTable[6];

    MFilterGater(float sampleRate, int channels);
    MFilterGater(MFilterGater& source);

    // audio thread
    int Process(float** in, float** out, int frames) override;
    float GetParam(int param) override;
    ZPFilterParamInfo GetParamInfo(int param, int knobPosition) override;
    int SetBypass(bool bypass) override;
    bool GetBypass() override;
    int Reset() override;
    QString GetFilterName() const override { return QStringLiteral("Gater"); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_Gater; }
    bool SetSampleRate(int rate) override;

    int decayFrames() const
    {
        settleSound();
        return m_decayFrames;
    }
    int rateIndex() const
    {
        settleSound();
        return m_rateIndex;
    }

public slots:
    void receiveParam4Changed(bool) { }

protected:
    int setParamLocked(int param, float value) override;

private:
    void resetState();
    int framesOf(double ms) const { return int(double(m_rate) * ms / 1000.0 + 0.5); }

    int m_rate;
    double m_decayMs = 3.0;
    int m_decayFrames = 0;
    double m_rampMs = 3.0;
    int m_rampFrames = 0;
    int m_rateIndex = 2;
    double m_lastProgress = 0.0;
    double m_blockEnd = 0.0;
    RingAverage<kRingLength> m_ring;
    std::atomic<bool> m_bypass {false}; // read before a block takes the sound state
};

} // namespace dj::audio
