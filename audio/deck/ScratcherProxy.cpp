/*
 * Each call picks a slot from three parallel arrays (scratcher, buffer, position struct) by the
 * current mode, checks scratcher and buffer pointers for null, and forwards or answers with a
 * neutral value such as 0, false or an empty string. Seeks and transport end up in the selected
 * scratcher, length and unit conversions in the selected buffer, and the loop pointer and
 * scratching state in the position struct. Speed setters walk both scratcher slots instead. The
 * play clock belongs to the proxy, not to a pair, so it carries on across a mode switch.
 */
#include "audio/deck/ScratcherProxy.h"

#include <QDateTime>
#include <algorithm>

namespace dj::audio {

// Both structs must be non-null and outlive the proxy: they are fixed here and later dereferenced
// without a check, while scratcher and buffer slots may stay empty.
ScratcherProxy::ScratcherProxy(PositionStruct* play, PositionStruct* record, QObject* parent)
    : QObject(parent)
    , m_positionSlots {play, record}
{ }

void ScratcherProxy::SetPlayScratcher(Scratcher* scratcher, BassCircularBuffer* buffer)
{
    m_scratcherSlots[SCRATCH_MODE_PLAY] = scratcher;
    m_bufferSlots[SCRATCH_MODE_PLAY] = buffer;
}

void ScratcherProxy::SetRecordScratcher(Scratcher* scratcher, BassCircularBuffer* buffer)
{
    m_scratcherSlots[SCRATCH_MODE_RECORD] = scratcher;
    m_bufferSlots[SCRATCH_MODE_RECORD] = buffer;
}

void ScratcherProxy::setScratchMode(ScratchMode_enum mode)
{
    // Anything but RECORD becomes PLAY, so the mode is always a valid index into the two-element
    // arrays.
    m_scratchMode = mode == SCRATCH_MODE_RECORD ? SCRATCH_MODE_RECORD : SCRATCH_MODE_PLAY;
}

void ScratcherProxy::play()
{
    Scratcher* scratcher = getScratcher();
    if (!scratcher)
        return;
    scratcher->play();
    m_playStartedAt = QDateTime::currentMSecsSinceEpoch();
    // The first play after a reset has no earlier slip position to return to, so only later plays
    // restore it.
    if (m_playedTrack)
        scratcher->restoreSlipPosition(false);
    m_playedTrack = true;
}

void ScratcherProxy::pause(bool immediate)
{
    if (Scratcher* scratcher = getScratcher())
        scratcher->pause(immediate);
    // -1 means no span is running, so a repeated pause adds nothing: play at 1000 ms and pause at
    // 4000 adds 3000, a second pause 0. This runs even with an empty slot, so the span still
    // closes.
    if (m_playStartedAt > 0) {
        m_playedMs += QDateTime::currentMSecsSinceEpoch() - m_playStartedAt;
        m_playStartedAt = -1;
    }
}

void ScratcherProxy::restoreSlipPosition(bool force)
{
    if (Scratcher* scratcher = getScratcher())
        scratcher->restoreSlipPosition(force);
}

void ScratcherProxy::saveSlipPosition()
{
    if (Scratcher* scratcher = getScratcher())
        scratcher->saveSlipPosition();
}

// True means the seek was handed over, not that playback has already moved.
bool ScratcherProxy::setPosition(int64_t frames, bool seekMark)
{
    Scratcher* scratcher = getScratcher();
    if (!scratcher)
        return false;
    // The mark goes first so that it is already set when the seek is requested.
    if (seekMark)
        scratcher->markSlipSave();
    scratcher->requestPosition(frames);
    return true;
}

void ScratcherProxy::setPositionOffset(double frames, bool seekMark, bool quantize)
{
    Scratcher* scratcher = getScratcher();
    if (!scratcher)
        return;
    if (seekMark)
        scratcher->markSlipSave();
    scratcher->requestPositionOffset(frames, quantize);
}

QPair<int64_t, double> ScratcherProxy::getPosition() const
{
    const Scratcher* scratcher = getScratcher();
    const double position = scratcher ? scratcher->currentPosition() : 0.0;
    // The integer half truncates toward zero: 1234.9 gives 1234.
    return {int64_t(position), position};
}

bool ScratcherProxy::isScratching() const
{
    return getPositionStruct()->scratching != 0;
}

bool ScratcherProxy::isPlaying() const
{
    const Scratcher* scratcher = getScratcher();
    return scratcher && scratcher->playing() != 0.0;
}

bool ScratcherProxy::isStopped() const
{
    const Scratcher* scratcher = getScratcher();
    // Not the inverse of isPlaying: with the motor off but a nonzero scratch position, or with no
    // scratcher, both return false.
    return scratcher && scratcher->playing() == 0.0 && getPositionStruct()->scratchPosition == 0.0;
}

void ScratcherProxy::setReverse(bool reverse)
{
    if (Scratcher* scratcher = getScratcher())
        scratcher->setReverse(reverse);
}

bool ScratcherProxy::getReverse() const
{
    const Scratcher* scratcher = getScratcher();
    return scratcher && scratcher->reverse();
}

void ScratcherProxy::setLoop(LoopInterval* loop)
{
    getPositionStruct()->loop = loop;
}

double ScratcherProxy::getStrechRatio() const
{
    const Scratcher* scratcher = getScratcher();
    // The speed trim is left out: tempo 1.1 at varispeed 0.5 gives 0.55 whatever the trim.
    return scratcher ? scratcher->tempo() * scratcher->varispeed() : 1.0;
}

int ScratcherProxy::getAudioRate() const
{
    return getPositionStruct()->sampleRate;
}

int ScratcherProxy::getAudioChannelCount() const
{
    const BassCircularBuffer* buffer = getFileBuffer();
    return buffer ? buffer->channels() : 0;
}

int64_t ScratcherProxy::getLengthInSamples() const
{
    const BassCircularBuffer* buffer = getFileBuffer();
    return buffer ? buffer->getFileLength() : 0;
}

double ScratcherProxy::getLengthInSeconds() const
{
    const BassCircularBuffer* buffer = getFileBuffer();
    // A zero decode channel counts as not loaded, as in isLoaded, and returns before the division.
    if (!buffer || buffer->decodeChannel() == 0)
        return 0.0;
    return double(float(double(buffer->getFileLength()) / buffer->sampleRate()));
}

double ScratcherProxy::samples2Seconds(double frames) const
{
    const BassCircularBuffer* buffer = getFileBuffer();
    // With no buffer, 44100 Hz is assumed here and in seconds2Samples, so the two stay inverse:
    // 88200 frames give 2 s.
    return buffer ? frames / buffer->sampleRate() : frames / 44100.0;
}

double ScratcherProxy::seconds2Samples(double seconds) const
{
    const BassCircularBuffer* buffer = getFileBuffer();
    return seconds * (buffer ? buffer->sampleRate() : 44100);
}

double ScratcherProxy::getAvailableDataInSeconds() const
{
    const BassCircularBuffer* buffer = getFileBuffer();
    if (!buffer || buffer->decodeChannel() == 0)
        return 0.0;
    return double(buffer->getAvailableDataInSamples()) / buffer->sampleRate();
}

void ScratcherProxy::setFastBufferStart(int64_t frame, FastBufferID_enum id)
{
    if (BassCircularBuffer* buffer = getFileBuffer())
        buffer->setFastBufferStart(frame, id);
}

QString ScratcherProxy::getFile() const
{
    const BassCircularBuffer* buffer = getFileBuffer();
    return buffer ? buffer->filePath() : QString();
}

bool ScratcherProxy::isLoaded() const
{
    const BassCircularBuffer* buffer = getFileBuffer();
    return buffer && buffer->decodeChannel() != 0;
}

void ScratcherProxy::setTempo(float tempo)
{
    // Reaches only scratchers attached at this moment; one attached later keeps its own ratios.
    for (Scratcher* scratcher : m_scratcherSlots)
        if (scratcher)
            scratcher->setTempo(tempo);
}

void ScratcherProxy::setKey(double key)
{
    for (Scratcher* scratcher : m_scratcherSlots)
        if (scratcher)
            scratcher->setKey(key);
}

void ScratcherProxy::setSpeedTrim(double trim, bool onRate)
{
    for (Scratcher* scratcher : m_scratcherSlots)
        if (scratcher)
            scratcher->setSpeedTrim(trim, onRate);
}

void ScratcherProxy::setPitch(float varispeed)
{
    // Negative values pass through, down to -2: 2.5 becomes 2.0, -0.5 stays.
    const double clamped = std::clamp(double(varispeed), -2.0, 2.0);
    for (Scratcher* scratcher : m_scratcherSlots)
        if (scratcher)
            scratcher->setVarispeed(clamped);
}

int32_t ScratcherProxy::GetTotalPlaybackMSeconds() const
{
    // Counts finished spans only; the running one is added at pause. After resetTrack this reads
    // 0, though the sum itself is kept.
    return m_playedTrack ? int32_t(m_playedMs & 0xFFFFFFFF) : 0;
}

void ScratcherProxy::ResetPlaybackMSeconds()
{
    m_playedMs = 0;
    // Drops a running span, so a pause before the next play adds nothing.
    m_playStartedAt = -1;
    m_playedTrack = false;
}

} // namespace dj::audio
