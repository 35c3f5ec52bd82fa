// Sorting of the track list by several columns, and the summary text under the table.
#include "dbase/models/SearchTableModel.h"

#include "dbase/CoverImageManager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryTextHelpers.h"
#include "dbase/ParallelParts.h"
#include "dbase/TrackSeconds.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutexLocker>
#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <vector>

namespace dj::dbase {

QList<TrackCompare> SearchTableModel::_compareFunctions;
QListIterator<TrackCompare> SearchTableModel::_compareIterator(SearchTableModel::_compareFunctions);

namespace {

// Place of each key number (0-23, the order of the key-name table) on the Open Key wheel:
// "1D" is 1, "1m" 2, "2D" 3 and so on.
constexpr std::array<int, 24> kKeyPosition {
    7, 21, 11, 1, 15, 5, 19, 9, 23, 13, 3, 17, 2, 16, 6, 20, 10, 24, 14, 4, 18, 8, 22, 12};
// A track without a key number sorts as if its place were past the wheel.
constexpr int kNoKeyPosition = 25;

enum class Kind { None, Text, Float, Int, Date, Key, Bpm, Cover, Status };

Kind kindOf(int column)
{
    switch (column) {
    case ColTitle: case ColArtist: case ColGenre: case ColAlbum: case ColComment: case ColComposer:
    case ColAlbumArtist: case ColDrive: case ColFilePath: case ColFileName: case ColAbsolutePath:
    case ColFileType: case ColIsNew:
        return Kind::Text;
    case ColCoverImage: return Kind::Cover;
    case ColTrackStatus: return Kind::Status;
    case ColBpm: return Kind::Bpm;
    case ColLength: return Kind::Float;
    case ColKey: return Kind::Key;
    case ColBitrate: case ColTrackNumber: case ColFileSize: case ColRating: case ColYear: case ColPlayCount:
    case ColEnergy: case ColPlaylistPosition: case ColTrackIcon: case ColRank:
        return Kind::Int;
    case ColFileDate: case ColFirstPlayed: case ColLastPlayed: case ColFirstSeen:
        return Kind::Date;
    default:
        // Sample Rate, Preview, YouTube to Publisher, and the role numbers 261 and 262
        // (not track columns) cannot be sorted.
        return Kind::None;
    }
}

QString tagOf(const TrackPtr& track, int column)
{
    return track->getTag(Column(column));
}

// The text of a record whose lock the caller holds, without a copy.
const QString& lockedTag(const TrackPtr& track, int column)
{
    return track->tagLocked(Column(column));
}

int intOf(const QString& text, bool* ok)
{
    return text.toInt(ok, 10);
}

int intOrZero(const QString& text)
{
    bool ok = false;
    const int value = intOf(text, &ok);
    return ok ? value : 0;
}

int intOrZero(const TrackPtr& track, int column)
{
    return intOrZero(tagOf(track, column));
}

float floatOrZero(const QString& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    return ok ? value : 0.0f;
}

float floatOrZero(const TrackPtr& track, int column)
{
    return floatOrZero(tagOf(track, column));
}

QDateTime dateOf(const TrackPtr& track, int column)
{
    QMutexLocker lock(&track->m_mutex);
    return std::as_const(track->m_dates)[size_t(column)];
}

// 0 for a track without a key number (empty, not a number, or outside 0-23: the library
// keeps "-1" for an unknown key), else its place on the wheel, 1-24.
int keyPosition(const QString& keyText)
{
    bool ok = false;
    const int key = intOf(keyText, &ok);
    return ok && key >= 0 && key < 24 ? kKeyPosition[size_t(key)] : 0;
}

int keyPosition(const Track::TagNumbers& numbers)
{
    return numbers.keyOk && numbers.key >= 0 && numbers.key < 24 ? kKeyPosition[size_t(numbers.key)] : 0;
}

float bpmOrZero(const Track::TagNumbers& numbers)
{
    return numbers.bpmOk ? numbers.bpm : 0.0f;
}

int keyPosition(const TrackPtr& track)
{
    return keyPosition(tagOf(track, ColKey));
}

// Tracks equal in every sort column keep a fixed order: their records' addresses.
bool byIdentity(const TrackPtr& a, const TrackPtr& b, bool ascending)
{
    return ascending ? std::less<const Track*>()(a.data(), b.data())
                     : std::less<const Track*>()(b.data(), a.data());
}

bool onTie(const TrackPtr& a, const TrackPtr& b, bool ascending)
{
    return SearchTableModel::hasCompare() ? SearchTableModel::compareTracks(a, b) : byIdentity(a, b, ascending);
}

template<typename T> bool decide(const T& va, const T& vb, bool ascending)
{
    return ascending ? va < vb : vb < va;
}

int dateOrder(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool compareKeys(const TrackPtr& a, const TrackPtr& b, bool ascending)
{
    const int pa = keyPosition(a);
    const int pb = keyPosition(b);
    if (pa == pb && SearchTableModel::hasCompare())
        return SearchTableModel::compareTracks(a, b);
    if (pa != pb) {
        if (pa == 0 || pb == 0)
            return pb == 0; // the track without a key goes last in both orders
        return decide(pa, pb, ascending);
    }
    bool okA = false;
    bool okB = false;
    const float ba = tagOf(a, ColBpm).toFloat(&okA);
    const float bb = tagOf(b, ColBpm).toFloat(&okB);
    if (okA && okB && ba != bb)
        return decide(ba, bb, ascending);
    return byIdentity(a, b, ascending);
}

bool compareBpm(const TrackPtr& a, const TrackPtr& b, bool ascending)
{
    const float va = floatOrZero(a, ColBpm);
    const float vb = floatOrZero(b, ColBpm);
    if (va != vb)
        return decide(va, vb, ascending);
    if (SearchTableModel::hasCompare())
        return SearchTableModel::compareTracks(a, b);
    int pa = keyPosition(a);
    int pb = keyPosition(b);
    pa = pa ? pa : kNoKeyPosition;
    pb = pb ? pb : kNoKeyPosition;
    if (pa != pb)
        return decide(pa, pb, ascending);
    return byIdentity(a, b, ascending);
}

} // namespace

// The comparator family: one instance per column and direction.
template<int N, bool Asc> bool compareCaseInsensitive(TrackPtr a, TrackPtr b)
{
    const int order = QString::compare(tagOf(a, N), tagOf(b, N), Qt::CaseInsensitive);
    return order != 0 ? (Asc ? order < 0 : order > 0) : onTie(a, b, Asc);
}
template<int N, bool Asc> bool compareStringToInt(TrackPtr a, TrackPtr b)
{
    if constexpr (N == ColKey) {
        return compareKeys(a, b, Asc);
    } else {
        const int va = intOrZero(a, N);
        const int vb = intOrZero(b, N);
        return va != vb ? decide(va, vb, Asc) : onTie(a, b, Asc);
    }
}
template<int N, bool Asc> bool compareStringToFloat(TrackPtr a, TrackPtr b)
{
    if constexpr (N == ColBpm) {
        return compareBpm(a, b, Asc);
    } else {
        const float va = floatOrZero(a, N);
        const float vb = floatOrZero(b, N);
        return va != vb ? decide(va, vb, Asc) : onTie(a, b, Asc);
    }
}
template<int N, bool Asc> bool compareDateToInt(TrackPtr a, TrackPtr b)
{
    const int order = dateOrder(dateOf(a, N), dateOf(b, N));
    return order != 0 ? (Asc ? order < 0 : order > 0) : onTie(a, b, Asc);
}

template<int N> bool lessThanCompareCaseInsensitive(TrackPtr a, TrackPtr b) { return compareCaseInsensitive<N, true>(a, b); }
template<int N> bool moreThanCompareCaseInsensitive(TrackPtr a, TrackPtr b) { return compareCaseInsensitive<N, false>(a, b); }
template<int N> bool lessThanCompareStringToInt(TrackPtr a, TrackPtr b) { return compareStringToInt<N, true>(a, b); }
template<int N> bool moreThanCompareStringToInt(TrackPtr a, TrackPtr b) { return compareStringToInt<N, false>(a, b); }
template<int N> bool lessThanCompareStringToFloat(TrackPtr a, TrackPtr b) { return compareStringToFloat<N, true>(a, b); }
template<int N> bool moreThanCompareStringToFloat(TrackPtr a, TrackPtr b) { return compareStringToFloat<N, false>(a, b); }
template<int N> bool lessThanCompareDateToInt(TrackPtr a, TrackPtr b) { return compareDateToInt<N, true>(a, b); }
template<int N> bool moreThanCompareDateToInt(TrackPtr a, TrackPtr b) { return compareDateToInt<N, false>(a, b); }

namespace {

template<int N> TrackCompare textPair(bool asc)
{
    return asc ? &lessThanCompareCaseInsensitive<N> : &moreThanCompareCaseInsensitive<N>;
}
template<int N> TrackCompare intPair(bool asc)
{
    return asc ? &lessThanCompareStringToInt<N> : &moreThanCompareStringToInt<N>;
}
template<int N> TrackCompare floatPair(bool asc)
{
    return asc ? &lessThanCompareStringToFloat<N> : &moreThanCompareStringToFloat<N>;
}
template<int N> TrackCompare datePair(bool asc)
{
    return asc ? &lessThanCompareDateToInt<N> : &moreThanCompareDateToInt<N>;
}

} // namespace

TrackCompare SearchTableModel::getCompare(int column, Qt::SortOrder order)
{
    const bool asc = order == Qt::AscendingOrder;
    switch (column) {
    case 0: return textPair<0>(asc);
    case 1: return textPair<1>(asc);
    case 2: return floatPair<2>(asc);
    case 3: return floatPair<3>(asc);
    case 4: return textPair<4>(asc);
    case 5: return intPair<5>(asc);
    case 6: return textPair<6>(asc);
    case 7: return intPair<7>(asc);
    case 8: return textPair<8>(asc);
    case 9: return textPair<9>(asc);
    case 10: return textPair<10>(asc);
    case 11: return textPair<11>(asc);
    case 12: return intPair<12>(asc);
    case 13: return textPair<13>(asc);
    case 14: return textPair<14>(asc);
    case 15: return textPair<15>(asc);
    case 16: return textPair<16>(asc);
    case 17: return textPair<17>(asc);
    case 18: return intPair<18>(asc);
    case 19: return intPair<19>(asc);
    case 20: return datePair<20>(asc);
    case 21: return intPair<21>(asc);
    case 22: return intPair<22>(asc);
    case 23: return datePair<23>(asc);
    case 24: return datePair<24>(asc);
    case 25: return datePair<25>(asc);
    case 26: return textPair<26>(asc);
    case 29: return intPair<29>(asc);
    case 30: return intPair<30>(asc);
    case 31: return intPair<31>(asc);
    case 32: return textPair<32>(asc);
    case 33: return intPair<33>(asc);
    default: return nullptr;
    }
}

bool SearchTableModel::hasCompare()
{
    return _compareIterator.hasNext();
}

bool SearchTableModel::compareTracks(TrackPtr a, TrackPtr b)
{
    const TrackCompare compare = _compareIterator.next();
    const bool answer = compare(a, b);
    if (_compareIterator.hasPrevious())
        _compareIterator.previous();
    return answer;
}

namespace {

// One sort column's values, read once per track before the sort. The comparison below
// gives the same order as the comparator chain, without locking a record per comparison.
struct Level
{
    Kind kind = Kind::None;
    bool asc = true;
    std::vector<int> rank; // text columns: the place of the folded text among the distinct texts
    std::vector<double> number;
    std::vector<QDateTime> date;
    std::vector<int> keyPos; // Key and the Bpm tie-break
    std::vector<float> bpm; // Key's tie-break
    std::vector<char> bpmOk;
};

// The values of every sort column, read in one visit per track (its record locked once).
// The case-folded form of text. Text that folding leaves alone is shared, not copied;
// plain ASCII, the common case, folds without the full Unicode tables.
QString folded(const QString& text)
{
    const qsizetype n = text.size();
    const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
    bool changes = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (from[i] >= 0x80)
            return text.toCaseFolded();
        changes = changes || (from[i] >= u'A' && from[i] <= u'Z');
    }
    if (!changes)
        return text;
    QString out(n, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i];
        to[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
    return out;
}

// FNV-1a over the UTF-16 units: quick for the short texts of tags.
size_t textHash(QStringView text)
{
    quint64 hash = 14695981039346656037ull;
    for (const QChar c : text)
        hash = (hash ^ c.unicode()) * 1099511628211ull;
    return size_t(hash ^ (hash >> 29));
}

// The values of the given rows of list for every sort column.
std::vector<Level> readLevels(const QList<TrackPtr>& list, const std::vector<qsizetype>& rows, const SortIndicators& used)
{
    const size_t n = rows.size();
    std::vector<Level> levels(size_t(used.size()));
    std::vector<std::vector<QString>> texts(levels.size()); // folded
    std::vector<std::vector<size_t>> hashes(levels.size());
    for (size_t l = 0; l < levels.size(); ++l) {
        Level& level = levels[l];
        level.kind = kindOf(used[qsizetype(l)].first);
        level.asc = used[qsizetype(l)].second == Qt::AscendingOrder;
        const bool last = l + 1 == levels.size();
        switch (level.kind) {
        case Kind::Text: case Kind::Cover: case Kind::Status:
            texts[l].resize(n);
            hashes[l].resize(n);
            break;
        case Kind::Float: case Kind::Int: level.number.resize(n); break;
        case Kind::Bpm:
            level.number.resize(n);
            if (last)
                level.keyPos.resize(n);
            break;
        case Kind::Key:
            level.keyPos.resize(n);
            if (last) {
                level.bpm.resize(n);
                level.bpmOk.resize(n);
            }
            break;
        case Kind::Date: level.date.resize(n); break;
        case Kind::None: break;
        }
    }
    // Each part of the rows writes its own slots of the columns.
    const auto read = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const TrackPtr& track = list[rows[i]];
            QMutexLocker lock(&track->m_mutex);
            for (size_t l = 0; l < levels.size(); ++l) {
                Level& level = levels[l];
                const int column = used[qsizetype(l)].first;
                const bool last = l + 1 == levels.size();
                switch (level.kind) {
                case Kind::Text: case Kind::Cover: case Kind::Status:
                    texts[l][i] = folded(lockedTag(track, column));
                    hashes[l][i] = textHash(texts[l][i]);
                    break;
                case Kind::Float:
                    level.number[i] = column == ColLength ? track->numbersLocked().length
                                                          : floatOrZero(lockedTag(track, column));
                    break;
                case Kind::Int: level.number[i] = intOrZero(lockedTag(track, column)); break;
                case Kind::Bpm:
                    level.number[i] = bpmOrZero(track->numbersLocked());
                    if (last)
                        level.keyPos[i] = keyPosition(track->numbersLocked());
                    break;
                case Kind::Key: {
                    const Track::TagNumbers& numbers = track->numbersLocked();
                    level.keyPos[i] = keyPosition(numbers);
                    if (last) {
                        level.bpm[i] = numbers.bpm;
                        level.bpmOk[i] = numbers.bpmOk;
                    }
                    break;
                }
                case Kind::Date: level.date[i] = std::as_const(track->m_dates)[size_t(column)]; break;
                case Kind::None: break;
                }
            }
        }
    };
    constexpr size_t kMinPart = 8192;
    runInParts(n, kMinPart, read);
    // Texts are compared once each, among the distinct ones; the sort then compares ranks.
    // The distinct texts are found in buckets by hash, side by side: a text's bucket holds
    // every copy of it, so the buckets' distinct texts never overlap.
    constexpr size_t kBuckets = 8;
    for (size_t l = 0; l < levels.size(); ++l) {
        if (levels[l].kind != Kind::Text && levels[l].kind != Kind::Cover && levels[l].kind != Kind::Status)
            continue;
        const std::vector<QString>& text = texts[l];
        const std::vector<size_t>& hash = hashes[l];
        // Each bucket walks its own rows and writes only its own vectors (the buckets' rows
        // interleave, so one shared output would bounce between the cores' caches).
        std::array<std::vector<size_t>, kBuckets> rowsOf;
        for (size_t i = 0; i < n; ++i)
            rowsOf[hash[i] % kBuckets].push_back(i);
        std::array<std::vector<int>, kBuckets> idOf; // per row of the bucket: its distinct text
        std::array<std::vector<size_t>, kBuckets> firstOf; // per distinct text: a row holding it
        runInParts(kBuckets, 1, [&](size_t begin, size_t end) {
            for (size_t b = begin; b < end; ++b) {
                // Open addressing: a slot holds 1 + the distinct text's number, 0 when free;
                // the table is at least twice the bucket's rows, so a probe ends soon.
                const size_t slotCount = std::bit_ceil(std::max<size_t>(2 * rowsOf[b].size(), 16));
                std::vector<int> table(slotCount, 0);
                std::vector<size_t>& first = firstOf[b];
                std::vector<int>& ids = idOf[b];
                ids.reserve(rowsOf[b].size());
                for (const size_t i : rowsOf[b]) {
                    const QStringView view(text[i]);
                    size_t slot = (hash[i] / kBuckets) & (slotCount - 1);
                    while (table[slot] != 0 && QStringView(text[first[size_t(table[slot] - 1)]]) != view)
                        slot = (slot + 1) & (slotCount - 1);
                    if (table[slot] == 0) {
                        first.push_back(i);
                        table[slot] = int(first.size());
                    }
                    ids.push_back(table[slot] - 1);
                }
            }
        });
        std::array<int, kBuckets> offset {};
        std::vector<size_t> distinct;
        for (size_t b = 0; b < kBuckets; ++b) {
            offset[b] = int(distinct.size());
            distinct.insert(distinct.end(), firstOf[b].begin(), firstOf[b].end());
        }
        std::vector<int> order(distinct.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(),
            [&](int a, int b) { return text[distinct[size_t(a)]] < text[distinct[size_t(b)]]; });
        std::vector<int> rankOf(distinct.size());
        for (size_t r = 0; r < order.size(); ++r)
            rankOf[size_t(order[r])] = int(r);
        std::vector<int>& rank = levels[l].rank;
        rank.resize(n);
        for (size_t b = 0; b < kBuckets; ++b)
            for (size_t k = 0; k < rowsOf[b].size(); ++k)
                rank[rowsOf[b][k]] = rankOf[size_t(offset[b] + idOf[b][k])];
    }
    return levels;
}

// -1: a first, 1: b first, 0: the next level decides (only when there is one).
int compareLevel(const Level& level, size_t a, size_t b, bool last, const Track* ta, const Track* tb)
{
    const auto directed = [&](int order) { return level.asc ? order : -order; };
    const auto identity = [&] { return directed(std::less<const Track*>()(ta, tb) ? -1 : 1); };
    int order = 0;
    switch (level.kind) {
    case Kind::Text:
    case Kind::Cover:
    case Kind::Status:
        order = level.rank[a] < level.rank[b] ? -1 : (level.rank[b] < level.rank[a] ? 1 : 0);
        break;
    case Kind::Float:
    case Kind::Int:
    case Kind::Bpm:
        order = level.number[a] < level.number[b] ? -1 : (level.number[b] < level.number[a] ? 1 : 0);
        if (order == 0 && last && level.kind == Kind::Bpm) {
            const int pa = level.keyPos[a] ? level.keyPos[a] : kNoKeyPosition;
            const int pb = level.keyPos[b] ? level.keyPos[b] : kNoKeyPosition;
            order = pa < pb ? -1 : (pa > pb ? 1 : 0);
        }
        break;
    case Kind::Date:
        order = dateOrder(level.date[a], level.date[b]);
        break;
    case Kind::Key: {
        const int pa = level.keyPos[a];
        const int pb = level.keyPos[b];
        if (pa != pb) {
            if (pa == 0 || pb == 0)
                return pb == 0 ? -1 : 1;
            return directed(pa < pb ? -1 : 1);
        }
        if (!last)
            return 0;
        if (level.bpmOk[a] && level.bpmOk[b] && level.bpm[a] != level.bpm[b])
            return directed(level.bpm[a] < level.bpm[b] ? -1 : 1);
        return identity();
    }
    case Kind::None:
        break;
    }
    if (order != 0)
        return directed(order);
    return last ? identity() : 0;
}

// Sorts items by less: in parts side by side, then merged pairwise. less must be a strict
// total order (the chain ends at the records' addresses), so the result is the one order.
template <typename Less> void sortInParts(std::vector<size_t>& items, const Less& less)
{
    constexpr size_t kMinPart = 4096;
    const size_t n = items.size();
    size_t parts = 1;
    while (parts < 8 && n / (parts * 2) >= kMinPart)
        parts *= 2;
    std::vector<size_t> bounds(parts + 1);
    for (size_t p = 0; p <= parts; ++p)
        bounds[p] = n * p / parts;
    const auto at = [&](size_t p) { return items.begin() + std::ptrdiff_t(bounds[p]); };
    runInParts(parts, 1, [&](size_t begin, size_t end) {
        for (size_t p = begin; p < end; ++p)
            std::sort(at(p), at(p + 1), less);
    });
    for (size_t width = 1; width < parts; width *= 2) {
        runInParts(parts / (2 * width), 1, [&](size_t begin, size_t end) {
            for (size_t m = begin; m < end; ++m)
                std::inplace_merge(at(2 * width * m), at(2 * width * m + width), at(2 * width * (m + 1)), less);
        });
    }
}

// Whether a sort by these indicators reads nothing of a track but its tag texts and dates
// (not the covers, the decks or the analysis state).
bool sortReadsTagsAndDatesOnly(const SortIndicators& indicators)
{
    return std::all_of(indicators.cbegin(), indicators.cend(), [](const auto& indicator) {
        const Kind kind = kindOf(indicator.first);
        return kind != Kind::Cover && kind != Kind::Status;
    });
}

// The sum of the generations of what a sort by these indicators reads: the tags of its
// columns, and the dates when it reads dates. Each generation only grows, so the sum stands
// exactly while none of those values changed.
quint64 sortInputsGeneration(const SortIndicators& indicators)
{
    quint64 sum = Track::s_allColumnsGeneration.load(std::memory_order_relaxed);
    const auto add = [&sum](int column) {
        if (column >= 0 && column < kColumnCount)
            sum += Track::s_columnGenerations[size_t(column)].load(std::memory_order_relaxed);
    };
    for (const auto& [column, order] : indicators) {
        const Kind kind = kindOf(column);
        // The tempo and key columns break their ties by each other.
        if (kind == Kind::Bpm || kind == Kind::Key) {
            add(ColBpm);
            add(ColKey);
        } else if (kind == Kind::Date) {
            sum += TrackDates::s_changes.load(std::memory_order_relaxed);
        } else {
            add(column);
        }
    }
    return sum;
}

// Called with the record locked.
bool setAside(Kind kind, int column, const TrackPtr& track, const std::array<QString, 4>& deckPaths)
{
    switch (kind) {
    case Kind::Text:
        return lockedTag(track, column).isEmpty();
    case Kind::Bpm:
        return bpmOrZero(track->numbersLocked()) == 0.0f;
    case Kind::Float:
        return floatOrZero(lockedTag(track, column)) == 0.0f;
    case Kind::Key:
        return track->numbersLocked().keyOk;
    case Kind::Int: {
        // Marked for the set-aside list are the tracks whose value is a number.
        bool ok = false;
        intOf(lockedTag(track, column), &ok);
        return ok;
    }
    case Kind::Cover:
        return !dj::CoverImageManager::getInstance()->ContainsCover(
            lockedTag(track, ColCoverImage), lockedTag(track, ColAbsolutePath));
    case Kind::Status: {
        const QString path = lockedTag(track, ColAbsolutePath);
        const bool onDeck = std::find(deckPaths.begin(), deckPaths.end(), path) != deckPaths.end();
        return !onDeck && !track->CheckIsAnalyzed();
    }
    case Kind::Date:
    case Kind::None:
        return false;
    }
    return false;
}

} // namespace

SortIndicators SearchTableModel::setCompareChain(const SortIndicators& indicators)
{
    // The chain of the later indicators; a column that cannot be sorted is left out of it,
    // so the chain never holds a null comparator.
    SortIndicators used {indicators.first()};
    _compareFunctions.clear();
    for (qsizetype i = 1; i < indicators.size(); ++i) {
        if (const TrackCompare compare = getCompare(indicators[i].first, indicators[i].second)) {
            _compareFunctions.append(compare);
            used.append(indicators[i]);
        }
    }
    _compareIterator = _compareFunctions;
    return used;
}

QList<TrackPtr> SearchTableModel::sortListByIndicators(QList<TrackPtr> list, SortIndicators indicators)
{
    if (indicators.isEmpty())
        return list;
    const auto [column, order] = indicators.first();
    const Kind kind = kindOf(column);

    // Rows of list, so the records are not copied (and counted) on the way.
    std::vector<qsizetype> aside;
    std::vector<qsizetype> rest;
    rest.reserve(size_t(list.size()));
    for (qsizetype row = 0; row < list.size(); ++row) {
        const TrackPtr& track = list.at(row);
        QMutexLocker lock(&track->m_mutex);
        if (kind != Kind::None && setAside(kind, column, track, m_deckTrackPaths))
            aside.push_back(row);
        else
            rest.push_back(row);
    }

    const SortIndicators used = setCompareChain(indicators);

    if (!getCompare(column, order))
        return list;

    const bool integerColumn = kind == Kind::Int || kind == Kind::Key;
    const std::vector<qsizetype>& sorted = integerColumn ? aside : rest;
    const std::vector<qsizetype>& after = integerColumn ? rest : aside;

    const std::vector<Level> levels = readLevels(list, sorted, used);
    std::vector<const Track*> records;
    records.reserve(sorted.size());
    for (const qsizetype row : sorted)
        records.push_back(list.at(row).data());
    std::vector<size_t> order_(sorted.size());
    for (size_t i = 0; i < order_.size(); ++i)
        order_[i] = i;
    sortInParts(order_, [&](size_t a, size_t b) {
        for (size_t l = 0; l < levels.size(); ++l) {
            const int r = compareLevel(levels[l], a, b, l + 1 == levels.size(), records[a], records[b]);
            if (r != 0)
                return r < 0;
        }
        return false;
    });

    QList<TrackPtr> result;
    result.reserve(list.size());
    for (const size_t i : order_)
        result.append(list.at(sorted[i]));
    for (const qsizetype row : after)
        result.append(list.at(row));
    return result;
}

void SearchTableModel::sortTable(SortIndicators indicators)
{
    beginResetModel();
    auto* db = FPlaylistDatabase::getInstance();
    if (showsSearchResult()) {
        m_searchResult = sortListByIndicators(m_searchResult, indicators);
        m_sortIndicators = indicators;
    } else {
        m_sortIndicators = indicators;
    }
    // Without indicators the list stays as it is; storing it again would only rebuild the
    // library's path index. Nor is a list stored again that this sort already gave.
    if (!indicators.isEmpty()) {
        quint64 stamp = 0;
        QList<TrackPtr> list = db->getChannelTracks(0, stamp);
        // Read before the values: a tag changed during the sort raises it past this.
        const quint64 inputs = sortInputsGeneration(indicators);
        const SortedChannel& last = m_sortedChannel;
        if (last.kept && last.stamp == stamp && last.inputsGeneration == inputs && last.indicators == indicators) {
            setCompareChain(indicators);
        } else {
            stamp = db->storeChannelTracks(sortListByIndicators(std::move(list), indicators), 0);
            m_sortedChannel = {sortReadsTagsAndDatesOnly(indicators), stamp, inputs, indicators};
        }
    }
    dropFileCache();
    endResetModel();
}

void SearchTableModel::updateTotalSeconds()
{
    m_listTotalSeconds = totalSecondsOf(FPlaylistDatabase::getInstance()->getChannelTracks(0));
}

int SearchTableModel::GetTotalSeconds() const
{
    return wholeSeconds(m_listTotalSeconds);
}

QString SearchTableModel::GetTotalTimeString() const
{
    const bool search = showsSearchResult();
    const qsizetype count = search ? m_searchResult.size() : FPlaylistDatabase::getInstance()->getChannelTracks(0).size();
    const int seconds = count == 0 ? 0 : wholeSeconds(search ? m_searchTotalSeconds : m_listTotalSeconds);
    if (seconds < 1)
        return {};
    return QString::number(count) + u' ' + tr(" songs, ").trimmed() + u' ' + secToPrettyTime(seconds);
}

SortIndicators sortIndicatorsFromSettings(const QString& columns, const QString& orders)
{
    SortIndicators indicators;
    const QStringList c = columns.split(u' ');
    const QStringList o = orders.split(u' ');
    for (qsizetype i = 0; i < std::min(c.size(), o.size()); ++i) {
        bool okC = false;
        bool okO = false;
        const int column = c[i].toInt(&okC, 10);
        const int order = o[i].toInt(&okO, 10);
        if (!okC || !okO)
            break;
        indicators.append({column, order == 0 ? Qt::AscendingOrder : Qt::DescendingOrder});
    }
    return indicators;
}

std::pair<QString, QString> sortIndicatorsToSettings(const SortIndicators& indicators)
{
    QStringList columns;
    QStringList orders;
    for (const auto& [column, order] : indicators) {
        columns.append(QString::number(column));
        orders.append(order == Qt::AscendingOrder ? QStringLiteral("0") : QStringLiteral("1"));
    }
    return {columns.join(u' '), orders.join(u' ')};
}

} // namespace dj::dbase
