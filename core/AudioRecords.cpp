#include "core/AudioRecords.h"

#include <cmath>
#include <limits>

namespace dj {

namespace {

QList<double> sectionPositions(const AudioCueMap& cues)
{
    QList<double> positions;
    for (auto it = cues.lowerBound(CUE_FIRST_SECTION); it != cues.cend(); ++it)
        positions.append(it.value().position);
    return positions;
}

// Position of the beat `k` phrases of 8 beats from the first beat, rounding k to the
// nearest phrase (half a phrase rounds up, toward zero for negative k).
double snapToPhrase(double firstBeat, double beatLength, long long k)
{
    const long long phraseBeat = (k + 4) / 8 * 8;
    return firstBeat + static_cast<double>(phraseBeat) * beatLength;
}

} // namespace

double AUDIOTrackInfo::getAutomixInPoint() const
{
    const QList<double> markers = sectionPositions(media.cues);
    if (markers.size() < 4)
        return 0.0;
    double s = markers[1];
    for (qsizetype i = 2; i < markers.size(); ++i) {
        if (markers[i] < s)
            s = markers[i];
    }
    const float tempo = media.bpm;
    const float first = static_cast<float>(media.firstBeat);
    if (!(tempo > 0.0f))
        return s;
    const double beat = 60.0 / tempo;
    return snapToPhrase(first, beat, static_cast<long long>(std::trunc((s - first) / beat)));
}

double AUDIOTrackInfo::getAutomixOutPoint() const
{
    const QList<double> markers = sectionPositions(media.cues);
    if (markers.size() < 3)
        return -1.0;
    // The running maximum is kept in whole seconds.
    double s = markers.first();
    long long wholeMax = std::numeric_limits<long long>::min();
    for (double position : markers) {
        if (position > static_cast<double>(wholeMax)) {
            s = position;
            wholeMax = static_cast<long long>(position);
        }
    }
    const float tempo = media.bpm;
    const float first = static_cast<float>(media.firstBeat);
    if (!(tempo > 0.0f))
        return s;
    const double beat = 60.0 / tempo;
    return snapToPhrase(first, beat, static_cast<long long>(std::trunc((s - first) / beat + 0.5)));
}

} // namespace dj
