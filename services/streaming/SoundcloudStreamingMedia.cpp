/*
 * Media is fetched in two steps. getMedia picks a channel and sends the "play" request;
 * handlePlayAnswer then starts a download from the address in the answer or, for a beacon, calls
 * the address found there. Download events come back by ticket through mediaProgressed and
 * mediaFinished, which map the ticket to its channel, and handleMedia stores the bytes that
 * getFile hands out. A channel serves one exchange at a time, so getMedia aborts the former one
 * before naming the new track.
 */
#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/SoundcloudParsers.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "services/streaming/StreamingAccounts.h"
#include "services/streaming/StreamingEndpoints.h"
#include "services/streaming/StreamingRequest.h"
#include "services/update/UrlOpener.h"

#include "core/AudioRecords.h"
#include "core/UsageEvents.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

Q_DECLARE_LOGGING_CATEGORY(lcSoundcloud)

namespace dj::streaming {

namespace {

constexpr int kMessagePriority = 95;

} // namespace

QString SoundcloudStreaming::notSetUpText()
{
    return StreamingEndpoints::notSetUpText(QStringLiteral("SoundCloud"), StreamingEndpoints::soundcloudKeys());
}

QString SoundcloudStreaming::notSetUpReason() const
{
    return StreamingEndpoints::soundcloudConfigured() ? QString() : notSetUpText();
}

QString SoundcloudStreaming::notSignedInText()
{
    return tr("SoundCloud is not signed in. Sign in on the Accounts page of the settings.");
}

QString SoundcloudStreaming::cannotPlayText(const QString& reason)
{
    return tr("SoundCloud: this track cannot be played (%1).").arg(reason);
}

void SoundcloudStreaming::dropProgress(StreamingConnection& channel)
{
    channel.reportsProgress = false;
}

void SoundcloudStreaming::cancelDownload(int channel)
{
    StreamingConnection& target = m_channels[channel];
    if (target.downloadTicket == 0)
        return;
    // The ticket is zeroed before the cancel runs: should cancelling report back at once,
    // mediaFinished finds no channel for it, and the failure is told once, below.
    m_downloads.cancel(std::exchange(target.downloadTicket, 0));
    dropProgress(target);
    // reportPath and not path, because StreamingChannels::stop may have emptied path just before.
    failMedia(channel, target.reportPath, QString(), true);
}

void SoundcloudStreaming::mediaProgressed(quint64 ticket, qint64 received, qint64 total)
{
    const int channel = m_channels.ofDownload(ticket);
    if (channel >= 0 && m_channels[channel].reportsProgress)
        onProgress(channel, received, total);
}

void SoundcloudStreaming::mediaFinished(quint64 ticket, const MediaDownloads::Outcome& outcome)
{
    const int channel = m_channels.ofDownload(ticket);
    if (channel < 0)
        return;
    StreamingConnection& target = m_channels[channel];
    // The ticket is spent first, so a listener that aborts this channel from a signal below does
    // not get the same download reported twice.
    target.downloadTicket = 0;
    if (!outcome.failed) {
        handleMedia(channel, outcome.body);
        return;
    }
    qCInfo(lcSoundcloud).noquote() << "media download failed, status" << outcome.status;
    dropProgress(target);
    // A status of 404 reads as "404"; without a status the error text stands in. A cancelled
    // download gets an empty message, so failMedia shows nothing.
    const QString reason = outcome.status > 0 ? QString::number(outcome.status) : outcome.errorText;
    failMedia(channel, target.reportPath, outcome.cancelled ? QString() : cannotPlayText(reason), true);
    const Account acc = account();
    if (outcome.status == 401 && acc.page && !acc.refresh.isEmpty())
        emit sendRequestForToken(acc.refresh);
}

// mixFailed goes out only for a deck channel with a message; channel 0 is deck 1. running means a
// download had begun: its progress is closed at 1.0 before downloadFailed, while a request that
// never got that far sends downloadFailed alone.
void SoundcloudStreaming::failMedia(int channel, const QString& path, const QString& message, bool running)
{
    if (channel < StreamingConnection::kDeckChannels && !message.isEmpty()) {
        const int deck = channel + 1;
        emit mixFailed(DJERROR_ONLINE, deck,
            QVariant::fromValue(UIDJError(DJERROR_ONLINE, message, kMessagePriority, deck)));
    }
    if (running)
        emit downloadProgress(path, 1.0f);
    emit downloadFailed(path);
}

void SoundcloudStreaming::getMedia(QString path, int channel, int requestType, bool analyze)
{
    if (!isActive() || channel < 0 || channel >= m_channels.size())
        return;
    const auto type = RequestType(requestType);
    const bool beacon = type != MediaRequest;
    if (beacon && channel >= StreamingConnection::kDeckChannels)
        return;
    bool clear = true;
    // A pause is sent only while the checkpoint timer that PlayBeacon starts is running, so a
    // second pause in a row sends nothing.
    if (type == PauseBeacon) {
        if (!m_checkpointTimers[size_t(channel)]->isActive())
            return;
    } else if (type == MediaRequest) {
        if (!StreamingConnection::computeChannel(m_channels.all(), path, channel)) {
            m_pending.wait(path, analyze);
            return;
        }
        // The channel already serves this track. With its media there, the request is answered
        // without the network; without it, the running request is cancelled and sent anew, and the
        // path stays in place meanwhile.
        if (m_channels.holder(path) == channel) {
            if (!m_channels[channel].data.isEmpty()) {
                emit downloadFinished(path, analyze);
                return;
            }
            clear = false;
        }
    }
    // This must come before setTrack: with clear set it empties the channel's path, which would
    // wipe the new name. It also ends the old download under the old track's name.
    abort(channel, clear);
    m_channels.setTrack(channel, path, clear);
    StreamingConnection& target = m_channels[channel];
    target.analyze = analyze;

    const QString endpoint = StreamingEndpoints::soundcloudPartner();
    const QString reference = soundcloud::trackReference(path);
    const Account acc = account();
    QString refusal;
    if (!StreamingEndpoints::soundcloudConfigured())
        refusal = notSetUpText();
    else if (!acc.page)
        refusal = notSignedInText();
    else if (reference.isEmpty())
        refusal = cannotPlayText(tr("not a SoundCloud track"));
    // A refused beacon ends silently, while a refused media request tells its listeners. A refused
    // pause must still stop the timer, or checkpoints would go on for a paused deck.
    if (!refusal.isEmpty()) {
        if (type == PauseBeacon)
            m_checkpointTimers[size_t(channel)]->stop();
        if (!beacon) {
            qCInfo(lcSoundcloud) << "media not requested:" << (acc.page ? "not set up or not a track" : "no accounts page");
            failMedia(channel, path, refusal, false);
        }
        return;
    }

    QUrl url(endpoint + QLatin1String("tracks/soundcloud:") + reference + QLatin1String("/play"));
    QUrlQuery query;
    if (!acc.connected)
        query.addQueryItem(QStringLiteral("client_id"), StreamingEndpoints::soundcloudClientId());
    query.addQueryItem(QStringLiteral("anonymous_id"), acc.uuid);
    url.setQuery(query);

    if (type == MediaRequest) {
        // Without acc.go, media requests 3, 6, 9 and so on raise the upsell; beacons are not
        // counted, and a request with acc.go starts the count again.
        if (acc.go) {
            m_upsellCounter = 0;
        } else if (++m_upsellCounter % 3 == 0) {
            emit showUpsell();
        }
    } else if (type == PlayBeacon) {
        m_checkpointTimers[size_t(channel)]->start();
    } else if (type == PauseBeacon) {
        m_checkpointTimers[size_t(channel)]->stop();
    }
    // handlePlayAnswer reads this to tell what the answer is for. One value per deck is enough
    // because the abort above ended the deck's earlier request.
    if (channel < StreamingConnection::kDeckChannels)
        m_beaconState[size_t(channel)] = type;
    target.infoReply = sendApi(url, true, acc);
}

void SoundcloudStreaming::handlePlayAnswer(int channel, const QByteArray& body)
{
    StreamingConnection& target = m_channels[channel];
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
    const bool deck = channel < StreamingConnection::kDeckChannels;
    const int state = deck ? m_beaconState[size_t(channel)] : MediaRequest;
    if (state != MediaRequest) {
        static const char* const kBeaconNames[] = {"", "play", "pause", "checkpoint"};
        const QJsonObject beacons = answer.value("beacons").toObject();
        // The state is the index of the name: PauseBeacon is 2 and picks "pause". Since the time
        // is joined on with "&", the address must already carry a query.
        const QString text = beacons.value(QLatin1String(kBeaconNames[state])).toString();
        if (!text.isEmpty())
            sendBeacon(text + QLatin1String("&ts=") + QString::number(QDateTime::currentMSecsSinceEpoch()), account());
        return;
    }
    if (answer.isEmpty()) {
        failMedia(channel, target.path, cannotPlayText(tr("no answer")), false);
        return;
    }
    // Another channel may have received this track while the answer was under way; its bytes then
    // serve here without a second download.
    if (m_channels.copyFromOther(channel)) {
        emit downloadFinished(target.path, target.analyze);
        return;
    }
    const QJsonObject media = answer.value("media").toObject();
    QString address;
    // The order is the preference: when an answer holds both "http" and "hls_aac_160_url", "http"
    // is taken.
    for (const char* key : {"http_hq", "http", "hls_aac_160_url", "hls_aac_96_url"}) {
        if (media.contains(QLatin1String(key))) {
            address = media.value(QLatin1String(key)).toString();
            break;
        }
    }
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid() || !common::isFetchAllowed(url)) {
        failMedia(channel, target.path, cannotPlayText(tr("no media address")), false);
        return;
    }
    target.downloadTicket = m_downloads.start(url);
    target.reportsProgress = true;
    target.reportPath = target.path;
}

void SoundcloudStreaming::sendBeacon(const QString& text, const Account& acc)
{
    const QUrl url(text);
    if (!url.isValid())
        return;
    // sendApi adds the token only on the API origin; a beacon elsewhere goes without it.
    m_beacons.append(sendApi(url, true, acc));
}

void SoundcloudStreaming::onProgress(int channel, qint64 received, qint64 total)
{
    // With no known length there is no fraction to report; 50 of 200 bytes gives 0.25.
    if (total <= 0)
        return;
    StreamingConnection& target = m_channels[channel];
    emit downloadProgress(target.path, float(double(received) / double(total)));
    // Usage is counted when the last byte is in, and dropProgress below keeps a repeated final
    // report from counting again.
    if (received != total)
        return;
    const QString label = soundcloud::isFreePath(target.path) ? QStringLiteral("soundcloud_free")
                                                              : QStringLiteral("soundcloud_go");
    dj::trackUsageEvent(dj::TrackingEvents::track_loaded, uchar(channel + 1), 0, label, QString());
    dj::reportUsageEvent(dj::TrackingEvents::SoundCloud_Track, label);
    dropProgress(target);
}

void SoundcloudStreaming::handleMedia(int channel, const QByteArray& body)
{
    StreamingConnection& target = m_channels[channel];
    dropProgress(target);
    // A playlist of segments is no playable media.
    if (body.isEmpty() || body.startsWith("#EXTM3U")) {
        failMedia(channel, target.reportPath, cannotPlayText(body.isEmpty() ? tr("empty media") : tr("segmented media")),
            true);
        return;
    }
    // The bytes are stored before the signal, since a listener may open the stream at once and
    // getFile must find them.
    m_channels.setData(channel, body);
    emit downloadFinished(target.path, target.analyze);
    m_pending.release();
}

void SoundcloudStreaming::abort(int channel, bool clear)
{
    if (channel < 0) {
        emit hideWheel();
        // Only a negative number ends the list requests; one past the last channel stops every
        // channel but leaves the lists running.
        for (QNetworkReply** reply :
            {&m_ownPlaylistsReply, &m_likedPlaylistsReply, &m_streamPlaylistsReply, &m_tracksReply, &m_relatedReply})
            cancel(*reply);
        m_ownOffset = 0;
        m_likedOffset = 0;
    }
    m_channels.stop(channel, clear, [this](int i) {
        cancel(m_channels[i].infoReply);
        cancelDownload(i);
    });
}

void SoundcloudStreaming::abortAnalysis()
{
    // With clear false, a background channel keeps media that has fully arrived.
    m_channels.stopBackground([this](int i) { abort(i, false); });
}

QByteArray SoundcloudStreaming::getFile(const QString& path)
{
    if (!isActive())
        return {};
    return m_channels.file(path);
}

} // namespace dj::streaming
