#include "platform/fx/ChorusFlanger.h"

#include <new>

namespace quvara::fx {
namespace {

const ModulatedDelay::Layout kChorusLayout = {
    {ModulatedDelay::kDepth, ModulatedDelay::kLfoRate, ModulatedDelay::kTime, ModulatedDelay::kFeedback,
        ModulatedDelay::kFeedForward, ModulatedDelay::kBlend, ModulatedDelay::kLowPass, ModulatedDelay::kCross,
        ModulatedDelay::kWetness},
    {0.0f, 0.0f, 0.0f, -0.9999f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.1f, 20.0f, 0.15f, 0.9999f, 1.0f, 1.0f, 0.9999f, 1.0f, 1.0f},
    false,
};

constexpr float kChorusRoot = 0.70710678f;
constexpr float kChorusPresets[ChorusFlanger::kPresetCount][ModulatedDelay::kRoleCount] = {
    {0.002f, 1.5f, 0.002f, 0.0f, kChorusRoot, 1.0f, 0.0f, 0.0f, 1.0f},
    {0.002f, 1.5f, 0.002f, -kChorusRoot, 1.0f, kChorusRoot, 0.5f, 0.0f, 1.0f},
    {0.002f, 0.2f, 0.0f, 0.0f, kChorusRoot, kChorusRoot, 0.0f, 0.0f, 1.0f},
    {0.005f, 0.1f, 0.0f, kChorusRoot, kChorusRoot, kChorusRoot, 0.3f, 0.0f, 1.0f},
    {0.003f, 3.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
};

} // namespace

int ChorusFlanger::create(ChorusFlanger*& out, int channels, float sampleRate)
{
    return createComponent(out, channels, sampleRate);
}

int ChorusFlanger::destroy(ChorusFlanger*& instance)
{
    return destroyComponent(instance);
}

ChorusFlanger::ChorusFlanger(int channels, float rate)
    : ModulatedDelay(channels, rate, kChorusLayout, 0.15 + 0.1 + 0.001)
{
    loadPreset(0);
    reset();
}

int ChorusFlanger::loadPreset(int index)
{
    if (index < 0 || index >= kPresetCount)
        return kFxInvalidArgument;
    for (int p = 0; p < kRoleCount; ++p)
        setParam(p, kChorusPresets[index][p]);
    setLfoType(kSine);
    setLfoPhase(1);
    return kFxOk;
}

} // namespace quvara::fx
