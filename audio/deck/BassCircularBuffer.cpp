#include "audio/deck/BassCircularBuffer.h"

#include "audio/deck/IRecordingCircularBuffer.h"

#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/CreateBassStream.h"
#include "core/sched.h"
#include "platform/bass/bass.h"
#include "platform/hiir/HalfbandDesign.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

namespace dj::audio {

namespace {
constexpr uint32_t kDecodeFlags = 0x80220110u; // Unicode path, decode only, prescan, float, software
constexpr int kInterpolationFrames = 6;
constexpr int kRampExtraFrames = 7;
// The old audio a jump keeps playing until the new place is decoded: one block, about a
// second and a half, far more than decoding a block takes.
constexpr unsigned kLeftoverBytes = unsigned(BassCircularBuffer::kBlockFrames) * BassCircularBuffer::kFrameBytes;
// When the new place is decoded already, only the fade-out of what followed the old place is
// read from the leftover (200 frames at 44.1 kHz, 1,000 at 220 kHz): a jump inside the
// window, a loop's wrap above all, keeps no more than this.
constexpr unsigned kFadeLeftoverBytes = 1024u * BassCircularBuffer::kFrameBytes;
// A ramp pass carries at most its own oversampled output over to the next one.
constexpr unsigned kRampCarryBytes
    = 2u * unsigned(BassCircularBuffer::kMaxRampFrames + kRampExtraFrames) * BassCircularBuffer::kFrameBytes;

void zeroFrames(float (*out)[2], int64_t frames)
{
    if (frames > 0)
        std::memset(out, 0, size_t(frames) * BassCircularBuffer::kFrameBytes);
}

// Widens `frames` mono samples at the start of `data` to stereo, from the end backwards.
void widenMono(float* data, int64_t frames)
{
    for (int64_t i = frames - 1; i >= 0; --i) {
        const float v = data[i];
        data[2 * i] = v;
        data[2 * i + 1] = v;
    }
}
} // namespace

BassCircularBuffer::BassCircularBuffer(const QList<int>& noRampDecks, const int& deckNumber, QObject* parent)
    : QThread(parent)
    , m_noRampDecks(noRampDecks)
    , m_deckNumber(deckNumber)
    , m_leftover(0)
    , m_rampCarry(0)
{
    for (int i = 0; i < kSlotCount; ++i)
        m_slots[size_t(i)] = &m_blockStore[size_t(i)];
    init();
    initResampler();
}

// A deck's second buffer is only loaded when its time-shift input is used, so the storage
// comes with the first track rather than with the object.
bool BassCircularBuffer::allocateStorage()
{
    if (!m_blockData.empty())
        return true;
    try {
        std::vector<std::vector<float>> blocks(kSlotCount + 1);
        for (auto& data : blocks)
            data.assign(size_t(kBlockFrames) * 2, 0.0f);
        const size_t frames = kMaxRampFrames + kRampExtraFrames;
        m_rampSource.assign(frames * 2, 0.0f);
        m_rampPlane.assign(frames, 0.0f);
        m_rampPlaneUp.assign(frames * 2, 0.0f);
        m_oversampled.assign(frames * 4 + 4, 0.0f);
        m_rampOut.assign(frames * 4, 0.0f);
        m_rampOutPlane.assign(frames * 2, 0.0f);
        if (!m_leftover.reserve(kLeftoverBytes) || !m_rampCarry.reserve(kRampCarryBytes))
            return false;
        m_blockData = std::move(blocks);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < kSlotCount; ++i)
        m_blockStore[size_t(i)].data = m_blockData[size_t(i)].data();
    m_decodeScratch = m_blockData[kSlotCount].data();
    return true;
}

BassCircularBuffer::~BassCircularBuffer()
{
    unload();
    dropStemManager();
    m_retiredStems.clear();
}

void BassCircularBuffer::init()
{
    m_lengthFrames = 0;
    m_sampleRate = 44100;
    m_channels = 0;
    m_unloading = false;
    m_loadIntoMemory = false;
    m_leftover.clear();
    m_leftoverOrigin = -1;
    m_rampSpeed = 0.0;
    m_rampFraction = 0.0;
    m_rampCarry.clear();
    m_rampCarryPosition = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        Block* block = m_slots[size_t(i)];
        block->blockIndex = -1;
        block->needsFill = true;
        if (float* data = block->data.load())
            std::fill_n(data, kBlockFrames * 2, 0.0f);
    }
    for (auto& fast : m_fastBuffers) {
        std::lock_guard lock(fast.lock);
        fast.start = kFreeFastBuffer;
        fast.ready = false;
        fast.filledFrames = 0;
    }
    m_decodeChannel = 0;
    m_recordingSource = nullptr;
    m_windowStart = 0;
    m_readPosition = 0;
    m_lastError.clear();
    m_fileErrorSent = false;
}

void BassCircularBuffer::initResampler()
{
    double coef = 0.0;
    quvara::hiir::PolyphaseIir2Designer::compute_coefs_spec_order_tbw(&coef, 1, 0.1);
    for (auto* filter : {&m_upLeft, &m_upRight, &m_downLeft, &m_downRight}) {
        filter->setCoef(float(coef));
        filter->clear();
    }
    for (auto* v : {&m_rampSource, &m_rampPlane, &m_rampPlaneUp, &m_oversampled, &m_rampOut, &m_rampOutPlane})
        std::fill(v->begin(), v->end(), 0.0f);
    m_rampCarry.clear();
    m_rampCarryPosition = 0;
}

int64_t BassCircularBuffer::getLength(uint32_t channel)
{
    const QWORD length = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
    if (length != QWORD(-1))
        return int64_t(length);
    const QWORD before = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    if (before == QWORD(-1) || !BASS_ChannelSetPosition(channel, 0, BASS_POS_BYTE))
        return -1;
    int64_t good = 0;
    for (int64_t stride = 1 << 20; stride >= 1;) {
        if (BASS_ChannelSetPosition(channel, QWORD(good + stride), BASS_POS_BYTE))
            good += stride;
        else
            stride /= 2;
    }
    BASS_ChannelSetPosition(channel, before, BASS_POS_BYTE);
    return good;
}

void BassCircularBuffer::freeChannel()
{
    if (m_decodeChannel != 0)
        BASS_StreamFree(m_decodeChannel);
    m_decodeChannel = 0;
}

bool BassCircularBuffer::loadTrack(const QString& path, int inMemory)
{
    if (isRunning())
        unload();
    freeChannel();
    init();
    m_filePath = path;
    m_loadIntoMemory = inMemory != 0;
    if (!allocateStorage()) {
        m_lastError = tr("Not enough memory to open the file.");
        return false;
    }

    m_fileInUseGuard = std::make_unique<FileInUseGuard>(path);
    m_decodeChannel = CreateBassStream(inMemory, path, 0, 0, kDecodeFlags);
    if (m_decodeChannel == 0) {
        m_fileInUseGuard.reset();
        m_lastError = tr("Unsupported file format.");
        return false;
    }
    BASS_CHANNELINFO info {};
    if (!BASS_ChannelGetInfo(m_decodeChannel, &info))
        return false;
    const int64_t bytes = getLength(m_decodeChannel);
    const auto failLoad = [this] {
        freeChannel();
        m_fileInUseGuard.reset();
        m_unloading = true;
        return false;
    };
    if (bytes == -1 || info.chans == 0)
        return failLoad();
    const int bytesPerSample = (info.flags & BASS_SAMPLE_FLOAT) ? 4 : (info.flags & BASS_SAMPLE_8BITS) ? 1 : 2;
    m_lengthFrames = bytes / (int64_t(info.chans) * bytesPerSample);
    m_windowStart = 0;
    m_sampleRate = int(info.freq);
    m_channels = int(info.chans);
    if (m_channels > 2) {
        m_lastError = tr("Channels number not supported.");
        return failLoad();
    }
    dropStemManager();
    emit sendStemReady(false);
    emit sendStemPosition(-1);
    quvara::sched::startThread(this);
    return true;
}

bool BassCircularBuffer::loadRecordingBuffer(const QString& name, IRecordingCircularBuffer* source, int sampleRate)
{
    if (isRunning())
        unload();
    freeChannel();
    init();
    if (!source || !allocateStorage())
        return false;
    m_filePath = name;
    m_recordingSource = source;
    m_sampleRate = sampleRate;
    m_channels = 2;
    m_lengthFrames = source->getPseudoLength() / kFrameBytes;
    quvara::sched::startThread(this);
    return true;
}

void BassCircularBuffer::unload()
{
    m_unloading = true;
    m_filePath.clear();
    while (isRunning()) {
        wake();
        wait(100);
    }
    freeChannel();
    m_recordingSource = nullptr;
    m_fileInUseGuard.reset();
}

int64_t BassCircularBuffer::getFileLength() const
{
    if (m_recordingSource)
        return m_recordingSource->getPseudoLength() / (int64_t(m_channels) * 4);
    return m_decodeChannel != 0 ? m_lengthFrames.load() : 0;
}

bool BassCircularBuffer::setSourcePosition(int64_t bytes)
{
    if (m_recordingSource)
        return m_recordingSource->setPseudoPosition(bytes);
    return m_decodeChannel != 0 && BASS_ChannelSetPosition(m_decodeChannel, QWORD(bytes), BASS_POS_BYTE);
}

int64_t BassCircularBuffer::getSourcePosition() const
{
    if (m_recordingSource)
        return m_recordingSource->getPseudoPosition();
    if (m_decodeChannel == 0)
        return -1;
    const QWORD position = BASS_ChannelGetPosition(m_decodeChannel, BASS_POS_BYTE);
    return position == QWORD(-1) ? -1 : int64_t(position);
}

int64_t BassCircularBuffer::getSourceData(void* dest, int64_t bytes)
{
    if (m_recordingSource)
        return m_recordingSource->getRecordingBuffer(static_cast<char*>(dest), bytes);
    if (m_decodeChannel == 0)
        return -1;
    const DWORD got = BASS_ChannelGetData(m_decodeChannel, dest, DWORD(bytes) | BASS_DATA_FLOAT);
    return got == DWORD(-1) ? -1 : int64_t(got);
}

void BassCircularBuffer::wake()
{
    if (!m_wakePending.exchange(true))
        m_wakeSemaphore.release();
}

// ---------------------------------------------------------------- decode thread

void BassCircularBuffer::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INTERACTIVE_AUDIO);
    while (!m_unloading) {
        // A recording grows: the window may move on over what was recorded since.
        if (m_recordingSource)
            m_lengthFrames = getFileLength();
        if (m_decodingPaused) {
            m_wakeSemaphore.try_acquire_for(std::chrono::milliseconds(5));
            continue;
        }
        const int64_t inUse = slotsInUse();
        fillOneFastBuffer(inUse);
        feedStemManager();
        for (int b = 0; b < inUse && !m_unloading; ++b) {
            if (m_slots[size_t(b)].load()->needsFill)
                fillBlock(b);
        }
        if (m_unloading)
            break;
        // Everything asked for is decoded: the thread sleeps until the deck asks again (its
        // reads past the window, seeks and the window's moves all wake it). A recording
        // grows and the stems follow the read position, so those keep the short look.
        const bool settled = !m_recordingSource && !m_stemsAudio.load(std::memory_order_acquire) && windowDecoded()
            && fastBuffersReady();
        m_wakeSemaphore.try_acquire_for(std::chrono::milliseconds(settled ? kSettledWaitMs : kBusyWaitMs));
        m_wakePending = false;
    }
}

bool BassCircularBuffer::fillOneFastBuffer(int64_t slotsInUse)
{
    if (slotsInUse == 0)
        return false;
    const int64_t frameBytes = int64_t(m_channels) * 4;
    for (auto& fast : m_fastBuffers) {
        std::lock_guard lock(fast.lock);
        if (fast.start < 0 || fast.data.empty() || fast.ready)
            continue;
        const int64_t got = setSourcePosition(fast.start * frameBytes)
            ? getSourceData(fast.data.data(), int64_t(fast.sizeFrames) * frameBytes)
            : 0;
        if (got < 1) {
            fast.filledFrames = 0;
            PrintBassError(QStringLiteral("run"), QStringLiteral("basscircularbuffer"), 403);
            return true;
        }
        const int64_t frames = got / frameBytes;
        if (m_channels == 1)
            widenMono(fast.data.data(), frames);
        fast.filledFrames = int32_t(frames);
        fast.ready = true;
        return true;
    }
    return false;
}

void BassCircularBuffer::fillBlock(int b)
{
    const int64_t frameBytes = int64_t(m_channels) * 4;
    const int64_t length = getFileLength();
    int64_t g = 0;
    int64_t target = 0;
    int64_t got = 0;
    Block* record = nullptr;
    do {
        if (m_unloading)
            return;
        g = m_windowStart;
        record = m_slots[size_t(b)];
        target = int64_t(b) * kBlockFrames + g;
        if (target >= length) {
            got = 0;
            continue;
        }
        // A position the source refuses (a ring that no longer holds it) reads as nothing.
        if (getSourcePosition() / frameBytes != target && !setSourcePosition(target * frameBytes))
            got = 0;
        else
            got = getSourceData(m_decodeScratch, kBlockFrames * frameBytes);
    } while (m_windowStart != g);

    const int64_t frames = std::max<int64_t>(got, 0) / frameBytes;
    if (m_channels == 1)
        widenMono(m_decodeScratch, frames);
    std::fill(m_decodeScratch + frames * 2, m_decodeScratch + kBlockFrames * 2, 0.0f);
    // A block inside the track that gave nothing is served as silence (not as whatever the
    // scratch held) and read again on the next pass. A ring goes on recording: a block it
    // could not fill yet is read again too, or a later seek back would play its silence.
    const bool retry = (frames == 0 && target < length) || (m_recordingSource && frames < kBlockFrames);
    if (retry && !m_recordingSource && !m_fileErrorSent && !QFileInfo::exists(m_filePath)) {
        m_fileErrorSent = true;
        emit sendFileError(DJERROR_NOTICE, tr("File %1 could not be read").arg(m_filePath));
    }
    record->blockIndex = int32_t(target / kBlockFrames);
    if (record->needsFill) {
        m_decodeScratch = record->data.exchange(m_decodeScratch);
        record->needsFill = retry || m_windowStart != g;
    }
}

// ---------------------------------------------------------------- window (audio thread)

void BassCircularBuffer::moveWindowForward()
{
    Block* first = m_slots[0];
    for (int i = 0; i < kSlotCount - 1; ++i)
        m_slots[size_t(i)] = m_slots[size_t(i + 1)].load();
    m_slots[kSlotCount - 1] = first;
    first->needsFill = true;
    m_windowStart += kBlockFrames;
    wake();
}

void BassCircularBuffer::moveWindowBack()
{
    Block* last = m_slots[kSlotCount - 1];
    for (int i = kSlotCount - 1; i > 0; --i)
        m_slots[size_t(i)] = m_slots[size_t(i - 1)].load();
    m_slots[0] = last;
    last->needsFill = true;
    m_windowStart -= kBlockFrames;
    wake();
}

void BassCircularBuffer::checkBufferPosition()
{
    const int64_t p = std::max<int64_t>(m_readPosition, 0);
    const int64_t start = m_windowStart;
    const int64_t length = m_lengthFrames;
    if (std::llabs(start - p) < kBlockFrames * kSlotCount) {
        const int64_t n = p / kBlockFrames - start / kBlockFrames;
        for (int64_t i = 0; i < n - 1; ++i) {
            if (m_windowStart + 3 * kBlockFrames < length)
                moveWindowForward();
        }
        for (int64_t i = 0; i < -n; ++i) {
            if (m_windowStart != 0)
                moveWindowBack();
        }
        return;
    }
    m_windowStart = p / kBlockFrames * kBlockFrames;
    for (auto& slot : m_slots)
        slot.load()->needsFill = true;
    wake();
}

int64_t BassCircularBuffer::slotsInUse() const
{
    const int64_t length = getFileLength();
    return length > 0 ? std::min<int64_t>(kSlotCount, (length + kBlockFrames - 1) / kBlockFrames) : 0;
}

bool BassCircularBuffer::fastBuffersReady()
{
    for (auto& fast : m_fastBuffers) {
        std::lock_guard lock(fast.lock);
        if (fast.start >= 0 && !fast.data.empty() && !fast.ready)
            return false;
    }
    return true;
}

bool BassCircularBuffer::windowDecoded() const
{
    for (int64_t b = 0; b < slotsInUse(); ++b) {
        if (m_slots[size_t(b)].load()->needsFill)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- reading (audio thread)

int64_t BassCircularBuffer::getBuffer(float (*out)[2], int64_t frames)
{
    int64_t delivered = 0;
    if (!hasSource() || m_unloading || m_windowStart < 0 || frames <= 0)
        return 0;
    if (m_readPosition < 0) {
        const int64_t silence = std::min(-m_readPosition, frames);
        zeroFrames(out, silence);
        m_readPosition += silence;
        delivered = silence;
        if (delivered == frames)
            return frames;
    }
    float(*dst)[2] = out + delivered;
    const int64_t wanted = frames - delivered;
    const int64_t length = m_lengthFrames;
    if (m_readPosition >= length) {
        zeroFrames(dst, wanted);
        return frames;
    }
    const int64_t e = std::min(wanted, length - m_readPosition);
    zeroFrames(dst + e, wanted - e);
    if (e == 0)
        return delivered;
    if (readStems(dst, e) >= 0)
        return frames;

    for (auto& fast : m_fastBuffers) {
        if (!fast.ready)
            continue;
        // The deck thread resizes fast buffers under this lock; never wait for it here.
        std::unique_lock lock(fast.lock, std::try_to_lock);
        if (!lock.owns_lock() || !fast.ready)
            continue;
        const int64_t start = fast.start;
        const int64_t filled = fast.filledFrames;
        if (start <= m_readPosition && m_readPosition < start + filled && start + filled - m_readPosition >= e) {
            std::memcpy(dst, fast.data.data() + (m_readPosition - start) * 2, size_t(e) * kFrameBytes);
            m_readPosition += e;
            lock.unlock();
            checkBufferPosition();
            return frames;
        }
    }

    if (m_recordingSource) {
        // Near the live edge the ring serves its recent input from memory, never waiting.
        const int64_t got = m_recordingSource->getFastBuffer(
            reinterpret_cast<char*>(dst), m_readPosition * kFrameBytes, e * kFrameBytes);
        if (got > 0) {
            const int64_t began = m_readPosition;
            m_readPosition += got / kFrameBytes;
            if (began - m_windowStart >= kSlotCount * kBlockFrames)
                checkBufferPosition();
            return delivered + got / kFrameBytes;
        }
    }

    const int64_t windowStart = m_windowStart;
    if (m_readPosition < windowStart) {
        wake();
        return delivered;
    }
    const int64_t s = (m_readPosition - windowStart) / kBlockFrames;
    const int64_t t = (m_readPosition + e - 1 - windowStart) / kBlockFrames;
    if (t >= kSlotCount) {
        wake();
        return delivered;
    }
    int64_t copied = 0;
    for (int64_t slot = s; slot <= t; ++slot) {
        Block* block = m_slots[size_t(slot)];
        if (block->needsFill)
            wake();
        const int64_t from = m_readPosition + copied - windowStart - slot * kBlockFrames;
        const int64_t count = std::min(e - copied, kBlockFrames - from);
        std::memcpy(dst + copied, block->data.load() + from * 2, size_t(count) * kFrameBytes);
        copied += count;
    }
    m_readPosition += e;
    if (s == 0 && windowStart != 0)
        moveWindowBack();
    else if ((s == 3 || t == 3) && windowStart + 3 * kBlockFrames < length)
        moveWindowForward();
    checkBufferPosition();
    return frames;
}

bool BassCircularBuffer::do_interpolation(float* outFrame, double position)
{
    if (!hasSource() || m_unloading)
        return false;
    const auto r = int64_t(position + 0.5);
    m_readPosition = r - 2;
    checkBufferPosition();
    float six[kInterpolationFrames][2];
    if (getBuffer(six, kInterpolationFrames) < kInterpolationFrames)
        return false;
    do_interpolation(outFrame, &six[0][0], position);
    return true;
}

void BassCircularBuffer::do_interpolation(float* outFrame, const float* sixFrames, double position)
{
    const auto r = int64_t(position + 0.5);
    const auto d = float(position - double(r));
    for (int c = 0; c < 2; ++c) {
        float y[kInterpolationFrames];
        for (int k = 0; k < kInterpolationFrames; ++k)
            y[k] = sixFrames[k * 2 + c];
        outFrame[c] = wave_interpolator(d, y);
    }
}

bool BassCircularBuffer::setPosition(int64_t frame, bool keepLeftover)
{
    if (!hasSource() || m_unloading)
        return false;
    const int64_t old = m_readPosition;
    if (keepLeftover && m_leftover.getUsed() == 0 && old >= 0 && old < m_lengthFrames) {
        const int64_t windowStart = m_windowStart;
        const int64_t first = (old - windowStart) / kBlockFrames;
        const int64_t target = (frame - windowStart) / kBlockFrames;
        const bool targetDecoded
            = frame >= windowStart && target < kSlotCount && !m_slots[size_t(target)].load()->needsFill;
        const unsigned keep = targetDecoded ? kFadeLeftoverBytes : m_leftover.getFree();
        if (old >= windowStart && first < kSlotCount) {
            for (int64_t slot = first; slot < kSlotCount; ++slot) {
                Block* block = m_slots[size_t(slot)];
                if (block->needsFill)
                    break;
                const int64_t from = slot == first ? old - windowStart - slot * kBlockFrames : 0;
                // What follows the old position first; a full buffer would drop it instead.
                const unsigned kept = m_leftover.getUsed();
                if (kept >= keep)
                    break;
                const unsigned bytes = std::min(
                    {unsigned((kBlockFrames - from) * kFrameBytes), m_leftover.getFree(), keep - kept});
                if (bytes == 0)
                    break;
                m_leftover.putBlock(block->data.load() + from * 2, bytes);
            }
            if (m_leftover.getUsed() > 0)
                m_leftoverOrigin = old;
        }
    }
    m_readPosition = frame;
    checkBufferPosition();
    return true;
}

int64_t BassCircularBuffer::getAvailableDataInSamples() const
{
    const int64_t windowStart = m_windowStart;
    const int64_t offset = m_readPosition - windowStart;
    int64_t available = kBlockFrames - (((offset % kBlockFrames) + kBlockFrames) % kBlockFrames);
    const int64_t slot = offset / kBlockFrames;
    for (int64_t i = std::max<int64_t>(slot + 1, 0); i < kSlotCount; ++i) {
        if (!m_slots[size_t(i)].load()->needsFill)
            available += kBlockFrames;
    }
    if (m_readPosition + available >= m_lengthFrames)
        available = m_lengthFrames - m_readPosition;
    return available;
}

bool BassCircularBuffer::dataAvailable(int64_t bytes) const
{
    if (m_recordingSource)
        return m_recordingSource->getDataAvailableUntilTheEndOfBuffer() >= bytes;
    return m_decodeChannel != 0;
}

int BassCircularBuffer::getLeftoverSamples(float (*out)[2], int frames)
{
    if (frames <= 0)
        return 0;
    return int(m_leftover.getBlock(out, unsigned(frames) * kFrameBytes) / kFrameBytes);
}

void BassCircularBuffer::clearLeftOverSamples()
{
    if (m_leftover.getUsed() > 0) {
        m_leftover.clear();
        m_leftoverOrigin = -1;
    }
}

// ---------------------------------------------------------------- fast buffers (deck thread)

void BassCircularBuffer::setFastBufferSize(int64_t frames)
{
    const auto size = int32_t(2 * frames);
    for (auto& fast : m_fastBuffers) {
        if (fast.sizeFrames == size)
            continue;
        std::lock_guard lock(fast.lock);
        fast.ready = false;
        fast.filledFrames = 0;
        fast.sizeFrames = size;
        // Storage comes when a buffer is first placed: most tracks use few of the twenty.
        if (!fast.data.empty())
            fast.data.assign(size_t(size) * 2, 0.0f);
    }
}

void BassCircularBuffer::setFastBufferStart(int64_t frame, FastBufferID_enum id)
{
    if (id < 0 || id >= FAST_BUFFER_COUNT)
        return;
    FastBuffer& fast = m_fastBuffers[size_t(id)];
    const int64_t start = std::max<int64_t>(frame - fast.sizeFrames / 2, 0);
    if (start == fast.start)
        return;
    {
        std::lock_guard lock(fast.lock);
        if (fast.data.size() != size_t(fast.sizeFrames) * 2)
            fast.data.assign(size_t(fast.sizeFrames) * 2, 0.0f);
        fast.start = start;
        fast.ready = false;
    }
    wake();
}

// ---------------------------------------------------------------- ramps

void BassCircularBuffer::setRampSettings(int startMs, int stopMs, bool stopRewind)
{
    m_breakStartMs = startMs;
    m_breakStopMs = stopMs;
    m_stopRewind = stopRewind;
    m_noRamp = m_noRampDecks.contains(m_deckNumber);
}

bool BassCircularBuffer::rampDisabled() const
{
    return m_noRamp;
}

bool BassCircularBuffer::getBreaking(bool accelerating) const
{
    if (rampDisabled())
        return false;
    return accelerating ? m_rampSpeed < 1.0 && m_breakStartMs > 0 : m_rampSpeed > 0.0 && m_breakStopMs > 0;
}

void BassCircularBuffer::cancelBreakingEffect(bool atFullSpeed)
{
    m_rampSpeed = atFullSpeed ? 1.0 : 0.0;
    m_rampFraction = 0.0;
}

double BassCircularBuffer::rampStep(bool accelerating) const
{
    const int ms = accelerating ? m_breakStartMs : m_breakStopMs;
    if (ms <= 0 || rampDisabled())
        return 0.0;
    return 1.0 / (double(ms) / 1000.0 * m_sampleRate);
}

std::pair<int, double> BassCircularBuffer::convertStrechedDataToOriginalData(int frames, bool accelerating) const
{
    const double u = m_rampSpeed * m_rampSpeed;
    if (!getBreaking(accelerating)) {
        const bool stopped = !accelerating && m_breakStopMs > 0 && !rampDisabled() && u == 0.0;
        return {0, stopped ? 0.0 : 1.0};
    }
    const double step = rampStep(accelerating);
    const int direction = accelerating ? 1 : -1;
    const double w = std::clamp(u - direction * step * frames, 0.0, 1.0);
    if (w == u)
        return {direction, u == 0.0 ? 0.0 : 1.0};
    return {direction, 2.0 / 3.0 * (std::pow(u, 1.5) - std::pow(w, 1.5)) / (u - w)};
}

int64_t BassCircularBuffer::getStrechedBuffer(float (*out)[2], int64_t frames, bool accelerating, bool)
{
    int64_t total = 0;
    while (total < frames) {
        const int chunk = int(std::min<int64_t>(frames - total, kMaxRampFrames));
        const int64_t got = stretchedChunk(out + total, chunk, accelerating);
        total += got;
        if (got < chunk)
            break;
    }
    return total;
}

int64_t BassCircularBuffer::stretchedChunk(float (*out)[2], int n, bool accelerating)
{
    const int ms = accelerating ? m_breakStartMs : m_breakStopMs;
    const int rampFrames = ms > 0 && !rampDisabled() ? int(double(ms) / 1000.0 * m_sampleRate) : 0;
    if (rampFrames <= 0)
        m_rampSpeed = accelerating ? 1.0 : 0.0; // no ramp: the speed jumps
    const double step = rampFrames > 0 ? 1.0 / rampFrames : 0.0;
    // Full speed with no ramp in progress is a plain read: nothing to resample.
    const bool plain = accelerating
        && ((m_breakStartMs <= 0 && m_breakStopMs <= 0 && m_stopRewind)
            || (m_rampSpeed >= 1.0 && m_rampFraction == 0.0));
    if (plain) {
        m_rampFraction = 0.0;
        m_rampCarry.clear();
        m_rampCarryPosition = 0;
        return getBuffer(out, n);
    }

    const double u = m_rampSpeed * m_rampSpeed;
    const int64_t p0 = m_readPosition;
    auto* source = reinterpret_cast<float(*)[2]>(m_rampSource.data());
    const int64_t read = getBuffer(source, n + kRampExtraFrames);
    if (read < kRampExtraFrames + 1) {
        m_rampFraction = 0.0;
        m_rampSpeed = u > 0.0 && accelerating ? 1.0 : 0.0;
        return 0;
    }

    // Oversampled frames carried from the last pass start at p0 with the filters' state.
    int64_t carried = 0;
    if (p0 == m_rampCarryPosition) {
        carried = std::min<int64_t>(m_rampCarry.getUsed() / kFrameBytes, 2 * read) / 2 * 2;
    } else {
        m_rampCarry.clear();
        m_rampCarryPosition = 0;
        m_upLeft.clear();
        m_upRight.clear();
    }
    const int64_t firstNew = carried / 2;
    const int64_t newFrames = read - firstNew;
    const int64_t total = 2 * read;
    float* os = m_oversampled.data();
    quvara::dsp::HalfbandFilter* up[2] = {&m_upLeft, &m_upRight};
    for (int c = 0; c < 2; ++c) {
        for (int64_t j = 0; j < newFrames; ++j)
            m_rampPlane[size_t(j)] = source[firstNew + j][c];
        up[c]->upsample(m_rampPlane.data(), m_rampPlaneUp.data(), int(newFrames));
        for (int64_t i = 0; i < 2 * newFrames; ++i)
            os[(carried + i) * 2 + c] = m_rampPlaneUp[size_t(i)];
    }
    if (carried > 0)
        m_rampCarry.getBlock(os, unsigned(carried) * kFrameBytes);
    m_rampCarry.clear();

    const int outFrames = int(read - kRampExtraFrames);
    const int64_t oversampledOut = 2 * int64_t(outFrames);
    const double halfStep = step / 2.0;
    const double sign = accelerating ? 1.0 : -1.0;
    const double fadeLength = std::min(rampFrames, 1000);
    double f = m_rampFraction;
    double speed = m_rampSpeed;
    float* res = m_rampOut.data();
    for (int64_t i = 0; i < oversampledOut; ++i) {
        const double unclamped = u + sign * double(i) * halfStep;
        const double level = std::clamp(unclamped, 0.0, 1.0);
        speed = std::sqrt(level);
        double gain = 1.0;
        if (rampFrames > 0) {
            const double r = level / halfStep;
            if (r < fadeLength)
                gain = std::max(r / fadeLength, 0.0);
        }
        if (step == 0.0 && speed == 0.0)
            gain = 0.0;
        const int64_t index = std::min<int64_t>(int64_t(f + 0.5), total - kInterpolationFrames);
        const auto offset = float((f + double(p0)) - double(int64_t(f + double(p0) + 0.5)));
        for (int c = 0; c < 2; ++c) {
            float y[kInterpolationFrames];
            for (int k = 0; k < kInterpolationFrames; ++k)
                y[k] = os[(index + k) * 2 + c];
            res[i * 2 + c] = float(wave_interpolator(offset, y) * gain);
        }
        if (unclamped >= 1.0)
            f += 1.0;
        else if (unclamped > 0.0)
            f += speed;
    }

    quvara::dsp::HalfbandFilter* down[2] = {&m_downLeft, &m_downRight};
    for (int c = 0; c < 2; ++c) {
        for (int64_t i = 0; i < oversampledOut; ++i)
            m_rampPlaneUp[size_t(i)] = res[i * 2 + c];
        down[c]->downsample(m_rampPlaneUp.data(), m_rampOutPlane.data(), outFrames);
        for (int i = 0; i < outFrames; ++i)
            out[i][c] = m_rampOutPlane[size_t(i)];
    }

    auto whole = int64_t(f / 2.0);
    m_rampFraction = std::fmod(f, 2.0);
    if (accelerating && speed >= 1.0) {
        // The start is complete: round to the nearest frame so the next reads are plain ones.
        whole = int64_t(f / 2.0 + 0.5);
        m_rampFraction = 0.0;
    }
    m_rampSpeed = speed;
    m_readPosition = p0 + whole;
    checkBufferPosition();
    const int64_t keepFrom = std::min(2 * whole, total);
    m_rampCarry.putBlock(os + keepFrom * 2, unsigned(total - keepFrom) * kFrameBytes);
    m_rampCarryPosition = m_readPosition;
    return outFrames;
}

} // namespace dj::audio
