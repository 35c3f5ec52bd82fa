/*
 * Computes the waveform's shading steps as plain functions on float colours. For each pixel
 * drawPass takes a colour from waveformFragment, softens the layer with blurKernel's weights, and
 * blends overlayFragment over it with compositeFragment, unless overlayClear shows that the
 * overlay changes nothing. Here t runs from 0 at the bottom of the band to 1 at its top, and s
 * from 0 to 1 along the chunk. No state is kept except the constant kernel, built on first use.
 */
#include "view/waveform/WaveformShading.h"

#include <algorithm>
#include <cmath>

namespace dj::view::shading {

namespace {

float unit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// The 16-bit extents of a waveform texel, about 0..1 with 0.5 the zero line.
float upper(Rgba t)
{
    // Green is the coarse part and red the fine one: g = 0.5 with r = 0 gives 0.5, and r adds at
    // most 1/256.
    return (t.r + 256.0f * t.g) / 256.0f;
}

float lower(Rgba t)
{
    return (t.b + 256.0f * t.a) / 256.0f;
}

// An all-zero texel means no data; silence sits at the zero line and is not empty.
bool empty(Rgba t)
{
    return t.r <= 0.0f && t.g <= 0.0f && t.b <= 0.0f && t.a <= 0.0f;
}

const Rgba kTransparentBlack {0, 0, 0, 0};
const Rgba kTransparentWhite {1, 1, 1, 0};
const Rgba kRed {1, 0, 0, 1};
const Rgba kDarkGrey {0.125f, 0.125f, 0.125f, 1.0f};

} // namespace

Rgba operator+(Rgba x, Rgba y)
{
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}

Rgba operator-(Rgba x, Rgba y)
{
    return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
}

Rgba operator*(Rgba x, float k)
{
    return {x.r * k, x.g * k, x.b * k, x.a * k};
}

Rgba operator*(Rgba v, const QMatrix4x4& m)
{
    const float in[4] = {v.r, v.g, v.b, v.a};
    float out[4];
    // The colour is a row vector on the left of the matrix, so each output sums over a column.
    for (int j = 0; j < 4; ++j)
        out[j] = in[0] * m(0, j) + in[1] * m(1, j) + in[2] * m(2, j) + in[3] * m(3, j);
    return {out[0], out[1], out[2], out[3]};
}

// Finds the extents of the stems in play and of the full mix, then colours t by the first that
// contains it: stems, full mix, its one-pixel rim, and last the overview or background.
Rgba waveformFragment(
    const WaveformUniforms& u, const ColumnTexels& column, float t, float ph, const Rgba* overview)
{
    const Rgba wave = column.wave;
    const Rgba none = empty(wave) ? kTransparentBlack : Rgba {0.5f, 0.5f, 0.5f, 0.5f};
    const auto& w = u.stemsModes;
    const bool allOff = w[0] == 0.0f && w[1] == 0.0f && w[2] == 0.0f && w[3] == 0.0f;
    const bool allOn = w[0] == 1.0f && w[1] == 1.0f && w[2] == 1.0f && w[3] == 1.0f;
    Rgba stems = none;
    // Stays red when all stems are off or their traces have almost no height.
    Rgba colour = kRed;
    if (allOn) {
        stems = wave;
        colour = column.band;
    } else if (!allOff) {
        const float total = w[0] + w[1] + w[2] + w[3];
        float weights[4];
        float spread = 0.0f;
        Rgba sum;
        for (int k = 0; k < 4; ++k) {
            Rgba d = column.stemWave[size_t(k)];
            weights[k] = w[size_t(k)];
            if (empty(d)) {
                d = none;
                weights[k] = 0.0f;
            }
            // Adds each stem's distance from the zero line, so a single stem at weight 1 gives
            // back its own texel.
            sum = sum + (d - none) * weights[k];
            spread += weights[k] * (upper(d) - lower(d));
        }
        stems = none + sum;
        if (spread >= 0.001f) {
            Rgba mix;
            for (int k = 0; k < 4; ++k) {
                const Rgba d = empty(column.stemWave[size_t(k)]) ? none : column.stemWave[size_t(k)];
                mix = mix + column.stemBand[size_t(k)] * (weights[k] * (upper(d) - lower(d)) / spread);
            }
            // With one stem fully on, a quarter comes from the track's band colour and three
            // quarters from the stem colours, each weighted by its trace height; with three on it
            // is the reverse.
            colour = column.band * (total / 4.0f) + mix * ((4.0f - total) / 4.0f);
        }
    }

    // Gain scales around the zero line: 0.7 at gain 2 becomes 0.9.
    float maxWave = (upper(wave) - 0.5f) * u.gain + 0.5f;
    float minWave = (lower(wave) - 0.5f) * u.gain + 0.5f;
    float maxStems = (upper(stems) - 0.5f) * u.gain + 0.5f;
    float minStems = (lower(stems) - 0.5f) * u.gain + 0.5f;
    const int active = (w[0] != 0.0f) + (w[1] != 0.0f) + (w[2] != 0.0f) + (w[3] != 0.0f);
    // Summed stems can reach beyond the full mix, so two or more are held inside it.
    if (active >= 2) {
        maxStems = std::min(maxStems, maxWave);
        minStems = std::max(minStems, minWave);
    }
    // A trace thinner than ph grows evenly both ways, so silence still shows as a line.
    if (maxWave - minWave < ph) {
        const float grow = (ph - (maxWave - minWave)) / 2.0f;
        maxWave += grow;
        minWave -= grow;
    }
    if (maxStems - minStems < ph) {
        const float grow = (ph - (maxStems - minStems)) / 2.0f;
        maxStems += grow;
        minStems -= grow;
    }

    const Rgba background = u.light ? kTransparentWhite : kTransparentBlack;
    if (colour.a > 0.0f && t >= minStems && t <= maxStems) {
        const float sum = colour.r + colour.g + colour.b;
        // Undoes the alpha, but keeps dark colours darker: a sum of 0.3 is scaled by 0.8 / alpha.
        const float b = sum > 0.5f ? 1.0f / colour.a : (1.0f / colour.a) * (0.5f + sum);
        if (sum <= 0.5f)
            return Rgba {colour.r * b, colour.g * b, colour.b * b, 1.0f} * u.colorMatrix;
        const float red = (colour.r - 0.25f) * 2.0f * (1.0f - u.red2blue) + u.red2blue;
        const float green = (colour.g - 0.25f) * 2.0f * (1.0f - u.green2blue) + u.green2blue;
        if (colour.a < 0.25f)
            return Rgba {colour.r * u.red2blue * b, colour.g * u.green2blue * b, sum * b, 1.0f} * u.colorMatrix;
        if (colour.r >= 0.25f && colour.r < 0.75f)
            return Rgba {colour.r * (0.5f + red / 2.0f) * b, colour.g * (green + 0.5f - red / 2.0f) * b,
                       (colour.b + colour.g * (1.0f - green)) * b, 1.0f}
                * u.colorMatrix;
        return Rgba {colour.r * b, colour.g * b, colour.b * b, 1.0f} * u.colorMatrix;
    }
    if (colour.a > 0.0f && t >= minWave && t <= maxWave)
        return kDarkGrey;
    if (colour.a > 0.0f && t >= minWave - ph && t <= maxWave + ph)
        return kDarkGrey * u.colorMatrix;
    // Without band data the column shows the overview where there is one.
    if (colour.a <= 0.0f)
        return overview ? *overview * u.colorMatrix : background;
    return background;
}

const std::array<std::array<float, 3>, 3>& blurKernel()
{
    static const auto kernel = [] {
        const float sigma = 0.7f;
        float k[3];
        for (int i = 0; i < 3; ++i) {
            const float x = float(i - 1);
            k[i] = 0.39894f * std::exp(-0.5f * x * x / (sigma * sigma)) / sigma;
        }
        // Dividing by z squared makes the nine weights add up to 1: about 0.34 in the centre, 0.12
        // at the sides and 0.04 in the corners.
        const float z = k[0] + k[1] + k[2];
        std::array<std::array<float, 3>, 3> out {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[size_t(i)][size_t(j)] = k[i] * k[j] / (z * z);
        return out;
    }();
    return kernel;
}

Rgba overlayFragment(const OverlayUniforms& u, float s, float t)
{
    Rgba colour = kTransparentBlack;
    const bool inLoop = u.loopLength > 0.0f && s >= u.loopStart && s < u.loopStart + u.loopLength;
    // The slicer spans eight slices and takes precedence over the loop colour; a loop inside it
    // only changes the shade.
    if (u.slicerLength > 0.0f && s >= u.slicerStart && s < u.slicerStart + 8.0f * u.slicerLength) {
        const bool strip = t < u.sliceNumberSize;
        if (inLoop)
            colour = strip ? Rgba {0.3f, 0.3f, 0.3f, 0.7f} : Rgba {0.08f, 1.0f, 0.08f, 0.5f};
        else
            colour = strip ? Rgba {0.0f, 0.0f, 0.0f, 0.7f} : Rgba {0.08f, 0.42f, 0.08f, 0.5f};
    } else if (inLoop) {
        colour = u.loopColor;
    }
    // Before the intro and after the outro, pink covers 70 % of the lower half and 50 % of the
    // upper.
    if (s < u.introPos || s > u.outroPos) {
        const Rgba pink {1.0f, 0.7f, 0.7f, 1.0f};
        const float keep = t < 0.5f ? 0.30f : 0.50f;
        colour = pink * (1.0f - keep) + colour * keep;
    }
    // At blink 1 the colour passes unchanged; at 0 a fifth of it remains under the full red tint.
    return colour * (u.blink * 0.8f + 0.2f) + Rgba {0.8f, 0.32f, 0.31f, 0.8f} * (1.0f - u.blink);
}

// True only where overlayFragment gives transparent black over the whole range, so its conditions
// have to follow that function's.
bool overlayClear(const OverlayUniforms& u, double sFrom, double sTo)
{
    return u.loopLength <= 0.0f && u.slicerLength <= 0.0f && u.blink >= 1.0f && sFrom >= std::max(0.0, double(u.introPos))
        && sTo <= std::min(1.0, double(u.outroPos));
}

Rgba compositeFragment(Rgba blurred, Rgba grid, bool light)
{
    // Alpha is blended like the colours: an opaque pixel under an overlay of 0.5 ends at 0.5 +
    // 0.25 = 0.75, which is why render fills in behind the frame.
    Rgba colour = blurred * (1.0f - grid.a) + grid * grid.a;
    if (light)
        colour = {1.0f - colour.r, 1.0f - colour.g, 1.0f - colour.b, colour.a};
    return colour;
}

} // namespace dj::view::shading
