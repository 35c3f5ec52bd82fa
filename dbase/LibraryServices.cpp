/*
 * Keeps the process-wide registry through which the library reaches services of higher layers.
 * Setters put a shared pointer, a callback or a text into a slot under a mutex, and getters hand
 * back a copy, so a caller's service stays alive after the slot is replaced. Calls that forward to
 * a service or callback take such a copy first, run it with the lock released, and fall back to a
 * default when the slot is empty. Changing a streaming service also emits a signal, after the new
 * pointer is stored.
 */
#include "dbase/LibraryServices.h"

#include "core/MessageBoxProvider.h"
#include "core/UsageEvents.h"

#include <QCoreApplication>
#include <QMutex>

namespace dj::dbase {

namespace {

// Not recursive: code that calls another accessor here while holding it would deadlock, so
// observers, questions and signals run after it is released.
QMutex g_servicesMutex;
// The tag reader has a lock of its own: the library's low-priority reading lanes take it for
// every file, and one of them off its processor with it in hand held the GUI thread's look
// at the workers about 10 ms.
QMutex g_tagReaderMutex;
std::shared_ptr<TrackTagWriter> g_tagWriter;
std::shared_ptr<LibraryWorkers> g_workers;
std::shared_ptr<TrackTagReader> g_tagReader;
std::shared_ptr<AnalysisService> g_analysisService;
std::shared_ptr<BeatportService> g_beatportService;
std::shared_ptr<SoundCloudService> g_soundCloudService;
std::shared_ptr<TidalService> g_tidalService;
std::function<void(BeatportService*)> g_beatportObserver;
QString g_beatTrackerVersion;
LibraryServices::ExportDialogOpener g_exportOpener;
LibraryServices::ReplaceQuestion g_replaceQuestion;

// Every service pointer but the tag reader's is read and replaced under the one lock.
template<class T> void store(std::shared_ptr<T>& slot, std::shared_ptr<T> service, QMutex& mutex = g_servicesMutex)
{
    QMutexLocker lock(&mutex);
    slot = std::move(service);
}

template<class T> std::shared_ptr<T> load(const std::shared_ptr<T>& slot, QMutex& mutex = g_servicesMutex)
{
    QMutexLocker lock(&mutex);
    // The returned copy is made before the locker is destroyed, so the reference is taken while no
    // setter can change the slot.
    return slot;
}

} // namespace

void LibraryServices::setTagWriter(std::shared_ptr<TrackTagWriter> writer)
{
    store(g_tagWriter, std::move(writer));
}

std::shared_ptr<TrackTagWriter> LibraryServices::tagWriter()
{
    return load(g_tagWriter);
}

void LibraryServices::setTagReader(std::shared_ptr<TrackTagReader> reader)
{
    // Setter and getter must both name this mutex; with the default one on either side they would
    // no longer exclude each other.
    store(g_tagReader, std::move(reader), g_tagReaderMutex);
}

std::shared_ptr<TrackTagReader> LibraryServices::tagReader()
{
    return load(g_tagReader, g_tagReaderMutex);
}

void LibraryServices::setAnalysisService(std::shared_ptr<AnalysisService> service)
{
    store(g_analysisService, std::move(service));
}

std::shared_ptr<AnalysisService> LibraryServices::analysisService()
{
    return load(g_analysisService);
}

bool LibraryServices::readTags(const QString& path, dj::AudioMediaInfo* info, bool coverOnly)
{
    // The local copy keeps the reader alive through a slow file read, even if another thread
    // replaces it meanwhile.
    const std::shared_ptr<TrackTagReader> reader = tagReader();
    return reader && reader->readTags(path, info, coverOnly);
}

float LibraryServices::acidTempo(const QString& path)
{
    const std::shared_ptr<TrackTagReader> reader = tagReader();
    return reader ? reader->acidTempo(path) : 0.0f;
}

void LibraryServices::setWorkers(std::shared_ptr<LibraryWorkers> workers)
{
    store(g_workers, std::move(workers));
}

std::shared_ptr<LibraryWorkers> LibraryServices::workers()
{
    return load(g_workers);
}

void LibraryServices::setBeatportService(std::shared_ptr<BeatportService> service)
{
    // Copied in the same locked section that stores the service, then called outside it, so the
    // observer may use beatportService() itself.
    std::function<void(BeatportService*)> observer;
    {
        QMutexLocker lock(&g_servicesMutex);
        // Copied, not moved, because the parameter is still needed for the observer call below.
        g_beatportService = service;
        observer = g_beatportObserver;
    }
    // A null service is passed on as a null pointer, so the observer must accept one.
    if (observer)
        observer(service.get());
    emit StreamingServicesNotifier::instance()->beatportChanged();
}

std::shared_ptr<BeatportService> LibraryServices::beatportService()
{
    QMutexLocker lock(&g_servicesMutex);
    return g_beatportService;
}

// Does not call the observer for a service already registered; it first hears of the next
// setBeatportService.
void LibraryServices::setBeatportObserver(std::function<void(BeatportService*)> observer)
{
    QMutexLocker lock(&g_servicesMutex);
    g_beatportObserver = std::move(observer);
}

// The library's events go through the application's one usage hook.
void LibraryServices::setUsageEventSink(UsageEvent sink)
{
    // The dj:: is needed: unqualified, the name would find this member and recurse.
    dj::setUsageEventSink(std::move(sink));
}

void LibraryServices::trackEvent(
    unsigned int code, unsigned char deck, unsigned int beat, const QString& label, const QString& value)
{
    dj::trackUsageEvent(code, deck, beat, label, value);
}

void LibraryServices::setBeatTrackerVersion(const QString& version)
{
    QMutexLocker lock(&g_servicesMutex);
    g_beatTrackerVersion = version;
}

QString LibraryServices::beatTrackerVersion()
{
    QMutexLocker lock(&g_servicesMutex);
    return g_beatTrackerVersion;
}

void LibraryServices::setSoundCloudService(std::shared_ptr<SoundCloudService> service)
{
    // Stored before the signal, which carries no argument, so a receiver that asks for
    // soundCloudService() gets the new one.
    store(g_soundCloudService, std::move(service));
    emit StreamingServicesNotifier::instance()->soundCloudChanged();
}

std::shared_ptr<SoundCloudService> LibraryServices::soundCloudService()
{
    return load(g_soundCloudService);
}

void LibraryServices::setTidalService(std::shared_ptr<TidalService> service)
{
    store(g_tidalService, std::move(service));
    emit StreamingServicesNotifier::instance()->tidalChanged();
}

std::shared_ptr<TidalService> LibraryServices::tidalService()
{
    return load(g_tidalService);
}

StreamingServicesNotifier* StreamingServicesNotifier::instance()
{
    // Lives on the application's thread, so its receivers there are called directly.
    static StreamingServicesNotifier* notifier = [] {
        auto* n = new StreamingServicesNotifier;
        // Tested only once, on the first call. Before the application object exists, the notifier
        // would stay on the calling thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            n->moveToThread(app->thread());
        // Queued connections find argument types by name, so these texts must match the qualified
        // names in the signal declarations.
        qRegisterMetaType<BPTrackInfoList>("dj::dbase::BPTrackInfoList");
        qRegisterMetaType<BPPlaylistList>("dj::dbase::BPPlaylistList");
        qRegisterMetaType<EnumRefreshType>("dj::dbase::EnumRefreshType");
        return n;
    }();
    return notifier;
}

void LibraryServices::setExportDialogOpener(ExportDialogOpener opener)
{
    QMutexLocker lock(&g_servicesMutex);
    g_exportOpener = std::move(opener);
}

LibraryServices::ExportDialogOpener LibraryServices::exportDialogOpener()
{
    QMutexLocker lock(&g_servicesMutex);
    // May be an empty function, which throws when called, so test it first.
    return g_exportOpener;
}

void LibraryServices::setReplaceQuestion(ReplaceQuestion question)
{
    QMutexLocker lock(&g_servicesMutex);
    g_replaceQuestion = std::move(question);
}

bool LibraryServices::askReplace(const QString& path)
{
    // Asked outside the lock, since waiting for an answer would block the other accessors.
    ReplaceQuestion question;
    {
        QMutexLocker lock(&g_servicesMutex);
        question = g_replaceQuestion;
    }
    if (question)
        return question(path);
    return dj::MessageBoxProvider::instance().question(QCoreApplication::translate("LibraryServices", "Replace file"),
               QCoreApplication::translate("LibraryServices", "%1 already exists. Do you want to replace it?")
                   .arg(path))
        == QMessageBox::Yes;
}

int LibraryServices::writeTags(const QString& path, const QList<QString>& tags, const QList<unsigned char>& waveform,
    float bpm, int key, const QMap<int, dj::AudioCue>& cues, double firstBeat, float gain, float danceability)
{
    const std::shared_ptr<TrackTagWriter> writer = tagWriter();
    // Gives 5, not 0, because 0 would read as kDeferredOrNotWritable.
    if (!writer)
        return TrackTagWriter::kNotWritten;
    return writer->writeTagsEx(path, tags, waveform, bpm, key, cues, firstBeat, gain, danceability);
}

} // namespace dj::dbase
