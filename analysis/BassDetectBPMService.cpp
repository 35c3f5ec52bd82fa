/*
 * Passes the library's calls on to BassDetectBPMThread and keeps no state of its own. Calls for
 * one worker cast the QThread first; the batch and queue calls go to statics that all workers
 * share.
 */
#include "analysis/BassDetectBPMService.h"

#include "analysis/BassDetectBPMThread.h"
#include "core/MetaTypes.h"
#include "platform/analysis/AnalysisKits.h"

namespace dj::audio {

namespace {
BassDetectBPMThread* worker(QThread* thread)
{
    // Null for a null thread or one of another class; the callers then do nothing.
    return qobject_cast<BassDetectBPMThread*>(thread);
}
} // namespace

QThread* BassDetectBPMService::createWorker()
{
    return new BassDetectBPMThread();
}

void BassDetectBPMService::updateTracksToAnalyze(QThread* thread, const dj::stAnalyzeTracksPriority& request)
{
    if (auto* w = worker(thread))
        w->UpdateTracksToAnalyze(request);
}

void BassDetectBPMService::start(QThread* thread)
{
    // QThread::start is not virtual: only through the derived pointer does the call reach the
    // start that clears an earlier stop request.
    if (auto* w = worker(thread))
        w->start(QThread::LowestPriority);
}

void BassDetectBPMService::stop(QThread* thread)
{
    // Also empties the queue shared by all workers, then waits for this one to end.
    if (auto* w = worker(thread))
        w->stop();
}

void BassDetectBPMService::removeFile(QThread* thread, const QString& path)
{
    if (auto* w = worker(thread))
        w->removeFile(path);
}

void BassDetectBPMService::setBatch(const QList<QString>& paths)
{
    BassDetectBPMThread::setBatch(paths);
}

dj::AudioAnalyzeData BassDetectBPMService::skipFile(const QString& path)
{
    return BassDetectBPMThread::skipFile(path);
}

bool BassDetectBPMService::isAnalyzing()
{
    return BassDetectBPMThread::isAnalyzing();
}

bool BassDetectBPMService::hasQueuedTracks()
{
    return BassDetectBPMThread::hasQueuedTracks();
}

void BassDetectBPMService::deleteStaticParam()
{
    BassDetectBPMThread::deleteStaticParam();
}

void BassDetectBPMService::install()
{
    dj::registerCoreMetaTypes();
    dj::dbase::LibraryServices::setAnalysisService(std::make_shared<BassDetectBPMService>());
    dj::dbase::LibraryServices::setBeatTrackerVersion(QString::fromLatin1(quvara::analysis::beatTrackerVersion()));
}

} // namespace dj::audio
