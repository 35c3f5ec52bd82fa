#include "platform/fx/Phaser.h"

#include <cmath>
#include <numbers>

namespace quvara::fx {
namespace {

constexpr double kPhaserSweepOctaves = 3.0;

const SweptFilter::Layout kPhaserLayout = {
    Phaser::kParamCount,
    {SweptFilter::kDepth, SweptFilter::kLfoRate, SweptFilter::kFeedback, SweptFilter::kFeedForward,
        SweptFilter::kBlend, SweptFilter::kLowPass, SweptFilter::kCross, SweptFilter::kWetness},
    {1.0f, 20.0f, 0.9999f, 1.0f, 1.0f, 0.9999f, 1.0f, 1.0f},
    {0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.2f, 0.5f, 1.0f},
};

} // namespace

int Phaser::create(Phaser*& out, int channels, float sampleRate)
{
    return createComponent(out, channels, sampleRate);
}

int Phaser::destroy(Phaser*& instance)
{
    return destroyComponent(instance);
}

Phaser::Phaser(int channels, float rate)
    : SweptFilter(channels, rate, kPhaserLayout)
    , m_state(size_t(channels))
{
    reset();
}

int Phaser::setStageCount(int stages)
{
    if (stages < 0 || stages > kMaxStages)
        return kFxInvalidArgument;
    m_stages = stages;
    return kFxOk;
}

int Phaser::reset()
{
    for (auto& s : m_state)
        s.fill(0.0f);
    resetSweep();
    return kFxOk;
}

float Phaser::coefficient(float lfo) const
{
    double hz = kCentreHz * std::exp2(kPhaserSweepOctaves * m_depth.value * lfo);
    hz = std::min(hz, 0.45 * m_rate);
    const double t = std::tan(std::numbers::pi * hz / m_rate);
    return float((t - 1.0) / (t + 1.0));
}

// audio thread
int Phaser::process(const float* const* in, float* const* out, int frames)
{
    if (frames <= 0)
        return kFxOk;
    if (m_bypass) {
        passThrough(in, out, frames);
        return kFxOk;
    }
    const int stages = m_stages;
    run(in, out, frames, [this](float lfo) { return coefficient(lfo); },
        [this, stages](int c, float u, float a) {
            // Each section is a rotation of (input, state): lossless however fast the sweep
            // moves it, so feedback below one can never build up. Section s outputs
            // a * (its input) + r * z[s], so the input of section s is a^s * u plus what the
            // sections before it make of their states alone (q[s]); both are known before u
            // is, and the feedback loop waits for one product and one sum instead of a chain
            // through every section.
            const float r = std::sqrt(std::max(0.0f, 1.0f - a * a));
            auto& z = m_state[size_t(c)];
            float q[kMaxStages + 1];
            float p[kMaxStages + 1];
            q[0] = 0.0f;
            p[0] = 1.0f;
            for (int s = 0; s < stages; ++s) {
                q[s + 1] = a * q[s] + r * z[size_t(s)];
                p[s + 1] = a * p[s];
            }
            for (int s = 0; s < stages; ++s) {
                const float x = p[s] * u + q[s];
                z[size_t(s)] = r * x - a * z[size_t(s)];
            }
            return p[stages] * u + q[stages];
        });
    // Once a block: the sections' states never sink into subnormal numbers.
    for (auto& z : m_state) {
        for (float& s : z)
            s = dsp::flushTiny(s);
    }
    return kFxOk;
}

} // namespace quvara::fx
