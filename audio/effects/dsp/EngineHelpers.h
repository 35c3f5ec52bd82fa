#pragma once

#include <QString>
#include <QVariant>

struct AudioProperty;

namespace dj::audio {

// Hook for every failed audio-library call: fetches the library's last error code. It
// writes nothing and changes no state.
void PrintBassError(const QString& function, const QString& file, int line);
void PrintBassAsioError(const QString& function, const QString& file, int line);
// The last code PrintBassError fetched (for diagnostics and tests).
int lastReportedBassError();

// The property message for the interface: a dj::AudioProp in a QVariant.
QVariant audio_prop_variant(const AudioProperty& property, bool centred, bool flag);

// Channels and frames side by side in the drift correction's stereo loop (GCC/Clang vectors).
using WaveDouble2 = double __attribute__((vector_size(16)));
using WaveFloat2 = float __attribute__((vector_size(8)));
using WaveDouble4 = double __attribute__((vector_size(32)));
using WaveFloat4 = float __attribute__((vector_size(16)));
inline float waveNarrow(double v)
{
    return float(v);
}
inline WaveFloat2 waveNarrow(WaveDouble2 v)
{
    return __builtin_convertvector(v, WaveFloat2);
}
inline WaveFloat4 waveNarrow(WaveDouble4 v)
{
    return __builtin_convertvector(v, WaveFloat4);
}

// The 6-point interpolator on samples already widened to double: `Double` is double or a
// double vector, `Float` and `Fraction` float or the float vector of as many lanes (lane by
// lane the very same arithmetic).
template<class Double, class Float, class Fraction = float> inline Float waveInterpolate(Fraction x, const Double* y)
{
    const Fraction z = x - 0.5f;
    const Double even1 = y[3] + y[2], odd1 = y[3] - y[2];
    const Double even2 = y[4] + y[1], odd2 = y[4] - y[1];
    const Double even3 = y[5] + y[0], odd3 = y[5] - y[0];
    // Coefficients of the published optimal 8x (6-point, 5th-order) design.
    const Float c0
        = waveNarrow(even1 * 0.41660797292569773 + even2 * 0.08188468587188069 + even3 * 0.00150734119050266);
    const Float c1 = waveNarrow(odd1 * 0.32232780822726981 + odd2 * 0.21076321997422021 + odd3 * 0.00907649978070957);
    const Float c2
        = waveNarrow(even1 * -0.205219993961471501 + even2 * 0.18282942057327367 + even3 * 0.02239057377093268);
    const Float c3 = waveNarrow(odd1 * -0.21022298520246224 + odd2 * 0.02176417471349534 + odd3 * 0.02898626924395209);
    const Float c4
        = waveNarrow(even1 * 0.04149963966704384 + even2 * -0.06224707096203808 + even3 * 0.02074742969707599);
    const Float c5 = waveNarrow(odd1 * 0.07517133281176167 + odd2 * -0.03751837438141215 + odd3 * 0.00747588873055296);
    return ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
}

// Value between y[2] and y[3] at fraction x from six consecutive samples (6-point,
// 5th-order optimal interpolator for 8x oversampled input).
inline float wave_interpolator(float x, const float* y)
{
    const double wide[6] = {y[0], y[1], y[2], y[3], y[4], y[5]};
    return waveInterpolate<double, float>(x, wide);
}

// bpm doubled or halved into BPM range `rangeIndex` (1-7); unchanged for range 0, an
// index outside the tempo-detection range table or a tempo that is not positive.
double adaptBPMtoRange(double bpm, int rangeIndex);
// The same with the range chosen in the general settings ("bpm-range").
double adaptBPMtoRange(double bpm);

} // namespace dj::audio
