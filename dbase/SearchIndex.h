#pragma once

// Folded, case-folded copies of the searchable tag texts of every library track, kept in
// one block, so a search while typing compares bytes instead of folding every tag again.
// An entry whose track changed its tags since the build is not used: the track is folded
// afresh for that search.
#include "dbase/Track.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace dj::dbase {

// The typed text of a search, prepared once.
struct SearchQuery
{
    explicit SearchQuery(const QString& text);
    QByteArray folded; // accents removed, case-folded, UTF-8
    QByteArray raw; // case-folded, UTF-8: the year's prefix
    bool isNumber = false;
    double bpmPart = 0.0;
    bool isInt = false;
    int trackNumber = 0;
    std::array<bool, 24> keys {}; // key indexes whose name contains the text
};

class SearchIndex
{
public:
    // Text fields in the order of their search bits.
    enum Field : int { Title, Artist, FileName, Album, Genre, Comment, AlbumArtist, Year, FieldCount };

    struct Entry
    {
        TrackPtr track;
        quint32 version = 0;
        quint32 offset = 0;
        std::array<quint16, FieldCount> length {};
        float bpm = 0.0f;
        float seconds = 0.0f; // the Length column, for the search's total
        int trackNumber = 0;
        int key = -1;
    };

    // Replaces the index with one of the given tracks, the track map's content at the given
    // generation of its keys; unless stillCurrent (asked with the index locked, so that a
    // clear after it takes the new index away) says the map was emptied meanwhile.
    void build(const QList<TrackPtr>& tracks, quint64 mapGeneration,
        const std::function<bool()>& stillCurrent = {});
    void clear();
    // Empties the index and hands over what it held, for the caller to let go where it
    // chooses (the index of a large library takes a while to free).
    std::shared_ptr<const void> take();
    bool ready() const;
    // Bytes held by the index.
    size_t memoryBytes() const;

private:
    struct Data
    {
        QByteArray text;
        std::vector<Entry> entries;
        QHash<const Track*, quint32> byTrack;
        quint64 mapGeneration = 0;
        quint64 tagsGeneration = 0;
    };

public:
    // The index as it stands when a search begins; a rebuild meanwhile does not disturb it.
    class View
    {
    public:
        // The first bit of the mask the track matches, 0 for none.
        int match(const TrackPtr& track, const SearchQuery& query, int mask) const;
        // Whether the index holds exactly the tracks of the map at that generation.
        bool covers(quint64 mapGeneration) const { return m_data && m_data->mapGeneration == mapGeneration; }
        // Calls found(entry) for every indexed track that matches, in index order; tracks whose
        // tags changed since the build are folded afresh.
        template <typename Found> void forEachMatch(const SearchQuery& query, int mask, Found&& found) const
        {
            if (!m_data)
                return;
            for (const quint32 i : matches(query, mask))
                found(m_data->entries[i]);
        }

    private:
        friend class SearchIndex;
        // With every text bit asked: per entry, whether its text fields hold the query, found
        // by one scan of the whole block. Empty when the walk must look per entry.
        std::vector<bool> wholeTextHits(const SearchQuery& query, int mask) const;
        // The places of the matching entries, in index order.
        std::vector<quint32> matches(const SearchQuery& query, int mask) const;
        std::shared_ptr<const Data> m_data;
    };
    View view() const;

private:
    static void append(QByteArray& text, Entry& entry, const TrackPtr& track);
    // textHit: whether the text fields hold the query, when already known (0 or 1), else -1.
    static int matchEntry(const char* text, const Entry& entry, const SearchQuery& query, int mask, int textHit = -1);
    static int refoldedMatch(const TrackPtr& track, const SearchQuery& query, int mask);

    mutable QMutex m_mutex;
    std::shared_ptr<const Data> m_data;
};

} // namespace dj::dbase
