/*
 * Runs the worker side of the analysis queue. Requests enter the shared high or low queue;
 * AnalyzeTracks takes one, claims its path in inProgress and hands it to runPass, which registers
 * a stop flag for removeFile and runs the analysis. Queues, claims and batch counts are shared and
 * touched only under the params mutex, while the counters and stop flags belong to one worker. A
 * low-priority pass can call AnalyzeTracks(true) midway, so passes nest on one thread.
 */
#include "analysis/BassDetectBPMThread.h"

#include "core/sched.h"
#include "platform/analysis/AnalysisKits.h"
#include "platform/bass/bass.h"

namespace dj::audio {

namespace {
constexpr int kUtilityRole = 4;
constexpr int kErrorCode = 4;
constexpr int kErrorPriority = 50;
} // namespace

AnalyzeThreadsParams* BassDetectBPMThread::_threadsParams = nullptr;
QMutex BassDetectBPMThread::s_paramsMutex;

AnalyzeThreadsParams& BassDetectBPMThread::params()
{
    QMutexLocker lock(&s_paramsMutex);
    if (!_threadsParams)
        _threadsParams = new AnalyzeThreadsParams;
    return *_threadsParams;
}

BassDetectBPMThread::BassDetectBPMThread(const QSet<dj::stAnalyzeTracksPriority>& initial, QObject* parent)
    : QThread(parent)
{
    AnalyzeThreadsParams& p = params();
    {
        QMutexLocker lock(&p.mutex);
        for (const auto& entry : initial)
            (entry.priority == ANALYZE_PRIORITY_HIGH ? p.highQueue : p.lowQueue).append(entry);
    }
    m_queued = int(initial.size());
}

BassDetectBPMThread::~BassDetectBPMThread()
{
    stop();
}

void BassDetectBPMThread::start(QThread::Priority priority)
{
    m_stopRequested = false;
    quvara::sched::startThread(this, priority);
}

void BassDetectBPMThread::run()
{
    quvara::sched::setThreadRole(kUtilityRole);
    // BASS keeps the chosen device per thread, so this belongs in run() and not in the
    // constructor; device 0 is the one without sound.
    BASS_SetDevice(0);
    m_current = 1;
    AnalyzeTracks(false);
}

void BassDetectBPMThread::AnalyzeTracks(bool onlyHigh)
{
    AnalyzeThreadsParams& p = params();
    m_abortCurrent = false;
    while (!m_stopRequested) {
        if (m_abortCurrent)
            return;
        dj::stAnalyzeTracksPriority entry;
        {
            // Taking the entry and claiming its path under one lock keeps two workers from
            // starting the same file.
            QMutexLocker lock(&p.mutex);
            if (p.highQueue.isEmpty() && p.lowQueue.isEmpty()) {
                m_current = 1;
                m_queued = 0;
                break;
            }
            if (onlyHigh && p.highQueue.isEmpty())
                break;
            entry = p.highQueue.isEmpty() ? p.lowQueue.takeFirst() : p.highQueue.takeFirst();
            if (p.inProgress.contains(entry.path)) {
                // Another worker has this very file: drop the duplicate.
                lock.unlock();
                ++m_current;
                continue;
            }
            p.inProgress.append(entry.path);
        }
        bool claimed = true;
        runPass(entry, claimed);
        {
            QMutexLocker lock(&p.mutex);
            // A pass that already let go of its path must not remove it here again: another worker
            // may have claimed it since.
            if (claimed)
                p.inProgress.removeOne(entry.path);
        }
        ++m_current;
        m_abortCurrent = false;
    }
    // A nested call does not raise the flag, so that the low-priority pass that made it reads on.
    if (!onlyHigh)
        m_abortCurrent = true;
}

void BassDetectBPMThread::runPass(const dj::stAnalyzeTracksPriority& entry, bool& claimed)
{
    AnalyzeThreadsParams& p = params();
    // Lives on this stack frame, so its pointer has to leave runningPasses, under the mutex,
    // before the function returns.
    std::atomic<bool> removed {false};
    {
        QMutexLocker lock(&p.mutex);
        p.runningPasses.insert(entry.path, &removed);
    }
    // Saved for nesting: when a deck's track B runs inside library track A, A gets its own flag
    // and claim back afterwards.
    std::atomic<bool>* const outer = m_passRemoved;
    bool* const outerClaim = m_passClaim;
    m_passRemoved = &removed;
    m_passClaim = &claimed;
    if (m_pass)
        m_pass(*this, entry);
    else
        advancedAnalyze(entry);
    m_passRemoved = outer;
    m_passClaim = outerClaim;
    QMutexLocker lock(&p.mutex);
    // Removes this flag alone: once the claim is released, another worker may have registered a
    // pass for the same path.
    p.runningPasses.remove(entry.path, &removed);
}

void BassDetectBPMThread::releaseClaim(AnalyzeThreadsParams& p, const QString& path)
{
    if (m_passClaim && *m_passClaim) {
        p.inProgress.removeOne(path);
        *m_passClaim = false;
    }
}

void BassDetectBPMThread::endPass(const QString& path, bool answered)
{
    AnalyzeThreadsParams& p = params();
    // One lock covers both steps; between them another worker could take a new request for the
    // path, see it still claimed and drop it.
    QMutexLocker lock(&p.mutex);
    if (answered) {
        const auto samePath = [&](const dj::stAnalyzeTracksPriority& e) { return e.path == path; };
        p.highQueue.removeIf(samePath);
        p.lowQueue.removeIf(samePath);
    }
    releaseClaim(p, path);
}

bool BassDetectBPMThread::passRemoved() const
{
    return m_passRemoved && m_passRemoved->load();
}

bool BassDetectBPMThread::passAborted() const
{
    return m_abortCurrent || m_stopRequested || passRemoved();
}

void BassDetectBPMThread::UpdateTracksToAnalyze(const dj::stAnalyzeTracksPriority& entry)
{
    AnalyzeThreadsParams& p = params();
    QMutexLocker lock(&p.mutex);
    if (entry.priority == ANALYZE_PRIORITY_HIGH) {
        if (p.highQueue.contains(entry))
            return;
        p.lowQueue.removeOne(entry);
        p.highQueue.append(entry);
    } else {
        if (p.highQueue.contains(entry) || p.lowQueue.contains(entry))
            return;
        p.lowQueue.append(entry);
    }
    ++m_queued;
}

// Looks only at waiting requests: a path that a worker has taken gives false unless it is queued
// again.
bool BassDetectBPMThread::IsAnalyzingFile(const QString& path)
{
    AnalyzeThreadsParams& p = params();
    QMutexLocker lock(&p.mutex);
    const auto samePath = [&](const dj::stAnalyzeTracksPriority& e) { return e.path == path; };
    return std::any_of(p.highQueue.cbegin(), p.highQueue.cend(), samePath)
        || std::any_of(p.lowQueue.cbegin(), p.lowQueue.cend(), samePath);
}

// Holds the mutex while writing through the flags, as runPass unregisters them under it.
// QMultiHash keeps equal keys together, so the walk ends at the first other path.
void BassDetectBPMThread::removeFile(const QString& path)
{
    AnalyzeThreadsParams& p = params();
    QMutexLocker lock(&p.mutex);
    for (qsizetype i = 0; i < p.highQueue.size(); ++i) {
        if (p.highQueue[i].path == path) {
            p.highQueue.removeAt(i);
            --m_queued;
            break;
        }
    }
    // Only the pass of this very file stops; other tracks' passes run on.
    for (auto it = p.runningPasses.constFind(path); it != p.runningPasses.cend() && it.key() == path; ++it)
        it.value()->store(true);
}

void BassDetectBPMThread::stop()
{
    m_stopRequested = true;
    m_abortCurrent = true;
    {
        QMutexLocker guard(&s_paramsMutex);
        if (AnalyzeThreadsParams* p = _threadsParams) {
            guard.unlock();
            QMutexLocker lock(&p->mutex);
            // The queues are shared, so stopping one worker drops the requests waiting for all of
            // them.
            p->highQueue.clear();
            p->lowQueue.clear();
            p->inProgress.clear();
            m_queued = 0;
            // A batch with 3 of 5 tracks done is kept and isAnalyzing() stays true; a complete one
            // is forgotten.
            if (p->batchDone.size() == p->batch.size()) {
                p->batch.clear();
                p->batchDone.clear();
            }
        }
    }
    if (QThread::currentThread() != this)
        wait();
}

// Takes the non-recursive mutex itself, so callers must not hold it. A path counts once, and only
// if it is in the batch: with 2 of 5 done, a third gives 3 of 5.
void BassDetectBPMThread::updateTracks(dj::AudioAnalyzeData& message)
{
    AnalyzeThreadsParams& p = params();
    QMutexLocker lock(&p.mutex);
    if (!p.batch.isEmpty()) {
        if (!p.batchDone.contains(message.path) && p.batch.contains(message.path))
            p.batchDone.append(message.path);
        message.done = int(p.batchDone.size());
        message.total = int(p.batch.size());
    } else {
        message.done = m_current;
        message.total = m_queued;
    }
}

void BassDetectBPMThread::sendErrorMessage(const dj::stAnalyzeTracksPriority& entry)
{
    dj::AudioAnalyzeData message;
    message.types = entry.types;
    message.kind = 3;
    message.path = entry.path;
    message.error = dj::UIDJError(kErrorCode, tr("Error analyzing %1 ...").arg(entry.path), kErrorPriority);
    // Comes before the message goes out, so that a request made in answer to it is not dropped as
    // a duplicate of this pass.
    endPass(entry.path, false);
    // A failed file is done as far as a batch goes.
    updateTracks(message);
    emit analyze_message(AUDIO_ANALYZE_MESSAGE, entry.deck, QVariant::fromValue(message));
}

dj::AudioAnalyzeData BassDetectBPMThread::skipFile(const QString& path)
{
    AnalyzeThreadsParams& p = params();
    QMutexLocker lock(&p.mutex);
    if (p.batch.contains(path) && !p.batchDone.contains(path))
        p.batchDone.append(path);
    dj::AudioAnalyzeData message;
    message.kind = 2;
    message.path = path;
    message.progress = 100.0f;
    message.done = int(p.batchDone.size());
    message.total = int(p.batch.size());
    return message;
}

// Only sets what is counted; nothing is queued. The paths need to be distinct, as batchDone takes
// each once and isAnalyzing() compares the two sizes.
void BassDetectBPMThread::setBatch(const QList<QString>& paths)
{
    AnalyzeThreadsParams& p = params();
    QMutexLocker lock(&p.mutex);
    p.batch = paths;
    p.batchDone.clear();
}

bool BassDetectBPMThread::isAnalyzing()
{
    AnalyzeThreadsParams& p = params();
    QMutexLocker lock(&p.mutex);
    return p.batch.size() != p.batchDone.size();
}

bool BassDetectBPMThread::hasQueuedTracks()
{
    AnalyzeThreadsParams& p = params();
    QMutexLocker lock(&p.mutex);
    return !p.highQueue.isEmpty() || !p.lowQueue.isEmpty();
}

// No worker may still be running: references from params() dangle afterwards, and the next
// params() call builds an empty queue.
void BassDetectBPMThread::deleteStaticParam()
{
    QMutexLocker lock(&s_paramsMutex);
    delete _threadsParams;
    _threadsParams = nullptr;
}

void BassDetectBPMThread::setWorkerSlots(int count)
{
    AnalyzeThreadsParams& p = params();
    QMutexLocker lock(&p.mutex);
    p.workerSlots = qMax(1, count);
}

void BassDetectBPMThread::setPassFunction(PassFunction pass)
{
    // Set this before start(), as the worker reads m_pass without a lock. An empty function brings
    // back advancedAnalyze.
    m_pass = std::move(pass);
}

void BassDetectBPMThread::setKitFactory(std::shared_ptr<quvara::analysis::KitFactory> factory)
{
    m_kits = std::move(factory);
}

} // namespace dj::audio
