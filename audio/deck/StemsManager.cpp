#include "audio/deck/StemsManager.h"

#include "core/global_settings.h"
#include "core/sched.h"
#include "platform/bass/bass.h"
#include "platform/stems/StemSeparator.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace dj::audio {

using quvara::stems::StemSeparator;

namespace {
constexpr int kBlock = StemSeparator::kBlockFrames;
constexpr uint64_t kBytesPerFrame = 8;
constexpr int kFadeSteps = 20;
// The kit's stems in the order they are appended, and the store each one goes to.
constexpr int kKitOrder[4] = {0, 2, 1, 3};
constexpr int kKitToStore[4] = {STEM_VOICE, STEM_BASS, STEM_DRUMS, STEM_MELODY};

uint64_t readMemAvailable()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return UINT64_MAX;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.startsWith("MemAvailable:")) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                return parts[1].toULongLong() * 1024;
        }
    }
    return UINT64_MAX;
}

std::atomic<uint64_t (*)()> s_memoryProbe {&readMemAvailable};
} // namespace

// ---------------------------------------------------------------- stores

bool StemStore::allocate(uint64_t bytes)
{
    const uint64_t floats = bytes / sizeof(float);
    // Default-initialised: large blocks come straight from the kernel, untouched, and
    // grow into memory only as the separation fills them.
    m_data.reset(new (std::nothrow) float[std::max<uint64_t>(floats, 1)]);
    m_capacity = m_data ? floats * sizeof(float) : 0;
    m_fill.store(0, std::memory_order_release);
    return m_data != nullptr;
}

void StemStore::append(const float* frames, uint64_t bytes)
{
    const uint64_t fill = m_fill.load(std::memory_order_relaxed);
    bytes = std::min(bytes, m_capacity - fill);
    std::memcpy(reinterpret_cast<char*>(m_data.get()) + fill, frames, bytes);
    m_fill.store(fill + bytes, std::memory_order_release);
}

// ---------------------------------------------------------------- manager

StemsManager::StemsManager(
    int sampleRate, int channels, bool, int deckNumber, QSharedPointer<StemsManager> cloneSource)
    : m_sampleRate(sampleRate)
    , m_channels(channels)
    , m_deckNumber(deckNumber)
    , m_cloneSource(std::move(cloneSource))
{
    setObjectName(QStringLiteral("Stems%1").arg(deckNumber));
}

StemsManager::~StemsManager()
{
    m_stop = true;
    m_wake.wakeAll();
    wait();
    if (m_source)
        BASS_StreamFree(m_source);
    m_cloneSource.reset();
}

void StemsManager::setAvailableMemoryProbe(uint64_t (*probe)())
{
    s_memoryProbe = probe ? probe : &readMemAvailable;
}

uint64_t StemsManager::availableMemory()
{
    return s_memoryProbe.load()();
}

bool StemsManager::init(unsigned int source, uint64_t totalBytes, bool clone)
{
    emit sendStemReady(false);
    m_source = source;
    m_totalBytes = totalBytes;
    m_clonePending = clone;
    m_stemsEnabled = false;
    m_position = 0;
    m_activeStems.clear();
    // Four whole-track stores: refuse what the machine cannot hold rather than be killed
    // by the kernel halfway through.
    if (4 * totalBytes > availableMemory() / 2)
        return false;
    auto buffer = std::make_unique<StemBuffer>();
    for (StemStore& store : buffer->stores) {
        if (!store.allocate(totalBytes)) {
            buffer->failed = true;
            return false;
        }
    }
    m_buffer = std::move(buffer);
    quvara::sched::startThread(this);
    m_initialised = true;
    return true;
}

void StemsManager::clone(QSharedPointer<StemsManager> source)
{
    QMutexLocker lock(&m_lock);
    if (m_buffer && !m_buffer->ready) {
        m_mix.notUsed = true;
        m_mix.lastActiveCount = 0;
    }
    m_cloneSource = std::move(source);
    m_clonePending = true;
}

void StemsManager::cancelExtraction()
{
    m_stop = true;
    m_wake.wakeAll();
}

void StemsManager::setActiveStems(const QList<int>& stems)
{
    QMutexLocker lock(&m_lock);
    if (stems == m_activeStems)
        return;
    m_activeStems = stems;
    m_wake.wakeAll();
}

QList<int> StemsManager::activeStems() const
{
    QMutexLocker lock(&m_lock);
    return m_activeStems;
}

void StemsManager::setStemsEnabled(bool on)
{
    QMutexLocker lock(&m_lock);
    if (on == m_stemsEnabled)
        return;
    m_stemsEnabled = on;
    m_wake.wakeAll();
}

void StemsManager::setCurentFilePosition(qint64 frame)
{
    if (frame < 0 || m_complete)
        return;
    m_position.store(frame, std::memory_order_relaxed);
    if (!m_buffer || !m_buffer->ready)
        return;
    const int64_t start = m_buffer->startFrame;
    const int64_t end = int64_t(m_buffer->separatedBytes / kBytesPerFrame);
    if (frame < start || frame >= end) {
        m_buffer->ready = false;
        emit sendStemReady(false);
        m_wake.wakeAll();
    }
}

void StemsManager::setMixedDataNotUsed()
{
    if (m_mix.notUsed)
        return;
    m_mix.notUsed = true;
    m_mix.lastActive = {0, 1, 2, 3};
    m_mix.lastActiveCount = 4;
}

void StemsManager::setMixedDataLastActiveStems(const QList<int>& stems)
{
    m_mix.lastActiveCount = 0;
    for (int s : stems)
        if (m_mix.lastActiveCount < 4)
            m_mix.lastActive[size_t(m_mix.lastActiveCount++)] = s;
    m_mix.notUsed = false;
}

QList<int> StemsManager::getLastMixedDataActiveStems() const
{
    QList<int> list;
    for (int i = 0; i < m_mix.lastActiveCount; ++i)
        list << m_mix.lastActive[size_t(i)];
    return list;
}

// audio thread (with fading); the waveform reader (without)
qint64 StemsManager::getOutputBuffer(
    float (*destination)[2], qint64 frame, qint64 count, const QList<int>& stems, bool fading)
{
    std::array<int, 4> list {};
    int n = 0;
    for (int stem : stems)
        if (n < 4)
            list[size_t(n++)] = stem;
    return getOutputBuffer(destination, frame, count, list.data(), n, fading);
}

// audio thread (with fading)
qint64 StemsManager::getOutputBuffer(
    float (*destination)[2], qint64 frame, qint64 count, const int* stems, int stemCount, bool fading)
{
    if (count <= 0)
        return 0;
    StemBuffer* buffer = m_buffer.get();
    if (!fading) {
        // The waveform reader reads what is separated, wherever the deck plays, and never
        // changes what the deck hears.
        const int64_t start = buffer ? buffer->startFrame.load(std::memory_order_acquire) : 0;
        const int64_t end = buffer ? start + int64_t(buffer->stores[STEM_VOICE].fill() / kBytesPerFrame) : 0;
        if (!buffer || frame < start || frame >= end) {
            std::memset(destination, 0, size_t(count) * kBytesPerFrame);
            return 0;
        }
    }
    if (fading && m_clonePending && (!buffer || !buffer->ready.load(std::memory_order_acquire))) {
        std::memset(destination, 0, size_t(count) * kBytesPerFrame);
        m_mix.notUsed = true;
        m_mix.lastActiveCount = 0;
        return count;
    }
    if (fading)
        m_mix.notUsed = false;
    if (fading && (!buffer || !buffer->ready.load(std::memory_order_acquire)))
        return 0;
    const int64_t start = buffer->startFrame.load(std::memory_order_acquire);
    const int64_t end = start + int64_t(buffer->stores[STEM_VOICE].fill() / kBytesPerFrame);
    if (frame < start || frame >= end) {
        if (frame < start || frame >= int64_t(buffer->separatedBytes.load() / kBytesPerFrame)) {
            buffer->ready.store(false, std::memory_order_release);
            m_readyLost.store(true, std::memory_order_release); // the thread reports it
        }
        return 0;
    }
    const int64_t n = std::min<int64_t>(end - frame, count);
    const int64_t offset = frame - start;

    std::array<int, 4> list {};
    std::array<int, 4> fades {};
    int listCount = 0;
    if (fading) {
        bool same = stemCount == m_mix.lastActiveCount;
        for (int i = 0; same && i < stemCount; ++i)
            same = stems[i] == m_mix.lastActive[size_t(i)];
        if (same) {
            for (int i = 0; i < stemCount; ++i)
                if (listCount < 4 && stems[i] >= 0 && stems[i] < 4)
                    list[size_t(listCount++)] = stems[i];
        } else {
            const auto contains = [](const auto& values, int count, int s) {
                for (int i = 0; i < count; ++i)
                    if (values[i] == s)
                        return true;
                return false;
            };
            for (int i = 0; i < m_mix.lastActiveCount; ++i) {
                const int s = m_mix.lastActive[size_t(i)];
                if (!contains(stems, stemCount, s) && listCount < 4) {
                    fades[size_t(listCount)] = -1;
                    list[size_t(listCount++)] = s;
                }
            }
            for (int i = 0; i < stemCount; ++i) {
                const int s = stems[i];
                if (s < 0 || s > 3 || listCount >= 4)
                    continue;
                const bool before = m_mix.lastActiveCount > 0 && contains(m_mix.lastActive.data(), m_mix.lastActiveCount, s);
                fades[size_t(listCount)] = before ? 0 : 1;
                list[size_t(listCount++)] = s;
            }
            m_mix.lastActiveCount = 0;
            for (int i = 0; i < stemCount; ++i)
                if (m_mix.lastActiveCount < 4)
                    m_mix.lastActive[size_t(m_mix.lastActiveCount++)] = stems[i];
        }
        for (int i = 0; i < 4; ++i)
            m_mix.mixList[size_t(i)].store(i < listCount ? list[size_t(i)] : -1, std::memory_order_relaxed);
        m_mix.mixCount.store(listCount, std::memory_order_release);
    } else if (stemCount == 1 && stems[0] >= 0 && stems[0] < 4) {
        list[0] = stems[0];
        listCount = 1;
    } else {
        listCount = m_mix.mixCount.load(std::memory_order_acquire);
        for (int i = 0; i < listCount; ++i)
            list[size_t(i)] = std::max(0, m_mix.mixList[size_t(i)].load(std::memory_order_relaxed));
    }

    float* out = &destination[0][0];
    const size_t floats = size_t(n) * 2;
    bool anyFade = false;
    for (int i = 0; i < listCount; ++i)
        anyFade |= fades[size_t(i)] != 0;
    if (listCount == 0) {
        std::memset(out, 0, floats * sizeof(float));
        return n;
    }
    if (listCount == 1 && !anyFade) {
        std::memcpy(out, buffer->stores[size_t(list[0])].data() + size_t(offset) * 2, floats * sizeof(float));
        return n;
    }
    const bool stepped = anyFade && floats * sizeof(float) > 76;
    const size_t step = std::max<size_t>(1, floats / kFadeSteps);
    for (size_t i = 0; i < floats; ++i) {
        const float w = stepped ? float(std::min<size_t>(i / step, kFadeSteps)) / float(kFadeSteps) : 0.0f;
        float sum = 0.0f;
        for (int k = 0; k < listCount; ++k) {
            const float v = buffer->stores[size_t(list[size_t(k)])].data()[size_t(offset) * 2 + i];
            const int fade = fades[size_t(k)];
            sum += fade < 0 ? v * (1.0f - w) : fade > 0 ? v * w : v;
        }
        out[i] = sum;
    }
    return n;
}

// ---------------------------------------------------------------- separation thread

void StemsManager::markReady(qint64 position)
{
    StemBuffer& b = *m_buffer;
    const int64_t start = b.startFrame;
    const int64_t end = start + int64_t(b.stores[STEM_VOICE].fill() / kBytesPerFrame);
    if (!b.ready && start <= position && position < end) {
        b.ready = true;
        emit sendStemReady(true);
    }
}

void StemsManager::finishSeparation()
{
    m_stop = true;
    m_buffer->ready = true;
    m_complete = true;
    emit sendStemReady(true);
}

void StemsManager::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INITIATED);
    if (m_clonePending) {
        if (!runClone())
            return;
    }
    if (!m_kit) {
        m_kit = StemSeparator::create();
        // The chosen count, or half the cores: the decks, the waveforms and the interface
        // keep the rest. The separator never starts more threads than there are cores.
        const int threads = dj::global_settings.stemThreadCount();
        if (m_kit->init(m_channels, kBlock, threads, 0, m_sampleRate) != 0) {
            m_initialised = false;
            return;
        }
        m_kit->setBlockSize(kBlock);
    }
    emit sendStemPosition(-1);
    m_inputs.assign(size_t(m_channels), std::vector<float>(size_t(m_kit->maxInputFrames()), 0.0f));
    m_outputs.assign(size_t(m_kit->outputChannelCount()), std::vector<float>(kBlock, 0.0f));
    m_interleaved.assign(size_t(m_kit->maxInputFrames()) * size_t(m_channels), 0.0f);

    while (!m_stop) {
        qint64 position = 0;
        {
            QMutexLocker lock(&m_lock);
            m_wake.wait(&m_lock, 10);
            position = m_position;
        }
        if (m_readyLost.exchange(false))
            emit sendStemReady(false);
        if (m_stop)
            break;
        const int wanted = m_kit->framesWanted();
        if (wanted <= 0) {
            markReady(position);
            continue;
        }
        const uint64_t at = m_buffer->separatedBytes;
        if (!BASS_ChannelSetPosition(m_source, at, BASS_POS_BYTE)) {
            // Positioned past the end: nothing more to separate.
            separateRead(m_interleaved.data(), 0);
            finishSeparation();
            break;
        }
        const DWORD bytes = BASS_ChannelGetData(
            m_source, m_interleaved.data(), DWORD(wanted * m_channels * int(sizeof(float))) | BASS_DATA_FLOAT);
        const QWORD now = BASS_ChannelGetPosition(m_source, BASS_POS_BYTE);
        const bool failed = bytes == DWORD(-1);
        if (!failed) {
            const int frames = int(bytes / (uint32_t(m_channels) * sizeof(float)));
            const bool end = frames < wanted || now >= m_totalBytes;
            // The last read of the track goes through flush and drain.
            separateRead(m_interleaved.data(), end ? -frames - 1 : frames);
            {
                QMutexLocker lock(&m_lock);
                m_buffer->separatedBytes = end ? m_totalBytes : uint64_t(now);
            }
            markReady(m_position);
            emit sendStemPosition(qint64(m_buffer->separatedBytes / uint64_t(m_sampleRate) / kBytesPerFrame));
            if (end) {
                finishSeparation();
                break;
            }
        } else {
            separateRead(m_interleaved.data(), -1);
            finishSeparation();
            break;
        }
    }
    emit sendStemPosition(-1);
}

// A read of `frames` interleaved frames; a negative count (−frames − 1) is the last read.
void StemsManager::separateRead(const float* interleaved, int frames)
{
    const bool last = frames < 0;
    const int f = last ? -frames - 1 : frames;
    std::array<float*, 2> in {m_inputs[0].data(), m_inputs[size_t(std::min(1, m_channels - 1))].data()};
    std::vector<float*> out(m_outputs.size());
    for (size_t c = 0; c < m_outputs.size(); ++c)
        out[c] = m_outputs[c].data();
    for (int i = 0; i < f; ++i)
        for (int ch = 0; ch < m_channels; ++ch)
            m_inputs[size_t(ch)][size_t(i)] = interleaved[size_t(i) * size_t(m_channels) + size_t(ch)];
    if (!last) {
        int fed = 0;
        int g = m_kit->framesWanted();
        while (f - fed >= g) {
            std::array<const float*, 2> from {in[0] + fed, in[1] + fed};
            if (m_kit->process(from.data(), g, out.data()) != 0)
                return;
            appendBlock(kBlock);
            fed += g;
            g = m_kit->framesWanted();
            if (g > 0)
                return;
        }
        return;
    }
    m_kit->flush(reinterpret_cast<const float* const*>(in.data()), f);
    int n = 0;
    while (m_kit->drain(out.data(), n) == 0 && n > 0)
        appendBlock(n);
}

void StemsManager::appendBlock(int frames)
{
    std::array<float, size_t(kBlock) * 2> stereo;
    QMutexLocker lock(&m_lock);
    for (int kitStem : kKitOrder) {
        const int left = m_kit->outputIndex(kitStem);
        const float* l = m_outputs[size_t(left)].data();
        const float* r = m_outputs[size_t(left + 1)].data();
        for (int i = 0; i < frames; ++i) {
            stereo[size_t(2 * i)] = std::isfinite(l[i]) ? l[i] : 0.0f;
            stereo[size_t(2 * i + 1)] = std::isfinite(r[i]) ? r[i] : 0.0f;
        }
        m_buffer->stores[size_t(kKitToStore[kitStem])].append(stereo.data(), uint64_t(frames) * kBytesPerFrame);
    }
}

bool StemsManager::runClone()
{
    emit sendStemPosition(-1);
    uint64_t copied = 0;
    while (!m_stop) {
        QSharedPointer<StemsManager> source;
        {
            QMutexLocker lock(&m_lock);
            source = m_cloneSource;
        }
        if (!source || !source->m_buffer || (source->m_stop && !source->m_complete)) {
            // The source went away: separate by ourselves from the start.
            QMutexLocker lock(&m_lock);
            m_buffer->ready = false;
            m_buffer->startFrame = 0;
            m_buffer->separatedBytes = 0;
            for (StemStore& store : m_buffer->stores)
                store.clear();
            m_clonePending = false;
            m_cloneSource.reset();
            lock.unlock();
            emit sendStemReady(false);
            return true;
        }
        uint64_t fill = 0;
        int64_t start = 0;
        uint64_t separated = 0;
        bool complete = false;
        {
            QMutexLocker lock(&source->m_lock);
            fill = source->m_buffer->stores[STEM_VOICE].fill();
            start = source->m_buffer->startFrame;
            separated = source->m_buffer->separatedBytes;
            complete = source->m_complete;
        }
        if (fill > copied) {
            QMutexLocker lock(&m_lock);
            for (int s = 0; s < kStems; ++s) {
                const float* from = source->m_buffer->stores[size_t(s)].data();
                m_buffer->stores[size_t(s)].append(
                    reinterpret_cast<const float*>(reinterpret_cast<const char*>(from) + copied), fill - copied);
            }
            m_buffer->startFrame = start;
            m_buffer->separatedBytes = separated;
            lock.unlock();
            markReady(m_position);
            emit sendStemPosition(qint64(separated / uint64_t(m_sampleRate) / kBytesPerFrame));
            copied = fill;
        }
        if (complete)
            break;
        QMutexLocker lock(&m_lock);
        m_wake.wait(&m_lock, 10);
    }
    if (m_stop && !m_complete && m_clonePending) {
        // Stopped from outside while cloning.
        if (!m_buffer->ready)
            return false;
    }
    {
        QMutexLocker lock(&m_lock);
        m_buffer->ready = true;
        m_complete = true;
        m_stop = true;
    }
    emit sendStemReady(true);
    emit sendStemPosition(-1);
    return false;
}

} // namespace dj::audio
