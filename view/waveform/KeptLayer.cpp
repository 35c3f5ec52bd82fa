#include "view/waveform/KeptLayer.h"

#include "view/waveform/WaveformState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dj::view {

namespace {
bool g_enabled = true;
} // namespace

void KeptLayer::setEnabled(bool on)
{
    g_enabled = on;
}

KeptLayer::Plan KeptLayer::plan(const Key& key, double pos, bool keepable)
{
    Plan plan;
    const int columns = key.size.width();
    const double length = key.chunkEnd - key.chunkStart;
    const double scaled = (pos - key.chunkStart) / length * key.stretch * WaveformState::kColumns;
    keepable = keepable && std::isfinite(scaled) && std::abs(scaled) < 1e12 && columns > 2;
    // Device column x shows the texture column under its centre, scaled + x + 0.5 - columns / 2
    // rounded down; drawn from the offset itself the centres lie halfway between snapping
    // edges, far from any rounding.
    const long long offset = keepable ? (long long)std::floor(scaled + 0.5 - columns / 2.0) : 0;
    plan.centre = keepable ? (double(offset) + columns / 2.0) / key.stretch / WaveformState::kColumns
                           : (pos - key.chunkStart) / length;
    plan.shift = offset - m_offset;
    plan.partial = g_enabled && keepable && m_valid && key == m_key && std::llabs(plan.shift) < columns - 2;
    plan.wave = {Span {0, columns}, Span {}};
    plan.soft = {Span {0, columns}, Span {}};
    if (plan.partial) {
        const int d = int(plan.shift);
        if (d == 0) {
            plan.wave = {};
            plan.soft = {};
        } else if (d > 0) {
            // New columns on the right; the old right edge now has a neighbour, and the new
            // left edge, softened against a neighbour now out of view, repeats itself.
            plan.wave = {Span {std::max(0, columns - d - 2), columns}, Span {0, 2}};
            plan.soft = {Span {std::max(0, columns - d - 1), columns}, Span {0, 1}};
        } else {
            plan.wave = {Span {0, std::min(columns, -d + 2)}, Span {columns - 2, columns}};
            plan.soft = {Span {0, std::min(columns, -d + 1)}, Span {columns - 1, columns}};
        }
    }
    m_key = key;
    m_offset = offset;
    m_valid = keepable;
    return plan;
}

} // namespace dj::view
