#pragma once

#include "core/AudioRecords.h"
#include "core/cfg_records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QMetaType>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <array>
#include <atomic>
#include <bit>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace dj::dbase {

// The columns of the track list; every record keeps one text and one date-time per column.
enum Column : int {
    ColTitle = 0,
    ColArtist = 1,
    ColBpm = 2,
    ColLength = 3,
    ColGenre = 4,
    ColKey = 5,
    ColAlbum = 6,
    ColBitrate = 7,
    ColComment = 8,
    ColComposer = 9,
    ColCoverImage = 10,
    ColAlbumArtist = 11,
    ColTrackNumber = 12,
    ColDrive = 13,
    ColFilePath = 14,
    ColFileName = 15,
    ColAbsolutePath = 16,
    ColFileType = 17,
    ColFileSize = 18,
    ColRating = 19,
    ColFileDate = 20,
    ColYear = 21,
    ColPlayCount = 22,
    ColFirstPlayed = 23,
    ColLastPlayed = 24,
    ColFirstSeen = 25,
    ColTrackStatus = 26,
    ColSampleRate = 27,
    ColPreview = 28,
    ColEnergy = 29,
    ColPlaylistPosition = 30,
    ColTrackIcon = 31,
    ColIsNew = 32,
    ColRank = 33,
    ColYouTube = 34,
    ColStores = 35,
    ColLyrics = 36,
    ColWriter = 37,
    ColPublisher = 38,
};
inline constexpr int kColumnCount = 39;

// The tag texts of a record, indexed by column: only the columns that hold a text take room,
// in one block, which keeps a library's records small. Writing goes through slot(), so that
// reading never adds a column.
class TagTexts
{
public:
    // Texts of many records in one allocation (a library load): a record points into it
    // and takes its texts out into a block of its own at its first change.
    using SharedBlock = std::vector<QString>;

    const QString& operator[](size_t column) const
    {
        static const QString none;
        const quint64 bit = quint64(1) << column;
        return (m_present & bit) ? m_values[std::popcount(m_present & (bit - 1))] : none;
    }
    QString& slot(size_t column);
    // Takes the non-null texts of values.
    void adopt(std::array<QString, kColumnCount>& values);
    // The same, into block, which must have room for them.
    void adopt(std::array<QString, kColumnCount>& values, const std::shared_ptr<SharedBlock>& block);
    void clear()
    {
        m_own.reset();
        m_shared.reset();
        m_values = nullptr;
        m_present = 0;
    }

private:
    quint64 m_present = 0;
    QString* m_values = nullptr;
    std::unique_ptr<QString[]> m_own;
    std::shared_ptr<const SharedBlock> m_shared;
};

// The date-times of a record, indexed by column like the tags. Dates read from the library
// file are kept as their wall-clock fields and become a QDateTime on first use: building a
// local QDateTime asks the C library for the zone rules every time, which costs more than all
// the rest of a row when a whole library loads. Touched under the record's mutex, like the tags.
class TrackDates
{
public:
    TrackDates() { m_pending.fill(kNone); }
    // Raised by every access that may write a date of a record (the writable operator[],
    // called under the record's lock with the write that follows), so a walk can tell that
    // no date changed anywhere since it read it. setLocal, for records not yet shared, does
    // not raise it.
    static std::atomic<quint64> s_changes;
    QDateTime& operator[](size_t column);
    const QDateTime& operator[](size_t column) const;
    // A local date-time given as days since the Julian epoch and milliseconds into the day.
    void setLocal(size_t column, qint64 julianDay, int msecsOfDay);
    // A moment given as milliseconds since 1970 UTC; it becomes a local date-time on first
    // use, so a folder walk that stamps thousands of records never asks for the zone rules.
    void setInstant(size_t column, qint64 msecsSinceEpoch);
    // The date part alone, without building the date-time of a column still pending.
    QDate date(size_t column) const;
    // True when the column holds a date, without building it.
    bool has(size_t column) const;
    // The local date-time as the library file stores it ("yyyy-MM-ddTHH:mm:ss", empty for
    // none), without building the date-time of a column still pending.
    QString storedText(size_t column) const;

private:
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    // Pending instants are kept above this offset, clear of the wall-clock values (below 2^48).
    static constexpr qint64 kInstant = qint64(1) << 60;
    static bool isInstant(qint64 pending) { return pending >= kInstant / 2; }
    static int slotOf(size_t column);
    void materialise(int slot) const;

    // Slots for the columns that hold dates; any other column gets the full table on demand.
    mutable std::array<QDateTime, 4> m_values;
    mutable std::array<qint64, 4> m_pending;
    std::unique_ptr<std::array<QDateTime, kColumnCount>> m_others;
};

// One library track: a local file, a sample or pack, a recording or a streamed track. A record
// is shared by every holder through TrackPtr and never copied; one recursive mutex guards it.
class Track
{
public:
    // Size and modification time of a file, from one status call.
    struct FileStamp
    {
        qint64 bytes = 0;
        std::optional<qint64> modifiedMsecs; // since 1970 UTC; none when the file is not on the disk
        bool resource = false; // a Qt resource path: QFileInfo answers for it
    };

    explicit Track(bool existsInDatabase);
    Track(const QFileInfo& file, bool isSample, bool isRecording);
    // A record of a file whose status the caller already has, from the file it opened.
    Track(const QFileInfo& file, const FileStamp& stamp);
    // A record with the given tag texts (the columns' texts are taken from tags).
    Track(bool existsInDatabase, std::array<QString, kColumnCount>& tags);
    // A new record of a file whose status the caller has, with the texts read from the file
    // laid over the file's own columns (a null text leaves its column as the file makes it):
    // the texts are stored at once, not column by column. folder: the file's absolute folder;
    // drive: that folder's drive, as driveOfFolder answers.
    Track(const QFileInfo& file, const FileStamp& stamp, const QString& folder, const QString& drive,
        std::array<QString, kColumnCount>& texts);
    // Size and modification time of a file, from one status call.
    static FileStamp stampOf(const QFileInfo& file);
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // Tag texts.
    QString getTag(Column column) const;
    // The same without taking the lock, for a caller that holds m_mutex while it reads
    // several columns of one record (a whole-list walk); the reference lives as long as the lock.
    const QString& tagLocked(Column column) const
    {
        static const QString none;
        return column >= 0 && column < kColumnCount ? m_tags[size_t(column)] : none;
    }
    void setTag(Column column, QString text);
    void clearAllTags();
    QString getTitle() const;
    QString getArtist() const;
    QString getAlbum() const;
    QString getGenre() const;
    QString getComment() const;
    QString getLyrics() const;
    QString getWriter() const;
    QString getPublisher() const;
    QString getYear();
    QString getType();
    int getTrackIcon() const;
    int getPlayCount() const;
    int getTrackNumber() const;
    int getKey() const;
    int getEnergyLevel();
    float getFloatBpm() const;
    QDateTime getFirstSeenTime() const;
    QDate getFirstSeenDate() const;
    QDateTime getPlayedTime() const;
    QString getLength();
    QString getSize();
    QString getRate();
    QString getBitrate();

    // File columns.
    void setFilename(const QFileInfo& file);
    void updateFileTrack(const QFileInfo& file);
    bool isSamplePack();
    void setBeatportPaths(QString path);
    void setSoundcloudPaths(QString path);
    void setTidalPaths(QString path);

    // Stored forms: with removable set, the Drive text inside the value becomes "#".
    QString absolutepath_2_db(bool removable);
    QString filepath_2_db(bool removable);
    QString drive_2_db(bool removable);
    QString coverimage_2_db(bool removable);

    // Beat grid.
    QList<std::pair<double, double>> getBeats();
    void setBeats(QList<std::pair<double, double>> beats, dj::cfg_gen::BpmType mode);
    void setBeats(QList<double> positions, dj::cfg_gen::BpmType mode);
    dj::cfg_gen::BpmType getMode() const;
    void setDownbeat(int downbeat);
    int getDownbeat() const;
    void UpdateBeats(double firstBeat);
    // Sets the grid from its stored text ("0.5,1,123.457"): the same as setBeats() with the
    // positions the text lists (a number that does not parse counts as 0).
    void setBeatsFromText(QByteArrayView text, dj::cfg_gen::BpmType mode);
    // The positions a stored grid text lists, appended to positions.
    static void parseBeatPositions(QByteArrayView text, QList<double>& positions);
    struct BeatCode;
    // The positions a grid's stored code holds, appended to positions.
    static void appendBeatPositions(const BeatCode& code, QList<double>& positions);
    qsizetype beatCount() const;
    // Whether the record has a grid or cue points, asked under one lock: saving a new record
    // without either (most files an import saves) writes no grid or cue rows.
    bool hasGridOrCues() const;
    QList<double> getBeatPositions() const;
    qint64 getBeatsCount();
    // A grid's stored form (microsecond code): bytes in a block that the grids of a whole library load share, so a
    // load makes no allocation per grid.
    struct BeatCode
    {
        std::shared_ptr<const std::vector<unsigned char>> block;
        quint32 offset = 0;
        quint32 size = 0;
        quint32 count = 0;
        // The positions are whole multiples of 10^-decimals seconds.
        quint8 decimals = 6;
    };

    // Cue points: numbers 0-8 and from 1000 (analysed sections).
    QMap<int, dj::AudioCue> getTrackCuePoints();
    void setTrackCuePoint(int number, const dj::AudioCue& cue);
    void setTrackCuePoints(QMap<int, dj::AudioCue> cues);
    void removeCuePoint(int number);

    // Energy is derived from danceability.
    void setDanceability(float value);
    float getDanceability();
    void setDanceabilityFromEnergy(int level);

    bool CheckIsAnalyzed();

    void SetIsSample(bool sample);
    bool getIsSample() const { return m_isSample.load(std::memory_order_relaxed); }
    void SetIsRecording(bool recording);
    bool getIsRecording() const { return m_isRecording.load(std::memory_order_relaxed); }
    void SetTrackExistsInDatabase(bool exists);
    bool IsTrackInDB() const;
    void setOverriding(bool overriding);
    void setIsDisabled(bool disabled);
    bool getIsDisabled();
    void setWasPlayed(bool played);
    bool getWasPlayed();
    void setCurrentSessionPlayedCount(int count);
    void incrementSessionPlayedCount();
    int getSessionPlayedCount();

    QMap<QString, QVariant> getStores();
    void setStores(QMap<QString, QVariant> stores);
    QMap<qint64, std::pair<qint64, QString>> getTimestamps();
    void setTimestamps(QMap<qint64, std::pair<qint64, QString>> timestamps);

    static QString getDefaultSampleColor(const QString& first, const QString& second);
    static QString getLimitedColor(const QString& name);

    // The Drive text of a file: the mounted volume it lies on, else the first two folders.
    static QString driveOf(const QFileInfo& file);
    static QString driveOfFolder(const QString& folder);

    // Fields other parts of the library read and write directly: the single values are
    // atomic; m_waveform, m_newAbsolutePath and m_dates are touched under m_mutex (or before
    // the record is shared).
    QList<unsigned char> m_waveform;
    std::atomic<bool> m_modified {false};
    std::atomic<bool> m_removed {false};
    std::atomic<int> m_timeSignature {0};
    std::atomic<int> m_analyzeRequest {0};
    std::atomic<float> m_maxValGain {-9999.0f};
    std::atomic<bool> m_tagsRead {false};
    // Raised by every change of a tag text, so copies of the texts (the search index) can
    // tell that they are stale.
    std::atomic<quint32> m_tagsVersion {0};
    // Raised with every track's tag version: whether any tag changed anywhere.
    static std::atomic<quint64> s_tagsGeneration;
    // The same per column, for a change known to touch that column alone; a change of
    // several columns raises s_allColumnsGeneration instead. A column's texts changed
    // nowhere while its generation plus s_allColumnsGeneration stands.
    static std::array<std::atomic<quint64>, kColumnCount> s_columnGenerations;
    static std::atomic<quint64> s_allColumnsGeneration;
    // Call with m_mutex held, before the texts change.
    void tagsChanged()
    {
        mergeLoadedCuesLocked();
        m_tagsVersion.fetch_add(1, std::memory_order_relaxed);
        s_tagsGeneration.fetch_add(1, std::memory_order_relaxed);
        s_allColumnsGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    void tagsChanged(Column column)
    {
        if (column == ColAbsolutePath || column == ColSampleRate)
            mergeLoadedCuesLocked();
        m_tagsVersion.fetch_add(1, std::memory_order_relaxed);
        s_tagsGeneration.fetch_add(1, std::memory_order_relaxed);
        s_columnGenerations[size_t(column)].fetch_add(1, std::memory_order_relaxed);
    }
    TrackDates m_dates;
    QString m_newAbsolutePath;
    mutable QRecursiveMutex m_mutex;

    // Numbers the list walks read from the tag texts (sorting, filling the table, smart
    // playlists, the search index), parsed once and kept beside the lock so a walk over a
    // whole library touches neither the texts nor the parser. Parsed again after any tag change.
    struct TagNumbers
    {
        float length = 0.0f; // the Length column, 0 when it is not a number
        float bpm = 0.0f; // the Bpm column as read, valid with bpmOk
        int key = 0; // the Key column as read, valid with keyOk
        bool bpmOk = false;
        bool keyOk = false;
        bool beatport = false; // the path is a Beatport one
    };
    // Call with m_mutex held; the reference lives as long as the lock.
    const TagNumbers& numbersLocked() const;

private:
    // The loader fills records before they are shared, without the locking of the setters.
    friend class FPlaylistDatabase;
    friend class LibraryLoader;
    friend class BeatPrefetch;

    void initTags();
    void setFilename(const QFileInfo& file, const FileStamp& stamp);
    // The file's date and the first-seen time; call with m_mutex held or before sharing.
    void setFileDatesLocked(const QFileInfo& file, const FileStamp& stamp);
    void markKind(const QString& folder, bool isSample, bool isRecording);
    qsizetype beatCountLocked() const
    {
        return (m_plainGrid ? m_plainGrid->beats.size() + m_plainGrid->positions.size() : 0) + m_beatCode.count;
    }
    QList<double> positionsLocked() const;
    void clearBeatsLocked();
    // A stored grid text as code; false when it is not all plain decimals of at most nine
    // places. decimals: the places the code counts in (six, microseconds, unless a number has
    // more). The text must end in a NUL; the code stays in a buffer of the calling thread until
    // its next call.
    static bool encodeBeatText(QByteArrayView text, std::string_view& code, qsizetype& count, int& decimals);
    static BeatCode ownCode(std::string_view code, qsizetype count, int decimals = 6);
    void setBeatCodeLocked(BeatCode code, dj::cfg_gen::BpmType mode);
    void mergeLoadedCuesLocked();
    void takeFallbackTempoLocked();
    int tagAsInt(Column column, int fallback) const;

    // Small fields side by side: a library holds a hundred thousand records.
    mutable TagNumbers m_numbers;
    mutable quint32 m_numbersVersion = 0;
    mutable bool m_numbersRead = false;
    std::atomic<bool> m_overriding {true};
    std::atomic<dj::cfg_gen::BpmType> m_mode {dj::cfg_gen::BpmType(0)};
    std::atomic<int> m_downbeat {0};
    QMap<QString, QVariant> m_stores;
    QMap<qint64, std::pair<qint64, QString>> m_timestamps;
    TagTexts m_tags;
    // A grid not kept as code, as given: explicit (position, tempo) pairs, or positions alone
    // whose tempos follow from their spacing (half the memory). Kept apart: a library's
    // grids are codes.
    struct PlainGrid
    {
        QList<std::pair<double, double>> beats;
        QList<double> positions;
    };
    std::unique_ptr<PlainGrid> m_plainGrid;
    const PlainGrid& plainGridLocked() const
    {
        static const PlainGrid none;
        return m_plainGrid ? *m_plainGrid : none;
    }
    PlainGrid& plainGridForWriteLocked()
    {
        if (!m_plainGrid)
            m_plainGrid = std::make_unique<PlainGrid>();
        return *m_plainGrid;
    }
    // Positions in whole units of a decimal place (all grids read from the library file) are
    // kept as the change of the beat spacing, a variable-length number of one or two bytes a
    // beat for a steady grid, and give back exactly the same doubles.
    BeatCode m_beatCode;
    float m_beatFallbackTempo = 90.0f;
    std::atomic<float> m_danceability {0.0f};
    QMap<int, dj::AudioCue> m_cuePoints;
    // Cues as read from the library file, in row order: they join m_cuePoints on first use,
    // which saves a map per record for the whole library. Their path and frame position
    // follow from the record's path and sample rate, so they join before either changes.
    struct LoadedCue
    {
        double position = 0.0;
        qint32 number = 0;
        float loopLength = 0.0f;
        qint32 color = 0;
        quint32 name : 31 = 0; // in the block's names
        quint32 savedLoop : 1 = 0;
    };
    struct LoadedCueBlock
    {
        std::vector<LoadedCue> cues;
        std::vector<QString> names;
    };
    std::shared_ptr<const LoadedCueBlock> m_loadedCueBlock;
    quint32 m_loadedCueOffset = 0;
    quint32 m_loadedCueCount = 0;
    int m_sessionPlayedCount = 0;
    std::atomic<bool> m_isSample {false};
    std::atomic<bool> m_isRecording {false};
    std::atomic<bool> m_existsInDatabase {false};
    bool m_wasPlayed = false;
    bool m_isDisabled = false;
};

using TrackPtr = QSharedPointer<Track>;

} // namespace dj::dbase

Q_DECLARE_METATYPE(dj::dbase::TrackPtr)
