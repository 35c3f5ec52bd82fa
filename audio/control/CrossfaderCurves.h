#pragma once

// The crossfader's attenuation curves. A curve is a list of points (x, y), x rising from 0
// to 1, y the attenuation (gain = 1 - y). The engine keeps its own copy of every curve and
// reshapes it from the mixer settings it receives; nothing here is shared between threads.
#include "core/cfg_records.h"

#include <QList>
#include <QPointF>
#include <array>

namespace dj::audio {

using CrossfaderCurve = QList<QPointF>;

class CrossfaderCurves
{
public:
    static constexpr float kDefaultSlope = 0.5f;

    CrossfaderCurves();

    // Moves the second and third points of both curves of `type` to the slope shape.
    void reshape(int type, double slope);

    // The slope shape itself, the one place it is computed: points 1 and 2 of an A-side
    // curve and its mirrored B-side curve for slope s, in the single-precision steps the
    // settings page and the engine must agree on. Both curves hold four points.
    static void slopeShape(QList<QPointF>& a, QList<QPointF>& b, float s);

    // Gains of side A and side B at position 0-100. A disabled crossfader gives 1 on both
    // sides; with `automix` the automix curves are used; reversed exchanges the sides.
    // A gain whose curve has fewer than two points, or whose x lies beyond the last
    // point, keeps its incoming value.
    void fadeValues(float position, const cfg_mixer& mixer, bool automix, float& gainA, float& gainB) const;

    const CrossfaderCurve& sideA(int type) const { return m_sideA[index(type)]; }
    const CrossfaderCurve& sideB(int type) const { return m_sideB[index(type)]; }

    static const CrossfaderCurve& automixSideA();
    static const CrossfaderCurve& automixSideB();

    // The gain for x on one curve; false (gain untouched) when the curve can't answer.
    static bool gainOnCurve(const CrossfaderCurve& curve, float x, float& gain);

private:
    static int index(int type) { return type == cfg_mixer::CROSSFADER_CUT ? 1 : 0; }

    std::array<CrossfaderCurve, 2> m_sideA;
    std::array<CrossfaderCurve, 2> m_sideB;
};

} // namespace dj::audio
