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

// Value between y[2] and y[3] at fraction x from six consecutive samples (6-point,
// 5th-order optimal interpolator for 8x oversampled input).
float wave_interpolator(float x, const float* y);

struct BpmRange
{
    int id;
    double minimum;
    double maximum;
    const char* label;
};
inline constexpr int kBpmRangeCount = 8;
extern const BpmRange kBpmRanges[kBpmRangeCount];

// bpm doubled or halved into BPM range `rangeIndex` (1-7); unchanged for range 0, an
// index outside the table or a tempo that is not positive.
double adaptBPMtoRange(double bpm, int rangeIndex);
// The same with the range chosen in the general settings ("bpm-range").
double adaptBPMtoRange(double bpm);

} // namespace dj::audio
