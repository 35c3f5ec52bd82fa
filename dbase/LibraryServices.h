#pragma once

#include "dbase/Track.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

namespace dj::dbase {

// Services of higher layers that the library calls. They register themselves at start-up;
// until one does, the call reports that nothing was done.

// Writes tags and analysis data into audio files (the analysis layer).
class TrackTagWriter
{
public:
    // Results, as the library interprets them.
    enum Result : int {
        kDeferredOrNotWritable = 0,
        kWritten = 1,
        kSaveFailed = 2,
        kUnreadable = 3,
        kNotWritten = 5, // no tag support for the type, or no writer installed
    };
    virtual ~TrackTagWriter() = default;
    virtual int writeTagsEx(const QString& path, const QList<QString>& tags, const QList<unsigned char>& waveform,
        float bpm, int key, const QMap<int, dj::AudioCue>& cues, double firstBeat, float gain, float danceability)
        = 0;
};

// The library's worker threads owned by the import layer (save queue, folder listing...).
class LibraryWorkers
{
public:
    virtual ~LibraryWorkers() = default;
    // Starts the save thread unless it runs.
    virtual void startSaveThread() = 0;
    // Stops and deletes every worker; the save thread writes what is queued, calling
    // progress before each track, and abandons the rest at the first false.
    virtual void stopAll(bool (*progress)(int, void*), void* context) = 0;
};

class LibraryServices
{
public:
    static void setTagWriter(std::shared_ptr<TrackTagWriter> writer);
    static std::shared_ptr<TrackTagWriter> tagWriter();

    static void setWorkers(std::shared_ptr<LibraryWorkers> workers);
    static std::shared_ptr<LibraryWorkers> workers();

    // Usage tracking of the application controller (event code, deck, beat, label, value).
    using UsageEvent = std::function<void(unsigned int, unsigned char, unsigned int, const QString&, const QString&)>;
    static void setUsageEventSink(UsageEvent sink);
    static void trackEvent(
        unsigned int code, unsigned char deck, unsigned int beat, const QString& label, const QString& value);

    // Version text of the beat tracker, stored with each beat grid; empty until the analysis
    // layer sets it.
    static void setBeatTrackerVersion(const QString& version);
    static QString beatTrackerVersion();

    // Writes through the installed writer; kNotWritten when there is none.
    static int writeTags(const QString& path, const QList<QString>& tags, const QList<unsigned char>& waveform,
        float bpm, int key, const QMap<int, dj::AudioCue>& cues, double firstBeat, float gain, float danceability);
};

} // namespace dj::dbase
