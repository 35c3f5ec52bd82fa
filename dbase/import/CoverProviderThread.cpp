/*
 * Finds, scales and caches cover pictures and draws waveform previews on a worker thread.
 * AddTrackToProcess fills two queues under m_mutex; run works through the previews first, then the
 * covers, with a preview taken in between. Results go into CoverImageManager, and the signals sent
 * afterwards carry the path and size, not the picture. A cover path found on the way is stored in
 * the track, so a later job starts from it. m_stop is checked between jobs, so a stop lets the job
 * in hand finish.
 */
#include "dbase/import/CoverProviderThread.h"

#include "core/paths.h"
#include "core/sched.h"
#include "dbase/CoverImageManager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/import/CoverImageFetcher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace dj::dbase {

namespace {

QMutex g_rendererMutex;
CoverProviderThread::PreviewRenderer g_renderer;

} // namespace

void CoverProviderThread::setPreviewRenderer(PreviewRenderer renderer)
{
    QMutexLocker lock(&g_rendererMutex);
    g_renderer = std::move(renderer);
}

QString CoverProviderThread::coverFileName(const QString& album, const QString& artist, const QString& trackKey)
{
    return dj::CoverImageFetcher::getCoverFilename(album, artist, trackKey);
}

CoverProviderThread::CoverProviderThread() = default;

CoverProviderThread::~CoverProviderThread()
{
    // A QThread must not be destroyed while it runs, so the destructor waits for the job in hand.
    stop();
}

void CoverProviderThread::AddTrackToProcess(const TrackPtr& track, QSize size, const QVariant& data, bool preview)
{
    if (!track)
        return;
    QMutexLocker lock(&m_mutex);
    const QString path = track->getTag(ColAbsolutePath);
    if (preview) {
        // A track already waiting keeps the data of its first request; the new data is ignored.
        if (m_previewQueue.contains(track))
            return;
        m_previewQueue.append(track);
        m_previewData.insert(path, data);
        return;
    }
    const SizeDataInfo request {size, data};
    const auto existing = m_coverRequests.find(path);
    // Covers are queued once per path: asking for 32 and then 64 pixels gives one queue entry with
    // two requests, so the picture is looked up once for both.
    if (existing != m_coverRequests.end()) {
        if (!existing->contains(request))
            existing->append(request);
        return;
    }
    m_coverRequests.insert(path, {request});
    m_coverQueue.append(track);
}

void CoverProviderThread::stop()
{
    // The flag must be set before waiting, or run would first work through its queues. Entries not
    // yet taken stay queued.
    m_stop = true;
    wait();
}

void CoverProviderThread::stop_thread_recieved()
{
    m_stop = true;
}

bool CoverProviderThread::hasPending() const
{
    QMutexLocker lock(&m_mutex);
    // A job already taken from its queue no longer counts as pending.
    return !m_coverQueue.isEmpty() || !m_previewQueue.isEmpty();
}

void CoverProviderThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    // An earlier stop or a finished run leaves the flag set, so it is cleared to let the same
    // object run again.
    m_stop = false;
    ProcessPreview();
    ProcessCovers();
    m_stop = true;
}

bool CoverProviderThread::takePreview(TrackPtr& track, QVariant& data)
{
    QMutexLocker lock(&m_mutex);
    if (m_previewQueue.isEmpty())
        return false;
    // The newest preview is taken first, while covers are served in the order they were asked for.
    track = m_previewQueue.takeLast();
    data = m_previewData.take(track->getTag(ColAbsolutePath));
    return true;
}

void CoverProviderThread::ProcessPreview()
{
    TrackPtr track;
    QVariant data;
    while (!m_stop && takePreview(track, data))
        Job_Process_Preview(track, data);
}

void CoverProviderThread::ProcessCovers()
{
    while (!m_stop) {
        TrackPtr track;
        QList<SizeDataInfo> requests;
        {
            QMutexLocker lock(&m_mutex);
            if (m_coverQueue.isEmpty() || m_coverRequests.isEmpty())
                return;
            track = m_coverQueue.takeFirst();
            // The track and its requests leave together under one lock. A request arriving after
            // this finds no entry for the path and queues the track anew, so it is not lost.
            requests = m_coverRequests.take(track->getTag(ColAbsolutePath));
        }
        Job_Process_Cover(track, requests);
        TrackPtr preview;
        QVariant data;
        // At most one preview is drawn after each cover, so a long cover queue does not hold
        // previews back until its end.
        if (takePreview(preview, data))
            Job_Process_Preview(preview, data);
    }
}

void CoverProviderThread::Job_Process_Preview(const TrackPtr& track, const QVariant& data)
{
    QList<unsigned char> waveform;
    {
        QMutexLocker lock(&track->m_mutex);
        // Copied under the track's lock so that the drawing below runs without holding it.
        waveform = track->m_waveform;
    }
    if (waveform.isEmpty())
        return;
    PreviewRenderer renderer;
    {
        QMutexLocker lock(&g_rendererMutex);
        // The renderer is copied too, so a slow drawing does not block setPreviewRenderer.
        renderer = g_renderer;
    }
    // Without the analysis layer's renderer there is no preview to show.
    if (!renderer)
        return;
    CoverImageManager* cache = CoverImageManager::getInstance();
    const QSize size = cache->getPreviewImageSize();
    const QImage drawn = renderer(waveform, size.height());
    if (drawn.isNull())
        return;
    const QString path = track->getTag(ColAbsolutePath);
    // Cached before the signal, so a receiver finds the picture when it looks. The drawing is
    // stretched to the exact preview size, whatever its own width.
    cache->addOrigImage(path, drawn.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), CACHE_PREVIEW);
    emit updatePreviewImageForTrack(path, size, data);
}

void CoverProviderThread::Job_Process_Cover(const TrackPtr& track, QList<SizeDataInfo> requests)
{
    if (!track)
        return;
    CoverImageManager* cache = CoverImageManager::getInstance();
    const QString path = track->getTag(ColAbsolutePath);
    QString coverPath = track->getTag(ColCoverImage);

    // Sizes already scaled are answered before any file work.
    QList<SizeDataInfo> uncached;
    for (const SizeDataInfo& request : std::as_const(requests)) {
        if (cache->getImage(coverPath, path, request.size).isNull())
            uncached.append(request);
        else
            emit updateCoverForTrack(path, request.size, request.data);
    }
    requests = uncached;
    if (requests.isEmpty())
        return;

    // key names the cache entry that the scaled sizes at the end are made from. It must follow
    // wherever original came from: the track's path or the cover's path.
    QString key = path;
    QImage original = cache->getOrigImage(path, CACHE_COVER);
    if (original.isNull() && !coverPath.isEmpty()) {
        original = cache->getOrigImage(coverPath, CACHE_COVER);
        key = coverPath;
    }
    if (original.isNull()) {
        const QString coversFolder = dj::get_user_directory() + QStringLiteral("/Covers/");
        // The folder must exist before download runs, because canonicalFilePath gives an empty
        // string for a missing one.
        QDir().mkpath(coversFolder);
        // A record's placeholders name no album or artist: such tracks must not share a picture.
        const auto known = [&](Column column, QLatin1StringView placeholder) {
            const QString text = track->getTag(column);
            return text == placeholder ? QString() : text;
        };
        const QString album = known(ColAlbum, QLatin1StringView("unknown album"));
        const QString artist = known(ColArtist, QLatin1StringView("unknown artist"));
        // With both placeholders dropped, the name comes from the track's path. With an album or
        // artist known, tracks with the same pair share one file.
        const QString coversFile = coversFolder + coverFileName(album, artist, path) + QStringLiteral(".jpg");
        // One picture fetched into the Covers folder under the track's name.
        const auto download = [&](const QString& url) {
            dj::CoverImageFetcher fetcher;
            // The canonical path has no trailing slash; the fetcher adds its own and so arrives at
            // coversFile.
            fetcher.init(artist, album, QFileInfo(coversFolder).canonicalFilePath(), path);
            fetcher.startImageDownload(url);
            // Success is judged by the file itself, since startImageDownload returns nothing.
            return QFileInfo::exists(coversFile);
        };
        bool fromTags = false;
        // The search runs only for a track with no cover stored. It tries the picture in the tags,
        // then "<album>.jpg" beside the track, then the Covers file, then Beatport; all but the
        // first need an album name.
        if (coverPath.isEmpty()) {
            dj::AudioMediaInfo info;
            if (!FPlaylistDatabase::isStreamingPath(path) && LibraryServices::readTags(path, &info, true)
                && !info.cover.isNull()) {
                original = info.cover;
                fromTags = true;
            } else if (!album.isEmpty()) {
                const QString beside = QFileInfo(path).absolutePath() + u'/' + album + QStringLiteral(".jpg");
                if (QFileInfo::exists(beside))
                    coverPath = beside;
                else if (QFileInfo::exists(coversFile))
                    coverPath = coversFile;
                else if (path.contains(QLatin1String("BEATPORT://")) && !m_failedDownloads.contains(coversFile))
                    coverPath = beatportCover(path, coversFile, download);
                if (!coverPath.isEmpty()) {
                    track->setTag(ColCoverImage, coverPath);
                    FPlaylistDatabase::getInstance()->UpdateTracksToSave(track);
                }
            }
        }
        if (fromTags) {
            // A picture from the tags has no file of its own, so it is cached under the track's
            // path and the track's cover tag stays empty.
            cache->addOrigImage(path, original, CACHE_COVER);
            key = path;
        } else if (!coverPath.isEmpty()) {
            key = coverPath;
            original = cache->getOrigImage(coverPath, CACHE_COVER);
            // A stored cover can be a file or an image address. A local path that has vanished may
            // also pass as a URL, but the fetcher requests only http and https, so nothing is sent
            // for it.
            if (original.isNull() && QFileInfo(coverPath).isFile()) {
                original = QImage(coverPath);
                cache->addOrigImage(coverPath, original, CACHE_COVER);
            } else if (original.isNull() && !QFileInfo::exists(coverPath) && !QFileInfo::exists(coversFile)
                && QUrl(coverPath, QUrl::TolerantMode).isValid()) {
                // An image address: fetched now, and again by a later job while it fails.
                download(coverPath);
            }
            if (original.isNull() && !QFileInfo(coverPath).isFile() && QFileInfo::exists(coversFile)) {
                // An image address whose picture an earlier track of the album brought in.
                coverPath = dj::toUniversalSeparators(coversFile);
                // The address is replaced by the local file, so later jobs load it from disk
                // without a download.
                track->setTag(ColCoverImage, coverPath);
                FPlaylistDatabase::getInstance()->UpdateTracksToSave(track);
                original = QImage(coversFile);
                key = path;
                cache->addOrigImage(path, original, CACHE_COVER);
            }
        }
    }
    if (original.isNull()) {
        // One signal with a zero size answers the requests still open together, and none of them
        // is handled further.
        cache->setNoCover(path);
        emit updateCoverForTrack(path, QSize(0, 0), QVariant(QSize(0, 0)));
        return;
    }
    for (const SizeDataInfo& request : std::as_const(requests)) {
        // Two requests of the same size but with different data scale the picture once: the second
        // finds it cached and only sends its signal.
        if (cache->getImage(key, QString(), request.size).isNull())
            cache->addImage(key, request.size, original, !request.data.isNull());
        if (!cache->getImage(key, QString(), request.size).isNull())
            emit updateCoverForTrack(path, request.size, request.data);
    }
}

QString CoverProviderThread::beatportCover(
    const QString& path, const QString& coversFile, const std::function<bool(const QString&)>& download)
{
    bool ok = false;
    const int id = QString(path).remove(QStringLiteral("BEATPORT://")).toInt(&ok);
    const auto service = LibraryServices::beatportService();
    if (!ok || !service)
        return {};
    const QString image = service->getTrackInfoForTrackID(id).imageUri;
    if (!image.isEmpty() && download(image))
        return coversFile;
    // Remembered under the Covers file name, so other tracks of the same album and artist do not
    // repeat the failed attempt. A missing service or an unreadable id is not recorded and can be
    // tried again.
    m_failedDownloads.insert(coversFile);
    return {};
}

} // namespace dj::dbase
