#include "dbase/import/FileInfoThread.h"

#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "platform/system/VolumeProvider.h"

#include <QFileInfo>
#include <QWaitCondition>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace dj::dbase {

namespace {

// Paths a lane takes per round: enough to keep the lanes busy between hand-backs, few
// enough that an urgent request waits for a short round only.
constexpr int kPathsPerLane = 4;

// Helper threads that read one round of paths with the reader thread. They start with the
// first round of more than one path (a single urgent read needs none), live for one run of
// the reader, and each holds its own snapshot of the volumes.
class ReadLanes
{
public:
    using Read = std::function<void(int)>;

    explicit ReadLanes(int helpers)
        : m_wanted(helpers)
    { }
    ~ReadLanes()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_quit = true;
            m_roundReady.wakeAll();
        }
        for (const auto& helper : m_helpers)
            helper->wait();
    }
    ReadLanes(const ReadLanes&) = delete;
    ReadLanes& operator=(const ReadLanes&) = delete;

    int lanes() const { return m_wanted + 1; }

    // Calls read(i) for every i in [0, count) across the lanes; returns when all are done.
    void run(int count, Read read)
    {
        if (count <= 0)
            return;
        auto round = std::make_shared<Round>();
        round->count = count;
        round->read = std::move(read);
        if (count > 1 && m_helpers.empty()) {
            for (int i = 0; i < m_wanted; ++i) {
                m_helpers.emplace_back(QThread::create([this] { helperLoop(); }));
                quvara::sched::startThread(m_helpers.back().get(), QThread::LowPriority);
            }
        }
        if (!m_helpers.empty() && count > 1) {
            QMutexLocker lock(&m_mutex);
            m_round = round;
            m_roundReady.wakeAll();
        }
        work(*round);
        QMutexLocker lock(&m_mutex);
        while (round->done.load() < count)
            m_roundDone.wait(&m_mutex);
        m_round.reset();
    }

private:
    struct Round
    {
        int count = 0;
        Read read;
        std::atomic<int> next {0};
        std::atomic<int> done {0};
    };

    void work(Round& round)
    {
        for (;;) {
            const int i = round.next.fetch_add(1);
            if (i >= round.count)
                return;
            round.read(i);
            if (round.done.fetch_add(1) + 1 == round.count) {
                QMutexLocker lock(&m_mutex);
                m_roundDone.wakeAll();
            }
        }
    }
    void helperLoop()
    {
        quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
        const quvara::platform::VolumeProvider::Snapshot volumes;
        std::shared_ptr<Round> last;
        for (;;) {
            std::shared_ptr<Round> round;
            {
                QMutexLocker lock(&m_mutex);
                while (!m_quit && (!m_round || m_round == last))
                    m_roundReady.wait(&m_mutex);
                if (m_quit)
                    return;
                round = m_round;
            }
            last = round;
            work(*round);
        }
    }

    const int m_wanted;
    std::vector<std::unique_ptr<QThread>> m_helpers;
    QMutex m_mutex;
    QWaitCondition m_roundReady;
    QWaitCondition m_roundDone;
    std::shared_ptr<Round> m_round;
    bool m_quit = false;
};

int laneCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, FileInfoThread::kMaxLanes);
}

} // namespace

FileInfoThread::FileInfoThread(const QList<QString>& paths, bool coverOnly)
    : m_pendingSet(paths.cbegin(), paths.cend())
    , m_pendingList(paths)
    , m_coverOnly(coverOnly)
{ }

FileInfoThread::~FileInfoThread()
{
    stop();
}

void FileInfoThread::UpdateTracksToProcess(const QList<QString>& paths, bool urgent)
{
    QMutexLocker lock(&m_mutex);
    m_urgent = urgent;
    for (const QString& path : paths) {
        if (!m_pendingSet.contains(path))
            continue;
        if (paths.size() == 1)
            m_savedPosition = m_readPosition;
        m_readPosition = int(m_pendingList.indexOf(path));
        // The rest of a longer request is still read, after what was pending: a folder's
        // files must not go unread because one of them had been asked for already.
        for (const QString& other : paths) {
            if (!m_pendingSet.contains(other)) {
                m_pendingSet.insert(other);
                m_pendingList.append(other);
            }
        }
        return;
    }
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        m_pendingSet.insert(paths[i]);
        m_pendingList.prepend(paths[i]);
    }
    m_readPosition = 0;
}

void FileInfoThread::stop()
{
    m_stop = true;
    wait();
}

void FileInfoThread::stop_thread_recieved()
{
    m_stop = true;
}

bool FileInfoThread::hasPending() const
{
    QMutexLocker lock(&m_mutex);
    return !m_pendingSet.isEmpty();
}

int FileInfoThread::pendingCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pendingSet.size());
}

void FileInfoThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    ProcessTracks();
}

QString FileInfoThread::takeNext()
{
    QMutexLocker lock(&m_mutex);
    if (m_pendingSet.isEmpty())
        return QString();
    if (m_readPosition < 0 || m_readPosition >= m_pendingList.size())
        m_readPosition = 0;
    QString path = m_pendingList.takeAt(m_readPosition);
    m_pendingSet.remove(path);
    if (m_savedPosition != -1) {
        m_readPosition = m_savedPosition;
        m_savedPosition = -1;
    }
    return path;
}

void FileInfoThread::ProcessTracks()
{
    m_stop = false;
    // Every record asks which volume holds its file: list the volumes once per run.
    const quvara::platform::VolumeProvider::Snapshot volumes;
    ReadLanes lanes(laneCount() - 1);
    QList<QString> round;
    std::vector<TrackPtr> records;
    for (;;) {
        bool urgent = false;
        {
            QMutexLocker lock(&m_mutex);
            urgent = m_urgent;
        }
        // An urgent request is read alone, so its record goes back at once.
        const int size = urgent ? 1 : lanes.lanes() * kPathsPerLane;
        round.clear();
        while (round.size() < size) {
            QString path = takeNext();
            if (path.isEmpty())
                break;
            round.append(std::move(path));
        }
        if (round.isEmpty())
            break;
        records.assign(size_t(round.size()), TrackPtr());
        lanes.run(int(round.size()), [&](int i) {
            if (!m_stop)
                records[size_t(i)] = readRecord(round.at(i));
        });
        if (m_stop)
            return;
        for (const TrackPtr& record : records)
            finishRecord(record);
    }
    sendFinished();
    m_stop = true;
}

void FileInfoThread::sendFinished()
{
    emit updateReadTagsNumber(0);
    if (!m_finished.isEmpty()) {
        emit updateTracks(m_finished, m_coverOnly);
        m_finished.clear();
    }
}

TrackPtr FileInfoThread::readRecord(const QString& path) const
{
    dj::AudioMediaInfo info;
    info.key = -1;
    info.gain = dj::GAIN_NOT_MEASURED;
    // A file that cannot be read keeps the prepared values; its record is still sent.
    if (!FPlaylistDatabase::isStreamingPath(path))
        LibraryServices::readTags(path, &info, m_coverOnly);

    const QFileInfo file(path);
    auto track = TrackPtr::create(file, false, false);
    if (m_coverOnly)
        return track;
    FPlaylistDatabase::setTags(track, info, file);
    const QString suffix = file.suffix().toLower();
    if (info.key >= 0)
        track->setTag(ColKey, QString::number(info.key));
    else
        track->setTag(ColKey, suffix == u"djs" || suffix == u"djz" ? QStringLiteral("none") : QString());
    {
        QMutexLocker lock(&track->m_mutex);
        track->m_waveform = QList<unsigned char>(info.waveform.cbegin(), info.waveform.cend());
    }
    track->UpdateBeats(info.firstBeat);
    for (dj::AudioCue& cue : info.cues)
        cue.path = file.absoluteFilePath();
    // Non-finite gains never reach a record; -9999 stays "not measured".
    track->m_maxValGain = std::isfinite(info.gain) ? info.gain : dj::GAIN_NOT_MEASURED;
    track->setTrackCuePoints(info.cues);
    if (!std::isfinite(info.danceability))
        track->setDanceability(0.0f);
    return track;
}

void FileInfoThread::finishRecord(const TrackPtr& track)
{
    if (!track)
        return;
    m_finished.append(track);
    bool urgent = false;
    {
        QMutexLocker lock(&m_mutex);
        urgent = m_urgent;
        m_urgent = false;
    }
    if (urgent || m_finished.size() >= kBatchSize) {
        // The count goes with each batch: one note per batch rather than one per file.
        emit updateReadTagsNumber(pendingCount());
        emit updateTracks(m_finished, m_coverOnly);
        m_finished.clear();
    }
}

} // namespace dj::dbase
