// The decode buffer's stem side: it creates the track's stem manager, tells it what the
// deck plays and where, and on the audio path plays the chosen stems instead of the track.
#include "audio/deck/BassCircularBuffer.h"

#include "audio/engine/CreateBassStream.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstring>

namespace dj::audio {

namespace {
// BASS hands the data out to the caller instead of playing it, as 32-bit floats. The prescan reads
// through the file at opening so that its length and seeks are exact, at the price of a slower
// open.
constexpr unsigned kStemSourceFlags = BASS_UNICODE | BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;
// How long a dropped manager is still held, in ms.
constexpr int kRetireMs = 1000;
} // namespace

void BassCircularBuffer::setEnableStems(bool on)
{
    if (on == m_stemsEnabled)
        return;
    // Stored before the wake, so the decode thread finds the new state when it gets up.
    m_stemsEnabled = on;
    wake();
    // With a clone source set, nothing is created here; createStemManager has to be called
    // separately. The delayed call checks channel and manager again, since either may have changed
    // in those 10 ms.
    if (on && !m_stemsManager && m_decodeChannel != 0 && !m_stemsToBeCloned) {
        emit sendStemReady(false);
        QTimer::singleShot(10, this, [this] { createStemManager(false); });
    }
}

bool BassCircularBuffer::enableStemMode(int type, bool on)
{
    // True is returned only for a real change: a type outside 0 to 3 and a repeated state both
    // give false.
    if (type < 0 || type > 3 || m_stemOn[size_t(type)] == on)
        return false;
    m_stemOn[size_t(type)] = on;
    wake();
    return true;
}

bool BassCircularBuffer::getStemsModeState(int type) const
{
    return type >= 0 && type <= 3 && m_stemOn[size_t(type)];
}

QSharedPointer<StemsManager> BassCircularBuffer::getStemsManager() const
{
    // The copy is taken under the lock and shares ownership, so the caller's manager outlives a
    // drop on the deck's thread.
    QMutexLocker lock(&m_stemsManagerLock);
    return m_stemsManager;
}

QList<int> BassCircularBuffer::getActiveStems() const
{
    QList<int> list;
    for (int t = 0; t < 4; ++t)
        if (m_stemOn[size_t(t)])
            list << t;
    return list;
}

bool BassCircularBuffer::getStemExtractIsCompleted() const
{
    return m_stemsManager && m_stemsManager->isComplete();
}

void BassCircularBuffer::createStemManager(bool clone)
{
    if (m_decodeChannel == 0)
        return;
    if (m_channels != 2) {
        emit sendFileError(dj::DJErrorEnum(13), tr("STEMS can't be computed with mono songs."));
        emit sendStemReady(false);
        return;
    }
    // An existing manager is kept; at most it takes over the clone source's stems.
    if (m_stemsManager || !dj::global_settings.general.get().stemsActivation) {
        if (clone && m_stemsManager && m_stemsToBeCloned)
            m_stemsManager->clone(m_stemsToBeCloned);
        return;
    }
    auto manager = QSharedPointer<StemsManager>::create(m_sampleRate, m_channels, true, m_deckNumber, m_stemsToBeCloned);
    connect(manager.data(), &StemsManager::sendStemReady, this, &BassCircularBuffer::sendStemReady);
    connect(manager.data(), &StemsManager::sendStemPosition, this, &BassCircularBuffer::sendStemPosition);
    // The separation reads through a stream of its own, so its seeks don't move the position of
    // m_decodeChannel.
    const unsigned source = CreateBassStream(m_loadIntoMemory ? 1 : 0, m_filePath, 0, 0, kStemSourceFlags);
    const int64_t bytes = source ? getLength(source) : -1;
    if (source && bytes > 0 && manager->init(source, uint64_t(bytes), clone)) {
        {
            QMutexLocker lock(&m_stemsManagerLock);
            m_stemsManager = manager;
        }
        m_stemsToBeCloned.reset();
        // Published last: the release pairs with the acquire in readStems and feedStemManager,
        // which therefore see only an initialised manager.
        m_stemsAudio.store(manager.data(), std::memory_order_release);
        emit sendFileError(dj::DJErrorEnum(13), tr("Start calculating STEMS ..."));
        return;
    }
    // The manager frees a source it took over; one it never saw is freed here.
    if (source && bytes <= 0)
        BASS_StreamFree(source);
    // m_stemsManager is still null and the clone source is kept, so a later call can try again.
    emit sendFileError(dj::DJErrorEnum(13), tr("Failed to start calculating STEMS."));
}

void BassCircularBuffer::dropStemManager()
{
    if (!m_stemsManager)
        return;
    // Cleared first, so that no further block picks the manager up while it is being stopped.
    m_stemsAudio.store(nullptr, std::memory_order_release);
    disconnect(m_stemsManager.data(), nullptr, this, nullptr);
    m_stemsManager->cancelExtraction();
    // The audio path may still be inside the old manager for one block: it goes a little later.
    m_retiredStems << m_stemsManager;
    QMutexLocker lock(&m_stemsManagerLock);
    m_stemsManager.reset();
    // Each drop appends one entry and starts one timer, so the front entry is the one whose time
    // is up.
    QTimer::singleShot(kRetireMs, this, [this] {
        if (!m_retiredStems.isEmpty())
            m_retiredStems.removeFirst();
    });
}

// decode thread
void BassCircularBuffer::feedStemManager()
{
    StemsManager* manager = m_stemsAudio.load(std::memory_order_acquire);
    if (!manager || !manager->isInit())
        return;
    manager->setStemsEnabled(m_stemsEnabled);
    manager->setActiveStems(getActiveStems());
    manager->setCurentFilePosition(m_readPosition);
}

// audio thread
int64_t BassCircularBuffer::readStems(float (*out)[2], int64_t frames)
{
    StemsManager* manager = m_stemsAudio.load(std::memory_order_acquire);
    if (!manager)
        return -1;
    const bool enabled = m_stemsEnabled.load(std::memory_order_relaxed);
    std::array<int, 4> active {};
    int count = 0;
    // Packs the chosen types to the front: with stems 0 and 2 on, active starts 0, 2 and count is
    // 2.
    for (int t = 0; t < 4; ++t)
        if (m_stemOn[size_t(t)].load(std::memory_order_relaxed))
            active[size_t(count++)] = t;
    // With every stem on, the track itself is the right mix, so the plain path plays it.
    if (enabled && count > 0 && count < StemsManager::kStems && m_readPosition < getFileLength()) {
        const qint64 got = manager->getOutputBuffer(out, m_readPosition, frames, active.data(), count, true);
        if (got > 0) {
            // A short mix is padded with silence: 300 of 512 frames leaves 212 to clear, and the
            // position still moves by 512.
            if (got < frames)
                std::memset(out + got, 0, size_t(frames - got) * sizeof(float) * 2);
            m_readPosition += frames;
            checkBufferPosition();
            return frames;
        }
    } else if (enabled && count == 0) {
        // No stem chosen: the manager is asked only if its last mix had active stems, otherwise
        // the block is silent. The position advances either way, so stems switched on later come
        // in where the track would be.
        qint64 got = 0;
        if (manager->lastMixedActiveCount() > 0)
            got = manager->getOutputBuffer(out, m_readPosition, frames, active.data(), 0, true);
        if (got <= 0) {
            std::memset(out, 0, size_t(frames) * sizeof(float) * 2);
            manager->clearMixedDataLastActiveStems();
        } else if (got < frames) {
            std::memset(out + got, 0, size_t(frames - got) * sizeof(float) * 2);
        }
        m_readPosition += frames;
        checkBufferPosition();
        return frames;
    }
    if (manager->isInit() && enabled)
        manager->setMixedDataNotUsed();
    // The read position is untouched on this way out, so the plain path serves the same frames.
    return -1;
}

} // namespace dj::audio
