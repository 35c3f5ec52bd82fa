#pragma once

#include "audio/effects/zpeffects/ZPFilterBase.h"

#include <memory>
#include <vector>

class CEffectDynamics;

namespace dj::audio {

struct ZPFilterAGC_minmax_struct
{
    int param;
    float min;
    float value;
    float max;
    float current;
    int processorId;
    bool whole;
};

// Automatic gain control on the engine's own dynamics processor (interleaved stereo,
// time constants of 44100 frames per second).
class ZPFilterAGC : public ZPFilterBase
{
    Q_OBJECT
public:
    ZPFilterAGC(float sampleRate, int channels);
    ZPFilterAGC(ZPFilterAGC& source);
    ~ZPFilterAGC() override;

    // audio thread
    int Process(float** in, float** out, int frames) override;
    float GetParam(int param) override;
    int SetBypass(bool bypass) override;
    bool GetBypass() override;
    int Reset() override;
    QString GetFilterName() const override { return QStringLiteral("AGC"); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_AGC; }
    bool SetSampleRate(int rate) override { return true; }

    int workBufferCapacity() const { return int(m_work.size()); }

protected:
    int setParamLocked(int param, float value) override;

private:
    std::unique_ptr<CEffectDynamics> m_processor;
    std::vector<float> m_work; // interleaved stereo, sized once for the largest chunk
    std::atomic<bool> m_bypass {false};
    float m_current[5];
};

} // namespace dj::audio
