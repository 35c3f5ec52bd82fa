/*
 * Fills a deck's audio block from image data and samples it for the effects. avsSampleReader
 * writes one spectrum row and one waveform row per reader, texture blends neighbouring bytes of
 * the block, and oscSpec reads a band through texture. The crossfader mix is a separate
 * calculation that shares no state with the block.
 */
#include "visuals/AvsAudio.h"

#include <algorithm>
#include <cmath>

namespace dj::visuals {

namespace {
constexpr int kTexels = 262144;
}

float AvsAudioBlock::texture(float x, float y) const
{
    // Texel centres lie half a texel inside the edges, so anything nearer to an edge takes the
    // edge texel. NaN counts as the left edge, because converting it to int would be undefined.
    constexpr float half = 0.5f / kWidth;
    int column = 0;
    float cw = 0.0f;
    if (x <= half || std::isnan(x)) {
        column = 0;
    } else if (x >= 1.0f - half) {
        // Column 574 with full weight on its right neighbour reads the last texel, 575, and keeps
        // column + 1 inside the row.
        column = kWidth - 2;
        cw = 1.0f;
    } else {
        // x = 0.5 gives t = 287.5, which is an even blend of columns 287 and 288.
        const float t = (x - half) * kWidth;
        column = std::clamp(int(t), 0, kWidth - 2);
        cw = t - float(int(t));
    }
    int r = 0;
    float rw = 0.0f;
    if (y <= 0.125f || std::isnan(y)) {
        r = 0;
    } else if (y >= 0.875f) {
        r = 2;
        rw = 1.0f;
    } else {
        // Row centres are at 0.125, 0.375, 0.625 and 0.875. y = 0.25 gives t = 0.5, the mean of
        // rows 0 and 1.
        const float t = (y - 0.125f) * 4.0f;
        r = std::clamp(int(t), 0, 2);
        rw = t - float(int(t));
    }
    auto at = [this](int c, int rr) { return float(row(rr)[c]) / 255.0f; };
    const float top = at(column, r) * (1 - cw) + at(column + 1, r) * cw;
    const float bottom = at(column, r + 1) * (1 - cw) + at(column + 1, r + 1) * cw;
    return top * (1 - rw) + bottom * rw;
}

float AvsAudioBlock::oscSpec(float position, float width, int channel, bool spectrum) const
{
    // Channels 1 and 2 use the centre of one reader's row; channel 0 uses the height halfway
    // between the two rows, so texture blends both readers.
    float y = 0.0f;
    if (spectrum)
        y = channel == 1 ? 0.125f : channel == 2 ? 0.375f : 0.25f;
    else
        y = channel == 1 ? 0.625f : channel == 2 ? 0.875f : 0.75f;
    if (std::isnan(position))
        position = 0.0f;
    const float h = std::isfinite(width) ? std::fabs(width) / 2.0f : 0.0f;
    const int s = int(std::clamp(position - h, 0.0f, 1.0f) * kWidth);
    const int e = int(std::clamp(position + h, 0.0f, 1.0f) * kWidth);
    // A band narrower than four texels is read as one sample at its middle.
    if (e - s < 4)
        return texture(float((s + e) / 2) / kWidth, y);
    float sum = 0.0f;
    for (int u = s; u < e; u += 2)
        sum += texture(float(u) / kWidth, y);
    return sum / float((e - s) / 2);
}

// reader must be 0 or 1, since its waveform row is 2 + reader.
void avsSampleReader(AvsAudioBlock& block, int reader, const uint8_t* waveformRgba, const uint8_t* bandsRgba,
    double f, double spanStart, double spanEnd)
{
    uint8_t* spectrum = block.row(reader);
    uint8_t* wave = block.row(2 + reader);
    const double span = spanEnd - spanStart;
    // The negated comparison also catches a NaN span.
    if (!waveformRgba || !bandsRgba || !(span > 0.0) || !std::isfinite(f)) {
        std::fill(spectrum, spectrum + AvsAudioBlock::kWidth, 0);
        std::fill(wave, wave + AvsAudioBlock::kWidth, 0);
        return;
    }
    // The texel count of the whole track at this zoom: a span of 0.5 gives 524288. The cap keeps
    // the conversion to int defined for tiny spans.
    const double texels = std::min(double(kTexels) / span, 2.0e9);
    const int length = int(texels);
    // The row covers 576 * 4 = 2304 texels, so stepping back by 1152 puts f at column 288.
    const double column = std::clamp((f - spanStart) * length - 1152.0, -2.0e9, 2.0e9);
    const int c = int(column);
    for (int k = 0; k < AvsAudioBlock::kWidth; ++k) {
        const int64_t m = int64_t(c) + 4 * k;
        // Columns before or after the images' data become zero instead of reading outside them.
        if (m >= 0 && m < length && m < kTexels) {
            spectrum[k] = bandsRgba[m * 4 + 3];
            wave[k] = avsFoldWaveform(waveformRgba[m * 4 + 3]);
        } else {
            spectrum[k] = 0;
            wave[k] = 0;
        }
    }
}

// Decks on opposite sides follow the crossfader directly or mirrored: x = 30 gives 30 for sides -1
// and 1, and 70 for 1 and -1. Equal sides ignore it. x is not clamped, so it must already be in
// 0..100.
double avsCrossfaderMix(int a, int b, double x)
{
    if (a == b)
        return 50.0;
    if (a == -1 && b == 1)
        return x;
    if (a == 1 && b == -1)
        return 100.0 - x;
    if ((a == -1 && b == 0) || (a == 0 && b == 1))
        return (x + 100.0) / 2.0;
    return (200.0 - x) / 2.0;
}

} // namespace dj::visuals
