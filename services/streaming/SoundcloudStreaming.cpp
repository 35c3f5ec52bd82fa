/*
 * Requests track lists, related tracks and playlists over HTTP and reports them through signals.
 * Each such request keeps its reply in a member slot; finished() compares a reply with the slots,
 * passes the body to the matching handler and then empties the slot. Lists of several pages are
 * gathered in members: a handler queues a signal for the next page, and the whole list is emitted
 * after the last one. A later page that fails ends its list with what was gathered, and a 401 asks
 * for a token refresh. Account data is read anew for each request.
 */
#include "services/streaming/SoundcloudStreaming.h"

#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/SoundcloudParsers.h"
#include "services/streaming/StreamingAccounts.h"
#include "services/streaming/StreamingEndpoints.h"
#include "services/streaming/StreamingRequest.h"
#include "services/update/UrlOpener.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QCoreApplication>
#include <QThread>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcSoundcloud, "quvara.streaming.soundcloud")

namespace dj::streaming {

namespace {

QSharedPointer<SoundcloudStreaming>& instanceSlot()
{
    static QSharedPointer<SoundcloudStreaming> instance;
    return instance;
}

// getSCTracks uses a name's index here to pick from its paths array, so both must keep the same
// order: "SoundCloud Liked Tracks" is index 1 and takes the likes path.
const QStringList kNamedLists = {
    QStringLiteral("SoundCloud Tracks"),
    QStringLiteral("SoundCloud Liked Tracks"),
    QStringLiteral("SoundCloud Trending Audio"),
    QStringLiteral("SoundCloud Trending Music"),
    QStringLiteral("SoundCloud Stream Tracks"),
};

} // namespace

QSharedPointer<SoundcloudStreaming> SoundcloudStreaming::getInstance()
{
    QSharedPointer<SoundcloudStreaming>& instance = instanceSlot();
    if (!instance) {
        instance = QSharedPointer<SoundcloudStreaming>(new SoundcloudStreaming());
        // Gone with the application object at the latest, while its event machinery exists.
        qAddPostRoutine(&SoundcloudStreaming::releaseInstance);
    }
    return instance;
}

// Does not create the object: the pointer is null before the first getInstance() and after
// releaseInstance().
QSharedPointer<SoundcloudStreaming> SoundcloudStreaming::instanceIfCreated()
{
    return instanceSlot();
}

void SoundcloudStreaming::releaseInstance()
{
    instanceSlot().reset();
}

SoundcloudStreaming::SoundcloudStreaming(int channelCount)
    : m_manager(new QNetworkAccessManager())
    , m_channels(channelCount)
    , m_pending([this](const QString& path, bool analyze) {
        getMedia(path, StreamingConnection::kAnyBackground, MediaRequest, analyze);
    })
{
    qRegisterMetaType<RequestType>("SoundcloudStreaming::RequestType");
    connect(m_manager, &QNetworkAccessManager::finished, this, &SoundcloudStreaming::finished);
    connect(&m_downloads, &MediaDownloads::progressed, this, &SoundcloudStreaming::mediaProgressed);
    connect(&m_downloads, &MediaDownloads::finished, this, &SoundcloudStreaming::mediaFinished);
    // Next pages are asked from the event loop, after the dispatcher has returned.
    connect(this, &SoundcloudStreaming::getPlaylists, this,
        [this](int kind) { getSCPlaylists(PlaylistType(kind)); }, Qt::QueuedConnection);
    connect(this, &SoundcloudStreaming::getNextHref, this, &SoundcloudStreaming::getSCNextHref, Qt::QueuedConnection);
    for (int i = 0; i < StreamingConnection::kDeckChannels; ++i) {
        auto* timer = new QTimer(this);
        timer->setInterval(kCheckpointMs);
        connect(timer, &QTimer::timeout, this, [this, i] {
            // Path and analyze flag are read when the timer fires, not captured, so the beacon
            // concerns what the deck holds by then.
            getMedia(m_channels[i].path, i, CheckpointBeacon, m_channels[i].analyze);
        });
        m_checkpointTimers[size_t(i)] = timer;
    }
}

SoundcloudStreaming::~SoundcloudStreaming()
{
    abort(-1, true);
    // The signals are cut before the manager goes, so that nothing emitted while the replies are
    // torn down reaches a partly destroyed object.
    disconnect(&m_downloads, nullptr, this, nullptr);
    disconnect(m_manager, nullptr, this, nullptr);
    delete m_manager;
}

void SoundcloudStreaming::setIntervals(int checkpointMs, int pendingMs)
{
    for (QTimer* timer : m_checkpointTimers)
        timer->setInterval(checkpointMs);
    m_pending.setInterval(pendingMs);
}

SoundcloudStreaming::Account SoundcloudStreaming::account() const
{
    // A snapshot of values for one request. Without an accounts page or a profile the fields keep
    // their defaults, and Go+ counts only together with a connection.
    Account account;
    account.page = StreamingAccounts::find();
    if (!account.page)
        return account;
    const QPointer<SoundCloudProfile> profile = account.page->getSoundCloudProfile();
    if (profile) {
        account.connected = account.page->isScConnected();
        account.go = account.connected && account.page->isGoConnected();
        account.userId = QString::number(profile->getId());
        account.token = profile->getToken();
        account.refresh = profile->getRefresh();
        account.uuid = profile->getUuid();
    }
    return account;
}

QNetworkReply* SoundcloudStreaming::sendApi(const QUrl& url, bool withToken, const Account& account)
{
    RawHeaders headers;
    // The token goes only to the configured API origin.
    if (withToken && account.connected && sameOrigin(url, QUrl(StreamingEndpoints::soundcloudPartner())))
        headers.append({"Authorization", "OAuth " + account.token.toUtf8()});
    return sendRequest(m_manager, "GET", url, RequestKind::Api, headers);
}

void SoundcloudStreaming::cancel(QNetworkReply*& reply)
{
    // Kept apart because abort() makes the reply finish at once, so finished() runs inside it and
    // may already empty the slot that the parameter refers to.
    QNetworkReply* running = reply;
    if (!running)
        return;
    // The abort passes through the dispatcher as a failed reply while still identifiable.
    running->abort();
    if (reply == running)
        reply = nullptr;
    running->deleteLater();
}

void SoundcloudStreaming::getSCTracks(const QString& name, bool search)
{
    emit hideWheel();
    if (!isActive())
        return;
    cancel(m_tracksReply);
    const Account acc = account();
    const QString endpoint = StreamingEndpoints::soundcloudPartner();
    if (!acc.page || endpoint.isEmpty()) {
        qCInfo(lcSoundcloud) << "track list not requested:" << (acc.page ? "no endpoint set" : "no accounts page");
        return;
    }
    QUrl url;
    const QString limit = QString::number(kPageSize);
    if (search) {
        if (!acc.connected)
            return;
        url = QUrl(endpoint + QLatin1String("search/tracks?q=") + QString::fromLatin1(QUrl::toPercentEncoding(name))
            + QLatin1String("&limit=") + limit);
    } else if (kNamedLists.contains(name)) {
        if (!acc.connected)
            return;
        if (!acc.go) {
            // No list without Go+: the wheel shows and hides as for a failed request.
            m_gatheredTracks.clear();
            emit showWheel();
            emit hideWheel();
            return;
        }
        const QString user = QLatin1String("users/soundcloud:users:") + acc.userId;
        const int index = int(kNamedLists.indexOf(name));
        const QString paths[] = {
            user + QLatin1String("/tracks/uploads?limit=") + limit,
            user + QLatin1String("/likes/tracks?limit=") + limit,
            QLatin1String("trending/audio?limit=") + limit + QLatin1String("&category=audio&anonymous_id=") + acc.uuid,
            QLatin1String("trending/music?limit=") + limit + QLatin1String("&category=music&anonymous_id=") + acc.uuid,
            QLatin1String("me/stream?limit=") + limit,
        };
        url = QUrl(endpoint + paths[index]);
    } else {
        // Any other name is taken as a playlist URN, with its colons left unescaped. A free
        // playlist opened without a sign-in gets the client id in the query, as no token is sent
        // then.
        QString target = endpoint + QLatin1String("playlists/") + QString::fromLatin1(QUrl::toPercentEncoding(name, ":"));
        if (!acc.connected && soundcloud::kFreePlaylists.contains(name))
            target += QLatin1String("?client_id=") + QString::fromLatin1(
                QUrl::toPercentEncoding(StreamingEndpoints::soundcloudClientId()));
        url = QUrl(target);
    }
    // Reset before the request goes out: a page count of 0 tells the failure handling that there
    // is no earlier page to show.
    m_gatheredTracks.clear();
    m_trackPages = 0;
    m_tracksReply = sendApi(url, true, acc);
    emit showWheel();
}

// Gathered tracks and page count are left alone, so the page adds to the earlier ones. Reading the
// account again picks up a token refreshed since the previous page.
void SoundcloudStreaming::getSCNextHref(QString href)
{
    if (!isActive())
        return;
    const Account acc = account();
    if (!acc.page)
        return;
    cancel(m_tracksReply);
    m_tracksReply = sendApi(QUrl(href), true, acc);
}

void SoundcloudStreaming::getSCRelated(QString path)
{
    if (!isActive())
        return;
    const Account acc = account();
    const QString endpoint = StreamingEndpoints::soundcloudPartner();
    const QString reference = soundcloud::trackReference(path);
    if (!acc.connected || endpoint.isEmpty() || reference.isEmpty())
        return;
    cancel(m_relatedReply);
    m_gatheredRelated.clear();
    m_relatedReply = sendApi(
        QUrl(endpoint + QLatin1String("tracks/soundcloud:") + reference + QLatin1String("/related?limit=")
            + QString::number(kPageSize)),
        true, acc);
}

void SoundcloudStreaming::getSCPlaylists(PlaylistType type)
{
    // The range is checked because the type can come from a plain int, cast in the getPlaylists
    // connection.
    if (!isActive() || type < kMyPlaylists || type > kStreamPlaylists)
        return;
    QNetworkReply*& reply = type == kMyPlaylists ? m_ownPlaylistsReply
        : type == kLikedPlaylists                ? m_likedPlaylistsReply
                                                 : m_streamPlaylistsReply;
    // Cancelling comes before the offset is read: if a later page is still running, its failure
    // handling emits the gathered playlists and sets the offset to 0, so this call starts over at
    // the first page. A call queued by handlePlaylists normally finds the slot already empty and
    // continues at the stored offset.
    cancel(reply);
    const Account acc = account();
    const QString endpoint = StreamingEndpoints::soundcloudPartner();
    if (!acc.page)
        return;
    // An empty map still answers the request when there is no Go+ or no endpoint.
    if (!acc.go || endpoint.isEmpty()) {
        emit setSCPlaylists({}, type);
        return;
    }
    const QString limit = QString::number(kPageSize);
    const QString user = endpoint + QLatin1String("users/soundcloud:users:") + acc.userId;
    QString target;
    if (type == kStreamPlaylists) {
        target = endpoint + QLatin1String("me/stream?limit=") + limit;
    } else {
        int& offset = type == kMyPlaylists ? m_ownOffset : m_likedOffset;
        if (offset == 0)
            (type == kMyPlaylists ? m_ownPlaylists : m_likedPlaylists).clear();
        target = user + (type == kMyPlaylists ? QLatin1String("/playlists?limit=") : QLatin1String("/likes/playlists?limit="))
            + limit;
        if (offset != 0)
            target += QLatin1String("&offset=") + QString::number(offset);
    }
    reply = sendApi(QUrl(target), true, acc);
}

void SoundcloudStreaming::emitPlaylists(int kind)
{
    if (kind == kMyPlaylists)
        emit setSCPlaylists(m_ownPlaylists, kind);
    else if (kind == kLikedPlaylists)
        emit setSCPlaylists(m_likedPlaylists, kind);
    else
        emit setSCPlaylists({}, kind);
}

void SoundcloudStreaming::finished(QNetworkReply* reply)
{
    // Beacon replies sit in their own list and their outcome is dropped, except for a 401, which
    // goes on to the token refresh.
    if (const qsizetype beacon = m_beacons.indexOf(reply); beacon >= 0) {
        m_beacons.removeAt(beacon);
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401)
            handleFailure(reply);
        reply->deleteLater();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        handleFailure(reply);
    } else {
        const QByteArray body = reply->readAll();
        if (reply == m_tracksReply || reply == m_relatedReply)
            handleTrackList(reply, body);
        else if (reply == m_ownPlaylistsReply)
            handlePlaylists(kMyPlaylists, body);
        else if (reply == m_likedPlaylistsReply)
            handlePlaylists(kLikedPlaylists, body);
        else if (reply == m_streamPlaylistsReply)
            handlePlaylists(kStreamPlaylists, body);
        else if (const int channel = m_channels.ofInfo(reply); channel >= 0)
            handlePlayAnswer(channel, body);
    }
    // Released once handled, never deleted inside its own dispatch.
    for (QNetworkReply** member :
        {&m_tracksReply, &m_relatedReply, &m_ownPlaylistsReply, &m_likedPlaylistsReply, &m_streamPlaylistsReply}) {
        // Emptied only if it still holds this reply: a listener of the signals just emitted may
        // have started a new request, whose reply then sits in the same slot and must stay.
        if (*member == reply)
            *member = nullptr;
    }
    for (int i = 0; i < m_channels.size(); ++i) {
        if (m_channels[i].infoReply == reply)
            m_channels[i].infoReply = nullptr;
    }
    reply->deleteLater();
}

void SoundcloudStreaming::handleFailure(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An abort before any HTTP status arrived counts as cancelled and raises no media error
    // further down.
    const bool cancelled = reply->error() == QNetworkReply::OperationCanceledError && status == 0;
    qCInfo(lcSoundcloud).noquote() << "request failed:" << describeRequest("GET", reply->url()) << "status" << status
                                   << reply->error();
    emit hideWheel();
    // A non-zero offset means that earlier pages were gathered: they are emitted as the list, and
    // the reset lets the next request begin at the first page. A failed first page of the own or
    // liked playlists emits no list, whereas a failed stream request emits an empty map.
    if (reply == m_ownPlaylistsReply && m_ownOffset != 0) {
        m_ownOffset = 0;
        emitPlaylists(kMyPlaylists);
    } else if (reply == m_likedPlaylistsReply && m_likedOffset != 0) {
        m_likedOffset = 0;
        emitPlaylists(kLikedPlaylists);
    } else if (reply == m_streamPlaylistsReply) {
        emitPlaylists(kStreamPlaylists);
    } else if (reply == m_tracksReply && m_trackPages > 0) {
        // A later page failed: the pages gathered so far still make a list.
        emit setSCTracks(m_gatheredTracks);
    }
    const Account acc = account();
    if (const int channel = m_channels.ofInfo(reply); channel >= 0) {
        // On a deck only a MediaRequest raises an error, while background channels always count as
        // media. The range test comes first, so m_beaconState is indexed with deck channels only.
        const bool media = channel >= StreamingConnection::kDeckChannels || m_beaconState[size_t(channel)] == MediaRequest;
        if (media && !cancelled) {
            const QString path = m_channels[channel].path;
            const QString reason = status > 0 ? QString::number(status) : reply->errorString();
            if ((status == 401 || status == 403) && !acc.connected)
                failMedia(channel, path, notSignedInText(), false);
            else
                failMedia(channel, path, cannotPlayText(reason), false);
        }
    }
    // A refresh only when there is a refresh token; the failed request is not repeated.
    if (status == 401 && acc.page && !acc.refresh.isEmpty())
        emit sendRequestForToken(acc.refresh);
}

void SoundcloudStreaming::handleTrackList(QNetworkReply* reply, const QByteArray& body)
{
    const QString endpoint = StreamingEndpoints::soundcloudPartner();
    soundcloud::TrackPage page = soundcloud::parseTracks(body, endpoint);
    if (reply == m_relatedReply) {
        if (!page.valid)
            return;
        m_gatheredRelated += page.tracks;
        emit setSCRelated(m_gatheredRelated);
        return;
    }
    if (!page.valid) {
        emit hideWheel();
        if (m_trackPages > 0)
            emit setSCTracks(m_gatheredTracks);
        return;
    }
    m_gatheredTracks += page.tracks;
    ++m_trackPages;
    // An empty page ends the list even if it names a next one. While pages follow, the wheel is
    // not hidden and the list is not sent; a next address that is refused ends the list with the
    // tracks so far.
    if (page.items > 0 && page.hasNext) {
        const QUrl next(page.nextHref);
        // A next page carries the token, so it is followed only on the API's own origin.
        if (next.isValid() && sameOrigin(next, QUrl(endpoint)) && common::isFetchAllowed(next)) {
            emit getNextHref(page.nextHref);
            return;
        }
        qCWarning(lcSoundcloud) << "next page not followed: not on the API origin, or not an address";
    }
    emit hideWheel();
    emit setSCTracks(m_gatheredTracks);
}

void SoundcloudStreaming::handlePlaylists(int kind, const QByteArray& body)
{
    const soundcloud::PlaylistPage page = soundcloud::parsePlaylists(body, kind == kStreamPlaylists);
    if (!page.valid) {
        // An unreadable answer ends the gathering: what earlier pages brought is emitted, and the
        // next request starts at the first page.
        if (kind == kMyPlaylists)
            m_ownOffset = 0;
        else if (kind == kLikedPlaylists)
            m_likedOffset = 0;
        emitPlaylists(kind);
        return;
    }
    if (kind == kStreamPlaylists) {
        // Keyed by title, so of several playlists with the same title only the last URN remains.
        QMap<QString, QString> map;
        for (const auto& [title, urn] : page.playlists)
            map.insert(title, urn);
        emit setSCPlaylists(map, kind);
        return;
    }
    QMap<QString, QString>& map = kind == kMyPlaylists ? m_ownPlaylists : m_likedPlaylists;
    int& offset = kind == kMyPlaylists ? m_ownOffset : m_likedOffset;
    for (const auto& [title, urn] : page.playlists)
        map.insert(title, urn);
    // A full page means that more may follow, and skipped entries count towards it. If kPageSize
    // were 50, 120 playlists would come at offsets 0, 50 and 100, the last page with 20 ending the
    // list; exactly 100 would need a third, empty page to end it.
    if (page.items == kPageSize) {
        offset += kPageSize;
        emit getPlaylists(kind);
        return;
    }
    // Reset before the signal, since a listener may ask for the playlists again from within it.
    offset = 0;
    emit setSCPlaylists(map, kind);
}

} // namespace dj::streaming
