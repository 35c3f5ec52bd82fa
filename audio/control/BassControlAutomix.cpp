// Automix and the mix action: the crossfader glides to the deck that comes in over a number
// of beats, the deck that went out stops and gets the next queued track; loads that fail
// leave the queue. Also the recording-disabled flag that every completed load refreshes.
#include "audio/control/BassControl.h"
#include "audio/record/BassRecordStream.h"

#include "audio/control/ChannelResolver.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "audio/engine/TempoClock.h"
#include "core/global_settings.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>
#include <cmath>

namespace dj::audio {

namespace {
// A tick only decides how often the fader moves. Its position comes from elapsed time, so late
// ticks make the glide coarser, not longer.
constexpr int kCrossfadeTickMs = 33;
constexpr double kFallbackBpm = 120.0;
// A deck this close to its end counts as finished when automix starts: in a 240 s track, position
// 239.6 is past the 239.5 limit.
constexpr double kEndMarginSeconds = 0.5;
} // namespace

// Milliseconds for timing the glide. A clock set in m_automixClock takes the place of the system
// time, and fade start and ticks must both read it here to be comparable.
qint64 BassControl::automixNow() const
{
    return m_automixClock ? m_automixClock() : QDateTime::currentMSecsSinceEpoch();
}

// Takes the library of the lowest-numbered deck that has one. The result is null when no deck has
// a library, so callers check it before use.
ITrackLibrary* BassControl::automixQueue() const
{
    for (int d = 1; d <= kDecks; ++d)
        if (BassStream* s = stream(d); s && s->trackLibrary())
            return s->trackLibrary();
    return nullptr;
}

bool BassControl::isAnyDeckPlaying() const
{
    for (int d = 1; d <= kDecks; ++d)
        if (BassStream* s = stream(d); s && s->isDeckPlaying())
            return true;
    return false;
}

// Decks pair up as 1 and 2; any other deck, or null, is answered with deck 1. In layout mode 6
// deck 1 gets itself back, which is why callers compare the result with the deck they passed in
// before stopping or loading it.
BassStream* BassControl::otherDeck(const BassStream* deck) const
{
    if (deck && deck == stream(1) && m_layoutMode != 6)
        return stream(2);
    return stream(1);
}

// Switching off forgets the current automix deck but does not touch the crossfade timer; a glide
// in progress is ended by its next tick, unless a manual mix still needs it.
void BassControl::setAutomix(bool on)
{
    m_automix = on;
    if (!on)
        m_automixDeck = nullptr;
    // This clears the second flag on every deck, so InitAutomix, which sets it for one deck, has
    // to run after setAutomix(true).
    for (int d = 1; d <= kDecks; ++d)
        if (BassStream* s = stream(d))
            s->setAutomixFlags(on, false);
    // The queue's state first: the views that answer the running state with a notice of
    // their own must not have it covered by the state's text.
    reportAutomix();
    sendProperty(AUDIO_PROPERTY_56, 0, int(on));
}

void BassControl::InitAutomix(BassStream* deck)
{
    m_automixDeck = deck;
    if (deck)
        deck->setAutomixFlags(m_automix, true);
}

// Gives the direction of the glide. With automix on, or with no manual mix pending, the automix
// deck decides; otherwise the zero-based manual target does, where 1 means deck 2. Any target
// other than deck 2 counts as the left side.
bool BassControl::automixTargetIsB() const
{
    if (m_automix || !m_mixNow)
        return m_automixDeck && m_automixDeck == stream(2);
    return m_mixTargetIndex == 1;
}

double BassControl::beatSecondsOf(BassStream* deck) const
{
    // A track without a tempo would give an endless glide: the clock's tempo serves, then 120.
    double bpm = deck ? deck->getBPM() : 0.0;
    // Written as a negated comparison so that NaN is caught along with zero and negative values;
    // isfinite then rejects infinity. At 120 BPM the result is 0.5 s per beat.
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        bpm = m_clock->getBPM(false);
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        bpm = kFallbackBpm;
    return 60.0 / bpm;
}

// Starts a glide from wherever the crossfader stands now. The target (m_automixDeck, or
// m_mixTargetIndex with m_mixNow) must be set before the call, because the direction is derived
// from it here.
void BassControl::startAutomixTimer(double beatSeconds)
{
    // Created and connected once, then reused: connecting again on each start would run the tick
    // handler several times per timeout.
    if (!m_crossfadeTimer) {
        m_crossfadeTimer = new QTimer(this);
        m_crossfadeTimer->setInterval(kCrossfadeTickMs);
        connect(m_crossfadeTimer, &QTimer::timeout, this, &BassControl::onAutomixCrossfadeTimer);
    }
    m_crossfadeTimer->stop();
    m_automixFading = false;
    const double position = getCrossfader() / 100.0;
    // The part of the way already covered, from 0 to 1, seen from the target: a crossfader at 25
    // gives 0.25 towards deck 2 but 0.75 towards deck 1.
    const double a = automixTargetIsB() ? position : 1.0 - position;
    m_fadeStartFraction = a;
    // Only the remaining way is timed, so the fader moves at the same speed from any start. From
    // 25 towards deck 2 with 16 beats of 0.5 s: 0.75 * 16 * 0.5 * 1000 = 6000 ms.
    m_fadeDuration = (1.0 - a) * global_settings.mixer.get().automix_fader_duration * beatSeconds * 1000.0;
    m_fadeStartTime = automixNow();
    m_crossfadeTimer->start();
    m_automixFading = true;
}

// Each tick computes the remaining way from the elapsed time, and the tick that reaches zero also
// does the handover: it stops the outgoing deck and, under automix, has it loaded with the next
// track.
void BassControl::onAutomixCrossfadeTimer()
{
    if (!m_automix && !m_mixNow) {
        if (m_crossfadeTimer)
            m_crossfadeTimer->stop();
        m_automixFading = false;
    }
    // Read before the handover below, which clears m_mixNow and could thereby change the answer
    // for the final setCrossfader call.
    const bool right = automixTargetIsB();
    const int beats = global_settings.mixer.get().automix_fader_duration;
    // Stays at 1, which finishes the glide on this tick, when the setting is zero beats or there
    // is no way left to go. The setting is read on every tick, so changing it to zero also ends a
    // running glide.
    double f = 1.0;
    if (beats != 0 && m_fadeDuration > 0.0)
        f = double(automixNow() - m_fadeStartTime) / m_fadeDuration;
    // The upper bound covers a tick that arrives after the end, the lower one a system clock that
    // was set back during the glide.
    f = std::clamp(f, 0.0, 1.0);
    // The remaining way to the target. Starting at 0.25 towards deck 2, half the time leaves 0.75
    // * 0.5 = 0.375, which puts the crossfader at 62.5.
    const double e = (1.0 - m_fadeStartFraction) * (1.0 - f);
    // The exact comparison works because the clamp yields exactly 1.0 at the end, making the
    // product exactly zero.
    if (e == 0.0) {
        if (m_crossfadeTimer)
            m_crossfadeTimer->stop();
        m_automixFading = false;
        if (global_settings.mixer.get().magic_fade_pitch_reset) {
            BassStream* in = m_automix ? m_automixDeck : (m_mixTargetIndex >= 0 ? stream(m_mixTargetIndex + 1) : nullptr);
            if (in)
                in->pitchReset_start();
        }
        if (m_automix && m_automixDeck) {
            setCrossfaderOnDeck(m_automixDeck);
            BassStream* out = otherDeck(m_automixDeck);
            // In layout mode 6 the other deck can be the automix deck itself, which must neither
            // be stopped nor loaded over.
            if (out && out != m_automixDeck) {
                if (out->isTrackPlaying())
                    out->stop();
                loadNextAutomixTrack(out);
            }
        } else if (m_mixTargetIndex >= 0) {
            BassStream* out = otherDeck(stream(m_mixTargetIndex + 1));
            if (out && out->isTrackPlaying() && out != stream(m_mixTargetIndex + 1))
                out->stop();
        }
        m_mixNow = false;
    }
    setCrossfader(float(100.0 * (right ? 1.0 - e : e)));
}

// Fills a deck with the queue's next track without starting it. When the queue has none, the deck
// is emptied but automix stays on, so the track on the other deck plays on.
void BassControl::loadNextAutomixTrack(BassStream* deck)
{
    ITrackLibrary* queue = automixQueue();
    const dj::AUDIOTrackInfo next = queue ? queue->SetNextAutomixTrack() : dj::AUDIOTrackInfo {};
    if (next.media.path.isEmpty()) {
        deck->close();
        deck->sendProperties();
        return;
    }
    SetAutomixNextValidTrack(next, deck, false);
}

// Loads a track and, when that fails, drops it from the queue and tries the following one by
// calling itself with one try fewer. A negative triesLeft means the first call. The loaded
// callback is handed along, so it runs for whichever track finally opens, and not at all when the
// tries run out.
void BassControl::SetAutomixNextValidTrack(
    const dj::AUDIOTrackInfo& track, BassStream* deck, bool play, int triesLeft, std::function<void()> loaded)
{
    ITrackLibrary* queue = automixQueue();
    // One more try than there are tracks: a queue of 3 gives 4 tries, enough to go through the
    // whole list even if no track can be removed.
    if (triesLeft < 0)
        triesLeft = std::max(1, queue ? queue->NumberOfAutomixTracks() + 1 : 1);
    const QString path = track.media.path;
    // Everything is captured by value because the load may complete after this method has
    // returned.
    const auto failed = [this, deck, play, triesLeft, path, loaded] {
        if (!path.isEmpty())
            sayAutomixSkipped(path, deck->deckNumber());
        ITrackLibrary* q = automixQueue();
        if (q)
            q->RemoveTrackFromMix(path);
        // Bounded: a library that cannot drop a track must not keep us here forever.
        if (!q || q->NumberOfAutomixTracks() <= 0 || triesLeft <= 1) {
            deck->close();
            deck->sendProperties();
            setAutomix(false);
            return;
        }
        dj::AUDIOTrackInfo next = q->SetNextAutomixTrack();
        if (!next.media.path.isEmpty() && !next.analysed)
            q->requestAnalysis(next.media.path, deck->deckNumber());
        SetAutomixNextValidTrack(next, deck, play, triesLeft - 1, loaded);
    };
    if (path.isEmpty()) {
        failed();
        return;
    }
    deck->OpenStream(
        path,
        [this, deck, play, failed, loaded](bool ok) {
            if (!ok) {
                failed();
                return;
            }
            refreshRecordingDisabled();
            UpdateMonitorVolumes();
            // The deck hands over this many beats before its end, so the glide ends with it.
            if (m_automix)
                deck->installAutomixBeatsTrigger(global_settings.mixer.get().automix_fader_duration);
            // The load completes with the track in the deck's buffer: it can start at once.
            if (play && !deck->play(false, false, false))
                deck->playWhenAudioBufferGetsFilled(1.0f);
            if (loaded)
                loaded();
        },
        false, 0, true);
}

// The file is looked up again here only to choose the wording: a missing file asks for relocation,
// an existing one is reported as unreadable.
void BassControl::sayAutomixSkipped(const QString& path, int deck)
{
    const QString name = QFileInfo(path).fileName();
    const QString text = QFileInfo::exists(path)
        ? QStringLiteral("Automix skips %1: the track could not be read.").arg(name)
        : QStringLiteral("Automix skips %1: the file does not exist. Please relocate.").arg(name);
    emit send_error(DJERROR_NOTICE, deck, QVariant::fromValue(dj::UIDJError(DJERROR_NOTICE, text, 95, deck)));
}

void BassControl::startAutomix(int channel, bool smart, const QString& startTrack)
{
    ITrackLibrary* queue = automixQueue();
    const dj::AUDIOTrackInfo first = queue ? queue->StartMix(channel, smart, startTrack) : dj::AUDIOTrackInfo {};
    if (first.media.path.isEmpty()) {
        // Nothing in the list can be mixed; the browser that asked says why.
        m_smartAutomix = false;
        setAutomix(false);
        return;
    }
    // Set before setAutomix, whose report already includes this flag.
    m_smartAutomix = smart;
    setAutomix(true);
    BassStream* one = stream(1);
    BassStream* two = stream(2);
    // A deck that stands at its end (a track played out after an earlier mix stopped) has
    // nothing left to hand over: it does not count as playing.
    const auto handsOver = [](BassStream* s) {
        return s && s->isTrackPlaying() && s->getSecPosition() < s->getOriginalLength() - kEndMarginSeconds;
    };
    // Deck 1 wins when both decks are playing. Without a deck to hand over, or in layout mode 6
    // where deck 1 has no partner, the first track is loaded into deck 1 and started there.
    BassStream* playing = handsOver(one) ? one : (handsOver(two) ? two : nullptr);
    if (playing && otherDeck(playing) != playing) {
        // The playing track goes out at its trigger; the list's first track waits on the
        // other deck and comes in then.
        m_automixDeck = playing;
        playing->installAutomixBeatsTrigger(global_settings.mixer.get().automix_fader_duration);
        SetAutomixNextValidTrack(first, otherDeck(playing), false);
    } else if (one) {
        InitAutomix(one);
        setCrossfaderOnDeck(one);
        SetAutomixNextValidTrack(first, one, true, -1, [this, one] {
            // The second deck is filled only after the first load succeeded, so the queue is
            // advanced in playing order. Automix is checked again since it may have been turned
            // off meanwhile.
            if (BassStream* next = otherDeck(one); m_automix && next && next != one)
                loadNextAutomixTrack(next);
        });
    }
}

// Hands over to the other deck: that deck becomes the automix deck, starts playing, and the glide
// towards it begins. A step that arrives while a glide is still running turns automix off instead.
void BassControl::automixStep()
{
    if (!m_automix)
        return;
    m_automixDeck = m_automixDeck ? otherDeck(m_automixDeck) : nullptr;
    if (m_automixFading) {
        setAutomix(false);
        return;
    }
    if (m_automixDeck && m_automixDeck->isTrackLoaded()) {
        // A synced start needs something to follow, either a deck that is playing or an active
        // Ableton Link session.
        const bool synced = isAnyDeckPlaying() || m_clock->getAbletonLinkState();
        m_automixDeck->play(synced, false, false);
        startAutomixTimer(beatSecondsOf(m_automixDeck));
        reportAutomix();
    }
}

// Sends the queue's progress, with the current track counted from 1. While automix is off, or
// without a queue, a default-constructed record goes out.
void BassControl::reportAutomix()
{
    ITrackLibrary* queue = automixQueue();
    dj::AutomixData data;
    if (queue && m_automix) {
        data.currentTrack = queue->GetCurrentAutomixTrack() + 1;
        data.countPlayed = m_smartAutomix;
        data.trackCount = queue->NumberOfAutomixTracks();
        data.playedCount = queue->NumberOfAutomixTracksPlayed();
    }
    sendProperty(AUDIO_AUTOMIX, 0, QVariant::fromValue(data));
}

// Worked out anew from all decks rather than switched by one load, so the flag falls again once
// the last deck that set it holds another track. A running recording is stopped as soon as the
// flag is up.
void BassControl::refreshRecordingDisabled()
{
    bool disabled = false;
    for (int d = 1; d <= kDecks; ++d)
        if (BassStream* s = stream(d); s && s->getRecordingDisabled())
            disabled = true;
    m_recordingDisabled = disabled;
    if (disabled && m_recorder)
        m_recorder->encodeStop();
}

// Loads a track and brings it in. On the automix deck it starts synced and glides in; on another
// deck the glide happens only if the opposite deck is playing, otherwise the crossfader goes
// straight to the target. A failed load leaves the mix target unchanged.
void BassControl::mixInto(BassStream* target, const QString& path)
{
    if (!target || path.isEmpty())
        return;
    // Decided when the mix is requested, not when the load completes, so a change of automix deck
    // in between does not alter how this track comes in.
    const bool intoAutomixDeck = m_automix && target == m_automixDeck;
    target->OpenStream(
        path,
        [this, target, intoAutomixDeck](bool ok) {
            if (!ok) {
                if (intoAutomixDeck)
                    UpdateMonitorVolumes();
                return;
            }
            refreshRecordingDisabled();
            if (intoAutomixDeck) {
                UpdateMonitorVolumes();
                target->play(true, false, false);
                startAutomixTimer(beatSecondsOf(target));
                return;
            }
            m_mixTargetIndex = target->deckNumber() - 1;
            UpdateMonitorVolumes();
            BassStream* other = otherDeck(target);
            if (other && other != target && other->isTrackPlaying()) {
                // The crossfader is placed before the timer starts, because startAutomixTimer
                // takes its starting point from the current position. For the same reason m_mixNow
                // is set first: it selects the manual target.
                setCrossfaderOnDeck(other);
                target->play(false, false, false);
                m_mixNow = true;
                startAutomixTimer(beatSecondsOf(target));
            } else {
                setCrossfaderOnDeck(target);
                target->play(false, false, false);
            }
        },
        false, 0, true);
}

// Returns true for every action handled here, even when a missing deck or track means nothing is
// done; false tells the caller that the action is not one of these.
bool BassControl::dispatchAutomixAction(UIActionEnum action, int channel, control_value& value)
{
    switch (action) {
    case automix: {
        // A control without a value toggles automix; with a value, any number other than zero
        // starts it and zero stops it.
        const bool empty = value.kind == CONTROL_AUTO || (value.kind == CONTROL_STRING && value.text.isEmpty());
        const bool start = empty ? !m_automix : value.number != 0.0;
        m_smartAutomix = false;
        if (start)
            startAutomix(channel, false, QString());
        else
            setAutomix(false);
        return true;
    }
    case automix_prepare_next: {
        // A channel outside the deck range falls back to deck 2. There is no retry here: one
        // failed load empties the deck and turns automix off.
        BassStream* s = stream(channel >= 1 && channel <= kDecks ? channel : 2);
        ITrackLibrary* queue = automixQueue();
        if (!s)
            return true;
        const dj::AUDIOTrackInfo next = queue ? queue->SetNextAutomixTrack() : dj::AUDIOTrackInfo {};
        if (next.media.path.isEmpty()) {
            s->close();
            s->sendProperties();
            setAutomix(false);
            return true;
        }
        s->OpenStream(
            next.media.path,
            [this, s](bool ok) {
                if (ok) {
                    refreshRecordingDisabled();
                    UpdateMonitorVolumes();
                } else {
                    s->close();
                    s->sendProperties();
                    setAutomix(false);
                }
            },
            false, 0, true);
        return true;
    }
    case automix_continue:
        // Stopped: the queue goes on where it was. Running: the other deck comes in at once.
        if (!m_automix)
            startAutomix(channel, false, QString());
        else if (!m_automixFading && m_automixDeck && otherDeck(m_automixDeck)
            && otherDeck(m_automixDeck)->isTrackLoaded())
            automixStep();
        return true;
    case smart_mix:
        // The text names the track to start from; an empty text stops the mix.
        if (value.text.isEmpty()) {
            m_smartAutomix = false;
            setAutomix(false);
        } else {
            startAutomix(channel, true, value.text);
        }
        return true;
    case mix: {
        BassStream* target = nullptr;
        // Automix has priority over the requested channel. Otherwise a valid channel is taken,
        // then the deck opposite the master, whose index is zero-based: index 0 is deck 1 and
        // gives deck 2, except in layout mode 6.
        if (m_automix && m_automixDeck)
            target = m_automixDeck;
        else if (channel >= 1 && channel <= kDecks)
            target = stream(channel);
        else
            target = m_masterDeckIndex >= 0 ? otherDeck(stream(m_masterDeckIndex + 1)) : stream(2);
        mixInto(target, value.text);
        return true;
    }
    case mix_load:
        if (channel >= 1 && channel <= kDecks && stream(channel))
            loadTrack(channel, value);
        return true;
    case loop_extract:
    case loop_extract_single:
        if (m_recordingDisabled) {
            const QString text = QStringLiteral("Recording is not allowed while online tracks are loaded in decks");
            emit send_error(DJErrorEnum(8), channel, QVariant::fromValue(dj::UIDJError(8, text, 95, channel)));
        }
        return true;
    case drag2sample: {
        BassStream* source = stream(channel);
        // The flag covers all decks, so a track that disables recording on any deck blocks
        // extraction from this one too.
        if (m_recordingDisabled) {
            const QString text = QStringLiteral("Extracting sample from an online track is not allowed!");
            emit send_error(DJErrorEnum(8), channel, QVariant::fromValue(dj::UIDJError(8, text, 95, channel)));
            return true;
        }
        if (!source || !source->isTrackLoaded())
            return true;
        // One number carries two values: 2005 selects deck 2 and passes 5 on to
        // generateSampleFromFile.
        const int n = int(value.number);
        BassStream* target = stream(n / 1000);
        if (target)
            target->generateSampleFromFile(n % 1000, value.extra.toInt(), source->loadedTrack().media.path,
                source->GetLoopStartInSeconds(), source->GetLoopEndInSeconds());
        return true;
    }
    default:
        return false;
    }
}

} // namespace dj::audio
