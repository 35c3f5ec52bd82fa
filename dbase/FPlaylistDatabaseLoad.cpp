// Loading the library from the main database and the databases of removable volumes.
#include "core/Allocator.h"
#include "core/UsageEvents.h"
#include "core/ValueHelpers.h"
#include "core/paths.h"
#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/SqlConnections.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <malloc.h>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dj::dbase {

namespace {

struct BeatRow
{
    QString positions;
    int timeSignature = 0;
    int downbeat = 0;
    int grid = 0;
};

struct CueRow
{
    QString name;
    int number = 0;
    double position = 0.0;
    float loopLength = 0.0f;
    int color = 0;
    bool savedLoop = false;
};

// The id of a row written on a system whose separator is a backslash. Only a library on a
// removable volume may come from one (and its file system holds no backslash in a name); on
// this system a backslash is a character of a name, and "a\b.mp3" and "a/b.mp3" two files.
QString alternateId(const QString& id)
{
    QString alternate = id;
    if (id.contains(u'\\'))
        return alternate.replace(u'\\', u'/');
    return alternate.replace(u'/', u'\\');
}

void applyGrid(Track& track, QList<double> positions, int timeSignature, int downbeat, int grid)
{
    if (positions.size() < 2)
        grid = 1;
    QMutexLocker lock(&track.m_mutex);
    track.m_timeSignature = timeSignature;
    track.setDownbeat(downbeat);
    track.setBeats(std::move(positions), dj::cfg_gen::BpmType(grid == 0 ? 1 : grid));
}

void applyBeats(Track& track, const QList<BeatRow>& rows, QList<double> positions = {})
{
    int timeSignature = 0;
    int downbeat = 0;
    int grid = 0;
    for (const BeatRow& row : rows) {
        Track::parseBeatPositions(row.positions.toLatin1(), positions);
        timeSignature = row.timeSignature;
        downbeat = row.downbeat;
        grid = positions.size() >= 2 ? row.grid : 1;
    }
    applyGrid(track, std::move(positions), timeSignature, downbeat, grid);
}

void applyCue(Track& track, const QString& key, const CueRow& row)
{
    dj::AudioCue cue;
    cue.path = key;
    cue.number = row.number;
    cue.position = row.position;
    cue.positionFrames = -1;
    cue.name = row.name;
    cue.loopLength = row.loopLength;
    cue.color = row.color;
    cue.savedLoop = row.savedLoop;
    bool ok = false;
    const double sampleRate = track.getTag(ColSampleRate).toDouble(&ok);
    if (ok && sampleRate > 0.0)
        cue.positionFrames = qint64(sampleRate * cue.position);
    track.setTrackCuePoint(cue.number, cue);
}

BeatRow beatRow(const QSqlQuery& q, int first)
{
    BeatRow row;
    row.positions = q.value(first).toString();
    row.timeSignature = q.value(first + 1).toInt();
    row.downbeat = q.value(first + 2).toInt();
    row.grid = q.value(first + 3).toInt();
    return row;
}

CueRow cueRow(const QSqlQuery& q, int first)
{
    CueRow row;
    row.name = q.value(first).toString();
    row.number = q.value(first + 1).toInt();
    row.position = q.value(first + 2).toDouble();
    row.loopLength = q.value(first + 3).toFloat();
    row.color = q.value(first + 4).toInt();
    row.savedLoop = q.value(first + 5).toBool();
    return row;
}

bool isCorruption(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

using Loaded = std::pair<QString, TrackPtr>;

// Carries a load's records and progress from its worker to the thread that asked for the
// load, which takes them between its other events.
class LoadHandOver
{
public:
    LoadHandOver(QObject* receiver, ProgressProc progress, void* context)
        : m_receiver(receiver)
        , m_progress(progress)
        , m_context(context)
    { }

    // The hand-over of the calling worker, or null off a load's worker.
    static LoadHandOver*& current()
    {
        thread_local LoadHandOver* handOver = nullptr;
        return handOver;
    }

    // The worker's side: the records go over in chunks, each taken in an event of its own;
    // the next is posted once the last is in, so the caller's other events come between
    // (events posted together are taken in one go). Returns once all are in, since what
    // the worker reads next looks records up in the map.
    void deliver(const QList<Loaded>& loaded, const std::function<void(const Loaded*, qsizetype, qsizetype)>& adopt)
    {
        QSemaphore taken;
        for (qsizetype from = 0; from < loaded.size(); from += kChunk) {
            const qsizetype count = std::min(kChunk, loaded.size() - from);
            QMetaObject::invokeMethod(
                m_receiver,
                [&loaded, &adopt, &taken, from, count] {
                    // Room for them all once: growing the map as it fills would rehash it
                    // all in one event.
                    adopt(loaded.constData() + from, count, from == 0 ? loaded.size() : 0);
                    taken.release();
                },
                Qt::QueuedConnection);
            taken.acquire();
        }
    }

    // A progress proc for the worker: each percentage (the loader tells each one once)
    // reaches the caller's proc on the caller's thread.
    static bool report(int percent, void* context)
    {
        auto* self = static_cast<LoadHandOver*>(context);
        if (self->m_progress)
            QMetaObject::invokeMethod(
                self->m_receiver, [self, percent] { self->m_progress(percent, self->m_context); },
                Qt::QueuedConnection);
        return true;
    }

private:
    // Records per event: a chunk keeps the caller busy well under a millisecond.
    static constexpr qsizetype kChunk = 2048;

    QObject* const m_receiver;
    const ProgressProc m_progress;
    void* const m_context;
};

} // namespace

// Helpers of the loader below (a named namespace: the loader's members use them).
namespace loading {

// An open-addressing table of byte strings whose keys live in one buffer: loading a library
// looks up millions of short texts, and a node and a string per entry would cost more than
// the look-ups.
template<typename Value> class ByteTable
{
public:
    // The value stored under key, and whether it was added by this call.
    std::pair<Value*, bool> insert(std::string_view key)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const quint64 hash = hashOf(key);
        size_t i = slotFor(hash, key);
        Slot& slot = m_slots[i];
        if (slot.used)
            return {&slot.value, false};
        slot.used = true;
        slot.hash = hash;
        slot.offset = m_keys.size();
        slot.size = key.size();
        m_keys.append(key);
        ++m_count;
        return {&slot.value, true};
    }
    Value* find(std::string_view key)
    {
        if (m_slots.empty())
            return nullptr;
        Slot& slot = m_slots[slotFor(hashOf(key), key)];
        return slot.used ? &slot.value : nullptr;
    }
    void clear()
    {
        m_slots.clear();
        m_keys.clear();
        m_count = 0;
    }

private:
    struct Slot
    {
        quint64 hash = 0;
        size_t offset = 0;
        size_t size = 0;
        bool used = false;
        Value value {};
    };

    static quint64 hashOf(std::string_view key) { return std::hash<std::string_view> {}(key); }
    size_t slotFor(quint64 hash, std::string_view key) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (!slot.used
                || (slot.hash == hash && slot.size == key.size()
                    && std::memcmp(m_keys.data() + slot.offset, key.data(), key.size()) == 0))
                return i;
        }
    }
    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots = std::vector<Slot>(std::max<size_t>(64, old.size() * 2));
        const size_t mask = m_slots.size() - 1;
        for (Slot& slot : old) {
            if (!slot.used)
                continue;
            size_t i = size_t(slot.hash) & mask;
            while (m_slots[i].used)
                i = (i + 1) & mask;
            m_slots[i] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;
    std::string m_keys;
    size_t m_count = 0;
};

// One column value of the current row, read the way the QSQLITE driver presents it
// (integers and reals as their number text, NULL as a null text).
class Row
{
public:
    explicit Row(sqlite3_stmt* statement)
        : m_stmt(statement)
    { }
    sqlite3_stmt* statement() const { return m_stmt; }
    int type(int column) const { return sqlite3_column_type(m_stmt, column); }
    std::string_view bytes(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return text ? std::string_view(text, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string_view();
    }
    QString text(int column) const
    {
        if (column < 0)
            return QString();
        switch (type(column)) {
        case SQLITE_NULL:
            return QString();
        case SQLITE_INTEGER:
            return QString::number(sqlite3_column_int64(m_stmt, column));
        case SQLITE_FLOAT:
            return QString::number(sqlite3_column_double(m_stmt, column), 'g', QLocale::FloatingPointShortest);
        default:
            return utf8(bytes(column));
        }
    }
    double number(int column) const
    {
        if (column < 0)
            return 0.0;
        switch (type(column)) {
        case SQLITE_NULL:
            return 0.0;
        case SQLITE_INTEGER:
            return double(sqlite3_column_int64(m_stmt, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_stmt, column);
        default:
            return QVariant(text(column)).toDouble();
        }
    }
    int integer(int column) const
    {
        if (column < 0)
            return 0;
        if (type(column) == SQLITE_INTEGER)
            return int(sqlite3_column_int64(m_stmt, column));
        return QVariant(text(column)).toInt();
    }
    bool flag(int column) const
    {
        if (column < 0)
            return false;
        switch (type(column)) {
        case SQLITE_NULL:
            return false;
        case SQLITE_INTEGER:
            return sqlite3_column_int64(m_stmt, column) != 0;
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_stmt, column) != 0.0;
        default:
            return QVariant(text(column)).toBool();
        }
    }
    static QString utf8(std::string_view bytes)
    {
        // An empty text is an empty, not a null, string.
        return bytes.empty() ? QStringLiteral("") : QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }

private:
    sqlite3_stmt* m_stmt;
};

// Texts repeated across tracks (genres, albums, folders, numbers) share one copy.
class TextPool
{
public:
    QString text(const Row& row, int column)
    {
        if (column < 0)
            return QString();
        const int type = row.type(column);
        if (type == SQLITE_NULL)
            return QString();
        // Neighbouring rows often repeat a column (an album's tracks): no look-up then.
        if (size_t(column) >= m_last.size())
            m_last.resize(size_t(column) + 1);
        Last& last = m_last[size_t(column)];
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            quint64 bits = 0;
            if (type == SQLITE_INTEGER) {
                bits = quint64(sqlite3_column_int64(row.statement(), column));
            } else {
                const double value = sqlite3_column_double(row.statement(), column);
                std::memcpy(&bits, &value, sizeof bits);
            }
            if (last.type == type && last.bits == bits)
                return last.value;
            last.type = type;
            last.bits = bits;
            if (last.unpooled) {
                last.value = row.text(column);
                return last.value;
            }
            auto& numbers = type == SQLITE_INTEGER ? m_integers : m_reals;
            auto it = numbers.find(bits);
            const bool added = it == numbers.end();
            if (added)
                it = numbers.emplace(bits, row.text(column)).first;
            last.count(added);
            last.value = it->second;
            return last.value;
        }
        const std::string_view bytes = row.bytes(column);
        if (last.type == SQLITE_TEXT && last.bytes == bytes)
            return last.value;
        last.type = SQLITE_TEXT;
        last.bytes.assign(bytes);
        if (last.unpooled) {
            last.value = Row::utf8(bytes);
            return last.value;
        }
        const auto [value, added] = m_texts.insert(bytes);
        if (added)
            *value = Row::utf8(bytes);
        last.count(added);
        last.value = *value;
        return last.value;
    }
private:
    // A column whose values hardly repeat (sizes, lengths) is not pooled past its first rows:
    // the pool would only add a look-up and a node per row.
    static constexpr int kProbeRows = 2048;
    struct Last
    {
        int type = SQLITE_NULL;
        quint64 bits = 0;
        std::string bytes;
        QString value;
        int looked = 0;
        int added = 0;
        bool unpooled = false;
        void count(bool isNew)
        {
            added += isNew;
            if (++looked == kProbeRows)
                unpooled = added * 4 > looked * 3;
        }
    };
    ByteTable<QString> m_texts;
    std::vector<Last> m_last;
    std::unordered_map<quint64, QString> m_integers;
    std::unordered_map<quint64, QString> m_reals;
};

// A date-time column: "yyyy-MM-ddTHH:mm:ss" as the library writes it is kept as its fields
// for the record to build on first use; other forms are parsed at once.
void readDate(Track& track, Column column, const Row& row, int index)
{
    const std::string_view text = index >= 0 && row.type(index) == SQLITE_TEXT ? row.bytes(index) : std::string_view();
    const auto digits = [&text](size_t at, size_t count, int& value) {
        value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' && text[16] == ':'
        && digits(0, 4, year) && digits(5, 2, month) && digits(8, 2, day) && digits(11, 2, hour)
        && digits(14, 2, minute) && digits(17, 2, second) && QDate::isValid(year, month, day) && hour < 24
        && minute < 60 && second < 60) {
        track.m_dates.setLocal(
            size_t(column), QDate(year, month, day).toJulianDay(), ((hour * 60 + minute) * 60 + second) * 1000);
        return;
    }
    const QString value = row.text(index);
    // A new record's dates are unset already.
    if (!value.isEmpty())
        track.m_dates[size_t(column)] = getDateTimeFromString(value);
}

} // namespace loading

using namespace loading;

// Grid codes go into blocks of a few megabytes that the records of one load share; the last
// block is cut to size at the end.
class CodeBlocks
{
public:
    Track::BeatCode store(std::string_view code, qsizetype count, int decimals)
    {
        if (!m_block || m_block->capacity() - m_block->size() < code.size()) {
            finish();
            m_block = std::make_shared<std::vector<unsigned char>>();
            m_block->reserve(std::max<size_t>(kBlockBytes, code.size()));
        }
        Track::BeatCode stored;
        stored.block = m_block;
        stored.offset = quint32(m_block->size());
        stored.size = quint32(code.size());
        stored.count = quint32(count);
        stored.decimals = quint8(decimals);
        m_block->insert(m_block->end(), code.begin(), code.end());
        return stored;
    }
    void finish()
    {
        if (m_block)
            m_block->shrink_to_fit();
        m_block.reset();
    }

private:
    static constexpr size_t kBlockBytes = size_t(4) << 20;
    std::shared_ptr<std::vector<unsigned char>> m_block;
};

// The beat rows of a library file with rowids from first to last, read and encoded on a
// connection of their own while the loader reads the tracks on its connection: a large
// library's grids take longer to read than its tracks, so two of these share the table.
class BeatPrefetch
{
public:
    struct Grid
    {
        // The track id, in the prefetch's buffer of ids (one buffer rather than a string each:
        // a hundred thousand small blocks fewer in the heap while the load runs).
        size_t idOffset = 0;
        size_t idSize = 0;
        int timeSignature = 0;
        int downbeat = 0;
        int grid = 0;
        bool encoded = false;
        Track::BeatCode code;
        // A text that does not encode, parsed here (the worker's time and the text's memory
        // are spared) and taken by its record.
        QList<double> positions;
    };

    // expected: about how many rows the range holds.
    BeatPrefetch(const char* file, sqlite3_int64 first, sqlite3_int64 last, sqlite3_int64 expected)
        : m_file(file ? file : "")
        , m_first(first)
        , m_last(last)
        , m_expected(size_t(std::clamp<sqlite3_int64>(expected, 0, kMostExpected)))
    {
        if (m_file.empty())
            return;
        m_thread.reset(QThread::create([this] { read(); }));
        quvara::sched::startThread(m_thread.get());
    }
    ~BeatPrefetch()
    {
        m_stop = true;
        finish();
    }
    BeatPrefetch(const BeatPrefetch&) = delete;
    BeatPrefetch& operator=(const BeatPrefetch&) = delete;

    // Waits for the read; false when the second connection could not read the table through
    // (the caller then reads it on its own connection).
    bool finish()
    {
        if (m_thread) {
            m_thread->wait();
            m_thread.reset();
        }
        return m_readable;
    }
    bool damaged() const { return m_damaged; }
    void release()
    {
        std::vector<Grid>().swap(m_grids);
        std::string().swap(m_ids);
    }
    std::vector<Grid>& grids() { return m_grids; }
    std::string_view id(const Grid& grid) const { return std::string_view(m_ids).substr(grid.idOffset, grid.idSize); }

private:
    void read()
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(m_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return;
        }
        sqlite3_stmt* q = nullptr;
        // Room for the rows the range should hold: pages not written to are never resident.
        m_grids.reserve(m_expected);
        // A range of the rowid is read in rowid order, as the whole table is.
        if (sqlite3_prepare_v2(db,
                "SELECT trackId, beatpos, timesignature, downbeat, grid FROM trackBeats WHERE rowid BETWEEN ?1 AND ?2",
                -1, &q, nullptr)
                == SQLITE_OK
            && sqlite3_bind_int64(q, 1, m_first) == SQLITE_OK && sqlite3_bind_int64(q, 2, m_last) == SQLITE_OK) {
            int step = SQLITE_ROW;
            while (!m_stop && (step = sqlite3_step(q)) == SQLITE_ROW) {
                const Row row(q);
                Grid grid;
                const std::string_view id = row.bytes(0);
                grid.idOffset = m_ids.size();
                grid.idSize = id.size();
                m_ids.append(id);
                grid.timeSignature = row.integer(2);
                grid.downbeat = row.integer(3);
                grid.grid = row.integer(4);
                const std::string_view text = row.bytes(1);
                std::string_view code;
                qsizetype count = 0;
                int decimals = 6;
                grid.encoded = Track::encodeBeatText(
                    QByteArrayView(text.data(), qsizetype(text.size())), code, count, decimals);
                if (grid.encoded) {
                    grid.code = m_codes.store(code, count, decimals);
                } else {
                    Track::parseBeatPositions(QByteArrayView(text.data(), qsizetype(text.size())), grid.positions);
                    grid.positions.squeeze();
                }
                m_grids.push_back(std::move(grid));
            }
            m_damaged = isCorruption(step);
            m_readable = !m_stop && (step == SQLITE_DONE || m_damaged);
        }
        sqlite3_finalize(q);
        sqlite3_close(db);
        m_codes.finish();
    }

    static constexpr sqlite3_int64 kMostExpected = 4000000;

    std::string m_file;
    const sqlite3_int64 m_first;
    const sqlite3_int64 m_last;
    const size_t m_expected;
    std::string m_ids;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop {false};
    bool m_readable = false;
    bool m_damaged = false;
    std::vector<Grid> m_grids;
    CodeBlocks m_codes;
};

// Reads the tracks, grids and cues of one library file straight from SQLite into records.
class LibraryLoader
{
public:
    enum class Outcome { Done, NeedsRepair, Damaged };

    LibraryLoader(FPlaylistDatabase& library, sqlite3* db, const QString& folder, bool volumeDatabase,
        const QString& volumeKey, ProgressProc progress, void* context, float total)
        : m_library(library)
        , m_db(db)
        , m_folder(folder)
        , m_volumeDatabase(volumeDatabase)
        , m_volumeKey(volumeKey)
        , m_progress(total > 0.0f ? progress : nullptr)
        , m_context(context)
        , m_step(total > 0.0f ? 100.0f / total : 0.0f)
    {
        QMutexLocker lock(&library.m_allTracksMutex);
        m_samples = QSet<QString>(library.m_samples.cbegin(), library.m_samples.cend());
    }

    // tolerateBackslashes: the repair has run; rows that still hold backslashes load as they are.
    Outcome run(bool tolerateBackslashes)
    {
        m_tolerateBackslashes = tolerateBackslashes;
        m_loaded.clear();
        m_noTempo.clear();
        m_byId.clear();
        m_localTracks = 0;
        const char* file = sqlite3_db_filename(m_db, "main");
        const auto [low, high] = beatRowids();
        const sqlite3_int64 middle = low / 2 + high / 2;
        // Rowids below zero are not the library's own: no room is made for them.
        const bool counted = low >= 0 && high >= low;
        BeatPrefetch firstHalf(file, std::numeric_limits<sqlite3_int64>::min(), middle, counted ? middle - low + 1 : 0);
        BeatPrefetch secondHalf(file, middle + 1, std::numeric_limits<sqlite3_int64>::max(), counted ? high - middle : 0);
        Outcome outcome = readTracks();
        if (outcome == Outcome::Done) {
            const bool readable = firstHalf.finish() && secondHalf.finish();
            if (!readable)
                outcome = readBeats();
            else if ((outcome = applyGrids(firstHalf)) == Outcome::Done)
                outcome = applyGrids(secondHalf);
        }
        restoreMeasuredTempi();
        // The prefetched rows went to their records; what they held is given back to the
        // system rather than kept by the allocator of the threads that read them.
        firstHalf.release();
        secondHalf.release();
        malloc_trim(0);
        if (outcome == Outcome::Done)
            outcome = readCues();
        return outcome;
    }

    const QList<std::pair<QString, TrackPtr>>& loaded() const { return m_loaded; }
    int localTracks() const { return m_localTracks; }

private:
    static bool isStoredNoTempo(const QString& text)
    {
        bool ok = false;
        return !text.isEmpty() && text.toFloat(&ok) == 90.0f && ok;
    }

    // A stored 90 taken for no tempo whose record was analysed was a measured 90: it comes back.
    // A grid alone says nothing: an import gives every new track a steady grid at 90.
    void restoreMeasuredTempi()
    {
        for (auto& [track, text] : m_noTempo) {
            if (track->beatCountLocked() < 2 || track->m_waveform.isEmpty())
                continue;
            track->m_tags.slot(ColBpm) = std::move(text);
            track->tagsChanged(ColBpm);
        }
        m_noTempo.clear();
    }

    // The lowest and highest rowid of the beat rows (0 and 0 when none or unreadable).
    std::pair<sqlite3_int64, sqlite3_int64> beatRowids() const
    {
        Statement q;
        if (sqlite3_prepare_v2(m_db, "SELECT min(rowid), max(rowid) FROM trackBeats", -1, &q.stmt, nullptr) != SQLITE_OK
            || sqlite3_step(q.stmt) != SQLITE_ROW)
            return {0, 0};
        return {sqlite3_column_int64(q.stmt, 0), sqlite3_column_int64(q.stmt, 1)};
    }

    struct Statement
    {
        sqlite3_stmt* stmt = nullptr;
        ~Statement() { sqlite3_finalize(stmt); }
    };

    bool hasBackslash(std::string_view bytes) const
    {
        return m_volumeDatabase && !m_tolerateBackslashes && bytes.find('\\') != std::string_view::npos;
    }

    // The track-map key of a beat or cue row's track id in this file.
    QString recordKey(const QString& id) const
    {
        if (!m_volumeDatabase)
            return dj::toUniversalSeparators(id);
        return dj::toUniversalSeparators(m_volumeKey + id.mid(1));
    }

    Outcome readTracks()
    {
        Statement q;
        const int prepared = sqlite3_prepare_v2(m_db, "SELECT * FROM tracks", -1, &q.stmt, nullptr);
        if (prepared != SQLITE_OK)
            return isCorruption(prepared) ? Outcome::Damaged : Outcome::Done;
        QHash<QByteArray, int> index;
        for (int c = 0; c < sqlite3_column_count(q.stmt); ++c)
            index.insert(QByteArray(sqlite3_column_name(q.stmt, c)), c);
        const auto column = [&index](const char* name) { return index.value(QByteArray(name), -1); };
        const int cAbsolute = column("absolutepath"), cDrive = column("drive"), cFilePath = column("filepath"),
                  cFileName = column("filename"), cCover = column("coverimage"), cStores = column("stores"),
                  cGain = column("max_val_gain"), cTagsRead = column("tags_read"), cWaveform = column("waveform"),
                  cDance = column("danceability"), cTitle = column("title");
        const std::pair<int, Column> pooledColumns[] = {
            {column("album"), ColAlbum},
            {column("albumartist"), ColAlbumArtist},
            {column("artist"), ColArtist},
            {column("samplerate"), ColSampleRate},
            {column("bitrate"), ColBitrate},
            {column("bpm"), ColBpm},
            {column("comment"), ColComment},
            {column("composer"), ColComposer},
            {column("tracknumber"), ColTrackNumber},
            {column("filetype"), ColFileType},
            {column("key"), ColKey},
            {column("genre"), ColGenre},
            {column("filesize"), ColFileSize},
            {column("length"), ColLength},
            {column("rating"), ColRating},
            {column("year"), ColYear},
            {column("playcount"), ColPlayCount},
        };
        const std::pair<int, Column> dateColumns[] = {
            {column("filedate"), ColFileDate},
            {column("first_played"), ColFirstPlayed},
            {column("last_played"), ColLastPlayed},
            {column("first_seen"), ColFirstSeen},
        };
        ByteTable<QMap<QString, QVariant>> storeForms;
        QHash<int, QString> energyTexts;
        const QString sampleIcon = QStringLiteral("4"), soundcloudIcon = QStringLiteral("6"),
                      tidalIcon = QStringLiteral("7"), beatportIcon = QStringLiteral("2"),
                      otherSampleIcon = QStringLiteral("5"), defaultIcon = QStringLiteral("1");
        const QString noTitle = QStringLiteral("no title"), unknownArtist = QStringLiteral("unknown artist"),
                      unknownGenre = QStringLiteral("unknown genre"), unknownAlbum = QStringLiteral("unknown album"),
                      unknownComment = QStringLiteral("unknown comment");
        std::array<QString, kColumnCount> tags;
        std::array<QString, kColumnCount> noTags;

        int step = SQLITE_ROW;
        while ((step = sqlite3_step(q.stmt)) == SQLITE_ROW) {
            const Row row(q.stmt);
            const std::string_view storedBytes = cAbsolute >= 0 ? row.bytes(cAbsolute) : std::string_view();
            if (hasBackslash(storedBytes) || (cFilePath >= 0 && hasBackslash(row.bytes(cFilePath)))
                || (cDrive >= 0 && hasBackslash(row.bytes(cDrive))))
                return Outcome::NeedsRepair;
            const QString storedId = row.text(cAbsolute);
            QString path = dj::toUniversalSeparators(storedId);
            if (FPlaylistDatabase::isBuiltInSound(path))
                continue;
            const QString drive = m_pool.text(row, cDrive);
            if (drive.compare(QLatin1String("ONLINE"), Qt::CaseInsensitive) == 0 && !dj::isTrackOnline(path))
                continue;

            // The texts first, so the record takes them in one block.
            tags.fill(QString());
            tags[ColTrackIcon] = defaultIcon;
            tags[ColTitle] = noTitle;
            tags[ColArtist] = unknownArtist;
            tags[ColGenre] = unknownGenre;
            tags[ColAlbum] = unknownAlbum;
            tags[ColComment] = unknownComment;
            if (path.size() >= 2 && path.at(0) == u'#') {
                const QString cover = dj::toUniversalSeparators(row.text(cCover));
                path = m_folder + path.mid(1);
                tags[ColDrive] = dj::toUniversalSeparators(m_folder);
                tags[ColFilePath] = dj::toUniversalSeparators(m_folder + row.text(cFilePath).mid(1));
                tags[ColFileName] = dj::toUniversalSeparators(row.text(cFileName));
                tags[ColAbsolutePath] = path;
                tags[ColCoverImage] = cover.isEmpty() ? QString() : dj::toUniversalSeparators(m_folder + cover.mid(1));
            } else {
                tags[ColDrive] = dj::toUniversalSeparators(drive);
                tags[ColFilePath] = dj::toUniversalSeparators(m_pool.text(row, cFilePath));
                tags[ColFileName] = dj::toUniversalSeparators(row.text(cFileName));
                tags[ColAbsolutePath] = path;
                tags[ColCoverImage] = dj::toUniversalSeparators(m_pool.text(row, cCover));
            }
            for (const auto& [index, tag] : pooledColumns) {
                if (index >= 0)
                    tags[tag] = m_pool.text(row, index);
            }
            if (cTitle >= 0)
                tags[ColTitle] = row.text(cTitle);
            // The library stores 90 for a track of no tempo: it shows none unless the track was
            // analysed (its overview stored) and has a grid, read below, measured at 90.
            QString storedNoTempo;
            if (isStoredNoTempo(tags[ColBpm]))
                storedNoTempo = std::exchange(tags[ColBpm], QString());
            float danceability = 0.0f;
            if (cDance >= 0) {
                danceability = float(row.number(cDance));
                const int level = dj::getEnergyFromDanceability(danceability);
                if (level >= 1) {
                    auto energy = energyTexts.constFind(level);
                    if (energy == energyTexts.cend())
                        energy = energyTexts.insert(level, QString::number(level));
                    tags[ColEnergy] = *energy;
                }
            }
            // The icon: sample packs and streamed tracks have their own, other samples theirs.
            const bool sample = m_samples.contains(path);
            const QString& type = tags[ColFileType];
            if (type.compare(QLatin1String("djs"), Qt::CaseInsensitive) == 0
                || type.compare(QLatin1String("djz"), Qt::CaseInsensitive) == 0) {
                tags[ColTrackIcon] = sampleIcon;
            } else if (path.startsWith(QLatin1String("SOUNDCLOUD://"), Qt::CaseInsensitive)) {
                tags[ColTrackIcon] = soundcloudIcon;
            } else if (path.startsWith(QLatin1String("TIDAL://"), Qt::CaseInsensitive)) {
                tags[ColTrackIcon] = tidalIcon;
            } else if (path.startsWith(QLatin1String("BEATPORT://"), Qt::CaseInsensitive)) {
                tags[ColTrackIcon] = beatportIcon;
            } else {
                ++m_localTracks;
                if (sample)
                    tags[ColTrackIcon] = otherSampleIcon;
            }

            auto track = TrackPtr::create(true, noTags);
            Track& t = *track;
            if (!m_tagBlock || m_tagBlock->capacity() - m_tagBlock->size() < size_t(kColumnCount)) {
                m_tagBlock = std::make_shared<TagTexts::SharedBlock>();
                m_tagBlock->reserve(kTagBlock);
            }
            t.m_tags.adopt(tags, m_tagBlock);
            if (!storedNoTempo.isNull())
                m_noTempo.emplace_back(&t, std::move(storedNoTempo));
            t.m_isSample.store(sample, std::memory_order_relaxed);
            if (cDance >= 0)
                t.m_danceability = danceability;
            if (cStores >= 0 && row.type(cStores) != SQLITE_NULL) {
                const auto [stores, added] = storeForms.insert(row.bytes(cStores));
                if (added)
                    *stores = FPlaylistDatabase::storesFromText(row.text(cStores));
                t.m_stores = *stores;
            }
            if (cGain >= 0)
                t.m_maxValGain = float(row.number(cGain));
            for (const auto& [index, tag] : dateColumns) {
                if (index >= 0)
                    readDate(t, tag, row, index);
            }
            if (cTagsRead >= 0)
                t.m_tagsRead = row.flag(cTagsRead);
            if (cWaveform >= 0 && row.type(cWaveform) != SQLITE_NULL) {
                const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(q.stmt, cWaveform));
                const int size = sqlite3_column_bytes(q.stmt, cWaveform);
                if (bytes && size > 0)
                    t.m_waveform = QList<unsigned char>(bytes, bytes + size);
            }
            t.m_modified = true;

            // Beats and cues are kept under the id as stored; they belong to this record when
            // the id leads back to its path. A record without a grid row gets the steady mode.
            t.m_mode.store(dj::cfg_gen::BpmType(1), std::memory_order_relaxed);
            const QString id = m_library.IsPathOnRemovableDrive(path) ? dj::toUniversalSeparators(storedId) : path;
            if (recordKey(id) == path) {
                const bool stored = id == storedId && cAbsolute >= 0 && row.type(cAbsolute) == SQLITE_TEXT;
                const std::string other = stored ? std::string() : id.toStdString();
                *m_byId.insert(stored ? storedBytes : std::string_view(other)).first = Owner {track.get(), false};
            }
            m_loaded.append({path, track});
            report();
        }
        return isCorruption(step) ? Outcome::Damaged : Outcome::Done;
    }

    void report()
    {
        if (m_progress) {
            const int percent = int(float(m_counter) * m_step);
            if (percent > m_lastReported) {
                m_progress(percent, m_context);
                m_lastReported = percent;
            }
        }
        ++m_counter;
    }

    // The record of a beat or cue row; in a volume's library a row stored under the other
    // separator style still finds its record.
    struct Owner
    {
        Track* track = nullptr;
        bool hasGrid = false;
    };
    Owner* owner(std::string_view id)
    {
        if (Owner* found = m_byId.find(id); found || !m_volumeDatabase)
            return found;
        return m_byId.find(alternateId(Row::utf8(id)).toStdString());
    }

    // A grid row's values into its record: a first row sets the grid (from its code when the
    // text encoded, else from its positions when parsed already, else from the text), a
    // further row for the other id form adds its positions.
    void setGrid(Track* track, bool addsToGrid, int timeSignature, int downbeat, int grid, QByteArrayView text,
        std::optional<Track::BeatCode> code, QList<double>* parsed = nullptr)
    {
        track->m_timeSignature = timeSignature;
        track->setDownbeat(downbeat);
        if (addsToGrid) {
            // Rows for both id forms add to one grid.
            QList<double> positions = track->getBeatPositions();
            if (code)
                Track::appendBeatPositions(*code, positions);
            else if (parsed)
                positions.append(*parsed);
            else
                Track::parseBeatPositions(text, positions);
            if (positions.size() < 2)
                grid = 1;
            track->setBeats(std::move(positions), dj::cfg_gen::BpmType(grid == 0 ? 1 : grid));
            return;
        }
        if (code) {
            track->m_beatFallbackTempo = m_tempos.valueOf(track->m_tags[ColBpm], [](const QString& bpm) {
                bool ok = false;
                const float tempo = bpm.toFloat(&ok);
                return ok && tempo > 0.0f ? tempo : 90.0f;
            });
            track->setBeatCodeLocked(std::move(*code), dj::cfg_gen::BpmType(1));
        } else if (parsed) {
            track->setBeats(std::move(*parsed), dj::cfg_gen::BpmType(1));
        } else {
            track->setBeatsFromText(text, dj::cfg_gen::BpmType(1));
        }
        if (track->beatCountLocked() < 2)
            grid = 1;
        track->m_mode.store(dj::cfg_gen::BpmType(grid == 0 ? 1 : grid), std::memory_order_relaxed);
    }

    // The grids the prefetch read, given to their records in the order of their rows.
    Outcome applyGrids(BeatPrefetch& prefetch)
    {
        for (BeatPrefetch::Grid& row : prefetch.grids()) {
            const std::string_view id = prefetch.id(row);
            if (hasBackslash(id))
                return Outcome::NeedsRepair;
            Owner* found = owner(id);
            if (!found)
                continue;
            const bool addsToGrid = found->hasGrid;
            found->hasGrid = true;
            setGrid(found->track, addsToGrid, row.timeSignature, row.downbeat, row.grid, QByteArrayView(),
                row.encoded ? std::optional(row.code) : std::nullopt, row.encoded ? nullptr : &row.positions);
        }
        return prefetch.damaged() ? Outcome::Damaged : Outcome::Done;
    }

    Outcome readBeats()
    {
        Statement q;
        if (sqlite3_prepare_v2(
                m_db, "SELECT trackId, beatpos, timesignature, downbeat, grid FROM trackBeats", -1, &q.stmt, nullptr)
            != SQLITE_OK)
            return Outcome::Done;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(q.stmt)) == SQLITE_ROW) {
            const Row row(q.stmt);
            const std::string_view id = row.bytes(0);
            if (hasBackslash(id))
                return Outcome::NeedsRepair;
            Owner* found = owner(id);
            if (!found)
                continue;
            const std::string_view text = row.bytes(1);
            const QByteArrayView view(text.data(), qsizetype(text.size()));
            const bool addsToGrid = found->hasGrid;
            found->hasGrid = true;
            std::string_view code;
            qsizetype count = 0;
            int decimals = 6;
            const bool encoded = !addsToGrid && Track::encodeBeatText(view, code, count, decimals);
            setGrid(found->track, addsToGrid, row.integer(2), row.integer(3), row.integer(4), view,
                encoded ? std::optional(m_codes.store(code, count, decimals)) : std::nullopt);
        }
        m_codes.finish();
        return isCorruption(step) ? Outcome::Damaged : Outcome::Done;
    }

    Outcome readCues()
    {
        Statement q;
        if (sqlite3_prepare_v2(m_db,
                "SELECT trackId, cuename, cuenumber, cuepos, loopLength, cueColor, isSavedLoop FROM trackCues", -1,
                &q.stmt, nullptr)
            != SQLITE_OK)
            return Outcome::Done;
        // A track's rows follow each other: they go to the record as one run of a shared block.
        // Rows of a track met again later join the record's cues directly.
        Track* current = nullptr;
        std::vector<dj::AudioCue> batch;
        std::shared_ptr<Track::LoadedCueBlock> block;
        // The block's names by their pooled text (equal names share one); a null name is the first.
        QHash<QString, quint32> names;
        // Pooled names of equal text share their data: the name of the cue before, kept alive
        // by the block, needs no look-up.
        const QChar* lastName = nullptr;
        quint32 lastIndex = 0;
        const auto finishBlock = [&block, &names, &lastName] {
            if (block) {
                block->cues.shrink_to_fit();
                block->names.shrink_to_fit();
            }
            names.clear();
            lastName = nullptr;
        };
        const auto nameIndex = [&block, &names, &lastName, &lastIndex](const QString& name) {
            if (name.constData() == lastName && block->names[lastIndex].size() == name.size())
                return lastIndex;
            auto found = names.constFind(name);
            if (found == names.cend()) {
                found = names.insert(name, quint32(block->names.size()));
                block->names.push_back(name);
            }
            lastIndex = *found;
            lastName = block->names[lastIndex].constData();
            return lastIndex;
        };
        const auto flush = [&current, &batch, &block, &finishBlock, &nameIndex] {
            if (!current || batch.empty()) {
                batch.clear();
                return;
            }
            if (current->m_loadedCueBlock || !current->m_cuePoints.isEmpty()) {
                current->mergeLoadedCuesLocked();
                for (dj::AudioCue& cue : batch)
                    current->m_cuePoints[cue.number] = std::move(cue);
            } else {
                if (!block || block->cues.capacity() - block->cues.size() < batch.size()) {
                    finishBlock();
                    block = std::make_shared<Track::LoadedCueBlock>();
                    block->cues.reserve(std::max<size_t>(kCueBlock, batch.size()));
                    block->names.push_back(QString());
                }
                current->m_loadedCueBlock = block;
                current->m_loadedCueOffset = quint32(block->cues.size());
                current->m_loadedCueCount = quint32(batch.size());
                for (dj::AudioCue& cue : batch) {
                    Track::LoadedCue loaded;
                    loaded.position = cue.position;
                    loaded.number = cue.number;
                    loaded.loopLength = cue.loopLength;
                    loaded.color = cue.color;
                    loaded.savedLoop = cue.savedLoop;
                    if (!cue.name.isNull())
                        loaded.name = nameIndex(cue.name);
                    block->cues.push_back(loaded);
                }
            }
            batch.clear();
        };
        int step = SQLITE_ROW;
        std::string lastId;
        const Owner* lastOwner = nullptr;
        while ((step = sqlite3_step(q.stmt)) == SQLITE_ROW) {
            const Row row(q.stmt);
            const std::string_view id = row.bytes(0);
            const Owner* found = lastOwner;
            if (!lastOwner || id != lastId) {
                if (hasBackslash(id))
                    return Outcome::NeedsRepair;
                found = owner(id);
                lastId.assign(id);
                lastOwner = found;
            }
            if (!found)
                continue;
            dj::AudioCue cue;
            cue.number = row.integer(2);
            if (cue.number < 0 || (cue.number > 8 && cue.number < 1000))
                continue;
            if (found->track != current) {
                flush();
                current = found->track;
            }
            cue.path = current->m_tags[ColAbsolutePath];
            cue.position = row.number(3);
            cue.positionFrames = -1;
            cue.name = m_pool.text(row, 1);
            cue.loopLength = float(row.number(4));
            cue.color = row.integer(5);
            cue.savedLoop = row.flag(6);
            const double sampleRate = m_sampleRates.valueOf(current->m_tags[ColSampleRate], [](const QString& rate) {
                bool ok = false;
                const double value = rate.toDouble(&ok);
                return ok ? value : 0.0;
            });
            if (sampleRate > 0.0)
                cue.positionFrames = qint64(sampleRate * cue.position);
            batch.push_back(std::move(cue));
        }
        flush();
        finishBlock();
        return isCorruption(step) ? Outcome::Damaged : Outcome::Done;
    }

    static constexpr size_t kTagBlock = 16384;
    static constexpr size_t kCueBlock = 16384;

    // The number a pooled text reads as, worked out once per distinct text: pooled texts of
    // equal content share their data, and the pool keeps them alive while the loader runs.
    template<typename Number> class NumberMemo
    {
    public:
        template<typename Parse> Number valueOf(const QString& text, Parse parse)
        {
            if (m_valid && text.constData() == m_data && text.size() == m_size)
                return m_value;
            m_value = parse(text);
            m_data = text.constData();
            m_size = text.size();
            m_valid = true;
            return m_value;
        }

    private:
        const QChar* m_data = nullptr;
        qsizetype m_size = 0;
        Number m_value {};
        bool m_valid = false;
    };

    FPlaylistDatabase& m_library;
    sqlite3* m_db;
    const QString m_folder;
    const bool m_volumeDatabase;
    const QString m_volumeKey;
    const ProgressProc m_progress;
    void* const m_context;
    const float m_step;
    QSet<QString> m_samples;
    bool m_tolerateBackslashes = false;
    TextPool m_pool;
    NumberMemo<float> m_tempos;
    CodeBlocks m_codes;
    std::shared_ptr<TagTexts::SharedBlock> m_tagBlock;
    NumberMemo<double> m_sampleRates;
    QList<std::pair<QString, TrackPtr>> m_loaded;
    std::vector<std::pair<Track*, QString>> m_noTempo; // records whose stored tempo read as none
    ByteTable<Owner> m_byId;
    int m_localTracks = 0;
    int m_counter = 0;
    int m_lastReported = 0;
};

void FPlaylistDatabase::LoadTracksFromDb(ProgressProc progress, void* context)
{
    // Tests and tools load a library without the program's start.
    tuneAllocator();
    if (m_loadRunning) {
        m_loadAgain = true;
        return;
    }
    m_loadRunning = true;
    do {
        m_loadAgain = false;
        // The records of the library before are let go on the worker, before it reads.
        ReleasedTracks previous = takeAllTracks();
        {
            QMutexLocker lock(&m_allTracksMutex);
            m_samples.clear();
            m_recordings.clear();
        }
        {
            // The save thread may be walking the store.
            QMutexLocker lock(&m_playlistsMutex);
            storeClear();
        }
        {
            QMutexLocker lock(&m_pathsMutex);
            m_driveDatabases.clear();
        }
        if (!QCoreApplication::instance()) {
            // No event loop to keep answering: the tables are read here.
            letGo(std::move(previous));
            readLibraryTables(progress, context);
        } else {
            QObject receiver;
            LoadHandOver relay(&receiver, progress, context);
            bool finished = false;
            std::unique_ptr<QThread> worker(QThread::create([this, &relay, &previous, progress] {
                quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INITIATED);
                letGo(std::move(previous));
                LoadHandOver::current() = &relay;
                readLibraryTables(progress ? &LoadHandOver::report : nullptr, &relay);
                LoadHandOver::current() = nullptr;
                SqlConnections::removeThreadConnections();
            }));
            QObject::connect(worker.get(), &QThread::finished, &receiver, [&finished] { finished = true; },
                Qt::QueuedConnection);
            quvara::sched::startThread(worker.get());
            // Not a nested QEventLoop: the application quitting ends those, and the worker
            // still waits for its records to be taken.
            while (!finished)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            worker->wait();
        }
        m_searchIndex.clear();
        requestSearchIndexRebuild();
    } while (m_loadAgain);
    m_loadRunning = false;
}

void FPlaylistDatabase::readLibraryTables(ProgressProc progress, void* context)
{
    loadTracksTables(progress, context, MainDatabase(), QString());
    loadTablesFromMainDB();
    loadPlaylistStore();
    scanVolumes(progress, context, false, nullptr);
}

// `expected`: how many records are still to come, this chunk's among them (0: room was made).
void FPlaylistDatabase::adoptLoaded(const std::pair<QString, TrackPtr>* first, qsizetype count, qsizetype expected)
{
    {
        QMutexLocker lock(&m_allTracksMutex);
        if (expected > 0)
            m_allTracks.reserve(m_allTracks.size() + expected);
        for (qsizetype i = 0; i < count; ++i)
            m_allTracks.insert(first[i].first, first[i].second);
        m_allTracksGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    QMutexLocker namesLock(&m_namesMutex);
    for (qsizetype i = 0; i < count && !(m_artistsChanged && m_genresChanged); ++i) {
        const TrackPtr& track = first[i].second;
        if (!m_artists.contains(track->getArtist()))
            m_artistsChanged = true;
        if (!m_genres.contains(track->getGenre()))
            m_genresChanged = true;
    }
}

void FPlaylistDatabase::loadTracksTables(ProgressProc progress, void* context, QSqlDatabase db, const QString& folder)
{
    int localTracks = 0;
    const auto sendUsage = [&] {
        LibraryServices::trackEvent(
            unsigned(TrackingEvents::library_loaded), 0, 0, QStringLiteral("local"), QString::number(localTracks));
    };
    const QString file = folder.isEmpty() ? mainDatabaseFile() : folder + QStringLiteral("Quvara.db");
    if (SqlConnections::isDamaged(file)) {
        sendUsage();
        return;
    }
    sqlite3* raw = SqlConnections::handleOf(db);
    if (!raw) {
        qWarning("library database %s has no SQLite handle; no tracks loaded from it", qPrintable(file));
        sendUsage();
        return;
    }

    float total = 0.0f;
    if (progress) {
        QSqlQuery count(db);
        if (count.exec(QStringLiteral("SELECT count(*) FROM tracks")) && count.next())
            total = count.value(0).toFloat();
    }

    const QString dbFile = SqlConnections::fileOf(db);
    const bool volumeDatabase = IsPathOnRemovableDrive(dbFile);
    QString volumeKey = dbFile;
    volumeKey.remove(QStringLiteral("Quvara.db"), Qt::CaseInsensitive);
    LibraryLoader loader(*this, raw, folder, volumeDatabase, volumeKey, progress, context, total);
    // Ids a volume's library holds with backslashes are repaired before the rows are taken;
    // the repair only runs when a pass meets one, since it reads every table in full. The
    // main library's paths load byte for byte: a repair there turned "Back\Slash/a.mp3" into
    // the path of another file.
    LibraryLoader::Outcome outcome = loader.run(false);
    if (outcome == LibraryLoader::Outcome::NeedsRepair) {
        CheckAndFixTrackIdinDB(db);
        outcome = loader.run(true);
    }
    if (outcome == LibraryLoader::Outcome::Damaged) {
        // A damaged file gives no tracks at all rather than some of them.
        SqlConnections::markDamaged(file);
        sendUsage();
        return;
    }
    // The steady grid of a record without one is made before anyone else sees the record.
    for (const auto& [path, track] : loader.loaded())
        track->UpdateBeats(0);
    const QList<Loaded>& loaded = loader.loaded();
    if (LoadHandOver* handOver = LoadHandOver::current())
        handOver->deliver(loaded, [this](const Loaded* first, qsizetype count, qsizetype expected) {
            adoptLoaded(first, count, expected);
        });
    else
        adoptLoaded(loaded.constData(), loaded.size(), loaded.size());
    localTracks = loader.localTracks();
    sendUsage();
}

void FPlaylistDatabase::loadTablesFromMainDB(ProgressProc progress)
{
    Q_UNUSED(progress);
    QSqlDatabase db = MainDatabase();
    QSqlQuery samples(db);
    if (!samples.exec(QStringLiteral("SELECT sampleId FROM samples"))) {
        createSamplesTable();
    } else {
        while (samples.next()) {
            const QString id = samples.value(0).toString();
            {
                QMutexLocker lock(&m_allTracksMutex);
                if (!m_samples.contains(id) && !id.endsWith(QLatin1String("xml"), Qt::CaseInsensitive))
                    m_samples.append(id);
            }
            if (const TrackPtr track = m_allTracksValue(id))
                track->SetIsSample(true);
        }
    }
    QSqlQuery recordings(db);
    if (!recordings.exec(QStringLiteral("SELECT recordId FROM recordings")))
        return;
    while (recordings.next()) {
        const QString id = recordings.value(0).toString();
        {
            QMutexLocker lock(&m_allTracksMutex);
            m_recordings.append(id);
        }
        if (const TrackPtr track = m_allTracksValue(id))
            track->SetIsRecording(true);
    }
}

QString FPlaylistDatabase::recordKey(const QSqlDatabase& db, const QString& trackId)
{
    // A volume's rows name their tracks relative to the volume ("#" first).
    if (!IsPathOnRemovableDrive(SqlConnections::fileOf(db)))
        return dj::toUniversalSeparators(trackId);
    QString key = SqlConnections::fileOf(db);
    key.remove(QStringLiteral("Quvara.db"), Qt::CaseInsensitive);
    return dj::toUniversalSeparators(key + trackId.mid(1));
}

QString FPlaylistDatabase::alternateIdIn(const QSqlDatabase& db, const QString& trackId)
{
    return IsPathOnRemovableDrive(SqlConnections::fileOf(db)) ? alternateId(trackId) : trackId;
}

void FPlaylistDatabase::ReadBeatsTable(QSqlDatabase db, QString trackId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT beatpos, timesignature, downbeat, grid, auftakt FROM trackBeats WHERE "
                             "trackId=:trackId or trackId=:alternateId"));
    q.bindValue(QStringLiteral(":trackId"), trackId);
    q.bindValue(QStringLiteral(":alternateId"), alternateIdIn(db, trackId));
    if (!q.exec())
        return;
    const TrackPtr track = m_allTracksValue(recordKey(db, trackId));
    if (!track)
        return;
    QList<BeatRow> rows;
    while (q.next())
        rows << beatRow(q, 0);
    applyBeats(*track, rows);
}

void FPlaylistDatabase::ReadCuesTable(QSqlDatabase db, QString trackId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT cuename, cuenumber, cuepos, loopLength, cueColor, isSavedLoop FROM trackCues "
                             "WHERE trackId=:trackId or trackId=:alternateId"));
    q.bindValue(QStringLiteral(":trackId"), trackId);
    q.bindValue(QStringLiteral(":alternateId"), alternateIdIn(db, trackId));
    if (!q.exec())
        return;
    const QString key = recordKey(db, trackId);
    const TrackPtr track = m_allTracksValue(key);
    if (!track)
        return;
    while (q.next())
        applyCue(*track, key, cueRow(q, 0));
}

} // namespace dj::dbase
