#include "analysis/TagFileWriter.h"

#include "analysis/TagContainerLayout.h"
#include "analysis/TagContainers.h"
#include "dbase/TagWriteRefusals.h"
#include "platform/codec/AudioPacketDigest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUuid>
#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/tfilestream.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <tuple>

namespace dj::audio {

namespace {

constexpr qint64 kCopyChunkBytes = 1 << 20;
constexpr int kMaxPlainNameLength = 200;
// What a write may add to a file beyond what its new values need.
constexpr qint64 kGrowthMarginBytes = qint64(16) << 20;

std::mutex g_hookMutex;
TagsManagement::WriteHook g_hook;

bool hookAllows(TagsManagement::WriteStage stage, const QString& file)
{
    TagsManagement::WriteHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    return !hook || hook(stage, file);
}

enum class Pass { Unreadable, Unchanged, Changed, NoTagObject, Saved, SaveFailed };

// A file stream that never lets the file grow past a limit. TagLib's save rewrites a
// container from the sizes its headers claim; whatever slipped past the layout check must
// not fill the disk. A refused write leaves the copy damaged and the pass failed.
class BoundedStream final : public TagLib::IOStream
{
public:
    BoundedStream(const QByteArray& name, qint64 maxBytes, bool readOnly)
        : m_file(name.constData(), readOnly)
        , m_maxBytes(maxBytes)
    { }

    bool exceeded() const { return m_exceeded; }

    TagLib::FileName name() const override { return m_file.name(); }
    TagLib::ByteVector readBlock(unsigned long length) override { return m_file.readBlock(length); }
    void writeBlock(const TagLib::ByteVector& data) override
    {
        if (refuse(std::max<qint64>(m_file.length(), qint64(m_file.tell()) + qint64(data.size()))))
            return;
        m_file.writeBlock(data);
    }
    void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override
    {
        if (refuse(qint64(m_file.length()) + qint64(data.size()) - qint64(replace)))
            return;
        m_file.insert(data, start, replace);
    }
    void removeBlock(unsigned long start, unsigned long length) override
    {
        if (!m_exceeded)
            m_file.removeBlock(start, length);
    }
    bool readOnly() const override { return m_file.readOnly(); }
    bool isOpen() const override { return m_file.isOpen(); }
    void seek(long offset, Position p) override { m_file.seek(offset, p); }
    void clear() override { m_file.clear(); }
    long tell() const override { return m_file.tell(); }
    long length() override { return m_file.length(); }
    void truncate(long length) override
    {
        if (!refuse(length))
            m_file.truncate(length);
    }

private:
    bool refuse(qint64 newLength)
    {
        if (newLength > m_maxBytes)
            m_exceeded = true;
        return m_exceeded;
    }

    TagLib::FileStream m_file;
    qint64 m_maxBytes;
    bool m_exceeded = false;
};

// The largest file a write of `info` may leave: the original, room for every new value
// several times over (text may be stored twice, as UTF-16, Base64), and a margin.
qint64 writeLimit(qint64 originalBytes, const TagWriteInfo& info)
{
    qint64 values = info.waveform.size() + qint64(info.cues.size()) * 256;
    for (const QString& text : info.tags)
        values += text.size() * 2;
    return originalBytes + 4 * values + kGrowthMarginBytes;
}

qint64 fileBytes(const QString& path)
{
    return QFileInfo(path).size();
}

// The ID3v2 version a tag is saved in: its own, except 2.2, which TagLib can't write.
unsigned mp3SaveVersion(const TagLib::ID3v2::Tag* tag)
{
    return tag->header()->majorVersion() == 4 ? 4 : 3;
}

Pass finish(bool changed, bool save, TagLib::File& file)
{
    if (!changed)
        return Pass::Unchanged;
    if (!save)
        return Pass::Changed;
    return file.save() ? Pass::Saved : Pass::SaveFailed;
}

// Opens a file as its format and runs the private-tag writer, which first asks its change
// test. With save, a changed tag is saved in place.
Pass privatePassUnguarded(
    TagLib::IOStream* stream, const QString& path, int index, const TagWriteInfo& info, bool save)
{
    const auto style = TagLib::AudioProperties::Average;
    switch (index) {
    case 0: {
        TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), true, style);
        if (!file.isValid() || (!file.hasID3v2Tag() && (file.hasAPETag() || file.hasID3v1Tag())))
            return Pass::Unreadable;
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        const unsigned version = mp3SaveVersion(tag);
        if (!setId3v2Extra(path, tag, info, version))
            return Pass::Unchanged;
        if (!save)
            return Pass::Changed;
        const bool saved = file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers,
            version == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3);
        return saved ? Pass::Saved : Pass::SaveFailed;
    }
    case 1: {
        TagLib::Ogg::Vorbis::File file(stream, true, style);
        if (!file.isValid())
            return Pass::Unreadable;
        if (!file.tag())
            return Pass::NoTagObject;
        return finish(setOggExtra(file.tag(), info), save, file);
    }
    case 3: {
        TagLib::RIFF::WAV::File file(stream, true, style);
        if (!file.isValid() || (!file.hasID3v2Tag() && file.hasInfoTag()))
            return Pass::Unreadable;
        return finish(setId3v2Extra(path, file.ID3v2Tag(), info, 4), save, file);
    }
    case 4:
    case 5:
    case 6: {
        TagLib::RIFF::AIFF::File file(stream, true, style);
        if (!file.isValid())
            return Pass::Unreadable;
        if (!file.tag())
            return Pass::NoTagObject;
        return finish(setId3v2Extra(path, file.tag(), info, 4), save, file);
    }
    case 7: {
        TagLib::MP4::File file(stream, true, style);
        if (!file.isValid())
            return Pass::Unreadable;
        if (!file.tag())
            return Pass::NoTagObject;
        return finish(setMp4Extra(file.tag(), info), save, file);
    }
    case 8: {
        TagLib::ASF::File file(stream, true, style);
        if (!file.isValid())
            return Pass::Unreadable;
        if (!file.tag())
            return Pass::NoTagObject;
        return finish(setAsfExtra(file.tag(), info), save, file);
    }
    case 11: {
        TagLib::FLAC::File file(stream, TagLib::ID3v2::FrameFactory::instance(), true, style);
        if (!file.isValid())
            return Pass::Unreadable;
        return finish(setFlacExtra(file.xiphComment(true), info), save, file);
    }
    default:
        return Pass::Unreadable;
    }
}

// A dry run (no save) opens the file read-only; a save may grow it up to the write limit.
Pass privatePass(const QString& path, int index, const TagWriteInfo& info, bool save)
{
    try {
        BoundedStream stream(tagPathBytes(path), writeLimit(fileBytes(path), info), !save);
        const Pass pass = privatePassUnguarded(&stream, path, index, info, save);
        return stream.exceeded() ? Pass::SaveFailed : pass;
    } catch (...) { // std::bad_alloc from a tag declaring a huge size, or anything else
        return save ? Pass::SaveFailed : Pass::Unreadable;
    }
}

bool standardPassUnguarded(TagLib::IOStream* stream, int index, const TagWriteInfo& info)
{
    const auto style = TagLib::AudioProperties::Average;
    const QString bpm = info.column(dbase::ColBpm);
    const QString albumArtist = info.column(dbase::ColAlbumArtist);
    const QString composer = info.column(dbase::ColComposer);
    switch (index) {
    case 0: {
        TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), true, style);
        if (!file.isValid())
            return false;
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        setStandardFields(tag, info);
        setId3v2(tag, bpm, albumArtist, composer);
        setStandardFields(file.ID3v1Tag(true), info);
        return file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers,
            mp3SaveVersion(tag) == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3);
    }
    case 1: {
        TagLib::Ogg::Vorbis::File file(stream, true, style);
        TagLib::Ogg::XiphComment* comment = file.isValid() ? file.tag() : nullptr;
        if (!comment)
            return false;
        setStandardFields(comment, info);
        setXiphAlbumArtist(comment, albumArtist);
        setOggOrFlac(comment, bpm, composer);
        return file.save();
    }
    case 3: {
        TagLib::RIFF::WAV::File file(stream, true, style);
        if (!file.isValid())
            return false;
        setStandardFields(file.ID3v2Tag(), info);
        setId3v2(file.ID3v2Tag(), bpm, albumArtist, composer);
        return file.save();
    }
    case 4:
    case 5:
    case 6: {
        TagLib::RIFF::AIFF::File file(stream, true, style);
        if (!file.tag())
            return false;
        setStandardFields(file.tag(), info);
        setId3v2(file.tag(), bpm, albumArtist, composer);
        return file.save();
    }
    case 7: {
        TagLib::MP4::File file(stream, true, style);
        TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
        if (!tag)
            return false;
        setStandardFields(tag, info);
        setMp4(tag, albumArtist, composer);
        return file.save();
    }
    case 8: {
        TagLib::ASF::File file(stream, true, style);
        TagLib::ASF::Tag* tag = file.isValid() ? file.tag() : nullptr;
        if (!tag)
            return false;
        setStandardFields(tag, info);
        setAsf(tag, bpm, albumArtist, composer);
        return file.save();
    }
    case 11: {
        TagLib::FLAC::File file(stream, TagLib::ID3v2::FrameFactory::instance(), true, style);
        if (!file.isValid())
            return false;
        TagLib::Ogg::XiphComment* comment = file.xiphComment(true);
        setStandardFields(comment, info);
        setXiphAlbumArtist(comment, albumArtist);
        setOggOrFlac(comment, bpm, composer);
        return file.save();
    }
    default:
        return false;
    }
}

bool digestOf(const QString& path, quvara::codec::AudioPacketDigest* digest)
{
    return quvara::codec::digestAudioPackets(tagPathBytes(path).toStdString(), digest);
}

// failure, when given, takes errno of the step that failed.
bool streamCopy(const QString& from, const QString& to, int* failure = nullptr)
{
    QFile in(from);
    QFile out(to);
    errno = 0;
    const auto failed = [failure] {
        if (failure)
            *failure = errno;
        return false;
    };
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed();
    QByteArray buffer(kCopyChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0)
            return failed();
        if (got == 0)
            break;
        if (out.write(buffer.constData(), got) != got)
            return failed();
    }
    return out.flush() || failed();
}

bool syncToDisk(const QString& path)
{
    const int fd = ::open(tagPathBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The file a write replaces: a symbolic link's target, so that the link stays a link.
QString writeTarget(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// Where the copy of a write can't live beside the file: a folder we may not write, or a file
// with several names, whose other names a rename would leave on the old contents.
bool mustWriteInPlace(const QString& target)
{
    struct stat st {};
    if (::stat(tagPathBytes(target).constData(), &st) != 0)
        return true;
    return st.st_nlink > 1 || ::access(tagPathBytes(QFileInfo(target).absolutePath()).constData(), W_OK) != 0;
}

QString backupFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/quvara/tag-backup");
    QDir().mkpath(folder);
    return folder;
}

// The writes in progress, listed in a small file so that the next start cleans up after
// the ones a crash cut short: one line per write, a hidden copy's path, or for a write in
// place "!" with the file's path and its backup's. Paths are percent-encoded as the file
// system spells them.
std::mutex g_writesMutex;

QString writeListFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/quvara/tag-copies");
}

QByteArray encodedPath(const QString& path)
{
    return QFile::encodeName(path).toPercentEncoding();
}

QString decodedPath(const QByteArray& text)
{
    return QFile::decodeName(QByteArray::fromPercentEncoding(text));
}

QByteArray inPlaceEntry(const QString& target, const QString& backup)
{
    return '!' + encodedPath(target) + ' ' + encodedPath(backup);
}

QList<QByteArray> readWriteList()
{
    QFile list(writeListFile());
    if (!list.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> entries = list.readAll().split('\n');
    entries.removeAll(QByteArray());
    return entries;
}

void storeWriteList(const QList<QByteArray>& entries)
{
    if (entries.isEmpty()) {
        QFile::remove(writeListFile());
        return;
    }
    QDir().mkpath(QFileInfo(writeListFile()).absolutePath());
    QSaveFile list(writeListFile());
    if (list.open(QIODevice::WriteOnly)) {
        list.write(entries.join('\n'));
        list.commit();
    }
}

void noteWrite(const QByteArray& entry, bool writing)
{
    std::lock_guard lock(g_writesMutex);
    QList<QByteArray> entries = readWriteList();
    entries.removeAll(entry);
    if (writing)
        entries << entry;
    storeWriteList(entries);
}

// One write in progress: the file the passes work on, and how to commit or undo it.
class WorkingFile
{
public:
    explicit WorkingFile(const QString& target)
        : m_target(target)
        , m_inPlace(mustWriteInPlace(target))
    {
        if (m_inPlace) {
            m_file = target;
            m_backup = backupFolder() + u'/' + QUuid::createUuid().toString(QUuid::Id128);
            m_ready = streamCopy(target, m_backup) && syncToDisk(m_backup);
            if (m_ready)
                noteWrite(inPlaceEntry(m_target, m_backup), true);
        } else {
            m_file = TagFileWriter::temporaryPattern(target);
            noteWrite(encodedPath(m_file), true);
            struct stat st = {};
            m_ready = ::stat(tagPathBytes(target).constData(), &st) == 0 && streamCopy(target, m_file, &m_failure);
            m_copiedFrom = identity(st);
        }
        if (!m_ready)
            discard();
    }
    ~WorkingFile()
    {
        if (!m_done)
            discard();
    }

    bool ready() const { return m_ready; }
    // The system's error code of a copy that could not be made, 0 when none was given.
    int failure() const { return m_failure; }
    const QString& file() const { return m_file; }

    bool commit()
    {
        if (m_inPlace) {
            m_done = syncToDisk(m_file);
            if (m_done) {
                QFile::remove(m_backup);
                noteWrite(inPlaceEntry(m_target, m_backup), false);
            }
            return m_done;
        }
        struct stat st {};
        if (::stat(tagPathBytes(m_target).constData(), &st) == 0)
            ::chmod(tagPathBytes(m_file).constData(), st.st_mode & 07777);
        if (!syncToDisk(m_file) || !hookAllows(TagsManagement::WriteStage::BeforeReplace, m_file))
            return false;
        // The copy replaces the file only while that is still the file it was made from: one
        // moved away meanwhile (a file manager, a sync tool) would come back at its old place,
        // and one put there anew would be lost under the old contents.
        if (::stat(tagPathBytes(m_target).constData(), &st) != 0 || identity(st) != m_copiedFrom)
            return false;
        if (::rename(tagPathBytes(m_file).constData(), tagPathBytes(m_target).constData()) != 0)
            return false;
        syncToDisk(QFileInfo(m_target).absolutePath());
        noteWrite(encodedPath(m_file), false);
        m_done = true;
        return true;
    }

private:
    void discard()
    {
        if (m_inPlace) {
            // Put the file's old contents back into the same inode, then drop the backup. A
            // backup that could not be completed was never relied on: the file is untouched.
            // A failed restore keeps the backup, so the old contents survive in the cache, and
            // the next start tries again.
            if (!m_ready) {
                QFile::remove(m_backup);
            } else if (streamCopy(m_backup, m_target)) {
                QFile::remove(m_backup);
                noteWrite(inPlaceEntry(m_target, m_backup), false);
            }
        } else if (!m_file.isEmpty()) {
            QFile::remove(m_file);
            noteWrite(encodedPath(m_file), false);
        }
        m_done = true;
    }

    QString m_target;
    QString m_file;
    QString m_backup;
    // Which file the copy was made from: its device and inode, and its size and its inode's
    // last change (a file put anew in its place can reuse the inode's number).
    using Identity = std::tuple<dev_t, ino_t, off_t, time_t, long>;
    static Identity identity(const struct stat& st)
    {
        return {st.st_dev, st.st_ino, st.st_size, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    }
    Identity m_copiedFrom {};
    int m_failure = 0;
    bool m_inPlace = false;
    bool m_ready = false;
    bool m_done = false;
};

int runPasses(const QString& file, int index, const TagWriteInfo& info,
    const quvara::codec::AudioPacketDigest& original, bool withPrivate)
{
    using Stage = TagsManagement::WriteStage;
    if (!hookAllows(Stage::Copied, file))
        return TagsManagement::kSaveFailed;
    if (withPrivate) {
        switch (privatePass(file, index, info, true)) {
        case Pass::Unreadable:
            return TagsManagement::kUnreadable;
        case Pass::SaveFailed:
            return TagsManagement::kSaveFailed;
        default:
            break;
        }
    }
    if (!hookAllows(Stage::StandardPass, file) || !TagFileWriter::standardPass(file, index, info))
        return TagsManagement::kStandardPassFailed;

    quvara::codec::AudioPacketDigest written;
    const Pass check = withPrivate ? privatePass(file, index, info, false) : Pass::Unchanged;
    const bool verified = (check == Pass::Unchanged || check == Pass::NoTagObject) && digestOf(file, &written)
        && written == original && hookAllows(Stage::Verify, file);
    return verified ? TagsManagement::kWritten : TagsManagement::kSaveFailed;
}

int safeWrite(const TagWriteInfo& info, int index, bool withPrivate)
{
    const QString target = writeTarget(info.path);
    if (target.isEmpty())
        return TagsManagement::kUnreadable;
    // A copy left by a crash in the middle of an earlier write of this file.
    if (const QString stray = TagFileWriter::temporaryPattern(target); QFile::exists(stray))
        QFile::remove(stray);
    // Contents of another format than the name gives would be rewritten as that format.
    if (!TagContainerLayout::holdsItsFormat(target, index))
        return dj::dbase::kTagNotOfItsName;
    // A container whose structure claims more than its file holds is refused before TagLib
    // rewrites it from those claims.
    if (!TagContainerLayout::fits(target, index))
        return dj::dbase::kTagHeaderExceedsFile;

    if (withPrivate) {
        const Pass dry = privatePass(target, index, info, false);
        if (dry == Pass::Unreadable)
            return TagsManagement::kUnreadable;
        if (dry == Pass::Unchanged)
            return TagsManagement::kNothingToWrite;
    }
    quvara::codec::AudioPacketDigest original;
    if (!digestOf(target, &original))
        return TagsManagement::kUnreadable;

    // The copy may grow up to the write limit: room for that is checked before it is made.
    const QStorageInfo volume(QFileInfo(target).absolutePath());
    if (volume.isValid() && volume.bytesAvailable() >= 0
        && volume.bytesAvailable() < writeLimit(fileBytes(target), info))
        return dj::dbase::kTagNoRoom;

    WorkingFile work(target);
    if (!work.ready())
        return work.failure() == ENOSPC ? dj::dbase::kTagNoRoom
            : work.failure() == ENAMETOOLONG ? dj::dbase::kTagNameTooLong
                                             : TagsManagement::kSaveFailed;
    const int result = runPasses(work.file(), index, info, original, withPrivate);
    if (result != TagsManagement::kWritten)
        return result;
    return work.commit() ? TagsManagement::kWritten : TagsManagement::kSaveFailed;
}

} // namespace

void TagFileWriter::setHook(TagsManagement::WriteHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

QString TagFileWriter::temporaryPattern(const QString& file)
{
    const QFileInfo info(file);
    QString name = info.fileName();
    // The limit is the disk's, in bytes: a name of many-byte characters is shortened too.
    if (QFile::encodeName(name).size() > kMaxPlainNameLength)
        name = QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
    return info.absolutePath() + QStringLiteral("/.") + name + QStringLiteral(".quvara-tag");
}

int TagFileWriter::recoverInterruptedWrites()
{
    int recovered = 0;
    std::lock_guard lock(g_writesMutex);
    QList<QByteArray> kept;
    for (const QByteArray& entry : readWriteList()) {
        // The list is outside input: only what a write names is touched.
        if (entry.startsWith('!')) {
            const QList<QByteArray> paths = entry.mid(1).split(' ');
            const QString target = paths.value(0).isEmpty() ? QString() : decodedPath(paths.value(0));
            const QString backup = paths.size() == 2 ? decodedPath(paths[1]) : QString();
            if (target.isEmpty() || QFileInfo(backup).absolutePath() != backupFolder() || !QFileInfo(backup).isFile())
                continue;
            // The file's old contents go back into the same inode, as the write's own undo does.
            if (streamCopy(backup, target) && syncToDisk(target)) {
                QFile::remove(backup);
                ++recovered;
            } else {
                kept << entry;
            }
            continue;
        }
        const QString copy = decodedPath(entry);
        const QString name = QFileInfo(copy).fileName();
        if (!name.startsWith(u'.') || !name.endsWith(QLatin1String(".quvara-tag")) || !QFileInfo(copy).isFile())
            continue;
        if (QFile::remove(copy))
            ++recovered;
    }
    storeWriteList(kept);
    return recovered;
}

int TagFileWriter::write(const TagWriteInfo& info, int formatIndex)
{
    if (formatIndex == 2 || formatIndex == 9 || formatIndex == 10)
        return TagsManagement::kNothingToWrite;
    return safeWrite(info, formatIndex, true);
}

bool TagFileWriter::writeStandard(const TagWriteInfo& info, int formatIndex)
{
    if (formatIndex == 2 || formatIndex == 9 || formatIndex == 10)
        return false;
    return safeWrite(info, formatIndex, false) == TagsManagement::kWritten;
}

bool TagFileWriter::standardPass(const QString& file, int formatIndex, const TagWriteInfo& info)
{
    try {
        BoundedStream stream(tagPathBytes(file), writeLimit(fileBytes(file), info), false);
        return standardPassUnguarded(&stream, formatIndex, info) && !stream.exceeded();
    } catch (...) {
        return false;
    }
}

} // namespace dj::audio
