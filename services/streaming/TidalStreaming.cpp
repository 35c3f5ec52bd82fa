/*
 * Asks the TIDAL API for track lists, playlists and favourites and hands the results on as
 * signals. A running request sits in a reply slot; finished() finds the slot, empties it and
 * passes the answer to the handler of that slot. Track pages are asked ahead, parsed on a pool and
 * joined in page order by takeTrackPages(), while m_trackGeneration tells work for an ended list
 * from work for the running one. The other lists load page after page through m_listOffsets. A
 * failed request goes through handleFailure(), which brings the state of its slot back in order.
 */
#include "services/streaming/TidalStreaming.h"

#include "services/streaming/StreamingAccounts.h"
#include "services/streaming/StreamingEndpoints.h"
#include "services/streaming/StreamingRequest.h"
#include "services/streaming/TidalProfile.h"

#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcTidal, "quvara.streaming.tidal")

namespace dj::streaming {

namespace {

// Returned by reference, so that getInstance() can fill the pointer and releaseInstance() can
// empty it.
QSharedPointer<TidalStreaming>& tidalInstance()
{
    static QSharedPointer<TidalStreaming> instance;
    return instance;
}

// Negative values become 0: -50 gives "0", 100 gives "100".
QString unsignedText(int value)
{
    return QString::number(uint(qMax(0, value)));
}

// Indexed by the list type. Entries are null where getTidalPlaylists() builds the whole address
// itself, and those with a leading slash follow "users/<id>".
const char* const kListPaths[] = {
    "mixes/daily/track?",
    "featured/new/playlists?",
    "featured/recommended/playlists?",
    "featured/local/playlists?",
    "featured/exclusive/playlists?",
    "featured/new/albums?",
    "featured/recommended/albums?",
    "featured/top/albums?",
    "featured/local/albums?",
    nullptr, // genres
    nullptr,
    nullptr, // moods
    "rising/new/albums?",
    "mixes/daily/track?",
    "/playlists?",
    "/favorites/playlists?",
    "/favorites/albums?",
    "/favorites/artists?",
};

// Indexed by the track list type; %1 takes the caller's text and %2 the user id. Search has no
// entry because its text goes into the query, not the path.
const char* const kTrackPaths[] = {
    nullptr, // search
    "mixes/%1/items?",
    "playlists/%1/items?",
    "albums/%1/items?",
    "featured/new/tracks?",
    "featured/recommended/tracks?",
    "featured/top/tracks?",
    "featured/local/tracks?",
    "genres/%1/tracks?",
    "rising/new/tracks?",
    "users/%2/favorites/tracks?",
    "artists/%1/toptracks?",
    "playlists/%1/items?",
    "users/%2/favorites/tracks?",
};

} // namespace

// The post routine drops the shared pointer while QCoreApplication is being destroyed, not later
// among the static objects, when Qt's network classes could no longer rely on an application.
QSharedPointer<TidalStreaming> TidalStreaming::getInstance()
{
    QSharedPointer<TidalStreaming>& instance = tidalInstance();
    if (!instance) {
        instance = QSharedPointer<TidalStreaming>(new TidalStreaming());
        qAddPostRoutine(&TidalStreaming::releaseInstance);
    }
    return instance;
}

// Null before the first getInstance() and after releaseInstance(); this call does not create the
// client.
QSharedPointer<TidalStreaming> TidalStreaming::instanceIfCreated()
{
    return tidalInstance();
}

// Gives up this one reference; the client lives on while another holder keeps a shared pointer to
// it.
void TidalStreaming::releaseInstance()
{
    tidalInstance().reset();
}

// An invalid time stands for the current one and serves to expire old files. The callback given to
// m_pending leads back into getMedia(), so it must not run before the object is fully built.
TidalStreaming::TidalStreaming(int channelCount, const QDateTime& now)
    : m_manager(new QNetworkAccessManager())
    , m_channels(channelCount)
    , m_pending([this](const QString& path, bool analyze) {
        getMedia(path, StreamingConnection::kAnyBackground, analyze);
    })
{
    m_parsers.setMaxThreadCount(4);
    // One thread, so file jobs run one after another and the expiry started below does not run
    // beside another of them.
    m_files.setMaxThreadCount(1);
    m_offlineReads.resize(m_channels.size());
    startWork(m_files, [now = now.isValid() ? now : QDateTime::currentDateTime()] { expireOldFiles(now); });
    connect(m_manager, &QNetworkAccessManager::finished, this, &TidalStreaming::finished);
    connect(&m_downloads, &MediaDownloads::progressed, this, &TidalStreaming::mediaProgressed);
    connect(&m_downloads, &MediaDownloads::finished, this, &TidalStreaming::mediaFinished);
    // Next pages are asked from the event loop, after the dispatcher has returned.
    connect(this, &TidalStreaming::getNextHref, this, &TidalStreaming::getTidalNextHref, Qt::QueuedConnection);
}

TidalStreaming::~TidalStreaming()
{
    // Nothing a pool runs may post to this object once it is gone.
    m_parsers.clear();
    // Jobs not yet started have been dropped and running ones end here. Results they have already
    // posted go with this object, because Qt discards queued calls to a destroyed receiver.
    m_parsers.waitForDone();
    m_files.waitForDone(); // copies being written are finished
    // Must come before the manager is deleted: the replies are its children, and cancel() still
    // uses them.
    abort(-1, true);
    disconnect(&m_downloads, nullptr, this, nullptr);
    disconnect(m_manager, nullptr, this, nullptr);
    delete m_manager;
}

void TidalStreaming::startWork(QThreadPool& pool, std::function<void()> work)
{
    pool.start([work = std::move(work)] {
        // The role belongs to the thread, not to the job. exchange() returns the old value, so the
        // role is set on a thread's first job and skipped on later ones.
        thread_local bool declared = false;
        if (!std::exchange(declared, true))
            quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INITIATED);
        work();
    });
}

// A snapshot taken anew at each call, so a request sees the token and the connection as they are
// now. Without an accounts page or a profile the remaining fields keep their defaults; callers
// must check page and connected.
TidalStreaming::Account TidalStreaming::account() const
{
    Account account;
    account.page = StreamingAccounts::find();
    if (!account.page)
        return account;
    const QPointer<TidalProfile> profile = account.page->getTidalProfile();
    if (!profile)
        return account;
    account.connected = account.page->isTidalConnected();
    account.userId = profile->getId();
    account.token = profile->getToken();
    account.code = profile->getCode();
    account.refresh = profile->getRefresh();
    account.subscription = profile->getSubscription();
    // This is the quality the user has set. What the subscription allows stands beside it and does
    // not limit it here.
    account.quality = profile->getQuality(dj::global_settings.accounts.get().tidalQuality);
    return account;
}

QNetworkReply* TidalStreaming::sendApi(const QByteArray& verb, const QUrl& url, const QByteArray& form,
    const QByteArray& etag)
{
    RawHeaders headers;
    // The token goes only to the configured API origin.
    const Account acc = account();
    if (acc.connected && sameOrigin(url, QUrl(StreamingEndpoints::tidalApi())))
        headers.append({"Authorization", "Bearer " + acc.token.toUtf8()});
    // isNull() rather than isEmpty(): a form that is empty but not null is still declared as form
    // data.
    if (!form.isNull())
        headers.append({QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")});
    if (!etag.isEmpty())
        headers.append({QByteArray("If-None-Match"), etag});
    return sendRequest(m_manager, verb, url, RequestKind::Api, headers, form);
}

void TidalStreaming::cancel(QNetworkReply*& reply)
{
    QNetworkReply* running = reply;
    if (!running)
        return;
    // Forgotten first: the abort passes through the dispatcher, which then ignores it.
    reply = nullptr;
    // abort() emits finished at once, so the dispatcher runs inside this call and schedules the
    // deletion too; Qt still deletes the reply once.
    running->abort();
    running->deleteLater();
}

// Returns the address of the member, so that the caller can empty it and tell the kind of request
// by it. Null for a cancelled reply and for one held by a channel. The reply itself must not be
// null, since that would match the first empty slot.
QNetworkReply** TidalStreaming::slotOf(const QNetworkReply* reply)
{
    for (QNetworkReply** member : {&m_createReply, &m_deleteReply, &m_itemsReply, &m_etagReply, &m_favoritesReply}) {
        if (*member == reply)
            return member;
    }
    for (QNetworkReply*& member : m_tracksReplies) {
        if (member == reply)
            return &member;
    }
    for (QNetworkReply*& member : m_listReplies) {
        if (member == reply)
            return &member;
    }
    return nullptr;
}

// Decided by the position within the array, so the caller may subtract data() to get the index of
// the slot.
bool TidalStreaming::isTrackSlot(QNetworkReply* const* slot) const
{
    return slot >= m_tracksReplies.data() && slot < m_tracksReplies.data() + m_tracksReplies.size();
}

// Recovers from a request address the text it was built from. "genres/Pop/playlists?limit=50"
// gives "Pop/playlists", list name included, as getTidalPlaylists() accepts it;
// "moods/Party/playlists?" gives "Party". Addresses of other kinds give an empty text.
QString TidalStreaming::getId(const QString& url)
{
    const QString endpoint = StreamingEndpoints::tidalApi();
    auto rest = [&](const char* prefix) -> QString {
        const QString start = endpoint + QLatin1String(prefix);
        return url.startsWith(start) ? url.mid(start.size()) : QString();
    };
    QString id;
    if (const QString genre = rest("genres/"); !genre.isEmpty())
        id = genre.section(u'?', 0, 0);
    else if (const QString mood = rest("moods/"); !mood.isEmpty())
        id = mood.left(mood.indexOf(QLatin1String("/playlists?")));
    else if (const QString playlist = rest("playlists/"); !playlist.isEmpty())
        id = playlist.left(playlist.indexOf(QLatin1String("/items")));
    return QUrl::fromPercentEncoding(id.toLatin1());
}

// Starts a track list and ends the running one first, even if the new one then cannot be asked.
// The ETag refresh is the exception: it has its own slot and leaves the shown list and its paging
// alone. Offline tracks come straight from the library and need the accounts page but no
// connection.
void TidalStreaming::getTidalTracks(const QString& text, int type)
{
    emit hideWheel();
    QNetworkReply*& slot = type == PlaylistEtagRefresh ? m_etagReply : m_tracksReplies[0];
    if (type == PlaylistEtagRefresh)
        cancel(slot);
    else
        stopTrackPaging();
    const Account acc = account();
    if (!acc.page || (!acc.connected && type != OfflineTracks))
        return;
    if (type == OfflineTracks) {
        m_shownPlaylist.clear();
        dbase::FPlaylistDatabase* library = dbase::FPlaylistDatabase::getInstance();
        releaseTracks(m_gatheredTracks, m_shownTrackRefs);
        m_gatheredTracks = library ? library->getOfflineTidalTracks() : QList<dbase::TrackPtr>();
        // The refs must match the tracks one to one and in order; offline tracks supply just the
        // path.
        for (const dbase::TrackPtr& track : std::as_const(m_gatheredTracks))
            m_shownTrackRefs.append(tidal::TrackRef {QString(), QString(), track->getTag(dbase::ColAbsolutePath), QString()});
        emit setTidalTracks(m_gatheredTracks);
        return;
    }
    // The type is used as an index into kTrackPaths below.
    if (type < SearchTracks || type > FavoriteTracksRefresh)
        return;
    const QString endpoint = StreamingEndpoints::tidalApi();
    if (endpoint.isEmpty())
        return;
    const QString limit = QLatin1String("limit=") + QString::number(tidal::kPageSize);
    const QString country = QLatin1String("&countryCode=") + tidal::urlSegment(acc.code);
    QString target;
    if (type == SearchTracks) {
        target = endpoint + QLatin1String("search/tracks?query=") + tidal::urlSegment(text) + u'&' + limit + country;
    } else {
        QString path = QLatin1String(kTrackPaths[type]);
        // arg() fills the lowest placeholder it finds. Without this test the text would land in
        // the %2 of "users/%2/favorites/tracks?", where the user id belongs.
        if (path.contains(QLatin1String("%1")))
            path = path.arg(tidal::urlSegment(text));
        path.replace(QLatin1String("%2"), QString::number(acc.userId));
        // The offset has to be in the address even for the first page, because getTidalNextHref()
        // makes later pages by replacing it. The search address has none and is not paged.
        target = endpoint + path + limit + QLatin1String("&offset=0") + country;
    }
    if (type != PlaylistEtagRefresh && type != FavoriteTracksRefresh)
        m_shownPlaylist = type == PlaylistTracks ? text : QString();
    // A favourites refresh clears this too, which makes takeTrackPages() gather its pages in
    // m_refreshTracks and not among the shown tracks.
    if (type != PlaylistEtagRefresh)
        m_favoritesShown = type == FavoriteTracks;
    if (type == FavoriteTracksRefresh) {
        releaseTracks(m_refreshTracks, m_refreshRefs);
    } else if (type != PlaylistEtagRefresh) {
        releaseTracks(m_gatheredTracks, m_shownTrackRefs);
    }
    slot = sendApi("GET", QUrl(target));
    if (type != PlaylistEtagRefresh) {
        // Slot 0 carries page 0, and page 1 is the next to ask. An ETag refresh must not touch
        // these counters, as a track list may be running beside it.
        m_tracksReplyPages[0] = 0;
        m_askedPages = 1;
        emit showWheel();
    }
}

// Each type has its own slot, offset and map, so a new request replaces a running one of the same
// type and leaves the others loading. When signed out nothing is emitted.
void TidalStreaming::getTidalPlaylists(int type, const QString& text)
{
    if (type < 0 || type >= kListKinds)
        return;
    cancel(m_listReplies[size_t(type)]);
    m_listOffsets[size_t(type)] = 0;
    const Account acc = account();
    const QString endpoint = StreamingEndpoints::tidalApi();
    if (!acc.page || !acc.connected || endpoint.isEmpty())
        return;
    if (type == EmptyList) {
        emit setTidalPlaylists({}, type, text);
        return;
    }
    // parsePlaylists() adds page after page to this map, so entries of the previous run have to go
    // first.
    m_listMaps[size_t(type)].clear();
    const QString query = QLatin1String("limit=") + QString::number(tidal::kPageSize) + QLatin1String("&offset=0&countryCode=")
        + tidal::urlSegment(acc.code);
    QString target;
    if (type == HomeMixes || type == MyMixes) {
        target = endpoint + QLatin1String(kListPaths[type]) + QLatin1String("countryCode=") + tidal::urlSegment(acc.code);
    } else if (type == GenrePlaylists || type == GenreAlbums) {
        // The argument is the genre path and its list's own name.
        const QString suffix = type == GenrePlaylists ? QStringLiteral("/playlists") : QStringLiteral("/albums");
        // "Pop/playlists" gives the genre "Pop". The suffix is taken off before escaping, since
        // the slash in it would otherwise become part of the genre's segment.
        const QString genre = text.endsWith(suffix) ? text.chopped(suffix.size()) : text;
        target = endpoint + QLatin1String("genres/") + tidal::urlSegment(genre) + suffix + u'?' + query;
    } else if (type == MoodPlaylists) {
        target = endpoint + QLatin1String("moods/") + tidal::urlSegment(text) + QLatin1String("/playlists?") + query;
    } else if (type >= UserPlaylists) {
        // Relies on the order of the types: those from UserPlaylists on are lists of the user, so
        // a new type of another kind must come before it.
        target = endpoint + QLatin1String("users/") + QString::number(acc.userId) + QLatin1String(kListPaths[type]) + query;
    } else {
        target = endpoint + QLatin1String(kListPaths[type]) + query;
    }
    m_listReplies[size_t(type)] = sendApi("GET", QUrl(target));
}

// Sends the request for a following page. Other lists bring their address with the signal and find
// the offset in m_listOffsets. For tracks the argument is replaced: page and address come from the
// head of m_owedPages, where askTrackPage() puts one entry per signal.
void TidalStreaming::getTidalNextHref(QString href, int type)
{
    const bool tracks = type == TrackListPaging;
    if (!tracks && (type < 0 || type >= kListKinds))
        return;
    // Only a page the running track list still owes, with the address it was asked for: one
    // asked for a list that has ended or been replaced since is dropped.
    int page = 0;
    if (tracks) {
        if (m_nextPageOwed != m_trackGeneration || m_owedPages.isEmpty())
            return;
        std::tie(page, href) = m_owedPages.takeFirst();
        if (m_owedPages.isEmpty())
            m_nextPageOwed = 0;
    }
    QNetworkReply** slot = tracks ? nullptr : &m_listReplies[size_t(type)];
    if (tracks) {
        // Pages are only asked while a slot is free; should none be, the newest gives way.
        const auto free = std::find(m_tracksReplies.begin(), m_tracksReplies.end(), nullptr);
        slot = free != m_tracksReplies.end() ? &*free : &m_tracksReplies.back();
    }
    cancel(*slot);
    const Account acc = account();
    // A track page that cannot be asked ends the list with the pages before it.
    const auto endTracksHere = [&] {
        // Entered as failed under its own number, so takeTrackPages() reaches it after the earlier
        // pages, which may still be loading or being parsed.
        m_parsedPages.insert(page, ParsedTrackPage {true, href, {}});
        takeTrackPages();
    };
    if (!acc.page || !acc.connected) {
        if (tracks)
            endTracksHere(); // signed out meanwhile
        return;
    }
    const qsizetype at = href.indexOf(QLatin1String("offset="));
    if (at >= 0) {
        const int offset = tracks ? page * tidal::kPageSize : m_listOffsets[size_t(type)];
        // Only the number is replaced: for page 2, "limit=50&offset=0&countryCode=NO" becomes
        // "limit=50&offset=100&countryCode=NO". With no "&" after it, the offset ends the address.
        const qsizetype amp = href.indexOf(u'&', at);
        const QString next = href.left(at) + QLatin1String("offset=") + unsignedText(offset)
            + (amp >= 0 ? href.mid(amp) : QString());
        *slot = sendApi("GET", QUrl(next));
        // The answer does not say which page it is; finished() looks the number up here by slot.
        if (tracks)
            m_tracksReplyPages[size_t(slot - m_tracksReplies.data())] = page;
        return;
    }
    // An address without "offset=", such as that of the mixes, cannot be paged, so the list ends
    // with what has been gathered.
    emit hideWheel();
    if (tracks) {
        if (page != 0)
            endTracksHere();
    } else if (m_listOffsets[size_t(type)] != 0) {
        emitList(type, href);
    }
}

// Replies of m_manager arrive here, failed and aborted ones included. The slot's address stays
// valid after the slot is emptied and still tells the kind of request, which is why the handlers
// are chosen by comparing addresses.
void TidalStreaming::finished(QNetworkReply* reply)
{
    QNetworkReply** slot = slotOf(reply);
    const int channel = m_channels.ofInfo(reply);
    if (!slot && channel < 0) {
        // Cancelled: its slot forgot it before the abort.
        reply->deleteLater();
        return;
    }
    // Out of its slot before anything runs: a handler may start the next request of the kind.
    if (slot)
        *slot = nullptr;
    if (channel >= 0)
        m_channels[channel].infoReply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString url = reply->url().toString(QUrl::FullyEncoded);
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        handleFailure(reply, slot, status, body);
        if (channel >= 0) {
            const Account acc = account();
            // The status is 0 when no HTTP answer came at all, and then Qt's error text is the
            // reason.
            const QString reason = status > 0 ? QString::number(status) : reply->errorString();
            failMedia(channel, m_channels[channel].path,
                (status == 401 || status == 403) && !acc.connected ? notSignedInText() : cannotPlayText(reason), false);
        }
    } else if (slot == &m_createReply) {
        handleCreated(reply, body);
    } else if (slot == &m_deleteReply) {
        getTidalPlaylists(UserPlaylists, QString());
    } else if (slot == &m_itemsReply) {
        handleEdited(reply);
    } else if (slot == &m_etagReply) {
        handleEtag(reply);
    } else if (slot == &m_favoritesReply) {
        handleFavorites(url);
    } else if (isTrackSlot(slot)) {
        parseTracks(body, url, m_tracksReplyPages[size_t(slot - m_tracksReplies.data())]);
    } else if (channel >= 0) {
        handlePlaybackInfo(channel, body);
    } else if (slot) {
        // What is left are the list slots, whose index is the list type.
        parsePlaylists(body, url, int(slot - m_listReplies.data()));
    }
    reply->deleteLater();
}

// Works in two steps: first the queue or paging state that waited for this reply is brought on,
// then the body is searched for a sub-status. A channel's reply has a null slot and needs just the
// logging and the second step; finished() reports its failure.
void TidalStreaming::handleFailure(QNetworkReply* reply, QNetworkReply** slot, int status, const QByteArray& body)
{
    qCInfo(lcTidal).noquote() << "request failed:" << describeRequest(reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(), reply->url())
                              << "status" << status << reply->error();
    emit hideWheel();
    const QString url = reply->url().toString(QUrl::FullyEncoded);
    if (slot == &m_itemsReply && !m_edits.isEmpty()) {
        PlaylistEdit& edit = m_edits.first();
        TidalPlaylist* playlist = playlistByTitle(edit.title);
        const QString uuid = playlist ? playlist->uuid : QString();
        // Both copies of the ETag go, the cached one and the one in the playlist record, so that
        // the refused value is not used again.
        m_etags.remove(uuid);
        if (playlist)
            playlist->etag.clear();
        // A refused edit is sent again with a fresh ETag, but not for ever.
        if (status == 412 && ++edit.refusals < kMaxEditRefusals && !uuid.isEmpty()) {
            // The edit is still at the head of the queue. Its counter went up before the
            // comparison, so with a limit of 3 the first and second refusal lead here and the
            // third gives up.
            m_editRunning = false;
            sendNextEdit();
        } else {
            if (status == 412) {
                getTidalPlaylists(UserPlaylists, QString());
                emit mixFailed(DJERROR_ONLINE, 0,
                    QVariant::fromValue(UIDJError(DJERROR_ONLINE,
                        tr("TIDAL refused the playlist change; the playlist was reloaded."), kMessagePriority, 0)));
            }
            finishEdit(status == 412);
        }
    } else if (slot == &m_createReply) {
        dropUncreated();
    } else if (slot == &m_etagReply) {
        // Without the playlist's ETag the edit at the head cannot go.
        if (m_editRunning)
            finishEdit(false);
    } else if (slot == &m_favoritesReply) {
        runQueuedFavorite();
    } else if (isTrackSlot(slot)) {
        // The list ends before this page, once the pages before it are taken.
        m_parsedPages.insert(
            m_tracksReplyPages[size_t(slot - m_tracksReplies.data())], ParsedTrackPage {true, url, {}});
        takeTrackPages();
    } else if (slot && slot >= m_listReplies.data() && slot < m_listReplies.data() + kListKinds) {
        const int kind = int(slot - m_listReplies.data());
        if ((kind == HomeMixes || kind == MyMixes)
            && url.startsWith(StreamingEndpoints::tidalApi() + QLatin1String("mixes/daily/track?")))
            m_noMixes = true;
        // At offset 100 the first two pages are in the map and are emitted as the whole list. At
        // offset 0 there is nothing to show and no signal goes out.
        if (m_listOffsets[size_t(kind)] != 0)
            emitList(kind, url);
    }
    // Service conditions, from a JSON object with members only.
    if (status < 400 || status > 499)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
    const QJsonValue subStatus = answer.value("subStatus");
    if (answer.isEmpty() || subStatus.isNull() || subStatus.isUndefined())
        return;
    // A sub-status that is not a number becomes 0, which matches none of the codes.
    const int code = subStatus.toInt();
    if (status == 401 && code == tidal::kSubStatusNoDjPlayback) {
        emit subscriptionDialogRequested();
    } else if (tidal::isTokenExpired(code)) {
        const Account acc = account();
        // This asks for a new token and does not repeat the failed request.
        if (!acc.refresh.isEmpty())
            emit sendRequestForToken(acc.refresh);
    }
}

// True for the shown favourites and for their silent refresh alike, as both use the same address;
// m_favoritesShown tells them apart.
bool TidalStreaming::isFavoriteTracksUrl(const QString& url) const
{
    return url.startsWith(StreamingEndpoints::tidalApi() + QLatin1String("users/"))
        && url.contains(QLatin1String("/favorites/tracks?"));
}

// Handles the body of one track page: asks further pages, parses on a pool thread, and comes back
// through a queued call to file the result under its page number.
void TidalStreaming::parseTracks(const QByteArray& body, const QString& url, int page)
{
    // Taken before getNextHref, whose receivers may end this list.
    const quint64 generation = m_trackGeneration;
    // Next pages are asked before this one is parsed, from the total its text names; the
    // pages taken in order ask them after all when that guess fell short, and end the list
    // (cancelling pages asked too many) when it went too far.
    const bool search = url.startsWith(StreamingEndpoints::tidalApi() + QLatin1String("search/tracks?"));
    // A total that was not found is -1, and then askTrackPages() asks nothing.
    if (!search)
        askTrackPages(url, tidal::totalHint(body));
    if (generation != m_trackGeneration)
        return;
    // Read here and captured by value, because the GUI application and the endpoints should not be
    // consulted from a pool thread.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QString images = StreamingEndpoints::tidalImage();
    const QString suffix = tidal::coverSuffix(ratio);
    // Track records are plain shared data: made on a pool thread, handed to the GUI thread.
    startWork(m_parsers, [this, generation, page, body, url, images, suffix] {
        // failed stays false even if the body does not read; page.valid tells that.
        ParsedTrackPage parsed {false, url, tidal::parseTracks(body, images, suffix)};
        QMetaObject::invokeMethod(this, [this, generation, page, parsed = std::move(parsed)] {
            // The list may have ended or been replaced while this page was being parsed, and its
            // tracks must not reach the new one.
            if (generation != m_trackGeneration)
                return;
            m_parsedPages.insert(page, parsed);
            takeTrackPages();
        }, Qt::QueuedConnection);
    });
}

// Asks pages while the total, the window and the page limit allow. A total of 230 allows pages 0
// to 4, since 4 * 50 is below 230 and 5 * 50 is not; a total of 100 allows pages 0 and 1. Before
// the first page is taken, nothing beyond page 1 is asked.
void TidalStreaming::askTrackPages(const QString& url, qint64 total)
{
    // One page ahead until a page has been taken, so that an empty first page of a hostile
    // total costs one request more at most: counted in pages asked, since the second page
    // can arrive (and leave the requests in flight) while the first is still being parsed.
    const int window = m_trackPages > 0 ? kTrackPagesInFlight : 1;
    const int asked = m_trackPages > 0 ? kMaxTrackPages : 2;
    const quint64 generation = m_trackGeneration;
    // The generation is checked on each turn because askTrackPage() emits a signal, and a receiver
    // may end the list.
    while (generation == m_trackGeneration && trackPagesInFlight() < window
        && m_askedPages < std::min(asked, kMaxTrackPages) && qint64(m_askedPages) * tidal::kPageSize < total)
        askTrackPage(url, m_askedPages);
}

void TidalStreaming::askTrackPage(const QString& url, int page)
{
    // All three are set before the signal, so that a receiver ending the list resets them and
    // nothing is written back afterwards.
    m_askedPages = page + 1;
    m_owedPages.append({page, url});
    m_nextPageOwed = m_trackGeneration;
    emit getNextHref(url, TrackListPaging);
}

// Owed pages count too. Their requests start later from the event loop, so counting slots alone
// would let the loop in askTrackPages() run past the window.
int TidalStreaming::trackPagesInFlight() const
{
    return int(m_owedPages.size()
        + std::count_if(
            m_tracksReplies.cbegin(), m_tracksReplies.cend(), [](const QNetworkReply* r) { return r != nullptr; }));
}

// Joins parsed pages strictly in order. m_trackPages is both the count of pages taken and the
// number of the next one wanted: if pages 2 and 3 are parsed before page 1, they wait in the map,
// and all three are taken once page 1 arrives.
void TidalStreaming::takeTrackPages()
{
    ParsedTrackPage taken;
    bool goesOn = false;
    for (auto next = m_parsedPages.find(m_trackPages); next != m_parsedPages.end();
         next = m_parsedPages.find(m_trackPages)) {
        taken = next.value();
        m_parsedPages.erase(next);
        if (taken.failed || !taken.page.valid) {
            // A later page that failed, or did not read, ends the list with what came; a first
            // one says nothing. A failed request has hidden the wheel already.
            if (!taken.failed)
                emit hideWheel();
            if (m_trackPages != 0)
                endTrackList(taken.url);
            else
                stopTrackPaging();
            return;
        }
        const bool silent = isFavoriteTracksUrl(taken.url) && !m_favoritesShown;
        (silent ? m_refreshTracks : m_gatheredTracks) += taken.page.tracks;
        (silent ? m_refreshRefs : m_shownTrackRefs) += taken.page.refs;
        // After the third page end is 150: a total of 230 goes on, a total of 120 ends the list. A
        // page without items ends it too, whatever total it names, and so does reaching
        // kMaxTrackPages.
        const qint64 end = qint64(++m_trackPages) * tidal::kPageSize;
        const bool search = taken.url.startsWith(StreamingEndpoints::tidalApi() + QLatin1String("search/tracks?"));
        if (end < taken.page.total && !search && taken.page.items > 0 && m_trackPages < kMaxTrackPages) {
            goesOn = true;
            continue;
        }
        endTrackList(taken.url);
        // goesOn may still be set by an earlier page of this run; leaving here keeps another page
        // from being asked for a list that has ended.
        return;
    }
    // The pages taken so far go on: ask what the window and their total allow.
    if (goesOn)
        askTrackPages(taken.url, taken.page.total);
}

// Raising the generation makes parses still under way and pages still owed count as outdated.
// Running replies are not touched; stopTrackPaging() cancels those first.
void TidalStreaming::resetTrackPaging()
{
    ++m_trackGeneration;
    m_nextPageOwed = 0;
    m_parsedPages.clear();
    m_owedPages.clear();
    m_trackPages = 0;
    m_askedPages = 0;
}

void TidalStreaming::releaseTracks(QList<dbase::TrackPtr>& tracks, QList<tidal::TrackRef>& refs)
{
    // A thousand records held by nobody else take milliseconds to free.
    if (tracks.isEmpty() && refs.isEmpty())
        return;
    // exchange() leaves both lists empty at once, so the caller can fill them again while the old
    // records are let go on a pool thread. Records with another holder survive.
    startWork(m_parsers, [old = std::exchange(tracks, {}), oldRefs = std::exchange(refs, {})]() mutable {
        old.clear();
        oldRefs.clear();
    });
}

// The tracks gathered so far stay, since endTrackList() emits them after this call.
void TidalStreaming::stopTrackPaging()
{
    for (QNetworkReply*& reply : m_tracksReplies)
        cancel(reply);
    resetTrackPaging();
}

void TidalStreaming::endTrackList(const QString& url)
{
    emit hideWheel();
    // Before the signals below, so that a list started by a receiver is not cancelled again. It
    // also drops pages asked beyond the real end.
    stopTrackPaging();
    if (!isFavoriteTracksUrl(url)) {
        emit setTidalTracks(m_gatheredTracks);
        return;
    }
    const QList<dbase::TrackPtr>& favourites = m_favoritesShown ? m_gatheredTracks : m_refreshTracks;
    m_favoriteTrackPaths.clear();
    for (const dbase::TrackPtr& track : favourites)
        m_favoriteTrackPaths << track->getTag(dbase::ColAbsolutePath);
    // Has to follow the loop, because favourites may refer to m_refreshTracks, which is emptied
    // here.
    releaseTracks(m_refreshTracks, m_refreshRefs);
    if (m_favoritesShown)
        emit setTidalTracks(m_gatheredTracks);
}

// Adds one page to the map of its type, then asks for the next page or emits the list. A later
// page that does not read ends the list with the pages before it; a first one emits nothing.
void TidalStreaming::parsePlaylists(const QByteArray& body, const QString& url, int kind)
{
    const tidal::ListPage page = tidal::parseLists(body);
    int& offset = m_listOffsets[size_t(kind)];
    if (!page.valid) {
        if (offset != 0)
            emitList(kind, url);
        return;
    }
    enum class Records { None, Albums, Artists, Favourites, User } records = Records::None;
    // The address decides which record list is filled. "/playlists" also occurs in the address of
    // the favourite playlists, hence the second test.
    if (url.startsWith(StreamingEndpoints::tidalApi() + QLatin1String("users/"))) {
        if (url.contains(QLatin1String("/favorites/albums?")))
            records = Records::Albums;
        else if (url.contains(QLatin1String("/favorites/artists?")))
            records = Records::Artists;
        else if (url.contains(QLatin1String("/playlists")))
            records = url.contains(QLatin1String("/favorites/playlists")) ? Records::Favourites : Records::User;
    }
    // The first page replaces the old records and later pages add to them.
    if (offset == 0) {
        switch (records) {
        case Records::Albums: m_favoriteAlbums.clear(); break;
        case Records::Artists: m_favoriteArtistIds.clear(); break;
        case Records::Favourites: m_favoritePlaylists.clear(); break;
        case Records::User: m_userPlaylists.clear(); break;
        case Records::None: break;
        }
    }
    QMap<QString, QString>& map = m_listMaps[size_t(kind)];
    for (const tidal::ListEntry& entry : page.entries) {
        // Names are the keys, so of two lists with the same name the map keeps the id of the later
        // one; the record lists below take both.
        map.insert(entry.name, entry.id);
        TidalPlaylist record {entry.name, entry.id, m_etags.value(entry.id), entry.lastUpdated};
        if (entry.byUuid && records == Records::User)
            m_userPlaylists << record;
        else if (entry.byUuid && records == Records::Favourites)
            m_favoritePlaylists << record;
        else if (!entry.byUuid && records == Records::Albums)
            m_favoriteAlbums << record;
        else if (!entry.byUuid && records == Records::Artists)
            m_favoriteArtistIds << entry.id;
    }
    // With a total of 120, offsets 0 and 50 go on and offset 100 ends the list, as 150 is not
    // below 120. A page with fewer than 50 entries ends it whatever the total says. Skipped
    // entries count, or one bad entry would cut the list short.
    if (page.items == tidal::kPageSize && offset + tidal::kPageSize < page.total) {
        offset += tidal::kPageSize;
        emit getNextHref(url, kind);
        return;
    }
    emitList(kind, url);
}

void TidalStreaming::emitList(int kind, const QString& url)
{
    // Reset before the signal, so that a receiver starting the same type again finds a fresh
    // offset.
    m_listOffsets[size_t(kind)] = 0;
    if (kind == HomeMixes || kind == MyMixes)
        m_noMixes = m_listMaps[size_t(kind)].isEmpty();
    emit setTidalPlaylists(m_listMaps[size_t(kind)], kind, getId(url));
}

void TidalStreaming::setError(bool noMixes)
{
    QString message;
    if (noMixes) {
        message = tr("You don't have any Mixes yet, TIDAL will generate these based on your listening activity!");
    } else {
        const QString site = StreamingEndpoints::tidalAccountSite();
        message = site.isEmpty() ? tr("Update your subscription on your TIDAL account page to get full access to TIDAL!")
                                 : tr("Update your subscription on ") + site + tr(" to get full access to TIDAL!");
    }
    emit mixFailed(DJERROR_ONLINE, 0, QVariant::fromValue(UIDJError(DJERROR_ONLINE, message, kMessagePriority, 0)));
}

void TidalStreaming::checkMixes()
{
    if (m_noMixes)
        setError(true);
}

// Only a stored LOW is refused. An empty value, as when there is no account or no subscription has
// been read yet, passes.
bool TidalStreaming::checkSubscription()
{
    if (account().subscription == QLatin1String("LOW")) {
        setError(false);
        return false;
    }
    return true;
}

// A negative channel also ends the lists, the queued playlist edits and the favourites calls; a
// channel number leaves these alone.
void TidalStreaming::abort(int channel, bool clear)
{
    if (channel < 0) {
        emit hideWheel();
        for (QNetworkReply*& reply : m_listReplies)
            cancel(reply);
        m_listOffsets.fill(0);
        stopTrackPaging();
        for (QNetworkReply** reply : {&m_createReply, &m_deleteReply, &m_itemsReply, &m_etagReply, &m_favoritesReply})
            cancel(*reply);
        // Cancelled replies do not reach handleFailure(), so the queues and the running flag have
        // to be cleared here, or the flag would stay set with no answer to come.
        m_edits.clear();
        m_editRunning = false;
        m_favoriteCalls.clear();
    }
    m_channels.stop(channel, clear, [this](int i) {
        m_offlineReads[i] = 0; // its outcome is dropped, like that of a cancelled request
        cancel(m_channels[i].infoReply);
        cancelDownload(i);
    });
}

} // namespace dj::streaming
