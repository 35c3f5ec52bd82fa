#pragma once

// The per-deck audio block the effects read as oscilloscope and spectrum, and the
// crossfader rule that mixes the two visual decks.
#include <array>
#include <cstdint>

namespace dj::visuals {

struct AvsAudioBlock {
    static constexpr int kWidth = 576;
    static constexpr int kRows = 4; // spectrum of readers 0 and 1, waveform of readers 0 and 1
    std::array<uint8_t, kWidth * kRows> bytes {};

    uint8_t* row(int r) { return bytes.data() + r * kWidth; }
    const uint8_t* row(int r) const { return bytes.data() + r * kWidth; }

    // Bilinear sample of the block as a 576 × 4 picture, in 0..1.
    float texture(float x, float y) const;
    // Band average around position (0..1) of channel 0 (both readers), 1 or 2.
    float oscSpec(float position, float width, int channel, bool spectrum) const;
};

// A waveform texel's alpha byte as an amplitude around the centre line.
inline uint8_t avsFoldWaveform(uint8_t b)
{
    return b >= 128 ? uint8_t((2 * b + 2) & 0xFF) : uint8_t((2 * (255 - b)) & 0xFF);
}

// Fills one reader's rows from its 262,144-texel images around track fraction f, given the
// images' covered window [spanStart, spanEnd). Null images give zero rows.
void avsSampleReader(AvsAudioBlock& block, int reader, const uint8_t* waveformRgba, const uint8_t* bandsRgba,
    double f, double spanStart, double spanEnd);

// The visual mix (0 deck A only, 100 deck B only) from the decks' crossfader sides
// (-1 side A, 0 none, 1 side B) and the crossfader position.
double avsCrossfaderMix(int sideA, int sideB, double crossfader);

} // namespace dj::visuals
