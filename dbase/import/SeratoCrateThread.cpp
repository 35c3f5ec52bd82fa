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
#include <QtEndian>
#include <cmath>
#include <vector>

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

QString hexText(QStringView text)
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
    return QString::fromUtf8(bytes);
}

// Reads exactly n bytes or fails.
bool readExactly(QFile& file, qint64 n, QByteArray& out)
{
    out = file.read(n);
    return out.size() == n;
}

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
        const auto* bytes = reinterpret_cast<const uchar*>(payload.constData() + 8);
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(char16_t((bytes[2 * i] << 8) | bytes[2 * i + 1]));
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
        QList<QString> paths;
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
                crate.paths.append(full);
                if (!fileIndex.contains(full)) {
                    fileIndex.insert(full, files.size());
                    files.append(full);
                }
            }
            crates.append(crate);
        }
    }
    // The tags, in parts side by side: each read waits on the disk more than it computes.
    std::vector<QMap<int, dj::AudioCue>> tagCues(size_t(files.size()));
    runInParts(tagCues.size(), 500, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end && !isInterruptionRequested(); ++i)
            for (const dj::AudioCue& cue : processMp3File(files.at(qsizetype(i))))
                tagCues[i].insert(cue.number, cue);
    });
    if (isInterruptionRequested())
        return false;

    // The library changes in one step.
    QList<TrackPtr> imported;
    QList<InternalPlaylistPtr> published;
    QSet<QString> seen;
    for (const Crate& crate : std::as_const(crates)) {
        for (const QString& full : crate.paths) {
            TrackPtr track = db->m_allTracksContains(full) ? db->m_allTracksValue(full) : TrackPtr();
            if (!track) {
                track = TrackPtr::create(QFileInfo(full), false, false);
                db->m_allTracksInsert(track->getTag(ColAbsolutePath), track);
            }
            const QString path = track->getTag(ColAbsolutePath);
            const QMap<int, dj::AudioCue>& cues = tagCues[size_t(fileIndex.value(full))];
            if (!cues.isEmpty() && track->getTrackCuePoints().isEmpty())
                db->addSeratoHotCues(path, cues);
            const QString key = crate.record->getName() + u'/' + QFileInfo(path).fileName();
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

QList<dj::AudioCue> SeratoCrateThread::processMp3File(const QString& path)
{
    const ImportLimits& limits = ImportLimits::current();
    // Only a regular file, and only its tag: never a device, never the audio.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    // Two reads of their exact sizes: no buffer filled past the tag.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const QByteArray header = file.read(10);
    if (header.size() < 10 || !header.startsWith("ID3"))
        return {};
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    const int version = h[3];
    const bool unsynchronised = (h[5] & 0x80) != 0;
    const quint64 tagSize = (quint64(h[6]) << 21) | (quint64(h[7]) << 14) | (quint64(h[8]) << 7) | quint64(h[9]);
    if (tagSize > quint64(limits.maxTagBytes))
        return {};
    QByteArray body = file.read(qint64(tagSize));
    if (unsynchronised) {
        QByteArray resynced;
        resynced.reserve(body.size());
        for (qsizetype i = 0; i < body.size(); ++i) {
            resynced.append(body[i]);
            if (uchar(body[i]) == 0xFF && i + 1 < body.size() && body[i + 1] == 0)
                ++i;
        }
        body = resynced;
    }
    const auto size = quint64(body.size());
    if (size < 10)
        return {};
    const auto* b = reinterpret_cast<const unsigned char*>(body.constData());
    quint64 offset = 0;
    while (offset + 10 <= size) {
        const QByteArray id = body.mid(qsizetype(offset), 4);
        const quint64 frameSize = version <= 3 ? quint64(qFromBigEndian<quint32>(b + offset + 4))
                                               : quint64(syncsafe_to_int(b + offset + 4));
        const quint64 data = offset + 10;
        offset = data + frameSize;
        if (id != "GEOB")
            continue;
        if (data + frameSize > size)
            return {};
        if (frameSize == 0)
            continue;
        // Encoding byte, then MIME type, file name and description, each ending at a zero.
        const QByteArray frame = body.mid(qsizetype(data), qsizetype(frameSize));
        qsizetype pos = 1;
        for (int field = 0; field < 2 && pos >= 0; ++field) {
            pos = frame.indexOf('\0', pos);
            if (pos >= 0)
                ++pos;
        }
        if (pos < 0)
            continue;
        const qsizetype end = frame.indexOf('\0', pos);
        const QByteArray description = frame.mid(pos, end < 0 ? -1 : end - pos);
        if (description != "Serato Markers2")
            continue;
        const QByteArray object = end < 0 ? QByteArray() : frame.mid(end + 1);
        if (object.size() > limits.maxMarkersBytes)
            return {};
        const QList<unsigned char> bytes(object.cbegin(), object.cend());
        return parse_serato_markers(decodeEmbeddedBase64FromHexdump(bytes), path);
    }
    return {};
}

QString SeratoCrateThread::decodeEmbeddedBase64FromHexdump(const QList<unsigned char>& object)
{
    QByteArray text;
    text.reserve(object.size());
    for (const unsigned char c : object)
        if ((c >= '/' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '=' || c == '+')
            text.append(char(c));
    const QByteArray decoded = QByteArray::fromBase64(text);
    return decoded.isEmpty() ? QString() : hexOnly(decoded);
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
    QList<dj::AudioCue> result;
    const QList<int> positions = findAllOccurrences(hex, QStringLiteral("43 55 45 00"));
    const qsizetype blockEnd = [&] {
        const qsizetype at = hex.indexOf(QLatin1String("00 42 50 4D 4C 4F 43 4B"));
        return at < 0 ? hex.size() : at;
    }();
    const QStringView text(hex);
    const bool savedLoop = !hex.isEmpty() && hexInt(text.right(1)) != 0;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        const qsizetype p = positions[i];
        // An entry cut, or declared too short, before the end of its colour is no cue.
        if (p + 53 > hex.size() || hexInt(text.mid(p + 12, 11)) < 10)
            continue;
        dj::AudioCue cue;
        cue.number = int(qint64(hexInt(text.mid(p + 24, 5))) + 1);
        const double position = double(hexFloat(text.mid(p + 30, 14))) - kSeratoOffset;
        if (cue.number < 0 || cue.number >= CUE_FIRST_SECTION || !std::isfinite(position))
            continue;
        cue.position = std::max(0.0, position);
        cue.color = hexDumpToQUVARAColor(text.mid(p + 45, 8).toString());
        if (text.mid(p + 12, 11) != QLatin1String("00 00 00 0D")) {
            const qsizetype end = i + 1 < positions.size() ? positions[i + 1] : blockEnd;
            if (end > p + 54)
                cue.name = hexText(text.mid(p + 54, end - (p + 54))).remove(QChar(0));
        }
        cue.savedLoop = savedLoop;
        cue.path = path;
        result.append(cue);
    }
    return result;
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
    static const QHash<QString, int> colours {{"CC 00 00", PAD_RED}, {"CC 88 00", PAD_ORANGE},
        {"CC 44 00", PAD_ORANGE}, {"00 00 CC", PAD_BLUE}, {"00 88 CC", PAD_BLUE}, {"00 44 CC", PAD_BLUE},
        {"CC CC 00", PAD_YELLOW}, {"00 CC 00", PAD_GREEN}, {"44 CC 00", PAD_GREEN}, {"88 CC 00", PAD_LIME},
        {"00 CC 44", PAD_LIME}, {"CC 00 CC", PAD_FUCHSIA}, {"88 00 CC", PAD_FUCHSIA}, {"CC 00 88", PAD_FUCHSIA},
        {"44 00 CC", PAD_FUCHSIA}, {"CC 00 44", PAD_FUCHSIA}, {"00 CC CC", PAD_CYAN}, {"00 CC 88", PAD_CYAN}};
    return colours.value(text, PAD_WHITE);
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
