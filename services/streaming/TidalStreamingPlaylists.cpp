// The user's playlists and favourites: creation, edits (one at a time, with the playlist's
// ETag, re-read when the service refuses an edit), deletion, favourite changes and the
// questions the browser's menus ask.
#include "services/streaming/StreamingEndpoints.h"
#include "services/streaming/TidalStreaming.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QUrlQuery>

// Switches on the logging category for this file; the messages below record playlist edits that
// were dropped and never reached the service.
Q_DECLARE_LOGGING_CATEGORY(lcTidal)

namespace dj::streaming {

namespace {

// Ids from our own answers, still each encoded as a form value.
QByteArray tidalFormField(const char* name, const QStringList& ids)
{
    // The comma between ids stays literal while a comma inside an id is encoded, so the two cannot
    // be confused: ids 12 and 34 under itemIds give itemIds=12,34. An empty list gives a bare
    // itemIds=, which is why callers check for ids first.
    QByteArray joined;
    for (const QString& id : ids)
        joined += (joined.isEmpty() ? "" : ",") + QUrl::toPercentEncoding(id);
    return QByteArray(name) + '=' + joined;
}

// The decimal ids of track paths, in order; bad paths give none.
QStringList tidalTrackIds(const QStringList& paths)
{
    QStringList ids;
    for (const QString& path : paths) {
        // An id of 0 marks a path that names no track. The result can therefore be shorter than
        // paths, and its positions must not be used as indexes into paths.
        if (const quint64 id = tidal::trackId(path))
            ids << QString::number(id);
    }
    return ids;
}

} // namespace

// Queued edits name their playlist by title, because a playlist being created has no uuid yet. The
// first match wins. The pointer leads into m_userPlaylists and is good only until that list
// changes.
TidalPlaylist* TidalStreaming::playlistByTitle(const QString& title)
{
    for (TidalPlaylist& playlist : m_userPlaylists) {
        if (playlist.title == title)
            return &playlist;
    }
    return nullptr;
}

TidalPlaylist* TidalStreaming::playlistByUuid(const QString& uuid)
{
    for (TidalPlaylist& playlist : m_userPlaylists) {
        // Playlists still being created all have an empty uuid, so an empty argument must match
        // nothing rather than the first of them.
        if (!uuid.isEmpty() && playlist.uuid == uuid)
            return &playlist;
    }
    return nullptr;
}

// The playlist enters the local list before the service has answered, so edits can be queued for
// it by title at once. A title already in the list creates nothing: its tracks become an ordinary
// addition.
void TidalStreaming::createPlaylist(const QString& title, const QStringList& paths)
{
    cancel(m_createReply);
    const Account acc = account();
    const QString endpoint = StreamingEndpoints::tidalApi();
    if (!acc.page || !acc.connected || endpoint.isEmpty() || title.isEmpty())
        return;
    if (playlistByTitle(title)) {
        if (!paths.isEmpty())
            queueEdit(title, paths, true);
        return;
    }
    // The empty uuid marks the record as not created yet; handleCreated fills it in and
    // dropUncreated removes records that still lack it.
    m_userPlaylists.append({title, QString(), QString(), QString()});
    m_createReply = sendApi("POST",
        QUrl(endpoint + QLatin1String("users/") + QString::number(acc.userId) + QLatin1String("/playlists")),
        "title=" + QUrl::toPercentEncoding(title));
    // This edit only waits for now: sendNextEdit stops at the empty uuid until handleCreated has
    // stored the real one.
    if (!paths.isEmpty())
        queueEdit(title, paths, true);
}

void TidalStreaming::handleCreated(QNetworkReply* reply, const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
    // Unreadable JSON, an array and an empty object all end up here and count as a failed
    // creation.
    if (answer.isEmpty()) {
        dropUncreated();
        return;
    }
    // The title is the only link between the answer and the waiting record, whose uuid is still
    // empty.
    if (TidalPlaylist* playlist = playlistByTitle(answer.value("title").toString())) {
        playlist->uuid = answer.value("uuid").toString();
        playlist->etag = QString::fromLatin1(reply->rawHeader("ETag"));
        m_etags.insert(playlist->uuid, playlist->etag);
    }
    // Edits held back by the empty uuid can go now, with the ETag just stored if the answer
    // carried one.
    sendNextEdit();
    getTidalPlaylists(UserPlaylists, QString());
}

void TidalStreaming::addTracks(const QString& title, const QStringList& paths, bool add)
{
    if (!playlistByTitle(title) || paths.isEmpty())
        return;
    queueEdit(title, paths, add);
}

void TidalStreaming::queueEdit(const QString& title, const QStringList& paths, bool add)
{
    // Edits of one direction not yet sent go together; a change of direction waits its turn,
    // so an addition followed by a removal reaches the service as two edits in that order.
    const qsizetype firstWaiting = m_editRunning ? 1 : 0;
    // While an edit runs, the first entry is the one already sent and must not grow. With one
    // running entry the size is 1, which is not above firstWaiting, so new paths start a second
    // entry; with two entries the last one may still take them.
    if (m_edits.size() > firstWaiting && m_edits.last().title == title && m_edits.last().add == add)
        m_edits.last().paths += paths;
    else
        m_edits.append({title, paths, add, 0});
    sendNextEdit();
}

// Starts the first queued edit unless one is running. The entry stays at the front of m_edits
// while it is under way, and finishEdit removes it, so each path that sets m_editRunning must lead
// to finishEdit or the queue stands still.
void TidalStreaming::sendNextEdit()
{
    while (!m_editRunning && !m_edits.isEmpty()) {
        const PlaylistEdit& edit = m_edits.first();
        const Account acc = account();
        TidalPlaylist* playlist = playlistByTitle(edit.title);
        // An edit that has lost its account or playlist is dropped, and the loop tries the next
        // one instead of blocking the queue.
        if (!acc.page || !acc.connected || !playlist) {
            m_edits.removeFirst();
            continue;
        }
        // m_editRunning is still false here, so handleCreated or dropUncreated can restart the
        // queue. Until then later edits wait too, even those of other playlists, because order is
        // kept.
        if (playlist->uuid.isEmpty())
            return; // created: the creation answer sends it
        // m_etags remembers ETags by uuid apart from the playlist records, so a record without one
        // can still get the last known value.
        if (playlist->etag.isEmpty())
            playlist->etag = m_etags.value(playlist->uuid);
        m_editRunning = true;
        if (playlist->etag.isEmpty()) {
            // Learn the ETag first; its answer sends the edit.
            getTidalTracks(playlist->uuid, PlaylistEtagRefresh);
            // No request went out, so no answer will come to end this edit; it is ended here.
            // finishEdit itself calls sendNextEdit, which is why this call then returns instead of
            // looping.
            if (!m_etagReply)
                finishEdit(false);
            return;
        }
        // Both arguments refer into the member lists. finishEdit removes the entry behind edit, so
        // neither reference may be used after it.
        addItems(edit, *playlist);
        if (!m_itemsReply)
            finishEdit(false);
        return;
    }
}

// Sends one edit as an addition or a removal. A null m_itemsReply afterwards tells the caller that
// nothing was sent and that the edit must be ended by hand.
void TidalStreaming::addItems(const PlaylistEdit& edit, const TidalPlaylist& playlist)
{
    cancel(m_itemsReply);
    QString target = StreamingEndpoints::tidalApi() + QLatin1String("playlists/") + tidal::urlSegment(playlist.uuid)
        + QLatin1String("/items");
    if (edit.add) {
        const QStringList ids = tidalTrackIds(edit.paths);
        if (ids.isEmpty())
            return;
        m_itemsReply = sendApi("POST", QUrl(target), tidalFormField("itemIds", ids), playlist.etag.toLatin1());
        return;
    }
    // Positions name tracks of the shown list: of another playlist they would remove the wrong ones.
    if (playlist.uuid != m_shownPlaylist) {
        qCInfo(lcTidal) << "playlist removal dropped: the playlist is no longer shown";
        return;
    }
    QStringList positions;
    // The service removes by position, so each path is looked up in the shown list. With a, b and
    // c shown, removing c and a gives the positions 2 and 0, and the address ends in /items/2,0.
    // Paths not shown are passed over.
    for (const QString& path : edit.paths) {
        for (int i = 0; i < m_shownTrackRefs.size(); ++i) {
            if (m_shownTrackRefs[i].path == path) {
                positions << QString::number(i);
                break;
            }
        }
    }
    if (positions.isEmpty())
        return;
    // The slash after items is also what handleEdited looks for to recognise a removal.
    target += u'/' + positions.join(u',');
    m_itemsReply = sendApi("DELETE", QUrl(target), QByteArray(), playlist.etag.toLatin1());
}

// The common end of an edit, sent or not: takes it off the queue, frees the queue and starts the
// next one. The title is read first because it goes away with the entry.
void TidalStreaming::finishEdit(bool reloadShown)
{
    const QString title = m_edits.isEmpty() ? QString() : m_edits.first().title;
    if (!m_edits.isEmpty())
        m_edits.removeFirst();
    m_editRunning = false;
    const TidalPlaylist* playlist = playlistByTitle(title);
    // After a removal the rows behind the removed tracks have moved up, so the list on screen is
    // read again, but only if it is this playlist's.
    if (reloadShown && playlist && !m_shownPlaylist.isEmpty() && playlist->uuid == m_shownPlaylist)
        getTidalTracks(m_shownPlaylist, PlaylistTracks);
    sendNextEdit();
}

void TidalStreaming::dropUncreated()
{
    // Playlists whose creation failed: their edits cannot go either.
    QStringList titles;
    // Titles are gathered before the records go, since the queued edits know their playlist by
    // title only.
    for (const TidalPlaylist& playlist : std::as_const(m_userPlaylists)) {
        if (playlist.uuid.isEmpty())
            titles << playlist.title;
    }
    m_userPlaylists.removeIf([](const TidalPlaylist& playlist) { return playlist.uuid.isEmpty(); });
    // An edit under way keeps its place at the front, where finishEdit expects it. The walk goes
    // backwards so that removing an entry does not shift those still to be looked at.
    const qsizetype keep = m_editRunning ? 1 : 0;
    for (qsizetype i = m_edits.size() - 1; i >= keep; --i) {
        if (titles.contains(m_edits[i].title))
            m_edits.removeAt(i);
    }
    // The queue may have been standing at an edit of a playlist just dropped.
    sendNextEdit();
}

void TidalStreaming::handleEdited(QNetworkReply* reply)
{
    // The playlist is recognised by the address of the request, so the answer's body is not
    // needed.
    const QString uuid = getId(reply->url().toString(QUrl::FullyEncoded));
    const QByteArray etag = reply->rawHeader("ETag");
    if (TidalPlaylist* playlist = playlistByUuid(uuid)) {
        // The old ETag is spent; the answer may carry the next one.
        playlist->etag = QString::fromLatin1(etag);
        // If the answer had no ETag, the empty value overwrites the old one here as well.
        // sendNextEdit then finds none in either place and asks for a fresh one before the next
        // edit.
        m_etags.insert(uuid, playlist->etag);
    }
    // An addition is posted to an address ending in /items and a removal to one continuing with
    // /items/ and positions, so the second slash tells them apart.
    const bool removal = reply->url().path().contains(QLatin1String("/items/"));
    finishEdit(removal);
    getTidalPlaylists(UserPlaylists, QString());
}

// Continues the edit that sendNextEdit put on hold to learn the ETag.
void TidalStreaming::handleEtag(QNetworkReply* reply)
{
    const QString uuid = getId(reply->url().toString(QUrl::FullyEncoded));
    TidalPlaylist* playlist = playlistByUuid(uuid);
    const QString etag = QString::fromLatin1(reply->rawHeader("ETag"));
    // An answer without an ETag drops the edit instead of asking again, so the queue cannot circle
    // on the same request.
    if (!m_editRunning || !playlist || etag.isEmpty() || m_edits.isEmpty()) {
        qCInfo(lcTidal) << "playlist edit dropped: no ETag";
        finishEdit(false);
        return;
    }
    playlist->etag = etag;
    m_etags.insert(uuid, etag);
    // The front entry is still the edit the ETag was asked for: while m_editRunning is set, new
    // edits go behind it.
    addItems(m_edits.first(), *playlist);
    if (!m_itemsReply)
        finishEdit(false);
}

void TidalStreaming::deletePlaylist(const QString& uuid)
{
    cancel(m_deleteReply);
    const Account acc = account();
    const QString endpoint = StreamingEndpoints::tidalApi();
    if (!acc.page || !acc.connected || endpoint.isEmpty() || uuid.isEmpty())
        return;
    // Only the request goes out here; the local list keeps the playlist for now.
    m_deleteReply = sendApi("DELETE", QUrl(endpoint + QLatin1String("playlists/") + tidal::urlSegment(uuid)));
}

QStringList TidalStreaming::getLastPlaylist()
{
    const TidalPlaylist* latest = nullptr;
    for (const TidalPlaylist& playlist : std::as_const(m_userPlaylists)) {
        // The comparison is strict, so among equal times the earlier record in the list stays. The
        // result holds one title, or none when there are no playlists.
        if (!latest || playlist.lastUpdated > latest->lastUpdated)
            latest = &playlist;
    }
    return latest ? QStringList {latest->title} : QStringList();
}

QStringList TidalStreaming::getAllPlaylists()
{
    QStringList titles;
    // Playlists whose creation is still waiting for its answer are listed too.
    for (const TidalPlaylist& playlist : std::as_const(m_userPlaylists))
        titles << playlist.title;
    return titles;
}

bool TidalStreaming::checkUserPlaylist(const QString& uuid)
{
    return std::any_of(m_userPlaylists.cbegin(), m_userPlaylists.cend(),
        [&](const TidalPlaylist& playlist) { return playlist.uuid == uuid; });
}

bool TidalStreaming::checkFavoritePlaylist(const QString& id, bool playlists)
{
    // Favourite albums use the same record type as playlists, with the album's id in the uuid
    // field.
    const QList<TidalPlaylist>& records = playlists ? m_favoritePlaylists : m_favoriteAlbums;
    return std::any_of(
        records.cbegin(), records.cend(), [&](const TidalPlaylist& record) { return record.uuid == id; });
}

// Collects the distinct artist or album ids of the given tracks, as chosen by field, from the
// shown list. noted receives the path that first gave each id, so both lists run in step: if p1
// and p2 belong to artist 7 and p3 to artist 9, the ids are 7 and 9 and noted holds p1 and p3.
QStringList TidalStreaming::refIds(const QStringList& paths, QString tidal::TrackRef::*field, QStringList* noted) const
{
    QStringList ids;
    for (const QString& path : paths) {
        for (const tidal::TrackRef& ref : m_shownTrackRefs) {
            if (ref.path != path)
                continue;
            const QString id = ref.*field;
            if (!id.isEmpty() && !ids.contains(id)) {
                ids << id;
                if (noted)
                    *noted << path;
            }
            break;
        }
    }
    return ids;
}

// Gives the menu text and whether the action is a removal. One item that is not yet a favourite
// turns the whole selection into an addition.
QPair<QString, bool> TidalStreaming::checkFavoriteItems(const QStringList& paths, int kind)
{
    if (kind == FavoriteArtists || kind == FavoriteAlbums) {
        const bool artists = kind == FavoriteArtists;
        const QStringList ids = refIds(paths, artists ? &tidal::TrackRef::artistId : &tidal::TrackRef::albumId);
        const bool all = std::all_of(ids.cbegin(), ids.cend(), [&](const QString& id) {
            return artists ? m_favoriteArtistIds.contains(id) : checkFavoritePlaylist(id, false);
        });
        // Counts distinct ids, not tracks: three tracks of one album still give the singular text.
        const bool one = ids.size() == 1;
        if (!all) {
            return {artists ? (one ? tr("&Add artist to favorites") : tr("&Add artists to favorites"))
                            : (one ? tr("&Add album to favorites") : tr("&Add albums to favorites")),
                false};
        }
        return {artists ? (one ? tr("&Remove artist from favorites") : tr("&Remove artists from favorites"))
                        : (one ? tr("&Remove album from favorites") : tr("&Remove albums from favorites")),
            true};
    }
    const bool all = std::all_of(
        paths.cbegin(), paths.cend(), [&](const QString& path) { return m_favoriteTrackPaths.contains(path); });
    const bool one = paths.size() == 1;
    if (!all)
        return {one ? tr("&Add track to favorites") : tr("&Add tracks to favorites"), false};
    return {one ? tr("&Remove track from favorites") : tr("&Remove tracks from favorites"), true};
}

// With direct set, items already are the service's ids; otherwise they are track paths to be
// translated.
void TidalStreaming::addFavoriteItems(const QStringList& items, bool add, int kind, bool direct)
{
    const FavoriteCall call {items, add, kind, direct};
    // One change at a time, in the order asked: a running change is never cut off.
    if (m_favoritesReply) {
        m_favoriteCalls.append(call);
        return;
    }
    runFavoriteCall(call);
}

// Sends at most one request. It may also return without sending, which leaves m_favoritesReply
// unset, so callers with more work must check it.
void TidalStreaming::runFavoriteCall(const FavoriteCall& call)
{
    const Account acc = account();
    const QString endpoint = StreamingEndpoints::tidalApi();
    if (!acc.page || !acc.connected || endpoint.isEmpty() || call.items.isEmpty())
        return;
    QStringList ids;
    QStringList* pending = nullptr;
    QStringList leftOver; // what waits for the next removal
    const char* path = "/favorites/tracks";
    const char* field = "trackIds";
    switch (call.kind) {
    case UserPlaylists:
    case FavoritePlaylists:
        ids = call.items;
        path = "/favorites/playlists";
        field = "uuids";
        break;
    case FavoriteAlbums:
        ids = call.direct ? call.items : refIds(call.items, &tidal::TrackRef::albumId);
        // Album ids are kept for the later removals, not track paths, so handleFavorites passes
        // them on as direct and needs no look at the shown list.
        leftOver = ids;
        pending = &m_pendingAlbumRemovals;
        path = "/favorites/albums";
        field = "albumIds";
        break;
    case FavoriteArtists: {
        QStringList noted;
        // noted holds one path per artist, so dropping the first path below matches the first id
        // being sent.
        ids = call.direct ? call.items : refIds(call.items, &tidal::TrackRef::artistId, &noted);
        leftOver = call.direct ? call.items : noted;
        pending = &m_pendingArtistRemovals;
        path = "/favorites/artists";
        field = "artistIds";
        break;
    }
    // Covers tracks, including the TrackListPaging kind that handleFavorites passes for the rest
    // of a track removal.
    default:
        ids = call.direct ? call.items : tidalTrackIds(call.items);
        leftOver = call.items;
        pending = &m_pendingTrackRemovals;
        break;
    }
    if (ids.isEmpty())
        return;
    const QString base = endpoint + QLatin1String("users/") + QString::number(acc.userId) + QLatin1String(path);
    if (call.add) {
        m_favoritesReply = sendApi("POST", QUrl(base + QLatin1String("?countryCode=") + tidal::urlSegment(acc.code)),
            tidalFormField(field, ids));
        return;
    }
    // A removal is one DELETE; the rest of the selection waits for its answer.
    if (pending && !leftOver.isEmpty()) {
        *pending += leftOver;
        // The first entry is the one sent below. Removing albums 5, 6 and 7 sends 5 and leaves 6
        // and 7 pending; the next round sends 6 and leaves 7.
        pending->removeFirst();
    }
    m_favoritesReply = sendApi("DELETE", QUrl(base + u'/' + tidal::urlSegment(ids.first())));
}

void TidalStreaming::handleFavorites(const QString& url)
{
    const auto chain = [this](QStringList& pending, int kind, bool direct) {
        if (pending.isEmpty())
            return;
        // The list is emptied before the call because runFavoriteCall appends the remainder to it
        // again. With 6 and 7 left in place it would end as 7, 6, 7 instead of just 7.
        const QStringList next = std::exchange(pending, {});
        runFavoriteCall({next, false, kind, direct});
    };
    if (url.contains(QLatin1String("/favorites/playlists"))) {
        getTidalPlaylists(FavoritePlaylists, QString());
    } else if (url.contains(QLatin1String("/favorites/albums"))) {
        chain(m_pendingAlbumRemovals, FavoriteAlbums, true);
        getTidalPlaylists(FavoriteAlbums, QString());
    } else if (url.contains(QLatin1String("/favorites/artists"))) {
        chain(m_pendingArtistRemovals, FavoriteArtists, false);
        getTidalPlaylists(FavoriteArtists, QString());
    } else if (url.contains(QLatin1String("/favorites/tracks"))) {
        chain(m_pendingTrackRemovals, TrackListPaging, false);
        getTidalTracks(QString(), m_favoritesShown ? FavoriteTracks : FavoriteTracksRefresh);
    }
    // If a removal was chained above, m_favoritesReply is set again, and queued changes wait until
    // the whole selection is through.
    runQueuedFavorite();
}

void TidalStreaming::runQueuedFavorite()
{
    // A loop, because a call that sends nothing brings no answer to start the next one; it ends as
    // soon as a request is under way.
    while (!m_favoritesReply && !m_favoriteCalls.isEmpty())
        runFavoriteCall(m_favoriteCalls.takeFirst());
}

} // namespace dj::streaming
