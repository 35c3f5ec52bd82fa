// The deck's stems: which of voice, melody, bass and drums play, the a cappella and
// instrumental modes, the separation's reports, and cloning another deck's stems.
#include "audio/deck/BassStream.h"

#include "platform/bass/bass.h"
#include "platform/bass/bassmix.h"

#include <QTimer>

namespace dj::audio {

void BassStream::connectStemSignals()
{
    // Qt would accept the same connection twice and then run each slot twice per signal, so the
    // flag lets the connections be made once.
    if (m_stemSignalsConnected)
        return;
    m_stemSignalsConnected = true;
    connect(&m_playBuffer, &BassCircularBuffer::sendStemReady, this, &BassStream::receiveStemReady);
    connect(&m_playBuffer, &BassCircularBuffer::sendStemPosition, this, &BassStream::receiveStemPosition);
    connect(&m_playBuffer, &BassCircularBuffer::sendFileError, this, &BassStream::receiveFileError);
}

void BassStream::reportStem(int stem, bool on)
{
    report(AUDIO_STEMS_STATES, QVariant::fromValue(dj::AudioStem {stem, on}));
}

// The mode isn't stored anywhere: it is this exact pattern of the four stems. Switching single
// stems can therefore enter or leave it.
bool BassStream::isStemAccapela() const
{
    return m_playBuffer.getStemsModeState(STEM_VOICE) && !m_playBuffer.getStemsModeState(STEM_MELODY)
        && !m_playBuffer.getStemsModeState(STEM_BASS) && !m_playBuffer.getStemsModeState(STEM_DRUMS);
}

bool BassStream::isStemInstrumental() const
{
    return !m_playBuffer.getStemsModeState(STEM_VOICE) && m_playBuffer.getStemsModeState(STEM_MELODY)
        && m_playBuffer.getStemsModeState(STEM_BASS) && m_playBuffer.getStemsModeState(STEM_DRUMS);
}

// The direct path flips one stem and leaves the signal connections and the stem enabling to
// toggleStemMode. Its report carries the bare stem number, not the number and state that
// reportStem sends.
void BassStream::toggleStem(int stem, bool asMode)
{
    if (asMode) {
        toggleStemMode(stem);
        return;
    }
    if (stem < 0 || stem > 3)
        return;
    const bool on = !m_playBuffer.getStemsModeState(stem);
    m_playBuffer.enableStemMode(stem, on);
    m_stemModes[size_t(stem)] = on;
    report(AUDIO_STEMS_STATES, stem);
}

void BassStream::toggleStemMode(int mode)
{
    if (mode < 0 || mode > STEM_MODE_INSTRUMENTAL)
        return;
    connectStemSignals();
    m_playBuffer.setEnableStems(true);
    // Both modes are read before a stem changes, since they decide the new pattern and are
    // compared with the result at the end.
    const bool wasAcappella = isStemAccapela();
    const bool wasInstrumental = isStemInstrumental();
    std::array<bool, 4> next {};
    for (int s = 0; s < 4; ++s)
        next[size_t(s)] = m_playBuffer.getStemsModeState(s);
    if (mode <= STEM_DRUMS) {
        next[size_t(mode)] = !next[size_t(mode)];
    } else if (mode == STEM_MODE_ACAPPELLA) {
        // Choosing an active mode again brings back the full mix. With all stems playing, the
        // first call gives {true, false, false, false} and the second all four true.
        next = wasAcappella ? std::array<bool, 4> {true, true, true, true} : std::array<bool, 4> {true, false, false, false};
    } else {
        next = wasInstrumental ? std::array<bool, 4> {true, true, true, true}
                               : std::array<bool, 4> {false, true, true, true};
    }
    for (int s = 0; s < 4; ++s) {
        // The buffer's answer decides whether a stem is reported, while the deck's own copy is
        // written in either case.
        if (m_playBuffer.enableStemMode(s, next[size_t(s)]))
            reportStem(s, next[size_t(s)]);
        m_stemModes[size_t(s)] = next[size_t(s)];
    }
    // Modes are reported on a change only. With voice and bass playing, switching bass off turns
    // the a cappella mode on, though just one stem was toggled.
    if (isStemAccapela() != wasAcappella)
        reportStem(STEM_MODE_ACAPPELLA, isStemAccapela());
    if (isStemInstrumental() != wasInstrumental)
        reportStem(STEM_MODE_INSTRUMENTAL, isStemInstrumental());
}

void BassStream::setStemsToBeCloned(QSharedPointer<StemsManager> source)
{
    connectStemSignals();
    m_playBuffer.setStemsToBeCloned(std::move(source));
    // The manager is created from the event loop, after this call has returned. With the deck as
    // context object, Qt drops the callback if the deck is destroyed first.
    QTimer::singleShot(1, Qt::PreciseTimer, this, [this] { m_playBuffer.createStemManager(true); });
}

void BassStream::receiveStemReady(bool ready)
{
    report(AUDIO_STEM_READY, ready);
}

void BassStream::receiveStemPosition(qint64 position)
{
    report(AUDIO_STEM_POSITION, position);
}

void BassStream::resetStreamsBuffers()
{
    // BASS uses handle 0 for a stream that doesn't exist, so both kinds of handle are tested
    // before use.
    if (m_headphoneStream)
        BASS_ChannelSetPosition(m_headphoneStream, 0, BASS_POS_BYTE);
    for (const AudioSplitter& splitter : splitters())
        if (splitter.split)
            BASS_Split_StreamReset(splitter.split);
}

} // namespace dj::audio
