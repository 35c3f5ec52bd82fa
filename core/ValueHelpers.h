#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <limits>

namespace dj {

// Piecewise-linear y for x over points in ascending x. Fewer than 3 points, or an x beyond
// the last point, give x itself; an x before the first point extends the first segment.
// Knob curves expect x in 0 ... 1.
double XToYUsingPoints(double x, const QList<QPointF>& points);

// The master tempo doubled or halved until it brackets the deck tempo, whichever of the
// two bracketing values is nearer (the larger on a tie). Equal tempos, or a tempo that is
// not a positive number, give the master tempo.
float getOptimumBPM(float deckBpm, float masterBpm);

// Energy levels 1-6 and the danceability measure of the analysis.
float getDanceabilityFromEnergy(int level);
int getEnergyFromDanceability(float danceability);

// x + 10^-e (x alone for e <= 0) with d decimals. The truncating form cuts on the decimal
// digits of that text, so a binary rounding error never shows one step low.
QString getValueToPrecision(double x, int d, bool truncate, int e);

// The whole part of a number from a file, a controller or the engine, held inside int (0 for
// NaN): such numbers must never make a conversion undefined.
inline int wholeNumber(double x)
{
    if (!(x == x))
        return 0;
    return x <= -2147483648.0 ? std::numeric_limits<int>::min()
        : x >= 2147483647.0   ? std::numeric_limits<int>::max()
                              : int(x);
}

} // namespace dj
