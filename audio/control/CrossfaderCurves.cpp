#include "audio/control/CrossfaderCurves.h"

namespace dj::audio {

namespace {
constexpr double kBend = 0.414;
} // namespace

CrossfaderCurves::CrossfaderCurves()
{
    m_sideA[1] = {{0, 0}, {0.99, 0}, {0.998, 0}, {1, 1}};
    m_sideB[1] = {{0, 1}, {0.002, 0}, {0.01, 0}, {1, 0}};
    m_sideA[0] = m_sideA[1];
    m_sideB[0] = m_sideB[1];
    reshape(cfg_mixer::CROSSFADER_SLOPE, kDefaultSlope);
}

void CrossfaderCurves::reshape(int type, double s)
{
    slopeShape(m_sideA[index(type)], m_sideB[index(type)], float(s));
}

void CrossfaderCurves::slopeShape(QList<QPointF>& a, QList<QPointF>& b, float s)
{
    if (a.size() < 4 || b.size() < 4)
        return;
    const float q = s * s;
    a[2] = {-0.5 * double(q - 2.0f), kBend * double(q)};
    a[1] = {double((1.0f - s) * 0.5f), 0.0};
    b[1] = {0.5 * double(q), kBend * double(q)};
    b[2] = {double((s + 1.0f) * 0.5f), 0.0};
}

const CrossfaderCurve& CrossfaderCurves::automixSideA()
{
    static const CrossfaderCurve curve {{0, 0}, {0.378788, 0}, {1, 1}};
    return curve;
}

const CrossfaderCurve& CrossfaderCurves::automixSideB()
{
    static const CrossfaderCurve curve {{0, 1}, {0.636364, 0}, {1, 0}};
    return curve;
}

bool CrossfaderCurves::gainOnCurve(const CrossfaderCurve& curve, float x, float& gain)
{
    if (curve.size() < 2)
        return false;
    for (qsizetype i = 1; i < curve.size(); ++i) {
        const QPointF& p = curve[i];
        const QPointF& q = curve[i - 1];
        if (x <= float(p.x())) {
            const float slope = float(p.y() - q.y()) / float(p.x() - q.x());
            gain = 1.0f - (float(p.y()) + slope * (x - float(p.x())));
            return true;
        }
    }
    return false;
}

void CrossfaderCurves::fadeValues(
    float position, const cfg_mixer& mixer, bool automix, float& gainA, float& gainB) const
{
    if (!mixer.crossfader_enabled) {
        gainA = gainB = 1.0f;
        return;
    }
    const float x = position / 100.0f;
    const int type = mixer.crossfader_curve;
    const CrossfaderCurve* a = &m_sideA[index(type)];
    const CrossfaderCurve* b = &m_sideB[index(type)];
    if (automix) {
        a = &automixSideA();
        b = &automixSideB();
    } else if (mixer.hamster_enabled) {
        std::swap(a, b);
    }
    gainOnCurve(*a, x, gainA);
    gainOnCurve(*b, x, gainB);
}

} // namespace dj::audio
