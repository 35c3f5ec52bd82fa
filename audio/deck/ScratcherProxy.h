#pragma once

// The deck's one handle on its two scratcher/buffer pairs: the play pair (a track file) and
// the record pair (an external source). Transport, position, loop and buffer calls go to the
// pair the mode selects; tempo, key and varispeed go to both, so switching keeps the deck's
// speed. Also counts how long the current track has played. Deck and engine threads only.
#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/Scratcher.h"

#include <QObject>
#include <QPair>
#include <array>
#include <cstdint>

namespace dj::audio {

enum ScratchMode_enum : int32_t { SCRATCH_MODE_PLAY = 0, SCRATCH_MODE_RECORD = 1 };

class ScratcherProxy : public QObject
{
    Q_OBJECT

public:
    ScratcherProxy(PositionStruct* play, PositionStruct* record, QObject* parent = nullptr);

    void SetPlayScratcher(Scratcher* scratcher, BassCircularBuffer* buffer);
    void SetRecordScratcher(Scratcher* scratcher, BassCircularBuffer* buffer);
    void setScratchMode(ScratchMode_enum mode);
    ScratchMode_enum scratchMode() const { return m_scratchMode; }
    Scratcher* getScratcher() const { return m_scratcherSlots[size_t(m_scratchMode)]; }
    BassCircularBuffer* getFileBuffer() const { return m_bufferSlots[size_t(m_scratchMode)]; }
    PositionStruct* getPositionStruct() const { return m_positionSlots[size_t(m_scratchMode)]; }

    void play();
    void pause(bool immediate);
    void restoreSlipPosition(bool force);
    void saveSlipPosition();
    bool setPosition(int64_t frames, bool seekMark);
    void setPositionOffset(double frames, bool seekMark, bool quantize);
    QPair<int64_t, double> getPosition() const;
    bool isScratching() const;
    bool isPlaying() const;
    bool isStopped() const;
    void setReverse(bool reverse);
    bool getReverse() const;
    void setLoop(LoopInterval* loop);
    void removeLoop() { setLoop(nullptr); }
    double getStrechRatio() const;
    int getAudioRate() const;
    int getAudioChannelCount() const;
    int64_t getLengthInSamples() const;
    double getLengthInSeconds() const;
    double samples2Seconds(double frames) const;
    double seconds2Samples(double seconds) const;
    double getAvailableDataInSeconds() const;
    void setFastBufferStart(int64_t frame, FastBufferID_enum id);
    QString getFile() const;
    bool isLoaded() const;

    void setTempo(float tempo);
    void setKey(double key);
    void setPitch(float varispeed);
    // Audio-thread safe: see Scratcher::setSpeedTrim.
    void setSpeedTrim(double trim, bool onRate);

    int32_t GetTotalPlaybackMSeconds() const;
    bool HasPlayedTrack() const { return m_playedTrack; }
    void resetTrack() { m_playedTrack = false; }
    void ResetPlaybackMSeconds();

private:
    std::array<Scratcher*, 2> m_scratcherSlots {nullptr, nullptr};
    std::array<BassCircularBuffer*, 2> m_bufferSlots {nullptr, nullptr};
    std::array<PositionStruct*, 2> m_positionSlots;
    ScratchMode_enum m_scratchMode = SCRATCH_MODE_PLAY;
    int64_t m_playStartedAt = -1;
    int64_t m_playedMs = 0;
    bool m_playedTrack = false;
};

} // namespace dj::audio
