#pragma once

// The one place that reads and writes the tags of audio files, the program's private tags
// (waveform, key, cues, first beat, gain, rating, danceability) included. Writes to a file
// that is open for decoding are held back until it is released. Every write works on a
// copy beside the file that replaces it in one step once verified, so a crash or a full
// disk never leaves a damaged file. TagLib stays behind this header.
#include "audio/engine/ITagWriter.h"
#include "core/AudioRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace dj::audio {

// One write, as queued for a file in use.
struct TagWriteInfo
{
    QString path;
    QList<QString> tags; // column texts indexed by dj::dbase::Column
    QByteArray waveform;
    float bpm = 0.0f;
    int key = 0;
    dj::AudioCueMap cues;
    double firstBeat = 0.0; // seconds
    bool extended = false; // the private tags are written too
    float gain = -9999.0f;
    float danceability = 0.0f;

    QString column(int index) const { return index < tags.size() ? tags.at(index) : QString(); }
};

class TagsManagement : public ITagWriter
{
public:
    // Results of writeTagsEx.
    enum WriteResult : int {
        kQueuedOrNotWritable = 0, // queued while in use, not writable, or an ".xml" file
        kWritten = 1,
        kSaveFailed = 2, // the private tags could not be saved, or the copy failed its check
        kUnreadable = 3, // not openable as its format, only tags we may not write, or undecodable
        kStandardPassFailed = 4,
        kNothingToWrite = 5, // no change, or a type without tags
    };

    static TagsManagement* getInstance();
    // Uninstalls the services and destroys the manager; call after every decoding thread stopped.
    static void deleteInstance();
    // Creates the manager and installs it as the engine's file-in-use counter and as the
    // library's tag reader and writer.
    static void installServices();

    void setFileInUse(const QString& path, bool inUse) override;
    bool isFileInUse(const QString& path) const;
    void writeAllTags(bool force) override;

    int writeTagsEx(const QString& path, const QList<QString>& tags, const QList<unsigned char>& waveform, float bpm,
        int key, const dj::AudioCueMap& cues, double firstBeat, float gain, float danceability);
    int writeTagsEx(const TagWriteInfo& info);
    bool writeTags(const QString& path, const QList<QString>& tags);
    bool writeTags(const TagWriteInfo& info);
    // The standard fields only, opened, set and saved in place (the caller copies first).
    bool setTags(const QString& path, int formatIndex, const QList<QString>& tags);
    int pendingWrites() const;

    // Always true; see the readers for what each format gives. Reads of different files run
    // in parallel; a read of a file waits only for a write of that file.
    bool readTags(const QString& path, dj::AudioMediaInfo* info, bool coverOnly);
    // The cover-only choice of the read running on the calling thread.
    bool isCoverOnly() const;

    bool getMP3v2(const QString& path, dj::AudioMediaInfo* info);
    bool getMP3v1(const QString& path, dj::AudioMediaInfo* info);
    bool getWAV(const QString& path, dj::AudioMediaInfo* info);
    bool getAif(const QString& path, dj::AudioMediaInfo* info);
    bool getOgg(const QString& path, dj::AudioMediaInfo* info);
    bool getFLAC(const QString& path, dj::AudioMediaInfo* info);
    bool getAsf(const QString& path, dj::AudioMediaInfo* info);
    bool getMp4(const QString& path, dj::AudioMediaInfo* info);
    bool getDJS(const QString& path, dj::AudioMediaInfo* info);
    bool getDJZ(const QString& path, dj::AudioMediaInfo* info);

    // Test hooks around a write: called with the stage and the file being written (the copy,
    // or the file itself when saved in place); false fails that stage. Null removes the hook.
    enum class WriteStage { Copied, StandardPass, Verify, BeforeReplace };
    using WriteHook = std::function<bool(WriteStage, const QString& file)>;
    static void setWriteHook(WriteHook hook);
    // The browser settings' "write tags" choice, as the write path reads it.
    static bool writesAllowed();

private:
    TagsManagement() = default;
    ~TagsManagement() override = default;
    // The one step that writes into an audio file; nothing is written while the browser
    // settings' "write tags" is off.
    int writeNow(const TagWriteInfo& info, int formatIndex);
    void flushUnlessFlushing();
    bool queueIfInUse(const TagWriteInfo& info);
    void readByFormat(const QString& path, dj::AudioMediaInfo* info);

    // Reads of a file share its lock, a write takes it alone; an entry lives while it is used.
    struct FileLock
    {
        QReadWriteLock lock;
        int users = 0;
    };
    class FileAccess;
    FileLock* acquireFileLock(const QString& path);
    void releaseFileLock(const QString& path, FileLock* entry);

    static TagsManagement* _instance;

    mutable QRecursiveMutex m_lock; // serialises writes and guards the pending table
    QMutex m_fileLocksMutex; // guards only the per-file lock table
    QHash<QString, FileLock*> m_fileLocks;
    mutable QMutex m_inUseLock; // guards only the files-in-use table
    QHash<QString, int> m_filesInUse;
    QHash<QString, TagWriteInfo> m_pending;
    bool m_flushing = false;
};

// The tempo stored in a RIFF WAVE file's "acid" chunk; 0 when there is none.
float getWavAcidBpm(const QString& path);

// Index of a file's lower-cased suffix in the supported track list, -1 when absent.
int tagFormatIndex(const QString& path);

} // namespace dj::audio
