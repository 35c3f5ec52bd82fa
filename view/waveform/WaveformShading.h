#pragma once

// The CPU reference of the waveform shaders: what each fragment program computes, written
// once in C++. The software widget draws with it and the shader tests compare the GPU's
// pixels with it, so the two drawings cannot drift apart.
#include <QMatrix4x4>

#include <algorithm>
#include <array>
#include <cstdint>

namespace dj::view::shading {

struct Rgba
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    static Rgba fromBytes(const unsigned char* texel)
    {
        return {texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, texel[3] / 255.0f};
    }
    // Clamped to 0..1 and rounded as a framebuffer of 8-bit channels stores it. Inline and
    // without a call to the library's rounding: the software waveform converts every pixel
    // of every frame.
    uint32_t toArgb() const
    {
        auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
    }
};

Rgba operator+(Rgba x, Rgba y);
Rgba operator-(Rgba x, Rgba y);
Rgba operator*(Rgba x, float k);
// The row vector times the colour matrix, as GLSL computes vec4 * mat4.
Rgba operator*(Rgba v, const QMatrix4x4& m);

// The texels of one column: full mix and the four stems (vocals, melody, bass, drums).
struct ColumnTexels
{
    Rgba wave;
    Rgba band;
    std::array<Rgba, 4> stemWave {};
    std::array<Rgba, 4> stemBand {};
};

struct WaveformUniforms
{
    std::array<float, 4> stemsModes {1.0f, 1.0f, 1.0f, 1.0f};
    float gain = 1.0f;
    bool light = false;
    QMatrix4x4 colorMatrix;
    float red2blue = 0.33f;
    float green2blue = 0.66f;
};

// waveform.fsh for one fragment at height t (0 bottom, 1 top) of a column; ph is one pixel
// of height; overview is the overview colour at the column's track position, or null past
// the track's ends.
Rgba waveformFragment(
    const WaveformUniforms& u, const ColumnTexels& column, float t, float ph, const Rgba* overview);

// blur.fsh: the 3 × 3 kernel weights (already divided by their sum).
const std::array<std::array<float, 3>, 3>& blurKernel();

struct OverlayUniforms
{
    Rgba loopColor {20 / 255.0f, 96 / 255.0f, 1.0f, 127 / 255.0f};
    float sliceNumberSize = 0.0f;
    float loopStart = 0.0f;
    float loopLength = 0.0f;
    float slicerStart = 0.0f;
    float slicerLength = 0.0f;
    float blink = 1.0f;
    float introPos = 0.0f;
    float outroPos = 1.0f;
};

// beatgrid.fsh at chunk fraction s and height t.
Rgba overlayFragment(const OverlayUniforms& u, float s, float t);
// True when overlayFragment is transparent for every s from sFrom to sTo that the chunk
// covers, and the chunk covers them all: no loop, slicer or blink, inside intro and outro.
bool overlayClear(const OverlayUniforms& u, double sFrom, double sTo);

// default.fsh: the softened waveform under the overlay layer.
Rgba compositeFragment(Rgba blurred, Rgba grid, bool light);

} // namespace dj::view::shading
