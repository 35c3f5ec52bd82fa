// The deck's loop and slicer window, fitted to the beat grid and handed to the scratcher by
// pointer; slip mode. Every write to an interval takes its lock: the scratcher reads it on
// the audio thread (only ever trying the lock).
#include "audio/deck/BassStream.h"

#include "audio/deck/BeatGrid.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "core/ConstantsTables.h"

#include <cmath>

namespace dj::audio {

namespace {
// The slicer window is cut into this many equal slices: a window of 8 beats has slices of one
// beat, one of 4 beats has slices of half a beat.
constexpr int kSlices = 8;
constexpr double kMinSlicerBeats = 1.0;
constexpr double kMaxSlicerBeats = 32.0;
constexpr int kSlicerTab = 2;
// A seek this close before the loop start still counts as inside the loop.
constexpr double kLoopSeekSlackFrames = 2.0;

dj::AUDIOLoop emptySlicerWindow()
{
    return dj::AUDIOLoop {};
}
} // namespace

// The value -1 marks a point that is not set, which the tests on start and end rely on. This only
// clears the data: to end a running loop it also has to be taken off the proxy.
void BassStream::resetInterval(LoopInterval& interval)
{
    std::lock_guard lock(interval.mutex);
    interval.start = interval.end = interval.jumpPoint = -1;
    interval.overshoot = interval.earlyWrap = 0;
    interval.type = LOOP_TYPE_NONE;
}

// Both ends are read under one lock, so the pair belongs together even if another thread is
// changing the loop.
QPair<int64_t, int64_t> BassStream::loopFrames()
{
    std::lock_guard lock(m_loop.mutex);
    return {m_loop.start, m_loop.end};
}

// The length is stored in any valid case, clamped to its limits. The result is that of
// setSlicerLength, so false may just mean that no slicer is running.
bool BassStream::SetLoopLengthInBeats(double beats)
{
    if (!(beats > 0.0) || !std::isfinite(beats))
        return false;
    m_loopLength.value = std::clamp(beats, m_loopLength.minimum, m_loopLength.maximum);
    return setSlicerLength(m_loopLength.value);
}

void BassStream::setLoopLengthToNearestAutoValue()
{
    const double nearest = beatgrid::nearestAutoLoopSize(m_loopLength.value);
    // An unchanged length returns early, which spares a running slicer a needless refit.
    if (nearest == m_loopLength.value)
        return;
    m_loopLength.value = nearest;
    setSlicerLength(nearest);
}

double BassStream::GetLoopStartInSeconds()
{
    const int64_t start = loopFrames().first;
    return start < 0 || !m_proxy.getFileBuffer() ? -1.0 : m_proxy.samples2Seconds(double(start));
}

double BassStream::GetLoopEndInSeconds()
{
    const int64_t end = loopFrames().second;
    return end < 0 || !m_proxy.getFileBuffer() ? -1.0 : m_proxy.samples2Seconds(double(end));
}

double BassStream::GetLoopLengthSeconds()
{
    const auto [start, end] = loopFrames();
    if (start < 0 || end < 0 || !m_proxy.getFileBuffer())
        return 0.0;
    return m_proxy.samples2Seconds(double(end - start));
}

// The floor of 40 BPM avoids a division by zero when the tempo is unknown: a BPM of 0 gives 1.5 s,
// while 120 gives 0.5 s.
double BassStream::GetBeatIntervalInSeconds() const
{
    return 60.0 / std::max(40.0, getOriginalBPM());
}

// Puts the start at the play position but does not start the loop; that happens when SetLoopEnd
// hands the interval to the proxy.
bool BassStream::SetLoopStart(bool fit)
{
    {
        std::lock_guard lock(m_loop.mutex);
        m_loop.start = m_proxy.getPosition().first;
        m_loop.earlyWrap = 0;
    }
    if (fit)
        resizeLoopToBeats(m_loop);
    return true;
}

bool BassStream::SetLoopStart(double seconds, bool fit)
{
    if (!m_proxy.getFileBuffer() || !(seconds >= 0.0) || !std::isfinite(seconds))
        return false;
    {
        std::lock_guard lock(m_loop.mutex);
        m_loop.start = secondsToFrames(seconds);
        m_loop.earlyWrap = 0;
    }
    if (fit)
        resizeLoopToBeats(m_loop);
    return true;
}

bool BassStream::SetLoopEnd(bool fit, LoopTypeEnum type)
{
    if (!isTrackLoaded())
        return false;
    // Whether the end may be overshot follows from snapping being on, as in the slicer methods.
    return SetLoopEnd(m_proxy.samples2Seconds(double(m_proxy.getPosition().first)), fit, m_snapSize > 0.0, type);
}

bool BassStream::SetLoopEnd(double seconds, bool fit, bool overshoot, LoopTypeEnum type)
{
    if (!m_proxy.getFileBuffer() || !isTrackLoaded() || !std::isfinite(seconds))
        return false;
    // Held across the change, the fitting and a possible rollback, so the scratcher cannot pick up
    // a refused end. resizeLoopToBeats locks the same mutex again, so it has to be one that a
    // thread may take twice.
    std::unique_lock lock(m_loop.mutex);
    // A refused end must not reach the scratcher, which may hold this interval already:
    // the previous end stays.
    const int64_t previousEnd = m_loop.end;
    const uint8_t previousOvershoot = m_loop.overshoot;
    const int previousType = m_loop.type;
    m_loop.end = secondsToFrames(seconds);
    m_loop.overshoot = overshoot ? 1 : 0;
    // Type 4 leaves the current type as it stands.
    if (type != 4)
        m_loop.type = type;
    if (fit)
        resizeLoopToBeats(m_loop);
    // For a waiting jump the end is the jump point and the start is the cue, so the start may well
    // come later: playing at 20 s with a cue at 60 s gives an end near 20 s. Other loops need
    // start before end, and a start must be set in every case.
    const bool jump = m_loop.type == LOOP_TYPE_QUANTIZED_JUMP || m_loop.type == LOOP_TYPE_QUANTIZED_HOT_CUE_LOOP;
    if (m_loop.start < 0 || (!jump && m_loop.start >= m_loop.end)) {
        m_loop.end = previousEnd;
        m_loop.overshoot = previousOvershoot;
        m_loop.type = previousType;
        return false;
    }
    lock.unlock();
    // Has to come before setLoop: it takes the loop off the proxy when a slicer is running and
    // would otherwise remove the new one.
    turnOffSlicer();
    // The proxy gets a pointer to m_loop, so later writes to it act on the running loop.
    m_proxy.setLoop(&m_loop);
    m_proxy.setFastBufferStart(loopFrames().first, FastBufferID_enum(0));
    return true;
}

// Moves the set ends onto the grid, the start first because the end is measured against it. Within
// the beat list the real beats count; before the first and after the last beat an even grid
// computed from the BPM takes over. Without beats, tempo or snap size nothing changes.
void BassStream::resizeLoopToBeats(LoopInterval& interval)
{
    const GridSnapshot& g = grid();
    if (!m_proxy.getFileBuffer() || !(m_snapSize > 0.0) || g.beats.isEmpty() || g.bpm == 0.0)
        return;
    const int rate = m_proxy.getAudioRate();
    const double first = g.firstBeat * rate;
    const double step = 60.0 / g.bpm * rate * m_snapSize;
    // Cut to whole frames like the ends of the interval, so a loop placed exactly on the first or
    // last beat still counts as inside the list.
    const auto listStart = double(int64_t(g.beats.first().position * rate));
    const auto listEnd = double(int64_t(g.beats.last().position * rate));
    std::lock_guard lock(interval.mutex);
    int index = 0;
    // An end that is still -1 is passed over, so a lone start can be fitted before the loop is
    // closed.
    if (interval.start != -1) {
        int64_t s = interval.start;
        if (double(s) < listStart || double(s) > listEnd) {
            interval.start = beatgrid::snapToNominalGrid(s, first, step, false);
            interval.earlyWrap = 0;
        } else if (beatgrid::placeOnBeatList(g.beats, rate, m_snapSize, index, s)) {
            interval.start = s;
            interval.earlyWrap = 0;
        }
    }
    if (interval.end != -1) {
        int64_t e = interval.end;
        if (double(e) < listStart || double(e) > listEnd) {
            // Rounds to the nearest step, with a tenth of a step added in favour of the later one.
            // With a step of 22050 and the first beat at 0, an end at 31000 is 1.41 steps; 1.41 +
            // 0.1 + 0.5 truncates to 2, giving 44100, where plain rounding would give 22050.
            // Before the first beat the half is subtracted because trunc goes towards zero.
            double q = (step / 10.0 + double(e) - first) / step;
            q += double(e) < first ? -0.5 : 0.5;
            const auto snapped = int64_t(std::trunc(q) * step + first);
            // With no start there is no length to protect. With the start at 44100, a step of
            // 22050 and an end snapped to 44100 as well, the end becomes 66150.
            if (interval.start == -1)
                interval.end = snapped;
            else if (double(snapped - interval.start) < step)
                interval.end = int64_t(double(interval.start) + step); // at least one snap step
            else
                interval.end = snapped;
        } else if (beatgrid::placeOnBeatList(g.beats, rate, m_snapSize, index, e)) {
            interval.end = e;
        }
    }
}

// False while the slicer is on, even though the slicer may have a loop set on the same proxy.
bool BassStream::isLooping() const
{
    return isTrackLoaded() && !isSlicing() && m_proxy.getPositionStruct()->loop.load() != nullptr;
}

bool BassStream::removeLoop(bool restoreSlip)
{
    if (!isTrackLoaded())
        return false;
    // The proxy lets go of the loop before the data is reset below. It also has to happen before
    // the slip restore, since restoreSlipPosition can itself call removeLoop for a waiting jump.
    if (m_proxy.getPositionStruct()->loop.load()) {
        m_proxy.removeLoop();
        m_loopLength.text.clear();
        if (restoreSlip)
            restoreSlipPosition();
    }
    turnOffSlicer();
    // Runs even when no loop was active, which drops a start that was set without an end.
    resetInterval(m_loop);
    if (m_loopInMove)
        setLoopInMove(false);
    if (m_loopOutMove)
        setLoopOutMove(false);
    if (m_bpmWithLoopSize) {
        // -1 tells listeners that the BPM no longer follows the loop size, the same value
        // sendBPMwithLoopSize sends when switched off.
        report(AUDIO_BPM_WITH_LOOP_SIZE, -1.0);
        m_bpmWithLoopSize = false;
    }
    return true;
}

void BassStream::breakLoopIfSeekOutOfRange(double x, bool restoreSlip)
{
    if (!isTrackLoaded() || !m_proxy.getPositionStruct()->loop.load()) {
        // Nothing runs: only a start placed for a coming loop is dropped.
        removeLoop(false);
        return;
    }
    if (isSlicing()) {
        removeLoop(true); // any seek ends the slicer
        return;
    }
    const double s = GetLoopStartInSeconds();
    const double len = GetLoopLengthSeconds();
    // The slack absorbs rounding between seconds and frames. With the start at 10 s and 44100 Hz,
    // a seek to 9.99998 s is 0.9 frames early and keeps the loop. The end itself still counts as
    // inside.
    const bool before = x < s && std::abs(x - s) * m_proxy.getAudioRate() > kLoopSeekSlackFrames;
    if (before || x > s + len) {
        removeLoop(restoreSlip);
        sendLoopInfo(dj::UIActionEnum(0));
    }
}

void BassStream::sendLoopInfo(dj::UIActionEnum action)
{
    using A = dj::UIActionEnum;
    dj::AUDIOLoop record;
    record.beats = m_loopLength.value;
    record.loopRoll = action == A::loop_roll;
    record.loopInEdit = action == A::loop_in_move || action == A::loop_in;
    record.loopInMove = m_loopInMove;
    record.loopOutMove = m_loopOutMove;
    // The loop actions listed replace an armed saved cue loop, so it is disarmed; any other action
    // only sends the record.
    switch (action) {
    case A::loop:
    case A::loop_in:
    case A::loop_out:
    case A::loop_select:
    case A::loop_roll:
    case A::loop_in_move:
    case A::loop_out_move:
    case A::loop_toggle:
        if (m_activeSavedCueLoop != -1)
            setActiveSavedCueLoop(m_activeSavedCueLoop); // selecting it again clears it
        break;
    default:
        break;
    }
    // During slicing m_loop describes the chosen slices, so start and length keep their defaults
    // here and sendSlicerWindow reports the window instead.
    if (!isSlicing()) {
        record.start = GetLoopStartInSeconds();
        record.length = GetLoopLengthSeconds();
        int type = 0;
        {
            std::lock_guard lock(m_loop.mutex);
            type = m_loop.type;
        }
        record.cueLoop = type == LOOP_TYPE_HOT_CUE_LOOP || type == LOOP_TYPE_QUANTIZED_HOT_CUE_LOOP;
        // A loop of any type that begins exactly on a cue counts as a cue loop too. The check for
        // a start of at least 0 keeps the -1 of a missing loop from matching.
        for (const dj::AudioCue& cue : m_cueMap)
            record.cueLoop = record.cueLoop || (record.start >= 0.0 && cue.position == record.start);
    }
    report(AUDIO_LOOP_INFO, QVariant::fromValue(record));
    if (record.beats > 0.0)
        report(AUDIO_SLICER_LENGTH, record.beats);
}

void BassStream::setLoopInMove(bool on)
{
    m_loopInMove = on;
    report(AUDIO_LOOP_IN_MOVE, on);
}

void BassStream::setLoopOutMove(bool on)
{
    m_loopOutMove = on;
    report(AUDIO_LOOP_OUT_MOVE, on);
}

void BassStream::sendBPMwithLoopSize(bool on)
{
    double value = -1.0;
    if (on) {
        const double len = GetLoopLengthSeconds();
        const double track = getOriginalBPM();
        value = track;
        if (len != 0.0) {
            // Takes the loop as a single beat: 0.5 s gives 120 BPM, while 2 s gives 30, which then
            // goes through adaptBPMtoRange.
            const double v = adaptBPMtoRange(60.0 / len);
            // Differences of up to 0.1 BPM are put down to rounding: 120.05 against a track at 120
            // is reported as 120.
            value = std::abs(v - track) > 0.1 ? v : track;
        }
    }
    m_bpmWithLoopSize = on;
    report(AUDIO_BPM_WITH_LOOP_SIZE, value);
}

// ---------------------------------------------------------------- slicer

double BassStream::sliceSeconds() const
{
    // Eight beats at 120 BPM make slices of 8 / 8 * 0.5 = 0.5 s.
    return m_loopLength.value / kSlices * GetBeatIntervalInSeconds();
}

// Start and length describe the first slice, not the whole window, because m_slicer ends one slice
// after its start. With no slicer running the empty record goes out instead.
void BassStream::sendSlicerWindow()
{
    dj::AUDIOLoop record = emptySlicerWindow();
    if (isSlicing()) {
        std::lock_guard lock(m_slicer.mutex);
        record.start = m_proxy.samples2Seconds(double(m_slicer.start));
        record.length = m_proxy.samples2Seconds(double(m_slicer.end - m_slicer.start));
        record.beats = m_loopLength.value / kSlices;
    }
    report(AUDIO_PROPERTY_132, QVariant::fromValue(record));
}

QPair<int64_t, int64_t> BassStream::fitSlicerWindow(double beats)
{
    // Done before the end is set, since the fitting can move the start and the end must lie
    // exactly one slice behind the moved start.
    resizeLoopToBeats(m_slicer);
    // Eight beats at 120 BPM and 44100 Hz give 22050 frames per slice.
    const auto sliceFrames = int64_t(m_proxy.seconds2Samples(beats / kSlices * GetBeatIntervalInSeconds()));
    std::lock_guard lock(m_slicer.mutex);
    m_slicer.end = m_slicer.start + sliceFrames;
    m_slicer.overshoot = m_snapSize > 0.0;
    return {m_slicer.start, sliceFrames};
}

// Uses m_loop for the whole window while m_slicer keeps the first slice. With a start at 0 and
// slices of 22050 frames the loop ends at 8 * 22050 = 176400.
void BassStream::loopWholeSlicerSpan(int64_t start, int64_t sliceFrames)
{
    {
        std::lock_guard lock(m_loop.mutex);
        m_loop.start = start;
        m_loop.earlyWrap = 1;
        m_loop.end = start + kSlices * sliceFrames;
        m_loop.overshoot = m_snapSize > 0.0;
        m_loop.type = 1;
    }
    m_proxy.setLoop(&m_loop);
}

// Refuses lengths outside 1 to 32 beats, NaN included, and does nothing without a running slicer,
// so callers can use it unconditionally. The report carries m_loopLength, which therefore has to
// be set beforehand.
bool BassStream::setSlicerLength(double n)
{
    if (!(n >= kMinSlicerBeats && n <= kMaxSlicerBeats) || !isSlicing())
        return false;
    report(AUDIO_SLICER_LENGTH, m_loopLength.value);
    const auto [start, sliceFrames] = fitSlicerWindow(n);
    // Selected slices keep their loop. With none selected, the fixed slicer loops its whole
    // window, while the other kind lets playback run on.
    if (m_selectedSlices.isEmpty()) {
        if (m_fixedSlicer)
            loopWholeSlicerSpan(start, sliceFrames);
        else
            m_proxy.removeLoop();
    }
    sendSlicerWindow();
    return true;
}

// Returns at once when no slicer runs, so SetLoopEnd and removeLoop can call it every time. The
// window is reported last, after the interval has been reset.
void BassStream::turnOffSlicer()
{
    if (!isSlicing())
        return;
    m_proxy.removeLoop();
    resetInterval(m_slicer);
    // The pads of a slicer that is gone hold no slice.
    if (!m_selectedSlices.isEmpty()) {
        m_selectedSlices.clear();
        sendSelectedSlices();
    }
    sendSlicerWindow();
}

void BassStream::sendSelectedSlices()
{
    report(AUDIO_LOOP_SLICER, QVariant::fromValue(AUDIOSlicer {m_selectedSlices}));
}

bool BassStream::toggleLoopSlicer(double n, bool fixed)
{
    if (!std::isfinite(n))
        return false;
    m_fixedSlicer = fixed;
    if (n >= 0.0 && m_loopLength.value < kMinSlicerBeats)
        n = kMinSlicerBeats;
    else if (m_loopLength.value > kMaxSlicerBeats)
        n = kMaxSlicerBeats;
    else if (n > 0.0)
        n = std::clamp(n, kMinSlicerBeats, kMaxSlicerBeats);
    if (!isTrackLoaded()) {
        sendSlicerWindow();
        return false;
    }
    // Starts the slicer or gives it a new length. Asking again for the current length falls
    // through: with 8 beats running, another 8 switches a slicer off unless the fixed kind is
    // asked for, while 4 refits it.
    if (n > 0.0 && (!isSlicing() || n != m_loopLength.value)) {
        // The old loop has to go first, because the slicer uses m_loop for its own loops.
        if (isLooping()) {
            removeLoop(true);
            sendLoopInfo(dj::UIActionEnum(0));
        }
        // Set before setSlicerLength, which reports this value.
        m_loopLength.value = n;
        {
            std::lock_guard lock(m_slicer.mutex);
            // The window begins at the play position; fitSlicerWindow then moves it onto the grid.
            m_slicer.start = m_proxy.getPosition().first;
            m_slicer.earlyWrap = 1;
        }
        setSlicerLength(n);
        report(AUDIO_SLICER_LENGTH, n);
        const auto [start, sliceFrames] = fitSlicerWindow(n);
        {
            std::lock_guard lock(m_slicer.mutex);
            m_slicer.type = 2;
        }
        if (fixed)
            loopWholeSlicerSpan(start, sliceFrames);
        if (m_trackAreaTab != kSlicerTab)
            setCurrentSelectedTabInTrackArea(kSlicerTab, false);
        sendSlicerWindow();
        return true;
    }
    // Asking for the fixed slicer again at the same length only refits it and does not switch it
    // off.
    if (fixed)
        return setSlicerLength(n);
    // Switching off clears both intervals, the proxy's loop and the selection before anything is
    // reported. The false returned means that the slicer is now off.
    resetInterval(m_slicer);
    m_proxy.removeLoop();
    m_selectedSlices.clear();
    resetInterval(m_loop);
    sendSelectedSlices();
    sendSlicerWindow();
    return false;
}

void BassStream::updateFirstSlicePosition()
{
    if (!isSlicing())
        return;
    const int64_t p = m_proxy.getPosition().first;
    std::lock_guard lock(m_slicer.mutex);
    const int64_t span = kSlices * (m_slicer.end - m_slicer.start);
    // A span of 0 would divide by zero below. A play position still inside the window, or before
    // it, leaves the window where it is.
    if (span <= 0 || p < m_slicer.start + span)
        return;
    // Moves by whole windows so that the slices stay on the same grid. With a start at 0, a span
    // of 176400 and playback at 400000 the quotient is 2, so the window moves to 352800.
    const int64_t advance = span * ((p - m_slicer.start) / span);
    m_slicer.start += advance;
    m_slicer.end += advance;
    m_slicer.overshoot = m_snapSize > 0.0;
    m_slicer.type = 1;
    m_slicer.earlyWrap = 1;
}

bool BassStream::loopOnSlice(bool on, int slice)
{
    if (!isTrackLoaded() || slice < 1 || slice > kSlices || !isSlicing()) {
        // The unchanged selection is sent again so that a refused pad press does not leave
        // listeners with a wrong display.
        sendSelectedSlices();
        return false;
    }
    // The free slicer's window first catches up with playback, so the slice is taken from the
    // current window; the fixed one stays in place.
    if (!m_fixedSlicer)
        updateFirstSlicePosition();
    // Each slice is kept once, however often its pad is pressed.
    if (on && !m_selectedSlices.contains(slice))
        m_selectedSlices.append(slice);
    else if (!on)
        m_selectedSlices.removeAll(slice);
    int64_t windowStart = 0;
    {
        std::lock_guard lock(m_slicer.mutex);
        windowStart = m_slicer.start;
    }
    const double f = sliceSeconds();
    const double rate = m_proxy.getAudioRate();
    if (!m_selectedSlices.isEmpty()) {
        // The loop runs from the lowest to the highest selected slice and includes unselected ones
        // in between. With slices 3 and 5 at 0.5 s each and 44100 Hz it covers 1.0 to 2.5 s,
        // frames 44100 to 110250 after the window start.
        const auto [lo, hi] = std::minmax_element(m_selectedSlices.cbegin(), m_selectedSlices.cend());
        {
            std::lock_guard lock(m_loop.mutex);
            m_loop.start = windowStart + int64_t((*lo - 1) * f * rate);
            m_loop.earlyWrap = 1;
            m_loop.end = windowStart + int64_t(*hi * f * rate);
            m_loop.overshoot = m_snapSize > 0.0;
            m_loop.type = 2;
        }
        m_proxy.setLoop(&m_loop);
    } else {
        // With the last slice released the fixed slicer goes back to looping its whole window,
        // while the free one ends the loop.
        if (m_fixedSlicer) {
            loopWholeSlicerSpan(windowStart, int64_t(f * rate));
        } else {
            m_proxy.removeLoop();
            resetInterval(m_loop);
        }
        m_proxy.restoreSlipPosition(false);
    }
    sendSelectedSlices();
    return on;
}

bool BassStream::loopOnSlice(dj::control_value value)
{
    // Checked first because converting NaN or infinity to an integer is undefined.
    if (!std::isfinite(value.number))
        return false;
    const int slice = int(value.number);
    // A temporary control holds the slice only while pressed; any other control toggles it
    // according to the current selection.
    const bool on = value.temporary ? value.pressed : !m_selectedSlices.contains(slice);
    return loopOnSlice(on, slice);
}

// ---------------------------------------------------------------- slip

void BassStream::setSlipMode(bool on)
{
    // Switching on saves the position to return to. Switching off moves the slicer window up to
    // the play position but does not itself jump back.
    if (on)
        saveSlipPosition();
    else if (m_slipMode)
        updateFirstSlicePosition();
    m_slipMode = on;
    setSlicerLength(m_loopLength.value);
    report(AUDIO_SLIP_MODE, on);
}

bool BassStream::saveSlipPosition()
{
    if (!isTrackLoaded())
        return false;
    m_proxy.saveSlipPosition();
    return true;
}

// With slip mode off there is nothing to restore, and the result is still true; false means that
// no track is loaded.
bool BassStream::restoreSlipPosition()
{
    if (!isTrackLoaded())
        return false;
    if (!m_slipMode)
        return true;
    int type = 0;
    {
        std::lock_guard lock(m_loop.mutex);
        type = m_loop.type;
    }
    // A waiting jump is cancelled first, since otherwise it could still fire from the restored
    // position.
    if (isLooping() && (type == LOOP_TYPE_QUANTIZED_JUMP || type == LOOP_TYPE_QUANTIZED_HOT_CUE_LOOP)) {
        removeLoop(true);
        sendLoopInfo(dj::UIActionEnum(0));
    }
    m_proxy.restoreSlipPosition(false);
    return true;
}

// Ignores m_slipMode, unlike restoreSlipPosition.
bool BassStream::forceRestoreSlipPosition()
{
    if (!isTrackLoaded())
        return false;
    m_proxy.restoreSlipPosition(true);
    return true;
}

void BassStream::setSlipCoolDownValue(int value)
{
    // The value is an index into the cool-down table, not a number of beats. An index outside the
    // table or equal to the current one is ignored without a report.
    if (value < 0 || value >= int(dj::slipCoolDownTable.size()) || value == m_slipCoolDown)
        return;
    m_slipCoolDown = value;
    // Both scratchers get the same number of beats, so the cool-down is the same whichever one is
    // in use.
    m_playScratcher.setSlipCoolDownValue(float(dj::slipCoolDownTable[size_t(value)].beats));
    m_recordScratcher.setSlipCoolDownValue(float(dj::slipCoolDownTable[size_t(value)].beats));
    report(AUDIO_SLIP_COOLDOWN_VALUE, value);
}

} // namespace dj::audio
