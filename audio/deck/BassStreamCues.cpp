// The deck's cue points: the main cue (0), hot cues (1 and up), hot-cue loops and saved
// cue loops; setting with beat snapping, jumps (at once or on the next beat of the cue's
// grid) and the start cue after a load.
#include "audio/deck/BassStream.h"

#include "audio/deck/BeatGrid.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"

#include <cmath>

namespace dj::audio {

namespace {
// Only the cue number is filled in. Callers pass -1 to announce that no saved cue loop is armed
// any more.
dj::AUDIOLoop emptySavedLoop(int cueNumber)
{
    dj::AUDIOLoop loop;
    loop.cueNumber = cueNumber;
    return loop;
}
} // namespace

// Cue 0 and every number above 8 take the default, so they share red with cue 4.
int BassStream::defaultCueColor(int n)
{
    switch (n) {
    case 1: return PAD_BLUE;
    case 2: return PAD_YELLOW;
    case 3: return PAD_GREEN;
    case 4: return PAD_RED;
    case 5: return PAD_LIME;
    case 6: return PAD_ORANGE;
    case 7: return PAD_CYAN;
    case 8: return PAD_WHITE;
    default: return PAD_RED;
    }
}

// The result is read back from the map, so when the other overload refuses the position the caller
// gets the older cue with this number, or a default cue if there was none.
dj::AudioCue BassStream::setCue(int n)
{
    if (n < 0 || !m_proxy.getFileBuffer())
        return {};
    const double c = getOriginalSecPosition(false).second;
    const QList<BeatInfo>& beats = grid().beats;
    // Snapping to the beat list needs at least two beats and a position between the first and the
    // last. Otherwise the raw play position goes on with snap set, which then takes effect only
    // for a grid of a single beat.
    if (beats.size() >= 2 && beats.first().position <= c && c <= beats.last().position)
        setCue(n, beatgrid::snapToGrid(c, beats, m_snapSize), true);
    else
        setCue(n, m_proxy.getPosition().second / m_proxy.getAudioRate(), true);
    return m_cueMap.value(n);
}

// Replaces cue n as a whole: name, loop length and saved-loop flag are carried over from an
// existing cue, while position, colour and path are set afresh. The new cue also becomes the
// active one.
void BassStream::setCue(int n, double seconds, bool snap)
{
    // The finite test is needed because NaN would pass the range check further down: both of its
    // comparisons are false for NaN.
    if (n < 0 || !m_proxy.getFileBuffer() || !std::isfinite(seconds))
        return;
    dj::AudioCue cue;
    if (const auto it = m_cueMap.constFind(n); it != m_cueMap.cend()) {
        cue.name = it->name;
        cue.loopLength = it->loopLength;
        cue.savedLoop = it->savedLoop;
    } else {
        cue.name = QStringLiteral("Cue %1").arg(n);
    }
    const int rate = m_proxy.getAudioRate();
    // The main cue is left out, so it stays at the requested position even while a loop runs.
    if (n != 0 && isLooping()) {
        // A hot cue set inside a running loop becomes a hot-cue loop.
        cue.loopLength = float(GetLoopLengthBeats());
        // The loop start replaces the requested time. With a start at frame 441000 and a rate of
        // 44100 the cue lands at 10.0 s, and snapping is switched off since it could pull the cue
        // away from the loop start.
        seconds = double(loopFrames().first) / rate;
        snap = false;
    }
    if (seconds < 0.0 || seconds > m_proxy.getLengthInSeconds())
        return; // never a cue outside the track
    cue.number = n;
    cue.color = defaultCueColor(n);
    cue.positionFrames = secondsToFrames(seconds);
    const GridSnapshot& g = grid();
    // A single beat gives no list to place the cue on, so the even grid computed from the BPM is
    // used. The seconds are then derived again from the snapped frames to keep position and
    // positionFrames in agreement.
    if (snap && g.beats.size() == 1 && m_snapSize > 0.0 && g.bpm != 0.0) {
        cue.positionFrames = snapPositionInBytesToBeatSnapSize(cue.positionFrames, false).first;
        seconds = double(cue.positionFrames) / rate;
    }
    cue.position = seconds;
    cue.path = m_proxy.getFile();
    m_cueMap.insert(n, cue);
    // Cues 1 to 9 own the fast buffers 11 to 19, and storeCue keeps to the same mapping. Buffer 0
    // belongs to the loop start, see SetLoopEnd.
    if (n >= 1 && n <= 9)
        m_proxy.setFastBufferStart(cue.positionFrames, FastBufferID_enum(n + 10));
    m_activeCue = n;
    // During a scratch the stored return position follows the new main cue, provided the setting
    // is on.
    if (n == 0 && m_scratchActive && dj::global_settings.deck.get().lockCueOnScratch)
        m_scratchReturnPosition = cue.positionFrames;
    report(AUDIO_CUE, QVariant::fromValue(cue));
    reportCueStored(cue);
}

// Takes a finished cue as it is, without snapping, range check or default colour. An old cue with
// the same number goes through eraseCue first, so its armed saved loop is dropped and listeners
// hear of the removal before the new cue arrives. Unlike the overload above, it does not make the
// cue active.
void BassStream::setCue(const dj::AudioCue& cue)
{
    if (cue.number < 0 || !m_proxy.getFileBuffer())
        return;
    eraseCue(cue.number);
    storeCue(cue);
    report(AUDIO_CUE, QVariant::fromValue(cue));
    reportCueStored(cue);
}

void BassStream::reportCueStored(const dj::AudioCue& cue) const
{
    // The position is sent as whole seconds, so 83.7 becomes 83. The upper limit keeps the value
    // inside a 32-bit unsigned integer, as converting a larger or non-finite double would be
    // undefined; such values are sent as 0.
    const bool valid = std::isfinite(cue.position) && cue.position > 0.0 && cue.position < 4.0e9;
    dj::trackUsageEvent(dj::TrackingEvents::cue_stored, static_cast<unsigned char>(m_deckNumber),
        valid ? static_cast<unsigned int>(cue.position) : 0u, QString(), QString::number(cue.number));
}

// Sends no report and leaves the active cue alone; both are up to the caller.
void BassStream::storeCue(const dj::AudioCue& cue)
{
    m_cueMap.insert(cue.number, cue);
    if (cue.number >= 1 && cue.number <= 9)
        m_proxy.setFastBufferStart(cue.positionFrames, FastBufferID_enum(cue.number + 10));
}

// Here 0 stands for the active cue, so the main cue is removed only while it is the active one.
// With no active cue the -1 is turned away by eraseCue.
void BassStream::removeCue(int n)
{
    eraseCue(n == 0 ? m_activeCue : n);
}

void BassStream::eraseCue(int n)
{
    const auto it = m_cueMap.find(n);
    if (n < 0 || it == m_cueMap.end())
        return;
    // The armed loop is cleared before its cue leaves the map, so the index does not keep pointing
    // at a cue that is gone.
    if (m_activeSavedCueLoop == n) {
        m_activeSavedCueLoop = -1;
        report(AUDIO_SAVED_CUE_LOOP, QVariant::fromValue(emptySavedLoop(-1)));
    }
    // Copied because the iterator is dead after the erase, while the report below still needs the
    // whole cue.
    const dj::AudioCue removed = *it;
    m_cueMap.erase(it);
    // The test looks at the type of the running loop, not at which cue started it.
    if (isLooping() && m_loop.type == LOOP_TYPE_HOT_CUE_LOOP) {
        removeLoop(true);
        sendLoopInfo(dj::UIActionEnum(0));
    }
    report(AUDIO_CUE_REMOVED, n);
    report(AUDIO_PROPERTY_5, QVariant::fromValue(removed));
    // The map is ordered by number, so the lowest remaining cue takes over, or -1 when none is
    // left.
    if (m_activeCue == n)
        m_activeCue = m_cueMap.isEmpty() ? -1 : m_cueMap.firstKey();
}

void BassStream::removeAllCues(bool flag)
{
    m_cueMap.clear();
    report(AUDIO_ALL_CUES_REMOVED, flag);
    if (isLooping() && m_loop.type == LOOP_TYPE_HOT_CUE_LOOP) {
        removeLoop(true);
        sendLoopInfo(dj::UIActionEnum(0));
    }
    m_activeCue = -1;
    m_activeSavedCueLoop = -1;
    report(AUDIO_SAVED_CUE_LOOP, QVariant::fromValue(emptySavedLoop(-1)));
}

// The main cue wins whenever it exists, since 0 sorts before the hot cues. An empty map gives -1.
int BassStream::setActiveCueToFirst()
{
    m_activeCue = m_cueMap.isEmpty() ? -1 : m_cueMap.firstKey();
    return m_activeCue;
}

bool BassStream::setCueName(int n, const QString& name)
{
    const auto it = m_cueMap.find(n);
    if (it == m_cueMap.end())
        return false;
    it->name = name;
    report(AUDIO_CUE, QVariant::fromValue(*it));
    return true;
}

bool BassStream::setCueColor(int n, dj::PadColors color)
{
    const auto it = m_cueMap.find(n);
    // PAD_COLOR_COUNT itself is refused as well: valid colours run from 0 to one below it.
    if (it == m_cueMap.end() || color < 0 || color >= PAD_COLOR_COUNT)
        return false;
    it->color = color;
    report(AUDIO_CUE, QVariant::fromValue(*it));
    return true;
}

// A missing cue answers -1.0, a position that setting a cue by seconds refuses to store.
double BassStream::getCuePositionInSeconds(int n) const
{
    const auto it = m_cueMap.constFind(n);
    return it == m_cueMap.cend() ? -1.0 : it->position;
}

// The keys are shifted down by one: hot cue 1 is found under 0 and the main cue under -1. The cue
// inside keeps its real number.
QMap<int, dj::AudioCue> BassStream::getCues(bool withoutMain) const
{
    QMap<int, dj::AudioCue> cues;
    for (const dj::AudioCue& cue : m_cueMap)
        if (!(withoutMain && cue.number == 0))
            cues.insert(cue.number - 1, cue);
    return cues;
}

QPair<bool, float> BassStream::isHotCueLoop(int n) const
{
    const auto it = m_cueMap.constFind(n);
    // Written as a negated comparison so that a NaN length counts as no loop too.
    if (it == m_cueMap.cend() || !(it->loopLength > 0.0f))
        return {false, 0.0f};
    return {true, it->loopLength};
}

bool BassStream::isSavedLoop(int n) const
{
    const auto it = m_cueMap.constFind(n);
    return it != m_cueMap.cend() && it->savedLoop;
}

bool BassStream::setSavedCueLoop(int n, bool on)
{
    const auto it = m_cueMap.find(n);
    // A length of 0 is accepted here although isHotCueLoop does not count it as a loop; negative
    // and NaN lengths are refused.
    if (n == -1 || it == m_cueMap.end() || !(it->loopLength >= 0.0f))
        return false;
    it->savedLoop = on;
    report(AUDIO_CUE, QVariant::fromValue(*it));
    return true;
}

// Works as a toggle. With cue 3 armed, passing 3 disarms it, passing another saved loop such as 5
// moves the arming there, and -1 always disarms. sendLoopInfo relies on this to clear the armed
// loop.
bool BassStream::setActiveSavedCueLoop(int n)
{
    if (n != -1 && !isSavedLoop(n))
        return false;
    const int old = m_activeSavedCueLoop;
    m_activeSavedCueLoop = n == old ? -1 : n;
    dj::AUDIOLoop record = emptySavedLoop(m_activeSavedCueLoop);
    if (n != -1 && n != old) {
        // The index operator cannot insert an empty cue here, because isSavedLoop has already
        // found n in the map.
        const dj::AudioCue& cue = m_cueMap[n];
        record.start = cue.position;
        // Four beats at 120 BPM give 4 * 0.5 = 2 seconds.
        record.length = GetBeatIntervalInSeconds() * cue.loopLength;
    }
    report(AUDIO_SAVED_CUE_LOOP, QVariant::fromValue(record));
    return true;
}

void BassStream::checkForSavedCueLoop(double x)
{
    const int n = m_activeSavedCueLoop;
    if (n < 0)
        return;
    const auto it = m_cueMap.constFind(n);
    if (it == m_cueMap.cend()) {
        m_activeSavedCueLoop = -1;
        return;
    }
    const double s = it->position;
    // The start belongs to the window and the end does not: a cue at 30 s with 4 beats at 120 BPM
    // reacts for 30 <= x < 32.
    if (s <= x && x < s + GetBeatIntervalInSeconds() * it->loopLength) {
        // A loop that is already running is left alone, but the saved loop is disarmed all the
        // same, so it fires at most once per arming.
        if (!isLooping())
            goToCue(n, true);
        m_activeSavedCueLoop = -1;
        report(AUDIO_SAVED_CUE_LOOP, QVariant::fromValue(emptySavedLoop(-1)));
    }
}

// True means the jump was carried out now. False means either that the cue does not exist or that
// the jump has been set up and is still waiting, so it cannot be read as a plain failure.
bool BassStream::goToCue(int n, bool immediate)
{
    const auto it = m_cueMap.constFind(n);
    if (it == m_cueMap.cend())
        return false;
    m_activeCue = n;
    report(AUDIO_PROPERTY_69, n);
    const dj::AudioCue cue = *it;
    const double len = cue.loopLength;
    const bool playing = m_proxy.isPlaying();
    if (!m_deckQuantization || !playing || immediate) {
        // For a saved loop the play position stays where it is and only the loop is laid around
        // it.
        if (!cue.savedLoop)
            setBytesPosition(cue.positionFrames, false, !(m_slipMode && playing));
        if (len > 0.0) {
            // The start has to be set before the end, because SetLoopEnd refuses an interval whose
            // start is missing or not before the end. Fitting is off for both, so the loop begins
            // exactly on the cue.
            SetLoopStart(cue.position, false);
            SetLoopEnd(cue.position + GetBeatIntervalInSeconds() * len, false, true, LOOP_TYPE_HOT_CUE_LOOP);
            SetLoopLengthInBeats(len);
            sendLoopInfo(dj::UIActionEnum(0));
        }
        return true;
    }
    // Quantized: the jump waits for the next point a whole number of beats from the cue.
    double c = getSecPosition();
    if (isLooping()) {
        // A jump already waiting for this same cue is kept and only timed again; any other loop is
        // removed first.
        const bool jumpToThisCue = (m_loop.type == LOOP_TYPE_QUANTIZED_JUMP
                                       || m_loop.type == LOOP_TYPE_QUANTIZED_HOT_CUE_LOOP)
            && loopFrames().first == cue.positionFrames;
        if (!jumpToThisCue) {
            removeLoop(true);
            sendLoopInfo(dj::UIActionEnum(0));
        }
        c = getOriginalSecPosition(true).second;
    }
    const double s = cue.position;
    SetLoopStart(s, false);
    const double L = GetBeatIntervalInSeconds();
    // The part of a beat that has passed since the last point on the cue's grid. fmod takes the
    // sign of c - s, so a position before the cue needs one beat added.
    double e = std::fmod(c - s, L);
    if (e < 0.0)
        e += L;
    // With the cue at 10, a beat of 0.5 and c at 11.2, e is 0.2 and t becomes 10 + 3 * 0.5 = 11.5.
    // If rounding pushes the quotient just above 3, t comes out as 12.0, more than a beat ahead,
    // and the next line takes it back to 11.5.
    const double t = s + std::ceil((L - e + c - s) / L) * L;
    const double h = t - c > L ? t - L : t;
    if (len > 0.0) {
        {
            // The jump point must be in place before SetLoopEnd hands the interval over, and the
            // audio thread may be reading it already, hence the lock.
            std::lock_guard lock(m_loop.mutex);
            m_loop.jumpPoint = secondsToFrames(h);
        }
        SetLoopEnd(s + L * len, false, true, LOOP_TYPE_QUANTIZED_HOT_CUE_LOOP);
        SetLoopLengthInBeats(len);
        sendLoopInfo(dj::UIActionEnum(0));
    } else {
        // Without a loop length the waiting jump is itself an interval: it starts at the cue and
        // ends at the jump point, which may lie before the cue.
        SetLoopEnd(h, false, true, LOOP_TYPE_QUANTIZED_JUMP);
    }
    return false;
}

// Compares exact frames; one frame beside the cue is already a no.
bool BassStream::posIsAtCue(int n) const
{
    const auto it = m_cueMap.constFind(n);
    return it != m_cueMap.cend() && m_proxy.getPosition().first == it->positionFrames;
}

void BassStream::sendAllCues()
{
    for (const dj::AudioCue& cue : m_cueMap)
        report(AUDIO_CUE, QVariant::fromValue(cue));
}

bool BassStream::goToStartCue()
{
    if (!isTrackLoaded() || m_proxy.isPlaying())
        return false;
    return checkSetAndGoToStartCue(m_track);
}

bool BassStream::checkSetAndGoToStartCue(dj::AUDIOTrackInfo& info)
{
    // Keys are in ascending order, so a first key above 0 shows that the main cue is missing. It
    // is then placed on the first beat, or at 0 if that beat lies before the track, unsnapped.
    if (m_cueMap.isEmpty() || m_cueMap.firstKey() > 0)
        setCue(0, std::max(info.bpmResults.firstBeat, 0.0), false);
    if (m_proxy.isPlaying())
        return true;
    if (m_loadedByAutomix && dj::global_settings.general.get().useIntroOutro
        && m_cueMap.contains(CUE_FIRST_SECTION)) {
        // The flag works once: this load starts at 0, and the next one uses the automix in point
        // again.
        if (m_automixFromBeginning) {
            m_automixFromBeginning = false;
            return setBytesPosition(0, false, true);
        }
        return setBytesPosition(int64_t(m_proxy.seconds2Samples(info.getAutomixInPoint())), false, true);
    }
    // Playback is stopped at this point, so goToCue jumps at once even with quantization on.
    return goToCue(0, false);
}

// Works in frames and returns the snapped position together with the snap step. When no snapping
// is possible the frames come back unchanged with a step of 0.
QPair<int64_t, double> BassStream::snapPositionInBytesToBeatSnapSize(int64_t frames, bool truncate) const
{
    const GridSnapshot& g = grid();
    if (g.beats.isEmpty() || !(m_snapSize > 0.0) || g.bpm == 0.0)
        return {frames, 0.0};
    const int rate = m_proxy.getAudioRate();
    const double first = g.firstBeat * rate;
    // At 120 BPM, 44100 Hz and a snap size of 0.5 the step is 0.5 * 44100 * 0.5 = 11025 frames.
    const double step = 60.0 / g.bpm * rate * m_snapSize;
    return {beatgrid::snapToNominalGrid(frames, first, step, truncate), step};
}

} // namespace dj::audio
