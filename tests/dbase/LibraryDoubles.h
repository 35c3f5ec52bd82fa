#pragma once

// Doubles of the library's seams: workers that record what is queued, and an analysis
// service whose workers emit what a test scripts.
#include "core/AUDIOEnum.h"
#include "dbase/LibraryServices.h"

#include <QMutex>
#include <QThread>

#include <functional>

namespace quvara::test {

class RecordingWorkers : public dj::dbase::LibraryWorkers
{
public:
    std::function<void()> whileStopping;
    struct TagRequest
    {
        QList<QString> paths;
        bool urgent = false;
    };

    void startSaveThread() override { }
    // What the library's storing thread does while its workers drain: the window goes on
    // handling events meanwhile.
    void stopAll(bool (*)(int, void*), void*) override
    {
        if (whileStopping)
            whileStopping();
    }
    void UpdateTracksList(const dj::dbase::TrackPtr& track) override
    {
        QMutexLocker lock(&mutex);
        if (!saved.contains(track))
            saved << track;
    }
    void UpdateTracksList(const QList<dj::dbase::TrackPtr>& tracks) override
    {
        QMutexLocker lock(&mutex);
        saved << tracks;
    }
    void UpdatePlaylistList(const dj::dbase::InternalPlaylistPtr& playlist) override
    {
        QMutexLocker lock(&mutex);
        playlists << playlist;
    }
    void UpdatePlaylistList(const QList<dj::dbase::InternalPlaylistPtr>& list) override
    {
        QMutexLocker lock(&mutex);
        playlists << list;
    }
    void UpdateFavFoldersList(const dj::dbase::FavoriteFolderStruct&) override { }
    void UpdateFavFoldersList(const QList<dj::dbase::FavoriteFolderStruct>&) override { }
    void UpdateTracksToProcess(const QList<QString>& paths, bool urgent) override
    {
        QMutexLocker lock(&mutex);
        tagRequests << TagRequest {paths, urgent};
        tagReader = true;
    }
    bool hasTagReader() const override { return tagReader; }
    bool tagReaderHasPaths() const override { return readerHasPaths; }
    void AddTrackToProcess(const dj::dbase::TrackPtr&, QSize size, const QVariant&, bool preview) override
    {
        QMutexLocker lock(&mutex);
        images << std::make_pair(size, preview);
    }

    QMutex mutex;
    QList<dj::dbase::TrackPtr> saved;
    QList<TagRequest> tagRequests;
    QList<std::pair<QSize, bool>> images;
    QList<dj::dbase::InternalPlaylistPtr> playlists;
    bool tagReader = false;
    // What the reader answers when asked whether it still holds paths no lane has taken.
    bool readerHasPaths = false;
};

// The analysis workers spell their signals' first type as the registered alias, as the
// real workers do; the library's connections by name match that spelling.
using dj::AUDIOEnum;

// A worker that does no work: the test emits its results.
class ScriptedWorker : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;

signals:
    void bpm_results(AUDIOEnum property, int channel, QVariant value);
    void key_results(AUDIOEnum property, int channel, QVariant value);
    void analyze_message(AUDIOEnum property, int channel, QVariant value);

protected:
    void run() override { }
};

class ScriptedAnalysis : public dj::dbase::AnalysisService
{
public:
    QThread* createWorker() override
    {
        auto* worker = new ScriptedWorker();
        workers << worker;
        return worker;
    }
    void updateTracksToAnalyze(QThread*, const dj::stAnalyzeTracksPriority& request) override
    {
        QMutexLocker lock(&mutex);
        requests << request;
    }
    void start(QThread*) override { ++starts; }
    void stop(QThread*) override { }
    void removeFile(QThread*, const QString&) override { }
    void setBatch(const QList<QString>& paths) override { batch = paths; }
    dj::AudioAnalyzeData skipFile(const QString& path) override
    {
        dj::AudioAnalyzeData data;
        data.kind = 2;
        data.path = path;
        return data;
    }
    bool isAnalyzing() override { return false; }
    bool hasQueuedTracks() override { return queued; }
    void deleteStaticParam() override { }

    QMutex mutex;
    QList<ScriptedWorker*> workers;
    QList<dj::stAnalyzeTracksPriority> requests;
    QList<QString> batch;
    int starts = 0;
    bool queued = false; // what hasQueuedTracks answers
};

// A recording save queue and a scripted analysis service, installed while the object lives.
struct InstalledDoubles
{
    InstalledDoubles()
    {
        dj::dbase::LibraryServices::setWorkers(workers);
        dj::dbase::LibraryServices::setAnalysisService(analysis);
    }
    ~InstalledDoubles()
    {
        dj::dbase::LibraryServices::setWorkers(nullptr);
        dj::dbase::LibraryServices::setAnalysisService(nullptr);
    }
    InstalledDoubles(const InstalledDoubles&) = delete;
    InstalledDoubles& operator=(const InstalledDoubles&) = delete;

    std::shared_ptr<RecordingWorkers> workers = std::make_shared<RecordingWorkers>();
    std::shared_ptr<ScriptedAnalysis> analysis = std::make_shared<ScriptedAnalysis>();
};

} // namespace quvara::test
