#include "platform/bass/Channel.h"

#include "platform/bass/Engine.h"
#include "platform/bass/SampleConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace quvara::bass {

namespace {

thread_local const Channel* t_renderStack[64];
thread_local int t_renderDepth = 0;
thread_local bool t_audioThread = false;
std::atomic<uint64_t> g_nodeSequence{0};
std::atomic<uint64_t> g_reentries{0};

struct RenderScope
{
    explicit RenderScope(const Channel* c)
    {
        if (t_renderDepth < 64)
            t_renderStack[t_renderDepth] = c;
        ++t_renderDepth;
    }
    ~RenderScope() { --t_renderDepth; }
};

}  // namespace

bool renderingOnThisThread(const Channel* channel)
{
    for (int i = 0; i < std::min(t_renderDepth, 64); ++i)
        if (t_renderStack[i] == channel)
            return true;
    return false;
}

uint64_t renderReentries()
{
    return g_reentries.load(std::memory_order_relaxed);
}

bool onAudioThread()
{
    return t_audioThread || t_renderDepth > 0;
}

bool onRealtimeThread()
{
    return t_audioThread;
}

void markAudioThread()
{
    t_audioThread = true;
}

DspNode::DspNode(Kind kind, Channel* owner, int priority)
    : Object(kind), m_owner(owner), m_priority(priority), m_sequence(g_nodeSequence.fetch_add(1))
{
}

// audio thread
void DspNode::run(Channel& channel, float* buffer, int frames)
{
    m_inCall.store(true, std::memory_order_seq_cst);
    if (!m_removed.load(std::memory_order_seq_cst))
        process(channel, buffer, frames);
    m_inCall.store(false, std::memory_order_seq_cst);
}

Channel::Channel(ChannelType type, int freq, int chans, DWORD flags, int device)
    : Object(type == ChannelType::Record ? Kind::Record : Kind::Stream),
      m_type(type),
      m_freq(freq),
      m_chans(chans),
      m_flags(flags),
      m_device(device)
{
    m_chain.store(new DspChain);
    m_syncs.store(new SyncList);
    if (!isFloat()) {
        m_s16.resize(size_t(kBlockFrames) * chans);
        m_getDataBlock.resize(size_t(kBlockFrames) * chans);
    }
}

Channel::~Channel()
{
    DspChain* chain = m_chain.load();
    for (DspNode* node : chain->nodes)
        delete node;
    delete chain;
    delete m_syncs.load();
    for (auto& [epoch, item] : m_retired)
        delete item;
}

bool Channel::isFloat() const
{
    return (m_flags & BASS_SAMPLE_FLOAT) != 0;
}

bool Channel::isDecode() const
{
    return (m_flags & BASS_STREAM_DECODE) != 0 || m_type == ChannelType::Split;
}

bool Channel::seekFrames(int64_t)
{
    return false;
}

// audio thread
bool Channel::refuseReentry(float* dst, int frames)
{
    if (!renderingOnThisThread(this))
        return false;
    // Reached again from inside its own block (a routing loop): this block is silence and
    // the next control call reports it, where waiting on the lock would never end.
    std::fill(dst, dst + size_t(std::max(frames, 0)) * m_chans, 0.0f);
    g_reentries.fetch_add(1, std::memory_order_relaxed);
    return true;
}

int Channel::render(float* dst, int frames)
{
    if (refuseReentry(dst, frames))
        return frames;
    std::lock_guard lock(m_renderMutex);
    return renderLocked(dst, frames);
}

// audio thread
int Channel::renderLocked(float* dst, int frames)
{
    m_epoch.fetch_add(1, std::memory_order_seq_cst);
    int n;
    {
        RenderScope scope(this);
        n = produce(dst, frames);
        if (n > 0) {
            // DSPs never see more than a block at a time, whatever the pull size.
            DspChain* chain = m_chain.load(std::memory_order_seq_cst);
            for (int at = 0; !chain->running.empty() && at < n; at += kBlockFrames) {
                const int len = std::min(kBlockFrames, n - at);
                for (DspNode* node : chain->running)
                    node->run(*this, dst + size_t(at) * m_chans, len);
            }
            position.fetch_add(n, std::memory_order_relaxed);
        }
    }
    m_epoch.fetch_add(1, std::memory_order_seq_cst);
    return n;
}

DWORD Channel::getData(void* buffer, DWORD lengthAndFlags)
{
    const bool asFloat = isFloat() || (lengthAndFlags & BASS_DATA_FLOAT);
    const int outBytes = m_chans * (asFloat ? 4 : 2);
    const int64_t want = int64_t(lengthAndFlags & 0x0fffffff) / outBytes;
    int64_t done = 0;
    if (renderingOnThisThread(this)) {
        const int64_t bytes = want * outBytes;
        std::memset(buffer, 0, size_t(bytes));
        g_reentries.fetch_add(1, std::memory_order_relaxed);
        return DWORD(bytes);
    }
    std::lock_guard lock(m_renderMutex);
    // Float pulls go straight into the caller's buffer in large steps where the kind
    // allows it (decoders); the chain still runs block by block.
    const int step = asFloat ? maxPullFrames() : kBlockFrames;
    while (done < want) {
        const int ask = int(std::min<int64_t>(want - done, step));
        float* dst = asFloat ? static_cast<float*>(buffer) + done * m_chans : m_getDataBlock.data();
        const int got = renderLocked(dst, ask);
        if (!asFloat) {
            floatToS16(dst, static_cast<int16_t*>(buffer) + done * m_chans, got * m_chans);
        }
        done += got;
        if (got < ask)
            break;
    }
    if (done == 0 && want > 0 && ended()) {
        setLastError(BASS_ERROR_ENDED);
        return DWORD(-1);
    }
    return DWORD(done * outBytes);
}

void Channel::waitBlock() const
{
    if (renderingOnThisThread(this))
        return;
    const uint64_t e = m_epoch.load(std::memory_order_seq_cst);
    if (!(e & 1))
        return;
    while (m_epoch.load(std::memory_order_seq_cst) == e)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void Channel::publishChain(DspChain* chain)
{
    std::stable_sort(chain->nodes.begin(), chain->nodes.end(), [](const DspNode* a, const DspNode* b) {
        if (a->priority() != b->priority())
            return a->priority() > b->priority();
        return a->sequence() < b->sequence();
    });
    chain->running.clear();
    for (DspNode* node : chain->nodes)
        if (!node->bypassed())
            chain->running.push_back(node);
    retire(m_chain.exchange(chain, std::memory_order_seq_cst));
}

void Channel::publishSyncs(SyncList* syncs)
{
    retire(m_syncs.exchange(syncs, std::memory_order_seq_cst));
}

void Channel::retire(Retired* item)
{
    m_retired.emplace_back(m_epoch.load(std::memory_order_seq_cst), item);
    pruneRetired();
}

void Channel::pruneRetired()
{
    const uint64_t now = m_epoch.load(std::memory_order_seq_cst);
    auto safe = [now](const std::pair<uint64_t, Retired*>& r) { return !(r.first & 1) || r.first != now; };
    for (auto& r : m_retired)
        if (safe(r)) {
            delete r.second;
            r.second = nullptr;
        }
    std::erase_if(m_retired, [](const auto& r) { return r.second == nullptr; });
}

// audio thread
void Channel::fireSync(DWORD type, DWORD data)
{
    SyncList* list = m_syncs.load(std::memory_order_acquire);
    for (const SyncEntry& s : list->syncs)
        if (s.type == type && s.proc)
            s.proc(s.handle, handle(), data, s.user);
}

}  // namespace quvara::bass
