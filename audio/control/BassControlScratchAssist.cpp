// The scratch assist's per-deck records: which decks it serves, and the marks that loading,
// cloning and sync leave in them for the assist to read.
#include "audio/control/BassControl.h"

#include "audio/deck/BassStream.h"
#include "core/global_settings.h"

#include <QDateTime>

namespace dj::audio {

namespace {
constexpr qint64 kAssistEventGapMs = 40;
constexpr int kAssistRestartCounter = -50;
constexpr int kAssistHeldSpeed = 1000;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

bool BassControl::isScratchAssistDeck(int deckNumber) const
{
    return global_settings.scratchAssist.load() && m_scratchAssistDecks.contains(deckNumber);
}

void BassControl::setScratchAssistDecks(const QList<int>& decks)
{
    m_scratchAssistDecks.clear();
    for (int d : decks)
        if (d >= 1 && d <= kDecks && !m_scratchAssistDecks.contains(d))
            m_scratchAssistDecks << d;
}

void BassControl::updateScratchAssistDecks()
{
    if (!global_settings.scratchAssist.load())
        return;
    // Every MIDI controller the settings know serves its two decks (0 = its default deck).
    QList<int> decks;
    for (const console_id& id : global_settings.controllers.get()) {
        if (id.hid)
            continue;
        const DeviceState state = global_settings.deviceState(id);
        for (int d : {state.deck1 == 0 ? 1 : state.deck1, state.deck2 == 0 ? 2 : state.deck2})
            if (!decks.contains(d))
                decks << d;
    }
    setScratchAssistDecks(decks);
}

void BassControl::updateNoRampDecks()
{
    QList<int> decks;
    for (const console_id& id : global_settings.controllers.get()) {
        const DeviceState state = global_settings.deviceState(id);
        if (!state.motorJog)
            continue;
        for (int d : {state.deck1 == 0 ? 1 : state.deck1, state.deck2 == 0 ? 2 : state.deck2})
            if (!decks.contains(d))
                decks << d;
    }
    m_noRampDecks = decks;
}

BassControl::ScratchAssistRecord BassControl::scratchAssistRecord(int deckNumber) const
{
    return deckNumber >= 1 && deckNumber <= kDecks ? m_scratchAssist[size_t(deckNumber - 1)] : ScratchAssistRecord {};
}

void BassControl::markScratchAssist(int deckNumber, bool started)
{
    if (!isScratchAssistDeck(deckNumber))
        return;
    ScratchAssistRecord& r = m_scratchAssist[size_t(deckNumber - 1)];
    if (started) {
        r.startMs = r.wheelStartMs = nowMs();
        r.started = true;
    } else {
        r.value = 0.0;
        r.stopped = true;
    }
}

void BassControl::resetWheel(BassStream* deck, int number, bool held)
{
    if (!deck || !isScratchAssistDeck(number))
        return;
    ScratchAssistRecord& r = m_scratchAssist[size_t(number - 1)];
    if (held)
        r.speed = kAssistHeldSpeed;
    r.value = 0.0;
    r.lastEventMs = nowMs();
}

bool BassControl::scratchAssistTakesSync(int deckIndex, bool enable, bool fromDeck)
{
    if (!isScratchAssistDeck(deckIndex + 1))
        return false;
    ScratchAssistRecord& r = m_scratchAssist[size_t(deckIndex)];
    if (!enable) {
        r.speed = 0;
        return false;
    }
    if (!fromDeck)
        return false;
    if (nowMs() - r.lastEventMs >= kAssistEventGapMs) {
        r.counter = kAssistRestartCounter;
        return true;
    }
    if (r.counter > 0) {
        r.counter = -r.counter;
        return true;
    }
    return false;
}

void BassControl::holdScratchAssistForClone(BassStream* target)
{
    const int number = target->deckNumber();
    if (!isScratchAssistDeck(number))
        return;
    target->setPitchBend(0.0, BassStream::PITCH_BEND_WHEEL, 0); // the wheel stops
    ScratchAssistRecord& r = m_scratchAssist[size_t(number - 1)];
    r.speed = kAssistHeldSpeed;
    r.value = 0.0;
}

} // namespace dj::audio
