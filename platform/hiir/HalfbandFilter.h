#pragma once

// The one-coefficient half-band filter the decode buffer runs around its brake and start
// ramps: a first-order all-pass in z², y = c·(x − y₋₁) + x₋₁, with its state carried from
// block to block, so splitting a signal into blocks changes nothing. One object filters one
// channel in one direction.

namespace quvara::dsp {

class HalfbandFilter
{
public:
    explicit HalfbandFilter(float coef = 0.0f)
        : m_coef(coef)
    { }

    void setCoef(float coef) { m_coef = coef; }
    float coef() const { return m_coef; }
    void clear();

    // audio thread. ×2 up: each input x gives the pair (all-pass of x, x): 2·frames outputs.
    void upsample(const float* in, float* out, int frames);
    // audio thread. ×2 down: each pair (a, b) gives (a + all-pass of b) ÷ 2: frames outputs
    // from 2·frames inputs.
    void downsample(const float* in, float* out, int frames);

private:
    float allpass(float x);

    float m_coef;
    float m_x1 = 0.0f;
    float m_y1 = 0.0f;
};

} // namespace quvara::dsp
