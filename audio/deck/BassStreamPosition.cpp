// The deck's sense of place: position readers, seeks, the held seek, transport queries that
// depend on position, auto gain, preparation mode, the notch and the beat list.
#include "audio/deck/BassStream.h"

#include "audio/deck/BeatGrid.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/TempoClock.h"
#include "core/AudioProperty.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_fx.h"

#include <QDateTime>
#include <cmath>

namespace dj::audio {

namespace {
// The source name handed to PrintBassError for errors raised in this part of the deck.
const QString kPositionSource = QStringLiteral("BassStream");
constexpr int kSeekRepeatMs = 200;
constexpr int kNotchPriority = 1000;
constexpr int kNotchFilterType = 4;
constexpr qint64 kGridRetireMs = 1000;
constexpr double kPhaseTolerance = 0.001;

// A rate of zero or below falls back to 44100, so a position read before a rate is known still
// gives a finite number of seconds.
double framesToSeconds(double frames, int rate)
{
    return frames / (rate > 0 ? rate : 44100);
}
} // namespace

// Builds the new grid aside and swaps one pointer, so a reader sees either the whole old grid or
// the whole new one. The replaced grid is kept in m_retiredGrids and freed by a later call, once
// it has been retired for more than a second.
void BassStream::publishGrid()
{
    auto next = std::make_unique<GridSnapshot>();
    next->beats = m_track.bpmResults.beats;
    next->bpm = m_track.bpmResults.bpm;
    next->firstBeat = m_track.bpmResults.firstBeat;
    next->steady = isSteady();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A reader on the audio thread holds a grid for one call at most: a second is plenty.
    std::erase_if(m_retiredGrids, [now](const RetiredGrid& r) { return now - r.retiredAt > kGridRetireMs; });
    // Release order makes the fields filled above visible before the pointer itself to a reader
    // that acquires it. The raw pointer stays good after the move below, because moving a
    // unique_ptr does not move the object.
    m_grid.store(next.get(), std::memory_order_release);
    if (m_liveGrid)
        m_retiredGrids.push_back({std::move(m_liveGrid), now});
    m_liveGrid = std::move(next);
    // The old index counted beats of the previous list and would point at the wrong beat in this
    // one.
    m_currentBeatIndex = -1;
}

int64_t BassStream::secondsToFrames(double seconds) const
{
    // The margin absorbs the rounding of frames / rate * rate; it is far below a frame.
    constexpr double kRoundTrip = 1e-6;
    // Without the margin, frame 3 could come back from seconds as 2.9999999999 and be floored to
    // 2, so repeated seeks to a position just read would creep backwards.
    return int64_t(std::floor(seconds * m_proxy.getAudioRate() + kRoundTrip));
}

// ---------------------------------------------------------------- reading the position

double BassStream::getSecPosition() const
{
    return getOriginalSecPosition(false).second;
}

// Pairs a position in seconds with the time stamp that belongs to it, so a caller can tell how old
// the reading is. With beforeWrap set, both values come from the pre-wrap fields instead of the
// current position.
QPair<qint64, double> BassStream::getOriginalSecPosition(bool beforeWrap) const
{
    const PositionStruct* p = m_proxy.getPositionStruct();
    const int rate = p->sampleRate;
    if (beforeWrap)
        return {p->preWrapStamp.load(), framesToSeconds(p->preWrapPosition, rate)};
    const double frames = m_proxy.getPosition().second;
    // The audible stamp is the default. Scratching with nothing queued takes the scratch stamp;
    // otherwise a play position of zero or more takes the play stamp, so a negative play position
    // means that none is set.
    qint64 stamp = p->audibleStamp;
    if (p->scratching == 1 && p->queuedFrames == 0.0)
        stamp = p->scratchStamp;
    else if (p->playPosition >= 0.0)
        stamp = p->playStamp;
    return {stamp, framesToSeconds(frames, rate)};
}

// While scratching, the slip position stands alone. Otherwise the distance the audible position
// has moved since the scratch position is added: slip 1000, scratch 400 and audible 900 give 1000
// + 900 - 400 = 1500 frames.
QPair<qint64, double> BassStream::getOriginalSlipPosition() const
{
    const PositionStruct* p = m_proxy.getPositionStruct();
    const int rate = p->sampleRate;
    if (p->scratching)
        return {p->slipStamp.load(), framesToSeconds(p->slipPosition, rate)};
    // The sum below mixes three positions, so it carries the newest of their stamps.
    const qint64 stamp = std::max({p->scratchStamp.load(), p->audibleStamp.load(), p->slipStamp.load()});
    return {stamp, framesToSeconds(p->slipPosition + p->audiblePosition - p->scratchPosition, rate)};
}

// The second value is in frames, the same one that getOriginalSecPosition divides by the sample
// rate.
QPair<int64_t, double> BassStream::getMixerBytesPosition() const
{
    if (!isTrackLoaded())
        return {0, 0.0};
    return m_proxy.getPosition();
}

int64_t BassStream::getBytesSize() const
{
    return m_proxy.getFileBuffer() ? m_proxy.getLengthInSamples() : 0;
}

// ---------------------------------------------------------------- seeking

bool BassStream::setBytesPosition(int64_t frames, bool keepLoop, bool seekMark)
{
    // A deck without a source has nothing to move, which counts as success and not as a failed
    // seek.
    if (!hasPlayableSource())
        return true;
    // The seek goes first: the loop check below reads the position back from the proxy and judges
    // the loop by that, not by the requested frame.
    m_proxy.setPosition(frames, seekMark);
    if (!keepLoop)
        breakLoopIfSeekOutOfRange(getSecPosition(), false);
    return true;
}

// Refuses a target outside the track instead of clamping it: in a track of 180 s, 180.0 fails and
// 179.9 passes. The negated comparison also turns away NaN, which a plain test for less than zero
// would let through.
bool BassStream::setSecPosition(double seconds, bool keepLoop, bool seekMark)
{
    if (!(seconds >= 0.0) || !m_proxy.getFileBuffer() || !isTrackLoaded() || seconds >= m_proxy.getLengthInSeconds())
        return false;
    setBytesPosition(secondsToFrames(seconds), keepLoop, seekMark);
    report(AUDIO_PROPERTY_167, QVariant());
    return true;
}

// Gives the jump, in frames, of the whole number of beats that lands nearest to x, so the deck
// keeps its phase within the beat. Without a usable grid the jump is 0.
double BassStream::getBeatsOffsetToPositionInSamples(double x) const
{
    const GridSnapshot& g = grid();
    if (g.beats.isEmpty() || g.firstBeat < 0.0 || !(g.bpm > 0.0) || !m_proxy.getFileBuffer())
        return 0.0;
    const double L = 60.0 / g.bpm;
    const double c = getSecPosition();
    // Adding half a beat away from zero before truncating rounds to the nearest beat in both
    // directions. At 120 BPM from 10.0 s, a target of 11.3 s gives 2.6 + 0.5, so 3 beats, and 9.3
    // s gives -1.4 - 0.5, so -1 beat.
    const double k = std::trunc((x - c) / L + (x > c ? 0.5 : -0.5));
    return k * m_proxy.getAudioRate() * L;
}

// Handles three cases: a temporary value jumps by whole beats, an external deck seeks in its
// recording buffer, and a loaded track seeks to a place matched to the current bar and beat phase.
bool BassStream::setPositionFromUIValue(dj::control_value value)
{
    if (!m_proxy.getFileBuffer() || !hasPlayableSource() || !std::isfinite(value.number))
        return false;
    const GridSnapshot& g = grid();
    const bool hasGrid = !g.beats.isEmpty() && g.firstBeat >= 0.0 && g.bpm > 0.0;
    if (value.temporary) {
        // A relative jump by whole beats toward the time the value names.
        double offset = 0.0;
        // Here the value is a time in seconds, not a slider position. Without a grid the offset
        // stays 0.
        if (hasGrid) {
            const double L = 60.0 / g.bpm;
            const double c = getOriginalSecPosition(false).second;
            const double k = std::trunc((value.number - c) / L + (value.number > c ? 0.5 : -0.5));
            offset = k * m_proxy.getAudioRate() * L;
        }
        m_proxy.setPositionOffset(offset, true, false);
    } else if (m_deckMode == PANEL_DECK_EXTERNAL) {
        if (!m_recordingBuffer)
            return false;
        const double f = dj::UIValue2AudioValue(std::trunc(value.number), 0.0, 1.0);
        setBytesPosition(m_recordingBuffer->getPseudoPlaybackPosition(f) / 8, false, true);
    } else {
        const double t = dj::UIValue2AudioValue(std::trunc(value.number), 0.0, m_proxy.getLengthInSeconds());
        double target = t;
        const QList<BeatInfo>& beats = g.beats;
        if (!beats.isEmpty()) {
            const double phase = std::clamp(getBeatProgress(), 0.0, 1.0);
            // Gives the beat within a bar of four, 0 to 3. The lower bound matters because
            // publishGrid leaves the index at -1, and -1 & 3 would be 3.
            const int m = std::max(m_currentBeatIndex.load(), 0) & 3;
            // Targets outside the grid snap to its first or last beat, so the search below only
            // meets times that lie between two beats.
            if (t <= beats.first().position) {
                target = beats.first().position;
            } else if (t >= beats.last().position) {
                target = beats.last().position;
            } else {
                for (qsizetype i = 0; i + 1 < beats.size(); ++i) {
                    if (beats[i].position <= t && t <= beats[i + 1].position) {
                        // The same beat of the bar and fraction of the beat, in the bar of t.
                        const qsizetype s = i / 4 * 4;
                        // Falls back to the beat found when the matching one lies too near the end
                        // of the list; either way a + 1 stays inside it. With i = 9 and m = 2, s
                        // is 8 and a is 10; a phase of 0.25 then lands a quarter of the way from
                        // beat 10 to beat 11.
                        qsizetype a = i;
                        if (s + phase >= 0.0 && s + phase < double(beats.size() - 1) && s + m + 1 < beats.size())
                            a = s + m;
                        target = beats[a].position + phase * (beats[a + 1].position - beats[a].position);
                        break;
                    }
                }
            }
        }
        // A running deck, or one about to start, moves by whole beats from where it is and so
        // stays in time. A stopped deck goes to the exact target.
        if (hasGrid && (m_proxy.isPlaying() || m_pendingPlayDelay > 0)) {
            const double offset = getBeatsOffsetToPositionInSamples(target);
            if (isLooping() || isSlicing())
                removeLoop(true);
            m_proxy.setPositionOffset(offset, true, false);
        } else {
            setSecPosition(target, false, true);
        }
    }
    report(AUDIO_PROPERTY_167, QVariant());
    return true;
}

// Moves by n beats, or by n seconds when there is no beat list, since the beat length then
// defaults to 1.0. A running deck gets a relative offset in frames; a stopped one seeks to an
// absolute time and ignores quantize.
bool BassStream::setBeatOffset(double n, bool seekMark, bool quantize)
{
    if (!isTrackLoaded() || !std::isfinite(n))
        return false;
    const GridSnapshot& g = grid();
    const bool hasGrid = !g.beats.isEmpty() && g.firstBeat >= 0.0 && g.bpm > 0.0;
    const double L = hasGrid ? 60.0 / g.bpm : 1.0;
    const double c = getSecPosition();
    const double phase = beatgrid::beatOffset(c, g.beats, L, kPhaseTolerance);
    double count = n;
    const double d = g.beats.isEmpty() ? n * L : beatgrid::lengthToBeats(c, g.beats, L, kPhaseTolerance, count, phase);
    if (m_proxy.isPlaying() || m_pendingPlayDelay > 0)
        m_proxy.setPositionOffset(d * m_proxy.getAudioRate(), seekMark, quantize && m_deckQuantization);
    else
        setSecPosition(getSecPosition() + d, false, seekMark);
    return true;
}

// Starts a held seek: one step at once, then one every kSeekRepeatMs. A start while the timer runs
// is ignored, so the first step size holds until seek_timer_stop.
void BassStream::seek_timer_start(double step)
{
    if (m_seekTimer.isActive() || !std::isfinite(step))
        return;
    m_seekStep = step;
    onTimer_seek();
    m_seekTimer.start(kSeekRepeatMs);
}

void BassStream::seek_timer_stop()
{
    m_seekTimer.stop();
}

void BassStream::onTimer_seek()
{
    const double p = getSecPosition() + m_seekStep;
    // Reaching the end ends both the held seek and playback. At the other end the target is raised
    // to 0, because setSecPosition would refuse a negative time: a step of -5 from 3 s goes to 0.
    if (p >= m_proxy.getLengthInSeconds()) {
        m_seekTimer.stop();
        stop();
        return;
    }
    setSecPosition(std::max(p, 0.0), false, true);
}

// ---------------------------------------------------------------- transport queries

void BassStream::playWhenAudioBufferGetsFilled(float seconds)
{
    // Kept in milliseconds, so 0.25 s becomes 250. While it is above zero, the seeks in this class
    // treat the deck as if it were already playing.
    m_pendingPlayDelay = int64_t(double(seconds) * 1000.0);
    report(AUDIO_PLAY_STATE, int(m_cueing ? AUDIO_PLAY_STATE_PLAYING_HELD : AUDIO_PLAY_STATE_PLAYING));
}

bool BassStream::restart()
{
    return stop() && play(true, false, false);
}

bool BassStream::isTrackReadyToPlay() const
{
    // Zero counts as pending here, so a negative value in either field means that no start is
    // waiting.
    return isTrackLoaded() && (m_proxy.isPlaying() || m_pendingPlayDelay >= 0 || m_pendingSyncedStart >= 0);
}

bool BassStream::setPlayReverse(int on)
{
    if (!isTrackLoaded())
        return false;
    m_proxy.setReverse(on != 0);
    report(AUDIO_PLAY_REVERSE, on != 0);
    return true;
}

bool BassStream::isPlayingReverse() const
{
    return isTrackLoaded() && m_proxy.getReverse();
}

void BassStream::updateLength()
{
    // A ratio of zero leaves the last length in place rather than dividing by it. Otherwise 240 s
    // at a ratio of 1.2 becomes 200 s.
    const auto r = float(m_proxy.getStrechRatio());
    if (!isTrackLoaded() || r == 0.0f)
        return;
    m_currentLength = (m_proxy.getFileBuffer() ? float(m_proxy.getLengthInSeconds()) : 0.0f) / r;
}

// Returns how far the clock is ahead of this deck, in beats. When the two lie more than half a
// beat apart, the one behind is moved up a beat: deck 0.95 and clock 0.05 give 1.05 - 0.95 = 0.10,
// not -0.90.
double BassStream::getBeatDiffrenceFromMaster()
{
    if (!m_clock)
        return 0.0;
    double m = m_clock->getBeatProgress();
    double d = getBeatProgress();
    if (d - m > 0.5)
        m += 1.0;
    else if (m - d > 0.5)
        d += 1.0;
    return m - d;
}

// ---------------------------------------------------------------- gain, preparation, notch

void BassStream::setAutogain(bool on)
{
    m_autoGain = on;
    // An analysed gain of -14 sets the gain to 4. An unmeasured track, or switching the mode off,
    // leaves the gain as it is.
    if (on && m_track.analysedGain != GAIN_NOT_MEASURED)
        setGain(-10.0f - m_track.analysedGain);
    report(AUDIO_AUTOGAIN, on);
}

// Switching on stores the deck volume before raising it to 100, and switching off brings it back.
// The calls must alternate, because a second on in a row would store 100 as the volume to return
// to.
bool BassStream::setPrepare(bool on)
{
    m_prepareMode = on;
    if (on) {
        m_prepareVolume = getDeckVolume();
        setDeckVolume(100.0f);
        return setPitch(0.0, false);
    }
    setDeckVolume(m_prepareVolume);
    return setPitch(m_savedPitch, false);
}

// A nonzero m_notchFx means the effect is attached, so repeated calls with on set only retune it.
// The last argument of PrintBassError tells which step failed: 0 removing, 1 attaching, 2 setting
// parameters.
bool BassStream::SetNotch(float hz, int on)
{
    if (!on) {
        if (!m_notchFx)
            return true;
        const bool removed = BASS_ChannelRemoveFX(m_deckMixer, m_notchFx);
        // Cleared even when the removal failed, so the next switch-on attaches a fresh effect
        // instead of using the old handle.
        m_notchFx = 0;
        if (!removed)
            PrintBassError(QStringLiteral("SetNotch"), kPositionSource, 0);
        return removed;
    }
    if (!m_notchFx) {
        m_notchFx = BASS_ChannelSetFX(m_deckMixer, BASS_FX_BFX_BQF, kNotchPriority);
        if (!m_notchFx) {
            PrintBassError(QStringLiteral("SetNotch"), kPositionSource, 1);
            return false;
        }
    }
    BASS_BFX_BQF params {};
    params.lFilter = kNotchFilterType;
    params.fCenter = hz;
    params.fGain = 0.0f;
    params.fBandwidth = 0.0f;
    params.fQ = 0.7f;
    params.fS = 0.0f;
    params.lChannel = BASS_BFX_CHANALL;
    // On failure the effect stays attached and its handle is kept, so the next call tries the
    // parameters again.
    if (!BASS_FXSetParameters(m_notchFx, &params)) {
        PrintBassError(QStringLiteral("SetNotch"), kPositionSource, 2);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- beat list

bool BassStream::isSteady() const
{
    // Decks 1 to 4 read their own setting from a zero-based array; any other deck number counts as
    // linear and never indexes it.
    const int mode = m_deckNumber >= 1 && m_deckNumber <= 4
        ? dj::global_settings.general.get().bpmType[size_t(m_deckNumber - 1)]
        : int(dj::cfg_gen::BPM_LINEAR);
    return mode == dj::cfg_gen::BPM_LINEAR && !dj::global_settings.engineVariableTempo.load();
}

double BassStream::getOffset(double seconds, const QList<dj::BeatInfo>& beats, double beatSeconds, double tolerance)
{
    return beatgrid::beatOffset(seconds, beats, beatSeconds, tolerance);
}

double BassStream::getLength(double seconds, const QList<dj::BeatInfo>& beats, double beatSeconds, double tolerance,
    double& count, double phase)
{
    return beatgrid::lengthToBeats(seconds, beats, beatSeconds, tolerance, count, phase);
}

// Shifts the beats and applies the factor through beatgrid::rebuild, then stores and reports the
// result. A shift that would put the first beat before 0, or at or past the end of the track, is
// refused whole.
void BassStream::recomputeBeatsList(double shiftValue, double factor)
{
    dj::AUDIOBPMResults& r = m_track.bpmResults;
    if (m_track.media.path.isEmpty() || r.beats.isEmpty() || !std::isfinite(shiftValue) || !std::isfinite(factor))
        return;
    const double zoom = beatgrid::kZoomValues[size_t(std::clamp(m_zoomLevel, 0, 7))];
    // The shift shrinks or grows with the zoom level relative to the first entry: where the ratio
    // is 0.5, a shift of 0.02 becomes 0.01.
    const double step = shiftValue * (zoom / beatgrid::kZoomValues[0]);
    const double first = r.firstBeat + step;
    if (!(first >= 0.0) || first >= m_track.media.length)
        return;
    // Read once, so that rebuild and setBeats work from the same answer even if the setting
    // changes in between.
    const bool steady = isSteady();
    int downbeat = r.downbeat;
    const QList<BeatInfo> rebuilt = beatgrid::rebuild(r.beats, downbeat, r.bpm, step, factor, steady);
    r.downbeat = downbeat;
    r.setBeats(rebuilt, !steady);
    r.path = m_track.media.path;
    report(AUDIO_BPM_RESULTS, QVariant::fromValue(r));
    updateBeatInfo();
}

// Changes only the downbeat index; the beat positions stay where they are. A negative n moves it
// back.
void BassStream::moveDownbeat(int n)
{
    if (m_track.media.path.isEmpty() || m_track.bpmResults.beats.isEmpty())
        return;
    m_track.bpmResults.downbeat += n;
    m_track.bpmResults.path = m_track.media.path;
    report(AUDIO_BPM_RESULTS, QVariant::fromValue(m_track.bpmResults));
    updateBeatInfo();
}

void BassStream::installAutomixBeatsTrigger(int beats)
{
    const double bpm = getOriginalBPM();
    // Converts beats to seconds: 32 beats at 128 BPM give 15 s. With no tempo known, no trigger is
    // installed.
    if (bpm > 0.0)
        installAutomixTrigger(beats * 60.0 / bpm);
}

} // namespace dj::audio
