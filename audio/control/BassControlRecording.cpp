// The engine's side of the mix recorder: the record and save-question actions, the
// recorder's notices and errors, the master mixer it captures and the track log's feed.
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/AudioMixer.h"
#include "audio/record/BassMicStream.h"
#include "audio/record/BassRecordStream.h"
#include "audio/record/RecordingCircularBuffer.h"
#include "core/Enums.h"
#include "core/ConstantsTables.h"

#include <QMutexLocker>

namespace dj::audio {

// The shared pointer installed at the end has a deleter that does nothing, so dropping it leaves
// the recorder alive; destroyRecorder does the deleting. Call this once before each
// destroyRecorder, because it overwrites m_recorder without looking at it.
void BassControl::createRecorder()
{
    // A child of the engine: it lives on the engine thread, where its slots run.
    m_recorder = new BassRecordStream(this);
    // Queued, as every recorder notice: an error raised while a recording starts is acted on
    // once the start is complete.
    connect(m_recorder, &BassRecordStream::send_audio_property_changed, this,
        &BassControl::recieved_audio_property_changed, Qt::QueuedConnection);
    connect(m_recorder, &BassRecordStream::recorder_property_changed, this, &BassControl::receivedRecorderError,
        Qt::QueuedConnection);
    // The decks' time-shift rings, made when a deck builds its mixer (after this).
    RecordingCircularBuffer::installFactory();
    // The decks record into their slots through it; it is gone before they are.
    SampleRecorder::install(std::shared_ptr<SampleRecorder>(m_recorder, [](SampleRecorder*) {}));
}

// Takes the recorder down in the reverse order of its making; a second call finds a null pointer
// and does nothing.
void BassControl::destroyRecorder()
{
    if (!m_recorder)
        return;
    // Uninstalled first, so the decks can no longer fetch the recorder while it stops and closes.
    SampleRecorder::install(nullptr);
    m_recorder->encodeStop();
    m_recorder->close();
    // Notices already queued can still arrive after this, which is why the handlers in this file
    // test m_recorder before they use it.
    disconnect(m_recorder, nullptr, this, nullptr);
    delete m_recorder;
    m_recorder = nullptr;
}

// Ends and closes the recording but keeps the object. destroyRecorder repeats both calls later, so
// encodeStop and close have to accept a recorder that is already stopped.
void BassControl::stopRecordingForClose()
{
    if (!m_recorder)
        return;
    m_recorder->encodeStop();
    m_recorder->close();
}

void BassControl::attachRecorderToMaster()
{
    if (!m_recorder)
        return;
    AudioMixer* master = nullptr;
    {
        // Held only while the list is walked; SetMixer and the notice run without it. The first
        // Master mixer found wins.
        QMutexLocker lock(&m_mixerLock);
        for (AudioMixer* mixer : std::as_const(m_outputMixers))
            if (mixer->element().type == AUDIO_ELEMENT_MASTER) {
                master = mixer;
                break;
            }
    }
    // Null is passed on as well, so the recorder does not keep a mixer from an earlier audio
    // setup.
    m_recorder->SetMixer(master);
    if (!master) {
        const QString text =
            tr("No master channel present in audio settings. Master recording will not be available.");
        emit send_error(DJERROR_NOTICE, 0, QVariant::fromValue(UIDJError(DJERROR_NOTICE, text, 95, 0)));
    }
}

// Without a recorder every action is answered with false, as if unknown.
bool BassControl::dispatchRecordingAction(UIActionEnum action, int channel, control_value& value)
{
    if (!m_recorder)
        return false;
    switch (action) {
    case record:
        // Tested before the toggle, so while the flag is set a press neither starts nor stops the
        // encoder.
        if (m_recordingDisabled) {
            const QString text = QStringLiteral("Recording is not allowed while online tracks are loaded in decks");
            emit send_error(DJErrorEnum(8), channel, QVariant::fromValue(dj::UIDJError(8, text, 95, channel)));
            return true;
        }
        if (m_recorder->isRecording())
            m_recorder->encodeStop();
        else
            m_recorder->encodeStart();
        return true;
    case encode_start: {
        // Here 0 deletes the recorded files, 2 uploads them and other numbers leave them as they
        // are. An extra that is not a number also reads as 0, so the sender has to put the answer
        // in it.
        const int answer = value.extra.toInt();
        if (answer == 0)
            m_recorder->removeRecordedFiles();
        else if (answer == 2)
            m_recorder->uploadRecord();
        // Sent after the answer is carried out, with path and state read afresh from the recorder.
        sendProperty(AUDIO_PROPERTY_45, 0,
            QVariant::fromValue(AudioRecord {m_recorder->lastRecordingPath(), m_recorder->isRecording() ? 1 : 0}));
        return true;
    }
    case set_recording_volume: {
        // The gain is wrapped in a temporary property so that getNewAudioPropertyValue can work
        // out the new value from the control; the result is then applied and sent to the views.
        AudioProperty gain {0.0, 1.0, double(m_recorder->recordingGain())};
        gain.value = getNewAudioPropertyValue(value, &gain, 0.0, true);
        m_recorder->setRecordingGain(float(gain.value));
        sendProperty(AUDIO_PROPERTY_94, 0, gain.value);
        return true;
    }
    default:
        return false;
    }
}

// Returns true only where it has sent the property on itself, which is the encode state 2 below.
// In the other cases it reacts and returns false.
bool BassControl::handleRecorderProperty(AUDIOEnum property, int channel, const QVariant& value)
{
    switch (property) {
    case AUDIO_PROPERTY_45:
        // When a recording begins, decks that are already playing enter the track log at once
        // instead of waiting for their next change of play state.
        if (value.canConvert<AudioRecord>() && value.value<AudioRecord>().state != 0)
            updateRecordingEventsForAllDecks();
        return false;
    case AUDIO_PROPERTY_43:
        // The channel is deck × 1000 + slot: 3002 stops slot 2 of deck 3. The bounds keep the deck
        // between 1 and 4.
        if (channel >= 1000 && channel <= 4999)
            if (BassStream* s = stream(channel / 1000))
                s->stopRecordSample(channel % 1000);
        return false;
    case AUDIO_PROPERTY_120:
        // The files are removed before AUDIO_PROPERTY_45 is sent, so the path in it is read after
        // the removal.
        if (value.canConvert<AudioEncodeData>() && value.value<AudioEncodeData>().state == 2 && m_recorder) {
            m_recorder->removeRecordedFiles();
            sendProperty(property, channel, value);
            sendProperty(AUDIO_PROPERTY_45, 0,
                QVariant::fromValue(AudioRecord {m_recorder->lastRecordingPath(), m_recorder->isRecording() ? 1 : 0}));
            return true;
        }
        return false;
    case AUDIO_DECK_MODE:
        if (validDeck(channel)) {
            enableInputForDeck(channel);
            // The input played back starts with its cue at the ring's start.
            if (value.toInt() == PANEL_DECK_EXTERNAL)
                m_cueButtons[size_t(channel - 1)].reset();
        }
        return false;
    case AUDIO_PLAY_STATE:
        // The play state is taken in first; the log follows it on the next turn.
        if (m_recorder && m_recorder->recordingInfo().isRecording())
            QMetaObject::invokeMethod(this, [this] { updateRecordingEventsForAllDecks(); }, Qt::QueuedConnection);
        return false;
    default:
        return false;
    }
}

// A recording error stops the encoder before it is reported; other kinds are only passed on to the
// common error handler.
void BassControl::receivedRecorderError(DJErrorEnum kind, int channel, QVariant value)
{
    if (kind == DJERROR_RECORDING && m_recorder)
        m_recorder->encodeStop();
    recieved_error(kind, channel, value);
}

// Brings the track log in line with what the decks are playing now. It does nothing unless the log
// is recording, so callers need not check first.
void BassControl::updateRecordingEventsForAllDecks()
{
    if (!m_recorder)
        return;
    RecordingInfo& log = m_recorder->recordingInfo();
    if (!log.isRecording())
        return;
    const double master = m_masterVolume.value;
    for (int d = 1; d <= kDecks; ++d) {
        Deck* deckObject = deck(d);
        const BassStream* s = stream(d);
        const bool playing = s && s->isTrackLoaded() && s->isTrackPlaying();
        // A running deck that cannot be heard is logged as not playing: with a fade of 0 the
        // product is 0. The limit is strict, so a product of exactly 1.0 is still unheard.
        const bool heard = deckObject && double(deckObject->getDeckVolume() * deckObject->getFade()) * master > 1.0;
        if (playing && heard) {
            const AudioMediaInfo& media = s->loadedTrack().media;
            const int key = media.key;
            // A key outside the table, such as -1, gives an empty name instead of an index out of
            // bounds.
            const QString keyName =
                key >= 0 && key < int(key_name.size()) ? QString::fromLatin1(key_name[size_t(key)]) : QString();
            // Reached again on each refresh while the deck goes on playing, so the log must accept
            // repeats of the same track. The log counts decks from 0, and the tempo keeps six
            // significant digits: 127.9973 becomes 127.997.
            log.startRecordingEvent(d - 1, media.title, media.artist, media.album,
                QString::number(s->getBPM(), 'g', 6), keyName);
        } else {
            log.updateRecordingEvent(d - 1, {}, {}, false);
        }
    }
}

// Closing first leaves nothing to keep, so each input is opened anew at the given rate.
void BassControl::openInputStreams(int sampleRate)
{
    closeInputStreams();
    reopenChangedInputStreams(sampleRate);
}

// Matches the inputs to the current elements while leaving unchanged ones running. The rate
// reaches only newly opened inputs; to change it for all, go through openInputStreams.
void BassControl::reopenChangedInputStreams(int sampleRate)
{
    // Compares whole elements, so an input whose element has changed counts as gone and is
    // rebuilt.
    const auto onPage = [this](const AudioElement& e) {
        return std::find(m_elements.begin(), m_elements.end(), e) != m_elements.end();
    };
    // The member list is emptied before the loop, so kept inputs can be appended to it without
    // disturbing the iteration.
    for (BassMicStream* input : std::exchange(m_micStreams, {})) {
        const AudioElementType type = input->element().type;
        // Only deck inputs, and Master inputs with a source, survive; other types are closed and
        // reopened even if nothing about them changed.
        if ((isDeckElement(type) || (type == AUDIO_ELEMENT_MASTER && input->source())) && onPage(input->element())) {
            m_micStreams.append(input);
            continue;
        }
        disconnect(input, nullptr, this, nullptr);
        delete input;
    }
    // Copied before new inputs are added, since it serves twice: to skip elements already served,
    // and at the end to tell a new Master input from a kept one.
    const QList<BassMicStream*> kept = m_micStreams;
    const QList<AudioMixer*> mixers = outputMixers();
    for (const AudioElement& element : m_elements) {
        if (!element.device || !element.device->isInput())
            continue;
        if (std::any_of(kept.begin(), kept.end(), [&](const BassMicStream* k) { return k->element() == element; }))
            continue;
        auto* input = new BassMicStream(element, this);
        // The mixers are set before the input is opened and started. For a deck, the element type
        // minus 1 is the deck number, so the type with value 2 feeds deck 1.
        if (element.type == AUDIO_ELEMENT_MASTER)
            input->setOutputMixers(mixers);
        else if (isDeckElement(element.type))
            if (BassStream* s = stream(int(element.type) - 1))
                input->setDeckInputMixer(s->inputMixer());
        // Connected before open, so an error raised while opening still reaches the engine.
        connect(input, &BassMicStream::mic_property_changed, this, &BassControl::recieved_audio_property_changed);
        connect(input, &BassMicStream::mic_error, this, &BassControl::recieved_error);
        // An input that fails to open is dropped and the remaining elements are still tried.
        if (!input->open(sampleRate)) {
            delete input;
            continue;
        }
        input->start();
        m_micStreams.append(input);
    }
    // Deck inputs were only started above; whether they play or pause depends on each deck's mode.
    for (int d = 1; d <= kDecks; ++d)
        enableInputForDeck(d);
    // A Master input is heard at once.
    for (BassMicStream* input : std::as_const(m_micStreams))
        if (input->element().type == AUDIO_ELEMENT_MASTER && !kept.contains(input))
            input->play();
}

void BassControl::closeInputStreams()
{
    // The member is emptied before the deletions, so it does not hold a deleted input at any
    // point.
    const QList<BassMicStream*> inputs = std::exchange(m_micStreams, {});
    for (BassMicStream* input : inputs) {
        disconnect(input, nullptr, this, nullptr);
        delete input;
    }
}

// Plays the deck's inputs in external mode and pauses them otherwise, also when the deck has no
// stream. Inputs of other elements are left alone.
void BassControl::enableInputForDeck(int deckNumber)
{
    const BassStream* s = stream(deckNumber);
    const bool external = s && s->getDeckMode() == PANEL_DECK_EXTERNAL;
    for (BassMicStream* input : std::as_const(m_micStreams)) {
        if (int(input->element().type) != int(elementTypeOfDeck(deckNumber)))
            continue;
        if (external)
            input->play();
        else
            input->pause();
    }
}

} // namespace dj::audio
