/*
 * Reads and writes the tags of audio files, choosing the format by file suffix and holding back
 * writes to files in use. writeTags and writeTagsEx take m_lock, write out queued entries whose
 * files are free again, then queue the new write or pass it to writeNow, which takes the file's
 * own lock alone and calls TagFileWriter. Reads do not take m_lock; they share the file's lock, so
 * reads of one file can overlap. Where both are needed, m_lock comes before the file lock.
 * installServices connects the engine and the library to the single manager, and deleteInstance
 * disconnects them.
 */
#include "analysis/TagsManagement.h"

#include "analysis/TagContainers.h"
#include "analysis/TagFileWriter.h"
#include "analysis/TagPayloadText.h"
#include "audio/deck/BassStream.h"
#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/Track.h"

#include <QFileInfo>
#include <mutex>
#include <taglib/id3v1genres.h>
#include <taglib/textidentificationframe.h>

namespace dj::audio {

TagsManagement* TagsManagement::_instance = nullptr;

namespace {

// Guards creating and deleting _instance. It is not recursive, so code that holds it must use
// _instance directly; calling getInstance there would deadlock.
QMutex g_instanceMutex;

// The cover-only choice of the read in progress on this thread: a property of one call, so
// reads on other threads never see it.
thread_local bool t_coverOnly = false;

// Sets the flag for the length of one read and clears it on every way out. The destructor sets
// false instead of restoring an earlier value, so scopes must not be nested on one thread.
class CoverOnlyScope
{
public:
    explicit CoverOnlyScope(bool coverOnly) { t_coverOnly = coverOnly; }
    ~CoverOnlyScope() { t_coverOnly = false; }
    CoverOnlyScope(const CoverOnlyScope&) = delete;
    CoverOnlyScope& operator=(const CoverOnlyScope&) = delete;
};

// TagLib fills a few shared tables on their first use without a lock; filled once up front,
// parallel reads only ever look them up.
void fillTagLibTables()
{
    // call_once makes threads that arrive during the first fill wait until it is finished, so none
    // of them goes on to read a half-filled table.
    static std::once_flag filled;
    std::call_once(filled, [] {
        TagLib::ID3v2::TextIdentificationFrame::involvedPeopleMap();
        TagLib::ID3v1::genreMap();
    });
}

// The library's seams, forwarding to the manager.
class LibraryTagWriter final : public dj::dbase::TrackTagWriter
{
public:
    // The manager is looked up on each call instead of being stored, so this object never holds a
    // pointer to a deleted manager.
    int writeTagsEx(const QString& path, const QList<QString>& tags, const QList<unsigned char>& waveform, float bpm,
        int key, const QMap<int, dj::AudioCue>& cues, double firstBeat, float gain, float danceability) override
    {
        return TagsManagement::getInstance()->writeTagsEx(
            path, tags, waveform, bpm, key, cues, firstBeat, gain, danceability);
    }
};

class LibraryTagReader final : public dj::dbase::TrackTagReader
{
public:
    bool readTags(const QString& path, dj::AudioMediaInfo* info, bool coverOnly) override
    {
        return TagsManagement::getInstance()->readTags(path, info, coverOnly);
    }
    float acidTempo(const QString& path) override { return getWavAcidBpm(path); }
};

// Takes what follows the last dot of the file name, so dots in folder names do not count:
// "Mix.v2.MP3" gives "mp3", while "track" and "track." give an empty string.
QString lowerSuffix(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

} // namespace

int tagFormatIndex(const QString& path)
{
    const QString suffix = lowerSuffix(path);
    return suffix.isEmpty() ? -1 : int(dj::dbase::getTrackStringList().indexOf(suffix));
}

TagsManagement* TagsManagement::getInstance()
{
    QMutexLocker lock(&g_instanceMutex);
    if (!_instance)
        _instance = new TagsManagement();
    return _instance;
}

// Writes still queued are destroyed with the manager, so flush them with writeAllTags first.
void TagsManagement::deleteInstance()
{
    QMutexLocker lock(&g_instanceMutex);
    // Another writer installed in the meantime is left in place.
    if (ITagWriter::installed() == _instance)
        ITagWriter::install(nullptr);
    dj::dbase::LibraryServices::setTagWriter(nullptr);
    dj::dbase::LibraryServices::setTagReader(nullptr);
    delete _instance;
    _instance = nullptr;
}

void TagsManagement::installServices()
{
    // What a crash left of a write (a copy beside the file, a file half written in place) is
    // cleaned up before this session writes anything.
    if (const int cut = TagFileWriter::recoverInterruptedWrites())
        qInfo("cleaned up after %d tag writes an earlier session left unfinished", cut);
    TagsManagement* manager = getInstance();
    ITagWriter::install(manager);
    dj::dbase::LibraryServices::setTagWriter(std::make_shared<LibraryTagWriter>());
    dj::dbase::LibraryServices::setTagReader(std::make_shared<LibraryTagReader>());
}

void TagsManagement::setWriteHook(WriteHook hook)
{
    TagFileWriter::setHook(std::move(hook));
}

// Counts users per path, because a file can be open more than once: two opens give 2, the first
// release leaves 1 and the second removes the entry. A release without an open is ignored. A
// release does not start the queued write; the next writeTags, writeTagsEx or writeAllTags does.
// Paths are compared as plain strings, so open, release and write must spell them alike.
void TagsManagement::setFileInUse(const QString& path, bool inUse)
{
    QMutexLocker lock(&m_inUseLock);
    const auto it = m_filesInUse.find(path);
    if (it == m_filesInUse.end()) {
        if (inUse)
            m_filesInUse.insert(path, 1);
        return;
    }
    *it += inUse ? 1 : -1;
    if (*it <= 0)
        m_filesInUse.erase(it);
}

// Meant for the format readers while readTags runs them on the same thread; outside such a read it
// gives false.
bool TagsManagement::isCoverOnly() const
{
    return t_coverOnly;
}

// Holds a file's lock, shared or alone, for one scope.
class TagsManagement::FileAccess
{
public:
    enum Mode { Shared, Exclusive };
    FileAccess(TagsManagement& manager, const QString& path, Mode mode)
        : m_manager(manager)
        , m_path(path)
        , m_entry(manager.acquireFileLock(path))
    {
        if (mode == Shared)
            m_entry->lock.lockForRead();
        else
            m_entry->lock.lockForWrite();
    }
    ~FileAccess()
    {
        // Unlock comes before the release, since releaseFileLock deletes the entry when this was
        // its last user.
        m_entry->lock.unlock();
        m_manager.releaseFileLock(m_path, m_entry);
    }
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;

private:
    TagsManagement& m_manager;
    const QString m_path;
    FileLock* const m_entry;
};

// The user is counted here, before FileAccess waits for the lock itself, so an entry that someone
// is waiting on cannot be deleted. The table mutex is free again by then, and a wait for one file
// does not hold up access to others.
TagsManagement::FileLock* TagsManagement::acquireFileLock(const QString& path)
{
    QMutexLocker lock(&m_fileLocksMutex);
    FileLock*& entry = m_fileLocks[path];
    if (!entry)
        entry = new FileLock;
    ++entry->users;
    return entry;
}

void TagsManagement::releaseFileLock(const QString& path, FileLock* entry)
{
    QMutexLocker lock(&m_fileLocksMutex);
    if (--entry->users > 0)
        return;
    m_fileLocks.remove(path);
    delete entry;
}

bool TagsManagement::isFileInUse(const QString& path) const
{
    QMutexLocker lock(&m_inUseLock);
    return m_filesInUse.contains(path);
}

// Waits while a write or a flush is running, as both hold m_lock throughout.
int TagsManagement::pendingWrites() const
{
    QMutexLocker lock(&m_lock);
    return int(m_pending.size());
}

// writeAllTags writes through the same functions that call this. The flag stops the flush from
// starting itself again, which the recursive m_lock would allow. Call with m_lock held.
void TagsManagement::flushUnlessFlushing()
{
    if (!m_flushing)
        writeAllTags(false);
}

// True means the write is now in the queue and the caller must not touch the file. Call with
// m_lock held, which guards m_pending; the in-use table has its own lock, so marking a file in use
// does not wait for a running write.
bool TagsManagement::queueIfInUse(const TagWriteInfo& info)
{
    if (!isFileInUse(info.path))
        return false;
    m_pending.insert(info.path, info);
    return true;
}

void TagsManagement::writeAllTags(bool force)
{
    QMutexLocker lock(&m_lock);
    m_flushing = true;
    // The loop removes entries and the write may insert one, so it walks a copy of the keys
    // instead of the table.
    const QList<QString> paths = m_pending.keys();
    for (const QString& path : paths) {
        if (!force && isFileInUse(path))
            continue;
        // A copy, because queueIfInUse may replace this very entry while the write is using the
        // record.
        const TagWriteInfo info = m_pending.value(path);
        writeTags(info);
        // A forced flush drops a write whose file is still in use: it was queued again above.
        m_pending.remove(path);
    }
    m_flushing = false;
}

int TagsManagement::writeTagsEx(const QString& path, const QList<QString>& tags,
    const QList<unsigned char>& waveform, float bpm, int key, const dj::AudioCueMap& cues, double firstBeat,
    float gain, float danceability)
{
    TagWriteInfo info;
    info.path = path;
    info.tags = tags;
    // The length is passed explicitly, so zero bytes inside the waveform do not cut it short.
    info.waveform = QByteArray(reinterpret_cast<const char*>(waveform.constData()), waveform.size());
    info.bpm = bpm;
    info.key = key;
    info.cues = cues;
    info.firstBeat = firstBeat;
    info.gain = gain;
    info.danceability = danceability;
    info.extended = true;
    return writeTagsEx(info);
}

int TagsManagement::writeTagsEx(const TagWriteInfo& record)
{
    QMutexLocker lock(&m_lock);
    TagWriteInfo info = record;
    info.extended = true;
    // Flushing first keeps the order: an older queued write to this file, if the file is now free,
    // lands before the new one and cannot overwrite it later.
    flushUnlessFlushing();
    if (queueIfInUse(info))
        return kQueuedOrNotWritable;
    const QFileInfo file(info.path);
    if (!file.isWritable())
        return kQueuedOrNotWritable;
    const QString suffix = lowerSuffix(info.path);
    if (suffix == QLatin1String("xml"))
        return kQueuedOrNotWritable;
    const int index = tagFormatIndex(info.path);
    if (index < 0)
        return kNothingToWrite;
    return writeNow(info, index);
}

// False does not always mean failure: a write queued for later also returns false. The record
// keeps extended at false, so when it is flushed it comes back through here and leaves the private
// tags alone.
bool TagsManagement::writeTags(const QString& path, const QList<QString>& tags)
{
    QMutexLocker lock(&m_lock);
    TagWriteInfo info;
    info.path = path;
    info.tags = tags;
    flushUnlessFlushing();
    if (queueIfInUse(info))
        return false;
    const int index = tagFormatIndex(path);
    if (index < 0)
        return false;
    return writeNow(info, index) == kWritten;
}

bool TagsManagement::writesAllowed()
{
    return dj::global_settings.browser.get().writeTags;
}

int TagsManagement::writeNow(const TagWriteInfo& info, int formatIndex)
{
    // Every write into an audio file, queued ones and the flush at shutdown included, ends
    // here: with "write tags" off the file stays as it is and the library keeps the values.
    if (!writesAllowed())
        return kNothingToWrite;
    // Waits until running reads of this file end and keeps new ones out until the write returns.
    const FileAccess exclusive(*this, info.path, FileAccess::Exclusive);
    if (info.extended)
        return TagFileWriter::write(info, formatIndex);
    return TagFileWriter::writeStandard(info, formatIndex) ? kWritten : kNothingToWrite;
}

bool TagsManagement::writeTags(const TagWriteInfo& info)
{
    if (info.extended)
        return writeTagsEx(info) == kWritten;
    return writeTags(info.path, info.tags);
}

// Saves straight into the given path. The file lock is not recursive, so a thread that already
// holds it for this path must not call this.
bool TagsManagement::setTags(const QString& path, int formatIndex, const QList<QString>& tags)
{
    if (!writesAllowed())
        return false;
    QMutexLocker lock(&m_lock);
    TagWriteInfo info;
    info.path = path;
    info.tags = tags;
    const FileAccess exclusive(*this, path, FileAccess::Exclusive);
    return TagFileWriter::standardPass(path, formatIndex, info);
}

// The case numbers are positions in getTrackStringList, so a change to the order of that list must
// be matched here. For index 0 the ID3v1 tag is read only when getMP3v2 returns false.
void TagsManagement::readByFormat(const QString& path, dj::AudioMediaInfo* info)
{
    switch (tagFormatIndex(path)) {
    case 0:
        if (!getMP3v2(path, info))
            getMP3v1(path, info);
        break;
    case 1:
        getOgg(path, info);
        break;
    case 3:
        getWAV(path, info);
        break;
    case 4:
    case 5:
    case 6:
        getAif(path, info);
        break;
    case 7:
        getMp4(path, info);
        break;
    case 8:
        getAsf(path, info);
        break;
    case 9:
        getDJS(path, info);
        break;
    case 10:
        getDJZ(path, info);
        break;
    case 11:
        getFLAC(path, info);
        break;
    default: // aac and unknown types carry nothing we read
        break;
    }
}

bool TagsManagement::readTags(const QString& path, dj::AudioMediaInfo* info, bool coverOnly)
{
    if (!info)
        return true;
    fillTagLibTables();
    info->path = path;
    info->fileName = QFileInfo(path).fileName();
    {
        // The inner block ends the cover-only choice and frees the file lock before the steps
        // below, so a waiting write is not held up by the BASS update.
        const CoverOnlyScope scope(coverOnly);
        const FileAccess shared(*this, path, FileAccess::Shared);
        readByFormat(path, info);
    }
    // A key counts only together with the waveform it was analysed with.
    if (info->waveform.isEmpty()) {
        info->key = -1;
        info->keyValue1 = 0;
        info->keyValue2 = 0;
    }
    if (!coverOnly)
        BassStream::updateMediaInfoWithBass(path, info);
    // Written as a negated range so that NaN, which fails both comparisons, also becomes 0. 40 and
    // 300 are kept, 39.9 and 301 become 0. It runs last, so it also covers a tempo set by the
    // steps above.
    if (!(info->bpm >= 40.0f && info->bpm <= 300.0f))
        info->bpm = 0.0f;
    return true;
}

} // namespace dj::audio
