// The engine's deck-feature half: sync and the master deck, the loop values the loop actions
// compose, the pitch range, and the dispatch of the cue, loop, slicer, slip, tempo, key and
// beat-grid actions onto the decks.
#include "audio/control/BassControl.h"

#include "audio/deck/BassStream.h"
#include "audio/deck/BeatGrid.h"
#include "audio/engine/TempoClock.h"
#include "core/AudioProperty.h"
#include "core/ConstantsTables.h"
#include "core/ValueHelpers.h"
#include "core/global_settings.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace dj::audio {

using enum UIActionEnum;

namespace {
// Turns interface and controller actions into calls on the decks, and keeps synced decks in step
// with the master clock. An action enters at dispatchDeckFeature, which handles the engine-wide
// ones itself, resolves the channel for the rest and passes them to deckFeature; jog, hot cue and
// loop actions go on from there to their own methods. Sync runs beside this path: the master deck
// feeds the clock, and changes of master or tempo come back through the receive methods and are
// applied to the synced decks. Per-deck arrays count from 0 while deck numbers count from 1, so an
// index of -1 goes out as deck 0, meaning none.
constexpr float kMinSyncBpm = 30.0f;
// The limits apply to the tempo an edit would produce, and an edit outside them is dropped, not
// clamped: doubling 160 would give 320, so nothing changes.
constexpr double kMinEditBpm = 40.0;
constexpr double kMaxEditBpm = 300.0;
constexpr double kNudgeBend = 0.08;
constexpr int kNudgeMs = 40;
constexpr double kGridNudgeStep = 0.00125;
// One step of the endless loop-length and loop-shift knobs on the interface scale: 16 steps
// a turn.
constexpr double kLoopKnobStep = 2048.0;
// The pad-area tabs: hot cues, loop roll, slicer, beat jump, stems.
constexpr int kTrackTabs = 5;

// +1, or -1 for a decrement.
double signOf(const control_value& v)
{
    return v.kind == CONTROL_DECREMENT ? -1.0 : 1.0;
}

// Only a momentary value has a release; a plain value with pressed false is an ordinary command.
bool isReleased(const control_value& v)
{
    return v.temporary && !v.pressed;
}

// The number a value carries, with the sign of its kind; `fallback` for 0.
double signedCount(const control_value& v, double fallback)
{
    // The sign of the number itself is discarded and only the kind decides: -3 as an increment
    // gives 3, as a decrement -3.
    const double n = v.number != 0.0 ? std::abs(v.number) : fallback;
    return signOf(v) * n;
}

// The track tab a show_track_tab value asks for, seen from the tab `current`: an increment
// or a decrement steps to the next or the previous of the `tabs` tabs, round the ends; any
// other value names its tab (0 to 4). -1 when there is nothing to select: a tab that does not
// exist, or the release of a momentary step (its press stepped).
int requestedTrackTab(int current, const control_value& v, int tabs)
{
    if (v.kind == CONTROL_INCREMENT || v.kind == CONTROL_DECREMENT) {
        if (isReleased(v) || tabs <= 0)
            return -1;
        const int step = v.kind == CONTROL_INCREMENT ? 1 : -1;
        // The current tab can lie outside the range when fewer tabs are offered than before. With
        // 4 tabs and current 4, an increment goes to 0 and a decrement to 3.
        if (current < 0 || current >= tabs)
            return step > 0 ? 0 : tabs - 1;
        // Adding tabs keeps the left side of the remainder from going negative: from tab 0 of 5, a
        // step back is (0 - 1 + 5) % 5 = 4.
        return (current + step + tabs) % tabs;
    }
    // Written as a negated range so that NaN is refused too, before the conversion to int.
    if (!(v.number >= 0.0 && v.number <= double(kTrackTabs - 1)))
        return -1;
    return int(v.number);
}
} // namespace

// ---------------------------------------------------------------- sync and master deck

BassStream* BassControl::getDeck(int deckNumber) const
{
    return stream(deckNumber);
}

// Returns an index into pitchRanges, not a percentage. With ranges of, say, 8, 16 and 50 and a
// setting of 20, the last one that fits is 16, so the result is 1. A setting below the first range
// counts as no limit and gives the last index.
int BassControl::getMaxPitchRange()
{
    const int max = global_settings.maxPitchRange.load();
    if (max < pitchRanges.front())
        return int(pitchRanges.size()) - 1;
    int index = 0;
    for (size_t i = 0; i < pitchRanges.size(); ++i)
        if (pitchRanges[i] <= max)
            index = int(i);
    return index;
}

// Clamps to the table only. The user's maximum from getMaxPitchRange is applied by the callers
// here, and a new caller has to do the same.
void BassControl::setPitchRange(int index)
{
    index = std::clamp(index, 0, int(pitchRanges.size()) - 1);
    m_pitchRangeIndex = index;
    applyPitchRangeToDecks();
    storePitchRange(index);
    sendProperty(AUDIO_PITCH_RANGE, 0, index);
}

// Sets the deck's sync flag and, when sync is on, matches its tempo to the clock, asks for phase
// alignment and widens the pitch range if the new pitch needs it. A deck that is not in m_streams
// is ignored. fromDeck matters only to the scratch assist check.
void BassControl::SyncDeck(BassStream* deck, bool enable, bool fromDeck)
{
    const int i = deckIndexOf(deck);
    if (i < 0)
        return;
    // When the scratch assist takes the request, neither the flag nor the tempo is touched here.
    if (scratchAssistTakesSync(i, enable, fromDeck))
        return;
    deck->setSyncEnabled(enable);
    const auto deckBpm = float(deck->getOriginalBPM());
    const auto masterBpm = float(m_clock->getBPM(true));
    // The flag is already set at this point, so a deck with no usable tempo stays marked as synced
    // and merely keeps its current speed.
    if (deckBpm < kMinSyncBpm || masterBpm < kMinSyncBpm)
        return;
    const bool link = m_clock->getAbletonLinkState();
    // The master deck sets the tempo and so has nothing to follow, unless Ableton Link is on and
    // the session leads it as well. The flag is read back from the deck and not taken from the
    // argument.
    if ((i == m_masterDeckIndex && !link) || !deck->isSyncEnabled())
        return;
    if (!deck->setBPM(dj::getOptimumBPM(deckBpm, masterBpm)))
        return;
    requestPhaseSync(i, i != m_masterDeckIndex || link);
    // A pitch outside the fader's range widens the range to the first one that holds it.
    const double p = deck->getPitch();
    if (std::abs(p) >= deck->pitchProperty().maximum) {
        const int max = getMaxPitchRange();
        for (int r = 0; r <= max; ++r) {
            // Both comparisons are strict, so a pitch exactly on a range's edge moves on to the
            // next range. If no permitted range holds it, the range stays as it is.
            if (-pitchRanges[size_t(r)] < p && p < pitchRanges[size_t(r)]) {
                setPitchRange(r);
                break;
            }
        }
    }
}

// Stamps the deck with the time of the request and passes it to the stream. When alignment is not
// wanted or beat sync is switched off, the stamp becomes the largest int64, later than any real
// clock reading, which also cancels an earlier stamp.
void BassControl::requestPhaseSync(int index, bool wanted)
{
    BassStream* s = stream(index + 1);
    if (wanted && global_settings.deck.get().beatSync) {
        m_syncRequestTimes[size_t(index)] = QDateTime::currentMSecsSinceEpoch();
        if (s)
            s->requestPhaseSync();
    } else {
        m_syncRequestTimes[size_t(index)] = std::numeric_limits<int64_t>::max();
    }
}

int BassControl::deckIndexOf(const BassStream* deck) const
{
    // The null test comes first because an unfilled slot in m_streams would otherwise match a null
    // deck and return a valid index.
    for (int d = 0; d < kDecks; ++d)
        if (deck && m_streams[size_t(d)] == deck)
            return d;
    return -1;
}

// Keeps the present master for as long as it plays, so the role does not jump between running
// decks. If deck 2 is master and deck 1 starts, deck 2 stays; once deck 2 stops, the
// lowest-numbered playing deck takes over. With none playing the index becomes -1. Nothing is
// chosen while automatic selection is off or Ableton Link is on.
void BassControl::updateMasterDeckSelection()
{
    if (!m_autoMaster || m_clock->getAbletonLinkState())
        return;
    if (m_masterDeckIndex >= 0) {
        const BassStream* master = stream(m_masterDeckIndex + 1);
        if (master && master->isTrackPlaying())
            return;
    }
    int chosen = -1;
    for (int d = 1; d <= kDecks && chosen < 0; ++d)
        if (const BassStream* s = stream(d); s && s->isTrackPlaying())
            chosen = d - 1;
    if (chosen == m_masterDeckIndex)
        return; // nothing changes: nothing to tell
    m_masterDeckIndex = chosen;
    // With no deck chosen the clock gets a null source; a chosen index always has a stream, as the
    // loop above has just found it.
    m_clock->setBeatSource(chosen >= 0 ? stream(chosen + 1)->beatSource() : nullptr);
    sendProperty(AUDIO_MASTER_DECK, chosen + 1, chosen + 1);
}

// Works out the master from the clock's beat source. The index is cleared first, so a source that
// is null or belongs to no deck leaves no master. The other decks that have sync on get it applied
// again and are asked to align to the new source.
void BassControl::receiveMasterDeckChanged(IBeatProgressSource* source)
{
    m_masterDeckIndex = -1;
    for (int d = 1; d <= kDecks; ++d) {
        BassStream* s = stream(d);
        if (!s)
            continue;
        if (source && s->beatSource() == source) {
            m_masterDeckIndex = d - 1;
        } else if (s->isSyncEnabled()) {
            s->setSyncEnabled(true);
            requestPhaseSync(d - 1, true);
        }
    }
    sendProperty(AUDIO_MASTER_DECK, m_masterDeckIndex + 1, m_masterDeckIndex + 1);
    UpdateMonitorVolumes();
    sendMasterEnergyLevel();
}

// Passes a new master tempo on to the synced decks. The master itself is skipped, since it would
// otherwise be set from its own tempo; a negative tempo is ignored.
void BassControl::receiveMasterBPMChanged(float bpm)
{
    if (bpm < 0.0f)
        return;
    for (int d = 1; d <= kDecks; ++d) {
        BassStream* s = stream(d);
        if (!s || d - 1 == m_masterDeckIndex || !s->isSyncEnabled())
            continue;
        s->setBPM(dj::getOptimumBPM(float(s->getOriginalBPM()), bpm));
        // The flag is read a second time because only a deck still synced after setBPM should get
        // a new request time.
        if (s->isSyncEnabled())
            m_syncRequestTimes[size_t(d - 1)] = QDateTime::currentMSecsSinceEpoch();
    }
    sendProperty(AUDIO_PROPERTY_127, 0, m_clock->getBPM(false));
}

// Goes by the panel mode alone: a deck in sampler mode is asked to align whether it is playing or
// stopped.
void BassControl::UpdateSyncForStopedSamplers()
{
    for (int d = 1; d <= kDecks; ++d)
        if (BassStream* s = stream(d); s && s->deckMode() == PANEL_DECK_SAMPLERS)
            s->requestPhaseSync();
}

void BassControl::sendMasterEnergyLevel()
{
    BassStream* master = m_masterDeckIndex >= 0 ? stream(m_masterDeckIndex + 1) : nullptr;
    ITrackLibrary* library = master ? master->trackLibrary() : nullptr;
    // While the library has a target energy level of its own (0 or more), the master's level is
    // not reported.
    if (library && library->getTargetedEnergyLevel() >= 0)
        return;
    if (!master) {
        sendProperty(AUDIO_MASTER_ENERGY_LEVEL, 0, 0);
        return;
    }
    const QString path = master->GetPlayBufferFileName();
    const int level = library && !path.isEmpty() ? library->getEnergyLevel(path) : -1;
    // An unknown level is -1 and is not sent, so only the absence of a master sends a 0 from here.
    if (level >= 0)
        sendProperty(AUDIO_MASTER_ENERGY_LEVEL, m_masterDeckIndex + 1, level);
}

// ---------------------------------------------------------------- loop values

double BassControl::getLoopEnd(BassStream* deck)
{
    // The start and the length in beats must already be set on the deck, as the end is worked out
    // from them.
    const double start = deck->GetLoopStartInSeconds();
    double n = deck->GetLoopLengthBeats();
    const double L = deck->GetBeatIntervalInSeconds();
    const QList<BeatInfo>& beats = deck->loadedTrack().bpmResults.beats;
    // One beat or none gives no grid to follow, so the beat interval is used alone: a start at 10
    // s, 4 beats and 0.5 s a beat end at 12 s. With more beats the length is measured along the
    // grid, from the start's offset to it.
    if (beats.size() <= 1)
        return start + n * L;
    const double phase = beatgrid::beatOffset(start, beats, L, 0.001);
    return start + beatgrid::lengthToBeats(start, beats, L, 0.001, n, phase);
}

// Works out the loop length a value asks for, in beats, without changing p.value; the caller
// applies it. A result of -1 after a release means no length button is held any more, which
// loopAction takes as the end of the loop. x replaces the current length for CONTROL_AUTO unless
// it is -1.
double BassControl::getNewLoopValue(control_value v, AudioProperty& p, double x)
{
    ControlValueType_enum kind = v.kind;
    const bool released = v.temporary && !v.pressed;
    // Letting go of a momentary step reverses it: a press takes 4 to 8, and the release halves 8
    // back to 4.
    if (released && kind == CONTROL_INCREMENT)
        kind = CONTROL_DECREMENT;
    else if (released && kind == CONTROL_DECREMENT)
        kind = CONTROL_INCREMENT;
    double raw = 0.0;
    switch (kind) {
    case CONTROL_RESET: raw = p.defaultValue; break;
    case CONTROL_AUTO: raw = x == -1.0 ? p.value : x; break;
    case CONTROL_CUT: raw = p.minimum; break;
    case CONTROL_BOOST: raw = p.maximum; break;
    case CONTROL_INCREMENT: raw = std::min(p.maximum, 2.0 * p.value); break;
    case CONTROL_DECREMENT: raw = std::max(p.minimum, 0.5 * p.value); break;
    case CONTROL_SET: raw = float(v.number); break;
    default: raw = 0.0; break;
    }
    if (!std::isfinite(raw))
        raw = 0.0;
    // A plain command returns here and leaves the held buttons alone. If a saved length is
    // pending, it is replaced by the new one.
    if (!v.temporary) {
        if (p.hasSavedValue && p.savedValue != -1.0)
            p.savedValue = raw;
        return raw;
    }
    // Momentary halving and doubling are undone by the reversed step above, so they must not enter
    // the list of held lengths.
    if (kind == CONTROL_INCREMENT || kind == CONTROL_DECREMENT)
        return raw;
    if (released) {
        // The held lengths work as a stack. Press 4, then 2: letting go of 2 returns 4, and
        // letting go of 4 then returns -1. Letting go of 4 first keeps 2.
        const qsizetype at = p.heldValues.lastIndexOf(raw);
        if (at >= 0)
            p.heldValues.removeAt(at);
        if (p.heldValues.isEmpty()) {
            p.savedValue = -1.0;
            p.hasSavedValue = true;
            return -1.0;
        }
        return p.heldValues.last();
    }
    // Only the first button of a group saves the length that was set before it; later ones would
    // save a length that is itself just held.
    if (!p.hasSavedValue || p.savedValue == -1.0) {
        p.savedValue = p.value;
        p.hasSavedValue = true;
    }
    // A length is listed once, so a repeated press needs no second release.
    if (!p.heldValues.contains(raw))
        p.heldValues.append(raw);
    return raw;
}

// ---------------------------------------------------------------- dispatch

namespace {

// The gate for deckFeature and the methods it calls. A case added there must be listed here too,
// because dispatchDeckFeature returns false for any other action before it looks for a deck.
bool isDeckFeatureAction(UIActionEnum a)
{
    switch (a) {
    case pitch:
    case modify_bpm:
    case edit_bpm:
    case double_bpm:
    case divide_bpm:
    case round_bmp:
    case sync:
    case sync_on:
    case toggle_quantization:
    case BeatgridMode:
    case toggle_autogain:
    case set_autogain:
    case hot_cue:
    case set_cue:
    case goto_cue:
    case delete_cue:
    case set_cue_name:
    case set_cue_color:
    case toggle_saved_loop:
    case cue_loop:
    case song_pos:
    case seek:
    case skip_beat:
    case seek_loop:
    case reverse:
    case pitch_reset:
    case toggle_keylock:
    case toggle_key:
    case key:
    case key_shift:
    case pitch_bend:
    case pitch_bend_variable:
    case spin_wheel:
    case stop_wheel:
    case scratch:
    case scratch_touchwheel:
    case scratch_mode:
    case BPM_tap_listen_toggle:
    case BPM_tap:
    case undo_beatgrid:
    case resetBPM:
    case reset_first_beat_notPlaying:
    case moveGrid:
    case MoveDownbeat:
    case sampler_default_type:
    case show_grid_edit:
    case show_track_tab:
    case autoloop:
    case loop:
    case loop_roll:
    case loop_select:
    case loop_half:
    case loop_double:
    case loop_half_double:
    case loop_toggle:
    case loop_in:
    case loop_out:
    case loop_move_selection:
    case loop_length:
    case loop_shift:
    case loop_in_move:
    case loop_out_move:
    case toggle_slicer:
    case toggle_fixed_slicer:
    case loop_slice:
    case slice_position:
    case slip_mode:
    case active_slip:
    case slip_cooldown:
    case slip_cooldown_value:
        return true;
    default:
        return false;
    }
}

// Grid edits from the skin carry the deck's path: an edit meant for another track is dropped.
bool textMatches(const control_value& v, const BassStream& s)
{
    // An empty path is accepted, so an edit sent without one applies to whatever track is loaded.
    return v.text.isEmpty() || v.text == s.loadedTrack().media.path;
}

} // namespace

// Only the direction of the turn counts, not its number: a decrement of 5 still sends -2048.
// uiValue is a relative step, while value carries the loop length in beats as it stands.
void BassControl::sendLoopKnobTurn(AUDIOEnum property, const BassStream& s, const control_value& turn, double beats)
{
    // The knob has no end stops: the interface adds the turn to where its knob stands.
    AudioProp knob;
    knob.uiValue = signOf(turn) * kLoopKnobStep;
    knob.value = beats;
    sendProperty(property, s.deckNumber(), QVariant::fromValue(knob));
}

// Returns true when the action belongs here, even if it was then dropped for a non-finite number
// or a missing deck. False means only that the action is not one of these.
bool BassControl::dispatchDeckFeature(UIActionEnum action, int channel, control_value& value)
{
    switch (action) {
    case snap_size:
        if (!std::isfinite(value.number))
            return true;
        setSnapValue(value.number);
        return true;
    case toggle_snap:
        // A size of 0 is snapping switched off. Switching it on brings back the last size, or one
        // beat if there is none.
        setSnapValue(m_snapSize > 0.0 ? 0.0 : (m_lastSnapSize > 0.0 ? m_lastSnapSize : 1.0));
        return true;
    case toggle_auto_master:
        m_autoMaster = !m_autoMaster;
        storeDeckSettings();
        updateMasterDeckSelection();
        sendProperty(AUDIO_PROPERTY_134, 0, m_autoMaster);
        return true;
    case send_energy:
        sendMasterEnergyLevel();
        return true;
    case database:
        refreshDecksFromDatabase(value.text);
        sendMasterEnergyLevel();
        // The refresh may have changed a track's original tempo, from which SyncDeck works out the
        // match, so the synced decks are matched again.
        for (int d = 1; d <= kDecks; ++d)
            if (BassStream* s = stream(d); s && s->isSyncEnabled())
                SyncDeck(s, true, false);
        return true;
    case select: {
        // The debug window's "Set as Master clock": channel 0 leaves the clock on its own.
        BassStream* s = channel >= 1 && channel <= kDecks ? stream(channel) : nullptr;
        // A channel that names no deck changes nothing; only channel 0 clears the source.
        if (channel == 0 || s)
            m_clock->setBeatSource(s ? s->beatSource() : nullptr);
        return true;
    }
    case pitch_range: {
        if (!std::isfinite(value.number))
            return true;
        int index = m_pitchRangeIndex;
        // A step moves by its number and a set value names the index. The sum may run past either
        // end, as it is clamped below to the user's maximum: index 2 plus 5 with a maximum of 3
        // gives 3.
        if (value.kind == CONTROL_INCREMENT || value.kind == CONTROL_DECREMENT)
            index += int(signedCount(value, 1.0));
        else if (value.kind == CONTROL_SET)
            index = int(value.number);
        setPitchRange(std::clamp(index, 0, getMaxPitchRange()));
        return true;
    }
    default:
        break;
    }
    if (!isDeckFeatureAction(action))
        return false;
    // Later cases convert the number to int, which is undefined for NaN or infinity, so such
    // values stop here.
    if (!std::isfinite(value.number))
        return true;
    // Only these two actions may address all decks at once; the others need a single deck.
    const ChannelClass cls = action == toggle_quantization || action == set_autogain ? ChannelClass::DeckOrAll
                                                                                     : ChannelClass::Deck;
    const ResolvedChannel target = resolveChannel(cls, channel, m_deckState);
    if (target.target == ResolvedChannel::AllDecks) {
        for (int d = 1; d <= kDecks; ++d)
            if (BassStream* s = stream(d))
                deckFeature(action, *s, value);
        return true;
    }
    if (target.target != ResolvedChannel::Deck)
        return true;
    if (BassStream* s = stream(target.deck))
        deckFeature(action, *s, value);
    return true;
}

// Runs in two parts. The first switch holds settings that make sense on an empty deck; what
// follows the loaded check needs a track or, for the movement actions, a playable source. Whatever
// the second switch does not name goes to loopAction.
void BassControl::deckFeature(UIActionEnum action, BassStream& s, control_value& value)
{
    const int d = s.deckNumber();
    const bool loaded = s.isTrackLoaded();
    switch (action) {
    case toggle_quantization:
        s.setDeckQuantization(value.kind == CONTROL_AUTO ? !s.deckQuantization() : value.number != 0.0);
        return;
    case toggle_autogain:
    case set_autogain:
        s.setAutogain(action == toggle_autogain ? !s.getAutogain() : value.number != 0.0);
        takeLinkedMixersActions(action, d);
        return;
    case show_grid_edit:
        s.setShowBPMGridEditPanel(!s.showBPMGridEditPanel());
        return;
    case show_track_tab: {
        // The stems tab is there only while stems are switched on.
        const int tabs = global_settings.general.get().stemsActivation ? kTrackTabs : kTrackTabs - 1;
        const int tab = requestedTrackTab(s.currentTrackAreaTab(), value, tabs);
        if (tab >= 0)
            s.setCurrentSelectedTabInTrackArea(tab, true);
        return;
    }
    case autoloop:
        s.enableAutoLoop(value.number != 0.0);
        return;
    case sampler_default_type:
        s.setDefaultSampleType(int(value.number));
        return;
    case scratch_mode:
        s.setScratchMode(!s.scratchMode());
        return;
    default:
        break;
    }
    // Actions on an empty deck do nothing; a deck playing its input back from the time-shift
    // ring seeks, scratches and is nudged in it, by the wheel and by the bend buttons.
    const bool movesInRing = action == song_pos || action == scratch || action == scratch_touchwheel
        || action == spin_wheel || action == stop_wheel || action == pitch_bend || action == pitch_bend_variable;
    if (!loaded && !(movesInRing && s.hasPlayableSource()))
        return;
    switch (action) {
    // Tempo, sync, grid
    case pitch: {
        AudioProperty& p = s.pitchProperty();
        const double percent = getNewAudioPropertyValue(value, &p, 0.0, true);
        // With Link on, a synced deck's pitch becomes a tempo for the whole session: +5 percent on
        // a 120 BPM track sets 126. Otherwise only this deck's pitch changes.
        if (s.isSyncEnabled() && m_clock->getAbletonLinkState())
            m_clock->setAbletonLinkBPM(s.getOriginalBPM() * (1.0 + percent / 100.0));
        else
            s.setPitch(percent, false);
        return;
    }
    case modify_bpm:
    case edit_bpm:
    case double_bpm:
    case divide_bpm:
    case round_bmp: {
        // The 0.1 step and the rounding work from the deck's own tempo and skip the path check;
        // the other three must match the loaded track.
        if (action != modify_bpm && action != round_bmp && !textMatches(value, s))
            return;
        const double o = s.getOriginalBPM();
        double t = o;
        double ratio = 1.0;
        if (action == modify_bpm)
            t = double(float(o) + float(signOf(value)) * 0.1f);
        else if (action == edit_bpm)
            t = value.extra.toDouble();
        else if (action == double_bpm)
            t = o * 2.0, ratio = 2.0;
        else if (action == divide_bpm)
            t = o * 0.5, ratio = 0.5;
        else
            t = std::round(o);
        if (!(t >= kMinEditBpm && t <= kMaxEditBpm))
            return;
        s.saveToBeatGridUndoStack();
        s.setEditBPM(t, true, ratio);
        return;
    }
    case sync:
    case sync_on:
        SyncDeck(&s, action == sync ? !s.isSyncEnabled() : true, false);
        return;
    case BeatgridMode:
        if (!textMatches(value, s) || (value.number != 1.0 && value.number != 2.0))
            return;
        // The mode is stored per deck before updateBeatInfo runs, and the results are sent only
        // after it, so the interface receives the state that follows the update.
        global_settings.general.update([&](cfg_gen& g) { g.bpmType[size_t(d - 1)] = int32_t(value.number); });
        s.updateBeatInfo();
        sendProperty(AUDIO_BPM_RESULTS, d, QVariant::fromValue(s.loadedTrack().bpmResults));
        return;
    case undo_beatgrid:
        s.popBeatGridUndoStack();
        return;
    case resetBPM:
        // The undo stack is emptied as well, so edits made before the reset cannot be brought back
        // from it.
        s.resetBpmOffset();
        s.clearBeatGridUndoStack();
        return;
    case reset_first_beat_notPlaying:
        if (s.isTrackPlaying())
            return;
        s.saveToBeatGridUndoStack();
        s.setFirstBeatAtCurrentPostition();
        return;
    case moveGrid:
        s.saveToBeatGridUndoStack();
        // The sign is turned round: an increment of 4 passes -0.005 and a decrement of 4 passes
        // +0.005. MoveDownbeat below does the same with whole counts.
        s.recomputeBeatsList(-signedCount(value, 1.0) * kGridNudgeStep, 1.0);
        return;
    case MoveDownbeat:
        s.saveToBeatGridUndoStack();
        s.moveDownbeat(int(-signedCount(value, 1.0)));
        return;
    case BPM_tap_listen_toggle:
        s.toggleBpmTapListen();
        return;
    case BPM_tap:
        // A momentary button sends a press and a release; counting both would double the tapped
        // tempo.
        if (!isReleased(value))
            s.bpmTap();
        return;
    // Cues and position
    case hot_cue:
        hotCueAction(s, value);
        return;
    case set_cue:
        if (value.number >= 0)
            s.setCue(int(value.number));
        return;
    case goto_cue:
        s.goToCue(int(value.number), false);
        return;
    case delete_cue:
        s.removeCue(int(value.number));
        return;
    case set_cue_name:
        s.setCueName(int(value.number), value.text);
        return;
    case set_cue_color:
        s.setCueColor(int(value.number), PadColors(value.extra.toInt()));
        return;
    case toggle_saved_loop:
        s.setSavedCueLoop(int(value.number), !s.isSavedLoop(int(value.number)));
        return;
    case cue_loop:
        if (s.isCueSet(int(value.number)))
            s.goToCue(int(value.number), false);
        return;
    case song_pos:
        s.setPositionFromUIValue(value);
        return;
    case seek:
        // A held button starts a repeating seek that runs until its release. A plain value jumps
        // once, in hundredths of a second: 250 moves 2.5 s.
        if (value.temporary) {
            if (value.pressed)
                s.seek_timer_start(signedCount(value, 0.0) / 100.0);
            else
                s.seek_timer_stop();
        } else {
            const double target = s.getSecPosition() + signedCount(value, 0.0) / 100.0;
            // The jump stops 1 ms short of the end. The inner max keeps the upper bound from
            // falling below 0 on an empty length, since std::clamp needs ordered bounds.
            s.setSecPosition(std::clamp(target, 0.0, std::max(0.0, s.proxy().getLengthInSeconds() - 0.001)), false, true);
        }
        return;
    case skip_beat:
        s.setBeatOffset(signedCount(value, 1.0), true, true);
        return;
    case seek_loop:
        s.setBeatOffset(signOf(value) * s.GetLoopLengthBeats(), true, true);
        return;
    case reverse:
        // A momentary button plays in reverse while held; any other value flips the direction.
        s.setPlayReverse(value.temporary ? value.pressed : !s.isPlayingReverse());
        return;
    // Tempo, pitch, key
    case pitch_reset:
        if (s.isPitchReseting())
            s.pitchReset_stop();
        else
            s.pitchReset_start();
        return;
    case toggle_keylock:
        s.toggleKeylock();
        return;
    case toggle_key:
        s.toggleKey(-1);
        return;
    case key: {
        AudioProperty& k = s.keyProperty();
        s.setKey(float(getNewAudioPropertyValue(value, &k, 1.0, true)));
        return;
    }
    case key_shift:
        if (value.kind == CONTROL_RESET)
            s.setKey(0.0f);
        else if (value.kind == CONTROL_SET)
            s.setKey(float(value.number));
        else if (value.kind == CONTROL_INCREMENT || value.kind == CONTROL_DECREMENT)
            s.setKey(float(s.keyProperty().value + signedCount(value, 1.0)));
        return;
    case pitch_bend:
        // A held button bends until its release sets 0. A single click gives a bend of 0.08
        // limited by kNudgeMs, and only on a playing deck that is not being scratched.
        if (value.temporary)
            s.setPitchBend(value.pressed ? signOf(value) * double(float(kNudgeBend)) : 0.0, BassStream::PITCH_BEND_HOLD, 0);
        else if (s.isTrackPlaying() && !s.proxy().isScratching())
            s.setPitchBend(signOf(value) * kNudgeBend, BassStream::PITCH_BEND_NUDGE, kNudgeMs);
        return;
    case pitch_bend_variable:
        if (!s.isTrackPlaying() || !value.temporary)
            return;
        // The number scales the bend: 10 gives 0.03, and the release gives 0.
        s.setPitchBend(value.pressed ? signedCount(value, 0.0) * 3.0 / 1000.0 : 0.0, BassStream::PITCH_BEND_CONTINUOUS, 0);
        return;
    case spin_wheel: {
        if (moveLoopPoint(s, value))
            return;
        double ticks = value.number;
        // Values from 64 to 127 are negative counts in 7-bit two's complement: 127 becomes -1 and
        // 65 becomes -63. Lower values take the other branch and stay positive.
        if (value.kind == CONTROL_SET && ticks >= 64 && ticks <= 127)
            ticks -= 128; // a relative 7-bit count
        else
            ticks = signedCount(value, 0.0);
        // Each tick adds 0.005, so the limit of 0.5 is reached at 100 ticks.
        s.setPitchBend(std::clamp(ticks * 0.005, -0.5, 0.5), BassStream::PITCH_BEND_WHEEL, 0);
        if (s.isSyncEnabled())
            SyncDeck(&s, true, false);
        return;
    }
    case stop_wheel:
        s.setPitchBend(0.0, BassStream::PITCH_BEND_WHEEL, 0);
        return;
    case scratch:
    case scratch_touchwheel:
        jogAction(action, s, value);
        return;
    default:
        loopAction(action, s, value);
        return;
    }
}

// Handles the wheel's touch and turn for one deck. m_jogTouched lasts between calls, so a turn
// knows whether a hand is on the wheel. A turn is offered first to a loop point being moved, then
// to the nudge, and only then scratches.
void BassControl::jogAction(UIActionEnum action, BassStream& s, control_value& value)
{
    bool& touched = m_jogTouched[size_t(s.deckNumber() - 1)];
    const bool move = value.kind == CONTROL_INCREMENT || value.kind == CONTROL_DECREMENT;
    if (action == scratch_touchwheel) {
        touched = value.temporary ? value.pressed : value.number != 0.0;
        // A touch is only noted here; lifting the hand is what ends the scratch.
        if (!touched)
            s.scratchStop(false, true);
        return;
    }
    if (move && moveLoopPoint(s, value))
        return;
    if (move && !s.scratchMode()) {
        // Without scratch mode the wheel nudges.
        control_value nudge = value;
        // The nudge goes through spin_wheel, which does not lead back to this method, so the call
        // cannot loop.
        deckFeature(spin_wheel, s, nudge);
        return;
    }
    if (move) {
        s.scratchTo(signedCount(value, 0.0), touched, true, true);
    } else if (value.pressed) {
        touched = true;
        // A press without a turn takes hold of the track with no movement yet.
        s.scratchTo(0.0, true, true, false);
    } else {
        touched = false;
        s.scratchStop(false, true);
    }
}

// What a press does depends on the deck: an unset cue is stored, a playing deck jumps, and a
// stopped deck jumps and, for a momentary button, plays while held. The press leaves a record in
// m_hotCueHolds that tells the release what to undo. There is one record per deck, and cue numbers
// start at 1.
void BassControl::hotCueAction(BassStream& s, control_value& value)
{
    const int n = int(value.number);
    if (n < 1)
        return;
    const int d = s.deckNumber();
    HotCueHold& hold = m_hotCueHolds[size_t(d - 1)];
    if (isReleased(value)) {
        // Only the latest held cue reacts to its release. Press 1, then 2: letting go of 1 does
        // nothing.
        if (hold.cue != n)
            return;
        hold.cue = -1;
        if (hold.heldPlay) {
            // The deck returns to the cue only if it is still cueing and the setting asks for it;
            // otherwise it is left playing and just loses its cueing state.
            if (s.isCueing() && global_settings.deck.get().hotCueMode) {
                s.pause();
                s.proxy().pause(true);
                s.goToCue(n, true);
            }
            s.setCueing(false);
        } else if (hold.slip) {
            s.restoreSlipPosition();
        }
        return;
    }
    if (!s.isCueSet(n)) {
        // Storing a cue leaves no hold record, so letting go of the button neither jumps nor stops
        // the deck.
        s.setCue(n);
        return;
    }
    if (s.isTrackPlaying()) {
        s.goToCue(n, false);
        if (value.temporary) {
            // The slip state is taken at the press, so switching slip while the button is down
            // does not change what the release does.
            hold = {n, false, s.getSlipMode()};
        }
        return;
    }
    s.goToCue(n, true);
    if (value.temporary) {
        hold = {n, true, false};
        s.setCueing(true);
        s.play(s.isSyncEnabled(), false, false);
        s.setCueing(true);
        sendProperty(AUDIO_PLAY_STATE, d, int(AUDIO_PLAY_STATE_PLAYING_HELD));
    }
}

// Returns true when the wheel belongs to a loop point being moved, and callers must then do
// nothing more with it. That holds even if the move itself is refused for leaving the track. The
// point not being moved stays fixed, and lengths are measured from it.
bool BassControl::moveLoopPoint(BassStream& s, const control_value& value)
{
    if ((!s.loopInMove() && !s.loopOutMove()) || !s.isLooping())
        return false;
    if (value.kind != CONTROL_INCREMENT && value.kind != CONTROL_DECREMENT)
        return true; // a touch or release of the jog moves nothing
    const double seconds = BassStream::scratchSeconds(signedCount(value, 0.0));
    const double start = s.GetLoopStartInSeconds();
    const double end = s.GetLoopEndInSeconds();
    // With snapping the moved point keeps whole snap steps from the fixed one.
    const double beat = s.GetBeatIntervalInSeconds();
    const double step = m_snapSize > 0.0 ? beat * m_snapSize : 0.0;
    // The loop never gets shorter than 1/32 beat or one snap step, whichever is longer, so the two
    // points cannot meet or cross.
    const double shortest = std::max(beat / 32.0, step);
    // With 0.5 s a beat and a snap of 1 beat, a span of 1.8 s is 3.6 steps, rounds to 4 and
    // becomes 2.0 s.
    const auto fitted = [&](double span) { return step > 0.0 ? std::round(span / step) * step : span; };
    if (s.loopInMove()) {
        const double span = std::max(shortest, fitted(end - std::max(0.0, start + seconds)));
        // Rounding or the minimum length can push the start before 0 even though it was limited
        // above; the move is then dropped.
        if (end - span >= 0.0)
            s.SetLoopStart(end - span, false);
    } else {
        const double length = s.proxy().getLengthInSeconds();
        const double span = std::max(shortest, fitted(std::min(length, end + seconds) - start));
        // As with the start, rounding up may carry the end past the track, and such a move is
        // dropped.
        if (start + span <= length)
            s.SetLoopEnd(start + span, false, false, LOOP_TYPE_NONE);
    }
    s.sendLoopInfo(s.loopInMove() ? loop_in_move : loop_out_move);
    return true;
}

// Carries out the loop, slicer and slip actions. Cases that break go on to send the loop state at
// the bottom; cases that return skip it, because nothing changed, it was already sent, or the
// action does not use it.
void BassControl::loopAction(UIActionEnum action, BassStream& s, control_value& value)
{
    // A reference, so the length that loop_out writes is stored on the deck and not in a copy.
    AudioProperty& P = s.loopLengthProperty();
    const bool snap = m_snapSize > 0.0;
    if (action != loop_in_move && action != loop_out_move) {
        // Any other loop action ends a loop point's move.
        if (s.loopInMove())
            s.setLoopInMove(false);
        if (s.loopOutMove())
            s.setLoopOutMove(false);
    }
    // The order matters: getLoopEnd reads the length and the start back from the deck, so both
    // must be set before the end.
    auto startLoop = [&](double beats) {
        s.SetLoopLengthInBeats(beats);
        s.SetLoopStart(snap);
        s.SetLoopEnd(getLoopEnd(&s), false, snap, LOOP_TYPE_NONE);
    };
    // Keeps the start and moves only the end. Without a running loop the new length just waits for
    // the next one.
    auto resize = [&] {
        if (s.isLooping())
            s.SetLoopEnd(getLoopEnd(&s), false, snap, LOOP_TYPE_NONE);
    };
    switch (action) {
    case loop:
    case loop_roll: {
        const int d = s.deckNumber();
        bool& rollSlip = m_rollSwitchedSlip[size_t(d - 1)];
        // Slip is switched on only if it was off, and rollSlip records that, so the release does
        // not switch off a slip mode the user had already chosen.
        if (action == loop_roll && value.pressed && !s.getSlipMode()) {
            s.setSlipMode(true);
            rollSlip = true;
        }
        double L = value.number == 0.0 && !value.temporary ? 0.0 : getNewLoopValue(value, P, -1.0);
        // A held roll without a number uses the current length, and its release ends the loop.
        if (action == loop_roll && value.number == 0.0 && value.temporary)
            L = value.pressed ? P.value : -1.0;
        // A plain command without a length is a simple on and off switch.
        if (value.number == 0.0 && !value.temporary) {
            if (s.isLooping())
                s.removeLoop(true);
            else
                startLoop(P.value);
        } else if (L == -1.0) {
            s.removeLoop(true);
            if (action == loop_roll && rollSlip) {
                s.setSlipMode(false);
                rollSlip = false;
            }
        } else if (s.isLooping() && L == s.GetLoopLengthBeats() && !value.temporary) {
            // Asking again for the length already running switches the loop off: with 4 beats
            // running, 8 extends it from the same start, and a second 8 removes it.
            s.removeLoop(true);
        } else if (s.isLooping()) {
            s.SetLoopLengthInBeats(L);
            resize();
        } else {
            startLoop(L);
        }
        break;
    }
    case loop_select:
        if (s.SetLoopLengthInBeats(value.number) || value.number > 0)
            resize();
        break;
    case loop_half:
    case loop_double:
    case loop_half_double: {
        control_value v = value;
        v.kind = action == loop_half ? CONTROL_DECREMENT : action == loop_double ? CONTROL_INCREMENT : value.kind;
        // With temporary cleared, getNewLoopValue gives a plain half or double and leaves the held
        // lengths alone.
        v.temporary = false;
        s.SetLoopLengthInBeats(getNewLoopValue(v, P, -1.0));
        resize();
        break;
    }
    case loop_toggle: {
        const int d = s.deckNumber();
        auto& remembered = m_rememberedLoops[size_t(d - 1)];
        if (s.isLooping()) {
            // The frames must be read before removeLoop, as they are what the next toggle brings
            // back.
            remembered = s.loopFrames();
            s.removeLoop(true);
            s.setLoopToggled(true);
        } else if (remembered.first >= 0 && remembered.second > remembered.first) {
            // The remembered points are frames and the setters take seconds: frame 441000 at a
            // rate of 44100 is 10 s.
            const double rate = s.proxy().getAudioRate();
            s.SetLoopStart(remembered.first / rate, false);
            s.SetLoopEnd(remembered.second / rate, false, snap, LOOP_TYPE_NONE);
        } else {
            startLoop(P.value);
        }
        break;
    }
    case loop_in:
        // A running loop is dropped first, as a new start only opens a loop that loop_out closes
        // later.
        if (s.isLooping())
            s.removeLoop(false);
        s.SetLoopStart(snap);
        break;
    case loop_out:
        if (s.isLooping()) {
            s.removeLoop(true);
        } else if (s.loopFrames().first >= 0 && s.SetLoopEnd(snap, LOOP_TYPE_NONE)) {
            // Later halving and doubling then start from the length set by hand: 2 s at 0.5 s a
            // beat is 4 beats.
            P.value = s.GetLoopLengthSeconds() / s.GetBeatIntervalInSeconds();
        }
        break;
    case loop_move_selection:
    case loop_length: {
        if (value.kind == CONTROL_INCREMENT || value.kind == CONTROL_DECREMENT) {
            // One auto size down or up (halving and doubling).
            control_value v = value;
            v.temporary = false;
            s.SetLoopLengthInBeats(getNewLoopValue(v, P, -1.0));
            if (action == loop_length)
                sendLoopKnobTurn(AUDIO_PROPERTY_68, s, value, P.value);
        } else if (action == loop_length && value.kind == CONTROL_SET && value.number > 0.0) {
            // A set value counts eighths of a beat, so 32 asks for 4 beats, which is then brought
            // to the nearest auto size.
            s.SetLoopLengthInBeats(value.number / 8.0);
            s.setLoopLengthToNearestAutoValue();
        } else {
            return;
        }
        resize();
        break;
    }
    case loop_shift: {
        if (value.kind != CONTROL_INCREMENT && value.kind != CONTROL_DECREMENT)
            return;
        // Sent before the loop check, so the knob follows the hand even when there is no loop to
        // move.
        sendLoopKnobTurn(AUDIO_PROPERTY_67, s, value, s.isLooping() ? s.GetLoopLengthBeats() : 0.0);
        if (!s.isLooping())
            return;
        const double start = s.GetLoopStartInSeconds();
        const double end = s.GetLoopEndInSeconds();
        const double length = end - start;
        const double last = s.proxy().getLengthInSeconds() - length;
        // A loop longer than the track would make the upper bound negative and break the clamp
        // below; the negated tests refuse NaN as well.
        if (!(length > 0.0) || !(last >= 0.0))
            return;
        // Moves by one whole loop length: 10 to 12 s becomes 12 to 14 s. In a track of 13 s the
        // last possible start is 11, giving 11 to 13 s.
        const double target = std::clamp(start + signOf(value) * length, 0.0, last);
        if (target == start)
            return;
        // Write the end that keeps the interval ordered first.
        if (target > start) {
            // Going from 10-12 to 12-14, writing the start first would leave an empty loop at 12
            // for a moment.
            s.SetLoopEnd(target + length, false, false, LOOP_TYPE_NONE);
            s.SetLoopStart(target, false);
        } else {
            s.SetLoopStart(target, false);
            s.SetLoopEnd(target + length, false, false, LOOP_TYPE_NONE);
        }
        break;
    }
    case loop_in_move:
    case loop_out_move: {
        const bool in = action == loop_in_move;
        if (!s.isLooping()) {
            control_value v = value;
            // With no loop yet, the move button sets the point instead. The inner call sends the
            // loop state itself, hence the return.
            loopAction(in ? loop_in : loop_out, s, v);
            return;
        }
        // The release is ignored so that one push of a momentary button switches the mode once,
        // not on and off again.
        if (isReleased(value))
            return;
        // At most one point moves at a time: switching one on clears the other, and switching it
        // off clears both.
        const bool on = !(in ? s.loopInMove() : s.loopOutMove());
        s.setLoopInMove(in && on);
        s.setLoopOutMove(!in && on);
        break;
    }
    case toggle_slicer:
    case toggle_fixed_slicer:
        s.toggleLoopSlicer(value.number > 0 ? value.number : P.value, action == toggle_fixed_slicer);
        break;
    case loop_slice:
    case slice_position:
        s.loopOnSlice(value);
        return;
    case slip_mode:
    case active_slip:
        // A momentary button keeps slip on only while held; CONTROL_AUTO flips it and any other
        // kind sets it from the number.
        if (value.temporary)
            s.setSlipMode(value.pressed);
        else
            s.setSlipMode(value.kind == CONTROL_AUTO ? !s.getSlipMode() : value.number != 0.0);
        return;
    case slip_cooldown:
    case slip_cooldown_value:
        // A step changes the value by 1 whatever number it carries; other kinds set it directly.
        if (value.kind == CONTROL_INCREMENT || value.kind == CONTROL_DECREMENT)
            s.setSlipCoolDownValue(s.slipCoolDownValue() + int(signOf(value)));
        else
            s.setSlipCoolDownValue(int(value.number));
        return;
    default:
        return;
    }
    s.sendLoopInfo(action);
}

} // namespace dj::audio
