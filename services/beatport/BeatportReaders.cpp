// The deck readers: one shared buffer per track, downloaded whole by the client.
#include "services/beatport/BeatportManager.h"

#include "core/UsageEvents.h"
#include "services/beatport/BeatportStatus.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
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
    // Read before the track lock: the client's own lock is never taken under it.
    const int maxDecks = m_client ? m_client->account().maxDecks : 0;
    bool ready = false;
    bool start = false;
    bool refused = false;
    {
        QMutexLocker lock(&m_trackLock);
        // An analysis released before its turn came holds nothing.
        const qsizetype index = m_analysis.indexOf(trackId);
        if (deck == 0 && (index < 0 || index >= kAnalysisReaders))
            return;
        TrackEntry& entry = m_entries[trackId];
        // A refused deck holds its reference until it unloads, as after any failed load.
        ++entry.deckRefs;
        if (deck >= 1 && deck <= 4) {
            refused = !deckLimitAllows(deck, trackId, maxDecks);
            if (!refused)
                entry.decks |= 1u << deck;
        }
        ready = !refused && entry.data != nullptr;
        start = !refused && !ready && !entry.downloading;
        if (start)
            entry.downloading = true;
    }
    if (refused)
        emit failed(trackId, dj::beatport::kit::kLoadDeckLimit,
            getBeatportLoadErrorAsString(dj::beatport::kit::kLoadDeckLimit));
    else if (ready && deck == 0)
        emit analyzeTrack(getPrefix() + QString::number(trackId));
    else if (ready)
        emit trackLoaded(trackId);
    else if (start)
        loadTrack(trackId);
}

dj::beatport::kit::DownloadId BeatportManager::downloadWhole(int trackId, dj::beatport::kit::MediaDone done)
{
    // The size the download announced: a whole track has every byte of it.
    auto announced = std::make_shared<std::atomic<qint64>>(0);
    return m_client->downloadTrack(trackId,
        [this, trackId, announced](qint64 received, qint64 total) {
            if (total > 0) {
                announced->store(total);
                emit trackProgress(trackId, float(double(received) / double(total)));
            }
        },
        [announced, done = std::move(done)](int status, const QByteArray& bytes) {
            // A short or empty read is no track: the decks would decode memory never written.
            if (status == dj::beatport::kit::kLoadOk && (bytes.isEmpty() || bytes.size() < announced->load()))
                done(dj::beatport::kit::kLoadNetwork, {});
            else
                done(status, bytes);
        });
}

void BeatportManager::loadTrack(int trackId)
{
    if (!m_client) {
        trackDownloaded(trackId, dj::beatport::kit::kLoadNoSession, {});
        return;
    }
    const dj::beatport::kit::DownloadId download = downloadWhole(
        trackId, [this, trackId](int status, const QByteArray& bytes) { trackDownloaded(trackId, status, bytes); });
    QMutexLocker lock(&m_trackLock);
    auto it = m_entries.find(trackId);
    if (download == 0 || it == m_entries.end() || !it->downloading || it->download != 0)
        return;
    it->download = download;
    // Every holder may have let go while the download was being asked for.
    releaseIfUnused(trackId);
}

bool BeatportManager::deckLimitAllows(int deck, int trackId, int maxDecks) const
{
    if (maxDecks <= 0)
        return true; // no account summary: no known limit
    // The deck's own track counts for nothing: it is replaced.
    const unsigned otherDecks = ~(1u << deck);
    int open = 0;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.key() == trackId && it->decks != 0)
            return true; // already open: a second deck on it opens no further track
        if (it->decks & otherDecks)
            ++open;
    }
    return open < maxDecks;
}

void BeatportManager::trackDownloaded(int trackId, int status, const QByteArray& downloaded)
{
    using namespace dj::beatport::kit;
    QByteArray bytes = downloaded;
    // Without a connection or a session, a track in the locker plays from its copy, when the
    // account allows offline playback.
    if (status == kLoadNoConnection || status == kLoadNoSession) {
        if (m_client && m_client->account().offlineSupported) {
            bytes = readFromLocker(trackId);
            if (!bytes.isEmpty())
                status = kLoadOk;
        } else if (status == kLoadNoConnection && lockerHolds(trackId)) {
            status = kLoadNoOfflinePlayback;
        }
    }
    bool forAnalysis = false;
    bool again = false;
    {
        QMutexLocker lock(&m_trackLock);
        auto it = m_entries.find(trackId);
        if (it == m_entries.end())
            return;
        const qsizetype index = m_analysis.indexOf(trackId);
        forAnalysis = index >= 0 && index < kAnalysisReaders;
        it->download = 0;
        it->cancelling = false;
        // Held again since it was cancelled: fetched anew for its new holder.
        again = status == kLoadCancelled && (it->deckRefs > 0 || !it->readers.isEmpty());
        it->downloading = again;
        // A second completion keeps the first buffer; the new bytes go with this call.
        if (status == kLoadOk && !it->data)
            it->data = std::make_shared<const QByteArray>(bytes);
        releaseIfUnused(trackId);
    }
    if (again) {
        loadTrack(trackId);
        return;
    }
    if (status == kLoadOk) {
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
    QMutexLocker lock(&m_trackLock);
    auto it = m_entries.find(trackId);
    if (it == m_entries.end())
        return;
    it->deckRefs = std::max(0, it->deckRefs - 1);
    if (deck >= 1 && deck <= 4)
        it->decks &= ~(1u << deck);
    releaseIfUnused(trackId);
}

void BeatportManager::reportDeckPosition(int deck, int trackId, double seconds)
{
    if (deck < 1 || deck > 4 || !m_client || !std::isfinite(seconds) || seconds < 0.0)
        return;
    const int state = m_client->getState();
    if (state != dj::beatport::kit::kSignedIn && state != dj::beatport::kit::kOffline)
        return;
    {
        // Entries change on the manager's and the client's threads.
        QMutexLocker lock(&m_trackLock);
        auto it = m_entries.find(trackId);
        if (it == m_entries.end() || !(it->decks & (1u << deck)))
            return;
    }
    const double milliseconds = std::min(seconds * 1000.0, double(INT_MAX));
    m_client->reportPosition(deck, trackId, int(milliseconds));
}

void BeatportManager::releaseIfUnused(int trackId)
{
    auto it = m_entries.find(trackId);
    if (it == m_entries.end() || it->deckRefs != 0 || !it->readers.isEmpty())
        return;
    if (!it->downloading) {
        m_entries.erase(it);
        return;
    }
    // Nobody waits for it any more: the download ends, its answer (cancelled) frees the entry.
    if (it->download != 0 && !it->cancelling && m_client) {
        it->cancelling = true;
        m_client->cancelDownload(it->download);
    }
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
