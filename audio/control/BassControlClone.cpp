// The completion of the load action, and a deck cloning another deck that holds the same
// track: key, gain, pitch, loop and stems, then the same position and transport.
#include "audio/control/BassControl.h"

#include "audio/deck/BassStream.h"
#include "audio/engine/TempoClock.h"
#include "core/global_settings.h"

namespace dj::audio {

// Finishes a track load on one deck and hands playback state from one deck to another. When the
// value is temporary, completeLoad first puts back a position, loop and stem selection; it then
// either clones the other deck or starts playback, and last resets the per-deck bookkeeping and
// tells the interface. Cloning has two stages: cloneDeck copies the settings at once and leaves a
// request in m_clone, and consumeCloneRequest later applies position and transport from it. A
// clone takes precedence over the play flag.
void BassControl::completeLoad(
    int deckNumber, bool play, const control_value& value, QPair<double, double> loop, const QList<int>& stems)
{
    BassStream* d = stream(deckNumber);
    if (!d)
        return;
    refreshRecordingDisabled();
    d->setActiveSavedCueLoop(-1);
    BassStream* o = otherDeck(d);
    if (value.temporary) {
        d->setPositionFromUIValue(value);
        // A -1 on either side of the pair means there is no loop to put back.
        if (loop.first != -1.0 && loop.second != -1.0) {
            d->SetLoopStart(loop.first, false);
            d->SetLoopEnd(loop.second, false, true, LoopTypeEnum(0));
            d->sendLoopInfo(UIActionEnum(0));
        }
        // The list names the stems left untouched: {0, 2} toggles stems 1 and 3.
        if (stems.size() != 4)
            for (int stem = 0; stem < 4; ++stem)
                if (!stems.contains(stem))
                    d->toggleStem(stem, true);
    }
    if (o && o != d && d->shouldClone(o)) {
        cloneDeck(o, d);
    } else if (play) {
        markScratchAssist(deckNumber, true);
        const bool synced = anyDeckPlaying() || m_clock->getAbletonLinkState();
        resetWheel(d, deckNumber, d->isCueing() || d->isSyncEnabled());
        d->play(synced, false, false);
    } else {
        markScratchAssist(deckNumber, false);
    }
    if (global_settings.deck.get().deactivateSyncWhenLoaded && d->isSyncEnabled())
        SyncDeck(d, false, false);
    m_mixTargetIndex = deckNumber - 1;
    m_deckState.loaded[size_t(deckNumber - 1)] = true;
    m_cueButtons[size_t(deckNumber - 1)].reset();
    UpdateMonitorVolumes();
    m_endWarning[size_t(deckNumber - 1)] = false;
    sendProperty(AUDIO_PROPERTY_124, deckNumber, false);
    sendProperty(AUDIO_PROPERTY_51, deckNumber, true);
}

void BassControl::cloneDeck(BassStream* source, BassStream* target)
{
    if (!source || !target || source == target)
        return;
    target->setKey(float(source->keyProperty().value));
    target->setGain(source->getGain());
    target->setPitch(source->pitchProperty().value, true);
    if (source->isLooping()) {
        target->SetLoopStart(source->GetLoopStartInSeconds(), false);
        target->SetLoopEnd(source->GetLoopEndInSeconds(), false, true, LoopTypeEnum(0));
        target->sendLoopInfo(UIActionEnum(0));
    }
    holdScratchAssistForClone(target);
    if (global_settings.general.get().instantStems && source->getStemsManager()) {
        target->setStemsToBeCloned(source->getStemsManager());
        for (int stem = 0; stem < 4; ++stem)
            if (source->getStemsModeState(stem) != target->getStemsModeState(stem))
                target->toggleStemMode(stem);
    }
    // Position and transport wait for consumeCloneRequest; whether the source plays is fixed here
    // and not read again there.
    m_clone = CloneRequest {source, target, source->isTrackPlaying(), true};
    markScratchAssist(target->deckNumber(), m_clone.sourcePlaying);
    if (m_clone.sourcePlaying)
        sendProperty(AUDIO_PLAY_STATE, target->deckNumber(), target->isCueing() ? 3 : 0);
}

QSharedPointer<StemsManager> BassControl::getStemsManager(int deckIndex) const
{
    const BassStream* s = stream(deckIndex + 1);
    return s ? s->getStemsManager() : QSharedPointer<StemsManager> {};
}

QList<int> BassControl::getActiveStems(int deckIndex) const
{
    const BassStream* s = stream(deckIndex + 1);
    return s ? s->getActiveStems() : QList<int> {};
}

void BassControl::consumeCloneRequest()
{
    if (!m_clone.pending)
        return;
    // Cleared before the checks, so a request is used once and is dropped, not retried, if either
    // deck has no track.
    m_clone.pending = false;
    BassStream* s = m_clone.source;
    BassStream* t = m_clone.target;
    if (!s || !t || !s->isTrackLoaded() || !t->isTrackLoaded())
        return;
    // Read now and not when the request was made, so the target lands where the source has got to
    // meanwhile.
    t->setSecPosition(s->getSecPosition(), true, false);
    if (m_clone.sourcePlaying)
        t->play(true, false, false);
}

} // namespace dj::audio
