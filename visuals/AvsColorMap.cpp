/*
 * Reads a colour map payload and turns each enabled map into a 256-entry gradient. avsReadColorMap
 * takes the settings, then all map headers, then the colours of the maps in the same order, and
 * passes each enabled map's colours to avsColorTable. One position runs through the whole payload,
 * so every part must be consumed, used or not, for the next one to be found.
 */
#include "visuals/AvsColorMap.h"

#include "visuals/AvsPreset.h"

namespace dj::visuals {

namespace {

constexpr int kMaps = 8;
constexpr int kMapHeaderBytes = 60;
constexpr int kColourBytes = 12;

// Reads count bytes, low byte first. On failure the position and the value stay as they were.
bool readBytes(const QByteArray& data, int end, int& position, int count, uint32_t& value)
{
    if (position < 0 || end > data.size() || end - position < count)
        return false;
    value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | uint8_t(data.at(position + i));
    position += count;
    return true;
}

} // namespace

AvsColorTable avsColorTable(const std::vector<std::pair<int32_t, uint32_t>>& colours)
{
    // The first colour is kept in any case; each later one must lie above the last kept one, which
    // makes every p2 - p1 below positive.
    std::vector<std::pair<int32_t, uint32_t>> kept;
    for (const auto& c : colours)
        if (kept.empty() || c.first > kept.back().first)
            kept.push_back(c);
    AvsColorTable table {};
    // Without colours the table is all zero.
    if (kept.empty())
        return table;
    size_t next = 0; // the first kept colour whose position is above x
    for (int x = 0; x < 256; ++x) {
        while (next < kept.size() && kept[next].first <= x)
            ++next;
        // Entries before the first position take the first colour, and entries after the last
        // position take the last one.
        if (next == 0) {
            table[size_t(x)] = kept.front().second;
        } else if (next == kept.size() || kept[next - 1].first == x) {
            table[size_t(x)] = kept[next - 1].second;
        } else {
            const auto [p1, c1] = kept[next - 1];
            const auto [p2, c2] = kept[next];
            uint32_t entry = 0;
            // Each byte is interpolated on its own. Between 0x000000 at 0 and 0x1B0A5C at 90, x =
            // 45 gives 0x0D052E, as the division drops fractions. The 64-bit arithmetic is needed
            // because positions are arbitrary 32-bit values from the file.
            for (int shift = 0; shift < 32; shift += 8) {
                const int64_t b1 = (c1 >> shift) & 0xFF;
                const int64_t b2 = (c2 >> shift) & 0xFF;
                const int64_t b = ((int64_t(p2) - x) * b1 + (x - int64_t(p1)) * b2) / (int64_t(p2) - p1);
                entry |= uint32_t(b & 0xFF) << shift;
            }
            table[size_t(x)] = entry;
        }
    }
    return table;
}

AvsColorMapConfig avsReadColorMap(const QByteArray& data, int end, int position)
{
    AvsColorMapConfig config;
    int32_t cycling = 0;
    uint32_t value = 0;
    if (!avsReadInt(data, end, position, config.key) || !avsReadInt(data, end, position, config.blend)
        || !avsReadInt(data, end, position, cycling))
        return config;
    if (!readBytes(data, end, position, 2, value))
        return config;
    config.blendValue = float(value) / 255.0f;
    if (!readBytes(data, end, position, 2, value)) // two option bytes, unused
        return config;
    // A payload that ends within the headers returns the settings read so far and no tables.
    std::array<std::pair<bool, int32_t>, kMaps> headers {};
    for (auto& [enabled, count] : headers) {
        int32_t on = 0;
        const int start = position;
        if (!avsReadInt(data, end, position, on) || !avsReadInt(data, end, position, count))
            return config;
        enabled = on != 0;
        // Moves by the full header size, whatever was read of it. This may pass the end, in which
        // case the next read fails.
        position = start + kMapHeaderBytes;
    }
    bool cut = false;
    for (const auto& [enabled, count] : headers) {
        std::vector<std::pair<int32_t, uint32_t>> colours;
        // The count comes from the file and is not trusted for any allocation: a huge one stops at
        // the first incomplete colour, and a negative one reads nothing.
        for (int32_t c = 0; c < count && !cut; ++c) {
            int32_t at = 0;
            int32_t rgb = 0;
            const int start = position;
            if (end - start < kColourBytes || !avsReadInt(data, end, position, at)
                || !avsReadInt(data, end, position, rgb)) {
                cut = true;
                break;
            }
            position = start + kColourBytes;
            colours.emplace_back(at, uint32_t(rgb) & 0xFFFFFF);
        }
        // Colours of a disabled map are read as well, to reach those of the next map, and are
        // dropped here.
        if (enabled && !colours.empty())
            config.tables.push_back(avsColorTable(colours));
        if (cut)
            break;
    }
    return config;
}

} // namespace dj::visuals
