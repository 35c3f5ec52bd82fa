// The deck's speed and tempo: pitch fader, key lock, key shift, bends, pitch reset; the
// track tempo at the play position, the deck as beat source, beat-grid edits with their
// undo stack, and tap tempo.
#include "audio/deck/BassStream.h"

#include "audio/deck/BeatGrid.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "core/GetSeconds.h"
#include "core/global_settings.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
// The twelfth root of 2: twelve of these steps double the frequency.
constexpr float kSemitone = 1.0594631f;
constexpr int kPitchResetMs = 100;
// Percent per 100 ms tick, so a pitch of +8 % is back at zero after about 16 ticks, or 1.6 s.
constexpr double kPitchResetStep = 0.5;
constexpr int kContinuousBendMs = 30;
constexpr int kTapTimeoutMs = 2000;
// A nudge grows by 0.001 per timer tick, and only when at least 36 events came in since the last
// one. Growth stops once its size reaches 0.25.
constexpr int kNudgeAccelerationEvents = 36;
constexpr double kNudgeAccelerationLimit = 0.25;
constexpr double kNudgeAccelerationStep = 0.001;
} // namespace

void BassStream::initTempoControls()
{
    m_pitchBendTimer.setParent(this);
    connect(&m_pitchBendTimer, &QTimer::timeout, this, &BassStream::onTimer_pitch_bend_turning_well);
    m_continuousBendTimer.setParent(this);
    m_continuousBendTimer.setInterval(kContinuousBendMs);
    // Each tick feeds the stored amount into setPitchBend again, where continuous bends add up. An
    // amount of 0.01 thus grows by 0.01 every 30 ms until the fader limit holds it.
    connect(&m_continuousBendTimer, &QTimer::timeout, this,
        [this] { setPitchBend(m_continuousBendAmount, PITCH_BEND_CONTINUOUS, 0); });
    // The timers are members: a timeout that stops its own timer never deletes it.
    m_pitchResetTimer.setParent(this);
    m_pitchResetTimer.setInterval(kPitchResetMs);
    connect(&m_pitchResetTimer, &QTimer::timeout, this, &BassStream::onTimer_pitch_reset);
    m_tapTimer.setParent(this);
    m_tapTimer.setSingleShot(true);
    m_tapTimer.setInterval(kTapTimeoutMs);
    connect(&m_tapTimer, &QTimer::timeout, this, &BassStream::onTapTimerTimeout);
    initScratchControls();
    m_seekTimer.setParent(this);
    connect(&m_seekTimer, &QTimer::timeout, this, &BassStream::onTimer_seek);
    // bpmTap reads the time through this function object, so the tap logic isn't tied to one
    // clock.
    m_tapClock = [] { return dj::GetSeconds(); };
    connect(&m_playScratcher, &Scratcher::signalSlipCooldown, this,
        [this](long long milliseconds) { report(AUDIO_SLIP_COOLDOWN, milliseconds); });
    publishGrid();
}

// ---------------------------------------------------------------- ratios

double BassStream::currentRateRatio() const
{
    const Scratcher* s = m_proxy.getScratcher();
    return s ? s->varispeed() : 1.0;
}

double BassStream::currentTempoRatio() const
{
    const Scratcher* s = m_proxy.getScratcher();
    return s ? s->tempo() : 1.0;
}

// Deviation of the playing rate from the file's rate, in percent, counted in whole Hz as
// setPercentSamplerate sets it: 47628 Hz for a 44100 Hz file is +8. Without a track the result is
// -100, the value of a standstill.
float BassStream::getPercentSamplerate() const
{
    const int rate = m_proxy.getAudioRate();
    const double s = isTrackLoaded() && m_proxy.getFileBuffer() ? std::trunc(rate * currentRateRatio()) : 0.0;
    return rate > 0 ? float(s / rate * 100.0 - 100.0) : -100.0f;
}

float BassStream::getPitch() const
{
    // With key lock the speed sits in the tempo ratio, so both ratios count. Without it the pitch
    // is the rate alone.
    if (m_keylock)
        return float(currentTempoRatio() * currentRateRatio() * 100.0 - 100.0);
    return getPercentSamplerate();
}

float BassStream::getTempo() const
{
    return float(currentTempoRatio() * currentRateRatio() * 100.0 - 100.0);
}

bool BassStream::setPitch(double p, bool resetTakeover)
{
    if (!std::isfinite(p))
        return false;
    // The zero that prepare mode lets through isn't remembered, so m_savedPitch keeps the last
    // pitch asked for. Other values are stored in that mode and not applied, yet the call returns
    // true.
    if (!(p == 0.0 && m_prepareMode))
        m_savedPitch = p;
    if (m_prepareMode && p != 0.0)
        return true;
    // Bends are ignored from here until getPitchBendOriginalStrech is called with markReady.
    m_bendReady = false;
    if (m_deckMode == PANEL_DECK_SAMPLERS) {
        // A pitch of 8 becomes a stretch of 1.08, which getBPM multiplies with the grid's tempo.
        m_samplerStretchRatio = p / 100.0 + 1.0;
        m_samplerSyncPending = true;
        refreshSamplerClockTempo();
        updateBeatInfo();
    }
    if (resetTakeover)
        m_pitchProperty.resetTakeover();
    const bool applied = m_keylock ? setTempo(float(p)) : setPercentSamplerate(float(p));
    // A running bend gets the new tempo as its base, or applyBends would return to the old one.
    // The wheel's share is dropped, while the other bends keep theirs.
    if (isPitchBending(PITCH_BEND_ANY)) {
        m_bendBaseTempoRatio = currentTempoRatio();
        m_pitchBendActive[PITCH_BEND_WHEEL] = false;
        m_pitchBendAmounts[PITCH_BEND_WHEEL] = 0.0;
    }
    m_pitchProperty.value = p;
    if (applied) {
        updateLength();
        updateBeatInfo();
    }
    report(AUDIO_PITCH, 0);
    return applied;
}

bool BassStream::setPercentSamplerate(float percent)
{
    // The comparisons are written negated so that NaN, which fails every comparison, is rejected
    // too.
    if (!m_proxy.getFileBuffer() || !(percent >= m_percentSamplerateProperty.minimum)
        || !(percent <= m_percentSamplerateProperty.maximum))
        return false;
    const int rate = m_proxy.getAudioRate();
    // The new rate is a whole number of Hz.
    m_proxy.setPitch(float(std::trunc(rate * (double(percent) + 100.0) / 100.0) / rate));
    m_percentSamplerateProperty.value = percent;
    return true;
}

bool BassStream::setTempo(float x)
{
    if (!std::isfinite(x))
        return false;
    x = std::clamp(x, float(m_tempoProperty.minimum), float(m_tempoProperty.maximum));
    float ratio = x / 100.0f + 1.0f;
    // With key lock, x is the total speed wanted, and e is what the rate already contributes. Both
    // branches come to (1 + x/100) / r, so tempo times rate is 1 + x/100. With r = 1.1, e is 10
    // and x = 100 gives 1.818, and 1.818 × 1.1 = 2.
    if (m_keylock) {
        const auto r = float(currentRateRatio());
        const float e = (r - 1.0f) * 100.0f;
        ratio = x > e ? 1.0f + (2.0f / r - 1.0f) * (x - e) / (100.0f - e) : 1.0f + (x - e) / (e + 100.0f);
    }
    m_proxy.setTempo(ratio);
    m_tempoProperty.value = x;
    // The tempo is stored even with nothing loaded; the result only tells whether a track was
    // there to take it.
    return m_proxy.isLoaded();
}

bool BassStream::setSamplerate(int rate)
{
    if (!m_proxy.getFileBuffer() || rate <= 0)
        return false;
    m_proxy.setPitch(float(double(rate) / m_proxy.getAudioRate()));
    return true;
}

void BassStream::resetSamplerate()
{
    if (m_proxy.getFileBuffer())
        m_proxy.setPitch(float(std::trunc(m_trackSampleRate[0]) / m_proxy.getAudioRate()));
}

int BassStream::getSamplerate() const
{
    if (!isTrackLoaded() || !m_proxy.getFileBuffer())
        return 0;
    return int(m_proxy.getAudioRate() * currentRateRatio());
}

void BassStream::setKeylock(bool on)
{
    // The flag goes first because setTempo branches on it. Then the speed moves from one control
    // to the other: the side that gives it up is set to neutral before the other takes over.
    // Switching on needs this order, since setTempo divides by the current rate.
    m_keylock = on;
    if (on) {
        setPercentSamplerate(0.0f);
        setTempo(float(m_pitchProperty.value));
    } else {
        setTempo(0.0f);
        setPercentSamplerate(float(m_pitchProperty.value));
    }
    if (m_deckMode == PANEL_DECK_SAMPLERS)
        updateBeatInfo();
    report(AUDIO_KEYLOCK, on);
}

float BassStream::getKey() const
{
    // A ratio of 1.5 is 7.02 semitones and reads as 7; 0.5 reads as -12. The test for a positive
    // ratio keeps the logarithm defined.
    const Scratcher* s = m_proxy.getScratcher();
    if (!isTrackLoaded() || !s || !(s->key() > 0.0))
        return 0.0f;
    // Semitones from the ratio itself: a linear reading of it is wrong between the octaves.
    return float(std::round(12.0 * std::log2(s->key())));
}

bool BassStream::setKey(float semitones)
{
    if (!std::isfinite(semitones))
        return false;
    float s = std::clamp(semitones, float(m_keyProperty.minimum), float(m_keyProperty.maximum));
    // Rounds to the nearest whole semitone, away from zero on both sides: 2.6 becomes 3, -2.6
    // becomes -3 and 2.4 becomes 2.
    s = std::trunc(s + (s < 0.0f ? -0.49999997f : 0.49999997f));
    m_keyProperty.value = s;
    report(AUDIO_KEY, audio_prop_variant(m_keyProperty, false, true));
    // With the key shift off, the value is still stored and reported, so toggleKey can apply it
    // later. The false result says that the sound didn't change.
    if (!m_keyEnabled)
        return false;
    m_keyRatio = std::pow(kSemitone, s);
    if (isTrackLoaded())
        m_proxy.setKey(m_keyRatio);
    return true;
}

void BassStream::toggleKey(int mode)
{
    // A negative mode flips the state, 0 switches off and a positive one switches on. Switching
    // off resets the ratio but keeps the chosen semitones.
    m_keyEnabled = mode < 0 ? !m_keyEnabled : mode != 0;
    if (m_keyEnabled) {
        setKey(float(m_keyProperty.value));
    } else {
        m_keyRatio = 1.0f;
        if (isTrackLoaded())
            m_proxy.setKey(1.0);
    }
    report(AUDIO_PROPERTY_104, m_keyEnabled);
}

// ---------------------------------------------------------------- bends

bool BassStream::isPitchBending(int type) const
{
    if (type == PITCH_BEND_ANY)
        return std::ranges::any_of(m_pitchBendActive, [](bool on) { return on; });
    // The range test comes first because the type is used as an array index. PITCH_BEND_ANY itself
    // has no slot.
    return type >= 0 && type < PITCH_BEND_ANY && m_pitchBendActive[size_t(type)];
}

double BassStream::getCumulatePitchBendPercentage() const
{
    return m_pitchBendAmounts[0] + m_pitchBendAmounts[1] + m_pitchBendAmounts[2] + m_pitchBendAmounts[3];
}

// Turns the sum of the four bends into speed. With key lock it is added to the tempo ratio saved
// when bending began: 1.04 and 0.02 give 1.06. Without it, the sum is added to the fader as
// percent: +4 % and 0.02 give a rate of +6 %. With a sum of zero, both ways lead back to the
// unbent speed.
void BassStream::applyBends()
{
    m_bendingNow = isPitchBending(PITCH_BEND_ANY);
    const double sum = getCumulatePitchBendPercentage();
    if (m_keylock) {
        m_proxy.setTempo(float(std::clamp(m_bendBaseTempoRatio + sum, m_tempoRatioProperty.minimum,
            m_tempoRatioProperty.maximum)));
    } else {
        setPercentSamplerate(float(std::clamp(sum * 100.0 + m_pitchProperty.value, -100.0, 100.0)));
    }
    report(AUDIO_PROPERTY_87, sum);
}

bool BassStream::setPitchBend(double amount, int type, int durationMs)
{
    // A paused deck, or one not yet marked ready since the last setPitch, ignores the bend and
    // still answers true.
    if (!m_proxy.isPlaying() || !m_bendReady)
        return true;
    if (!std::isfinite(amount))
        return false;
    if (type == PITCH_BEND_NUDGE) {
        // While the nudge timer runs, further events are merely counted. Its tick turns the count
        // into a longer or stronger nudge.
        if (m_pitchBendTimer.isActive()) {
            ++m_pitchBendEventCount;
            return false;
        }
        if (durationMs > 0) {
            if (!isPitchBending(PITCH_BEND_ANY))
                m_bendBaseTempoRatio = currentTempoRatio();
            m_pitchBendAmounts[0] = amount;
            m_pitchBendActive[0] = true;
            m_pitchBendEventCount = 0;
            m_pitchBendTimer.start(durationMs);
        }
        return true;
    }
    if (type < PITCH_BEND_WHEEL || type > PITCH_BEND_HOLD)
        return true;
    const auto t = size_t(type);
    if (amount != 0.0) {
        // Only the first bend may save the base. With another one running, the current tempo
        // already contains a bend, which would then stay in the base for good.
        if (!isPitchBending(PITCH_BEND_ANY))
            m_bendBaseTempoRatio = currentTempoRatio();
        m_pitchBendActive[t] = true;
        // The wheel's amount replaces the previous one, while the other types add to theirs.
        if (type == PITCH_BEND_WHEEL)
            m_pitchBendAmounts[t] = 0.0;
        m_pitchBendAmounts[t] += amount;
        // The bend may take the speed to the fader's ends and no further.
        const double percent = std::clamp(m_pitchBendAmounts[t] * 100.0 + m_pitchProperty.value, -100.0, 100.0);
        // The stored amount is cut as well, not just the speed, so nothing builds up beyond the
        // end. With the fader at +95, a bend of 0.10 would reach 105; it is held at 100 and stored
        // as 0.05.
        m_pitchBendAmounts[t] = (percent - m_pitchProperty.value) / 100.0;
        applyBends();
        // The timer's own calls arrive here while it is active, so they neither restart it nor
        // replace the repeated amount.
        if (type == PITCH_BEND_CONTINUOUS && !m_continuousBendTimer.isActive()) {
            m_continuousBendAmount = amount;
            m_continuousBendTimer.start();
        }
        return true;
    }
    // An amount of zero ends this type's bend. The repeat timer has to stop with it, or its next
    // tick would start the bend again.
    if (type == PITCH_BEND_CONTINUOUS && m_pitchBendActive[t])
        m_continuousBendTimer.stop();
    if (!m_pitchBendActive[t])
        return false;
    m_pitchBendActive[t] = false;
    m_pitchBendAmounts[t] = 0.0;
    applyBends();
    return true;
}

void BassStream::onTimer_pitch_bend_turning_well()
{
    // Events since the last tick keep the nudge alive for another interval. A tick without them
    // ends it, and applyBends then takes its share out of the speed.
    if (m_pitchBendEventCount > 0) {
        // A control turned on and on makes the nudge stronger.
        double& a = m_pitchBendAmounts[0];
        if (m_pitchBendEventCount >= kNudgeAccelerationEvents && std::abs(a) < kNudgeAccelerationLimit)
            a += a < 0.0 ? -kNudgeAccelerationStep : kNudgeAccelerationStep;
        applyBends();
        m_pitchBendEventCount = 0;
        return;
    }
    m_pitchBendAmounts[0] = 0.0;
    m_pitchBendActive[0] = false;
    m_pitchBendTimer.stop();
    applyBends();
}

// Besides returning the unbent speed, a call with markReady opens the gate that setPitch closed
// for setPitchBend.
double BassStream::getPitchBendOriginalStrech(bool markReady)
{
    if (markReady)
        m_bendReady = true;
    return unbentSpeed();
}

// The speed the deck would have without its bends, so a displayed tempo stays still while the
// platter is pushed. With key lock the saved base stands in for the bent tempo.
double BassStream::unbentSpeed() const
{
    if (!m_proxy.getScratcher())
        return 1.0;
    if (!isPitchBending(PITCH_BEND_ANY))
        return currentTempoRatio() * currentRateRatio();
    if (m_keylock)
        return m_bendBaseTempoRatio * currentRateRatio();
    // Without key lock the bend rides on the rate: the fader's own rate is the unbent one.
    const int rate = m_proxy.getAudioRate();
    // Computed from the fader with the same truncation as setPercentSamplerate. At +8 % and 44100
    // Hz this is 47628 / 44100 = 1.08, whatever the bend does to the real rate.
    return currentTempoRatio() * std::trunc(rate * (m_pitchProperty.value + 100.0) / 100.0) / rate;
}

// ---------------------------------------------------------------- pitch reset

void BassStream::pitchReset_start()
{
    if (m_pitchResetTimer.isActive())
        return;
    installAutomixBeatsTrigger(dj::global_settings.mixer.get().automix_fader_duration);
    m_pitchProperty.resetTakeover();
    m_pitchResetTimer.start();
    report(AUDIO_PITCH_RESET_START, 0);
}

void BassStream::onTimer_pitch_reset()
{
    // Each tick starts from the pitch in effect, not from a counter. Once it is within half a
    // percent of zero, the last step sets exactly 0 and stops, so it can't swing around zero.
    const double p = getPitch();
    if (p > kPitchResetStep) {
        setPitch(p - kPitchResetStep, false);
    } else if (p < -kPitchResetStep) {
        setPitch(p + kPitchResetStep, false);
    } else {
        setPitch(0.0, false);
        pitchReset_stop();
    }
}

void BassStream::pitchReset_stop()
{
    // The stop is reported only if a reset was running, so repeated calls stay silent.
    if (!m_pitchResetTimer.isActive())
        return;
    m_pitchResetTimer.stop();
    report(AUDIO_PITCH_RESET_STOP, 0);
}

// ---------------------------------------------------------------- tempo and beats

double BassStream::getOriginalBPM() const
{
    const GridSnapshot& g = grid();
    // On a grid with changing tempo, the tempo belongs to the beat at or before the position. With
    // beats at 0, 0.5 and 1.0 and a position of 0.7, the search finds 1.0 and the step back gives
    // 0.5. The range test guarantees a beat to step back to.
    if (!g.steady && !g.beats.isEmpty()) {
        const double t = getSecPosition();
        if (g.beats.first().position <= t && t <= g.beats.last().position) {
            const auto after = std::upper_bound(g.beats.cbegin(), g.beats.cend(), t,
                [](double x, const BeatInfo& b) { return x < b.position; });
            return std::prev(after)->bpm;
        }
    }
    // A steady grid, or a position outside the beats, uses the grid's overall tempo; a negative
    // one reads as 0.
    return g.bpm < 0.0 ? 0.0 : g.bpm;
}

double BassStream::getBPM() const
{
    if (m_deckMode == PANEL_DECK_SAMPLERS) {
        // A sampler deck takes its speed from the stretch ratio, not from a scratcher. A ratio of
        // zero yields 0.1, so the tempo doesn't become 0 there.
        const double bpm = grid().bpm;
        return m_samplerStretchRatio != 0.0 ? m_samplerStretchRatio * bpm : double(0.1f);
    }
    if (m_deckMode != PANEL_DECK_TRACK || !isTrackLoaded())
        return getOriginalBPM();
    return getOriginalBPM() * unbentSpeed();
}

double BassStream::getBPM(int index) const
{
    const QList<BeatInfo>& beats = grid().beats;
    if (index < 0 || index >= beats.size())
        return 90.0;
    return beats[index].bpm * (isTrackLoaded() ? unbentSpeed() : 1.0);
}

bool BassStream::setBPM(double bpm)
{
    if (!std::isfinite(bpm))
        return false;
    const double o = getOriginalBPM();
    bool result = true;
    if (isTrackLoaded() || m_deckMode == PANEL_DECK_SAMPLERS) {
        // A track without a tempo cannot follow one: its pitch would be infinite.
        if (!(o > 0.0) || !(bpm > 0.0))
            return false;
        // The wanted tempo becomes a pitch: 128 on a 125 BPM track is (1.024 - 1) × 100 = 2.4 %.
        setPitch((bpm / o - 1.0) * 100.0, true);
        // Read back instead of passing on the argument, because limits and whole-Hz rates can make
        // the real tempo differ. The beat source counts decks from 0, this signal from 1.
        const double now = getBPM();
        emit BPMChanged(m_deckNumber, now);
        emit m_beatSource.BPMChanged(m_deckNumber - 1, now);
    } else {
        if (!(bpm > 0.0))
            return false;
        // With no track loaded there is nothing to speed up, so the value becomes the tempo of the
        // track data itself.
        m_track.media.bpm = float(bpm);
        m_track.bpmResults.bpm = bpm;
        if (!m_track.media.path.isEmpty())
            recomputeBeatsList(0.0, 1.0);
        updateBeatInfo();
    }
    report(AUDIO_PITCH, 0);
    m_samplerSyncPending = true;
    return result;
}

bool BassStream::setEditBPM(double bpm, bool doReport, double ratio)
{
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        return false;
    m_track.media.bpm = float(bpm);
    m_track.bpmResults.bpm = bpm;
    if (doReport) {
        report(AUDIO_TRACK_INFO, QVariant::fromValue(m_track.media));
        report(AUDIO_BPM_RESULTS, QVariant::fromValue(m_track.bpmResults));
    }
    // An existing beat list is recomputed for the new tempo. Without beats, refreshing the beat
    // information is enough.
    if (!m_track.media.path.isEmpty() && !m_track.bpmResults.beats.isEmpty())
        recomputeBeatsList(0.0, ratio);
    else
        updateBeatInfo();
    return true;
}

void BassStream::setFirstBeatAtCurrentPostition()
{
    if (!m_track.firstBeatEdit || !(m_track.bpmResults.bpm > 0.0))
        return;
    const double p = getSecPosition();
    // The edit is made on a copy, so a result without beats is thrown away and the present grid
    // stays.
    dj::AUDIOBPMResults copy = m_track.bpmResults;
    const double length = m_track.media.length;
    if (isSteady() || m_track.media.path.isEmpty()) {
        copy.setFirstBeat(0, false, p, length);
    } else {
        // On a changing grid the beat nearest to the play position is chosen. getPreviousBeat must
        // run first, since it updates the index read next. Between beats at 10.0 and 10.5, a
        // position of 10.3 picks 10.5 and 10.2 picks 10.0; the exact middle goes to the earlier
        // beat.
        const double prev = getPreviousBeat(p, false);
        const int i = m_currentBeatIndex;
        const double next = i >= 0 && i + 1 < copy.beats.size() ? copy.beats[i + 1].position : prev + 60.0 / copy.bpm;
        if (p - prev > next - p)
            copy.setFirstBeat(i + 1, true, next, length);
        else
            copy.setFirstBeat(i, true, prev, length);
    }
    if (copy.beats.isEmpty())
        return;
    m_track.bpmResults = copy;
    report(AUDIO_BPM_RESULTS, QVariant::fromValue(m_track.bpmResults));
    updateBeatInfo();
}

double BassStream::getPreviousBeat(double seconds, bool asIndex) const
{
    const GridSnapshot& g = grid();
    // The last index serves as a starting hint and is written back, so this const method changes
    // state. getInterval, getMeasureProgress and the first-beat edit depend on the stored value.
    // Relaxed order is enough for the index, as it announces no other data.
    int hint = m_currentBeatIndex.load(std::memory_order_relaxed);
    const double result = beatgrid::previousBeat(g.beats, g.bpm, g.firstBeat, g.steady, seconds, asIndex, hint);
    m_currentBeatIndex.store(hint, std::memory_order_relaxed);
    return result;
}

double BassStream::getInterval() const
{
    const GridSnapshot& g = grid();
    // Called for its side effect: it brings the beat index to the play position before it is read.
    getPreviousBeat(getSecPosition(), false);
    const int i = m_currentBeatIndex.load(std::memory_order_relaxed);
    const double tempo = i >= 0 && i < g.beats.size() && !g.steady ? g.beats[i].bpm : g.bpm;
    return tempo > 0.0 ? 60.0 / tempo : 0.0;
}

double BassStream::getBeatProgress() const
{
    const GridSnapshot& g = grid();
    if (g.beats.isEmpty())
        return m_deckMode == PANEL_DECK_SAMPLERS ? m_samplerBeatPhase.load() : -1.0;
    const double t = getSecPosition();
    const double interval = getInterval();
    if (!(interval > 0.0))
        return -1.0;
    const double previous = getPreviousBeat(t, false);
    const double p = (t - previous) / interval;
    // Ahead of the first beat the difference can be negative, and adding one beat brings it back
    // into the cycle: -0.25 becomes 0.75. The -1 returned above means that there is no beat to
    // measure.
    return p < 0.0 ? p + 1.0 : p;
}

double BassStream::getMeasureProgress() const
{
    const GridSnapshot& g = grid();
    if (g.beats.isEmpty()) {
        // Four steps make a beat and four beats a measure: step 6 lies in beat 1, and the phase
        // adds the fraction.
        if (m_deckMode == PANEL_DECK_SAMPLERS)
            return double((m_samplerStepCounter / 4) % 4) + m_samplerBeatPhase.load();
        return -1.0;
    }
    if (g.steady) {
        const double m = 4.0 * getInterval();
        if (!(m > 0.0))
            return -1.0;
        const double t = getSecPosition();
        // Measures are counted from the first beat. At 120 BPM a measure lasts 2 s; with the first
        // beat at 0.3 and the position at 3.05, 2.75 s have passed, 0.75 s of them in this
        // measure, which gives 1.5 beats.
        const double d = t < g.firstBeat ? t + m - g.firstBeat : t - g.firstBeat;
        const double r = std::fmod(d, m) * 4.0 / m;
        return r < 0.0 ? r + 1.0 : r;
    }
    // This call must stay ahead of the next line, because it refreshes the index used there. Index
    // 6 counts as beat 2 of its measure.
    const double progress = getBeatProgress();
    return double(m_currentBeatIndex.load(std::memory_order_relaxed) & 3) + progress;
}

// ---------------------------------------------------------------- grid undo and tap tempo

void BassStream::saveToBeatGridUndoStack()
{
    // First beat and tempo are enough for an entry: popBeatGridUndoStack rebuilds the beats from
    // the two.
    m_beatGridUndoStack.append({m_track.bpmResults.firstBeat, m_track.bpmResults.bpm});
}

void BassStream::popBeatGridUndoStack()
{
    if (m_beatGridUndoStack.isEmpty())
        return;
    const auto [t0, bpm] = m_beatGridUndoStack.takeLast();
    // setFirstBeat isn't given a tempo, so the restored one is written before it runs.
    m_track.bpmResults.bpm = bpm;
    m_track.bpmResults.setFirstBeat(0, false, t0, m_track.media.length);
    setEditBPM(bpm, true, 1.0);
}

void BassStream::toggleBpmTapListen()
{
    m_bpmTapListen = !m_bpmTapListen;
    if (m_bpmTapListen) {
        // Zero means that no tap has come yet; bpmTap tests for it to recognise the first one.
        m_lastTapTime = 0.0;
        m_tapCount = 0;
        m_tappedBPM = 0.0;
        m_tapIntervals.fill(0.0);
    }
    report(AUDIO_BPM_TAP_LISTEN, m_bpmTapListen);
}

void BassStream::bpmTap()
{
    if (!m_bpmTapListen)
        return;
    m_tapTimer.start(); // every tap postpones the end
    const double now = m_tapClock();
    // The first tap gives no interval. It fixes the time to measure from and the track position
    // that later anchors the grid.
    if (m_lastTapTime == 0.0) {
        m_lastTapTime = m_currentTapTime = now;
        m_tapStartPosition = getSecPosition();
        return;
    }
    m_lastTapTime = m_currentTapTime;
    m_currentTapTime = now;
    const double interval = now - m_lastTapTime;
    // A clock that stood still or jumped gives no interval: the round keeps what it had.
    if (interval > 60.0 / 300.0 / 2.0 && interval < 60.0 / 40.0 * 2.0) {
        m_tapIntervals[m_tapCount % m_tapIntervals.size()] = interval;
        double sum = 0.0;
        int used = 0;
        // Slots still at zero are left out of the mean, so a partly filled ring gives a true
        // average. Intervals of 0.50 and 0.48 s average 0.49 s, or about 122.4 BPM.
        for (double v : m_tapIntervals) {
            sum += v;
            used += v != 0.0 ? 1 : 0;
        }
        m_tappedBPM = 60.0 / (sum / used);
        ++m_tapCount;
    }
    // The tempo is sent from the second accepted interval on, so at least three taps are needed;
    // until then 0 is reported.
    report(AUDIO_BPM_TAP, m_tapCount < 2 ? 0.0 : m_tappedBPM);
}

void BassStream::onTapTimerTimeout()
{
    if (!m_bpmTapListen)
        return;
    m_bpmTapListen = false;
    report(AUDIO_BPM_TAP_LISTEN, false);
    // Listening has ended by now in either case. A round with too few intervals, or a tempo
    // outside 40 to 300 BPM, leaves the grid as it was.
    if (m_tapCount < 2 || !(m_tappedBPM >= 40.0 && m_tappedBPM <= 300.0))
        return;
    const double beat = 60.0 / m_tappedBPM;
    double c = m_tapStartPosition;
    // Whole beats are taken off the first tap's position to find the earliest beat in the track:
    // 10.3 s at 120 BPM loses 20 beats of 0.5 s and becomes 0.3 s.
    if (c > beat)
        c -= std::floor(c / beat) * beat;
    m_track.bpmResults.firstBeat = 0.0;
    m_track.bpmResults.beats.clear();
    if (!m_track.media.path.isEmpty()) {
        m_track.bpmResults.bpm = m_tappedBPM;
        m_track.bpmResults.setFirstBeat(0, false, c, m_track.media.length);
    }
    saveToBeatGridUndoStack();
    setEditBPM(m_tappedBPM, true, 1.0);
}

void BassStream::setDefaultSampleType(int type)
{
    m_defaultSampleType = type;
    report(AUDIO_DEFAULT_SAMPLE_TYPE, type);
}

// ---------------------------------------------------------------- deck flags

void BassStream::setDeckQuantization(bool on)
{
    m_deckQuantization = on;
    report(AUDIO_DECK_QUANTIZATION, on);
}

void BassStream::setCurrentSelectedTabInTrackArea(int tab, bool apply)
{
    constexpr int kSlicerTab = 2;
    m_trackAreaTab = tab;
    // Another page replaces the beat-grid editor.
    m_gridEditPanelShown = false;
    report(AUDIO_TRACK_AREA_TAB, tab);
    // Without apply the page is only recorded and reported. With it, a running slicer ends
    // whichever page was chosen, even the slicer's own; it starts only if it wasn't running.
    if (!apply)
        return;
    if (isSlicing())
        removeLoop(true);
    else if (tab == kSlicerTab)
        toggleLoopSlicer(m_loopLength.value, true);
}

void BassStream::enableAutoLoop(bool on)
{
    m_autoLoop = on;
    report(AUDIO_AUTO_LOOP, on);
}

void BassStream::setShowBPMGridEditPanel(bool on)
{
    m_gridEditPanelShown = on;
    report(AUDIO_BPM_GRID_EDIT_PANEL, on);
}

// ---------------------------------------------------------------- beats from the scratcher

// audio thread
void BassStream::receiveBeatFromTrack(int index, double)
{
    // Emitting here would allocate the queued event: the deck's thread delivers it.
    if (index < 0)
        return;
    // The index is stored before the flag. The release store, paired with the acquire in
    // deliverBeatNow, makes it visible to the thread that sees the flag.
    m_beatNowIndex.store(index, std::memory_order_relaxed);
    m_beatNowPending.store(true, std::memory_order_release);
}

void BassStream::reportSlipShadow()
{
    // Slip mode keeps a shadow position apart while a loop, a roll, a held cue or a scratch
    // runs; the lights show when the two part and meet again.
    const bool apart = m_slipMode && m_trackLoaded && (isLooping() || m_proxy.isScratching() || m_cueing);
    // Only a change is reported, so this can be called repeatedly without flooding the listeners.
    if (apart == m_slipShadowReported)
        return;
    m_slipShadowReported = apart;
    report(AUDIO_PROPERTY_172, apart);
}

void BassStream::deliverBeatNow()
{
    // Reading and clearing in one step means that a beat arriving meanwhile sets the flag anew for
    // the next call. Beats that arrive before a delivery merge into one signal.
    if (m_beatNowPending.exchange(false, std::memory_order_acquire))
        emit m_beatSource.beatNow();
}

} // namespace dj::audio
