// Answers of the library browser from the track map: the search bar, the date-based lists,
// All Songs, the history tree, artists and genres.
#include "core/TextHelpers.h"
#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/ParallelParts.h"
#include "dbase/TrackSeconds.h"

#include <QMultiMap>
#include <atomic>
#include <cmath>
#include <cstring>

namespace dj::dbase {

namespace {


// A record made by TrackPtr::create (every loaded track) has its reference counts in the
// 16 bytes before it; asking for that line early lets the copies of many records overlap
// their cache misses. For any other record this is only a wasted hint.
void prefetchCounter(const TrackPtr& track)
{
    __builtin_prefetch(reinterpret_cast<const char*>(track.data()) - 16, 1);
}

// lengthOf for a record whose lock the caller holds.
float lengthLocked(const Track& track)
{
    const float length = track.numbersLocked().length;
    return std::isfinite(length) ? length : 0.0f;
}

// The online filter: whether a track of that path may be listed.
bool onlineTrackShown(const QString& path, bool hideBeatport, bool hideOnline, bool goPlus, bool tidal)
{
    // Local paths, nearly all, start with none of the prefixes' letters.
    if (path.isEmpty() || (path[0] != u'B' && path[0] != u'T' && path[0] != u'S'))
        return true;
    if (path.startsWith(QLatin1String("BEATPORT://")))
        return !hideBeatport && !hideOnline;
    if (path.startsWith(QLatin1String("TIDAL://")))
        return !hideOnline && tidal;
    if (path.startsWith(QLatin1String("SOUNDCLOUD://")))
        return !hideOnline && (path.startsWith(QLatin1String("SOUNDCLOUD://free/")) || goPlus);
    return true;
}

// Whether text, lowered, reads lower (lower-case ASCII letters): only ASCII letters lower
// into those, so this is text.toLower() == lower without the copy.
bool isLowerCaseOf(const QString& text, const char* lower)
{
    const qsizetype n = qsizetype(std::strlen(lower));
    if (text.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80 || char16_t(c | 0x20) != char16_t(lower[i]))
            return false;
    }
    return true;
}

} // namespace

int FPlaylistDatabase::SearchTrack(QList<TrackPtr>& out, const QString& text, int mask)
{
    const SearchQuery query(text);
    const SearchIndex::View index = m_searchIndex.view();
    double total = 0.0;
    if (index.covers(m_allTracksGeneration.load(std::memory_order_relaxed))) {
        // The walk touches only the index; the records are then counted into the result with
        // their counters fetched ahead, as each copy of a shared pointer writes to a line of its own.
        std::vector<const SearchIndex::Entry*> hits;
        index.forEachMatch(query, mask, [&](const SearchIndex::Entry& entry) {
            hits.push_back(&entry);
            total += secondsOrZero(entry.seconds);
        });
        out.reserve(out.size() + qsizetype(hits.size()));
        constexpr size_t kAhead = 16;
        for (size_t i = 0; i < hits.size(); ++i) {
            if (i + kAhead < hits.size())
                prefetchCounter(hits[i + kAhead]->track);
            out.append(hits[i]->track);
        }
        return wholeSeconds(total);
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
        total += lengthSeconds(track);
    }
    requestSearchIndexRebuild();
    return wholeSeconds(total);
}

void FPlaylistDatabase::buildSearchIndex()
{
    QList<TrackPtr> tracks;
    quint64 generation = 0;
    quint64 clears = 0;
    {
        QMutexLocker lock(&m_allTracksMutex);
        generation = m_allTracksGeneration.load(std::memory_order_relaxed);
        clears = m_allTracksClears.load(std::memory_order_relaxed);
        tracks = m_allTracks.values();
    }
    // The map emptied while this ran: the index would keep the old records alive, so it is
    // not put in place (a clear counts before it takes the index away).
    m_searchIndex.build(tracks, generation,
        [this, clears] { return m_allTracksClears.load(std::memory_order_acquire) == clears; });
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
    // Read before the walk: a change meanwhile moves them past what the walk saw.
    const quint64 mapGeneration = m_allTracksGeneration.load(std::memory_order_acquire);
    const quint64 datesGeneration = TrackDates::s_changes.load(std::memory_order_acquire);
    const QHash<QString, TrackPtr> tracks = getTracks();
    const dj::cfg_connect accounts = dj::global_settings.accounts.get();
    const bool goPlus = accounts.scGoPlus != 0;
    const bool tidal = !accounts.tidalToken.isEmpty();
    const InternalPlaylistPtr hidden = getPlaylistByFullPath(getAllSongsUnalyzedPath());
    QList<QString> pending = hidden ? hidden->getTracks() : QList<QString>();
    const QSet<QString> pendingSet(pending.cbegin(), pending.cend());
    // With no track played, a Last Played selection is empty; with nothing awaiting analysis,
    // its walk has nothing to tidy either. The tree asks for the history years at every
    // layout while there are none.
    const bool lastPlayed = kind == SEARCH_LAST_PLAYED;
    if (lastPlayed && pendingSet.isEmpty()) {
        QMutexLocker lock(&m_noPlayedDatesMutex);
        const NoPlayedDates& none = m_noPlayedDates;
        if (none.known && none.map == mapGeneration && none.dates == datesGeneration) {
            total = 0;
            return 0;
        }
    }
    std::atomic<bool> anyPlayed {false};

    const qint64 fromSecs = from.toSecsSinceEpoch();
    const qint64 toSecs = to.toSecsSinceEpoch();

    // Each record is judged on its own, so the records are judged in parts side by side (the
    // walk waits on memory: a lock and a few cold lines per record); the selected ones are
    // then taken in the map's order.
    std::vector<const TrackPtr*> records;
    records.reserve(size_t(tracks.size()));
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it)
        records.push_back(&it.value());
    struct Verdict
    {
        bool selected = false;
        float seconds = 0.0f;
        qint64 seen = 0; // First Seen, kind 2 only
    };
    std::vector<Verdict> verdicts(records.size());
    constexpr size_t kMinPart = 8192;
    std::vector<QSet<QString>> analysedParts((records.size() + kMinPart - 1) / kMinPart + 1);
    std::atomic<size_t> nextPart {0};
    runInParts(records.size(), kMinPart, [&](size_t begin, size_t end) {
        QSet<QString>& analysedHere = analysedParts[nextPart.fetch_add(1, std::memory_order_relaxed)];
        for (size_t i = begin; i < end; ++i) {
            const TrackPtr& track = *records[i];
            if (!track)
                continue;
            Verdict& verdict = verdicts[i];
            // One lock for all a record's reads. Its analysis state is asked for only where it
            // matters: a track in the awaiting-analysis list, or one the kind selects.
            QMutexLocker lock(&track->m_mutex);
            const QString& path = track->tagLocked(ColAbsolutePath);
            // Read for that kind only: a stored date becomes a date-time on its first read.
            const QDateTime* played = lastPlayed ? &std::as_const(track->m_dates)[ColLastPlayed] : nullptr;
            if (played && !played->isNull())
                anyPlayed.store(true, std::memory_order_relaxed);
            const bool awaiting = !pendingSet.isEmpty() && pendingSet.contains(path);
            if (awaiting && track->CheckIsAnalyzed())
                analysedHere.insert(path);
            if (!onlineTrackShown(path, hideBeatport, hideOnline, goPlus, tidal))
                continue;
            bool selected = false;
            switch (kind) {
            case SEARCH_LAST_PLAYED:
                selected = !played->isNull() && from <= *played && *played <= to;
                break;
            case SEARCH_FIRST_SEEN:
                verdict.seen = std::as_const(track->m_dates)[ColFirstSeen].toSecsSinceEpoch();
                selected = fromSecs < verdict.seen && verdict.seen < toSecs;
                break;
            case SEARCH_ALL_SONGS: {
                const QString& type = track->tagLocked(ColFileType);
                selected = !track->getIsSample() && !track->getIsRecording() && !isLowerCaseOf(type, "djz")
                    && !isLowerCaseOf(type, "djs");
                break;
            }
            case SEARCH_GENRE:
                selected = track->tagLocked(ColGenre).contains(text, Qt::CaseInsensitive);
                break;
            case SEARCH_ARTIST:
                selected = track->tagLocked(ColArtist).compare(text, Qt::CaseInsensitive) == 0;
                break;
            }
            if (!selected || (pendingOnly && !awaiting && !track->CheckIsAnalyzed()))
                continue;
            verdict.selected = true;
            verdict.seconds = lengthLocked(*track);
        }
    });
    if (lastPlayed && !anyPlayed.load(std::memory_order_relaxed)) {
        QMutexLocker lock(&m_noPlayedDatesMutex);
        m_noPlayedDates = {true, mapGeneration, datesGeneration};
    }
    QSet<QString> analysedPending;
    for (const QSet<QString>& part : analysedParts)
        analysedPending.unite(part);

    QMultiMap<qint32, TrackPtr> byAge;
    // A renamed track sits under both of its paths until its save: it is listed once.
    QSet<const Track*> listed;
    int count = 0;
    double running = 0.0;
    for (size_t i = 0; i < records.size(); ++i) {
        const Verdict& verdict = verdicts[i];
        const TrackPtr& track = *records[i];
        if (!verdict.selected || listed.contains(track.get()))
            continue;
        listed.insert(track.get());
        if (kind == SEARCH_FIRST_SEEN)
            byAge.insert(qint32(toSecs - verdict.seen), track);
        else
            out.append(track);
        running += secondsOrZero(verdict.seconds);
        ++count;
    }
    if (kind == SEARCH_FIRST_SEEN) {
        for (auto it = byAge.cbegin(); it != byAge.cend(); ++it)
            out.append(it.value());
    }
    total = wholeSeconds(running);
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
