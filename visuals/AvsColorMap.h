#pragma once

// The "Color Map" effect's settings: which channel of a pixel picks the colour, how the
// picked colour meets the pixel, and the 256-entry gradients of the enabled maps.
#include <QByteArray>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace dj::visuals {

using AvsColorTable = std::array<uint32_t, 256>; // 0x00RRGGBB per entry

struct AvsColorMapConfig {
    int32_t key = 0;    // 0 red, 1 green, 2 blue, 3 (r+g+b)/2, 4 max, 5 (r+g+b)/3, other 0
    int32_t blend = 0;  // 0-9 as the shader says; other codes give transparent black
    float blendValue = 0.0f;
    // One table per enabled map that has colours, in map order; the first is drawn.
    std::vector<AvsColorTable> tables;
};

// Reads the payload from `position` up to the level end. Every field is checked against the
// end: a short payload keeps what was read, and a map whose colours are cut off keeps those
// read before the cut.
AvsColorMapConfig avsReadColorMap(const QByteArray& data, int end, int position);

// The gradient through (position, colour) pairs in stored order. A colour whose position is
// not above the previous one's is skipped (the interpolation would divide by zero or less).
AvsColorTable avsColorTable(const std::vector<std::pair<int32_t, uint32_t>>& colours);

} // namespace dj::visuals
