#include "audio/record/RecordingCircularBuffer.h"

#include "core/paths.h"
#include "core/sched.h"

#include <QDir>
#include <QLoggingCategory>
#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcTimeShift, "quvara.record.timeshift")

namespace dj::audio {

namespace {

constexpr int kStagingDrainMs = 2;
constexpr int kIdleDrainMs = 20;
// Set in the lost-byte count while a loss waits for the buffer thread.
constexpr int64_t kLossPending = int64_t(1) << 62;

} // namespace

// The buffer thread: takes in the staged input every 2 ms.
class RecordingCircularBuffer::Worker : public QThread
{
public:
    explicit Worker(RecordingCircularBuffer* owner)
        : m_owner(owner)
    {
    }
    std::atomic<bool> quit {false};

protected:
    void run() override
    {
        quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INITIATED);
        while (!quit.load()) {
            // Idle rings look in rarely; a recording one every 2 ms.
            QThread::msleep(m_owner->isRecording() ? kStagingDrainMs : kIdleDrainMs);
            m_owner->drainStaging();
        }
    }

private:
    RecordingCircularBuffer* m_owner;
};

void RecordingCircularBuffer::installFactory()
{
    IRecordingCircularBuffer::setFactory([](const QString& name, BlockCallback callback, void* user, QObject* parent) {
        return new RecordingCircularBuffer(name, callback, user, parent);
    });
}

RecordingCircularBuffer::RecordingCircularBuffer(
    const QString& name, BlockCallback callback, void* user, QObject* parent)
    : IRecordingCircularBuffer(parent)
    , m_callback(callback)
    , m_user(user)
    , m_block(size_t(kBlockBytes))
    , m_recent(size_t(kRecentBytes))
    , m_staging(kStagingBytes)
    , m_drained(kStagingBytes)
{
    m_file.setFileName(get_user_directory() + QStringLiteral("/tmp/") + name + QStringLiteral(".tmp"));
    resetBuffer();
    m_worker = new Worker(this);
    quvara::sched::startThread(m_worker, QThread::TimeCriticalPriority);
}

RecordingCircularBuffer::~RecordingCircularBuffer()
{
    m_worker->quit.store(true);
    m_worker->wait();
    delete m_worker;
    m_file.close();
    m_file.remove();
}

void RecordingCircularBuffer::resetBuffer()
{
    std::lock_guard lock(m_ringLock);
    m_recorded.store(0);
    m_blockFill = 0;
    m_blockOffset = 0;
    m_readPosition = 0;
    m_pseudo.store(0);
    if (m_recording.exchange(false))
        emit recordingCanceled();
    std::fill(m_block.begin(), m_block.end(), 0);
    emit recordingBufferLevel(0.0);
    std::lock_guard recent(m_recentLock);
    m_recentStart = 0;
    m_recentFill = 0;
}

void RecordingCircularBuffer::setBufferSize(int megabytes)
{
    resetBuffer();
    // What a deck can hold back: 1 MiB to 4 GiB.
    m_ringSize.store(int64_t(std::clamp(megabytes, 1, 4096)) * kBlockBytes);
}

bool RecordingCircularBuffer::initFileBuffer()
{
    QDir().mkpath(get_user_directory() + QStringLiteral("/tmp/"));
    // A ring file left by an earlier run is reused from its start, never read as audio.
    if (!m_file.isOpen())
        m_file.open(QIODevice::ReadWrite | QIODevice::Truncate);
    return m_file.isOpen();
}

void RecordingCircularBuffer::cancelRecording()
{
    if (m_recording.exchange(false))
        emit recordingCanceled();
}

// audio thread
void RecordingCircularBuffer::queueRecordingBuffer(const char* block, int64_t bytes)
{
    if (!block || bytes <= 0)
        return;
    // Once a block was lost, later ones are lost too until the buffer thread has taken the
    // loss in: a block staged meanwhile would land before the silence that stands for it.
    int64_t lost = m_lostBytes.load(std::memory_order_acquire);
    while (lost & kLossPending) {
        if (m_lostBytes.compare_exchange_weak(lost, lost + bytes, std::memory_order_acq_rel))
            return;
    }
    if (m_staging.put(block, uint32_t(bytes)) != 0)
        m_lostBytes.fetch_add(bytes | kLossPending, std::memory_order_acq_rel);
}

void RecordingCircularBuffer::drainStaging()
{
    const uint32_t got = m_staging.take(m_drained.data(), uint32_t(m_drained.size()));
    if (got > 0)
        receiveRecordBuffer(m_drained.data(), got);
    // Input the buffer thread fell too far behind to take is recorded as silence of the same
    // length, so positions on the timeline stay where they were heard.
    int64_t lost = m_lostBytes.exchange(0, std::memory_order_acq_rel) & ~kLossPending;
    if (lost > 0 && !m_lossLogged) {
        m_lossLogged = true;
        qCWarning(lcTimeShift) << "input lost while the time-shift ring fell behind:" << lost << "bytes";
    }
    if (lost > 0)
        std::fill(m_drained.begin(), m_drained.end(), 0);
    while (lost > 0) {
        const int64_t n = std::min<int64_t>(lost, int64_t(m_drained.size()));
        receiveRecordBuffer(m_drained.data(), n);
        lost -= n;
    }
}

void RecordingCircularBuffer::receiveRecordBuffer(const char* data, int64_t bytes)
{
    {
        std::lock_guard lock(m_ringLock);
        if (m_recording.load()) {
            if (!m_file.isOpen() && !initFileBuffer()) {
                cancelRecording();
            } else {
                const int64_t ringSize = m_ringSize.load();
                int64_t room = ringSize - m_recorded.load() + m_pseudo.load();
                const char* p = data;
                int64_t rest = bytes;
                // Only what fits is copied, and a block goes to the file only when it is whole:
                // the file never holds bytes the timeline does not count.
                while (rest > 0 && room > 0) {
                    const int64_t take = std::min({rest, room, kBlockBytes - m_blockFill});
                    std::memcpy(m_block.data() + m_blockFill, p, size_t(take));
                    m_blockFill += take;
                    m_recorded.fetch_add(take);
                    room -= take;
                    p += take;
                    rest -= take;
                    if (m_blockFill == kBlockBytes) {
                        if (!m_file.seek(m_blockOffset) || m_file.write(m_block.data(), kBlockBytes) != kBlockBytes) {
                            cancelRecording();
                            break;
                        }
                        m_blockFill = 0;
                        m_blockOffset += kBlockBytes;
                        if (m_blockOffset >= ringSize)
                            m_blockOffset = 0;
                    }
                }
                if (m_recorded.load() >= ringSize + m_pseudo.load())
                    cancelRecording();
                emit recordingBufferLevel(double(std::min(m_recorded.load(), ringSize)) / double(ringSize));
            }
        }
    }
    rememberRecent(data, bytes);
    if (m_callback)
        m_callback(reinterpret_cast<const float*>(data), int(bytes / int64_t(sizeof(float))), m_user);
}

void RecordingCircularBuffer::rememberRecent(const char* data, int64_t bytes)
{
    std::lock_guard lock(m_recentLock);
    if (bytes >= kRecentBytes) {
        std::memcpy(m_recent.data(), data + (bytes - kRecentBytes), size_t(kRecentBytes));
        m_recentFill = kRecentBytes;
    } else {
        if (m_recentFill + bytes > kRecentBytes) {
            const int64_t keep = kRecentBytes - bytes;
            std::memmove(m_recent.data(), m_recent.data() + (m_recentFill - keep), size_t(keep));
            m_recentFill = keep;
        }
        std::memcpy(m_recent.data() + m_recentFill, data, size_t(bytes));
        m_recentFill += bytes;
    }
    m_recentStart = m_recorded.load() - m_recentFill;
}

bool RecordingCircularBuffer::setPseudoPosition(int64_t bytes)
{
    std::lock_guard lock(m_ringLock);
    const int64_t recorded = m_recorded.load();
    if (bytes >= recorded || bytes < std::max<int64_t>(recorded - m_ringSize.load(), 0))
        return false;
    m_pseudo.store(bytes);
    m_readPosition = bytes % m_ringSize.load();
    return true;
}

int64_t RecordingCircularBuffer::getPseudoPlaybackPosition(double fraction)
{
    const int64_t recorded = m_recorded.load();
    const int64_t n = std::min(recorded, m_ringSize.load());
    if (n < 1)
        return 0;
    return recorded - int64_t((1.0 - std::clamp(fraction, 0.0, 1.0)) * double(n));
}

int RecordingCircularBuffer::getRecordingBuffer(char* dest, int64_t bytes)
{
    if (!m_file.isOpen() || !dest || bytes <= 0)
        return 0;
    std::lock_guard lock(m_ringLock);
    if (m_recorded.load() < m_readPosition)
        return 0;
    const int64_t total = readLocked(dest, bytes);
    m_pseudo.fetch_add(total);
    return int(total);
}

int64_t RecordingCircularBuffer::readLocked(char* dest, int64_t bytes)
{
    const int64_t ringSize = m_ringSize.load();
    const int64_t recorded = m_recorded.load();
    const int64_t pseudo = m_pseudo.load();
    // Never past what was recorded.
    bytes = std::min(bytes, recorded - pseudo);
    if (bytes <= 0)
        return 0;
    int64_t total = 0;
    const auto readFile = [&](int64_t n) {
        const int64_t got = m_file.seek(m_readPosition) ? std::max<int64_t>(m_file.read(dest + total, n), 0) : 0;
        m_readPosition += got;
        total += got;
        return got == n;
    };
    if (recorded >= ringSize && (m_readPosition > m_blockOffset + m_blockFill || recorded == ringSize + pseudo)) {
        // The ring has wrapped and playback is behind the write head: the file holds it up to
        // its end; the read goes on at offset 0 in the same call.
        if (!readFile(std::min(bytes, ringSize - m_readPosition)))
            return total;
        if (m_readPosition < ringSize)
            return total;
        m_readPosition = 0;
    }
    // Up to the block being filled from the file, then from memory.
    if (total < bytes && m_blockOffset > m_readPosition && !readFile(std::min(bytes - total, m_blockOffset - m_readPosition)))
        return total;
    if (total < bytes && m_readPosition >= m_blockOffset) {
        const int64_t within = m_readPosition - m_blockOffset;
        const int64_t n = std::min(bytes - total, m_blockFill - within);
        if (n > 0) {
            std::memcpy(dest + total, m_block.data() + within, size_t(n));
            m_readPosition += n;
            total += n;
        }
    }
    return total;
}

// audio thread
int64_t RecordingCircularBuffer::getFastBuffer(char* dest, int64_t bytePosition, int64_t bytes)
{
    std::unique_lock lock(m_recentLock, std::try_to_lock);
    if (!lock.owns_lock() || !dest)
        return 0;
    if (bytePosition < m_recentStart || bytePosition - m_recentStart >= m_recentFill)
        return 0;
    const int64_t offset = bytePosition - m_recentStart;
    const int64_t n = std::min(m_recentFill - offset, bytes);
    std::memcpy(dest, m_recent.data() + offset, size_t(n));
    return n;
}

} // namespace dj::audio
