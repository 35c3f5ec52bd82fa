#pragma once

// The track log of a recording: which deck made which track audible and when, in seconds
// from the start of the current recording file, written as a side file next to each file.
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <mutex>

namespace dj {

struct RecordingEvent
{
    bool open = false;
    double start = 0.0; // seconds from the log's start time
    double end = 0.0;
    QString song;
    QString artist;
    QString album;
    QString bpm;
    QString tonality;
};

// A track's identity in the side file; only artist and song order (and so join) tracks.
struct SongKey
{
    QString artist;
    QString song;
    QString album;
    QString bpm;
    QString tonality;
};

bool operator<(const SongKey& a, const SongKey& b);

class RecordingInfo
{
public:
    static constexpr int kDecks = 4;
    // Side files above this are refused when loading.
    static constexpr qint64 kMaxSideFileBytes = 16 * 1024 * 1024;

    RecordingInfo();

    void startRecording();
    void stopRecording();
    bool isRecording() const { return m_recording; }

    void startRecordingEvent(int deckIndex, const QString& song, const QString& artist, const QString& album,
        const QString& bpm, const QString& tonality);
    void updateRecordingEvent(int deckIndex, const QString&, const QString&, bool keepOpen);
    void saveAllRecordingEvents();

    QList<RecordingEvent> getRecordingEvents() const;
    double loadedLength() const { return m_loadedLength; }

    static QString getRecordingInfoFilenameFromMediaFilename(const QString& mediaPath);
    bool saveRecordingInfoFile(const QString& mediaPath);
    bool loadRecordingInfoFile(const QString& mediaPath);

    // A new file begins: its times count from now, whether or not the last one had a side
    // file.
    void restartTimeBase();

    // Tests drive the clock; the default is dj::GetSeconds.
    void setClock(std::function<double()> clock);

private:
    double now() const;

    std::function<double()> m_clock;
    bool m_recording = false;
    double m_startTime = 0.0;
    QList<RecordingEvent> m_events;
    std::array<RecordingEvent, kDecks> m_slots {};
    mutable std::recursive_mutex m_lock;
    double m_loadedLength = 0.0;
};

} // namespace dj
