#include "core/AudioRecords.h"

#include <algorithm>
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

void AUDIOBPMResults::setBeats(const QList<BeatInfo>& list, bool smooth)
{
    beats = list;
    smoothing = smooth;
    const qsizetype count = beats.size();
    if (count >= 2) {
        const qsizetype last = count - 1;
        if (smooth) {
            qsizetype e = 0;
            while (e < last) {
                // A run ends at the last beat within 0.01 BPM of the run's tempo; up to eight
                // differing beats may lie between two matches.
                qsizetype r = e;
                for (qsizetype j = e + 1; j < count && j <= r + 9; ++j) {
                    if (std::abs(beats[j].bpm - beats[r].bpm) <= 0.01)
                        r = j;
                }
                double sum = 0.0;
                for (qsizetype j = e; j <= r; ++j)
                    sum += beats[j].bpm;
                const double average = sum / static_cast<double>(r - e + 1);
                const qsizetype group = r / 4 * 4;
                for (qsizetype j = e; j <= std::min(group + 3, last); ++j)
                    beats[j].bpm = average;
                e = group + 4;
            }
        } else {
            for (qsizetype j = 1; j < last; ++j)
                beats[j].bpm = beats[0].bpm;
        }
    }
    if (count > 0)
        firstBeat = beats[0].position;
}

void AUDIOBPMResults::setFirstBeat(int downbeatIndex, bool variable, double t0, double endSeconds)
{
    if (!variable)
        beats.clear();
    firstBeat = t0;
    downbeat = downbeatIndex;
    smoothing = variable;
    if (!(bpm > 0.0) || !std::isfinite(t0) || !std::isfinite(endSeconds))
        return;
    if (!beats.isEmpty()) {
        while (!beats.isEmpty() && beats.last().position > endSeconds)
            beats.removeLast();
        return;
    }
    const double step = 60.0 / bpm;
    for (int64_t k = 0;; ++k) {
        const double t = t0 + double(k) * step;
        if (t > endSeconds)
            break;
        if (t >= 0.0)
            beats.append(BeatInfo {0.0, t, bpm, 0.0f});
    }
}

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
