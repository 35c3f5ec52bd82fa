#include "platform/fx/Delay.h"

#include <new>

namespace quvara::fx {
namespace {

ModulatedDelay::Layout delayLayout(float maxSeconds)
{
    using M = ModulatedDelay;
    return {{M::kDepth, M::kLfoRate, M::kTime, M::kFeedback, M::kBlend, M::kFeedForward, M::kLowPass, M::kCross,
                M::kWetness},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 20.0f, maxSeconds, 0.9999f, 1.0f, 1.0f, 0.9999f, 1.0f, 1.0f}, true};
}

} // namespace

int Delay::create(Delay*& out, int channels, float sampleRate, float maxDelaySeconds, float extraSeconds)
{
    out = nullptr;
    if (!(maxDelaySeconds > 0.0f) || !(extraSeconds >= 0.0f) || maxDelaySeconds + extraSeconds > 60.0f)
        return kFxInvalidArgument;
    return createComponent(out, channels, sampleRate, double(maxDelaySeconds) + extraSeconds);
}

int Delay::destroy(Delay*& instance)
{
    return destroyComponent(instance);
}

Delay::Delay(int channels, float rate, double lineSeconds)
    : ModulatedDelay(channels, rate, m_ownLayout, lineSeconds)
{
    m_ownLayout = delayLayout(float(maxDelaySeconds()));
    static constexpr float kDelayInitial[kRoleCount] = {0.0f, 0.1f, 0.3f, 0.0f, 0.7071f, 0.7071f, 0.2f, 0.3f, 1.0f};
    for (int p = 0; p < kRoleCount; ++p)
        setParam(p, kDelayInitial[p]);
    reset();
}

} // namespace quvara::fx
