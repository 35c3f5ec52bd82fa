#pragma once

// The library's cover worker: finds a track's cover (cache, then the file's tags, an image
// named after the album beside the file, the shared Covers file), stores it unscaled and
// scaled per asked size in the cover cache and signals each size, or that there is none.
// It also draws waveform previews for the track list.
#include "dbase/Track.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QSize>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <functional>

namespace dj::dbase {

class CoverProviderThread : public QThread
{
    Q_OBJECT

public:
    struct SizeDataInfo
    {
        QSize size;
        QVariant data;
        friend bool operator==(const SizeDataInfo&, const SizeDataInfo&) = default;
    };
    // Draws an overview waveform at a height; the analysis layer installs it.
    using PreviewRenderer = std::function<QImage(const QList<unsigned char>& waveform, int height)>;
    static void setPreviewRenderer(PreviewRenderer renderer);

    // The Covers file name of a track without extension (CoverImageFetcher::getCoverFilename):
    // tracks of the same album and artist, in any letter case, share it.
    static QString coverFileName(const QString& album, const QString& artist, const QString& trackKey);

    CoverProviderThread();
    ~CoverProviderThread() override;

    // A cover request (preview false) at size, or a preview request; callable from any thread.
    void AddTrackToProcess(const TrackPtr& track, QSize size, const QVariant& data, bool preview);
    void stop();
    bool hasPending() const;

public slots:
    void stop_thread_recieved();

signals:
    void updateCoverForTrack(QString path, QSize size, QVariant data);
    void updatePreviewImageForTrack(QString path, QSize size, QVariant data);

protected:
    void run() override;

private:
    void ProcessPreview();
    void ProcessCovers();
    // Takes the newest preview job; false when none waits.
    bool takePreview(TrackPtr& track, QVariant& data);
    void Job_Process_Preview(const TrackPtr& track, const QVariant& data);
    void Job_Process_Cover(const TrackPtr& track, QList<SizeDataInfo> requests);
    // A Beatport track's picture through the service's image address: the Covers file, or
    // empty (and remembered as failed).
    QString beatportCover(
        const QString& path, const QString& coversFile, const std::function<bool(const QString&)>& download);

    std::atomic<bool> m_stop {false};
    mutable QMutex m_mutex;
    QHash<QString, QList<SizeDataInfo>> m_coverRequests;
    QList<TrackPtr> m_coverQueue;
    QList<TrackPtr> m_previewQueue;
    QMap<QString, QVariant> m_previewData;
    // Beatport covers whose download failed: not tried again while the worker lives.
    QSet<QString> m_failedDownloads;
};

} // namespace dj::dbase
