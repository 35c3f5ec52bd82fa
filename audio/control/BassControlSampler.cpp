// The engine's sampler actions: pads (channel deck × 1000 + slot), the decks' sampler
// switches and pages, deck modes, deck recording, pre-listen and the in-use take-over.
#include "audio/control/BassControl.h"

#include "audio/control/ChannelResolver.h"
#include "audio/deck/BassSample3.h"
#include "audio/deck/BassStream.h"
#include "core/AudioRecords.h"

namespace dj::audio {

namespace {
// The extra wins if it converts to a non-empty string, otherwise the text is used. Numbers convert
// too, so an extra of 5 is taken as the path "5".
QString pathOf(const control_value& value)
{
    const QString extra = value.extra.canConvert<QString>() ? value.extra.toString() : QString();
    return extra.isEmpty() ? value.text : extra;
}

// Actions whose channel must name a pad. sample_save is left out because it also exists for whole
// decks; the dispatcher adds it only for channels from 1000 up.
bool isSamplerPadAction(UIActionEnum action)
{
    switch (action) {
    case sample_load:
    case sample_load_play:
    case sample_play:
    case sample_play_now:
    case sample_stop:
    case sample_loop:
    case sample_mode:
    case sample_record:
    case sample_volume:
    case sample_cell_config:
        return true;
    default:
        return false;
    }
}
} // namespace

// Turns a pad number on the current page into a zero-based cell, or -1 if the page has no such
// pad. Four cells are shared among the pages: with 2 pages there are 2 pads each, so pad 2 on page
// 1 (counted from 0) is 1 × 2 + 2 - 1 = cell 3. A page count of 0 is treated as 1 to avoid
// dividing by zero.
int BassControl::padCellIndex(int padValue, const dj::SamplerPageInfo& pages)
{
    const int perPage = 4 / std::max(1, pages.pages);
    if (padValue < 1 || padValue > perPage)
        return -1;
    return pages.current * perPage + padValue - 1;
}

void BassControl::initSamplers()
{
    for (BassStream* s : m_streams) {
        if (!s)
            continue;
        // Read before sending, so the properties describe the samples just loaded.
        s->readSamples();
        s->sendSamplesProperties();
    }
}

// Copies the state of each slot into the position record. A deck without a stream is skipped, so
// its entries keep what the caller had in them.
void BassControl::pollSamplers(AudioSongPos& positions) const
{
    for (int d = 1; d <= kDecks; ++d) {
        const BassStream* s = stream(d);
        if (!s)
            continue;
        for (int slot = 1; slot <= BassStream::kSamplerSlots; ++slot) {
            // Decks and slots count from 1 here but the arrays from 0: deck 2, slot 3 is stored at
            // [1][2].
            positions.slotPositions[size_t(d - 1)][size_t(slot - 1)] = s->getSamplePosition(slot);
            positions.slotQuantizeProgress[size_t(d - 1)][size_t(slot - 1)] = s->getSampleQuantizationInProgress(slot);
            positions.slotSampleIndexes[size_t(d - 1)][size_t(slot - 1)] = int(s->getSampleCurrentTrackIndex(slot));
        }
    }
}

// Works in three stages: pad actions, then those that may concern all decks, then those for one
// deck. A known action whose channel does not resolve, or whose deck has no stream, still returns
// true.
bool BassControl::dispatchSamplerAction(UIActionEnum action, int channel, control_value& value)
{
    if (isSamplerPadAction(action) || (action == sample_save && channel >= 1000)) {
        const ResolvedChannel pad = resolveChannel(ChannelClass::Pad, channel, m_deckState);
        if (pad.target != ResolvedChannel::Pad)
            return true;
        BassStream* s = stream(pad.deck);
        if (!s)
            return true;
        // Worked out for all pad actions, though only some need it. It is -1 when the number is no
        // pad of the current page, so each use tests it first.
        const int cell = padCellIndex(int(value.number), s->getSamplerPageInfo());
        BassSample3* slot = s->samplerSlot(pad.slot);
        switch (action) {
        case sample_load:
        case sample_load_play:
            // A release never loads; it only lets the deck stop a sample that plays while held.
            if (!value.pressed) {
                s->stopIfSampleHold(pad.slot);
            } else {
                const QString path = action == sample_load ? pathOf(value) : QString();
                // A file named in the value, even an empty one (a cell emptied in the pack
                // editor), replaces the cell; a bare press reopens what the cell holds.
                const bool named = action == sample_load && value.extra.typeId() == QMetaType::QString;
                // A named file goes to the cell given by the number itself, whatever the page: 3
                // is cell 2. A bare press goes through the page instead, and does nothing when the
                // page has no such pad.
                if (!path.isEmpty() || named)
                    s->loadSample(pad.slot, int(value.number) - 1, path);
                else if (cell >= 0)
                    s->loadSample(pad.slot, cell);
                // An empty pad plays nothing, not the sample another pad of the slot left.
                const bool holds = slot
                    && (!slot->temporarySamplePath().isEmpty()
                        || (cell >= 0 && !slot->sampleList().value(cell).isEmpty()));
                // A sample that is already playing is left running rather than started again.
                if (action == sample_load_play && holds && !s->sampleIsPlaying(pad.slot))
                    s->playSample(pad.slot);
            }
            // Runs after releases as well as presses, because both can change what the slot plays.
            if (s->isSyncEnabled())
                SyncDeck(s, true, false);
            return true;
        case sample_play:
            s->playSample(pad.slot);
            return true;
        case sample_play_now:
            s->restartSample(pad.slot);
            return true;
        case sample_stop:
            s->stopSample(pad.slot);
            return true;
        case sample_loop:
            // The deck's cell calls count from 1, hence the + 1 here and in the mode change below.
            if (cell >= 0)
                s->toggleLoopForSample(pad.slot, cell + 1);
            return true;
        case sample_mode:
            // Trigger and gate swap, keeping whether the cell loops; toggles become gates.
            if (slot && cell >= 0) {
                // The new type is built from its number: a looping gate becomes 0, a plain gate 1,
                // any other looping type 2 and any other plain type 3. Renumbering dj::SampleType
                // would break this.
                const int type = slot->getSampleType(cell);
                const bool loops = isLoopSampleType(type);
                const int next = (type == SAMPLE_GATE_LOOP || type == SAMPLE_GATE) ? (loops ? 0 : 1) : (loops ? 2 : 3);
                s->setSamplerCellInfo(
                    pad.slot, cell + 1, dj::SampleCellInfo {0, dj::SampleType(next), slot->getSampleColor(cell)});
            }
            return true;
        case sample_record:
            s->recordSample(pad.slot);
            return true;
        case sample_save:
            s->saveSample(pad.slot, pathOf(value));
            return true;
        case sample_volume: {
            // The control works from 0 to 100 and the deck takes 0 to 1: 75 becomes 0.75, and 130
            // is clamped to 100 and becomes 1.0.
            AudioProperty* volume = s->getSampleVolume(pad.slot);
            const double v = getNewAudioPropertyValue(value, volume, 0.0, false);
            s->setSampleVolume(pad.slot, float(std::clamp(v, 0.0, 100.0) / 100.0));
            return true;
        }
        case sample_cell_config:
            // The number is passed as the cell directly, without the page mapping; releases and
            // values without cell info are ignored.
            if (value.pressed && value.extra.canConvert<dj::SampleCellInfo>())
                s->setSamplerCellInfo(pad.slot, int(value.number), value.extra.value<dj::SampleCellInfo>());
            return true;
        default:
            return true;
        }
    }

    switch (action) {
    case sample_renamed:
        // Goes to every deck, whatever the channel. pathOf falls back to the text when the extra
        // is empty, so the comparison keeps the first name from being sent twice: "a" with an
        // empty extra gives "a" and "", while "a" with "b" gives "a" and "b".
        for (BassStream* s : m_streams)
            if (s)
                s->sampleRenamed(value.text, pathOf(value) == value.text ? value.extra.toString() : pathOf(value));
        return true;
    case set_number_of_sampler_pages: {
        const int pages = int(value.number);
        for (int d = 1; d <= kDecks; ++d) {
            // A channel from 1 to kDecks limits the change to that deck; any other channel, such
            // as 0, changes them all.
            if (channel >= 1 && channel <= kDecks && d != channel)
                continue;
            if (BassStream* s = stream(d)) {
                // The page count is set before the slot is sent, so the views get the samples
                // under the new paging.
                s->setCurrentSamplerNumberOfPages(pages);
                s->sendSamples(currentSamplerSlot(d));
            }
        }
        return true;
    }
    // These actions go on to the switch at the end. A new deck action must be listed here as well
    // as handled there, or it is answered with false at this point.
    case stem_voice:
    case stem_melody:
    case stem_bass:
    case stem_drum:
    case stem_acapp:
    case stem_instru:
    case toggle_stem:
    case sample_select:
    case sample_save:
    case save_sample_pack:
    case toggle_deck_samplers:
    case toggle_sampler_quantization:
    case sampler_quantization_size:
    case set_current_sampler_page:
    case set_next_sampler_page:
    case set_deck_mode:
    case deck_record:
    case file_prelisten:
    case in_use_dual:
        break;
    default:
        return false;
    }

    // Accepts a pad channel as well as a deck channel: 3002 gives deck 3, and 2 stays 2.
    const int padDeck = channel >= 1000 ? channel / 1000 : channel;
    const ResolvedChannel target = resolveChannel(ChannelClass::Deck, padDeck, m_deckState);
    if (target.target != ResolvedChannel::Deck)
        return true;
    BassStream* s = stream(target.deck);
    if (!s)
        return true;
    const int d = target.deck;
    switch (action) {
    // The stem mode is the distance from stem_voice, so these six actions must stay consecutive
    // and in the order of the stem modes.
    case stem_voice:
    case stem_melody:
    case stem_bass:
    case stem_drum:
    case stem_acapp:
    case stem_instru:
        // Presses switch; releases are ignored.
        if (!(value.temporary && !value.pressed))
            s->toggleStemMode(int(action) - int(stem_voice));
        return true;
    case toggle_stem:
        // The bounds are checked before the number is cut to a whole one; numbers outside them are
        // ignored.
        if (value.number >= 0 && value.number <= double(STEM_MODE_INSTRUMENTAL))
            s->toggleStemMode(int(value.number));
        return true;
    case sample_select: {
        const int n = int(value.number);
        // A number out of range leaves the remembered slot as it was and sends nothing.
        if (n >= 1 && n <= BassStream::kSamplerSlots) {
            m_deckState.currentSlot[size_t(d - 1)] = n;
            s->sendSamples(n);
        }
        return true;
    }
    // sample_save arrives here only with a channel below 1000; with a pad channel it was handled
    // above as the saving of a single sample.
    case sample_save:
    case save_sample_pack: {
        // The deck's save-pack action: 0 and 1 name the dialog, otherwise export a loaded pack.
        const int n = int(value.number);
        if (n == 0 || n == 1)
            s->saveSamples(n);
        else if (!s->loadedTrack().media.path.isEmpty())
            s->saveSamples(2);
        return true;
    }
    case toggle_deck_samplers:
        s->toggleSamplers();
        return true;
    case toggle_sampler_quantization:
        s->setSamplersQuantization(!s->samplersQuantization());
        return true;
    case sampler_quantization_size:
        // Zero and negative sizes are ignored and the previous size stays.
        if (value.number > 0.0)
            s->setSamplerQuantizationSizeInBeats(value.number);
        return true;
    case set_current_sampler_page:
        s->setCurrentSamplerPageNumber(value);
        return true;
    case set_next_sampler_page:
        s->setNextSamplePage();
        return true;
    case set_deck_mode: {
        const int mode = int(value.number);
        // Modes outside the panel range are ignored, and the action still counts as handled.
        if (mode >= PANEL_DECK_TRACK && mode <= PANEL_DECK_IN_USE)
            s->setDeckMode(mode);
        return true;
    }
    case deck_record:
        s->toggleDeckRecording();
        return true;
    case file_prelisten: {
        // Without a path the value is relayed to the views; with one, the deck pre-listens to that
        // file.
        const QString path = pathOf(value);
        if (path.isEmpty())
            sendProperty(AUDIO_PROPERTY_116, d, QVariant::fromValue(value));
        else
            s->PrelistenTrack(path);
        return true;
    }
    case in_use_dual: {
        dj::InUseDualData data;
        if (value.number != 0.0) {
            // Read before the pause, which would otherwise make it false each time. The deck keeps
            // it, so that the take-over's end knows whether to resume.
            const bool playing = s->isDeckPlaying();
            s->setWasPlayingBeforeInUseDual(playing);
            s->pause();
            s->setDeckMode(PANEL_DECK_IN_USE);
            s->setWasInUseDual(true);
            data.inUse = true;
            data.wasPlaying = playing;
        } else {
            s->setWasInUseDual(false);
            // The earlier mode is restored before playback resumes, so the deck does not start
            // while still in the in-use mode.
            s->setDeckMode(s->getPreviousDeckMode());
            if (s->wasPlayingBeforeInUseDual())
                startPlaying(s);
            data.inUse = false;
        }
        // Filled once the mode has changed, so the views are told of the deck as it is after the
        // switch.
        fillInUseDualData(*s, data);
        sendProperty(AUDIO_PROPERTY_175, d, QVariant::fromValue(data));
        return true;
    }
    default:
        return true;
    }
}

} // namespace dj::audio
