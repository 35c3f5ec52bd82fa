// A TIDAL track's media: its encrypted offline copy when there is one, else its playback
// information and the download of the address its manifest names; the offline copies and
// their expiry.
#include "services/streaming/StreamingAccounts.h"
#include "services/streaming/StreamingEndpoints.h"
#include "services/streaming/TidalStreaming.h"

#include "core/AudioRecords.h"
#include "core/Crypto.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QSaveFile>

Q_DECLARE_LOGGING_CATEGORY(lcTidal)

namespace dj::streaming {

namespace {

QString tidalOfflineFolder()
{
    return dj::get_user_directory() + QStringLiteral("/Offline/");
}

bool isRegularFile(const QString& name)
{
    const QFileInfo info(name);
    return info.isFile() && !info.isSymLink();
}

// File thread: the media of an offline copy, or nothing. A copy that does not decrypt
// (another machine's, or a damaged one) is removed, so that it is fetched again.
QByteArray openOfflineCopy(const QString& name)
{
    QFile file(name);
    if (!isRegularFile(name) || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray media = common::Crypto::decrypt(file.readAll());
    file.close();
    if (media.isEmpty()) {
        qCWarning(lcTidal) << "offline copy does not decrypt, removed";
        QFile::remove(name);
    }
    return media;
}

// File thread: the encrypted copy, written whole or not at all. A copy the user removed
// meanwhile is discarded; one removed while it was committed is deleted again.
bool sealOfflineCopy(const QString& name, const QByteArray& media, const std::atomic_bool& removed)
{
    if (removed)
        return false;
    QDir().mkpath(tidalOfflineFolder());
    const QByteArray sealed = common::Crypto::encrypt(media);
    if (removed)
        return false;
    QSaveFile file(name);
    if (sealed.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(sealed) != sealed.size()) {
        qCWarning(lcTidal) << "offline copy not written:" << file.errorString();
        return false;
    }
    if (removed)
        return false; // the unfinished file goes with the QSaveFile
    if (!file.commit()) {
        qCWarning(lcTidal) << "offline copy not written:" << file.errorString();
        return false;
    }
    // A removal before the commit either deleted nothing or is seen here.
    if (removed) {
        QFile::remove(name);
        return false;
    }
    return true;
}

} // namespace

QString TidalStreaming::notSetUpText() const
{
    return StreamingEndpoints::notSetUpText(QStringLiteral("TIDAL"), StreamingEndpoints::tidalSignInKeys());
}

QString TidalStreaming::notSignedInText() const
{
    return tr("TIDAL is not signed in. Sign in on the Accounts page of the settings.");
}

QString TidalStreaming::cannotPlayText(const QString& reason) const
{
    return tr("TIDAL: this track cannot be played (%1).").arg(reason);
}

void TidalStreaming::expireOldFiles(const QDateTime& now)
{
    const QDateTime limit = now.addSecs(-kExpirySeconds);
    for (const char* name : {"Covers", "Offline"}) {
        const QDir folder(dj::get_user_directory() + u'/' + QLatin1String(name));
        if (!folder.exists())
            continue;
        // Regular files directly in the folder; links are never followed.
        const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QFileInfo& entry : entries) {
            if (entry.isSymLink() || !entry.isFile())
                continue;
            QDateTime born = entry.birthTime();
            if (!born.isValid())
                born = entry.lastModified();
            if (born.isValid() && born < limit && !QFile::remove(entry.absoluteFilePath()))
                qCWarning(lcTidal) << "could not remove an expired file in" << name;
        }
    }
}

QString TidalStreaming::offlineFile(const QString& path)
{
    const quint64 id = tidal::trackId(path);
    return id ? tidalOfflineFolder() + QString::number(id) : QString();
}

QByteArray TidalStreaming::getFile(const QString& path)
{
    return m_channels.file(path);
}

void TidalStreaming::failMedia(int channel, const QString& path, const QString& message, bool running)
{
    if (channel >= 0 && channel < StreamingConnection::kDeckChannels && !message.isEmpty()) {
        const int deck = channel + 1;
        emit mixFailed(DJERROR_ONLINE, deck,
            QVariant::fromValue(UIDJError(DJERROR_ONLINE, message, kMessagePriority, deck)));
    }
    // An offline copy waiting for this download waits no more.
    m_offlineQueue.removeAll(path);
    if (running)
        emit downloadProgress(path, 1.0f);
    emit downloadFailed(path);
}

bool TidalStreaming::readOfflineCopy(int channel, const QString& path)
{
    const QString name = offlineFile(path);
    if (name.isEmpty() || !isRegularFile(name))
        return false;
    const quint64 ticket = ++m_lastOfflineRead;
    m_offlineReads[channel] = ticket;
    // The secret store is asked here, on the GUI thread, never from the file thread.
    dj::common::Crypto::prepareKey();
    startWork(m_files, [this, channel, ticket, name] {
        const QByteArray media = openOfflineCopy(name);
        QMetaObject::invokeMethod(this, [this, channel, ticket, media] { offlineCopyRead(channel, ticket, media); },
            Qt::QueuedConnection);
    });
    return true;
}

void TidalStreaming::offlineCopyRead(int channel, quint64 ticket, const QByteArray& media)
{
    // A channel aborted or given another track meanwhile has dropped the read.
    if (m_offlineReads[channel] != ticket)
        return;
    m_offlineReads[channel] = 0;
    const StreamingConnection& target = m_channels[channel];
    if (media.isEmpty()) {
        requestPlaybackInfo(channel);
        return;
    }
    m_channels.setData(channel, media);
    emit downloadFinished(target.path, target.analyze);
}

bool TidalStreaming::writingOfflineCopy(const QString& path) const
{
    const auto write = m_offlineWrites.constFind(path);
    return write != m_offlineWrites.cend() && !*write->removed;
}

void TidalStreaming::writeOfflineCopy(const QString& path, const QByteArray& media)
{
    const QString name = offlineFile(path);
    if (name.isEmpty() || media.isEmpty() || writingOfflineCopy(path))
        return;
    // A removed write still running is not waited for: the file thread takes this one after it.
    const OfflineWrite write {++m_lastOfflineWrite, std::make_shared<std::atomic_bool>(false)};
    m_offlineWrites.insert(path, write);
    dj::common::Crypto::prepareKey();
    startWork(m_files, [this, path, name, media, write] {
        const bool written = sealOfflineCopy(name, media, *write.removed);
        QMetaObject::invokeMethod(
            this, [this, path, ticket = write.ticket, written] { offlineCopyWritten(path, ticket, written); },
            Qt::QueuedConnection);
    });
}

void TidalStreaming::offlineCopyWritten(const QString& path, quint64 ticket, bool written)
{
    const auto write = m_offlineWrites.constFind(path);
    // A newer write of the same copy owns the entry.
    if (write == m_offlineWrites.cend() || write->ticket != ticket)
        return;
    // Removed after the file thread last looked: the removal deleted the file, so the track
    // is not stored as kept offline.
    const bool removed = *write->removed;
    m_offlineWrites.erase(write);
    if (!written || removed)
        return;
    for (const dbase::TrackPtr& track : std::as_const(m_gatheredTracks)) {
        if (track->getTag(dbase::ColAbsolutePath) == path) {
            if (dbase::FPlaylistDatabase* library = dbase::FPlaylistDatabase::getInstance())
                library->SaveTrackToDB(track);
            break;
        }
    }
}

void TidalStreaming::getMedia(QString path, int channel, bool analyze)
{
    if (channel < 0 || channel >= m_channels.size())
        return;
    const quint64 id = tidal::trackId(path);
    if (id == 0) {
        failMedia(channel, path, cannotPlayText(tr("not a TIDAL track")), false);
        return;
    }
    if (!StreamingConnection::computeChannel(m_channels.all(), path, channel)) {
        m_pending.wait(path, analyze);
        return;
    }
    const int holder = m_channels.holder(path);
    if (holder == channel && !m_channels[channel].data.isEmpty()) {
        emit downloadFinished(path, analyze);
        return;
    }
    const bool clear = holder < 0;
    abort(channel, clear);
    m_channels.setTrack(channel, path, clear);
    StreamingConnection& target = m_channels[channel];
    target.analyze = analyze;

    // The offline copy first: neither the network nor the account is needed.
    if (!readOfflineCopy(channel, path))
        requestPlaybackInfo(channel);
}

void TidalStreaming::requestPlaybackInfo(int channel)
{
    StreamingConnection& target = m_channels[channel];
    const QString path = target.path;
    const Account acc = account();
    QString refusal;
    if (!StreamingEndpoints::tidalConfigured())
        refusal = notSetUpText();
    else if (!acc.page || !acc.connected)
        refusal = notSignedInText();
    if (!refusal.isEmpty()) {
        qCInfo(lcTidal) << "media not requested:" << (acc.page ? "not set up or not signed in" : "no accounts page");
        failMedia(channel, path, refusal, false);
        return;
    }
    if (!checkSubscription()) {
        failMedia(channel, path, QString(), false);
        return;
    }
    const QUrl url(StreamingEndpoints::tidalApi() + QLatin1String("tracks/") + QString::number(tidal::trackId(path))
        + QLatin1String("/playbackinfopostpaywall?playbackmode=STREAM&assetpresentation=FULL&audioquality=")
        + acc.quality);
    target.infoReply = sendApi("GET", url);
}

void TidalStreaming::handlePlaybackInfo(int channel, const QByteArray& body)
{
    StreamingConnection& target = m_channels[channel];
    const tidal::PlaybackInfo info = tidal::parsePlaybackInfo(body);
    if (!info.valid) {
        failMedia(channel, target.path, cannotPlayText(tr("no answer")), false);
        return;
    }
    if (m_channels.copyFromOther(channel)) {
        emit downloadFinished(target.path, target.analyze);
        return;
    }
    if (info.media.isEmpty()) {
        failMedia(channel, target.path, cannotPlayText(info.reason), false);
        return;
    }
    // The media address carries no credential and gets none.
    target.downloadTicket = m_downloads.start(info.media);
    target.reportsProgress = true;
    target.reportPath = target.path;
}

void TidalStreaming::mediaProgressed(quint64 ticket, qint64 received, qint64 total)
{
    const int channel = m_channels.ofDownload(ticket);
    if (channel < 0 || !m_channels[channel].reportsProgress || total <= 0)
        return;
    emit downloadProgress(m_channels[channel].path, float(received) / float(total));
    if (received == total)
        m_channels[channel].reportsProgress = false;
}

void TidalStreaming::mediaFinished(quint64 ticket, const MediaDownloads::Outcome& outcome)
{
    const int channel = m_channels.ofDownload(ticket);
    if (channel < 0)
        return;
    StreamingConnection& target = m_channels[channel];
    target.downloadTicket = 0;
    target.reportsProgress = false;
    if (!outcome.failed) {
        handleMedia(channel, outcome.body);
        return;
    }
    qCInfo(lcTidal).noquote() << "media download failed, status" << outcome.status;
    const QString reason = outcome.status > 0 ? QString::number(outcome.status) : outcome.errorText;
    failMedia(channel, target.reportPath, outcome.cancelled ? QString() : cannotPlayText(reason), true);
}

void TidalStreaming::handleMedia(int channel, const QByteArray& body)
{
    StreamingConnection& target = m_channels[channel];
    // A playlist of segments is no playable media.
    if (body.isEmpty() || body.startsWith("#EXTM3U")) {
        failMedia(channel, target.reportPath,
            cannotPlayText(body.isEmpty() ? tr("empty media") : tr("segmented media")), true);
        return;
    }
    m_channels.setData(channel, body);
    const QString path = target.path;
    const bool analyze = target.analyze;
    // Once in the queue: only its copy waits; twice: a listener waits for the track as well.
    // The copy is started first, so that a listener removing it at once finds it underway.
    const qsizetype waiting = m_offlineQueue.removeAll(path);
    if (waiting > 0)
        writeOfflineCopy(path, body);
    if (waiting != 1)
        emit downloadFinished(path, analyze);
    m_pending.release();
}

void TidalStreaming::cancelDownload(int channel)
{
    StreamingConnection& target = m_channels[channel];
    if (target.downloadTicket == 0)
        return;
    m_downloads.cancel(std::exchange(target.downloadTicket, 0));
    target.reportsProgress = false;
    failMedia(channel, target.reportPath, QString(), true);
}

void TidalStreaming::abortAnalysis()
{
    m_channels.stopBackground([this](int i) { abort(i, false); });
}

void TidalStreaming::download(const QStringList& paths)
{
    QStringList remaining;
    for (const QString& path : paths) {
        const QString name = offlineFile(path);
        if (name.isEmpty()) {
            qCInfo(lcTidal) << "offline copy refused: not a TIDAL track";
            continue;
        }
        // A removed copy may still stand for a moment while its write ends.
        const bool removedWrite = m_offlineWrites.contains(path) && !writingOfflineCopy(path);
        if ((!removedWrite && QFileInfo(name).size() > 0) || m_offlineQueue.contains(path) || writingOfflineCopy(path))
            continue;
        bool served = false;
        for (int i = 0; i < m_channels.size() && !served; ++i) {
            if (m_channels[i].path != path)
                continue;
            if (!m_channels[i].data.isEmpty()) {
                writeOfflineCopy(path, m_channels[i].data);
                served = true;
            } else if (m_channels[i].downloadTicket != 0 || m_channels[i].infoReply) {
                // Written when the running download completes; its listener still hears.
                m_offlineQueue << path << path;
                served = true;
            }
        }
        if (!served)
            remaining << path;
    }
    for (const QString& path : std::as_const(remaining)) {
        m_offlineQueue << path;
        getMedia(path, StreamingConnection::kAnyBackground, false);
    }
}

void TidalStreaming::removeOfflineCopies(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QString name = offlineFile(path);
        if (name.isEmpty())
            continue;
        // Fetched only for its copy: nobody else waits for that download.
        if (m_offlineQueue.removeAll(path) == 1) {
            for (int i = StreamingConnection::kDeckChannels; i < m_channels.size(); ++i) {
                if (m_channels[i].path == path && (m_channels[i].downloadTicket != 0 || m_channels[i].infoReply))
                    abort(i, false);
            }
        }
        const auto write = m_offlineWrites.constFind(path);
        if (write != m_offlineWrites.cend())
            *write->removed = true;
        if (isRegularFile(name) && !QFile::remove(name))
            qCWarning(lcTidal) << "could not remove an offline copy";
    }
}

} // namespace dj::streaming
