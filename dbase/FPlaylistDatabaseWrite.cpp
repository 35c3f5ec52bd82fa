// Writing track rows, beat grids and cue points.
#include "core/PassingNotice.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/KeptHelpers.h"
#include "dbase/KeptStatements.h"
#include "dbase/LibraryServices.h"
#include "dbase/SqlConnections.h"
#include "dbase/TagWriteRefusals.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <sqlite3.h>
#include <cstring>
#include <deque>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dj::dbase {

namespace {

// Fewest records per helper: a batch smaller than this is prepared on the calling thread.
constexpr size_t kPreparedPerHelper = 32;

// Asks for every cache line of an object other threads wrote last, ahead of its reading.
template<typename T> void prefetchObject(const T& object)
{
    constexpr size_t kCacheLineBytes = 64;
    const char* const bytes = reinterpret_cast<const char*>(&object);
    for (size_t at = 0; at < sizeof(T); at += kCacheLineBytes)
        __builtin_prefetch(bytes + at);
}

// Calls prepare(i) once for every i in [0, count), on helpers that take the next item as each
// finishes, while the calling thread takes the items in order through take. An item no helper
// has taken yet is prepared by the calling thread itself, so it never waits for a helper the
// scheduler has not started yet (the save thread and its helpers run at the low utility
// priority, and a low-priority thread may wait a while for a processor); nor does it wait for
// an item a helper has in hand, halfway through it and off its processor for milliseconds
// perhaps (an import's save thread lost about a fifth of its time so): it prepares its own
// copy, and at the end leaves such a helper to finish on its own. prepare must therefore hold
// whatever it uses. Helpers inherit the caller's scheduling; helpers started for this object
// alone have ended when it goes.
class PreparedAhead
{
public:
    PreparedAhead(size_t count, std::function<void(size_t)> prepare)
        : m_state(std::make_shared<State>(count, std::move(prepare)))
    {
        const size_t helpers = std::min(count / kPreparedPerHelper, KeptHelpers::mostHelpers());
        if (helpers == 0)
            return;
        const auto work = [state = m_state] {
            for (size_t i = state->next.fetch_add(1); i < state->count; i = state->next.fetch_add(1))
                state->finish(i);
        };
        // The save thread keeps its helpers from one batch to the next.
        m_kept = KeptHelpers::available();
        if (m_kept) {
            m_kept->start(helpers, work);
            return;
        }
        for (size_t h = 0; h < helpers; ++h) {
            m_helpers.emplace_back(QThread::create(work));
            quvara::sched::startThread(m_helpers.back().get());
        }
    }
    ~PreparedAhead()
    {
        // Nothing is taken from here on.
        m_state->next.store(m_state->count);
        if (m_kept)
            m_kept->release();
        for (const auto& helper : m_helpers)
            helper->wait();
    }
    PreparedAhead(const PreparedAhead&) = delete;
    PreparedAhead& operator=(const PreparedAhead&) = delete;

    // True when item i is prepared in its place; false when a helper has it in hand and the
    // caller is to prepare its own copy of it (the place is written to later).
    bool take(size_t i)
    {
        State& state = *m_state;
        while (!state.ready[i].load(std::memory_order_acquire)) {
            size_t next = state.next.load(std::memory_order_relaxed);
            if (next > i)
                return state.ready[i].load(std::memory_order_acquire);
            // Items before i are taken: the next one not taken is i itself, or one a helper
            // is about to take.
            if (state.next.compare_exchange_weak(next, next + 1, std::memory_order_relaxed))
                state.finish(next);
        }
        return true;
    }

private:
    // Shared with the helpers, which may still hold it after the object has gone.
    struct State
    {
        State(size_t items, std::function<void(size_t)> work)
            : ready(items)
            , count(items)
            , prepare(std::move(work))
        { }
        void finish(size_t i)
        {
            prepare(i);
            ready[i].store(true, std::memory_order_release);
        }

        std::vector<std::atomic<bool>> ready;
        const size_t count;
        std::atomic<size_t> next {0};
        const std::function<void(size_t)> prepare;
    };

    std::shared_ptr<State> m_state;
    KeptHelpers* m_kept = nullptr;
    std::vector<std::unique_ptr<QThread>> m_helpers;
};

// A date-time column: ISO text, or SQL NULL for a null or invalid date-time.
QVariant dateValue(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// Tag texts go in as text, an empty tag as an empty text rather than NULL.
QString tagText(const TrackPtr& track, Column column)
{
    const QString text = track->getTag(column);
    return text.isNull() ? QStringLiteral("") : text;
}

// What a failed tag write tells the user; empty for a result that is no failure.
QString tagWriteFailure(int result, const QString& file)
{
    switch (result) {
    case TrackTagWriter::kSaveFailed:
    case TrackTagWriter::kStandardPassFailed:
        return FPlaylistDatabase::tr("Cannot save %1. File save issue").arg(file);
    case TrackTagWriter::kUnreadable:
        return FPlaylistDatabase::tr("Cannot save %1. File is unreadable or cannot be opened").arg(file);
    case kTagHeaderExceedsFile:
        return FPlaylistDatabase::tr("Cannot save tags into %1: its header claims more than the file holds, so its "
                                     "tags are left as they are (it still plays)")
            .arg(file);
    case kTagNotOfItsName:
        return FPlaylistDatabase::tr("Cannot save tags into %1: its contents are not of the format its name gives, so "
                                     "its tags are left as they are (it still plays)")
            .arg(file);
    case kTagNoRoom:
        return FPlaylistDatabase::tr("Cannot save tags into %1: its disk is full").arg(file);
    case kTagNameTooLong:
        return FPlaylistDatabase::tr("Cannot save tags into %1: its name is too long for its disk").arg(file);
    default:
        return {};
    }
}

QString numberText(double value)
{
    // Whole numbers below a million (rates, bitrates, most tempi) print as the integer %.6g
    // gives, without the general formatter.
    if (value == std::trunc(value) && std::abs(value) < 1e6 && !(value == 0.0 && std::signbit(value)))
        return QString::number(qint64(value));
    return QString::number(value, 'g', 6);
}

// The columns mediaTexts fills, which setTags writes.
constexpr Column kMediaColumns[] = {ColArtist, ColTitle, ColAlbum, ColGenre, ColYear, ColComment, ColTrackNumber,
    ColComposer, ColAlbumArtist, ColBpm, ColLength, ColSampleRate, ColBitrate, ColRating};

QByteArray waveformBytes(const QList<unsigned char>& waveform)
{
    return QByteArray(reinterpret_cast<const char*>(waveform.constData()), waveform.size());
}

void bindCueValues(QSqlQuery& q, const dj::AudioCue& cue)
{
    q.bindValue(QStringLiteral(":cuename"), cue.name);
    q.bindValue(QStringLiteral(":cuepos"), cue.position);
    q.bindValue(QStringLiteral(":cueloop"), cue.loopLength);
    q.bindValue(QStringLiteral(":cueColor"), cue.color);
    q.bindValue(QStringLiteral(":isSavedLoop"), cue.savedLoop);
}

// One value as the SQLite driver binds it, converted ahead of its binding: null strings, byte
// arrays and invalid values as NULL, byte arrays as blobs, integers and doubles as numbers,
// strings as UTF-8 text (the library file's encoding: SQLite's own conversion from UTF-16
// costs several times Qt's) and anything else as its string form. Text and blob bytes live in
// the row's buffer. A text that is a plain integer keeps its value too, for a column that would
// turn it into that number anyway.
struct RowValue
{
    enum Kind : quint8 { Null, Text, Blob, Integer, Real };
    const char* name = nullptr;
    union {
        qint64 integer = 0;
        double real;
    };
    qint32 offset = 0;
    qint32 size = 0;
    Kind kind = Null;
    bool integral = false;
};

// The value of a text of an optional minus and 1 to 18 digits: such a text is a number SQLite
// stores as that integer in a column of integer, numeric or real affinity (a real column keeps
// an integral value as an integer in the row, as it keeps a bound integer). Anything else
// (spaces, signs, fractions, exponents, longer numbers) is left to SQLite's own conversion.
bool plainInteger(QStringView text, qint64& value)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = negative ? text.sliced(1) : text;
    if (digits.isEmpty() || digits.size() > 18)
        return false;
    qint64 number = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        number = number * 10 + (c.unicode() - u'0');
    }
    value = negative ? -number : number;
    return true;
}

// Whether a declared column type gives integer, numeric or real affinity (SQLite's rules, in
// their order): such a column stores a plain-integer text as that integer.
bool numberAffinity(const QByteArray& declared)
{
    const QByteArray type = declared.toUpper();
    if (type.contains("INT"))
        return true;
    return !(type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT") || type.contains("BLOB")
        || type.isEmpty());
}

// The values of one row, in binding order, with the bytes of all its texts in one buffer.
// A track row's values and texts fit in the object itself: a batch's rows are made on helper
// threads and written on the save thread, and a row that allocates is freed there, in another
// thread's heap, under that heap's lock. Longer rows go on in an allocated buffer.
class RowValues
{
public:
    // Sets none of the room it holds: a batch makes a thousand rows at once.
    RowValues() { }
    RowValues(const RowValues& other) { *this = other; }
    RowValues& operator=(const RowValues& other)
    {
        if (this == &other)
            return *this;
        m_count = other.m_count;
        m_moreValues = other.m_moreValues;
        if (m_moreValues.empty())
            std::memcpy(m_valueBytes, other.m_valueBytes, m_count * sizeof(RowValue));
        m_bytesUsed = other.m_bytesUsed;
        m_moreBytes = other.m_moreBytes;
        m_spilled = other.m_spilled;
        if (!m_spilled)
            std::memcpy(m_bytes, other.m_bytes, size_t(m_bytesUsed));
        return *this;
    }

    bool empty() const { return m_count == 0; }
    void clear()
    {
        m_count = 0;
        m_moreValues.clear();
        m_bytesUsed = 0;
        m_moreBytes.clear();
        m_spilled = false;
    }
    void add(const char* name, const QVariant& value)
    {
        RowValue row;
        row.name = name;
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            break;
        case QMetaType::QString: {
            const QString* text = static_cast<const QString*>(value.constData());
            if (!text->isNull())
                addText(row, *text);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray* bytes = static_cast<const QByteArray*>(value.constData());
            if (!bytes->isNull()) {
                row.kind = RowValue::Blob;
                row.offset = qint32(m_bytesUsed);
                row.size = qint32(bytes->size());
                std::memcpy(room(bytes->size()), bytes->constData(), size_t(bytes->size()));
                m_bytesUsed += bytes->size();
            }
            break;
        }
        case QMetaType::Int:
        case QMetaType::Bool:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            row.kind = RowValue::Integer;
            row.integer = value.toLongLong();
            break;
        case QMetaType::Double:
            row.kind = RowValue::Real;
            row.real = value.toDouble();
            break;
        default:
            addText(row, value.toString());
            break;
        }
        if (m_count < kRowValues && m_moreValues.empty()) {
            std::memcpy(m_valueBytes + m_count * sizeof(RowValue), &row, sizeof(RowValue));
        } else {
            if (m_moreValues.empty())
                m_moreValues.assign(inlineValues(), inlineValues() + m_count);
            m_moreValues.push_back(row);
        }
        ++m_count;
    }
    std::span<const RowValue> values() const
    {
        return m_moreValues.empty() ? std::span<const RowValue>(inlineValues(), m_count)
                                    : std::span<const RowValue>(m_moreValues);
    }
    // Valid until the next add.
    const char* bytesOf(const RowValue& value) const { return bytes() + value.offset; }

private:
    // A track row binds 32 values.
    static constexpr size_t kRowValues = 32;
    static constexpr qsizetype kRowBytes = 512;

    const RowValue* inlineValues() const { return std::launder(reinterpret_cast<const RowValue*>(m_valueBytes)); }
    const char* bytes() const { return m_spilled ? m_moreBytes.constData() : m_bytes; }
    // Room for size more bytes at the end of those used.
    char* room(qsizetype size)
    {
        if (!m_spilled && m_bytesUsed + size <= kRowBytes)
            return m_bytes + m_bytesUsed;
        if (!m_spilled)
            m_moreBytes = QByteArray(m_bytes, m_bytesUsed);
        m_spilled = true;
        m_moreBytes.resize(m_bytesUsed + size);
        return m_moreBytes.data() + m_bytesUsed;
    }

    void addText(RowValue& row, QStringView text)
    {
        row.kind = RowValue::Text;
        row.integral = plainInteger(text, row.integer);
        row.offset = qint32(m_bytesUsed);
        QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        char* const begin = room(encoder.requiredSpace(text.size()));
        row.size = qint32(encoder.appendToBuffer(begin, text) - begin);
        m_bytesUsed += row.size;
        if (m_spilled)
            m_moreBytes.resize(m_bytesUsed);
    }

    size_t m_count = 0;
    qsizetype m_bytesUsed = 0;
    bool m_spilled = false;
    std::vector<RowValue> m_moreValues;
    QByteArray m_moreBytes;
    // The first values, copied in as bytes (a value is a plain aggregate).
    alignas(RowValue) unsigned char m_valueBytes[kRowValues * sizeof(RowValue)];
    char m_bytes[kRowBytes];
};

// A statement on a connection's SQLite handle with its parameters by name: the driver's own
// binding costs more per value than SQLite's work on the row. In an insert whose parameters
// are named after their columns, a plain-integer text bound to a column of integer, numeric or
// real affinity is bound as its integer: SQLite would store that integer anyway, after
// converting the text on every row (a track's gain and danceability are such texts).
class RawStatement
{
public:
    RawStatement(sqlite3* db, const char* sql)
    {
        if (db && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
        if (m_stmt) {
            readNumericColumns(db, sql);
            // A statement starts with every parameter NULL.
            m_null.assign(size_t(parameterCount()), 1);
        }
    }
    ~RawStatement() { sqlite3_finalize(m_stmt); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    // name: a string literal; its address keys the parameter's index, found once. The value
    // is bound when the row is written.
    void bind(const char* name, const QVariant& value) { m_kept.add(name, value); }
    // Binds in place, without a copy: the values stay as they are until the row is written.
    void bind(const RowValues& row) { bindAt(0, row, *this); }
    // The same for one row of a statement of several: a value goes to the parameter that
    // names gives its name, moved by offset.
    void bindAt(int offset, const RowValues& row, RawStatement& names)
    {
        if (!m_bound)
            return;
        const std::span<const RowValue> values = row.values();
        // Held here, not read again from the members after each call into SQLite, which the
        // compiler cannot see through: a group binds 960 values. Only a parameter not found
        // yet in its position changes them.
        sqlite3_stmt* const stmt = m_stmt;
        unsigned char* const set = m_set.data();
        const Parameter* parameters = names.m_parameters.data();
        const size_t* byPosition = names.m_byPosition.data();
        size_t positions = names.m_byPosition.size();
        for (size_t position = 0; position < values.size(); ++position) {
            const RowValue& value = values[position];
            const Parameter* named = position < positions ? &parameters[byPosition[position]] : nullptr;
            if (!named || named->name != value.name) {
                named = &names.parameterAt(position, value.name);
                parameters = names.m_parameters.data();
                byPosition = names.m_byPosition.data();
                positions = names.m_byPosition.size();
            }
            if (named->index <= 0)
                continue;
            const int index = offset + named->index;
            switch (value.kind) {
            case RowValue::Null:
                // A parameter no value set is bound NULL as the row is written.
                continue;
            case RowValue::Text:
                if (value.integral && named->numeric)
                    sqlite3_bind_int64(stmt, index, value.integer);
                else
                    sqlite3_bind_text(stmt, index, row.bytesOf(value), int(value.size), SQLITE_STATIC);
                break;
            case RowValue::Blob:
                sqlite3_bind_blob(stmt, index, row.bytesOf(value), int(value.size), SQLITE_STATIC);
                break;
            case RowValue::Integer:
                sqlite3_bind_int64(stmt, index, value.integer);
                break;
            case RowValue::Real:
                sqlite3_bind_double(stmt, index, value.real);
                break;
            }
            set[size_t(index - 1)] = 1;
        }
    }
    int parameterCount() const { return sqlite3_bind_parameter_count(m_stmt); }
    // Starts a row: the values of the one before are gone. Only the parameters a row leaves
    // unset are made NULL, as it is written, and only those not NULL already: clearing every
    // binding first cost SQLite a second release of each of a group's 960 values, and the
    // columns a new row leaves empty are the same row after row.
    void start()
    {
        sqlite3_reset(m_stmt);
        m_bound = m_stmt != nullptr;
        if (m_bound)
            m_set.assign(size_t(parameterCount()), 0);
        m_kept.clear();
    }
    bool exec()
    {
        if (!m_kept.empty())
            bind(m_kept);
        nullUnset();
        const bool done = m_bound && sqlite3_step(m_stmt) == SQLITE_DONE;
        sqlite3_reset(m_stmt);
        return done;
    }
    // Runs a query: true when it gives a row, or when it fails.
    bool givesRowOrFails()
    {
        start();
        nullUnset();
        const int result = m_bound ? sqlite3_step(m_stmt) : SQLITE_ERROR;
        sqlite3_reset(m_stmt);
        return result != SQLITE_DONE;
    }

private:
    void nullUnset()
    {
        if (!m_bound)
            return;
        for (size_t i = 0; i < m_set.size(); ++i) {
            if (m_set[i]) {
                m_null[i] = 0;
            } else if (!m_null[i]) {
                sqlite3_bind_null(m_stmt, int(i) + 1);
                m_null[i] = 1;
            }
        }
    }

    struct Parameter
    {
        const char* name;
        int index;
        // Its column has integer, numeric or real affinity.
        bool numeric;
    };

    // The parameter a row's value at position names. Rows bind their values in one order, so
    // the parameter found for a position is, row after row, the one asked for there.
    const Parameter& parameterAt(size_t position, const char* name)
    {
        if (position < m_byPosition.size() && m_parameters[m_byPosition[position]].name == name)
            return m_parameters[m_byPosition[position]];
        const size_t at = parameter(name);
        if (position >= m_byPosition.size())
            m_byPosition.resize(position + 1, at);
        m_byPosition[position] = at;
        return m_parameters[at];
    }
    size_t parameter(const char* name)
    {
        for (size_t at = 0; at < m_parameters.size(); ++at) {
            if (m_parameters[at].name == name)
                return at;
        }
        const bool numeric = name[0] == ':' && m_numericColumns.contains(QByteArray(name + 1));
        m_parameters.push_back({name, sqlite3_bind_parameter_index(m_stmt, name), numeric});
        return m_parameters.size() - 1;
    }

    // The columns of integer, numeric or real affinity of the table an insert writes, as declared
    // in this connection's file (a file written elsewhere may declare them otherwise).
    void readNumericColumns(sqlite3* db, const char* sql)
    {
        static constexpr std::string_view kInsert = "INSERT INTO ";
        const std::string_view text(sql);
        if (!text.starts_with(kInsert))
            return;
        const std::string_view rest = text.substr(kInsert.size());
        const std::string table(rest.substr(0, rest.find_first_of(" (")));
        sqlite3_stmt* columns = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &columns, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(columns, 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(columns) == SQLITE_ROW) {
                const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(columns, 1));
                if (numberAffinity(QByteArray(type ? type : "")))
                    m_numericColumns.insert(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(columns, 0))));
            }
        }
        sqlite3_finalize(columns);
    }

    sqlite3_stmt* m_stmt = nullptr;
    bool m_bound = false;
    // The parameters the row being bound has set, by index - 1.
    std::vector<unsigned char> m_set;
    // The parameters bound NULL now, by index - 1: a reset keeps the bindings.
    std::vector<unsigned char> m_null;
    // The values of the row bound by name, bound together when it is written.
    RowValues m_kept;
    std::vector<Parameter> m_parameters;
    std::vector<size_t> m_byPosition;
    QSet<QByteArray> m_numericColumns;
};

// Whether two handles are of one connection. Each connection has its own driver, which every
// handle of it keeps alive: comparing the drivers costs a row nothing, where comparing the
// names copied two texts.
bool sameConnection(const QSqlDatabase& a, const QSqlDatabase& b)
{
    return a.driver() == b.driver();
}

// Statements prepared once for a batch of saves on one connection, or kept for the
// transactions after it (KeptStatements).
class StatementCache
{
public:
    // lookUpHandle false: the handle is looked up by attach, once it cannot go meanwhile.
    explicit StatementCache(const QSqlDatabase& db, bool lookUpHandle = true)
        : m_db(db)
        , m_handle(lookUpHandle ? SqlConnections::handleOf(db) : nullptr)
    { }
    void attach() { m_handle = SqlConnections::handleOf(m_db); }
    RawStatement* raw(const char* sql)
    {
        auto& slot = m_raw[sql];
        if (!slot)
            slot = std::make_unique<RawStatement>(SqlConnections::handleOf(m_db), sql);
        return slot->isValid() ? slot.get() : nullptr;
    }
    QSqlQuery get(const QString& sql)
    {
        auto it = m_queries.find(sql);
        if (it == m_queries.end()) {
            QSqlQuery q(m_db);
            // One that fails (a table not there yet) is not kept for later transactions.
            if (!q.prepare(sql))
                return q;
            it = m_queries.insert(sql, std::move(q));
        }
        // The copy shares the prepared statement with the cache, which is the point: the
        // batch prepares each statement once.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        return *it;
        QT_WARNING_POP
    }
    bool isOn(const QSqlDatabase& db) const { return sameConnection(m_db, db); }
    sqlite3* handle() const { return m_handle; }
    // Every statement and the cache's own handle on the connection, so that a removal closes
    // it at once; the cache is not used again.
    void finalise()
    {
        m_raw.clear();
        m_queries.clear();
        m_db = QSqlDatabase();
    }
    // Before the transaction commits: no statement is left part-way through its rows, and the
    // next transaction asks again what it asked once for this one.
    void endTransaction()
    {
        for (QSqlQuery& query : m_queries)
            query.finish();
        std::erase_if(m_raw, [](const auto& slot) { return !slot.second->isValid(); });
        m_cueRowsChecked = false;
    }
    // Whether the cue table may hold rows, asked once per transaction: when it holds none, a
    // new record without cues has no rows to delete. Read inside the transaction, so a write
    // by another connection after it makes this transaction's own writes fail, never wrong.
    bool mayHoldCueRows()
    {
        if (!m_cueRowsChecked) {
            RawStatement* any = raw("SELECT 1 FROM trackCues LIMIT 1");
            m_mayHoldCueRows = !any || any->givesRowOrFails();
            m_cueRowsChecked = true;
        }
        return m_mayHoldCueRows;
    }

private:
    QSqlDatabase m_db;
    sqlite3* m_handle;
    bool m_cueRowsChecked = false;
    bool m_mayHoldCueRows = true;
    QHash<QString, QSqlQuery> m_queries;
    std::unordered_map<const char*, std::unique_ptr<RawStatement>> m_raw;
};

thread_local StatementCache* t_statements = nullptr;

// The records marked stored by the transaction running on this thread: if its commit fails,
// their rows are gone with it, and they must be inserted again by their next save. Held by
// address: the transaction runs inside one SaveTracksToDB, whose list holds these records
// until after it has ended, and copying a shared pointer counts on a line other threads
// touch, for every row.
thread_local std::vector<Track*>* t_markedStored = nullptr;

void markStored(Track* track)
{
    track->SetTrackExistsInDatabase(true);
    if (t_markedStored)
        t_markedStored->push_back(track);
}

// A cache kept from one transaction to the next, and the lock its owner holds while a
// transaction uses it.
struct KeptCache
{
    explicit KeptCache(const QSqlDatabase& db)
        : name(db.connectionName())
        , cache(db, false)
    { }
    // Under use, by the owner or by another thread removing the connection.
    void finalise()
    {
        if (!finalised) {
            cache.finalise();
            finalised = true;
        }
    }

    const QString name;
    StatementCache cache;
    QMutex use;
    std::atomic<bool> finalised {false};
};

// The caches a thread keeps while it has a KeptStatements, one per connection.
class KeptCaches
{
public:
    ~KeptCaches() { clear(); }

    // The kept cache of db's connection, held until release. One finalised by a removal, or
    // kept for an earlier handle of the same name (closed and opened again), goes first. Null
    // when another thread removed the connection since db was looked up: look it up again.
    KeptCache* hold(const QSqlDatabase& db)
    {
        dropFinalised();
        const QString name = db.connectionName();
        const auto same = std::find_if(m_caches.begin(), m_caches.end(),
            [&name](const std::shared_ptr<KeptCache>& kept) { return kept->name == name; });
        if (same != m_caches.end()) {
            (*same)->use.lock();
            if (!(*same)->finalised && (*same)->cache.handle() == SqlConnections::handleOf(db))
                return same->get();
            (*same)->use.unlock();
            drop(same);
        }
        if (name.isEmpty())
            return nullptr;
        const auto kept = std::make_shared<KeptCache>(db);
        kept->use.lock();
        // Another thread removing the connection finalises the statements once the owner's
        // transaction has ended, and removes it before the owner can prepare new ones. A
        // removal that came before the guard leaves the name gone.
        const bool guarded = SqlConnections::guardRemoval(
            name, [weak = std::weak_ptr<KeptCache>(kept)](const std::function<void()>& remove) {
                if (const auto kept = weak.lock()) {
                    QMutexLocker lock(&kept->use);
                    kept->finalise();
                    remove();
                    return;
                }
                remove();
            });
        m_caches.push_back(kept);
        if (guarded)
            kept->cache.attach();
        if (!guarded || !kept->cache.handle()) {
            kept->use.unlock();
            drop(std::prev(m_caches.end()));
            return nullptr;
        }
        return kept.get();
    }
    void release(KeptCache* kept) { kept->use.unlock(); }
    // Called outside any transaction of the owner.
    void clear()
    {
        while (!m_caches.empty())
            drop(m_caches.begin());
    }
    void drop(const sqlite3* handle)
    {
        const auto it = std::find_if(m_caches.begin(), m_caches.end(),
            [handle](const std::shared_ptr<KeptCache>& kept) { return kept->cache.handle() == handle; });
        if (it != m_caches.end())
            drop(it);
    }

private:
    using Caches = std::vector<std::shared_ptr<KeptCache>>;

    void dropFinalised()
    {
        for (auto it = m_caches.begin(); it != m_caches.end();)
            it = (*it)->finalised ? drop(it) : it + 1;
    }
    Caches::iterator drop(Caches::iterator it)
    {
        const std::shared_ptr<KeptCache> kept = *it;
        {
            QMutexLocker lock(&kept->use);
            kept->finalise();
        }
        SqlConnections::guardRemoval(kept->name, {});
        return m_caches.erase(it);
    }

    Caches m_caches;
};

thread_local KeptCaches* t_kept = nullptr;

// The values of the new row being saved on this thread, made ahead by the batch's helpers.
thread_local const RowValues* t_insertRow = nullptr;

// A prepared statement on the connection: the batch's own copy while a batch runs on it.
QSqlQuery prepared(const QSqlDatabase& db, const QString& sql)
{
    if (t_statements && t_statements->isOn(db))
        return t_statements->get(sql);
    QSqlQuery q(db);
    q.prepare(sql);
    return q;
}

// The batch's statement on the SQLite handle of db, or null outside a batch on it.
RawStatement* batchStatement(const QSqlDatabase& db, const char* sql)
{
    return t_statements && t_statements->isOn(db) ? t_statements->raw(sql) : nullptr;
}

// Whether the batch on db's handle knows its cue table holds no rows: a new record without
// cues then has none to delete.
bool holdsNoCueRows(const QSqlDatabase& db)
{
    return t_statements && t_statements->isOn(db) && !t_statements->mayHoldCueRows();
}

// Keeps one transaction, and the prepared statements, open while consecutive tracks go to
// the same file.
class SaveTransaction
{
public:
    ~SaveTransaction() { finish(); }
    // keep: the statements may outlive the transaction when the thread keeps them. False
    // when db was removed by another thread before it could be held (look it up again).
    bool use(QSqlDatabase& db, bool keep = false)
    {
        if (m_open && sameConnection(m_db, db))
            return true;
        finish();
        // Held before the transaction starts: another thread removing the connection waits
        // for its end.
        if (keep && t_kept) {
            m_kept = t_kept->hold(db);
            if (!m_kept)
                return false;
            m_db = db;
            m_statements = &m_kept->cache;
        } else {
            m_db = db;
            m_own = std::make_unique<StatementCache>(m_db);
            m_statements = m_own.get();
        }
        m_open = m_db.transaction();
        if (!m_open)
            m_failed = true;
        else
            SqlConnections::checkpointAside(m_db);
        t_statements = m_statements;
        m_marked.clear();
        t_markedStored = m_open ? &m_marked : nullptr;
        return true;
    }
    // False once a transaction of this save failed to commit.
    bool finish()
    {
        t_statements = nullptr;
        if (m_statements)
            m_statements->endTransaction();
        m_statements = nullptr;
        m_own.reset();
        t_markedStored = nullptr;
        if (m_open && !m_db.commit()) {
            m_db.rollback();
            m_failed = true;
            for (Track* track : m_marked)
                track->SetTrackExistsInDatabase(false);
        }
        m_marked.clear();
        m_open = false;
        m_db = QSqlDatabase();
        if (m_kept) {
            t_kept->release(m_kept);
            m_kept = nullptr;
        }
        return !m_failed;
    }

private:
    QSqlDatabase m_db;
    bool m_open = false;
    bool m_failed = false;
    StatementCache* m_statements = nullptr;
    std::vector<Track*> m_marked;
    KeptCache* m_kept = nullptr;
    std::unique_ptr<StatementCache> m_own;
};

constexpr char kInsertTrack[]
    = "INSERT INTO tracks ( album, albumartist,artist, bitrate ,bpm ,max_val_gain ,comment "
      ",composer,coverimage,title,"
      "tracknumber ,drive ,filepath, filename,absolutepath,filetype,key,genre,filesize, length "
      ",rating,filedate,year,"
      "playcount,first_played,last_played , first_seen, tags_read, waveform, danceability, samplerate, stores) "
      "VALUES "
      "(:album ,:albumartist "
      ",:artist,:bitrate,:bpm,:max_val_gain,:comment,:composer,:coverimage,:title,:tracknumber, "
      ":drive,:filepath,:filename,:absolutepath,:filetype,:key,:genre,:filesize , "
      ":length,:rating,:filedate,:year,"
      ":playcount,:first_played,:last_played ,:first_seen, :tags_read, :waveform, :danceability, :samplerate, "
      ":stores) ";

// New rows of the main library, written several to a statement: SQLite starts its program and
// reads and writes the table's AUTOINCREMENT counter once per statement, not once per row. A
// statement that fails writes nothing, and its rows are then written one by one, so each row
// succeeds or fails alone as before.
class InsertGroup
{
public:
    // 30 rows of 32 values stay below the 999 parameters older SQLite builds allow.
    static constexpr size_t kRows = 30;

    // row must stay as it is, and track be held, until the group is written (SaveTracksToDB
    // writes its group before it returns, and its list holds the records).
    void add(const QSqlDatabase& db, Track* track, const RowValues& row)
    {
        if (!m_pending.empty() && !sameConnection(m_db, db))
            flush();
        if (m_pending.empty())
            m_db = db;
        // In the cache by the time the group is bound: a helper made the row on another core.
        prefetchObject(row);
        m_pending.push_back({track, &row});
        if (m_pending.size() == kRows)
            flush();
    }
    void flush()
    {
        if (m_pending.empty())
            return;
        RawStatement* single = batchStatement(m_db, kInsertTrack);
        RawStatement* group = m_pending.size() == kRows && single ? batchStatement(m_db, groupStatement(*single)) : nullptr;
        bool written = false;
        if (group) {
            group->start();
            const int width = single->parameterCount();
            for (size_t r = 0; r < m_pending.size(); ++r)
                group->bindAt(int(r) * width, *m_pending[r].row, *single);
            written = group->exec();
        }
        for (const Pending& pending : m_pending) {
            bool inserted = written;
            if (!written && single) {
                single->start();
                single->bind(*pending.row);
                inserted = single->exec();
            }
            if (inserted)
                markStored(pending.track);
        }
        m_pending.clear();
    }

private:
    struct Pending
    {
        Track* track;
        const RowValues* row;
    };
    // The insert with kRows rows of the single row's columns in order. Plain "?" parameters
    // number themselves one after another; numbered ones would cost the parser a search of
    // all before them each.
    static const char* groupStatement(const RawStatement& single)
    {
        static const std::string sql = [&] {
            const std::string_view insert(kInsertTrack);
            std::string text(insert.substr(0, insert.find("VALUES") + 6));
            const int width = single.parameterCount();
            for (size_t r = 0; r < kRows; ++r) {
                text += r == 0 ? " (" : ", (";
                for (int c = 1; c <= width; ++c)
                    text += c > 1 ? ",?" : "?";
                text += ')';
            }
            return text;
        }();
        return sql.c_str();
    }

    QSqlDatabase m_db;
    std::vector<Pending> m_pending;
};

// The group of the batch being saved on this thread, while one is.
thread_local InsertGroup* t_insertGroup = nullptr;

} // namespace

namespace {

// printf's %.6g of a position, from its six significant digits as an integer, written at
// out: formatting a double costs several times more, and a grid has hundreds of positions.
// Null where the integer does not settle the text (exponent forms, a value next to a
// rounding tie, -0, non-finite values); std::to_chars writes those.
char* sixDigitText(double position, char* out)
{
    if (position == 0.0) {
        if (std::signbit(position))
            return nullptr;
        *out++ = '0';
        return out;
    }
    const double magnitude = std::abs(position);
    if (!(magnitude >= 1e-4 && magnitude < 1e6))
        return nullptr;
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // The decimal exponent, then the six digits: magnitude * 10^(5 - exponent) in [1e5, 1e6).
    int exponent = 5;
    if (magnitude >= 1.0) {
        while (magnitude < kPowers[exponent])
            --exponent;
    } else {
        exponent = -1;
        while (exponent > -4 && magnitude * kPowers[-exponent] < 1.0)
            --exponent;
    }
    double scaled = magnitude * kPowers[5 - exponent];
    if (scaled >= 1e6 && exponent < 5)
        scaled = magnitude * kPowers[5 - ++exponent];
    else if (scaled < 1e5 && exponent > -4)
        scaled = magnitude * kPowers[5 - --exponent];
    if (scaled >= 1e6 || scaled < 1e5)
        return nullptr;
    const double floor = std::floor(scaled);
    const double fraction = scaled - floor;
    if (std::abs(fraction - 0.5) < 1e-6)
        return nullptr;
    quint32 kept = quint32(floor) + (fraction > 0.5 ? 1 : 0);
    if (kept == 1000000) {
        kept = 100000;
        ++exponent;
        if (exponent >= 6)
            return nullptr;
    }
    char digits[6];
    for (int i = 5; i >= 0; --i) {
        digits[i] = char('0' + kept % 10);
        kept /= 10;
    }
    int count = 6;
    while (count > 0 && digits[count - 1] == '0' && count > exponent + 1)
        --count;
    if (position < 0)
        *out++ = '-';
    if (exponent >= 0) {
        std::memcpy(out, digits, size_t(exponent + 1));
        out += exponent + 1;
        if (count > exponent + 1) {
            *out++ = '.';
            std::memcpy(out, digits + exponent + 1, size_t(count - exponent - 1));
            out += count - exponent - 1;
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        for (int zero = 0; zero < -exponent - 1; ++zero)
            *out++ = '0';
        std::memcpy(out, digits, size_t(count));
        out += count;
    }
    return out;
}

} // namespace

QString FPlaylistDatabase::beatPositionText(const QList<std::pair<double, double>>& beats)
{
    QList<double> positions;
    positions.reserve(beats.size());
    for (const auto& beat : beats)
        positions.append(beat.first);
    return beatPositionText(positions);
}

QString FPlaylistDatabase::beatPositionText(const QList<double>& positions)
{
    // printf's %.6g, written straight into one buffer: no number takes more than 24 bytes
    // with its comma.
    constexpr qsizetype kMaxNumberBytes = 24;
    QByteArray text(positions.size() * kMaxNumberBytes, Qt::Uninitialized);
    char* const begin = text.data();
    char* out = begin;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        if (i > 0)
            *out++ = ',';
        if (char* end = sixDigitText(positions[i], out)) {
            out = end;
            continue;
        }
        out = std::to_chars(out, out + kMaxNumberBytes - 1, positions[i], std::chars_format::general, 6).ptr;
    }
    return QString::fromLatin1(begin, out - begin);
}

QSqlDatabase FPlaylistDatabase::trackDatabase(const QString& absolutePath)
{
    // A path on no removable volume is always the main library's: no look for a volume's file.
    if (driveFolderOf(absolutePath).isEmpty())
        return MainDatabase();
    QSqlDatabase db = getDbByPath(absolutePath, false, true);
    if (db.isValid() && db.isOpen())
        return db;
    return getDbByPath(databaseFolder(), true, true);
}

void FPlaylistDatabase::SaveTrackToDB(TrackPtr track)
{
    SaveTracksToDB({track});
}

namespace {

// A batch's records and the places their values are prepared in. The save thread keeps the
// last one for its next batch: a track row's values fill a place of their own (RowValues), and
// a thousand new places a batch would cost page faults as they are made and frees afterwards.
struct PreparedBatch
{
    // What the batch's loop asks of a record, read where its values are made.
    struct Item
    {
        QString path;
        bool present = false;
        bool xml = false;
        // A streaming service's path (BEATPORT://, SOUNDCLOUD://, TIDAL://).
        bool streaming = false;
        // Its rows go to the main library, not to a drive's.
        bool mainLibrary = false;
    };

    TrackList tracks;
    std::vector<Item> items;
    std::vector<RowValues> rows;

    // Places for tracks: the kept ones, or new ones.
    static std::shared_ptr<PreparedBatch> take(const TrackList& tracks)
    {
        std::shared_ptr<PreparedBatch> batch = std::exchange(t_kept, nullptr);
        if (!batch)
            batch = std::make_shared<PreparedBatch>();
        const size_t count = size_t(tracks.size());
        batch->tracks = tracks;
        batch->items.assign(count, Item());
        for (size_t i = 0; i < std::min(count, batch->rows.size()); ++i)
            batch->rows[i].clear();
        if (batch->rows.size() < count)
            batch->rows.resize(count);
        return batch;
    }
    // Keeps a written batch's places for the next batch when nothing else holds them (a helper
    // still preparing an item holds its batch, which then goes with it) and they are no more
    // than a save thread's batch (a transaction's worth). Its records are let go at once.
    static void keep(std::shared_ptr<PreparedBatch> batch)
    {
        if (batch.use_count() != 1 || batch->rows.size() > kKeptRows)
            return;
        // What the last helper wrote before it let go is seen from here on.
        std::atomic_thread_fence(std::memory_order_acquire);
        batch->tracks = TrackList();
        t_kept = std::move(batch);
    }

private:
    static constexpr size_t kKeptRows = 1000;
    static thread_local std::shared_ptr<PreparedBatch> t_kept;
};

thread_local std::shared_ptr<PreparedBatch> PreparedBatch::t_kept;

} // namespace

bool FPlaylistDatabase::SaveTracksToDB(const TrackList& tracks)
{
    SaveTransaction transaction;
    QList<QSqlDatabase> removableHandles;
    // Most rows of a batch go to the main library: its connection is looked up once. Its
    // statements may be kept unless the library itself lies on a volume, whose handles close
    // after each use.
    QSqlDatabase mainDb;
    bool keepMain = false;
    // Whether each record's file is there, asked on helpers while this thread writes: every
    // answer is a system call that waits on the file system, and a batch asks thousands. The
    // values of the new rows for the main library are made there too, so this thread only
    // binds and writes them. Each record is prepared right before its turn, in this batch, in
    // places a helper still preparing one after the batch holds on to (see PreparedAhead).
    std::shared_ptr<PreparedBatch> prepared = PreparedBatch::take(tracks);
    const auto prepare = [this](const TrackList& list, size_t i, PreparedBatch::Item& item, RowValues& row) {
        const TrackPtr& track = list[qsizetype(i)];
        if (!track)
            return;
        item.path = track->getTag(ColAbsolutePath);
        item.xml = track->getTag(ColFileType).compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
        item.mainLibrary = driveFolderOf(item.path).isEmpty();
        const QString& path = item.path;
        item.streaming = FPlaylistDatabase::isStreamingPath(path);
        if (track->m_removed || path.isEmpty() || item.streaming)
            return;
        QString newPath;
        {
            QMutexLocker lock(&track->m_mutex);
            newPath = track->m_newAbsolutePath;
        }
        item.present = QFileInfo::exists(path) || (!newPath.isEmpty() && QFileInfo::exists(newPath));
        if (!item.present || track->IsTrackInDB() || !item.mainLibrary)
            return;
        bindInsertColumns(
            [&row](const char* placeholder, const QVariant& value) { row.add(placeholder, value); },
            track, false);
    };
    // The copies this thread made of items a helper had in hand: kept until the batch is
    // written, as the group holds its rows by address.
    std::deque<std::pair<PreparedBatch::Item, RowValues>> ownCopies;
    std::optional<PreparedAhead> ahead;
    ahead.emplace(size_t(tracks.size()), [prepare, prepared](size_t i) {
        prepare(prepared->tracks, i, prepared->items[i], prepared->rows[i]);
    });
    // New rows wait in the group while only new rows come; anything else writes them first,
    // so every write keeps its place in the batch.
    InsertGroup group;
    t_insertGroup = &group;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        // The next record's lines, and the start of its row, asked for while this one is
        // written: other threads touched them last, and the loop reads the record's flags, its
        // lock and its grid and cues, and whether the row is empty.
        if (i + 1 < tracks.size()) {
            if (const Track* next = tracks[i + 1].get())
                prefetchObject(*next);
            __builtin_prefetch(&prepared->rows[size_t(i) + 1]);
        }
        const PreparedBatch::Item* item = &prepared->items[size_t(i)];
        RowValues* newRow = &prepared->rows[size_t(i)];
        if (!ahead->take(size_t(i))) {
            auto& copy = ownCopies.emplace_back(PreparedBatch::Item(), RowValues());
            prepare(tracks, size_t(i), copy.first, copy.second);
            item = &copy.first;
            newRow = &copy.second;
        }
        const TrackPtr& track = tracks[i];
        if (!track)
            continue;
        if (newRow->empty() || track->m_removed || track->IsTrackInDB())
            group.flush();
        const QString& path = item->path;
        if (path.isEmpty() || item->xml)
            continue;
        if (track->m_removed) {
            if (!track->IsTrackInDB())
                continue;
            QSqlDatabase db = trackDatabase(path);
            transaction.use(db);
            UpdateDBTracksTags(db, track, QString());
            if (IsPathOnRemovableDrive(SqlConnections::fileOf(db)))
                removableHandles << db;
            continue;
        }
        if (item->streaming) {
            if (path.startsWith(QLatin1String("SOUNDCLOUD://")))
                track->setSoundcloudPaths(path);
            else if (path.startsWith(QLatin1String("TIDAL://")))
                track->setTidalPaths(path);
            else
                track->setBeatportPaths(path);
            track->setTag(ColFileSize, QString());
            QDateTime fileDate;
            {
                QMutexLocker lock(&track->m_mutex);
                fileDate = std::as_const(track->m_dates)[ColFileDate];
            }
            track->setTag(ColFileDate, getStringFromDateTime(fileDate));
        } else if (!item->present) {
            continue;
        }
        if (item->mainLibrary) {
            // A library switch removes the old main connection; the batch goes on in the new
            // library rather than failing on a handle that is gone.
            for (int lookUps = 0;; ++lookUps) {
                if (lookUps > 0 || !mainDb.isValid()) {
                    mainDb = MainDatabase();
                    keepMain = !IsPathOnRemovableDrive(SqlConnections::fileOf(mainDb));
                }
                // A handle that will not hold (it failed to open) is used without keeping.
                if (transaction.use(mainDb, keepMain && lookUps < 2))
                    break;
            }
            t_insertRow = newRow->empty() ? nullptr : newRow;
            saveTrackRows(mainDb, track, false);
            t_insertRow = nullptr;
            continue;
        }
        QSqlDatabase db = trackDatabase(path);
        transaction.use(db);
        saveTrackRows(db, track, IsPathOnRemovableDrive(path));
        if (IsPathOnRemovableDrive(SqlConnections::fileOf(db)))
            removableHandles << db;
    }
    group.flush();
    t_insertGroup = nullptr;
    const bool committed = transaction.finish();
    for (QSqlDatabase& db : removableHandles)
        db.close();
    ahead.reset();
    PreparedBatch::keep(std::move(prepared));
    return committed;
}

void FPlaylistDatabase::reportSaveFailure()
{
    sendFileNotice(dj::DJERROR_FILE,
        tr("The library %1 could not be saved; changes stay in memory and are saved again with the next change.")
            .arg(mainDatabaseFile()),
        81);
}

void FPlaylistDatabase::saveTrackRows(const QSqlDatabase& db, const TrackPtr& track, bool removable)
{
    // A new record without grid or cues has no grid row to write, nor cue rows to delete while
    // the cue table holds none: one look under its lock tells, for most files an import saves.
    if (track->IsTrackInDB() || track->hasGridOrCues()) {
        FillBeatsTable(db, track);
        FillCuesTable(db, track);
    } else if (!holdsNoCueRows(db)) {
        FillCuesTable(db, track);
    }
    if (track->IsTrackInDB()) {
        UpdateDBTracksTags(db, track, QString());
        return;
    }
    // A batch (an import's thousands of new rows) binds straight on the SQLite handle, with
    // the values made ahead when the batch has them, several rows to a statement.
    RawStatement* raw = batchStatement(db, kInsertTrack);
    if (raw && t_insertRow && t_insertGroup) {
        t_insertGroup->add(db, track.get(), *t_insertRow);
        return;
    }
    bool inserted = false;
    if (raw) {
        raw->start();
        if (t_insertRow) {
            raw->bind(*t_insertRow);
        } else {
            bindInsertColumns(
                [raw](const char* placeholder, const QVariant& value) { raw->bind(placeholder, value); }, track,
                removable);
        }
        inserted = raw->exec();
    } else {
        QSqlQuery q = prepared(db, QLatin1String(kInsertTrack));
        bindInsertColumns(
            [&q](const char* placeholder, const QVariant& value) { q.bindValue(QLatin1String(placeholder), value); },
            track, removable);
        inserted = q.exec();
    }
    if (inserted)
        markStored(track.get());
}

void FPlaylistDatabase::bindInsertColumns(const BindValue& bind, const TrackPtr& track, bool removable)
{
    QString firstSeen;
    {
        QMutexLocker lock(&track->m_mutex);
        firstSeen = track->m_dates.storedText(ColFirstSeen);
    }
    bindSharedColumns(bind, track, removable);
    bind(":coverimage", track->coverimage_2_db(removable));
    bind(":absolutepath", track->absolutepath_2_db(removable));
    bind(":filetype", tagText(track, ColFileType));
    bind(":filesize", tagText(track, ColFileSize));
    bind(":rating", tagText(track, ColRating));
    bind(":playcount", tagText(track, ColPlayCount));
    bind(":first_seen", dateValue(firstSeen));
}

void FPlaylistDatabase::bindSharedColumns(const BindValue& bind, const TrackPtr& track, bool removable)
{
    static constexpr std::pair<const char*, Column> kTexts[] = {{":album", ColAlbum},
        {":albumartist", ColAlbumArtist}, {":artist", ColArtist}, {":bitrate", ColBitrate}, {":comment", ColComment},
        {":composer", ColComposer}, {":title", ColTitle}, {":tracknumber", ColTrackNumber},
        {":filename", ColFileName}, {":key", ColKey}, {":genre", ColGenre}, {":length", ColLength},
        {":year", ColYear}, {":samplerate", ColSampleRate}};
    std::array<QString, std::size(kTexts)> texts;
    QString fileDate, firstPlayed, lastPlayed;
    QByteArray waveform;
    {
        // One lock for every text of the row.
        QMutexLocker lock(&track->m_mutex);
        for (size_t i = 0; i < std::size(kTexts); ++i) {
            const QString& text = std::as_const(track->m_tags)[kTexts[i].second];
            texts[i] = text.isNull() ? QStringLiteral("") : text;
        }
        const TrackDates& dates = track->m_dates;
        fileDate = dates.storedText(ColFileDate);
        firstPlayed = dates.storedText(ColFirstPlayed);
        lastPlayed = dates.storedText(ColLastPlayed);
        waveform = waveformBytes(track->m_waveform);
    }
    for (size_t i = 0; i < std::size(kTexts); ++i)
        bind(kTexts[i].first, texts[i]);
    bind(":filedate", dateValue(fileDate));
    bind(":first_played", dateValue(firstPlayed));
    bind(":last_played", dateValue(lastPlayed));
    bind(":waveform", waveform);
    bind(":bpm", track->getFloatBpm());
    bind(":max_val_gain", track->m_maxValGain.load());
    bind(":tags_read", track->m_tagsRead.load() ? 1 : 0);
    bind(":danceability", track->getDanceability());
    bind(":stores", getStores(track));
    bind(":drive", track->drive_2_db(removable));
    bind(":filepath", track->filepath_2_db(removable));
}

void FPlaylistDatabase::FillBeatsTable(const QSqlDatabase& db, const TrackPtr& track)
{
    // A record without a grid (every new file an import saves) has nothing to write: that is
    // told under the record's own lock, without the analysis lock, whose cache line holds the
    // track map's lock too, which other threads take while they add records. A grid set
    // meanwhile is written by the save its change queues, as if this save had come a moment
    // earlier.
    if (track->beatCount() == 0)
        return;
    QString positions;
    bool empty = true;
    {
        QMutexLocker lock(&m_analysisMutex);
        const QList<double> beats = track->getBeatPositions();
        empty = beats.isEmpty();
        positions = beatPositionText(beats);
    }
    if (empty)
        return;
    const QString trackId = track->absolutepath_2_db(IsPathOnRemovableDrive(track->getTag(ColAbsolutePath)));

    const auto bindCommon = [&](QSqlQuery& q) {
        q.bindValue(QStringLiteral(":trackId"), trackId);
        q.bindValue(QStringLiteral(":downbeat"), track->getDownbeat());
        q.bindValue(QStringLiteral(":grid"), int(track->getMode()));
        q.bindValue(QStringLiteral(":auftakt"), LibraryServices::beatTrackerVersion());
    };
    // One statement through the unique index on trackId: a new grid is inserted with its
    // time signature, a stored one gets new positions, downbeat, mode and version, and an
    // unchanged one is not rewritten.
    QSqlQuery upsert = prepared(db,
        QStringLiteral(
            "INSERT INTO trackBeats (trackId, beatpos, timesignature, downbeat, grid, auftakt) VALUES ( :trackId, "
            ":beatPos, :timesignature, :downbeat, :grid, :auftakt) ON CONFLICT(trackId) DO UPDATE SET "
            "beatpos=excluded.beatpos, downbeat=excluded.downbeat, grid=excluded.grid, auftakt=excluded.auftakt WHERE "
            "beatpos IS NOT excluded.beatpos OR downbeat IS NOT excluded.downbeat OR grid IS NOT excluded.grid OR "
            "auftakt IS NOT excluded.auftakt"));
    upsert.bindValue(QStringLiteral(":beatPos"), positions);
    upsert.bindValue(QStringLiteral(":timesignature"), track->m_timeSignature.load());
    bindCommon(upsert);
    if (upsert.exec())
        return;

    // A file without the unique index: look the row up first.
    QSqlQuery find = prepared(db, QStringLiteral("SELECT trackId FROM trackBeats WHERE trackId=:trackId"));
    find.bindValue(QStringLiteral(":trackId"), trackId);
    const bool exists = find.exec() && find.next();
    find.finish();

    QSqlQuery q(db);
    if (exists) {
        q.prepare(QStringLiteral("UPDATE trackBeats SET beatpos=:beatpos, downbeat=:downbeat, grid=:grid, "
                                 "auftakt=:auftakt WHERE trackId=:trackId"));
        q.bindValue(QStringLiteral(":beatpos"), positions);
    } else {
        q.prepare(QStringLiteral("INSERT INTO trackBeats (trackId, beatpos, timesignature, downbeat, grid, auftakt) "
                                 "VALUES ( :trackId, :beatPos, :timesignature, :downbeat, :grid, :auftakt)"));
        q.bindValue(QStringLiteral(":beatPos"), positions);
        q.bindValue(QStringLiteral(":timesignature"), track->m_timeSignature.load());
    }
    bindCommon(q);
    q.exec();
}

void FPlaylistDatabase::FillCuesTable(const QSqlDatabase& db, const TrackPtr& track)
{
    const QMap<int, dj::AudioCue> cues = track->getTrackCuePoints();
    if (cues.isEmpty() && !track->IsTrackInDB() && holdsNoCueRows(db))
        return;
    const QString path = track->getTag(ColAbsolutePath);
    const QString trackId = track->absolutepath_2_db(IsPathOnRemovableDrive(path));
    if (cues.isEmpty()) {
        static constexpr char kDelete[] = "DELETE FROM trackCues WHERE trackId=:trackId";
        if (RawStatement* raw = batchStatement(db, kDelete)) {
            raw->start();
            raw->bind(":trackId", trackId);
            raw->exec();
            return;
        }
        QSqlQuery q = prepared(db, QLatin1String(kDelete));
        q.bindValue(QStringLiteral(":trackId"), trackId);
        q.exec();
        return;
    }
    // The track's rows are read once and brought in line with its cue map: rows of cues
    // it no longer has go, changed cues are updated, new ones inserted.
    std::optional<QList<dj::AudioCue>> stored = storedCues(db, trackId, path);
    for (auto it = cues.cbegin(); it != cues.cend(); ++it) {
        const bool found = stored && syncCueRow(db, trackId, *stored, cues, it.value());
        if (stored) {
            // Rows of dropped cues went with the first check.
            stored->removeIf([&cues](const dj::AudioCue& row) { return !cues.contains(row.number); });
        }
        if (found)
            continue;
        QSqlQuery q = prepared(db,
            QStringLiteral("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos, loopLength, cueColor, "
                           "isSavedLoop) VALUES (:trackId, :cuename, :cuenumber, :cuepos, :cueloop, :cueColor, "
                           ":isSavedLoop)"));
        q.bindValue(QStringLiteral(":trackId"), trackId);
        q.bindValue(QStringLiteral(":cuenumber"), it.key());
        bindCueValues(q, it.value());
        q.exec();
    }
}

std::optional<QList<dj::AudioCue>> FPlaylistDatabase::storedCues(
    QSqlDatabase db, const QString& trackId, const QString& path)
{
    QSqlQuery rows = prepared(db,
        QStringLiteral("SELECT cuename, cuenumber, cuepos, loopLength, cueColor, isSavedLoop  FROM trackCues "
                       "WHERE trackId=:trackId"));
    rows.bindValue(QStringLiteral(":trackId"), trackId);
    if (!rows.exec())
        return std::nullopt;
    QList<dj::AudioCue> stored;
    while (rows.next()) {
        dj::AudioCue row;
        row.path = path;
        row.name = rows.value(0).toString();
        row.number = rows.value(1).toInt();
        row.position = rows.value(2).toDouble();
        row.loopLength = rows.value(3).toFloat();
        row.color = rows.value(4).toInt();
        row.savedLoop = rows.value(5).toBool();
        stored << row;
    }
    rows.finish();
    return stored;
}

bool FPlaylistDatabase::syncCueRow(QSqlDatabase db, const QString& trackId, QList<dj::AudioCue> stored,
    const QMap<int, dj::AudioCue>& current, const dj::AudioCue& cue)
{
    bool found = false;
    for (const dj::AudioCue& row : stored) {
        if (row.number == cue.number) {
            found = true;
            if (row == cue)
                continue;
            QSqlQuery q = prepared(db,
                QStringLiteral("UPDATE trackCues SET cuename=:cuename, cuepos=:cuepos, loopLength=:cueloop, "
                               "cueColor=:cueColor, isSavedLoop=:isSavedLoop WHERE trackId=:trackId AND "
                               "cuenumber=:cuenumber"));
            bindCueValues(q, cue);
            q.bindValue(QStringLiteral(":trackId"), trackId);
            q.bindValue(QStringLiteral(":cuenumber"), cue.number);
            q.exec();
        } else if (!current.contains(row.number)) {
            QSqlQuery q
                = prepared(db, QStringLiteral("DELETE FROM trackCues WHERE trackId=:trackId AND cuenumber=:cuenumber"));
            q.bindValue(QStringLiteral(":trackId"), trackId);
            q.bindValue(QStringLiteral(":cuenumber"), row.number);
            q.exec();
        }
    }
    return found;
}

bool FPlaylistDatabase::CheckCueTableForTrack(QSqlDatabase db, TrackPtr track, dj::AudioCue cue)
{
    const QString path = track->getTag(ColAbsolutePath);
    const QString trackId = track->absolutepath_2_db(IsPathOnRemovableDrive(path));
    const std::optional<QList<dj::AudioCue>> stored = storedCues(db, trackId, path);
    return stored && syncCueRow(db, trackId, *stored, track->getTrackCuePoints(), cue);
}

void FPlaylistDatabase::UpdateDBTracksTags(QSqlDatabase db, TrackPtr track, QString unused)
{
    Q_UNUSED(unused);
    const QString path = track->getTag(ColAbsolutePath);
    const bool removable = IsPathOnRemovableDrive(path);
    const QString stored = track->absolutepath_2_db(removable);
    const auto deleteRows = [&db](const QString& id) {
        for (const char* statement : {"DELETE FROM trackCues  WHERE trackId = :absolutepath",
                 "DELETE FROM trackBeats  WHERE trackId = :absolutepath",
                 "DELETE FROM tracks  WHERE absolutepath = :absolutepath"}) {
            QSqlQuery q = prepared(db, QLatin1String(statement));
            q.bindValue(QStringLiteral(":absolutepath"), id);
            q.exec();
        }
    };
    if (track->m_removed) {
        deleteRows(stored);
        return;
    }

    QString newPath;
    {
        QMutexLocker lock(&track->m_mutex);
        newPath = track->m_newAbsolutePath;
    }
    // A moved track keeps the stored form on a removable drive, so the next save finds it.
    QString newStored = newPath;
    if (!newPath.isEmpty()) {
        const QString folder = driveFolderOf(newPath);
        if (!folder.isEmpty())
            newStored = u'#' + newPath.mid(folder.size());
        deleteRows(newStored);
    }

    const bool writeFile = track->getTag(ColFileType).toLower() != QLatin1String("xml")
        && track->getTag(ColDrive) != QLatin1String("ONLINE") && (track->CheckIsAnalyzed() || track->m_modified);
    if (writeFile) {
        const QString file = newPath.isEmpty() ? path : newPath;
        QList<QString> tags(kColumnCount);
        for (Column column : {ColTitle, ColArtist, ColGenre, ColAlbum, ColComment, ColComposer, ColAlbumArtist,
                 ColTrackNumber, ColAbsolutePath, ColRating, ColYear})
            tags[column] = track->getTag(column);
        tags[ColBpm] = numberText(track->getFloatBpm());
        const QList<std::pair<double, double>> beats = track->getBeats();
        QList<unsigned char> waveform;
        {
            QMutexLocker lock(&track->m_mutex);
            waveform = track->m_waveform;
        }
        const int result = LibraryServices::writeTags(file, tags, waveform, track->getFloatBpm(), track->getKey(),
            track->getTrackCuePoints(), beats.isEmpty() ? 0.0 : beats.first().first, track->m_maxValGain.load(),
            track->getDanceability());
        const QFileInfo info(file);
        {
            QMutexLocker lock(&track->m_mutex);
            track->m_dates[ColFileDate] = info.lastModified();
            // The tags change the file's length: the record follows the file it wrote, so
            // that relocation and exports know the file by its size as it now stands. Not an
            // edit of the track: nothing more to write.
            if (result == TrackTagWriter::kWritten && info.isFile()) {
                QString bytes = QString::number(info.size());
                if (track->m_tags[ColFileSize] != bytes) {
                    track->tagsChanged(ColFileSize);
                    track->m_tags.slot(ColFileSize) = std::move(bytes);
                }
            }
        }
        // With "write tags" off nothing was to be written, so a read-only file is no news.
        if (!info.isWritable()) {
            if (dj::global_settings.browser.get().writeTags)
                sendFileNotice(dj::DJERROR_FILE, tr("File %1 is not writable").arg(file), 81);
        }
        else if (result == TrackTagWriter::kWritten)
            sendFileNotice(dj::DJERROR_NOTICE, tr("Saved %1").arg(file), dj::DJERROR_PASSING_NOTICE_PRIORITY);
        else if (const QString why = tagWriteFailure(result, file); !why.isEmpty())
            sendFileNotice(dj::DJERROR_FILE, why, 81);
    }

    QSqlQuery q = prepared(db,
        QStringLiteral(
            "UPDATE tracks SET bitrate = :bitrate,samplerate = :samplerate,album=:album, albumartist=:albumartist, "
            "artist=:artist, comment=:comment, composer=:composer, title=:title, tracknumber=:tracknumber, "
            "filename=:filename, filesize=:filesize, genre=:genre, rating = :rating, playcount = :playcount, length = :length, "
            "first_played = "
            ":first_played, last_played = :last_played, bpm = :bpm, key = :key, filedate = :filedate, tags_read = "
            ":tags_read, drive=:drive,filepath=:filepath,absolutepath=:newabsolutepath, max_val_gain=:max_val_gain, "
            "year=:year, waveform=:waveform, danceability=:danceability, coverimage=:coverimage, stores=:stores WHERE "
            "absolutepath=:absolutepath"));
    bindSharedColumns([&q](const char* placeholder, const QVariant& value) {
        q.bindValue(QLatin1String(placeholder), value);
    }, track, removable);
    bool ratingOk = false;
    const int rating = track->getTag(ColRating).toInt(&ratingOk, 10);
    q.bindValue(QStringLiteral(":rating"), ratingOk ? rating : 0);
    q.bindValue(QStringLiteral(":playcount"), track->getPlayCount());
    q.bindValue(QStringLiteral(":filesize"), tagText(track, ColFileSize));
    q.bindValue(QStringLiteral(":newabsolutepath"), newPath.isEmpty() ? stored : newStored);
    q.bindValue(QStringLiteral(":coverimage"), tagText(track, ColCoverImage));
    q.bindValue(QStringLiteral(":absolutepath"), stored);

    if (!newPath.isEmpty()) {
        for (const char* statement : {"UPDATE trackCues SET trackId=:newTrackId WHERE trackId=:trackId",
                 "UPDATE trackBeats SET trackId=:newTrackId WHERE trackId=:trackId"}) {
            QSqlQuery move = prepared(db, QLatin1String(statement));
            move.bindValue(QStringLiteral(":newTrackId"), newStored);
            move.bindValue(QStringLiteral(":trackId"), stored);
            move.exec();
        }
    }
    q.exec();
    if (!newPath.isEmpty()) {
        {
            QMutexLocker lock(&track->m_mutex);
            track->setTag(ColAbsolutePath, newPath);
            track->m_newAbsolutePath.clear();
        }
        // The record was found under its new path since the rename; the old key goes now.
        QMutexLocker lock(&m_allTracksMutex);
        const auto old = m_allTracks.constFind(path);
        if (old != m_allTracks.cend() && old.value() == track)
            m_allTracks.remove(path);
        m_allTracks.insert(newPath, track);
        m_allTracksGeneration.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        replacePlaylistEntries(path, newPath);
    }
}

void FPlaylistDatabase::mediaTexts(
    const dj::AudioMediaInfo& info, const QFileInfo& file, std::array<QString, kColumnCount>& texts)
{
    texts[ColArtist] = info.artist;
    texts[ColTitle] = info.title.isEmpty() ? file.completeBaseName() : info.title;
    texts[ColAlbum] = info.album;
    texts[ColGenre] = info.genre;
    texts[ColYear] = info.year;
    texts[ColComment] = info.comment;
    texts[ColTrackNumber] = info.trackNumber;
    texts[ColComposer] = info.composer;
    texts[ColAlbumArtist] = info.albumArtist;
    texts[ColBpm] = numberText(info.bpm);
    texts[ColLength] = numberText(info.length);
    texts[ColSampleRate] = numberText(info.sampleRate);
    texts[ColBitrate] = numberText(info.bitrate);
    texts[ColRating] = QString::number(info.rating);
}

void FPlaylistDatabase::setTags(TrackPtr track, const dj::AudioMediaInfo& info, const QFileInfo& file)
{
    std::array<QString, kColumnCount> texts;
    mediaTexts(info, file, texts);
    for (Column column : kMediaColumns)
        track->setTag(column, std::move(texts[column]));
    track->setDanceability(info.danceability);
}

int FPlaylistDatabase::getTrackId(TrackPtr track)
{
    QSqlQuery q(MainDatabase());
    q.prepare(QStringLiteral("SELECT id FROM tracks WHERE title=:title"));
    q.bindValue(QStringLiteral(":title"), tagText(track, ColTitle));
    if (!q.exec() || !q.next())
        return -1;
    bool ok = false;
    const int id = q.value(0).toString().toInt(&ok, 10);
    return ok ? id : 0;
}

int FPlaylistDatabase::getTrackId(const QFileInfo& file)
{
    QDateTime fileTime;
    for (const QDateTime& candidate : {file.birthTime(), file.metadataChangeTime(), file.lastModified()}) {
        if (candidate.isValid()) {
            fileTime = candidate;
            break;
        }
    }
    if (!fileTime.isValid())
        return -1;
    QSqlQuery q(MainDatabase());
    q.prepare(QStringLiteral("SELECT id, filedate FROM tracks WHERE filepath=:filepath AND filename=:filename"));
    q.bindValue(QStringLiteral(":filepath"), dj::toUniversalSeparators(file.absolutePath()));
    q.bindValue(QStringLiteral(":filename"), file.fileName());
    if (!q.exec())
        return -1;
    while (q.next()) {
        const QDateTime stored = getDateTimeFromString(q.value(1).toString());
        if (stored.isValid() && stored.toSecsSinceEpoch() <= fileTime.toSecsSinceEpoch())
            return q.value(0).toInt();
    }
    return -1;
}

int FPlaylistDatabase::updateFileEntry(const QFileInfo& file, QDateTime unused)
{
    Q_UNUSED(unused);
    dj::control_value value;
    value.text = file.canonicalFilePath();
    emit send_ui_action(dj::UIActionEnum::get_media_info, 0, value);
    return -1;
}

KeptStatements::KeptStatements()
{
    t_kept = new KeptCaches;
    SqlConnections::setThreadClosingHook([](sqlite3* handle) {
        if (t_kept)
            t_kept->drop(handle);
    });
}

KeptStatements::~KeptStatements()
{
    SqlConnections::setThreadClosingHook(nullptr);
    delete t_kept;
    t_kept = nullptr;
}

void KeptStatements::release()
{
    if (t_kept)
        t_kept->clear();
}

} // namespace dj::dbase
