// Suggesting the next track to mix, and the edits of the shown list.
#include "dbase/models/SearchTableModel.h"

#include "dbase/FPlaylistDatabase.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

namespace dj::dbase {

// Picks the row to mix next from paths remembered per deck, and edits the list held in the
// database's channel 0. SmartAdvise records which track each deck holds, and getBestTrackForMix
// later reads those paths to find the track a suggestion must go with. The edits take a copy of
// the channel's list, change the copy and store it back, then have the automix tracks updated for
// the same channel. Session play counts live on the shared track records, so each suggestion
// influences the ones after it.
void SearchTableModel::SmartAdvise(const QString& path, int deck)
{
    // An empty path clears the deck's slot, while the last advised path below keeps its value, so
    // a reference remains after a deck is emptied.
    if (deck >= 1 && deck <= 4)
        m_deckTrackPaths[size_t(deck - 1)] = path;
    if (!path.isEmpty())
        m_lastAdvisedPath = path;
}

// Returns a row of rowSource(), or -1 when there is nothing to suggest. The least played tracks of
// the session become finalists, and the match score against the reference track decides among
// them.
int SearchTableModel::getBestTrackForMix(int deck)
{
    // Decks 1 and 2 are matched against each other: a request for deck 1 takes deck 2's track as
    // reference. Other deck numbers use the last advised path.
    QString reference = deck == 1 ? m_deckTrackPaths[1] : (deck == 2 ? m_deckTrackPaths[0] : m_lastAdvisedPath);
    if (reference.isEmpty())
        reference = m_lastAdvisedPath;
    const QList<TrackPtr> candidates = rowSource();
    if (candidates.isEmpty())
        return -1;
    if (reference.isEmpty())
        return 0;

    // Starts above any expected count; a track played 100000 times or more would never become a
    // finalist.
    int lowest = 100000;
    for (const TrackPtr& t : candidates)
        if (t && t->getTag(ColAbsolutePath) != reference && t->getSessionPlayedCount() < lowest)
            lowest = t->getSessionPlayedCount();
    QList<TrackPtr> finalists;
    for (const TrackPtr& t : candidates)
        if (t && t->getSessionPlayedCount() == lowest && t->getTag(ColAbsolutePath) != reference)
            finalists.append(t);
    // Nothing but the reference track: nothing to suggest.
    if (finalists.isEmpty())
        return -1;

    auto* db = FPlaylistDatabase::getInstance();
    // A reference path the library does not hold scores nothing: the first finalist wins.
    const TrackPtr referenceTrack = db->m_allTracksValue(reference);
    // Lifts the reference above the finalists' count, so it does not come straight back as a
    // suggestion once another track is the reference. With lowest at 2, a reference at 2 goes to
    // 3, and one already at 3 stays.
    if (referenceTrack && referenceTrack->getSessionPlayedCount() <= lowest)
        referenceTrack->incrementSessionPlayedCount();
    TrackPtr best = finalists.first();
    if (referenceTrack) {
        int bestScore = 0;
        for (const TrackPtr& t : std::as_const(finalists)) {
            const int score = db->getMatchScore(referenceTrack, t->getEnergyLevel(), t, true, false);
            // Strictly greater, so on equal scores the earlier finalist stays, and when no score
            // is above 0 the first one does.
            if (score > bestScore) {
                bestScore = score;
                best = t;
            }
        }
    }
    const QString bestPath = best->getTag(ColAbsolutePath);
    // A track whose file is missing is still returned this time, but its raised count puts it
    // behind the other finalists in the next call.
    if (!QFileInfo::exists(bestPath))
        best->incrementSessionPlayedCount();
    // Searched from the end, so a path listed twice gives its last row.
    for (int row = int(candidates.size()) - 1; row >= 0; --row)
        if (candidates[row] && candidates[row]->getTag(ColAbsolutePath) == bestPath)
            return row;
    return -1;
}

// With individually set, each entry of rows is a row number. Otherwise only the first entry and
// the size count: {5, 9, 2} means rows 5, 6 and 7.
void SearchTableModel::RemoveItem(QList<int> rows, bool individually)
{
    auto* db = FPlaylistDatabase::getInstance();
    const QList<TrackPtr> source = rowSource();
    QList<TrackPtr> removed;
    if (individually) {
        for (const int row : std::as_const(rows))
            if (row >= 0 && row < source.size())
                removed.append(source[row]);
    } else if (!rows.isEmpty()) {
        const int first = rows.first();
        for (int i = 0; i < rows.size(); ++i)
            if (first >= 0 && first + i < source.size())
                removed.append(source[first + i]);
    }
    if (showsSearchResult()) {
        for (const TrackPtr& t : std::as_const(removed)) {
            m_searchResult.removeOne(t);
            db->removeFromChannelTracks(t, 0);
        }
    } else {
        // Removed by position, so a track listed twice loses only the rows asked for.
        QList<TrackPtr> list = db->getChannelTracks(0);
        QList<int> positions;
        // A row given twice must be kept once, or the second removal would take the track that
        // moved into its place.
        if (individually) {
            for (const int row : std::as_const(rows))
                if (row >= 0 && row < list.size() && !positions.contains(row))
                    positions.append(row);
        } else if (!rows.isEmpty() && rows.first() >= 0) {
            for (int i = 0; i < rows.size() && rows.first() + i < list.size(); ++i)
                positions.append(rows.first() + i);
        }
        // Highest row first, so removals do not shift the rows still to go: for 2 and 5, taking 5
        // first leaves 2 where it was.
        std::sort(positions.begin(), positions.end(), std::greater<int>());
        for (const int row : std::as_const(positions))
            list.removeAt(row);
        db->setChannelTracks(list, 0);
    }
    dropFileCache();
    db->UpdateAutomixTracks(0);
}

void SearchTableModel::RemoveDuplicateItems()
{
    auto* db = FPlaylistDatabase::getInstance();
    const QList<TrackPtr> list = db->getChannelTracks(0);
    QSet<QString> seen;
    QList<TrackPtr> kept;
    kept.reserve(list.size());
    for (const TrackPtr& t : list) {
        // Null entries and tracks with an empty path share one key, so only the first of them is
        // kept.
        const QString path = t ? t->getTag(ColAbsolutePath) : QString();
        if (seen.contains(path))
            continue;
        seen.insert(path);
        kept.append(t);
    }
    // Without duplicates the method ends before the reset, so views keep their selection and
    // scroll position.
    if (kept.size() == list.size())
        return;
    beginResetModel();
    db->setChannelTracks(kept, 0);
    endResetModel();
    db->UpdateAutomixTracks(0);
}

void SearchTableModel::shuffle()
{
    auto* db = FPlaylistDatabase::getInstance();
    beginResetModel();
    QList<TrackPtr> source = db->getChannelTracks(0);
    QList<TrackPtr> result;
    result.reserve(source.size());
    while (!source.isEmpty()) {
        const quint32 n = quint32(source.size());
        // Draws from 0 to n and redraws on n. With three tracks left, 0 to 2 take a track and 3
        // repeats the loop, so the valid rows stay equally likely.
        const quint32 pick = QRandomGenerator::global()->generate() % (n + 1);
        if (pick == n)
            continue;
        result.append(source.takeAt(qsizetype(pick)));
    }
    db->setChannelTracks(result, 0);
    endResetModel();
    db->UpdateAutomixTracks(0);
}

void SearchTableModel::clearPlaylist()
{
    auto* db = FPlaylistDatabase::getInstance();
    beginResetModel();
    db->setChannelTracks({}, 0);
    endResetModel();
    db->UpdateAutomixTracks(0);
}

// Both ends are included and may come in either order: for 5 and 2 the span is 4, giving 2 to 5.
// The 64-bit arithmetic keeps the difference of two distant ints from overflowing.
int SearchTableModel::randomize(int a, int b)
{
    const qint64 span = std::llabs(qint64(a) - qint64(b)) + 1;
    return int(std::min(a, b) + qint64(QRandomGenerator::global()->generate() % quint64(span)));
}

bool SearchTableModel::CompareGenres(const QString& a, const QString& b) const
{
    static const QRegularExpression notLetters(QStringLiteral("[^A-Za-z]"));
    // One shared word is enough: "Drum & Bass" splits into "Drum" and "Bass", so it matches "Bass
    // House". The test is not symmetric, as only a is split.
    const QStringList words = a.split(notLetters, Qt::SkipEmptyParts);
    // A genre without ASCII letters, such as "80", leaves no words and is looked for whole.
    if (words.isEmpty())
        return b.contains(a, Qt::CaseInsensitive);
    return std::any_of(words.cbegin(), words.cend(), [&](const QString& w) { return b.contains(w, Qt::CaseInsensitive); });
}

} // namespace dj::dbase
