// Answers of the library browser from the track map: the search bar, the date-based lists,
// All Songs, the history tree, artists and genres.
#include "core/TextHelpers.h"
#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"

#include <QMultiMap>
#include <cmath>

namespace dj::dbase {

namespace {

// Length column in seconds; text that is not a number adds nothing.
float lengthOf(const TrackPtr& track)
{
    bool ok = false;
    const float length = track->getTag(ColLength).toFloat(&ok);
    return ok && std::isfinite(length) ? length : 0.0f;
}

void addSeconds(int& total, float seconds)
{
    const double sum = double(total) + double(seconds);
    total = sum >= double(INT_MAX) ? INT_MAX : sum <= double(INT_MIN) ? INT_MIN : int(sum);
}

// A record made by TrackPtr::create (every loaded track) has its reference counts in the
// 16 bytes before it; asking for that line early lets the copies of many records overlap
// their cache misses. For any other record this is only a wasted hint.
void prefetchCounter(const TrackPtr& track)
{
    __builtin_prefetch(reinterpret_cast<const char*>(track.data()) - 16, 1);
}

void addLength(int& total, const TrackPtr& track)
{
    addSeconds(total, lengthOf(track));
}

} // namespace

int FPlaylistDatabase::SearchTrack(QList<TrackPtr>& out, const QString& text, int mask)
{
    const SearchQuery query(text);
    const SearchIndex::View index = m_searchIndex.view();
    int total = 0;
    if (index.covers(m_allTracksGeneration.load(std::memory_order_relaxed))) {
        // The walk touches only the index; the records are then counted into the result with
        // their counters fetched ahead, as each copy of a shared pointer writes to a line of its own.
        std::vector<const SearchIndex::Entry*> hits;
        index.forEachMatch(query, mask, [&](const SearchIndex::Entry& entry) {
            hits.push_back(&entry);
            addSeconds(total, entry.seconds);
        });
        out.reserve(out.size() + qsizetype(hits.size()));
        constexpr size_t kAhead = 16;
        for (size_t i = 0; i < hits.size(); ++i) {
            if (i + kAhead < hits.size())
                prefetchCounter(hits[i + kAhead]->track);
            out.append(hits[i]->track);
        }
        return total;
    }
    // The map changed since the index was built: walk the map, and have the index caught up.
    const QHash<QString, TrackPtr> tracks = getTracks();
    // A renamed track sits under both of its paths until its save: it is listed once.
    QSet<const Track*> listed;
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
        const TrackPtr& track = it.value();
        if (!track || index.match(track, query, mask) == 0 || listed.contains(track.get()))
            continue;
        listed.insert(track.get());
        out.append(track);
        addLength(total, track);
    }
    requestSearchIndexRebuild();
    return total;
}

void FPlaylistDatabase::buildSearchIndex()
{
    QList<TrackPtr> tracks;
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_allTracksMutex);
        generation = m_allTracksGeneration.load(std::memory_order_relaxed);
        tracks = m_allTracks.values();
    }
    m_searchIndex.build(tracks, generation);
}

void FPlaylistDatabase::requestSearchIndexRebuild()
{
    if (m_searchIndexRebuilding.exchange(true))
        return;
    QThread* previous = nullptr;
    {
        QMutexLocker lock(&m_searchIndexMutex);
        if (m_stoppingSearchIndex) {
            m_searchIndexRebuilding = false;
            return;
        }
        previous = std::exchange(m_searchIndexThread, nullptr);
        m_searchIndexThread = QThread::create([this, previous] {
            if (previous) {
                previous->wait();
                delete previous;
            }
            buildSearchIndex();
            m_searchIndexRebuilding = false;
        });
        m_searchIndexThread->start(QThread::LowPriority);
    }
}

int FPlaylistDatabase::m_allTracksSelectAccordingToDate(QList<TrackPtr>& out, int& total, const QDateTime& from,
    const QDateTime& to, searchType kind, const QString& text, bool hideBeatport, bool pendingOnly, bool hideOnline)
{
    const QHash<QString, TrackPtr> tracks = getTracks();
    const dj::cfg_connect accounts = dj::global_settings.accounts.get();
    const bool goPlus = accounts.scGoPlus != 0;
    const bool tidal = !accounts.tidalToken.isEmpty();
    const InternalPlaylistPtr hidden = getPlaylistByFullPath(getAllSongsUnalyzedPath());
    QList<QString> pending = hidden ? hidden->getTracks() : QList<QString>();
    QSet<QString> pendingSet(pending.cbegin(), pending.cend());
    QSet<QString> analysedPending;

    QMultiMap<qint32, TrackPtr> byAge;
    QSet<const Track*> listed;
    const qint64 fromSecs = from.toSecsSinceEpoch();
    const qint64 toSecs = to.toSecsSinceEpoch();
    int count = 0;
    int running = 0;
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
        const TrackPtr& track = it.value();
        if (!track || listed.contains(track.get()))
            continue;
        const QString path = track->getTag(ColAbsolutePath);
        const bool analysed = track->CheckIsAnalyzed();
        if (pendingOnly && !analysed && !pendingSet.contains(path))
            continue;
        if (analysed && pendingSet.contains(path))
            analysedPending.insert(path);
        if (path.startsWith(QLatin1String("BEATPORT://"))) {
            if (hideBeatport || hideOnline)
                continue;
        } else if (path.startsWith(QLatin1String("TIDAL://"))) {
            if (hideOnline || !tidal)
                continue;
        } else if (path.startsWith(QLatin1String("SOUNDCLOUD://"))) {
            if (hideOnline || !(path.startsWith(QLatin1String("SOUNDCLOUD://free/")) || goPlus))
                continue;
        }
        bool selected = false;
        switch (kind) {
        case SEARCH_LAST_PLAYED: {
            const QDateTime played = track->getPlayedTime();
            selected = !played.isNull() && from <= played && played <= to;
            break;
        }
        case SEARCH_FIRST_SEEN: {
            const qint64 seen = track->getFirstSeenTime().toSecsSinceEpoch();
            if (fromSecs < seen && seen < toSecs) {
                byAge.insert(qint32(toSecs - seen), track);
                listed.insert(track.get());
                addLength(running, track);
                ++count;
            }
            continue;
        }
        case SEARCH_ALL_SONGS: {
            const QString type = track->getTag(ColFileType).toLower();
            selected = !track->getIsSample() && !track->getIsRecording() && type != QLatin1String("djz")
                && type != QLatin1String("djs");
            break;
        }
        case SEARCH_GENRE:
            selected = track->getGenre().contains(text, Qt::CaseInsensitive);
            break;
        case SEARCH_ARTIST:
            selected = track->getArtist().compare(text, Qt::CaseInsensitive) == 0;
            break;
        }
        if (!selected)
            continue;
        listed.insert(track.get());
        out.append(track);
        addLength(running, track);
        ++count;
    }
    if (kind == SEARCH_FIRST_SEEN) {
        for (auto it = byAge.cbegin(); it != byAge.cend(); ++it)
            out.append(it.value());
    }
    total = running;
    if (hidden && !analysedPending.isEmpty()) {
        pending.removeIf([&analysedPending](const QString& path) { return analysedPending.contains(path); });
        hidden->SetTracks(pending);
        updatePlaylistInDbQueue(hidden);
    }
    return count;
}

int FPlaylistDatabase::getAllSongsTracks(QList<TrackPtr>& out, int& total)
{
    const QDateTime now = QDateTime::currentDateTime();
    return m_allTracksSelectAccordingToDate(
        out, total, now.addYears(-100), now, SEARCH_ALL_SONGS, QString(), false, true, true);
}

QList<QString> FPlaylistDatabase::getHistoryTreeElements(int category, const QString& parent)
{
    QList<TrackPtr> played;
    int total = 0;
    const auto select = [&](const QDateTime& from, const QDateTime& to) {
        m_allTracksSelectAccordingToDate(played, total, from, to, SEARCH_LAST_PLAYED, QString(), false, true, false);
    };
    QList<QString> nodes;
    if (category == kHistoryYearNode) {
        const QDateTime now = QDateTime::currentDateTime();
        select(now.addYears(-100), now);
        QSet<int> years;
        for (const TrackPtr& track : std::as_const(played))
            years.insert(track->getPlayedTime().date().year());
        QList<int> sorted(years.cbegin(), years.cend());
        std::sort(sorted.begin(), sorted.end());
        for (int year : sorted)
            nodes.append(QString::number(year));
    } else if (category == kHistoryMonthNode) {
        bool ok = false;
        const int year = parent.toInt(&ok, 10);
        if (!ok)
            return nodes;
        select(QDateTime(QDate(year, 1, 1), QTime(0, 0, 0)), QDateTime(QDate(year, 12, 31), QTime(23, 59, 59)));
        QSet<int> months;
        for (const TrackPtr& track : std::as_const(played))
            months.insert(track->getPlayedTime().date().month());
        QList<int> sorted(months.cbegin(), months.cend());
        std::sort(sorted.begin(), sorted.end());
        for (int month : sorted)
            nodes.append(dj::getMonthName(month));
    } else if (category == kHistoryDayNode) {
        const QStringList parts = parent.split(u'-');
        if (parts.size() < 2)
            return nodes;
        bool ok = false;
        const int year = parts[1].toInt(&ok, 10);
        const int month = dj::getMonthOrder(parts[0]);
        if (!ok || month < 1)
            return nodes;
        const QDate first(year, month, 1);
        if (!first.isValid())
            return nodes;
        select(QDateTime(first, QTime(0, 0, 0)), QDateTime(first.addMonths(1).addDays(-1), QTime(23, 59, 59)));
        QSet<QString> seen;
        for (const TrackPtr& track : std::as_const(played)) {
            const QDate day = track->getPlayedTime().date();
            if (!day.isValid())
                continue;
            const QString text = QStringLiteral("%1-%2-%3")
                                     .arg(day.year())
                                     .arg(day.month(), 2, 10, QLatin1Char('0'))
                                     .arg(day.day(), 2, 10, QLatin1Char('0'));
            if (!seen.contains(text.toLower())) {
                seen.insert(text.toLower());
                nodes.append(text);
            }
        }
    }
    return nodes;
}

void FPlaylistDatabase::m_allTrackGetGenres(QSet<QString>& genres, bool analysedOnly)
{
    const QHash<QString, TrackPtr> tracks = getTracks();
    for (const TrackPtr& track : tracks) {
        if (!track || (analysedOnly && !track->CheckIsAnalyzed()))
            continue;
        const QString genre = track->getGenre();
        if (!genre.isEmpty())
            genres.insert(genre);
    }
}

QList<QString> FPlaylistDatabase::GetArtists(bool analysedOnly)
{
    const QHash<QString, TrackPtr> tracks = getTracks();
    QSet<QString> artists;
    for (const TrackPtr& track : tracks) {
        if (!track || (analysedOnly && !track->CheckIsAnalyzed()))
            continue;
        const QString artist = track->getArtist();
        if (!artist.isEmpty())
            artists.insert(artist);
    }
    return QList<QString>(artists.cbegin(), artists.cend());
}

QList<QString> GenresLoader::GetGenres()
{
    QSet<QString> genres;
    FPlaylistDatabase::getInstance()->m_allTrackGetGenres(genres, true);
    return QList<QString>(genres.cbegin(), genres.cend());
}

} // namespace dj::dbase
