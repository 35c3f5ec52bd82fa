#pragma once

#include "dbase/FavoriteFolderStruct.h"
#include "dbase/InternalPlaylist.h"
#include "dbase/Track.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QMap>
#include <QSet>
#include <QString>
#include <QThread>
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
        kStandardPassFailed = 4, // the standard fields could not be saved
        kNotWritten = 5, // no tag support for the type, or no writer installed
    };
    virtual ~TrackTagWriter() = default;
    virtual int writeTagsEx(const QString& path, const QList<QString>& tags, const QList<unsigned char>& waveform,
        float bpm, int key, const QMap<int, dj::AudioCue>& cues, double firstBeat, float gain, float danceability)
        = 0;
};

// Reads tags and analysis data from audio files (the analysis layer).
class TrackTagReader
{
public:
    virtual ~TrackTagReader() = default;
    // Fills info from the file's tags and private analysis data; with coverOnly false it
    // also measures the stream (length, bit rate, sample rate), with true it reads the cover
    // instead. True also when the tags could not be read.
    virtual bool readTags(const QString& path, dj::AudioMediaInfo* info, bool coverOnly) = 0;
    // The tempo of a WAVE file's "acid" chunk; 0 when there is none.
    virtual float acidTempo(const QString& path) = 0;
};

// The analysis workers (the analysis layer). A worker is a QThread with the signals
// bpm_results, key_results and analyze_message (dj::AUDIOEnum, int, QVariant), which the
// library connects by name, and QThread::finished.
class AnalysisService
{
public:
    virtual ~AnalysisService() = default;
    // A new worker with an empty queue of its own; the caller owns it.
    virtual QThread* createWorker() = 0;
    // Queues a request on the queue every worker shares.
    virtual void updateTracksToAnalyze(QThread* worker, const dj::stAnalyzeTracksPriority& request) = 0;
    // Clears the worker's stop flag and starts it at the lowest priority.
    virtual void start(QThread* worker) = 0;
    // Stops the worker, empties the shared queue and batch, waits for the thread.
    virtual void stop(QThread* worker) = 0;
    // Takes a queued path out of the shared queue (abandoning it when it is being analysed).
    virtual void removeFile(QThread* worker, const QString& path) = 0;
    virtual void setBatch(const QList<QString>& paths) = 0;
    virtual dj::AudioAnalyzeData skipFile(const QString& path) = 0;
    virtual bool isAnalyzing() = 0;
    virtual void deleteStaticParam() = 0;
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

    // Save queue. A single track is queued once per record object; a list as it stands.
    virtual void UpdateTracksList(const TrackPtr& track) = 0;
    virtual void UpdateTracksList(const QList<TrackPtr>& tracks) = 0;
    virtual void UpdatePlaylistList(const InternalPlaylistPtr& playlist) = 0;
    virtual void UpdatePlaylistList(const QList<InternalPlaylistPtr>& playlists) = 0;
    virtual void UpdateFavFoldersList(const FavoriteFolderStruct& folder) = 0;
    virtual void UpdateFavFoldersList(const QList<FavoriteFolderStruct>& folders) = 0;

    // Tag reading: hands paths to the tag reader, making and starting it on first use; the
    // results reach the database's updateTracksSlot.
    virtual void UpdateTracksToProcess(const QList<QString>& paths, bool urgent) = 0;
    virtual bool hasTagReader() const = 0;

    // A cover (preview false, at size) or a waveform preview of the track; the image comes
    // back through the database's updateCoverForTrack or updatePreviewImageForTrack.
    virtual void AddTrackToProcess(const TrackPtr& track, QSize size, const QVariant& tag, bool preview) = 0;
};

// A Beatport track's description, as the Beatport service delivers it.
struct BPTrackInfo
{
    QString title;
    QString artists;
    QString release;
    QString genre;
    QString year;
    qint64 lengthMs = 0;
    bool tombstoned = false;
    float bpm = 0.0f;
    int key = -1;
    qint64 id = 0;
    QString mixName;
};

// The Beatport service as the library sees it: the prefix of its track pseudo-paths, the
// release of a stream it kept for an analysis, and its request to analyse a track it loads.
class BeatportService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~BeatportService() override = default;
    virtual QString getPrefix() const = 0;
    virtual void releaseTrack(int trackId) = 0;

signals:
    void analyzeTrack(QString path);
};

// The SoundCloud service as the library sees it: the tracks related to a track, asked for
// and delivered later.
class SoundCloudService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SoundCloudService() override = default;

public slots:
    virtual void getSCRelated(QString path) = 0;

signals:
    void setSCRelated(QList<dj::dbase::TrackPtr> tracks);
};

class LibraryServices
{
public:
    static void setTagWriter(std::shared_ptr<TrackTagWriter> writer);
    static std::shared_ptr<TrackTagWriter> tagWriter();

    static void setTagReader(std::shared_ptr<TrackTagReader> reader);
    static std::shared_ptr<TrackTagReader> tagReader();

    static void setAnalysisService(std::shared_ptr<AnalysisService> service);
    static std::shared_ptr<AnalysisService> analysisService();

    static void setWorkers(std::shared_ptr<LibraryWorkers> workers);
    static std::shared_ptr<LibraryWorkers> workers();

    // The service registers when it starts; the observer (the library database) is told of
    // every change, so it connects the service's requests as it arrives.
    static void setBeatportService(std::shared_ptr<BeatportService> service);
    static std::shared_ptr<BeatportService> beatportService();
    static void setBeatportObserver(std::function<void(BeatportService*)> observer);

    // Until the service registers, related tracks are never delivered.
    static void setSoundCloudService(std::shared_ptr<SoundCloudService> service);
    static std::shared_ptr<SoundCloudService> soundCloudService();

    // Usage tracking of the application controller (event code, deck, beat, label, value).
    using UsageEvent = std::function<void(unsigned int, unsigned char, unsigned int, const QString&, const QString&)>;
    static void setUsageEventSink(UsageEvent sink);
    static void trackEvent(
        unsigned int code, unsigned char deck, unsigned int beat, const QString& label, const QString& value);

    // Version text of the beat tracker, stored with each beat grid; empty until the analysis
    // layer sets it.
    static void setBeatTrackerVersion(const QString& version);
    static QString beatTrackerVersion();

    // Opens the playlist export dialog for a record (the tools layer registers it); the
    // opener connects the dialog to the library and shows it.
    using ExportDialogOpener = std::function<void(
        const QString& title, const QString& destination, bool jsonOnly, const InternalPlaylistPtr& playlist)>;
    static void setExportDialogOpener(ExportDialogOpener opener);
    static ExportDialogOpener exportDialogOpener();
    // Asks the user whether an existing file may be replaced; the standard question box
    // until another asker is set.
    using ReplaceQuestion = std::function<bool(const QString& path)>;
    static void setReplaceQuestion(ReplaceQuestion question);
    static bool askReplace(const QString& path);

    // Reads through the installed reader; false (the info left as it was) when there is none.
    static bool readTags(const QString& path, dj::AudioMediaInfo* info, bool coverOnly);
    // The installed reader's ACID tempo; 0 when there is none.
    static float acidTempo(const QString& path);

    // Writes through the installed writer; kNotWritten when there is none.
    static int writeTags(const QString& path, const QList<QString>& tags, const QList<unsigned char>& waveform,
        float bpm, int key, const QMap<int, dj::AudioCue>& cues, double firstBeat, float gain, float danceability);
};

} // namespace dj::dbase
