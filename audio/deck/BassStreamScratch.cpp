// Jog movements become a scratch: the first movement starts it, every movement moves the
// scratcher's target, a 15 ms tick drives the scratcher, and 50 ms without a movement (or a
// released platter that slowed down) ends it, back on the cue it started from when asked.
#include "audio/deck/BassStream.h"

#include "core/GetSeconds.h"
#include "core/global_settings.h"

#include <cmath>
#include <limits>

namespace dj::audio {

namespace {
// Roughly 67 ticks a second drive the scratcher. The timeout below is a little over three ticks,
// so a touched platter can miss three of them before the scratch ends.
constexpr int kScratchUpdateMs = 15;
constexpr int kScratchTimeoutMs = 50;
// A full-scale movement (32766 units) at 50 % sensitivity is 20/11 s.
constexpr double kMovementSeconds = 1.8181818181818181;
constexpr double kUnits = 32766.0;
constexpr double kStoppedSpeed = 1e-12;
} // namespace

void BassStream::initScratchControls()
{
    m_scratchUpdateTimer.setParent(this);
    m_scratchUpdateTimer.setInterval(kScratchUpdateMs);
    connect(&m_scratchUpdateTimer, &QTimer::timeout, this, &BassStream::updateScratch);
    // A member timer: ending the scratch from its own timeout only stops it.
    m_scratchTimeoutTimer.setParent(this);
    m_scratchTimeoutTimer.setSingleShot(true);
    m_scratchTimeoutTimer.setInterval(kScratchTimeoutMs);
    connect(&m_scratchTimeoutTimer, &QTimer::timeout, this, &BassStream::receive_scratch_timed_out);
}

// Sensitivity is a percentage scaled so that 50 gives 1.0, and it counts squared. A movement of
// 32766 units is about 1.82 s at 50 %, 0.45 s at 25 % (factor 0.25) and 7.27 s at 100 % (factor
// 4).
double BassStream::scratchSeconds(double movement)
{
    const double sensitivity = 2.0 * dj::global_settings.deck.get().scratchSensitivity / 100.0;
    return movement / kUnits * kMovementSeconds * sensitivity * sensitivity;
}

void BassStream::scratchTo(double movement, bool touching, bool returnToCue, bool armTimeout)
{
    // Offsets are running sums, so one NaN or infinite movement would spoil every later position
    // of the scratch.
    if (!hasPlayableSource() || !std::isfinite(movement))
        return;
    const double d = scratchSeconds(movement);
    if (m_scratchActive) {
        m_scratchScratcher->SetTimeOffset(m_scratchOffset + d);
        m_scratchOffset += d;
        m_scratchTarget += d;
    } else {
        // The return position is kept only if the deck was paused exactly on a cue. Cue seconds
        // become whole frames before comparing: 1.5 s at 44100 Hz is frame 66150, and one frame
        // beside it doesn't match.
        if (!m_proxy.isPlaying() && returnToCue && dj::global_settings.deck.get().lockCueOnScratch) {
            const int64_t at = m_proxy.getPosition().first;
            const int rate = m_proxy.getAudioRate() > 0 ? m_proxy.getAudioRate() : 44100;
            for (const dj::AudioCue& cue : m_cueMap) {
                if (int64_t(cue.position * rate) == at) {
                    m_scratchReturnPosition = at;
                    break;
                }
            }
        }
        m_touchReleased = !touching;
        m_scratchActive = true;
        m_scratchScratcher = m_proxy.getScratcher();
        m_scratchBuffer = m_proxy.getFileBuffer();
        // The scratch starts from the scratcher's own offset, and that offset is set again before
        // BeganScratching, so the start itself causes no jump. The first movement is added
        // afterwards.
        m_scratchOffset = m_scratchScratcher->GetTimeOffset();
        m_scratchScratcher->SetTimeOffset(m_scratchOffset);
        m_scratchScratcher->BeganScratching(m_scratchBuffer);
        // A movement that starts the scratch (the platter turned again after it stood still
        // long enough to end the last one) moves it like every later movement.
        if (d != 0.0) {
            m_scratchOffset += d;
            m_scratchScratcher->SetTimeOffset(m_scratchOffset);
        }
        m_scratchTarget = m_scratchOffset;
        m_scratchReleasePending = false;
        m_scratchUpdateTimer.start();
        // The ring and its sum must agree, because scratchSpeedEstimator corrects the sum by
        // differences. Two entries of 1.0 start the mean at normal speed.
        m_speedRing = {1.0, 1.0};
        m_speedSum = 2.0;
        m_speedIndex = 0;
    }
    m_lastJogTime = dj::GetSeconds();
    // Starting a running QTimer restarts it, so each touched movement postpones the end by another
    // 50 ms. An untouched movement cancels the countdown.
    if (touching && (armTimeout || m_scratchTimeoutTimer.isActive()))
        m_scratchTimeoutTimer.start();
    else
        m_scratchTimeoutTimer.stop();
    report(AUDIO_PROPERTY_168, true);
}

void BassStream::updateScratch()
{
    if (!m_scratchActive || !hasPlayableSource() || m_scratchReleasePending) {
        m_scratchReleasePending = false;
        return;
    }
    const double now = dj::GetSeconds();
    // NaN marks the first tick of a scratch. It yields a step of 0 instead of the time since some
    // earlier scratch.
    const double dt = std::isnan(m_lastUpdateTime) ? 0.0 : now - m_lastUpdateTime;
    m_lastUpdateTime = now;
    const double r = m_scratchScratcher->Update(float(dt));
    if (r >= 0.0 && r < 1.0 && m_touchReleased && m_scratchTimeoutTimer.isActive()
        && m_scratchScratcher->playing() != 0.0) {
        m_scratchTimeoutTimer.stop();
        receive_scratch_timed_out();
    }
}

void BassStream::scratchStop(bool now, bool armTimeout)
{
    if (!hasPlayableSource())
        return;
    // A platter that already stands still, or a forced stop, ends the scratch at once. Otherwise
    // the 50 ms countdown may be armed, and updateScratch can cut it short.
    if (std::abs(getScratchSpeed()) <= kStoppedSpeed || now) {
        m_scratchTimeoutTimer.stop();
        receive_scratch_timed_out();
    } else if (armTimeout) {
        m_scratchTimeoutTimer.start();
    }
}

void BassStream::receive_scratch_timed_out()
{
    m_scratchUpdateTimer.stop();
    m_scratchReleasePending = true;
    // The flag is read before it is cleared, because the steps below apply only to a scratch that
    // really ran. Without one, this still resets the state and reports false.
    const bool wasActive = m_scratchActive;
    if (wasActive)
        m_scratchScratcher->SetTimeOffset(m_scratchTarget);
    m_scratchActive = false;
    m_touchReleased = false;
    m_scratchOffset = m_scratchTarget = 0.0;
    m_lastUpdateTime = std::numeric_limits<double>::quiet_NaN();
    m_lastJogTime = 0.0;
    if (wasActive) {
        m_scratchScratcher->EndedScratching(m_scratchBuffer);
        // The jump back comes after EndedScratching and before the sync request, so syncing starts
        // from the restored position.
        if (m_scratchReturnPosition >= 0)
            m_proxy.setPosition(m_scratchReturnPosition, true);
        if (isSyncEnabled())
            emit syncRequested(this, true);
    }
    m_scratchReturnPosition = -1;
    report(AUDIO_PROPERTY_168, false);
}

// Returns the mean of the last two speeds, without the sensitivity. Starting from 1.0 and 1.0,
// 3276.6 units after 0.1 s give 1.818, so the sum becomes 2.818 and the result 1.409. scratchTo
// sets m_lastJogTime, so call this before it for the same movement.
double BassStream::scratchSpeedEstimator(double movement)
{
    const double elapsed = dj::GetSeconds() - m_lastJogTime;
    if (!(elapsed > 0.0) || !std::isfinite(movement))
        return m_speedSum / 2.0;
    const double v = movement / kUnits * kMovementSeconds / elapsed;
    m_speedSum += v - m_speedRing[size_t(m_speedIndex)];
    m_speedRing[size_t(m_speedIndex)] = v;
    m_speedIndex = (m_speedIndex + 1) % 2;
    return m_speedSum / 2.0;
}

double BassStream::getScratchSpeed() const
{
    const Scratcher* scratcher = m_scratchActive && m_scratchScratcher ? m_scratchScratcher : m_proxy.getScratcher();
    return scratcher ? scratcher->scratchSpeedSum() : 0.0;
}

} // namespace dj::audio
