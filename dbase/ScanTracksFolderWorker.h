#pragma once

// Turns one selection of the library browser into a track list on a thread of its own: a
// folder of the file system, a demo list or one of the library's fixed lists. The model
// posts a request with init; the worker takes the latest one, lists it, resolves every path
// to the library's shared record and hands the paths whose tags are unread to the library.
#include "core/AudioRecords.h"
#include "dbase/InternalPlaylist.h"
#include "dbase/ThreadPool.h"
#include "dbase/Track.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <optional>

namespace dj::dbase {

class ScanTracksFolderWorker : public QThread
{
    Q_OBJECT

public:
    // Browser categories this worker lists.
    enum : int {
        kFolder = 10,
        kFolderAlias = 49,
        kAllSongs = 20,
        kDemoSongs = 30,
        kDemoPacks = 51,
        kAllDemos = 72,
        kAvailableDemos = 73,
        kDownloadedDemos = 74,
        kPlaylist = 6,
        kPlaylistEntries = 29,
        kPlaylistFolder = 46,
        kSmartPlaylist = 75,
        kRecordings = 18, // "Mix": the records folder
        kLoopSamples = 26, // "Samples": the loop-sample folder
        kAllSamples = 21, // "All Samples": the built-in and the loop samples the library knows
        kSamplePacks = 31, // "Samples Packs": the packs under the sample-pack and demo folders
    };
    // A known file is read again when its date moved by more than this.
    static constexpr qint64 kFileDateToleranceMs = 999;

    static ThreadPool m_threadPool;

    ScanTracksFolderWorker();
    ~ScanTracksFolderWorker() override;

    // Posts a request, replacing one still pending; both paths empty is no request.
    void init(int category, const QString& folder, const QString& path, const QByteArray& catalogue);
    void StartThreadQueued();
    // Lists the last demo request again, in the calling thread.
    void reloadDemos();

    // Adds the new audio files of the disk folder a playlist folder was made from to its
    // record (never removes any); queues the record when it changed.
    void LoadFolderPlaylist(const QString& path);
    // Lists the record at path, and with "recursive-playlists" every record below it level by
    // level, each track once, numbered in its "#" column; paths the library does not know
    // become records and are read at once.
    void LoadInternalPlaylist(const QString& path);
    // Lists the records folder (kRecordings) or the loop-sample folder (kLoopSamples).
    void listRecordings(int category);
    void listSamples(int category);
    // The music files of a folder (canonical paths with "/" separators), in name order;
    // nullopt when the worker was stopped on the way.
    std::optional<QStringList> musicFiles(const QString& folder);

    // A demo catalogue entry applied to a track: texts, tempo and the store link.
    static void setTrackMediaInfo(const TrackPtr& track, const dj::AudioMediaInfo& entry);
    // Whether a catalogue id (starting with its date as yyMMdd) is at most 7 days old.
    static bool isRecentDemoId(const QString& id, const QDateTime& nowUtc);

signals:
    void updateTracksTable(QList<dj::dbase::TrackPtr> tracks, QString listId);
    void notifyLoadingMessage(QString folder);
    void showWheel();
    void hideWheel();

protected:
    void run() override;

private:
    struct Request
    {
        int category = 0;
        QDir folder;
        QString folderText;
        QString pathText;
        QByteArray catalogue;
        bool pending() const { return !folderText.isEmpty() || !pathText.isEmpty(); }
    };

    void dispatch(const Request& request);
    void filterDir(const QDir& folder, int category, const QByteArray& catalogue);
    bool stopRequested();
    // The playlist record at a full path; null when there is none or the worker is stopping.
    InternalPlaylistPtr recordToList(const QString& path);

    std::atomic<bool> m_quit {false};
    QMutex m_mutex;
    QWaitCondition m_wake;
    Request m_request;
    Request m_lastDemoRequest;
    bool m_stop = false;
};

} // namespace dj::dbase
