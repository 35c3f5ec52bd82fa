// The deck readers: one shared buffer per track, downloaded whole by the client.
#include "services/beatport/BeatportManager.h"

#include "core/UsageEvents.h"
#include "services/beatport/BeatportStatus.h"

#include <QCoreApplication>

#include <cstring>

BeatportManager::RecordStore& BeatportManager::recordStore()
{
    static RecordStore store;
    return store;
}

void BeatportManager::prepareStream(int deck, int trackId)
{
    // Carried out on the manager's thread.
    emit sendPrepareStream(deck, trackId);
    // The deck's record goes to the library and the load to usage, on the GUI thread.
    const dj::dbase::BPTrackInfo info = getTrackInfoForTrackID(trackId);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [info, deck, path = getPrefix() + QString::number(trackId)] {
        if (info.id != 0 && recordStore())
            recordStore()(path, info);
        dj::trackUsageEvent(
            dj::TrackingEvents::track_loaded, (unsigned char)deck, 0, QStringLiteral("beatport"), QString());
        dj::reportUsageEvent(dj::TrackingEvents::Beatport_Track,
            QStringLiteral("Track title:%1 ;Track artist:%2").arg(info.title, info.artists));
    });
}

void BeatportManager::downloadTrack(int trackId)
{
    {
        QMutexLocker lock(&m_trackLock);
        if (m_analysis.contains(trackId))
            return;
        m_analysis.append(trackId);
        if (m_analysis.size() > kAnalysisReaders)
            return; // waits for one of the four readers
    }
    emit sendPrepareStream(0, trackId);
}

void BeatportManager::releaseTrack(int trackId)
{
    int next = 0;
    {
        QMutexLocker lock(&m_trackLock);
        const qsizetype index = m_analysis.indexOf(trackId);
        if (index < 0)
            return;
        m_analysis.removeAt(index);
        if (index >= kAnalysisReaders)
            return; // never started
        unload(0, trackId);
        if (m_analysis.size() >= kAnalysisReaders)
            next = m_analysis.at(kAnalysisReaders - 1);
    }
    if (next > 0)
        emit sendPrepareStream(0, next);
}

void BeatportManager::receivePrepareStream(int deck, int trackId)
{
    bool ready = false;
    bool start = false;
    {
        QMutexLocker lock(&m_trackLock);
        // An analysis released before its turn came holds nothing.
        const qsizetype index = m_analysis.indexOf(trackId);
        if (deck == 0 && (index < 0 || index >= kAnalysisReaders))
            return;
        TrackEntry& entry = m_entries[trackId];
        ++entry.deckRefs;
        ready = entry.data != nullptr;
        start = !ready && !entry.downloading;
        if (start)
            entry.downloading = true;
    }
    if (ready && deck == 0)
        emit analyzeTrack(getPrefix() + QString::number(trackId));
    else if (ready)
        emit trackLoaded(trackId);
    else if (start)
        loadTrack(trackId);
}

void BeatportManager::loadTrack(int trackId)
{
    if (!m_client) {
        trackDownloaded(trackId, dj::beatport::kit::kLoadNoSession, {});
        return;
    }
    m_client->downloadTrack(trackId,
        [this, trackId](qint64 received, qint64 total) {
            if (total > 0)
                emit trackProgress(trackId, float(double(received) / double(total)));
        },
        [this, trackId](int status, const QByteArray& bytes) { trackDownloaded(trackId, status, bytes); });
}

void BeatportManager::trackDownloaded(int trackId, int status, const QByteArray& downloaded)
{
    QByteArray bytes = downloaded;
    // Without a connection or a session, a track in the locker plays from its copy.
    if (status == dj::beatport::kit::kLoadNoConnection || status == dj::beatport::kit::kLoadNoSession) {
        bytes = readFromLocker(trackId);
        if (!bytes.isEmpty())
            status = dj::beatport::kit::kLoadOk;
    }
    bool forAnalysis = false;
    {
        QMutexLocker lock(&m_trackLock);
        auto it = m_entries.find(trackId);
        if (it == m_entries.end())
            return;
        const qsizetype index = m_analysis.indexOf(trackId);
        forAnalysis = index >= 0 && index < kAnalysisReaders;
        it->downloading = false;
        // A second completion keeps the first buffer; the new bytes go with this call.
        if (status == dj::beatport::kit::kLoadOk && !it->data)
            it->data = std::make_shared<const QByteArray>(bytes);
        releaseIfUnused(trackId);
    }
    if (status == dj::beatport::kit::kLoadOk) {
        emit trackLoaded(trackId);
        if (forAnalysis)
            emit analyzeTrack(getPrefix() + QString::number(trackId));
    } else {
        if (forAnalysis)
            releaseTrack(trackId);
        emit failed(trackId, status, getBeatportLoadErrorAsString(status));
    }
}

void BeatportManager::unload(int deck, int trackId)
{
    Q_UNUSED(deck);
    QMutexLocker lock(&m_trackLock);
    auto it = m_entries.find(trackId);
    if (it == m_entries.end())
        return;
    it->deckRefs = std::max(0, it->deckRefs - 1);
    releaseIfUnused(trackId);
}

void BeatportManager::reportDeckPosition(int deck, int trackId, double seconds)
{
    // Our client keeps no play position: nothing is sent. The entry is read under the lock.
    Q_UNUSED(deck);
    Q_UNUSED(seconds);
    QMutexLocker lock(&m_trackLock);
    Q_UNUSED(m_entries.contains(trackId));
}

void BeatportManager::releaseIfUnused(int trackId)
{
    auto it = m_entries.find(trackId);
    if (it != m_entries.end() && it->deckRefs == 0 && it->readers.isEmpty() && !it->downloading)
        m_entries.erase(it);
}

BeatportReaderData* BeatportManager::loadStream(int trackId)
{
    QMutexLocker lock(&m_trackLock);
    auto it = m_entries.find(trackId);
    if (it == m_entries.end())
        return nullptr;
    auto* reader = new BeatportReaderData;
    reader->trackId = trackId;
    if (it->data) {
        reader->data = it->data->constData();
        reader->length = int32_t(std::min<qsizetype>(it->data->size(), INT32_MAX));
    }
    it->readers.append(reader);
    return reader;
}

void BeatportManager::closeStream(BeatportReaderData* reader)
{
    if (!reader)
        return;
    QMutexLocker lock(&m_trackLock);
    auto it = m_entries.find(reader->trackId);
    if (it != m_entries.end()) {
        it->readers.removeOne(reader);
        releaseIfUnused(reader->trackId);
    }
    delete reader;
}

int BeatportManager::getStreamBytes(BeatportReaderData* reader, void* buffer, int position, int count, bool* end)
{
    // No lock: the buffer stays while its reader is open.
    if (!reader)
        return -1;
    if (position < 0)
        return 0;
    if (position >= reader->length) {
        if (end)
            *end = true;
        return 0;
    }
    const int copied = std::min(reader->length - position, std::max(count, 0));
    std::memcpy(buffer, reader->data + position, size_t(copied));
    return copied;
}

int BeatportManager::entryCount() const
{
    QMutexLocker lock(&m_trackLock);
    return int(m_entries.size());
}

int BeatportManager::readerCount(int trackId) const
{
    QMutexLocker lock(&m_trackLock);
    return int(m_entries.value(trackId).readers.size());
}
