#include "audio/control/CueButton.h"

#include "audio/deck/BeatGrid.h"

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
    return beatgrid::snapToGrid(c, beats, snapSize);
}

} // namespace dj::audio
