#include "dbase/import/SeratoCrateThread.h"

#include "core/Enums.h"
#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/ParallelParts.h"
#include "dbase/import/ImportLimits.h"
#include "dbase/import/ImportNotice.h"
#include "platform/system/VolumeProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QScopeGuard>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dj::dbase {

namespace {

// Serato's cue positions run this far ahead of ours.
constexpr double kSeratoOffset = 0.052;

QString withoutLastExtension(const QString& name)
{
    static const QRegularExpression extension(QStringLiteral("\\.[^.]*$"));
    return QString(name).remove(extension);
}

// The files of a crate folder: no links, no hidden files, unsorted.
QStringList crateFolderFiles(const QString& folder)
{
    return QDir(QFileInfo(folder).absoluteFilePath())
        .entryList({QStringLiteral("*")}, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// Calls f with each token of text, split at spaces (or at any white space) with empty
// tokens dropped, until f returns false. No token is copied: a marker block is parsed
// without one allocation per byte.
template<typename F> void forEachToken(QStringView text, bool anySpace, F&& f)
{
    const auto separator = [anySpace](QChar c) { return anySpace ? c.isSpace() : c == u' '; };
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && separator(text[at]))
            ++at;
        const qsizetype start = at;
        while (at < text.size() && !separator(text[at]))
            ++at;
        if (at > start && !f(text.sliced(start, at - start)))
            return;
    }
}

// A token as QString::toUInt reads it in base 16; plain hex digits, the tokens of a dump,
// without its general parser.
quint32 hexToken(QStringView token, bool& ok)
{
    if (token.size() <= 2) {
        quint32 value = 0;
        for (const QChar c : token) {
            const char16_t u = c.unicode();
            const int digit = u >= u'0' && u <= u'9' ? u - u'0'
                : u >= u'A' && u <= u'F'             ? u - u'A' + 10
                : u >= u'a' && u <= u'f'             ? u - u'a' + 10
                                                     : -1;
            if (digit < 0)
                return token.toUInt(&ok, 16);
            value = (value << 4) | quint32(digit);
        }
        ok = true;
        return value;
    }
    return token.toUInt(&ok, 16);
}

quint32 hexInt(QStringView text)
{
    quint32 value = 0;
    forEachToken(text, true, [&](QStringView part) {
        bool ok = false;
        const quint32 byte = hexToken(part, ok);
        value = (value << 8) | (ok ? byte : 0);
        return true;
    });
    return value;
}

float hexFloat(QStringView text)
{
    quint32 value = 0;
    int parts = 0;
    bool ok = true;
    forEachToken(text, false, [&](QStringView part) {
        const quint32 byte = hexToken(part, ok);
        value = (value << 8) | (byte & 0xFF);
        return ok && ++parts < 4;
    });
    return ok && parts == 4 ? float(double(value) / 1000.0) : 0.0f;
}

// The bytes of a dump; tokens that are no byte are skipped.
QByteArray hexBytes(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 3 + 1);
    forEachToken(text, false, [&](QStringView part) {
        bool ok = false;
        const uint byte = hexToken(part, ok);
        if (ok && byte < 256)
            bytes.append(char(byte));
        return true;
    });
    return bytes;
}

QString hexText(QStringView text)
{
    return QString::fromUtf8(hexBytes(text));
}

quint32 bigEndianAt(const uchar* at, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

// The Base64 characters of a marker object, decoded; the object's line breaks and its
// padding past the text are dropped.
QByteArray decodedMarkers(QByteArrayView object)
{
    QByteArray text(object.size(), Qt::Uninitialized);
    char* out = text.data();
    for (const char ch : object) {
        const auto c = uchar(ch);
        if ((c >= '/' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '=' || c == '+')
            *out++ = ch;
    }
    text.truncate(out - text.constData());
    return QByteArray::fromBase64(text);
}

// Our pad colour for a marker colour; colours not in the table are white.
int markerColour(quint32 rgb)
{
    switch (rgb) {
    case 0xCC0000:
        return PAD_RED;
    case 0xCC8800:
    case 0xCC4400:
        return PAD_ORANGE;
    case 0x0000CC:
    case 0x0088CC:
    case 0x0044CC:
        return PAD_BLUE;
    case 0xCCCC00:
        return PAD_YELLOW;
    case 0x00CC00:
    case 0x44CC00:
        return PAD_GREEN;
    case 0x88CC00:
    case 0x00CC44:
        return PAD_LIME;
    case 0xCC00CC:
    case 0x8800CC:
    case 0xCC0088:
    case 0x4400CC:
    case 0xCC0044:
        return PAD_FUCHSIA;
    case 0x00CCCC:
    case 0x00CC88:
        return PAD_CYAN;
    default:
        return PAD_WHITE;
    }
}

// The cues of a decoded marker object. Each entry: "CUE", a zero, a 32-bit length, the
// index (16 bits), the position in milliseconds (32 bits), a reserved byte, the colour
// (3 bytes), then the name with its zeros dropped, up to the next entry or the block of the
// beat-grid lock.
QList<dj::AudioCue> markerCues(QByteArrayView bytes, const QString& path)
{
    QList<dj::AudioCue> result;
    const qsizetype size = bytes.size();
    if (size == 0)
        return result;
    const auto* b = reinterpret_cast<const uchar*>(bytes.data());
    static const QByteArray entryTag("CUE\0", 4);
    QList<qsizetype> positions;
    for (qsizetype at = bytes.indexOf(entryTag); at >= 0; at = bytes.indexOf(entryTag, at + entryTag.size()))
        positions.append(at);
    const qsizetype blockEnd = [&] {
        const qsizetype at = bytes.indexOf(QByteArrayView("\0BPMLOCK", 8));
        return at < 0 ? size : at;
    }();
    // The last digit of the object's dump.
    const bool savedLoop = (b[size - 1] & 0xF) != 0;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        const qsizetype p = positions[i];
        // An entry cut, or declared too short, before the end of its colour is no cue.
        if (p + 18 > size)
            continue;
        const quint32 length = bigEndianAt(b + p + 4, 4);
        if (length < 10)
            continue;
        dj::AudioCue cue;
        cue.number = int(qint64(bigEndianAt(b + p + 8, 2)) + 1);
        const double position = double(float(double(bigEndianAt(b + p + 10, 4)) / 1000.0)) - kSeratoOffset;
        if (cue.number < 0 || cue.number >= CUE_FIRST_SECTION || !std::isfinite(position))
            continue;
        cue.position = std::max(0.0, position);
        cue.color = markerColour(bigEndianAt(b + p + 15, 3));
        if (length != 13) {
            const qsizetype end = i + 1 < positions.size() ? positions[i + 1] : blockEnd;
            if (end > p + 18)
                cue.name = QString::fromUtf8(bytes.sliced(p + 18, end - (p + 18))).remove(QChar(0));
        }
        cue.savedLoop = savedLoop;
        cue.path = path;
        result.append(cue);
    }
    return result;
}

// Reads exactly n bytes or fails.
bool readExactly(QFile& file, qint64 n, QByteArray& out)
{
    out = file.read(n);
    return out.size() == n;
}

// Reads up to n bytes of a descriptor, through interruptions; the bytes read, or -1.
qint64 readAll(int fd, char* into, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, into + done, size_t(n - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return done > 0 ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

QList<dj::AudioCue> readTag(const QString& path, std::optional<Track::FileStamp>* stamp);

} // namespace

SeratoCrateThread::SeratoCrateThread(QObject* parent, const QString& folders, bool exportMode)
    : QThread(parent)
    , m_export(exportMode)
    , m_folders(folders)
{
}

SeratoCrateThread::~SeratoCrateThread()
{
    requestInterruption();
    wait();
}

void SeratoCrateThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    if (m_export)
        return;
    const bool ok = importSeratoCrate();
    emit jobFinished(ok, ok ? QString() : tr("The Serato crate import was stopped"));
}

bool SeratoCrateThread::readCrate(const QString& path, QList<QString>& paths, QString& error)
{
    const ImportLimits& limits = ImportLimits::current();
    const QFileInfo info(path);
    if (!info.isFile()) {
        error = tr("The Serato crate %1 is not a readable file").arg(path);
        return false;
    }
    if (info.size() > limits.maxCrateBytes) {
        error = tr("The Serato crate %1 is larger than %2 bytes").arg(path).arg(limits.maxCrateBytes);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = tr("The Serato crate %1 could not be read: %2").arg(path, file.errorString());
        return false;
    }
    const qint64 size = file.size();
    QByteArray tag, length, payload;
    while (readExactly(file, 4, tag) && readExactly(file, 4, length)) {
        const quint64 payloadSize = qFromBigEndian<quint32>(length.constData());
        if (quint64(file.pos()) + payloadSize > quint64(size))
            break; // cut short
        if (tag != "otrk") {
            file.seek(file.pos() + qint64(payloadSize));
            continue;
        }
        if (!readExactly(file, qint64(payloadSize), payload))
            break;
        if (payload.size() < 8)
            continue;
        const quint64 inner = qFromBigEndian<quint32>(payload.constData() + 4);
        if (inner + 8 > quint64(payload.size()))
            continue;
        // UTF-16 big-endian without the leading separator; an odd last byte is dropped.
        const qsizetype units = qsizetype(inner / 2);
        if (units > limits.maxCratePathUnits)
            continue;
        QString text(units, Qt::Uninitialized);
        qFromBigEndian<quint16>(payload.constData() + 8, units, text.data());
        text.remove(QChar(0));
        if (!text.isEmpty())
            paths.append(text);
    }
    return true;
}

bool SeratoCrateThread::importSeratoCrate()
{
    auto* db = FPlaylistDatabase::getInstance();
    const quvara::platform::VolumeProvider::Snapshot volumes;
    const auto provider = quvara::platform::VolumeProvider::instance();
    const QStringList folders = m_folders.split(u';');

    // Phase 1: one record per distinct name in the crate folders.
    QStringList names;
    for (const QString& folder : folders)
        for (const QString& file : crateFolderFiles(folder))
            names.append(withoutLastExtension(file));
    names.removeDuplicates();
    QHash<QString, InternalPlaylistPtr> records;
    for (const QString& name : std::as_const(names))
        records.insert(name, InternalPlaylistPtr::create(PLAYLIST_TYPE_SERATO_CRATE, QStringLiteral("#"), name, QString()));

    // Phase 2: the plan. Every crate and every tag is read before anything changes.
    struct Crate
    {
        InternalPlaylistPtr record;
        QList<qsizetype> files; // indices into files
    };
    QList<Crate> crates;
    // The distinct track files in the order the crates name them; their tags are read below.
    QList<QString> files;
    QHash<QString, qsizetype> fileIndex;
    for (const QString& folder : folders) {
        const QString dir = QDir(QFileInfo(folder).absoluteFilePath()).path();
        // A crate folder at the top of another volume may name paths relative to that volume.
        QString volume;
        if (provider) {
            const QString root = provider->volumeOf(dir);
            if (!root.isEmpty() && root != QDir::rootPath() && dir == QDir(root).filePath("_Serato_/Subcrates"))
                volume = root;
        }
        for (const QString& name : crateFolderFiles(folder)) {
            if (isInterruptionRequested())
                return false;
            const QString file = dir + u'/' + name;
            if (QFileInfo(file).suffix().toLower() != QLatin1String("crate"))
                continue;
            QList<QString> entries;
            QString error;
            if (!readCrate(file, entries, error)) {
                sendImportNotice(dj::DJERROR_NOTICE, error);
                continue;
            }
            const InternalPlaylistPtr record = records.value(withoutLastExtension(name));
            if (!record)
                continue;
            Crate crate {record, {}};
            for (const QString& entry : std::as_const(entries)) {
                if (isInterruptionRequested())
                    return false;
                QString full = u'/' + entry;
                if (!volume.isEmpty() && !QFileInfo::exists(full) && QFileInfo::exists(QDir(volume).filePath(entry)))
                    full = QDir(volume).filePath(entry);
                const auto known = fileIndex.constFind(full);
                if (known != fileIndex.cend()) {
                    crate.files.append(*known);
                    continue;
                }
                crate.files.append(files.size());
                fileIndex.insert(full, files.size());
                files.append(full);
            }
            crates.append(crate);
        }
    }
    // The tags, in parts side by side: each read waits on the disk more than it computes.
    // A file's status comes from its open, so a new track needs no second look-up.
    struct FileTag
    {
        QMap<int, dj::AudioCue> cues;
        std::optional<Track::FileStamp> stamp;
    };
    std::vector<FileTag> tags(size_t(files.size()));
    runInParts(tags.size(), 500, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end && !isInterruptionRequested(); ++i)
            for (const dj::AudioCue& cue : readTag(files.at(qsizetype(i)), &tags[i].stamp))
                tags[i].cues.insert(cue.number, cue);
    });
    if (isInterruptionRequested())
        return false;

    // The library changes in one step.
    QList<TrackPtr> imported;
    QList<InternalPlaylistPtr> published;
    QSet<QString> seen;
    seen.reserve(files.size());
    for (const Crate& crate : std::as_const(crates)) {
        const QString name = crate.record->getName() + u'/';
        for (const qsizetype index : crate.files) {
            const QString& full = files.at(index);
            const FileTag& tag = tags[size_t(index)];
            TrackPtr track = db->m_allTracksValue(full);
            if (!track) {
                const QFileInfo info(full);
                // The open's status holds for the path the track stores only when that is
                // the path as written.
                track = tag.stamp && info.absoluteFilePath() == full ? TrackPtr::create(info, *tag.stamp)
                                                                     : TrackPtr::create(info, false, false);
                db->m_allTracksInsert(track->getTag(ColAbsolutePath), track);
            }
            const QString path = track->getTag(ColAbsolutePath);
            if (!tag.cues.isEmpty() && track->getTrackCuePoints().isEmpty())
                db->addSeratoHotCues(path, tag.cues);
            // The file name of a path with universal separators, as QFileInfo gives it.
            QString key = name;
            key += QStringView(path).sliced(path.lastIndexOf(u'/') + 1);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            imported.append(track);
            crate.record->AppendTrack(track);
        }
        if (!published.contains(crate.record))
            published.append(crate.record);
    }
    db->setSeratoCrate(imported, published);
    return true;
}

namespace {

// The cues of a file's marker tag; stamp gets the file's status when it could be opened.
QList<dj::AudioCue> readTag(const QString& path, std::optional<Track::FileStamp>* stamp)
{
    const ImportLimits& limits = ImportLimits::current();
    // Only a regular file, and only its tag: never the audio, and nothing read from a device
    // or a FIFO. A crate may name any path, and opening some devices acts on them, so the path
    // is checked before it is opened; the open does not wait (a FIFO swapped in would block
    // it) and the open file is checked again before anything is read.
    const QByteArray name = QFile::encodeName(path);
    struct stat named;
    if (::stat(name.constData(), &named) != 0 || !S_ISREG(named.st_mode))
        return {};
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return {};
    if (stamp)
        *stamp = Track::FileStamp {qint64(status.st_size),
            qint64(status.st_mtim.tv_sec) * 1000 + qint64(status.st_mtim.tv_nsec) / 1000000, false};
    if (!S_ISREG(status.st_mode))
        return {};
    // The header and a tag of a few kilobytes in one read; a larger tag takes a second.
    char head[4096];
    const qint64 fileSize = qint64(status.st_size);
    const qint64 first = readAll(fd, head, std::min<qint64>(fileSize, qint64(sizeof head)));
    if (first < 10 || std::memcmp(head, "ID3", 3) != 0)
        return {};
    const auto* h = reinterpret_cast<const unsigned char*>(head);
    const int version = h[3];
    const bool unsynchronised = (h[5] & 0x80) != 0;
    const quint64 tagSize = (quint64(h[6]) << 21) | (quint64(h[7]) << 14) | (quint64(h[8]) << 7) | quint64(h[9]);
    if (tagSize > quint64(limits.maxTagBytes))
        return {};
    // As much of the tag as the file holds.
    const qint64 wanted = std::min<qint64>(qint64(tagSize), fileSize - 10);
    const qint64 held = std::min<qint64>(wanted, first - 10);
    QByteArray owned;
    QByteArrayView body(head + 10, held);
    if (wanted > held || unsynchronised) {
        owned = QByteArray(head + 10, held);
        if (wanted > held) {
            owned.resize(qsizetype(wanted));
            const qint64 more = readAll(fd, owned.data() + held, wanted - held);
            owned.truncate(qsizetype(held + std::max<qint64>(more, 0)));
        }
        if (unsynchronised) {
            // Every 0xFF 0x00 loses its zero, in place.
            char* out = owned.data();
            const char* in = owned.constData();
            const char* const end = in + owned.size();
            while (in < end) {
                const char c = *in++;
                *out++ = c;
                if (uchar(c) == 0xFF && in < end && *in == 0)
                    ++in;
            }
            owned.truncate(out - owned.constData());
        }
        body = owned;
    }
    const auto size = quint64(body.size());
    if (size < 10)
        return {};
    const auto* b = reinterpret_cast<const unsigned char*>(body.data());
    quint64 offset = 0;
    while (offset + 10 <= size) {
        const bool geob = std::memcmp(b + offset, "GEOB", 4) == 0;
        const quint64 frameSize = version <= 3 ? quint64(qFromBigEndian<quint32>(b + offset + 4))
                                               : quint64(SeratoCrateThread::syncsafe_to_int(b + offset + 4));
        const quint64 data = offset + 10;
        offset = data + frameSize;
        if (!geob)
            continue;
        if (data + frameSize > size)
            return {};
        if (frameSize == 0)
            continue;
        // Encoding byte, then MIME type, file name and description, each ending at a zero.
        const QByteArrayView frame = body.sliced(qsizetype(data), qsizetype(frameSize));
        qsizetype pos = 1;
        for (int field = 0; field < 2 && pos >= 0; ++field) {
            pos = frame.indexOf('\0', pos);
            if (pos >= 0)
                ++pos;
        }
        if (pos < 0)
            continue;
        const qsizetype end = frame.indexOf('\0', pos);
        const QByteArrayView description = frame.sliced(pos, (end < 0 ? frame.size() : end) - pos);
        if (description != "Serato Markers2")
            continue;
        const QByteArrayView object = end < 0 ? QByteArrayView() : frame.sliced(end + 1);
        if (object.size() > limits.maxMarkersBytes)
            return {};
        return markerCues(decodedMarkers(object), path);
    }
    return {};
}

} // namespace

QList<dj::AudioCue> SeratoCrateThread::processMp3File(const QString& path)
{
    return readTag(path, nullptr);
}

QString SeratoCrateThread::decodeEmbeddedBase64FromHexdump(const QList<unsigned char>& object)
{
    return hexOnly(decodedMarkers(QByteArrayView(object.constData(), object.size())));
}

QString SeratoCrateThread::hexOnly(const QByteArray& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    if (bytes.isEmpty())
        return {};
    // "XX" per byte, a space between two.
    QString out(bytes.size() * 3 - 1, u' ');
    QChar* at = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i, at += 3) {
        at[0] = QLatin1Char(digits[uchar(bytes[i]) >> 4]);
        at[1] = QLatin1Char(digits[uchar(bytes[i]) & 0xF]);
    }
    return out;
}

QList<dj::AudioCue> SeratoCrateThread::parse_serato_markers(const QString& hex, const QString& path)
{
    // The dump as hexOnly writes it, read back into its bytes.
    return markerCues(hexBytes(hex), path);
}

QList<int> SeratoCrateThread::findAllOccurrences(const QString& text, const QString& pattern)
{
    QList<int> found;
    if (text.isEmpty() || pattern.isEmpty())
        return found;
    qsizetype at = text.indexOf(pattern);
    while (at >= 0) {
        found.append(int(at));
        at = text.indexOf(pattern, at + pattern.size());
    }
    return found;
}

quint32 SeratoCrateThread::hexStringToInt(const QString& text)
{
    return hexInt(text);
}

float SeratoCrateThread::hexDumpToFloat(const QString& text)
{
    return hexFloat(text);
}

QString SeratoCrateThread::hexStringToQString(const QString& text)
{
    return hexText(text);
}

int SeratoCrateThread::hexDumpToQUVARAColor(const QString& text)
{
    // Only a dump as hexOnly writes it, "XX XX XX" in capitals, names a colour.
    const auto digit = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= u'0' && u <= u'9' ? int(u - u'0') : u >= u'A' && u <= u'F' ? int(u - u'A' + 10) : -1;
    };
    if (text.size() != 8 || text[2] != u' ' || text[5] != u' ')
        return PAD_WHITE;
    quint32 rgb = 0;
    for (const int at : {0, 1, 3, 4, 6, 7}) {
        const int value = digit(text[at]);
        if (value < 0)
            return PAD_WHITE;
        rgb = (rgb << 4) | quint32(value);
    }
    return markerColour(rgb);
}

quint32 SeratoCrateThread::byte_array_to_uint32(const QByteArray& bytes)
{
    return bytes.size() < 4 ? 0 : qFromLittleEndian<quint32>(bytes.constData());
}

quint32 SeratoCrateThread::big_endian_to_host(quint32 value)
{
    return qbswap(value);
}

quint32 SeratoCrateThread::syncsafe_to_int(const unsigned char bytes[4])
{
    return (quint32(bytes[0]) << 21) + (quint32(bytes[1]) << 14) + (quint32(bytes[2]) << 7) + quint32(bytes[3]);
}

} // namespace dj::dbase
