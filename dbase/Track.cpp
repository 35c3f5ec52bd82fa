/*
 * Keeps one track's column texts, dates, beat grid and cues in compact form and turns them into
 * the types callers ask for. Texts sit packed in TagTexts, dates in TrackDates may stay raw
 * numbers until read, and a grid is stored as coded bytes or, when these cannot give it back
 * exactly, as plain lists. Numbers parsed from texts are cached against a version that changes
 * with the texts. Methods ending in Locked expect the caller to hold m_mutex, except in a
 * constructor, where no other thread has the record yet. Flags such as the sample mark are
 * atomics.
 */
#include "dbase/Track.h"

#include "core/SamplePackDescription.h"

#include "core/ConstantsTables.h"
#include "core/ValueHelpers.h"
#include "core/paths.h"
#include "platform/system/VolumeProvider.h"

#include <QDir>
#include <QFile>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace dj::dbase {

namespace {

const QString kOnline = QStringLiteral("ONLINE");

using FileStamp = Track::FileStamp;

// The texts of the columns a file gives its record, for the file's absolute folder and its
// drive; the icon is left to the caller.
constexpr Column kFileColumns[]
    = {ColDrive, ColFilePath, ColFileName, ColAbsolutePath, ColTitle, ColFileType, ColFileSize, ColPlayCount};

void fileTexts(const QFileInfo& file, const FileStamp& stamp, const QString& folder, const QString& drive,
    std::array<QString, kColumnCount>& texts)
{
    texts[ColDrive] = drive;
    texts[ColFilePath] = dj::toUniversalSeparators(folder);
    texts[ColFileName] = file.fileName();
    texts[ColAbsolutePath] = dj::toUniversalSeparators(file.absoluteFilePath());
    texts[ColTitle] = file.completeBaseName();
    texts[ColFileType] = file.suffix();
    texts[ColFileSize] = QString::number(stamp.bytes);
    texts[ColPlayCount] = QStringLiteral("0");
}

bool isPackType(const QString& type)
{
    return type.compare(QLatin1String("djs"), Qt::CaseInsensitive) == 0
        || type.compare(QLatin1String("djz"), Qt::CaseInsensitive) == 0;
}

} // namespace

// QFileInfo gives the time only as a local date-time, which asks the C library for the zone
// rules (a lock and a file check) per file.
FileStamp Track::stampOf(const QFileInfo& file)
{
    FileStamp stamp;
    const QString path = file.absoluteFilePath();
    struct stat status;
    // Qt resource paths (":/...") are not on the disk: QFileInfo answers for them.
    if (path.startsWith(u':')) {
        // The date stays unset and resource is set instead, which tells setFileDatesLocked to ask
        // QFileInfo for it.
        stamp.bytes = file.size();
        stamp.resource = true;
        return stamp;
    }
    // A file that is not there has no size and no date, as QFileInfo would say after asking
    // the system again: an import of a collection whose files are absent asks once per track.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return stamp;
    stamp.bytes = qint64(status.st_size);
    stamp.modifiedMsecs = qint64(status.st_mtim.tv_sec) * 1000 + qint64(status.st_mtim.tv_nsec) / 1000000;
    return stamp;
}

namespace {

// A base-10 int that fits 32 bits, or nothing.
std::optional<int> parseInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Beat grids in whole microseconds: per beat, the change of the distance to the beat before
// (the first counts from 0), zigzag-coded in 7-bit groups.

void appendCode(std::string& code, qint64 value)
{
    // The shift by 63 yields 0 or all ones, so small changes of either sign get small codes: 3
    // becomes 6 and -3 becomes 5. Each byte carries seven bits, lowest group first, with the top
    // bit set while more follow: 150 becomes 300, written as 0xAC 0x02.
    quint64 zigzag = (quint64(value) << 1) ^ quint64(value >> 63);
    while (zigzag >= 0x80) {
        code.push_back(char(zigzag | 0x80));
        zigzag >>= 7;
    }
    code.push_back(char(zigzag));
}

// Collects a grid number by number for setBeats. An even tempo costs little: beats at 0.5, 1.0 and
// 1.5 s have distances of 500000 each, so the changes are 500000, 0 and 0 and take 3, 1 and 1
// bytes. decodeBeats undoes it, and encodeBeatTextAt writes the same format inline, so the three
// must change together.
class BeatEncoder
{
public:
    void add(qint64 micro)
    {
        const qint64 delta = micro - m_previous;
        appendCode(m_code, delta - m_previousDelta);
        m_previous = micro;
        m_previousDelta = delta;
        ++m_count;
    }
    std::string_view code() const { return m_code; }
    qsizetype count() const { return m_count; }

private:
    std::string m_code;
    qint64 m_previous = 0;
    qint64 m_previousDelta = 0;
    qsizetype m_count = 0;
};

// Most places a grid's code counts in: 10^9 is exact and keeps positions up to
// 9,007,199 seconds below 2^53.
constexpr int kMostDecimals = 9;
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr qint64 kExactBelow = qint64(1) << 53;

// Runs the encoder backwards: each code is a change of distance, added to the running distance,
// which is added to the running position. The BeatCode passed in must have decimals of 0 to 9, the
// range of kPowersOfTen, and an offset and size that lie inside its block. Without a block nothing
// is visited.
template<typename Visit> void decodeBeats(const Track::BeatCode& code, Visit visit)
{
    if (!code.block)
        return;
    const double scale = kPowersOfTen[code.decimals];
    const unsigned char* byte = code.block->data() + code.offset;
    const unsigned char* end = byte + code.size;
    qint64 previous = 0;
    qint64 previousDelta = 0;
    while (byte < end) {
        quint64 zigzag = 0;
        int shift = 0;
        while (byte < end) {
            const unsigned char b = *byte++;
            zigzag |= quint64(b & 0x7f) << shift;
            shift += 7;
            if (!(b & 0x80))
                break;
        }
        // Undoes the zigzag: the low bit chooses between 0 and all ones, so 6 gives 3, and 5 gives
        // 2 ^ -1, which is -3.
        const qint64 change = qint64(zigzag >> 1) ^ -qint64(zigzag & 1);
        previousDelta += change;
        previous += previousDelta;
        // A whole number below 2^53 over an exact power of ten: the correctly rounded value,
        // as reading the decimal text gives.
        visit(double(previous) / scale);
    }
}

// A position as whole microseconds when it has them and the double it gives back is p.
std::optional<qint64> wholeMicroseconds(double p)
{
    const double scaled = std::round(p * 1e6);
    // Written as a negated comparison so that NaN fails it too. The bound lies below 2^53, where a
    // double still holds each whole number, and the division must give p back: 0.1 gives 100000
    // and passes, 1.0 / 3 gives 333333 and does not.
    if (!(std::abs(scaled) < 9.0e15) || scaled / 1e6 != p)
        return std::nullopt;
    return qint64(scaled);
}

// One number of a grid text; 0 when it is not a number.
double parsePosition(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The whole trimmed field must be read: 12.5 is kept, while 12.5x and an empty field count as
    // 0.
    return error == std::errc() && stop == end && begin < end ? value : 0.0;
}

// One field of at most seven characters that ends in a comma, read eight bytes at a time:
// digits with at most one '.' and at most six decimals. On success p is past the comma.
// Anything else (and a sign) is left to the character-by-character reading.
bool plainField(const char*& p, qint64& micro)
{
    constexpr quint64 kOnes = 0x0101010101010101ull;
    constexpr quint64 kHighs = 0x8080808080808080ull;
    // Marks zero bytes by their top bit. A borrow can also mark a wrong byte above a real zero, so
    // only the lowest mark is exact, which is the one countr_zero picks.
    const auto zeroBytes = [](quint64 x) { return (x - kOnes) & ~x & kHighs; };
    quint64 word = 0;
    // Reads eight bytes whatever the field's length, so at least that many must be left from p on;
    // encodeBeatTextAt checks this before the call.
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native != std::endian::little)
        return false;
    const quint64 commas = zeroBytes(word ^ (kOnes * ','));
    if (!commas)
        return false;
    const int length = std::countr_zero(commas) >> 3;
    if (length == 0)
        return false;
    const quint64 dots = zeroBytes(word ^ (kOnes * '.'));
    const int dot = dots ? std::min(std::countr_zero(dots) >> 3, length) : length;
    const int decimals = dot < length ? length - dot - 1 : 0;
    const int digits = dot < length ? length - 1 : length;
    if (decimals > 6 || digits == 0)
        return false;
    // Digit values; a byte that is not a digit has a high nibble after the two steps.
    const quint64 values = word ^ (kOnes * '0');
    quint64 field = ~quint64(0) >> (64 - 8 * length);
    if (dot < length)
        field &= ~(quint64(0xff) << (8 * dot));
    // For ':' (0x3a) the value is 0x0a, and adding 6 gives 0x10, which is refused; '9' only
    // reaches 0x0f and passes.
    if (((values | (values + kOnes * 6)) & (kOnes * 0xf0)) & field)
        return false;
    // The digits without the dot, the last one in the top byte, leading zeros below.
    const quint64 below = dot >= 8 ? ~quint64(0) : (quint64(1) << (8 * dot)) - 1;
    const quint64 joined = (values & below) | ((values >> 8) & ~below);
    quint64 x = joined << (8 * (8 - digits));
    // This line joins digits to pairs; the next weighs the four pairs by 1000000, 10000, 100 and 1
    // and adds them. For 12.345 the pairs are 00, 01, 23 and 45, the sum is 12345, and with three
    // decimals kScale makes it 12345000 microseconds.
    x = (x * 10) + (x >> 8);
    x = (((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32)))
            + (((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))))
        >> 32;
    static constexpr qint64 kScale[] = {1000000, 100000, 10000, 1000, 100, 10, 1};
    micro = qint64(quint32(x)) * kScale[decimals];
    p += length + 1;
    return true;
}

} // namespace

// ---- Dates ---------------------------------------------------------------------------

int TrackDates::slotOf(size_t column)
{
    // The four columns with a slot keep their date inline and may hold it unconverted; the others
    // live in m_others, allocated when one is first asked for through the non-const operator[].
    // The slot numbers index m_values, m_pending and t_lastInstants, so a fifth slot needs all
    // three enlarged.
    switch (column) {
    case ColFileDate:
        return 0;
    case ColFirstPlayed:
        return 1;
    case ColLastPlayed:
        return 2;
    case ColFirstSeen:
        return 3;
    default:
        return -1;
    }
}

// Turns a pending number into a QDateTime when one is needed. It writes to the object from const
// calls, so plain reads need the same lock as writes. A pending value is either an instant with
// kInstant added, or local time as Julian day * 86400000 + milliseconds of the day: 2460000 *
// 86400000 + 3600000 is 01:00 on that day.
void TrackDates::materialise(int slot) const
{
    const qint64 pending = m_pending[size_t(slot)];
    if (pending == kNone)
        return;
    m_pending[size_t(slot)] = kNone;
    if (isInstant(pending)) {
        m_values[size_t(slot)] = QDateTime::fromMSecsSinceEpoch(pending - kInstant);
        return;
    }
    const qint64 day = pending / 86400000;
    m_values[size_t(slot)]
        = QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(pending - day * 86400000)));
}

std::atomic<quint64> TrackDates::s_changes {0};

// The caller may write through the reference, so the pending number is resolved first: were it
// left, the next read would overwrite the caller's value with it. The change count rises even if
// the caller only reads.
QDateTime& TrackDates::operator[](size_t column)
{
    s_changes.fetch_add(1, std::memory_order_relaxed);
    const int slot = slotOf(column);
    if (slot >= 0) {
        materialise(slot);
        return m_values[size_t(slot)];
    }
    if (!m_others)
        m_others = std::make_unique<std::array<QDateTime, kColumnCount>>();
    return (*m_others)[column];
}

const QDateTime& TrackDates::operator[](size_t column) const
{
    static const QDateTime none;
    const int slot = slotOf(column);
    if (slot >= 0) {
        materialise(slot);
        return m_values[size_t(slot)];
    }
    return m_others ? (*m_others)[column] : none;
}

std::atomic<quint64> Track::s_tagsGeneration {0};
std::array<std::atomic<quint64>, kColumnCount> Track::s_columnGenerations {};
std::atomic<quint64> Track::s_allColumnsGeneration {0};

QDate TrackDates::date(size_t column) const
{
    const int slot = slotOf(column);
    // A pending local value names its day by itself: the Julian day is the quotient, with no
    // QDateTime built and no zone involved. An instant needs the zone to know its day, so it takes
    // the conversion below.
    if (slot >= 0 && m_pending[size_t(slot)] != kNone && !isInstant(m_pending[size_t(slot)]))
        return QDate::fromJulianDay(m_pending[size_t(slot)] / 86400000);
    return (*this)[column].date();
}

bool TrackDates::has(size_t column) const
{
    const int slot = slotOf(column);
    if (slot >= 0 && m_pending[size_t(slot)] != kNone)
        return true;
    return (*this)[column].isValid();
}

void TrackDates::setLocal(size_t column, qint64 julianDay, int msecsOfDay)
{
    const int slot = slotOf(column);
    if (slot < 0) {
        (*this)[column] = QDateTime(QDate::fromJulianDay(julianDay), QTime::fromMSecsSinceStartOfDay(msecsOfDay));
        return;
    }
    m_values[size_t(slot)] = QDateTime();
    // msecsOfDay must be below 86400000, or the division in materialise would land on a later day.
    m_pending[size_t(slot)] = julianDay * 86400000 + msecsOfDay;
}

namespace {
// The last instant a thread wrote as stored text per date slot, under the zone setting of then.
struct StoredInstant
{
    time_t seconds = 0;
    std::string zone;
    QString text;
};
thread_local std::array<StoredInstant, 4> t_lastInstants;

std::string_view zoneSetting()
{
    const char* zone = std::getenv("TZ");
    // An unset TZ must differ from one set to an empty text, so it is given as a single NUL
    // character, which getenv cannot return as text.
    return zone ? std::string_view(zone) : std::string_view("\0", 1);
}
} // namespace

// Writes a pending date as yyyy-MM-ddTHH:mm:ss in local time straight from its number, leaving it
// pending. Years outside 0 to 9999 and a failed zone conversion go through Qt instead. A column
// without a date gives a null text.
QString TrackDates::storedText(size_t column) const
{
    const int slot = slotOf(column);
    const qint64 pending = slot >= 0 ? m_pending[size_t(slot)] : kNone;
    if (pending == kNone) {
        const QDateTime& value = (*this)[column];
        return value.isValid() ? value.toString(Qt::ISODate) : QString();
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::optional<time_t> instantSeconds;
    if (isInstant(pending)) {
        // The C library's conversion alone: a local QDateTime would also re-read the zone
        // settings, a file check under a process-wide lock per date.
        const qint64 msecs = pending - kInstant;
        // Rounds down for times before 1970 as well: -1 ms belongs to second -1, where plain
        // division would give 0.
        const time_t seconds = time_t(msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000);
        // Records stamped together (an import's first-seen times, a folder's file dates)
        // share their second: each thread keeps the text of the last one per slot.
        const StoredInstant& last = t_lastInstants[size_t(slot)];
        // A null text marks an entry not used yet; its seconds of 0 would otherwise match the
        // instant 1970-01-01 00:00 UTC.
        if (seconds == last.seconds && !last.text.isNull() && zoneSetting() == last.zone)
            return last.text;
        instantSeconds = seconds;
        tm local {};
        if (!localtime_r(&seconds, &local))
            return (*this)[column].toString(Qt::ISODate);
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    } else {
        const qint64 julianDay = pending / 86400000;
        const QDate date = QDate::fromJulianDay(julianDay);
        date.getDate(&year, &month, &day);
        const int secondsOfDay = int((pending - julianDay * 86400000) / 1000);
        hour = secondsOfDay / 3600;
        minute = secondsOfDay / 60 % 60;
        second = secondsOfDay % 60;
    }
    if (year < 0 || year > 9999)
        return (*this)[column].toString(Qt::ISODate);
    // With the year held to four digits the text is exactly 19 characters and a NUL.
    char text[20];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    QString stored = QString::fromLatin1(text, 19);
    if (instantSeconds) {
        StoredInstant& last = t_lastInstants[size_t(slot)];
        last.seconds = *instantSeconds;
        last.zone = zoneSetting();
        last.text = stored;
    }
    return stored;
}

void TrackDates::setInstant(size_t column, qint64 msecsSinceEpoch)
{
    const int slot = slotOf(column);
    if (slot < 0) {
        (*this)[column] = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
        return;
    }
    s_changes.fetch_add(1, std::memory_order_relaxed);
    m_values[size_t(slot)] = QDateTime();
    m_pending[size_t(slot)] = msecsSinceEpoch + kInstant;
}

// ---- Tags ----------------------------------------------------------------------------

QString& TagTexts::slot(size_t column)
{
    // m_present has one bit per column held, and the texts lie packed in column order, so a text's
    // index is the number of set bits below its own. With columns 1, 2 and 4 present, column 4 is
    // at index 2. The mask has 64 bits, so kColumnCount must not exceed 64.
    const quint64 bit = quint64(1) << column;
    const size_t index = size_t(std::popcount(m_present & (bit - 1)));
    // A new column needs room in the packed array, and a shared block must not be written to, as
    // other records may read from it; both cases build a private array. Shared texts are copied,
    // private ones moved, and a new column's entry stays null for the caller to fill.
    if (!(m_present & bit) || m_shared) {
        const size_t count = size_t(std::popcount(m_present));
        const size_t size = (m_present & bit) ? count : count + 1;
        auto own = std::make_unique<QString[]>(size);
        for (size_t i = 0, from = 0; i < size; ++i) {
            if (i != index || (m_present & bit))
                own[i] = m_shared ? m_values[from++] : std::move(m_values[from++]);
        }
        // m_values pointed into the old array or the block until here, so both are let go only
        // after the loop.
        m_own = std::move(own);
        m_shared.reset();
        m_values = m_own.get();
        m_present |= bit;
    }
    return m_values[index];
}

// Takes the texts out of values, leaving moved-from strings there. Only null marks a missing
// column: an empty text that is not null still gets a place.
void TagTexts::adopt(std::array<QString, kColumnCount>& values)
{
    quint64 present = 0;
    for (size_t c = 0; c < values.size(); ++c) {
        if (!values[c].isNull())
            present |= quint64(1) << c;
    }
    m_shared.reset();
    m_own = present ? std::make_unique<QString[]>(size_t(std::popcount(present))) : nullptr;
    for (size_t c = 0, i = 0; c < values.size(); ++c) {
        if (!values[c].isNull())
            m_own[i++] = std::move(values[c]);
    }
    m_values = m_own.get();
    m_present = present;
}

// Like the overload above, but the texts go to the end of a block that several records can share
// and that the shared_ptr keeps alive. Each record holds a raw pointer into it, so the block must
// not move its texts while more records are added.
void TagTexts::adopt(std::array<QString, kColumnCount>& values, const std::shared_ptr<SharedBlock>& block)
{
    const size_t first = block->size();
    quint64 present = 0;
    for (size_t c = 0; c < values.size(); ++c) {
        if (!values[c].isNull()) {
            present |= quint64(1) << c;
            block->push_back(std::move(values[c]));
        }
    }
    m_own.reset();
    m_shared = block;
    m_values = block->data() + first;
    m_present = present;
}

// ---- Record --------------------------------------------------------------------------

Track::Track(bool existsInDatabase)
{
    std::array<QString, kColumnCount> tags;
    tags[ColTrackIcon] = QStringLiteral("1");
    tags[ColTitle] = QStringLiteral("no title");
    tags[ColArtist] = QStringLiteral("unknown artist");
    tags[ColGenre] = QStringLiteral("unknown genre");
    tags[ColAlbum] = QStringLiteral("unknown album");
    tags[ColComment] = QStringLiteral("unknown comment");
    m_tags.adopt(tags);
    m_existsInDatabase.store(existsInDatabase, std::memory_order_relaxed);
    // Only a record new to the database is first seen now; one that is already stored gets no time
    // here.
    if (!existsInDatabase)
        m_dates.setInstant(ColFirstSeen, QDateTime::currentMSecsSinceEpoch());
}

Track::Track(bool existsInDatabase, std::array<QString, kColumnCount>& tags)
{
    m_tags.adopt(tags);
    m_existsInDatabase.store(existsInDatabase, std::memory_order_relaxed);
    if (!existsInDatabase)
        m_dates.setInstant(ColFirstSeen, QDateTime::currentMSecsSinceEpoch());
}

Track::Track(const QFileInfo& file, bool isSample, bool isRecording)
{
    initTags();
    setFilename(file);
    markKind(file.absolutePath(), isSample, isRecording);
}

Track::Track(const QFileInfo& file, const FileStamp& stamp)
{
    initTags();
    setFilename(file, stamp);
    markKind(file.absolutePath(), false, false);
}

// Takes folder and drive from the caller, so files of one folder need not have them looked up
// again. Non-null entries of texts win over what the file itself gives and mark the record
// modified where they differ; the entries used are moved out of the caller's array.
Track::Track(const QFileInfo& file, const FileStamp& stamp, const QString& folder, const QString& drive,
    std::array<QString, kColumnCount>& texts)
{
    std::array<QString, kColumnCount> tags;
    fileTexts(file, stamp, folder, drive, tags);
    tags[ColTrackIcon] = isPackType(tags[ColFileType]) ? QStringLiteral("4") : QStringLiteral("1");
    // As setTag would: a text equal to the column's (null and empty alike) changes nothing.
    bool changed = false;
    for (size_t c = 0; c < texts.size(); ++c) {
        if (!texts[c].isNull() && tags[c] != texts[c]) {
            tags[c] = std::move(texts[c]);
            changed = true;
        }
    }
    m_tags.adopt(tags);
    if (changed)
        m_modified = true;
    setFileDatesLocked(file, stamp);
    markKind(folder, false, false);
}

void Track::markKind(const QString& folder, bool isSample, bool isRecording)
{
    m_isSample.store(isSample, std::memory_order_relaxed);
    m_isRecording.store(isRecording, std::memory_order_relaxed);
    // Only a folder named as the sample folders are can be one of them: the folders' own
    // look-up creates the recording folder, and a folder walk makes a record per file.
    if (!folder.endsWith(QLatin1String("/Samples")) && !folder.endsWith(QLatin1String("/Samples/Packs")))
        return;
    if (folder == dj::get_samples_directory() || folder == dj::toUniversalSeparators(dj::get_loop_samples_directory()))
        m_isSample.store(true, std::memory_order_relaxed);
}

void Track::initTags()
{
    m_tags.slot(ColTrackIcon) = QStringLiteral("1");
}

QString Track::getTag(Column column) const
{
    QMutexLocker lock(&m_mutex);
    return column >= 0 && column < kColumnCount ? m_tags[column] : QString();
}

const Track::TagNumbers& Track::numbersLocked() const
{
    // Every change of a tag text raises the version under the lock, so a matching version
    // means the numbers are those of the texts as they stand.
    const quint32 version = m_tagsVersion.load(std::memory_order_relaxed);
    if (m_numbersRead && m_numbersVersion == version)
        return m_numbers;
    // The parsed numbers serve getKey, getFloatBpm and CheckIsAnalyzed until a text changes. An
    // unreadable length becomes 0, while tempo and key keep their ok flags so that the getters
    // choose the fallback.
    bool ok = false;
    const float length = m_tags[ColLength].toFloat(&ok);
    m_numbers.length = ok ? length : 0.0f;
    m_numbers.bpm = m_tags[ColBpm].toFloat(&m_numbers.bpmOk);
    m_numbers.key = m_tags[ColKey].toInt(&m_numbers.keyOk, 10);
    m_numbers.beatport = m_tags[ColAbsolutePath].startsWith(QLatin1String("BEATPORT://"));
    m_numbersVersion = version;
    m_numbersRead = true;
    return m_numbers;
}

void Track::setTag(Column column, QString text)
{
    if (column < 0 || column >= kColumnCount)
        return;
    // Energy is not stored as given: it is turned into a danceability, and setDanceability writes
    // the Energy column from that. Zero, negative and unreadable levels are ignored, so energy
    // cannot be cleared this way.
    if (column == ColEnergy) {
        const std::optional<int> level = parseInt(text);
        if (level && *level >= 1)
            setDanceability(dj::getDanceabilityFromEnergy(*level));
        return;
    }
    // The title is left alone unless setOverriding(true) came first. setFilename writes its slot
    // directly, so this does not hold it back.
    if (column == ColTitle && !m_overriding.load(std::memory_order_relaxed))
        return;
    QMutexLocker lock(&m_mutex);
    // Null and empty compare equal, so clearing a column that is absent neither allocates it nor
    // marks the record modified.
    if (m_tags[column] != text) {
        // Has to go with each text change, or numbersLocked would keep giving the numbers of the
        // old text.
        tagsChanged(column);
        m_tags.slot(size_t(column)) = std::move(text);
        m_modified = true;
    }
}

void Track::clearAllTags()
{
    QMutexLocker lock(&m_mutex);
    tagsChanged();
    m_tags.clear();
}

QString Track::getTitle() const
{
    return getTag(ColTitle);
}
QString Track::getArtist() const
{
    return getTag(ColArtist);
}
QString Track::getAlbum() const
{
    return getTag(ColAlbum);
}
QString Track::getGenre() const
{
    return getTag(ColGenre);
}
QString Track::getComment() const
{
    return getTag(ColComment);
}
QString Track::getLyrics() const
{
    return getTag(ColLyrics);
}
QString Track::getWriter() const
{
    return getTag(ColWriter);
}
QString Track::getPublisher() const
{
    return getTag(ColPublisher);
}
QString Track::getYear()
{
    return getTag(ColYear);
}
QString Track::getType()
{
    return getTag(ColFileType).toUpper();
}

int Track::tagAsInt(Column column, int fallback) const
{
    // The whole text has to be a number: a track number of 3/12 gives the fallback, not 3.
    return parseInt(getTag(column)).value_or(fallback);
}

int Track::getTrackIcon() const
{
    return tagAsInt(ColTrackIcon, 0);
}
int Track::getPlayCount() const
{
    return tagAsInt(ColPlayCount, 0);
}
int Track::getTrackNumber() const
{
    return tagAsInt(ColTrackNumber, 0);
}
int Track::getKey() const
{
    QMutexLocker lock(&m_mutex);
    const TagNumbers& numbers = numbersLocked();
    return numbers.keyOk ? numbers.key : -1;
}
int Track::getEnergyLevel()
{
    return tagAsInt(ColEnergy, 0);
}

float Track::getFloatBpm() const
{
    QMutexLocker lock(&m_mutex);
    const TagNumbers& numbers = numbersLocked();
    const bool ok = numbers.bpmOk;
    const float bpm = numbers.bpm;
    // An unreadable, zero or negative tempo gives 90. NaN fails the <= test, so a text that reads
    // as NaN is returned as NaN.
    if (!ok || bpm <= 0.0f)
        return std::isnan(bpm) && ok ? bpm : 90.0f;
    return bpm;
}

QDateTime Track::getFirstSeenTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_dates[ColFirstSeen];
}

QDate Track::getFirstSeenDate() const
{
    QMutexLocker lock(&m_mutex);
    return m_dates.date(ColFirstSeen);
}

QDateTime Track::getPlayedTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_dates[ColLastPlayed];
}

QString Track::getLength()
{
    // Cuts the fraction and pads the seconds: 245.7 gives 4:05. An hour or more stays in minutes,
    // so 3725 gives 62:05.
    const int seconds = int(getTag(ColLength).toDouble());
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Track::getSize()
{
    return QStringLiteral("%1 MB").arg(getTag(ColFileSize).toDouble() / 1048576.0, 0, 'f', 1);
}

QString Track::getRate()
{
    const QString rate = getTag(ColSampleRate);
    return rate.isEmpty() ? QString() : rate + QStringLiteral(" Hz");
}

QString Track::getBitrate()
{
    const QString bitrate = getTag(ColBitrate);
    return bitrate.isEmpty() ? QString() : bitrate + QStringLiteral(" Kb/s");
}

QString Track::driveOf(const QFileInfo& file)
{
    return driveOfFolder(file.absolutePath());
}

QString Track::driveOfFolder(const QString& folder)
{
    // A file on a mounted volume has the volume as its drive, so its stored form ("#" in
    // place of the drive) resolves against the folder the volume is mounted at.
    const QString volume = quvara::platform::VolumeProvider::instance()->volumeOf(folder);
    if (!volume.isEmpty())
        return dj::toUniversalSeparators(volume + u'/');
    // The first two levels of the folder ("/home/user/"): found by position, as splitting
    // every path of a folder walk into its pieces costs more than the rest of its record.
    const qsizetype first = folder.indexOf(u'/');
    const qsizetype second = first < 0 ? -1 : folder.indexOf(u'/', first + 1);
    QString drive;
    // For /home/user/Music the slashes are at 0, 5 and 10: the first piece is home with its slash,
    // the second user, giving /home/user/. A folder of just two levels has no third slash and its
    // end is used instead, so /home/user gives the same drive.
    if (second >= 0) {
        const qsizetype third = folder.indexOf(u'/', second + 1);
        const QStringView path(folder);
        drive.reserve(third < 0 ? folder.size() - first + 2 : third - first + 2);
        drive.append(u'/')
            .append(path.sliced(first + 1, second - first))
            .append(path.sliced(second + 1, (third < 0 ? folder.size() : third) - second - 1))
            .append(u'/');
    } else {
        drive = folder.size() <= 1 ? folder : folder.left(1);
    }
    return dj::toUniversalSeparators(drive);
}

void Track::setFilename(const QFileInfo& file)
{
    if (!file.filePath().isEmpty())
        setFilename(file, stampOf(file));
}

void Track::setFilename(const QFileInfo& file, const FileStamp& stamp)
{
    if (file.filePath().isEmpty())
        return;
    const QString folder = file.absolutePath();
    std::array<QString, kColumnCount> texts;
    fileTexts(file, stamp, folder, driveOfFolder(folder), texts);
    QMutexLocker lock(&m_mutex);
    tagsChanged();
    for (Column column : kFileColumns)
        m_tags.slot(column) = std::move(texts[column]);
    if (isPackType(m_tags[ColFileType]))
        m_tags.slot(ColTrackIcon) = QStringLiteral("4");
    setFileDatesLocked(file, stamp);
}

void Track::setFileDatesLocked(const QFileInfo& file, const FileStamp& stamp)
{
    // A stamp without a date means either a resource, whose date only QFileInfo knows, or a
    // missing file, whose column is emptied.
    if (stamp.modifiedMsecs)
        m_dates.setInstant(ColFileDate, *stamp.modifiedMsecs);
    else
        m_dates[ColFileDate] = stamp.resource ? file.lastModified() : QDateTime();
    // First-seen is set to now each time the record is given a file, not just the first time.
    m_dates.setInstant(ColFirstSeen, QDateTime::currentMSecsSinceEpoch());
}

void Track::updateFileTrack(const QFileInfo& file)
{
    // Points the record at another place without touching title, type, size, icon or dates, unlike
    // setFilename. canonicalFilePath resolves symbolic links and is empty when the file does not
    // exist, so the file has to be in place before the call.
    const QString drive = driveOf(file);
    QMutexLocker lock(&m_mutex);
    tagsChanged();
    m_tags.slot(ColDrive) = drive;
    m_tags.slot(ColFilePath) = dj::toUniversalSeparators(file.dir().absolutePath());
    m_tags.slot(ColFileName) = dj::toUniversalSeparators(file.fileName());
    m_tags.slot(ColAbsolutePath) = dj::toUniversalSeparators(file.canonicalFilePath());
}

bool Track::isSamplePack()
{
    return isPackType(getTag(ColFileType));
}

void Track::setBeatportPaths(QString path)
{
    // setTag locks m_mutex again, so it has to stay a recursive mutex. The outer lock keeps
    // readers from seeing the new file name with the old path. The same holds for the two methods
    // below.
    QMutexLocker lock(&m_mutex);
    setTag(ColDrive, kOnline);
    setTag(ColFilePath, kOnline);
    setTag(ColFileName, QStringLiteral("BEATPORT_FILE"));
    setTag(ColFileType, QStringLiteral("BEATPORT"));
    setTag(ColAbsolutePath, std::move(path));
}

void Track::setSoundcloudPaths(QString path)
{
    QMutexLocker lock(&m_mutex);
    setTag(ColDrive, kOnline);
    setTag(ColFilePath, kOnline);
    setTag(ColFileName, QStringLiteral("SOUNDCLOUD_FILE"));
    setTag(ColFileType, QStringLiteral("SOUNDCLOUD"));
    setTag(ColAbsolutePath, std::move(path));
    setTag(ColTrackIcon, QStringLiteral("6"));
}

void Track::setTidalPaths(QString path)
{
    QMutexLocker lock(&m_mutex);
    setTag(ColDrive, kOnline);
    setTag(ColFilePath, kOnline);
    setTag(ColFileName, QStringLiteral("TIDAL_FILE"));
    setTag(ColFileType, QStringLiteral("TIDAL"));
    setTag(ColAbsolutePath, std::move(path));
    setTag(ColTrackIcon, QStringLiteral("7"));
}

namespace {

QString storedForm(QString value, const QString& drive, bool removable)
{
    // With drive /media/usb/ the path /media/usb/Music/a.mp3 is stored as #Music/a.mp3, and the
    // drive itself as #. A value without the drive in it, such as a cover kept elsewhere, stays as
    // it is. An empty drive is skipped because it would match at each position.
    if (removable && !drive.isEmpty())
        value.replace(drive, QStringLiteral("#"));
    return value;
}

} // namespace

QString Track::absolutepath_2_db(bool removable)
{
    QMutexLocker lock(&m_mutex);
    return storedForm(m_tags[ColAbsolutePath], m_tags[ColDrive], removable);
}

QString Track::filepath_2_db(bool removable)
{
    QMutexLocker lock(&m_mutex);
    return storedForm(m_tags[ColFilePath], m_tags[ColDrive], removable);
}

QString Track::drive_2_db(bool removable)
{
    QMutexLocker lock(&m_mutex);
    return storedForm(m_tags[ColDrive], m_tags[ColDrive], removable);
}

QString Track::coverimage_2_db(bool removable)
{
    QMutexLocker lock(&m_mutex);
    return storedForm(m_tags[ColCoverImage], m_tags[ColDrive], removable);
}

void Track::appendBeatPositions(const BeatCode& code, QList<double>& positions)
{
    positions.reserve(positions.size() + code.count);
    decodeBeats(code, [&positions](double position) { positions.append(position); });
}

QList<double> Track::positionsLocked() const
{
    // The setters here empty both forms through clearBeatsLocked, so a grid sits either in the
    // code or in the plain lists.
    if (m_beatCode.count == 0)
        return plainGridLocked().positions;
    QList<double> positions;
    positions.reserve(m_beatCode.count);
    decodeBeats(m_beatCode, [&positions](double position) { positions.append(position); });
    return positions;
}

void Track::clearBeatsLocked()
{
    m_plainGrid.reset();
    m_beatCode = BeatCode();
}

void Track::takeFallbackTempoLocked()
{
    // Taken at the moment the grid is set, for getBeats to give to a lone beat, so a later change
    // of the Bpm column does not alter that beat.
    bool ok = false;
    m_beatFallbackTempo = m_tags[ColBpm].toFloat(&ok);
    if (!ok || m_beatFallbackTempo <= 0.0f)
        m_beatFallbackTempo = 90.0f;
}

// The tolerant reading: each comma ends a number and unreadable ones become 0, so the others keep
// their places. 1,,2 gives 1, 0 and 2, and an empty text gives a single 0.
void Track::parseBeatPositions(QByteArrayView text, QList<double>& positions)
{
    const char* start = text.data();
    const char* end = start + text.size();
    positions.reserve(positions.size() + text.size() / 6 + 1);
    while (true) {
        const char* comma = start ? static_cast<const char*>(std::memchr(start, ',', size_t(end - start))) : nullptr;
        positions.append(parsePosition(start, comma ? comma : end));
        if (!comma)
            break;
        start = comma + 1;
    }
}

namespace {

// encodeBeatText at a given number of places; needed tells the places a number has when it
// has more (and at most kMostDecimals).
bool encodeBeatTextAt(QByteArrayView text, int places, std::string_view& code, qsizetype& count, int& needed)
{
    // Reads the text and writes its code in one pass. code and count are set only on success, and
    // code points into a buffer that the next call on this thread overwrites, so it has to be
    // copied before then.
    const char* p = text.data();
    const char* end = p + text.size();
    // Each number takes at least one character and at most ten bytes of code.
    thread_local std::vector<unsigned char> buffer;
    if (buffer.size() < size_t(text.size()) * 10 + 10)
        buffer.resize(size_t(text.size()) * 10 + 10);
    unsigned char* out = buffer.data();
    static constexpr quint64 kScale[] = {1000000000, 100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
    const quint64* scale = kScale + (kMostDecimals - places);
    // scale[d] lifts a fraction of d digits to the chosen places: at 7 places scale[0] is 10000000
    // and scale[7] is 1. plainField gives microseconds whatever the places, so its result needs
    // the factor for six digits, here 10.
    const qint64 microScale = qint64(scale[6]);
    qint64 previous = 0;
    qint64 previousDelta = 0;
    qsizetype numbers = 0;
    while (true) {
        qint64 value = 0;
        if (end - p >= 8 && *p != '-' && plainField(p, value)) {
            value *= microScale;
            // p is past the field's comma now; an empty field after it is not plain.
            if (p == end)
                return false;
        } else {
            const bool negative = *p == '-';
            p += negative;
            const char* start = p;
            quint64 whole = 0;
            // A character below '0' wraps to a large unsigned value, so one comparison stops at
            // anything but a digit, the closing NUL included.
            for (unsigned digit; (digit = unsigned(*p - '0')) < 10u; ++p)
                whole = whole * 10 + digit;
            const ptrdiff_t digits = p - start;
            quint64 fraction = 0;
            ptrdiff_t decimals = 0;
            if (*p == '.') {
                start = ++p;
                for (unsigned digit; (digit = unsigned(*p - '0')) < 10u; ++p)
                    fraction = fraction * 10 + digit;
                decimals = p - start;
            }
            // whole may have wrapped by now, but more than nine digits are refused here before it
            // is used. With nine digits whole * scale[0] stays under 10^18, which fits 64 bits.
            if (digits > 9 || decimals > kMostDecimals || digits + decimals == 0 || (*p != ',' && p != end))
                return false;
            if (decimals > places) {
                needed = int(decimals);
                return false;
            }
            const quint64 magnitude = whole * scale[0] + fraction * scale[decimals];
            if (magnitude >= quint64(kExactBelow))
                return false;
            value = negative ? -qint64(magnitude) : qint64(magnitude);
            // A comma is stepped over; at the text's end p turns null, which ends the loop once
            // this number is written.
            if (p != end)
                ++p;
            else
                p = nullptr;
        }
        const qint64 delta = value - previous;
        const qint64 change = delta - previousDelta;
        previous = value;
        previousDelta = delta;
        quint64 zigzag = (quint64(change) << 1) ^ quint64(change >> 63);
        while (zigzag >= 0x80) {
            *out++ = (unsigned char)(zigzag | 0x80);
            zigzag >>= 7;
        }
        *out++ = (unsigned char)zigzag;
        ++numbers;
        if (!p)
            break;
    }
    code = std::string_view(reinterpret_cast<const char*>(buffer.data()), size_t(out - buffer.data()));
    count = numbers;
    return true;
}

} // namespace

bool Track::encodeBeatText(QByteArrayView text, std::string_view& code, qsizetype& count, int& decimals)
{
    // Plain decimals ("-12.5", "3", "0.123456") only: the double value / 10^places is then the
    // correctly rounded value of the text, as std::from_chars gives. Microseconds cover the
    // grids the library writes but for a first beat within a tenth of a second, whose text
    // has more places. The text ends in a NUL, which stops every scan below.
    if (!text.data() || text.isEmpty() || text.data()[text.size()] != '\0')
        return false;
    // Starts with microseconds and repeats with the places a number asked for. 0.0123456,0.5 fails
    // at 6 with needed 7, then gives 123456 and 5000000 at 7. places rises at each turn and needed
    // is at most 9, so this ends; other failures leave needed at 0 and return.
    for (int places = 6;;) {
        int needed = 0;
        if (encodeBeatTextAt(text, places, code, count, needed)) {
            decimals = places;
            return true;
        }
        if (needed <= places)
            return false;
        places = needed;
    }
}

Track::BeatCode Track::ownCode(std::string_view code, qsizetype count, int decimals)
{
    BeatCode own;
    own.block = std::make_shared<const std::vector<unsigned char>>(code.begin(), code.end());
    own.size = quint32(code.size());
    own.count = quint32(count);
    own.decimals = quint8(decimals);
    return own;
}

void Track::setBeatCodeLocked(BeatCode code, dj::cfg_gen::BpmType mode)
{
    // The mode is stored under the lock but getMode reads it without, so a caller that asks for
    // both mode and beats can get them from either side of a change.
    m_mode.store(mode, std::memory_order_relaxed);
    clearBeatsLocked();
    m_beatCode = std::move(code);
}

void Track::setBeatsFromText(QByteArrayView text, dj::cfg_gen::BpmType mode)
{
    // Grids as the library writes them go straight to their code.
    std::string_view code;
    qsizetype count = 0;
    int decimals = 6;
    // encodeBeatText needs a NUL after the text, which a view does not promise; the QByteArray
    // copy has one.
    const QByteArray terminated = text.toByteArray();
    if (!encodeBeatText(terminated, code, count, decimals)) {
        QList<double> positions;
        parseBeatPositions(text, positions);
        setBeats(std::move(positions), mode);
        return;
    }
    QMutexLocker lock(&m_mutex);
    takeFallbackTempoLocked();
    setBeatCodeLocked(ownCode(code, count, decimals), mode);
}

QList<std::pair<double, double>> Track::getBeats()
{
    QMutexLocker lock(&m_mutex);
    // A grid set as pairs carries its own tempos and is returned as it is.
    if (plainGridLocked().positions.isEmpty() && m_beatCode.count == 0)
        return plainGridLocked().beats;
    // Each beat's tempo comes from the distance to the next one; the last repeats the one
    // before it, and a single beat takes the tempo of the Bpm column when the grid was set.
    const QList<double> positions = positionsLocked();
    QList<std::pair<double, double>> beats;
    beats.reserve(positions.size());
    float previous = m_beatFallbackTempo;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        float tempo = previous;
        // Beats at 0, 0.5 and 1.1 s get 120, 100 and, for the last one, 100 again.
        if (i + 1 < positions.size())
            tempo = float(60.0 / (positions[i + 1] - positions[i]));
        beats.append({positions[i], double(tempo)});
        previous = tempo;
    }
    return beats;
}

QList<double> Track::getBeatPositions() const
{
    QMutexLocker lock(&m_mutex);
    if (!plainGridLocked().positions.isEmpty() || m_beatCode.count > 0)
        return positionsLocked();
    const QList<std::pair<double, double>>& beats = plainGridLocked().beats;
    QList<double> positions;
    positions.reserve(beats.size());
    for (const auto& beat : beats)
        positions.append(beat.first);
    return positions;
}

qsizetype Track::beatCount() const
{
    QMutexLocker lock(&m_mutex);
    return beatCountLocked();
}

bool Track::hasGridOrCues() const
{
    QMutexLocker lock(&m_mutex);
    // Cues loaded from the library file and not merged yet count as cues.
    return beatCountLocked() > 0 || !m_cuePoints.isEmpty() || m_loadedCueBlock;
}

void Track::setBeats(QList<std::pair<double, double>> beats, dj::cfg_gen::BpmType mode)
{
    QMutexLocker lock(&m_mutex);
    clearBeatsLocked();
    if (!beats.isEmpty())
        plainGridForWriteLocked().beats = std::move(beats);
    m_mode.store(mode, std::memory_order_relaxed);
}

void Track::setBeats(QList<double> positions, dj::cfg_gen::BpmType mode)
{
    BeatEncoder encoder;
    for (const double p : positions) {
        const std::optional<qint64> micro = wholeMicroseconds(p);
        // Stops at the first position that is no whole number of microseconds; the count then
        // falls short and the whole grid is kept as plain doubles, so nothing is rounded.
        if (!micro)
            break;
        encoder.add(*micro);
    }
    QMutexLocker lock(&m_mutex);
    m_mode.store(mode, std::memory_order_relaxed);
    clearBeatsLocked();
    takeFallbackTempoLocked();
    if (encoder.count() == positions.size() && !positions.isEmpty()) {
        m_beatCode = ownCode(encoder.code(), encoder.count());
    } else if (!positions.isEmpty()) {
        QList<double>& kept = plainGridForWriteLocked().positions;
        kept = std::move(positions);
        kept.squeeze();
    }
}

dj::cfg_gen::BpmType Track::getMode() const
{
    return m_mode.load(std::memory_order_relaxed);
}
void Track::setDownbeat(int downbeat)
{
    m_downbeat.store(downbeat, std::memory_order_relaxed);
}
int Track::getDownbeat() const
{
    return m_downbeat.load(std::memory_order_relaxed);
}

// Lays an even grid from the Bpm and Length columns, only where no grid exists. With 120 BPM, a
// length of 10 and a first beat at 0.5 the beats run from 0.5 to 9.5, 19 of them.
void Track::UpdateBeats(double firstBeat)
{
    QMutexLocker lock(&m_mutex);
    if (beatCountLocked() > 0)
        return;
    bool bpmOk = false;
    const float bpm = m_tags[ColBpm].toFloat(&bpmOk);
    if (bpmOk && std::isnan(bpm))
        return;
    const double length = m_tags[ColLength].toDouble();
    // A first beat more than the track's length away from 0 empties the Bpm column. One exactly at
    // the end leaves it and just adds no beats.
    if (firstBeat > length || firstBeat < -length) {
        tagsChanged(ColBpm);
        m_tags.slot(ColBpm).clear();
        return;
    }
    const float tempo = bpmOk && bpm > 0.0f ? bpm : 90.0f;
    const double interval = 60.0 / tempo;
    if (firstBeat >= length)
        return;
    QList<std::pair<double, double>> beats;
    for (double p = firstBeat; p < length; p += interval)
        beats.append({p, double(tempo)});
    if (!beats.isEmpty())
        plainGridForWriteLocked().beats = std::move(beats);
}

// An estimate from tempo and length, not the size of the stored grid, which beatCount gives. 120
// BPM over 10.1 s is 20.2 and is rounded up to 21.
qint64 Track::getBeatsCount()
{
    bool ok = false;
    float bpm = getTag(ColBpm).toFloat(&ok);
    if (!ok || bpm <= 0.0f)
        bpm = 90.0f;
    const double length = getTag(ColLength).toDouble();
    return qint64(std::ceil(bpm * length / 60.0));
}

// Moves this record's range of the loaded block into m_cuePoints once, then lets the block go.
// getTrackCuePoints, setTrackCuePoint and removeCuePoint call it first. Frame positions are worked
// out here, so the sample rate has to be in its column by then: 1.5 s at 44100 gives 66150, an
// unknown rate -1. A loaded cue replaces one of the same number.
void Track::mergeLoadedCuesLocked()
{
    if (!m_loadedCueBlock)
        return;
    bool rateOk = false;
    const double sampleRate = m_tags[ColSampleRate].toDouble(&rateOk);
    for (quint32 i = 0; i < m_loadedCueCount; ++i) {
        const LoadedCue& loaded = m_loadedCueBlock->cues[m_loadedCueOffset + i];
        // Numbers 0 to 8 and from 1000 up are kept; the rest are passed over, as in
        // setTrackCuePoint.
        if (loaded.number < 0 || (loaded.number > 8 && loaded.number < 1000))
            continue;
        dj::AudioCue cue;
        cue.path = m_tags[ColAbsolutePath];
        cue.number = loaded.number;
        cue.position = loaded.position;
        cue.positionFrames = rateOk && sampleRate > 0.0 ? qint64(sampleRate * loaded.position) : -1;
        cue.name = m_loadedCueBlock->names[loaded.name];
        cue.loopLength = loaded.loopLength;
        cue.color = loaded.color;
        cue.savedLoop = loaded.savedLoop;
        m_cuePoints[cue.number] = std::move(cue);
    }
    m_loadedCueBlock.reset();
    m_loadedCueCount = 0;
}

QMap<int, dj::AudioCue> Track::getTrackCuePoints()
{
    QMutexLocker lock(&m_mutex);
    mergeLoadedCuesLocked();
    return m_cuePoints;
}

void Track::setTrackCuePoint(int number, const dj::AudioCue& cue)
{
    if (number < 0 || (number > 8 && number < 1000))
        return;
    QMutexLocker lock(&m_mutex);
    mergeLoadedCuesLocked();
    m_cuePoints[number] = cue;
}

void Track::setTrackCuePoints(QMap<int, dj::AudioCue> cues)
{
    QMutexLocker lock(&m_mutex);
    // The new set replaces all cues, so those still in the loaded block are dropped, not merged;
    // left there they would come back at the next merge.
    m_loadedCueBlock.reset();
    m_loadedCueCount = 0;
    m_cuePoints.clear();
    for (auto it = cues.cbegin(); it != cues.cend(); ++it) {
        if (it.key() < 9 || it.key() >= 1000)
            m_cuePoints.insert(it.key(), it.value());
    }
}

void Track::removeCuePoint(int number)
{
    QMutexLocker lock(&m_mutex);
    // Merged first, or a loaded cue of this number would come back at the next merge.
    mergeLoadedCuesLocked();
    m_cuePoints.remove(number);
}

// Stores the value, then writes the level derived from it as the Energy text. With a level below 1
// the text stays as it was.
void Track::setDanceability(float value)
{
    m_danceability.store(value, std::memory_order_relaxed);
    const int level = dj::getEnergyFromDanceability(value);
    if (level < 1)
        return;
    QMutexLocker lock(&m_mutex);
    const QString text = QString::number(level);
    // Written to the slot directly, as setTag would call back into this method for the Energy
    // column.
    if (m_tags[ColEnergy] != text) {
        tagsChanged(ColEnergy);
        m_tags.slot(ColEnergy) = text;
        m_modified = true;
    }
}

float Track::getDanceability()
{
    return m_danceability.load(std::memory_order_relaxed);
}

void Track::setDanceabilityFromEnergy(int level)
{
    if (level > 0)
        setDanceability(dj::getDanceabilityFromEnergy(level));
}

bool Track::CheckIsAnalyzed()
{
    QMutexLocker lock(&m_mutex);
    const bool sample = m_isSample.load(std::memory_order_relaxed);
    // A sample with a key is done. One without must still pass the tempo, beat and energy tests,
    // but not the key and waveform ones.
    if (sample && !m_tags[ColKey].isEmpty())
        return true;
    // Every test below must pass; the ones that read no number come first, as a library walk
    // meets mostly tracks that fail one of them.
    if (m_tags[ColBpm].isEmpty() || (m_tags[ColKey].isEmpty() && !sample) || beatCountLocked() < 2
        || (m_waveform.isEmpty() && !sample))
        return false;
    const TagNumbers& numbers = numbersLocked();
    if (numbers.bpmOk && std::isnan(numbers.bpm))
        return false;
    const int energy = parseInt(m_tags[ColEnergy]).value_or(0);
    return energy >= 1 && energy <= 6;
}

void Track::SetIsSample(bool sample)
{
    m_isSample.store(sample, std::memory_order_relaxed);
    // Packs keep the icon 4 they got from their file type. Clearing the mark leaves the icon as it
    // is.
    if (sample && !isSamplePack())
        setTag(ColTrackIcon, QStringLiteral("5"));
}

void Track::SetIsRecording(bool recording)
{
    m_isRecording.store(recording, std::memory_order_relaxed);
}
void Track::SetTrackExistsInDatabase(bool exists)
{
    m_existsInDatabase.store(exists, std::memory_order_relaxed);
}
bool Track::IsTrackInDB() const
{
    return m_existsInDatabase.load(std::memory_order_relaxed);
}
void Track::setOverriding(bool overriding)
{
    m_overriding.store(overriding, std::memory_order_relaxed);
}

void Track::setIsDisabled(bool disabled)
{
    QMutexLocker lock(&m_mutex);
    m_isDisabled = disabled;
}

bool Track::getIsDisabled()
{
    QMutexLocker lock(&m_mutex);
    return m_isDisabled;
}

void Track::setWasPlayed(bool played)
{
    QMutexLocker lock(&m_mutex);
    m_wasPlayed = played;
}

bool Track::getWasPlayed()
{
    QMutexLocker lock(&m_mutex);
    return m_wasPlayed;
}

void Track::setCurrentSessionPlayedCount(int count)
{
    QMutexLocker lock(&m_mutex);
    m_sessionPlayedCount = count;
}

void Track::incrementSessionPlayedCount()
{
    // Read and written back under the lock, so two plays reported at once both count.
    QMutexLocker lock(&m_mutex);
    ++m_sessionPlayedCount;
}

int Track::getSessionPlayedCount()
{
    QMutexLocker lock(&m_mutex);
    return m_sessionPlayedCount;
}

QMap<QString, QVariant> Track::getStores()
{
    // The copy is made under the lock, so the caller can walk it while another thread replaces the
    // original; the same goes for getTimestamps.
    QMutexLocker lock(&m_mutex);
    return m_stores;
}

void Track::setStores(QMap<QString, QVariant> stores)
{
    QMutexLocker lock(&m_mutex);
    m_stores = std::move(stores);
}

QMap<qint64, std::pair<qint64, QString>> Track::getTimestamps()
{
    QMutexLocker lock(&m_mutex);
    return m_timestamps;
}

void Track::setTimestamps(QMap<qint64, std::pair<qint64, QString>> timestamps)
{
    QMutexLocker lock(&m_mutex);
    m_timestamps = std::move(timestamps);
}

QString Track::getDefaultSampleColor(const QString& first, const QString& second)
{
    return dj::getDefaultSampleColor(first, second);
}

QString Track::getLimitedColor(const QString& name)
{
    return dj::getLimitedColor(name);
}

} // namespace dj::dbase
