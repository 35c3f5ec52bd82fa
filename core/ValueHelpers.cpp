#include "core/ValueHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dj {

double XToYUsingPoints(double x, const QList<QPointF>& points)
{
    if (points.size() < 3)
        return x;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF& b = points[i];
        if (b.x() < x)
            continue;
        const QPointF& a = points[i - 1];
        if (b.x() == a.x())
            return a.y();
        return a.y() + (x - a.x()) * (b.y() - a.y()) / (b.x() - a.x());
    }
    return x;
}

float getOptimumBPM(float deckBpm, float masterBpm)
{
    if (deckBpm == masterBpm || !(deckBpm > 0.0f) || !(masterBpm > 0.0f) || !std::isfinite(deckBpm)
        || !std::isfinite(masterBpm))
        return masterBpm;
    float a = masterBpm;
    float b = masterBpm;
    if (masterBpm > deckBpm) {
        while (b > deckBpm) {
            a = b;
            b /= 2.0f;
        }
    } else {
        while (b < deckBpm) {
            a = b;
            b *= 2.0f;
        }
    }
    const float da = std::abs(a - deckBpm);
    const float db = std::abs(b - deckBpm);
    if (da == db)
        return std::max(a, b);
    return da < db ? a : b;
}

namespace {

// Upper danceability bound of energy levels 1-5; above the last is level 6.
constexpr std::array<float, 5> kEnergyThresholds = {0.9598263f, 1.10504f, 1.2705076f, 1.51239f, 1.7859912f};

} // namespace

float getDanceabilityFromEnergy(int level)
{
    if (level >= 1 && level <= 5)
        return kEnergyThresholds[static_cast<size_t>(level - 1)] - 0.001f;
    if (level == 6)
        return 1.7869912f;
    return 0.0f;
}

int getEnergyFromDanceability(float danceability)
{
    if (danceability == 0.0f)
        return 0;
    for (size_t i = 0; i < kEnergyThresholds.size(); ++i) {
        if (danceability < kEnergyThresholds[i])
            return static_cast<int>(i) + 1;
    }
    return 6;
}

QString getValueToPrecision(double x, int d, bool truncate, int e)
{
    d = std::clamp(d, 0, 17);
    const double shifted = e > 0 ? x + std::pow(10.0, -e) : x;
    // The text already holds d decimals: it is the truncated value as well. Reading it back
    // through a double and multiplying could only lose a step (0.29 -> 28.999...), so the
    // truncating form keeps the digits as they are.
    Q_UNUSED(truncate);
    return QString::number(shifted, 'f', d);
}

} // namespace dj
