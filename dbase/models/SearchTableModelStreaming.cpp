// The track list's streaming lists: Beatport lists become library tracks and rows here,
// SoundCloud and Tidal lists arrive as ready records. The services answer by signal.
#include "dbase/models/SearchTableModel.h"

#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace dj::dbase {

namespace {

// These prefixes open the paths that key tracks in the library. The free prefix starts with the
// plain SoundCloud one, so a test for the plain prefix matches free tracks too.
const QString kBeatportPrefix = QStringLiteral("BEATPORT://");
const QString kSoundCloudPrefix = QStringLiteral("SOUNDCLOUD://");
const QString kSoundCloudFreePrefix = QStringLiteral("SOUNDCLOUD://free/");
const QString kTidalPrefix = QStringLiteral("TIDAL://");

// A "Tracks" list of the Beatport node; no tree node carries it now.
constexpr int kBeatportTracksList = 61;

// Stored as decimal text in ColTrackIcon. A track that is both in the cart and offline shows the
// cart icon; streaming is what remains when it is in neither.
constexpr int kIconStreaming = 2;
constexpr int kIconOffline = 3;
constexpr int kIconCart = 8;

QString beatportPath(qint64 id)
{
    return kBeatportPrefix + QString::number(id);
}

// The list a Beatport answer fills; empty for the kinds that fill none.
QString beatportListName(const BPTrackInfoList& list)
{
    const QString id = QString::number(list.listId.toLongLong());
    switch (list.kind) {
    case BPTrackInfoList::kOffline: return QStringLiteral("Beatport Offline Library");
    case BPTrackInfoList::kMyPlaylist:
    case BPTrackInfoList::kCuratedPlaylist:
    case BPTrackInfoList::kGenre: return kBeatportPrefix + id;
    case BPTrackInfoList::kTop100: return kBeatportPrefix + QStringLiteral("top100//") + id;
    case BPTrackInfoList::kSearch: return QStringLiteral("Search Beatport");
    default: return {};
    }
}

// The pixel size a Tidal cover address names ("…/1280x1280.jpg" gives 1280); 0 when none.
int coverSizeOf(const QString& path)
{
    const qsizetype x = path.lastIndexOf(u'x');
    const qsizetype jpg = path.lastIndexOf(QStringLiteral(".jpg"));
    // A missing ".jpg" gives -1 and also ends here. For "640x640.jpg", x is 3 and jpg is 7, so the
    // three characters from index 4 are read as 640.
    if (x < 0 || jpg <= x)
        return 0;
    bool ok = false;
    const int size = path.mid(x + 1, jpg - x - 1).toInt(&ok, 10);
    return ok ? size : 0;
}

// Only covers the program stored itself may be deleted; imports can name any file.
bool isInCoversFolder(const QString& path)
{
    const QString folder = QFileInfo(dj::get_user_directory() + QStringLiteral("/Covers")).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + u'/');
}

} // namespace

// Unique connections let this run more than once without an answer being delivered twice. A
// service that is absent is skipped, so a later call can still connect it.
void SearchTableModel::connectServices()
{
    if (const auto beatport = LibraryServices::beatportService()) {
        connect(beatport.get(), &BeatportService::sendTrackList, this, &SearchTableModel::receiveBeatportData,
            Qt::UniqueConnection);
        connect(beatport.get(), &BeatportService::sendRefresh, this, &SearchTableModel::refreshFromBeatport,
            Qt::UniqueConnection);
    }
    if (const auto soundCloud = LibraryServices::soundCloudService()) {
        connect(soundCloud.get(), &SoundCloudService::setSCTracks, this, &SearchTableModel::setStreamingTracks,
            Qt::UniqueConnection);
        connect(soundCloud.get(), &SoundCloudService::showWheel, this, &SearchTableModel::showWheel, Qt::UniqueConnection);
        connect(soundCloud.get(), &SoundCloudService::hideWheel, this, &SearchTableModel::hideWheel, Qt::UniqueConnection);
    }
    if (const auto tidal = LibraryServices::tidalService()) {
        connect(tidal.get(), &TidalService::setTidalTracks, this, &SearchTableModel::setStreamingTracks,
            Qt::UniqueConnection);
        connect(tidal.get(), &TidalService::showWheel, this, &SearchTableModel::showWheel, Qt::UniqueConnection);
        connect(tidal.get(), &TidalService::hideWheel, this, &SearchTableModel::hideWheel, Qt::UniqueConnection);
    }
}

// Empties the list, names the new one and asks the service for its tracks, all inside one model
// reset. Answers that come later by signal enter through receiveBeatportData, outside this reset.
void SearchTableModel::filterBeatport(int category, const QVariant& argument)
{
    if (argument.isNull())
        return;
    const QString text = argument.toString();
    QString name; // null: the current list name stays
    switch (category) {
    case CAT_BEATPORT_PLAYLIST:
    case CAT_BEATPORT_CURATED_PLAYLIST:
    case CAT_BEATPORT_GENRE: name = kBeatportPrefix + text; break;
    case CAT_BEATPORT_TOP100_GENRE: name = kBeatportPrefix + QStringLiteral("top100//") + text; break;
    case CAT_BEATPORT_OFFLINE:
    case kBeatportTracksList:
    // For these categories the argument is the list name itself. A search only gets its empty,
    // named list here; searchService sends the request.
    case CAT_BEATPORT_SEARCH: name = text; break;
    default: break;
    }
    const auto beatport = LibraryServices::beatportService();
    if (!beatport) {
        // Leaves before beginResetModel, so no reset stays open.
        showNoServiceList(name);
        return;
    }
    auto* db = FPlaylistDatabase::getInstance();
    beginResetModel();
    // Tells receiveBeatportData that a reset is already open, so it stores tracks without starting
    // its own and leaves updateTable to the end of this method.
    m_inBeatportReset = true;
    emit sendLoadingMessage(tr("Loading..."));
    m_listTotalSeconds = 0;
    db->setChannelTracks({}, 0);
    // Has to precede the requests below: a list returned at once is checked against the current
    // name and would be dropped under the old one.
    if (!name.isNull())
        db->setCurrentListName(name);
    // A list returned at once (the service's cached copy) is shown within this reset.
    switch (category) {
    case CAT_BEATPORT_PLAYLIST:
        emit showWheel();
        receiveBeatportData(beatport->updateTracksForMyPlaylistID(argument.toInt()));
        break;
    case CAT_BEATPORT_OFFLINE: beatport->updateOfflineTracks(); break;
    case CAT_BEATPORT_TOP100_GENRE:
        emit showWheel();
        receiveBeatportData(beatport->updateTop100ForGenre(argument.toLongLong()));
        break;
    case CAT_BEATPORT_CURATED_PLAYLIST:
        emit showWheel();
        receiveBeatportData(beatport->updateCuratedTracksWithPlaylistID(argument.toLongLong()));
        break;
    case CAT_BEATPORT_GENRE:
        emit showWheel();
        receiveBeatportData(beatport->updateAvailableTracksWithGenreID(argument.toLongLong()));
        break;
    default: break;
    }
    m_inBeatportReset = false;
    dropFileCache();
    endResetModel();
    if (rowCount() > 0)
        emit updateTable();
}

// Changes the icon of a library track, whether or not it is in the shown list; a path the library
// doesn't know is ignored. With onlyWhenDifferent, an unchanged icon causes no row update.
void SearchTableModel::setTrackIcon(const QString& path, int icon, bool onlyWhenDifferent)
{
    auto* db = FPlaylistDatabase::getInstance();
    const TrackPtr track = db->m_allTracksValue(path);
    if (!track)
        return;
    const QString value = QString::number(icon);
    if (onlyWhenDifferent && track->getTag(ColTrackIcon) == value)
        return;
    track->setTag(ColTrackIcon, value);
    updateRowAtColumn(int(db->getChannelTracks(0).indexOf(track)), ColTrackIcon);
}

// Used only for tracks receiveBeatportData has just created, so tags of a track already in the
// library are kept.
void SearchTableModel::updateTags(TrackPtr& track, const BPTrackInfo& info)
{
    track->setTag(ColFileSize, QString());
    track->setTag(ColTitle, info.title + QStringLiteral(" (") + info.mixName + u')');
    track->setTag(ColArtist, info.artists);
    track->setTag(ColGenre, info.genre);
    track->setTag(ColAlbum, info.release);
    track->setTag(ColYear, info.year);
    // Six significant digits without trailing zeros: 128.0 becomes "128", 127.4567 becomes
    // "127.457".
    track->setTag(ColBpm, QString::number(info.bpm, 'g', 6));
    track->setTag(ColKey, QString::number(info.key));
}

// Takes both lists returned directly by the service and those sent by signal. Errors, placeholders
// and outdated searches leave early; cart and offline answers first renew the icon sets; only then
// may the answer fill the shown list.
void SearchTableModel::receiveBeatportData(dj::dbase::BPTrackInfoList list)
{
    // Comes before the error check, so a failed request with a valid id also stops the wheel.
    if (list.listId.isValid())
        emit hideWheel();
    if (!list.error.isEmpty()) {
        // A bad request says nothing a user can act on.
        if (list.error.contains(tr("Bad Request"), Qt::CaseInsensitive))
            emit sendLoadingMessage(QString());
        else
            emit sendLoadingMessage(list.error);
        return;
    }
    // Nothing has arrived yet, so the rows and the loading message stay as they are.
    if (list.kind == BPTrackInfoList::kPlaceholder)
        return;
    if (list.kind == BPTrackInfoList::kSearch && m_beatportSearchText != list.listId.toString())
        return; // the answer of an older search
    const QString name = beatportListName(list);

    auto* db = FPlaylistDatabase::getInstance();
    const int page = list.page == 0 ? 1 : list.page;
    // A first page starts from nothing, a later one from the tracks already held. With 100 held,
    // page 2 starts at row 100. Page 0 counts as page 1.
    QList<TrackPtr> base = page == 1 ? QList<TrackPtr>() : db->getChannelTracks(0);
    const int firstNewRow = int(base.size());

    // The answer is the whole cart. Paths it contains are struck from the old list, so what is
    // left there has gone: old A, B and new B, C leave A, which falls back to the offline or
    // streaming icon.
    if (list.kind == BPTrackInfoList::kCart) {
        QStringList cart;
        for (const BPTrackInfo& info : std::as_const(list.tracks)) {
            const QString path = beatportPath(info.id);
            cart.append(path);
            m_beatportCartPaths.removeAll(path);
            setTrackIcon(path, kIconCart, true);
        }
        for (const QString& left : std::as_const(m_beatportCartPaths))
            setTrackIcon(left, m_beatportOfflinePaths.contains(left) ? kIconOffline : kIconStreaming, false);
        m_beatportCartPaths = cart;
        emit sendLoadingMessage(QString());
        return;
    }
    // Works like the cart, except that cart tracks keep their icon. There is no return, because
    // this answer also fills the offline list when that is the one shown.
    if (list.kind == BPTrackInfoList::kOffline) {
        QStringList offline;
        for (const BPTrackInfo& info : std::as_const(list.tracks)) {
            const QString path = beatportPath(info.id);
            offline.append(path);
            m_beatportOfflinePaths.removeAll(path);
            if (!m_beatportCartPaths.contains(path))
                setTrackIcon(path, kIconOffline, true);
        }
        for (const QString& left : std::as_const(m_beatportOfflinePaths))
            setTrackIcon(left, m_beatportCartPaths.contains(left) ? kIconCart : kIconStreaming, false);
        m_beatportOfflinePaths = offline;
    }

    // Drops an answer for a list the user has since left. The empty check keeps kinds without a
    // list from matching an empty current name.
    if (!name.isEmpty() && name == db->getCurrentListName()) {
        for (const BPTrackInfo& info : std::as_const(list.tracks)) {
            const QString path = beatportPath(info.id);
            TrackPtr track = db->m_allTracksValue(path);
            const bool created = !track;
            if (created) {
                track = TrackPtr::create(false);
                db->m_allTracksInsert(path, track);
                track->setBeatportPaths(path);
            }
            // Disabled state, icon and length are refreshed for known tracks too; the other tags
            // are written only on creation.
            track->setIsDisabled(info.tombstoned);
            const int icon = m_beatportCartPaths.contains(path) ? kIconCart
                : m_beatportOfflinePaths.contains(path)         ? kIconOffline
                                                                : kIconStreaming;
            track->setTag(ColTrackIcon, QString::number(icon));
            if (created)
                updateTags(track, info);
            // Whole seconds, the rest cut off: 215900 ms counts as 215, both in the column and in
            // the total.
            const qint64 seconds = info.lengthMs / 1000;
            track->setTag(ColLength, QString::number(seconds));
            base.append(track);
            m_listTotalSeconds += double(seconds);
        }
        // Taken before base is moved away below.
        const int count = int(base.size());
        // While a search narrows the view, the rows don't mirror the channel list, so only the
        // stored list changes and no row signals are sent.
        const bool showsRows = m_searchText.isEmpty() && !showsSearchResult();
        if (m_inBeatportReset || !showsRows) {
            db->setChannelTracks(std::move(base), 0);
        } else if (page > 1 && firstNewRow == rowCount() && count > firstNewRow) {
            // A later page: its rows follow those shown.
            beginInsertRows(QModelIndex(), firstNewRow, count - 1);
            db->setChannelTracks(std::move(base), 0);
            endInsertRows();
        } else {
            // A first page (or a list that no longer matches the rows shown) replaces them.
            beginResetModel();
            db->setChannelTracks(std::move(base), 0);
            dropFileCache();
            endResetModel();
        }
        if (showsRows && count > 0 && !m_inBeatportReset)
            emit updateTable();
    }
    emit sendLoadingMessage(QString());
}

// Reloads the playlist on show through filterBeatport, which clears the rows and requests them
// again; other refresh types are ignored.
void SearchTableModel::refreshFromBeatport(dj::dbase::EnumRefreshType type, QVariant argument)
{
    if (type != kRefreshPlaylistTracks)
        return;
    const QString id = argument.toString();
    // An empty id would match every list.
    if (!id.isEmpty() && FPlaylistDatabase::getInstance()->getCurrentListName().contains(id, Qt::CaseInsensitive))
        filterBeatport(CAT_BEATPORT_PLAYLIST, argument);
}

// Replaces the shown list, but prefers records the library already holds, so their stored tags
// survive. Each incoming track is looked up by its free SoundCloud form, then by its own path, and
// is added as new only if both fail.
void SearchTableModel::setStreamingTracks(QList<dj::dbase::TrackPtr> tracks)
{
    auto* db = FPlaylistDatabase::getInstance();
    beginResetModel();
    m_listTotalSeconds = 0;
    QList<TrackPtr> list;
    list.reserve(tracks.size());
    for (const TrackPtr& incoming : std::as_const(tracks)) {
        if (!incoming)
            continue;
        const QString path = incoming->getTag(ColAbsolutePath);
        TrackPtr used;
        if (path.startsWith(kSoundCloudPrefix) && !path.startsWith(kSoundCloudFreePrefix)) {
            // The free form of a SoundCloud track, once stored, stands for it.
            const QString free = kSoundCloudFreePrefix + path.mid(kSoundCloudPrefix.size());
            used = db->m_allTracksValue(free);
        }
        if (!used && (used = db->m_allTracksValue(path))) {
            const QString stored = used->getTag(ColCoverImage);
            if (path.startsWith(kTidalPrefix) && !stored.isEmpty()) {
                // A larger Tidal cover replaces the stored one.
                const QString offered = incoming->getTag(ColCoverImage);
                const int size = coverSizeOf(offered);
                // Reads the size without decoding the whole image. An unreadable or missing file
                // gives -1, treated as 0, so any cover with a named size replaces it: 1280
                // replaces 640, but 640 doesn't replace 640.
                const int width = QImageReader(stored).size().width();
                if (size > 0 && size > std::max(width, 0)) {
                    // Must be asked before the removal, since a deleted file has no canonical
                    // path.
                    const bool ours = isInCoversFolder(stored);
                    if (ours)
                        QFile::remove(stored);
                    // If one of our own files couldn't be deleted, the tag keeps pointing to it. A
                    // file outside the folder stays on disk and only the tag changes.
                    if (!ours || !QFileInfo::exists(stored))
                        used->setTag(ColCoverImage, offered);
                }
            }
        }
        if (!used) {
            used = incoming;
            db->m_allTracksInsert(path, used);
        }
        list.append(used);
        db->UpdateTracksToSave(used);
    }
    db->setChannelTracks(list, 0);
    dropFileCache();
    endResetModel();
    UpdateData(list, false);
    emit updateTable();
}

// The false flag asks for a playlist by name; searchService passes true to search. The tracks come
// back through setStreamingTracks.
void SearchTableModel::getSCPlaylist(const QString& name)
{
    if (const auto soundCloud = LibraryServices::soundCloudService())
        soundCloud->getSCTracks(name, false);
    else
        showNoServiceList(QString());
}

void SearchTableModel::getTidalPlaylist(const QString& name, int kind)
{
    if (const auto tidal = LibraryServices::tidalService())
        tidal->getTidalTracks(name, kind);
    else
        showNoServiceList(QString());
}

void SearchTableModel::checkTidalMixes()
{
    if (const auto tidal = LibraryServices::tidalService())
        tidal->checkMixes();
    else
        showNoServiceList(QString());
}

// Returns true when the search was dealt with here, even if the service is absent, and false when
// the list isn't a service search or a Beatport search is empty.
bool SearchTableModel::searchService(const QString& list, const QString& text)
{
    if (list == u"Search Beatport") {
        if (text.isEmpty())
            return false; // an empty search shows the list again
        // Set before the request, because receiveBeatportData drops a search answer whose id
        // differs from this text. After "ab" and then "abc", a late answer for "ab" is ignored.
        m_beatportSearchText = text;
        const auto beatport = LibraryServices::beatportService();
        if (!beatport) {
            emit sendLoadingMessage(QString());
            return true;
        }
        emit showWheel();
        receiveBeatportData(beatport->searchBeatportCatalog(text));
        return true;
    }
    const bool soundCloud = list == u"SoundCloud Search";
    if (!soundCloud && list != u"Tidal Search")
        return false;
    // Only the service of the chosen list is fetched and the other pointer stays null, so the
    // checks below can tell from the pointers alone which one to call.
    const auto soundCloudService = soundCloud ? LibraryServices::soundCloudService() : nullptr;
    const auto tidalService = soundCloud ? nullptr : LibraryServices::tidalService();
    // Unlike Beatport, an empty text here empties the rows, as does an absent service.
    if (text.isEmpty() || (!soundCloudService && !tidalService)) {
        clear();
        emit sendLoadingMessage(QString());
        finishSearch();
        return true;
    }
    // The wheel stops on the service's own hideWheel signal, connected in connectServices.
    emit showWheel();
    if (soundCloudService)
        soundCloudService->getSCTracks(text, true);
    else
        tidalService->getTidalTracks(text, 0);
    return true;
}

} // namespace dj::dbase
