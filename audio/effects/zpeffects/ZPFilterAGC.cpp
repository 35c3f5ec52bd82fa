#include "audio/effects/zpeffects/ZPFilterAGC.h"

#include "audio/effects/EffectSettings.h"
#include "audio/effects/dsp/CEffectDynamics.h"
#include "core/ProfileProbe.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {
namespace {

constexpr float kProcessorRate = 44100.0f;

const ZPFilterAGC_minmax_struct kAgcRows[5] = {
    {0, -96.0f, 0.0f, 96.0f, 6.0f, CEffectDynamics::kInputGain, false},
    {1, -96.0f, 0.0f, 96.0f, -42.0f, CEffectDynamics::kThreshold, false},
    {2, -96.0f, 0.0f, 96.0f, -12.0f, CEffectDynamics::kTargetLevel, false},
    {3, 0.0f, 5000.0f, 9999.0f, 5000.0f, CEffectDynamics::kFallTime, false},
    {4, 0.0f, 45000.0f, 90000.0f, 35000.0f, CEffectDynamics::kRiseTime, false},
};

const ZPFilter_minmax_struct kAgcDefaultRows[5] = {
    {0, -96.0f, 0.0f, 96.0f, false},
    {1, -96.0f, 0.0f, 96.0f, false},
    {2, -96.0f, 0.0f, 96.0f, false},
    {3, 0.0f, 5000.0f, 9999.0f, false},
    {4, 0.0f, 45000.0f, 90000.0f, false},
};

const ZPFilterParamDescription kAgcDescriptions[5] = {
    {0, Param_dB, "ZPFilterAGC_GainDB", ""},
    {1, Param_dB, "ZPFilterAGC_ThresholdDB", ""},
    {2, Param_dB, "ZPFilterAGC_TargetDB", ""},
    {3, Param_Milliseconds, "ZPFilterAGC_AttackMS", ""},
    {4, Param_Milliseconds, "ZPFilterAGC_ReleaseMS", ""},
};

// Samples of interleaved stereo the filter holds: one chunk of the effect's work buffer.
size_t workCapacity()
{
    return size_t(std::max(effectSampleRate(), 44100) / 5);
}

} // namespace

ZPFilterAGC::ZPFilterAGC(float sampleRate, int channels)
    : m_processor(std::make_unique<CEffectDynamics>(nullptr, kProcessorRate))
    , m_work(workCapacity(), 0.0f)
{
    m_sampleRate = sampleRate;
    m_channels = unsigned(std::max(channels, 0));
    m_processor->start();
    initRanges(kAgcDefaultRows, kAgcDescriptions, 5);
    for (int i = 0; i < 5; ++i)
        m_current[i] = kAgcRows[i].current;
}

ZPFilterAGC::ZPFilterAGC(ZPFilterAGC& source)
    : m_processor(std::make_unique<CEffectDynamics>(nullptr, kProcessorRate))
    , m_work(workCapacity(), 0.0f)
{
    m_processor->start();
    initRanges(kAgcDefaultRows, kAgcDescriptions, 5);
    for (int i = 0; i < 5; ++i)
        m_current[i] = kAgcRows[i].current;
    m_bypass = source.m_bypass.load();
    copyFrom(source);
}

ZPFilterAGC::~ZPFilterAGC()
{
    m_processor->stop();
}

// audio thread
int ZPFilterAGC::Process(float** in, float** out, int frames)
{
    if (!m_processor)
        return lastResult();
    // The processor reads stereo frames; a longer block than the buffer holds is worked
    // in pieces so nothing is allocated here.
    const int maxFrames = int(m_work.size() / 2);
    const bool bypassed = m_bypass.load(std::memory_order_relaxed);
    if (out && out[0] && m_channels >= 1 && maxFrames > 0) {
        float* left = out[0];
        float* right = m_channels >= 2 && out[1] ? out[1] : out[0];
        for (int done = 0; done < frames;) {
            const int n = std::min(maxFrames, frames - done);
            for (int i = 0; i < n; ++i) {
                m_work[size_t(2 * i)] = left[done + i];
                m_work[size_t(2 * i + 1)] = right[done + i];
            }
            if (enterSound()) {
                ProfileProbe probe(int(FilterProbeBase) + int(ZPFilterType_AGC));
                applyPendingKnobsLocked();
                m_processor->process(reinterpret_cast<float(*)[2]>(m_work.data()), n, 0.0f);
                leaveSound();
            }
            // The processor runs while bypassed too, so its gain keeps following the music.
            if (!bypassed) {
                for (int i = 0; i < n; ++i) {
                    left[done + i] = m_work[size_t(2 * i)];
                    if (right != left)
                        right[done + i] = m_work[size_t(2 * i + 1)];
                }
            }
            done += n;
        }
    }
    return processNext(in, out, frames);
}

float ZPFilterAGC::GetParam(int param)
{
    settleSound();
    return param >= 0 && param < 5 ? m_current[param] : 0.0f;
}

int ZPFilterAGC::setParamLocked(int param, float value)
{
    if (param < 0 || param >= 5 || !std::isfinite(value))
        return 0;
    m_current[param] = value;
    // Whole numbers for the processor; a value from a file can't overflow the conversion.
    m_processor->setparam(kAgcRows[param].processorId, int(std::clamp(value, -1.0e6f, 1.0e6f)));
    return 0;
}

int ZPFilterAGC::SetBypass(bool bypass)
{
    m_bypass.store(bypass);
    return lastResult();
}

bool ZPFilterAGC::GetBypass()
{
    return m_bypass.load();
}

int ZPFilterAGC::Reset()
{
    soundEdit([this] { m_processor->clear(); });
    return lastResult();
}

} // namespace dj::audio
