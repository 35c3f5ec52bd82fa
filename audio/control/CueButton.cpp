#include "audio/control/CueButton.h"

#include <cmath>

namespace dj::audio {

void CueButton::reset(double seconds)
{
    m_cue = seconds;
    m_held = false;
}

CueButton::Step CueButton::press(
    Mode mode, bool momentary, bool playing, double position, const QList<BeatInfo>& beats, double snapSize)
{
    if (m_held)
        return {}; // a second press during the hold changes nothing
    if (playing)
        return {Step::ReturnAndStop, m_cue};
    if (std::abs(position - m_cue) > kAtCueSeconds) {
        m_cue = snapToGrid(position, beats, snapSize);
        return {Step::SetCue, m_cue};
    }
    if (!momentary)
        return {};
    m_held = true;
    m_heldMode = mode;
    return {Step::HoldPlay, m_cue};
}

CueButton::Step CueButton::release(bool stillCueing)
{
    if (!m_held)
        return {};
    m_held = false;
    if (!stillCueing)
        return {};
    return {m_heldMode == StopOnRelease ? Step::ReleaseReturn : Step::ReleaseContinue, m_cue};
}

double CueButton::snapToGrid(double c, const QList<BeatInfo>& beats, double snapSize)
{
    if (beats.size() < 2 || !(snapSize > 0.0) || c < beats.first().position || c > beats.last().position)
        return c;
    qsizetype j = 1;
    while (j < beats.size() - 1 && c > beats[j].position)
        ++j;
    const double d = beats[j - 1].position;
    const double f = (beats[j].position - d) * snapSize;
    const int steps = int(1.0 / snapSize);
    for (int k = 1; k <= steps; ++k) {
        const double g = d + k * f;
        if (c <= g) {
            const double before = d + (k - 1) * f;
            return c - before < g - c ? before : g;
        }
    }
    // A snap size that leaves part of the beat uncovered: that part keeps its position.
    return c;
}

} // namespace dj::audio
