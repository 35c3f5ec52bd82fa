// The catalogue queries and their caches, and the user's playlists and their edits.
#include "services/beatport/BeatportManager.h"

#include "core/SettingsCategory_enum.h"
#include "core/settings_manager.h"
#include "services/beatport/BeatportCatalog.h"
#include "services/beatport/BeatportStatus.h"
#include "services/beatport/kit/BeatportRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

using dj::beatport::PrivateUserData;
using dj::beatport::kit::QueryReply;
using dj::beatport::kit::Request;
using dj::dbase::BPPlaylistList;
using dj::dbase::BPTrackInfoList;
namespace requests = dj::beatport::kit::requests;

namespace {

// The bare text is the cache key of the list of user playlists; with a slash and an id it becomes
// the key of one playlist's tracks.
constexpr const char* kMyPlaylistKey = "MY_PLAYLIST";

// Playlist 42 gives "MY_PLAYLIST/42". The same key serves the track cache, the pending registry
// and the item positions, so the id has to be written alike everywhere, as plain decimal digits.
QString myPlaylistKey(const QString& playlistId)
{
    return QLatin1String(kMyPlaylistKey) + u'/' + playlistId;
}

// Playlist queries show the reply's own text and fall back to the text for its status; track
// queries go by the status alone.
QString errorText(const QueryReply& reply, bool playlists)
{
    QString text = playlists ? reply.text : getBeatportQueryErrorAsString(reply.status);
    if (playlists && reply.status != 0 && text.isEmpty())
        text = getBeatportQueryErrorAsString(reply.status);
    if (text.isEmpty() && reply.json.isNull())
        text = QObject::tr("Unknown error");
    return text;
}

// Status 0 is not enough for success: a reply without JSON fails too. An empty array passes, so a
// list with nothing in it is cached as a valid answer.
bool failedReply(const QueryReply& reply)
{
    return reply.status != 0 || reply.json.isNull() || reply.json.isUndefined();
}

// The reply's elements: its "results" (already picked by the client) or the array itself.
QJsonArray elementsOf(const QueryReply& reply)
{
    return reply.json.toArray();
}

// Kind 7 tells the caller that the answer is still to come. The reply handlers start from the same
// list and overwrite the kind.
template <typename List>
List placeholder()
{
    List list;
    list.kind = 7;
    list.page = 0;
    return list;
}

} // namespace

QString BeatportManager::searchKey(const QString& text)
{
    // Encoding keeps characters of the text from reading as further parameters: "a&b" becomes
    // "a%26b". This text serves as the cache key; the request itself goes through the client's
    // search with the plain text.
    return QLatin1String("/catalog/tracks/?name=") + QString::fromLatin1(QUrl::toPercentEncoding(text))
        + QLatin1String("&is_available_for_streaming=true&per_page=") + QString::number(kSearchCount);
}

QStringList BeatportManager::pendingKeys() const
{
    QMutexLocker lock(&m_cacheLock);
    return m_pending.keys();
}

namespace {

// A query's start: the cached copy (page fields cleared), or a placeholder stored and a new
// context registered as pending. Cache lock held.
template <typename List>
std::shared_ptr<PrivateUserData> beginQuery(QHash<QString, List>& cache,
    QHash<QString, std::shared_ptr<PrivateUserData>>& pending, const QString& key, const QVariant& argument,
    List* cached)
{
    // A hit may also be the placeholder, or the first pages, of a query still running. A second
    // request for the same key therefore gets what is there and starts no second query.
    if (cache.contains(key)) {
        *cached = cache.value(key);
        // Page fields and error describe a single arriving page, while the cached list joins all
        // pages so far, so the copy carries none of them.
        cached->page = 0;
        cached->pageCount = 0;
        cached->error.clear();
        return nullptr;
    }
    const List empty = placeholder<List>();
    // Storing the placeholder is what marks the key as taken. It has to happen under the same lock
    // as the check above, or two requests could both start a query.
    cache.insert(key, empty);
    auto data = std::make_shared<PrivateUserData>();
    data->argument = argument;
    data->cacheKey = key;
    pending.insert(key, data);
    *cached = empty;
    return data;
}

} // namespace

// A null result means there is nothing to send. The lock is released on return, so the caller
// sends its request without holding it.
BeatportManager::UserData BeatportManager::beginPlaylistQuery(const QString& key, const QVariant& argument,
    BPPlaylistList* cached)
{
    QMutexLocker lock(&m_cacheLock);
    return beginQuery(m_playlistCache, m_pending, key, argument, cached);
}

BeatportManager::UserData BeatportManager::beginTrackQuery(const QString& key, const QVariant& argument,
    BPTrackInfoList* cached)
{
    QMutexLocker lock(&m_cacheLock);
    return beginQuery(m_trackCache, m_pending, key, argument, cached);
}

// Ends a query in one of two ways: after the last page the list stays cached, and after a failure
// it is dropped, with the pages already stored, so that the next request starts afresh. Reply
// handlers call this with the cache lock already held, which works because the lock is recursive.
void BeatportManager::endQuery(const UserData& data, bool playlists, bool keepCache)
{
    QMutexLocker lock(&m_cacheLock);
    if (!keepCache) {
        if (playlists)
            m_playlistCache.remove(data->cacheKey);
        else
            m_trackCache.remove(data->cacheKey);
        // Positions share their key with the track list they index and must go with it. For keys
        // without positions this does nothing.
        m_positions.remove(data->cacheKey);
    }
    // Clearing a playlist's cache leaves its running query registered, and a new request then
    // replaces that context under the same key. The comparison keeps the older query from removing
    // the newer one's registration.
    if (m_pending.value(data->cacheKey) == data)
        m_pending.remove(data->cacheKey);
}

// On true the handler must return at once: the query is over, its pages are gone from the cache,
// and no list is sent.
bool BeatportManager::droppedWhileSignedOut(const UserData& data, bool playlists)
{
    if (isConnected())
        return false;
    endQuery(data, playlists, false);
    return true;
}

QString BeatportManager::nextPath(const QueryReply& reply) const
{
    // The address the client picked out comes first, then the "next" member of the whole reply.
    // With neither, this was the last page.
    QString next = reply.next;
    if (next.isEmpty())
        next = dj::beatport::kit::stringAtKey(reply.reply, QStringLiteral("next"));
    if (next.isEmpty())
        return {};
    // One leading slash marks a path below the API base: "/a/?page=2" is followed, while
    // "//host/a" or an address with a scheme gives an empty path and ends the paging.
    const QString path = dj::beatport::getNextURLFixed(next, apiHost());
    // An address on another origin keeps its host: the query ends with what it has.
    return path.startsWith(u'/') && !path.startsWith(QLatin1String("//")) ? path : QString();
}

// ---- catalogue requests

bool BeatportManager::answeredOffline() const
{
    // Callers check this before they touch the cache. The placeholder they return offline is not
    // stored, so the key stays free and the same request can start a real query later.
    if (!isConnectedInOfflineMode())
        return false;
    m_client->retryService();
    return true;
}

BPPlaylistList BeatportManager::updateGenres()
{
    if (answeredOffline())
        return placeholder<BPPlaylistList>();
    // For catalogue lists the key is also the request path, so changing a parameter here also
    // makes a separate cache entry.
    const QString key = QStringLiteral("/catalog/genres/?per_page=100");
    BPPlaylistList cached;
    if (UserData data = beginPlaylistQuery(key, QVariant(), &cached))
        sendPlaylistQuery(Request {key}, BPPlaylistList::kGenres, data);
    return cached;
}

BPPlaylistList BeatportManager::updateCuratedPlaylistsForGenre(qint64 genreId)
{
    if (answeredOffline())
        return placeholder<BPPlaylistList>();
    const QString key = QStringLiteral("/curation/playlists/?genre_id=%1").arg(genreId);
    BPPlaylistList cached;
    // The genre id travels in the context and comes back as the list's parentId.
    if (UserData data = beginPlaylistQuery(key, genreId, &cached))
        sendPlaylistQuery(Request {key}, BPPlaylistList::kCuratedPlaylists, data);
    return cached;
}

BPPlaylistList BeatportManager::updateMyPlaylists()
{
    // User playlists skip the offline answer and use a fixed key instead of the path, because
    // ClearMyPlaylistsCache has to find the entry again after an edit.
    const QString key = QLatin1String(kMyPlaylistKey);
    BPPlaylistList cached;
    if (UserData data = beginPlaylistQuery(key, QVariant(), &cached))
        sendPlaylistQuery(Request {QString::fromLatin1(requests::kMyPlaylists).arg(1)}, BPPlaylistList::kMyPlaylists,
            data);
    return cached;
}

BPTrackInfoList BeatportManager::updateTop100ForGenre(qint64 genreId)
{
    if (answeredOffline())
        return placeholder<BPTrackInfoList>();
    // The open format list has a path of its own; another genre, say 5, gives
    // "/catalog/genres/5/top/100/?per_page=100". The argument stays the given id in both cases, so
    // the answer's listId matches the request.
    const QString key = genreId == kOpenFormatGenre
        ? QStringLiteral("/catalog/tracks/top/openformat/100/?per_page=100")
        : QStringLiteral("/catalog/genres/%1/top/100/?per_page=100").arg(genreId);
    BPTrackInfoList cached;
    // All 100 tracks are asked for in one page, hence no following of further pages.
    if (UserData data = beginTrackQuery(key, genreId, &cached))
        sendTrackQuery(Request {key}, BPTrackInfoList::kTop100, TrackReader::Elements, false, data);
    return cached;
}

BPTrackInfoList BeatportManager::updateCuratedTracksWithPlaylistID(qint64 playlistId)
{
    if (answeredOffline())
        return placeholder<BPTrackInfoList>();
    const QString key = QStringLiteral("/curation/playlists/%1/tracks/?is_available_for_streaming=true").arg(playlistId);
    BPTrackInfoList cached;
    // Elements of a curated playlist wrap the track in a "track" member, which TrackMember
    // unpacks. Further pages are followed.
    if (UserData data = beginTrackQuery(key, playlistId, &cached))
        sendTrackQuery(Request {key}, BPTrackInfoList::kCuratedPlaylist, TrackReader::TrackMember, true, data);
    return cached;
}

BPTrackInfoList BeatportManager::updateAvailableTracksWithGenreID(qint64 genreId)
{
    if (answeredOffline())
        return placeholder<BPTrackInfoList>();
    const QString key
        = QStringLiteral("/catalog/genres/%1/tracks/?is_available_for_streaming=true&per_page=100").arg(genreId);
    BPTrackInfoList cached;
    if (UserData data = beginTrackQuery(key, genreId, &cached))
        sendTrackQuery(Request {key}, BPTrackInfoList::kGenre, TrackReader::Elements, true, data);
    return cached;
}

BPTrackInfoList BeatportManager::searchBeatportCatalog(const QString& text)
{
    if (answeredOffline())
        return placeholder<BPTrackInfoList>();
    BPTrackInfoList cached;
    // The key holds the encoded text but the argument is the text as typed, which is what
    // receivers find in listId.
    if (UserData data = beginTrackQuery(searchKey(text), text, &cached))
        sendSearch(text, data);
    return cached;
}

BPTrackInfoList BeatportManager::updateTracksForMyPlaylistID(qint64 playlistId)
{
    BPTrackInfoList cached;
    // The playlist id in the argument is read back by the reply handler, which needs it to ask for
    // the next page.
    if (UserData data = beginTrackQuery(myPlaylistKey(QString::number(playlistId)), playlistId, &cached))
        sendMyPlaylistTracks(playlistId, 1, data);
    return cached;
}

// ---- replies

void BeatportManager::sendPlaylistQuery(const Request& request, int kind, UserData data)
{
    // Without a client no reply will come. Ending the query takes the placeholder out again; left
    // in place, it would block every later request for this key.
    if (!m_client) {
        endQuery(data, true, false);
        return;
    }
    // The callback holds its own copies of the request and the shared context, so both outlive
    // this call until the reply arrives.
    m_client->query(request, [this, request, kind, data](const QueryReply& reply) {
        playlistReply(request, kind, data, reply);
    });
}

// Handles one page: the signal carries just this page, while the cache entry grows by it.
// Receivers thus see a long list in parts, and a later request gets the parts joined.
void BeatportManager::playlistReply(const Request& request, int kind, const UserData& data, const QueryReply& reply)
{
    if (droppedWhileSignedOut(data, true))
        return;
    BPPlaylistList list = placeholder<BPPlaylistList>();
    list.kind = kind;
    // Only curated playlists belong to a genre; for the other kinds the argument holds no parent.
    if (kind == BPPlaylistList::kCuratedPlaylists)
        list.parentId = data->argument.toLongLong();
    const bool failed = failedReply(reply);
    QString next;
    if (!failed) {
        dj::beatport::fillPlaylistListFromJSON(&list, elementsOf(reply));
        list.page = reply.page;
        list.pageCount = reply.pageCount;
        next = nextPath(reply);
    } else {
        list.error = errorText(reply, true);
    }
    {
        QMutexLocker lock(&m_cacheLock);
        if (failed) {
            // A failure on a later page also drops the earlier ones, although they were already
            // sent, so the cache does not keep a partial list as if it were complete.
            endQuery(data, true, false);
        } else {
            // The subscript creates the entry when it was cleared while the query ran.
            BPPlaylistList& entry = m_playlistCache[data->cacheKey];
            entry.items += list.items;
            entry.kind = kind;
            entry.parentId = list.parentId;
            // The query stays pending while there is a next page; the last page ends it and keeps
            // the list.
            if (next.isEmpty())
                endQuery(data, true, true);
        }
    }
    // Sent after the lock is released, so a receiver called directly does not run under it.
    emit sendPlaylistList(list);
    // Only after this page is stored and sent: a client may answer the next one inside the call.
    if (!next.isEmpty())
        sendPlaylistQuery(Request {next}, kind, data);
}

void BeatportManager::sendTrackQuery(const Request& request, int kind, TrackReader reader, bool followNext,
    UserData data)
{
    if (!m_client) {
        endQuery(data, false, false);
        return;
    }
    m_client->query(request, [this, request, kind, reader, followNext, data](const QueryReply& reply) {
        trackReply(request, kind, reader, followNext, data, reply);
    });
}

void BeatportManager::sendSearch(const QString& text, UserData data)
{
    if (!m_client) {
        endQuery(data, false, false);
        return;
    }
    m_client->search(text, kSearchCount, {{QStringLiteral("is_available_for_streaming"), QStringLiteral("true")}},
        [this, data](const QueryReply& reply) {
            // The empty request is enough here because search does not follow further pages.
            trackReply(Request(), BPTrackInfoList::kSearch, TrackReader::SearchData, false, data, reply);
        });
}

void BeatportManager::trackReply(const Request& request, int kind, TrackReader reader, bool followNext,
    const UserData& data, const QueryReply& reply)
{
    Q_UNUSED(request);
    if (droppedWhileSignedOut(data, false))
        return;
    BPTrackInfoList list = placeholder<BPTrackInfoList>();
    list.kind = kind;
    // Genre id, playlist id or search text: receivers match the answer to their request by it.
    list.listId = data->argument;
    const bool failed = failedReply(reply);
    QString next;
    if (!failed) {
        // Search results are read from the "data" member of the whole reply; the other queries use
        // the elements the client picked.
        const QJsonArray elements = reader == TrackReader::SearchData
            ? reply.reply.value(QLatin1String("data")).toArray()
            : elementsOf(reply);
        // The three readers differ in where the track sits: the element itself in the search
        // format, its "track" member, or the element itself in the catalogue format.
        for (const QJsonValue& element : elements) {
            if (reader == TrackReader::SearchData)
                addTrackToListFromJSON2(&list, element.toObject());
            else if (reader == TrackReader::TrackMember)
                addTrackToListFromJSON(&list, element.toObject().value(QLatin1String("track")).toObject());
            else
                addTrackToListFromJSON(&list, element.toObject());
        }
        // Genre and search lists report their page numbers even for an empty page. Other kinds
        // leave them unset when nothing came.
        const bool pageFieldsAlways = kind == BPTrackInfoList::kGenre || kind == BPTrackInfoList::kSearch;
        if (pageFieldsAlways || !elements.isEmpty()) {
            list.page = reply.page;
            list.pageCount = reply.pageCount;
        }
        if (followNext)
            next = nextPath(reply);
    } else {
        list.error = errorText(reply, false);
    }
    {
        QMutexLocker lock(&m_cacheLock);
        if (failed) {
            // As with playlists, a failed page discards the whole cached list, and the next
            // request begins at page one.
            endQuery(data, false, false);
        } else {
            BPTrackInfoList& entry = m_trackCache[data->cacheKey];
            entry.tracks += list.tracks;
            entry.kind = kind;
            entry.listId = list.listId;
            // Top 100 and search end after their first page.
            if (next.isEmpty())
                endQuery(data, false, true);
        }
    }
    emit sendTrackList(list);
    if (!next.isEmpty())
        sendTrackQuery(Request {next}, kind, reader, followNext, data);
}

// ---- user playlists

void BeatportManager::sendMyPlaylistTracks(qint64 playlistId, int page, UserData data)
{
    if (!m_client) {
        endQuery(data, false, false);
        return;
    }
    // The path takes the playlist id first and the page number second; pages are asked for by
    // number here, not by the reply's next address.
    m_client->query(Request {QString::fromLatin1(requests::kMyPlaylistTracks).arg(playlistId).arg(page)},
        [this, data](const QueryReply& reply) { myPlaylistTracksReply(data, reply); });
}

// Besides the tracks, this records where each playlist item stands. Removing tracks depends on it,
// since the service deletes by item id while the caller knows track and row.
void BeatportManager::myPlaylistTracksReply(const UserData& data, const QueryReply& reply)
{
    if (droppedWhileSignedOut(data, false))
        return;
    const qint64 playlistId = data->argument.toLongLong();
    BPTrackInfoList list = placeholder<BPTrackInfoList>();
    list.kind = BPTrackInfoList::kMyPlaylist;
    list.listId = playlistId;
    const bool failed = failedReply(reply);
    QList<QPair<int, qint64>> items; // index in this page, item id
    if (!failed) {
        for (const QJsonValue& element : elementsOf(reply)) {
            const QJsonObject object = element.toObject();
            // An element without a track is left out and takes no index, so rows count listed
            // tracks only: after A, a gap and B, B has index 1.
            if (!object.value(QLatin1String("track")).isObject())
                continue;
            addTrackToListFromJSON(&list, object.value(QLatin1String("track")).toObject());
            qint64 itemId = 0;
            // The index is that of the track just appended. A track whose item id is missing stays
            // in the list and keeps its row, but gets no position.
            if (dj::beatport::kit::intAtKey(object, QStringLiteral("id"), &itemId))
                items.append({int(list.tracks.size() - 1), itemId});
        }
        list.page = reply.page;
        list.pageCount = reply.pageCount;
    } else {
        list.error = errorText(reply, false);
    }
    // Page 2 of 3 asks for page 3, and page 3 of 3 stops. A reply that gives no page number leaves
    // 0 and stops as well, which rules out asking for page 1 again and again.
    const bool more = !failed && list.page > 0 && list.page < list.pageCount;
    {
        QMutexLocker lock(&m_cacheLock);
        if (failed) {
            endQuery(data, false, false);
        } else {
            BPTrackInfoList& entry = m_trackCache[data->cacheKey];
            // Positions count in the whole playlist: this page starts after the tracks so far.
            const int offset = int(entry.tracks.size());
            // A multimap, because a playlist may hold the same track more than once, each time
            // with its own item id. With 100 tracks stored, index 4 of this page is recorded as
            // row 104.
            QMultiMap<int, QPair<qint64, int>>& positions = m_positions[data->cacheKey];
            for (const auto& [index, itemId] : items)
                positions.insert(int(list.tracks.at(index).id), {itemId, offset + index});
            // Must follow the positions: the offset is the entry's size before this page is added.
            entry.tracks += list.tracks;
            entry.kind = list.kind;
            entry.listId = list.listId;
            if (!more)
                endQuery(data, false, true);
        }
    }
    emit sendTrackList(list);
    if (more)
        sendMyPlaylistTracks(playlistId, list.page + 1, data);
}

// Drops the list of playlists and the tracks of each playlist in it. If the list is not cached
// there are no ids to go by, and track caches stay as they are.
void BeatportManager::ClearMyPlaylistsCache()
{
    QMutexLocker lock(&m_cacheLock);
    const QString key = QLatin1String(kMyPlaylistKey);
    if (!m_playlistCache.contains(key))
        return;
    // The ids come from the list being dropped, so it is taken out as a copy first. The nested
    // calls lock again, which the recursive lock allows.
    const BPPlaylistList copy = m_playlistCache.take(key);
    for (const auto& item : copy.items)
        ClearMyPlaylistTrackCache(QString::number(item.second));
}

// Tracks and positions go together: positions left behind would point at rows of a list that no
// longer exists.
void BeatportManager::ClearMyPlaylistTrackCache(const QString& playlistId)
{
    QMutexLocker lock(&m_cacheLock);
    m_trackCache.remove(myPlaylistKey(playlistId));
    m_positions.remove(myPlaylistKey(playlistId));
}

void BeatportManager::sendEdit(const Request& request, UserData data)
{
    if (!m_client)
        return;
    // Edits are not registered as pending and have no cache key; their context only tells the
    // reply handler what to clear and announce.
    m_client->query(request, [this, data](const QueryReply& reply) { editReply(data, reply); });
}

void BeatportManager::editReply(const UserData& data, const QueryReply& reply)
{
    // The status alone decides here, unlike for lists, so an edit answered without JSON counts as
    // done.
    if (reply.status != 0) {
        emit sendRefresh(dj::dbase::kRefreshFailed, QVariant());
        return;
    }
    // The stale lists are cleared before the refresh signal, so a receiver that asks again at once
    // starts a new query and does not get the old copy.
    if (data->refreshType == dj::dbase::kRefreshMyPlaylists || data->refreshType == dj::dbase::kRefreshMyPlaylistsEdited)
        ClearMyPlaylistsCache();
    else if (data->refreshType == dj::dbase::kRefreshPlaylistTracks)
        ClearMyPlaylistTrackCache(data->argument.toString());
    // A playlist created with tracks takes two edits, since its id is known only from this reply.
    // If the reply gives id 42 and the tracks were "7" and "9", a second edit adds [7, 9] to
    // playlist 42 and announces its own refresh.
    qint64 newId = 0;
    if (data->refreshType == dj::dbase::kRefreshMyPlaylistsEdited
        && dj::beatport::kit::intAtKey(reply.reply, QStringLiteral("id"), &newId))
        addTracksToMyPlaylistID(QString::number(newId), data->extra.toStringList());
    emit sendRefresh(dj::dbase::EnumRefreshType(data->refreshType), data->argument);
}

namespace {

QByteArray jsonBody(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonArray idArray(const QStringList& ids)
{
    QJsonArray array;
    for (const QString& id : ids)
        array.append(id.toLongLong()); // a text that is no number gives 0
    return array;
}

// The cache key stays empty. The argument goes out with the refresh signal, and extra holds the
// tracks for a new playlist.
std::shared_ptr<PrivateUserData> edit(const QVariant& argument, int refreshType, const QVariant& extra = {})
{
    auto data = std::make_shared<PrivateUserData>();
    data->argument = argument;
    data->refreshType = refreshType;
    data->extra = extra;
    return data;
}

} // namespace

void BeatportManager::createNewPlaylist(const QString& name, const QStringList& trackIds)
{
    // The refresh type doubles as the instruction to the reply handler: the "edited" type makes it
    // add the tracks, the plain one just refreshes.
    const int type = trackIds.isEmpty() ? dj::dbase::kRefreshMyPlaylists : dj::dbase::kRefreshMyPlaylistsEdited;
    sendEdit(Request {QLatin1String(requests::kCreatePlaylist), dj::beatport::kit::kPost,
                 jsonBody({{"name", name}})},
        edit(name, type, trackIds));
}

void BeatportManager::renameMyPlaylist(qint64 playlistId, const QString& name)
{
    // Rename and delete share one path and differ in the method. Both refresh the whole list of
    // playlists, which also drops the cached tracks of each.
    sendEdit(Request {QString::fromLatin1(requests::kPlaylist).arg(playlistId), dj::beatport::kit::kPatch,
                 jsonBody({{"name", name}})},
        edit(playlistId, dj::dbase::kRefreshMyPlaylists));
}

void BeatportManager::deletePlaylist(qint64 playlistId)
{
    sendEdit(Request {QString::fromLatin1(requests::kPlaylist).arg(playlistId), dj::beatport::kit::kDelete},
        edit(playlistId, dj::dbase::kRefreshMyPlaylists));
}

void BeatportManager::addTracksToMyPlaylistID(const QString& playlistId, const QStringList& trackIds)
{
    // The argument keeps the id as text because the reply handler builds the track cache key from
    // it, so that one playlist's tracks are cleared.
    sendEdit(Request {QString::fromLatin1(requests::kPlaylistTracksBulk).arg(playlistId.toLongLong()),
                 dj::beatport::kit::kPost, jsonBody({{"track_ids", idArray(trackIds)}})},
        edit(playlistId, dj::dbase::kRefreshPlaylistTracks));
}

// Takes item ids, not track ids: with a track listed twice, the item id says which of the two
// goes.
void BeatportManager::removeItemsFromMyPlaylist(const QString& playlistId, const QStringList& itemIds)
{
    sendEdit(Request {QString::fromLatin1(requests::kPlaylistTracksBulk).arg(playlistId.toLongLong()),
                 dj::beatport::kit::kDelete, jsonBody({{"item_ids", idArray(itemIds)}})},
        edit(playlistId, dj::dbase::kRefreshPlaylistTracks));
}

void BeatportManager::removeTracksfromMyPlaylistID(const QString& playlistId, const QList<QPair<int, int>>& tracksAndRows)
{
    // Starts loading the playlist if it is not cached; the returned list is not needed here.
    // Positions exist for the pages that have arrived, and a pair without one is skipped below.
    updateTracksForMyPlaylistID(playlistId.toLongLong());
    QMultiMap<int, QPair<qint64, int>> positions;
    {
        QMutexLocker lock(&m_cacheLock);
        // Copied so that the search runs without the lock. Going through a number gives the id the
        // same form as when the positions were stored: "042" becomes "42".
        positions = m_positions.value(myPlaylistKey(QString::number(playlistId.toLongLong())));
    }
    QStringList itemIds;
    for (const auto& [trackId, row] : tracksAndRows) {
        // Track and row must both match. If track 7 stands at row 2 as item 31 and at row 5 as
        // item 48, the pair (7, 5) picks 48 and leaves the other copy in place.
        for (const auto& [itemId, index] : positions.values(trackId)) {
            if (index == row) {
                itemIds << QString::number(itemId);
                break;
            }
        }
    }
    removeItemsFromMyPlaylist(playlistId, itemIds);
}

void BeatportManager::clearMyPlaylist(qint64 playlistId)
{
    updateTracksForMyPlaylistID(playlistId);
    QStringList itemIds;
    {
        QMutexLocker lock(&m_cacheLock);
        const QMultiMap<int, QPair<qint64, int>> positions = m_positions.value(myPlaylistKey(QString::number(playlistId)));
        // Collects the item ids of all known positions. They come out ordered by track id, not by
        // row, which does not matter for removal.
        for (const auto& [itemId, index] : positions)
            itemIds << QString::number(itemId);
    }
    removeItemsFromMyPlaylist(QString::number(playlistId), itemIds);
}
