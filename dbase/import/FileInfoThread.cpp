#include "dbase/import/FileInfoThread.h"

#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/ThreadHeap.h"
#include "platform/system/VolumeProvider.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QWaitCondition>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace dj::dbase {

namespace {

// Records read side by side wait here for their turn: they go back in reading order. Each
// lane takes the next path itself, so a lane held up by one file (or by the scheduler, at
// the workers' low priority) holds up no other lane.
class ReadOrder
{
public:
    struct Read
    {
        qint64 order = 0;
        TrackPtr record;
        bool urgent = false;
    };
    // Several records at once: eight lanes putting each record alone queued on the lock.
    void put(std::vector<Read>& read)
    {
        if (read.empty())
            return;
        QMutexLocker lock(&m_mutex);
        for (Read& one : read)
            m_done.emplace(one.order, Done {std::move(one.record), one.urgent});
        read.clear();
        // Only the handing-back lane waits here, once it has nothing left to read.
        if (m_waiting)
            m_changed.wakeAll();
    }
    // The record of order next, once it is read; false when it will not come (every lane has
    // ended and it is not there). With wait false it does not wait for a lane.
    bool take(qint64 next, bool wait, TrackPtr* record, bool* urgent)
    {
        QMutexLocker lock(&m_mutex);
        for (;;) {
            const auto found = m_done.find(next);
            if (found != m_done.end()) {
                *record = std::move(found->second.record);
                *urgent = found->second.urgent;
                m_done.erase(found);
                return true;
            }
            if (!wait || m_lanes.load() == 0)
                return false;
            m_waiting = true;
            m_changed.wait(&m_mutex);
            m_waiting = false;
        }
    }
    // Waits up to ms for the record of order next to come.
    void waitFor(qint64 next, int ms)
    {
        QMutexLocker lock(&m_mutex);
        if (m_done.find(next) != m_done.end())
            return;
        m_waiting = true;
        m_changed.wait(&m_mutex, QDeadlineTimer(ms));
        m_waiting = false;
    }
    void laneStarted()
    {
        QMutexLocker lock(&m_mutex);
        ++m_lanes;
    }
    bool lanesEnded() const { return m_lanes.load() == 0; }
    void laneEnded()
    {
        QMutexLocker lock(&m_mutex);
        --m_lanes;
        m_changed.wakeAll();
    }

private:
    struct Done
    {
        TrackPtr record;
        bool urgent = false;
    };
    QMutex m_mutex;
    QWaitCondition m_changed;
    std::map<qint64, Done> m_done;
    // Changed with the lock held; read without it by the lane that starts helpers.
    std::atomic<int> m_lanes {0};
    bool m_waiting = false;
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
{
    m_pendingSize = m_pendingSet.size();
}

namespace {

template<typename Node> void freeChain(Node* node)
{
    while (node)
        delete std::exchange(node, node->next);
}

} // namespace

FileInfoThread::~FileInfoThread()
{
    stop();
    freeChain(m_requests.exchange(nullptr));
    freeChain(m_applied.exchange(nullptr));
}

void FileInfoThread::UpdateTracksToProcess(const QList<QString>& paths, bool urgent)
{
    freeAppliedRequests();
    // The lanes apply the request: a lane at the workers' low priority can be off its
    // processor with the queue in hand (the GUI thread waited up to 18 ms for it), and growing
    // the queue here frees tables a lane allocated, which waits for that lane's allocator lock.
    auto* request = new Request {paths, urgent, m_requests.load()};
    while (!m_requests.compare_exchange_weak(request->next, request)) { }
    if (m_mutex.tryLock()) {
        m_pathsArrived.wakeAll();
        m_mutex.unlock();
        return;
    }
    // Without the lock a lane about to wait can miss this; it looks again shortly.
    m_pathsArrived.wakeAll();
}

void FileInfoThread::applyRequest(const QList<QString>& paths, bool urgent)
{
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
        m_pendingSize = m_pendingSet.size();
        return;
    }
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        m_pendingSet.insert(paths[i]);
        m_pendingList.prepend(paths[i]);
    }
    m_readPosition = 0;
    m_pendingSize = m_pendingSet.size();
}

void FileInfoThread::applyRequests()
{
    Request* newest = m_requests.exchange(nullptr);
    if (!newest)
        return;
    std::vector<Request*> oldestFirst;
    for (Request* request = newest; request; request = request->next)
        oldestFirst.push_back(request);
    for (auto request = oldestFirst.rbegin(); request != oldestFirst.rend(); ++request)
        applyRequest((*request)->paths, (*request)->urgent);
    // The chain goes back whole to the requesting thread to be freed.
    Request* oldest = oldestFirst.back();
    oldest->next = m_applied.load();
    while (!m_applied.compare_exchange_weak(oldest->next, newest)) { }
}

void FileInfoThread::freeAppliedRequests()
{
    if (m_applied.load())
        freeChain(m_applied.exchange(nullptr));
}

void FileInfoThread::stop()
{
    stop_thread_recieved();
    wait();
}

void FileInfoThread::stop_thread_recieved()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_pathsArrived.wakeAll();
}

bool FileInfoThread::waitForPaths()
{
    // A request left without the lock can slip in between the look and the wait.
    constexpr int kRequestCheckMs = 5;
    QMutexLocker lock(&m_mutex);
    applyRequests();
    while (m_pendingSet.isEmpty() && !m_lanesEnding && !m_stop) {
        m_pathsArrived.wait(&m_mutex, QDeadlineTimer(kRequestCheckMs));
        applyRequests();
    }
    return !m_pendingSet.isEmpty() && !m_lanesEnding && !m_stop;
}

void FileInfoThread::setLanesEnding(bool ending)
{
    QMutexLocker lock(&m_mutex);
    m_lanesEnding = ending;
    m_pathsArrived.wakeAll();
}

bool FileInfoThread::hasPending() const
{
    // Without the lock: the GUI thread asks as a run ends, when no lane holds a request.
    return m_requests.load() != nullptr || m_pendingSize.load() > 0;
}

qint64 FileInfoThread::takenCount()
{
    QMutexLocker lock(&m_mutex);
    return m_taken;
}

int FileInfoThread::pendingCount()
{
    QMutexLocker lock(&m_mutex);
    applyRequests();
    return int(m_pendingSet.size());
}

void FileInfoThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    reserveThreadHeap(kLaneHeapBytes);
    ProcessTracks();
}

void FileInfoThread::takeNext(QList<Taken>* taken)
{
    QMutexLocker lock(&m_mutex);
    applyRequests();
    while (taken->size() < kPathsPerTake && !m_pendingSet.isEmpty()) {
        if (m_readPosition < 0 || m_readPosition >= m_pendingList.size())
            m_readPosition = 0;
        Taken next;
        next.path = m_pendingList.takeAt(m_readPosition);
        m_pendingSet.remove(next.path);
        if (m_savedPosition != -1) {
            m_readPosition = m_savedPosition;
            m_savedPosition = -1;
        }
        // The path a request marked urgent is the next one taken after it, and the last of
        // its lane's share: the lane reads it next.
        next.urgent = m_urgent;
        m_urgent = false;
        next.order = m_taken++;
        taken->append(std::move(next));
        if (taken->last().urgent)
            break;
    }
    m_pendingSize = m_pendingSet.size();
}

void FileInfoThread::giveBack(const QList<Taken>& taken)
{
    QMutexLocker lock(&m_mutex);
    applyRequests();
    for (qsizetype i = taken.size() - 1; i >= 0; --i) {
        if (!m_pendingSet.contains(taken[i].path)) {
            m_pendingSet.insert(taken[i].path);
            m_pendingList.prepend(taken[i].path);
        }
    }
    m_pendingSize = m_pendingSet.size();
}

void FileInfoThread::ProcessTracks()
{
    m_stop = false;
    // Every record asks which volume holds its file: list the volumes once per run.
    const quvara::platform::VolumeProvider::Snapshot volumes;
    {
        QMutexLocker lock(&m_mutex);
        m_taken = 0;
        m_lanesEnding = false;
    }
    m_endSent = false;
    ReadOrder done;
    std::vector<std::unique_ptr<QThread>> helpers;
    // Each lane takes a few paths at a time: eight lanes taking one each would queue on the
    // lock. Paths a stopped lane did not read go back to the queue for the next run.
    // A lane's records go back together once its share is read (an urgent path is the last
    // of its share), and before it ends.
    const auto readOne = [this, &done](LaneCache& cache, std::vector<ReadOrder::Read>& read) {
        if (cache.taken.isEmpty() && !m_stop)
            takeNext(&cache.taken);
        if (cache.taken.isEmpty() || m_stop) {
            if (!cache.taken.isEmpty())
                giveBack(cache.taken);
            cache.taken.clear();
            done.put(read);
            return false;
        }
        const Taken next = cache.taken.takeFirst();
        read.push_back({next.order, readRecord(next.path, cache), next.urgent});
        if (cache.taken.isEmpty())
            done.put(read);
        return true;
    };
    const auto startHelpers = [&] {
        // A single urgent read needs none; they start with the first run of more paths.
        for (int i = 1; i < laneCount(); ++i) {
            done.laneStarted();
            helpers.emplace_back(QThread::create([this, &done, &readOne] {
                quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
                reserveThreadHeap(kLaneHeapBytes);
                const quvara::platform::VolumeProvider::Snapshot laneVolumes;
                LaneCache cache;
                std::vector<ReadOrder::Read> read;
                // A lane that finds the queue empty waits for the walk's next paths rather than
                // ending, until this run's own lane ends the run.
                while (readOne(cache, read) || waitForPaths()) { }
                done.laneEnded();
            }));
            quvara::sched::startThread(helpers.back().get(), QThread::LowPriority);
        }
    };
    // This thread reads too, and hands back whatever is next in reading order between reads.
    LaneCache cache;
    std::vector<ReadOrder::Read> read;
    qint64 next = 0;
    bool reading = true;
    // A walk hands its paths over a batch at a time, and the lanes read faster than it walks:
    // a run that ended each time the queue ran dry would end and start again, its lanes with
    // it, several times per import, and the paths handed over while it ended would wait for
    // that. So the run stays until no path has come for a while. Meanwhile what the lanes read
    // goes on at once, and once every path taken is read the rest goes as at a run's end.
    const auto lingerForPaths = [&] {
        QDeadlineTimer idle(kLingerMs);
        while (!m_stop) {
            TrackPtr record;
            bool urgent = false;
            bool handed = false;
            while (done.take(next, false, &record, &urgent)) {
                ++next;
                handed = true;
                if (!m_stop)
                    finishRecord(record, urgent);
            }
            if (pendingCount() > 0)
                return true;
            if (!m_stop && !m_endSent && next == takenCount()) {
                sendFinished();
                m_endSent = true;
            }
            if (handed)
                idle.setRemainingTime(kLingerMs);
            if (idle.hasExpired())
                return false;
            // Waiting lanes take new paths themselves: this lane only looks now and then. With
            // none (a run that began with one path) it starts them when it finds more.
            done.waitFor(next, kLingerCheckMs);
        }
        return false;
    };
    for (;;) {
        if (reading) {
            // Helpers wait for the walk's paths until this lane stops reading, and end then:
            // paths handed over after that get new ones, where this lane would read them
            // alone for the rest of the run.
            if (done.lanesEnded() && !m_stop && pendingCount() > 1) {
                for (const auto& helper : helpers)
                    helper->wait();
                helpers.clear();
                startHelpers();
            }
            reading = readOne(cache, read) || lingerForPaths();
            if (!reading)
                setLanesEnding(true);
        }
        TrackPtr record;
        bool urgent = false;
        while (done.take(next, !reading, &record, &urgent)) {
            ++next;
            if (!m_stop)
                finishRecord(record, urgent);
            // Paths handed over while this lane waited for the others are read here too.
            if (!reading && !m_stop && pendingCount() > 0) {
                reading = true;
                setLanesEnding(false);
                break;
            }
        }
        if (!reading)
            break;
    }
    for (const auto& helper : helpers)
        helper->wait();
    if (m_stop)
        return;
    if (!m_endSent)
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

TrackPtr FileInfoThread::readRecord(const QString& path, LaneCache& cache) const
{
    dj::AudioMediaInfo info;
    info.key = -1;
    info.gain = dj::GAIN_NOT_MEASURED;
    // A file that cannot be read keeps the prepared values; its record is still sent.
    if (!FPlaylistDatabase::isStreamingPath(path))
        LibraryServices::readTags(path, &info, m_coverOnly);

    const QFileInfo file(path);
    if (m_coverOnly)
        return TrackPtr::create(file, false, false);
    // A folder's files come one after another: its drive is looked up once.
    const QString folder = file.absolutePath();
    if (folder != cache.folder) {
        cache.drive = Track::driveOfFolder(folder);
        cache.folder = folder;
    }
    std::array<QString, kColumnCount> texts;
    FPlaylistDatabase::mediaTexts(info, file, texts);
    if (info.key >= 0) {
        texts[ColKey] = QString::number(info.key);
    } else {
        const QString suffix = file.suffix();
        if (suffix.compare(u"djs", Qt::CaseInsensitive) == 0 || suffix.compare(u"djz", Qt::CaseInsensitive) == 0)
            texts[ColKey] = QStringLiteral("none");
    }
    auto track = TrackPtr::create(file, Track::stampOf(file), folder, cache.drive, texts);
    track->setDanceability(info.danceability);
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

void FileInfoThread::finishRecord(const TrackPtr& track, bool urgent)
{
    if (!track)
        return;
    m_finished.append(track);
    m_endSent = false;
    if (urgent || m_finished.size() >= kBatchSize) {
        // The count goes with each batch: one note per batch rather than one per file.
        emit updateReadTagsNumber(pendingCount());
        emit updateTracks(m_finished, m_coverOnly);
        m_finished.clear();
    }
}

} // namespace dj::dbase
