#pragma once

#include "platform/bass/HandleTable.h"
#include "platform/bass/PiMutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace quvara::bass {

constexpr int kBlockFrames = 2048;  // largest block a channel renders at once
constexpr int kMaxChannels = 32;

// Something published to an audio thread and freed only once no block can still see it.
struct Retired
{
    virtual ~Retired() = default;
};

class Channel;

// One stage of a channel's chain: a user DSP, a built-in FX, the VOLDSP gain or an encoder
// tap. Higher priority runs first; equal priorities keep their installation order.
class DspNode : public Object, public Retired
{
public:
    DspNode(Kind kind, Channel* owner, int priority);
    Channel* owner() const { return m_owner; }
    int priority() const { return m_priority; }
    void setPriority(int priority) { m_priority = priority; }
    uint64_t sequence() const { return m_sequence; }
    // A bypassed node keeps its place but blocks skip it. Control threads, before
    // publishing a new chain.
    bool bypassed() const { return m_bypassed; }
    void setBypassed(bool on) { m_bypassed = on; }

    // audio thread: `buffer` is the float block; s16 channels are handled by the caller.
    void run(Channel& channel, float* buffer, int frames);
    // Control thread: after it, run() never calls process() again once the in-flight
    // call (if any) returns.
    void markRemoved() { m_removed.store(true, std::memory_order_seq_cst); }
    bool inCall() const { return m_inCall.load(std::memory_order_seq_cst); }

protected:
    virtual void process(Channel& channel, float* buffer, int frames) = 0;

private:
    Channel* m_owner;
    int m_priority;  // changed only by control threads before publishing a new chain
    uint64_t m_sequence;
    bool m_bypassed = false;  // as m_priority
    std::atomic<bool> m_removed{false};
    std::atomic<bool> m_inCall{false};
};

struct DspChain : Retired
{
    std::vector<DspNode*> nodes;    // sorted; not owned
    std::vector<DspNode*> running;  // the nodes not bypassed, in order: what a block calls
};

struct SyncEntry
{
    HSYNC handle;
    DWORD type;
    SYNCPROC* proc;
    void* user;
};

struct SyncList : Retired
{
    std::vector<SyncEntry> syncs;
};

enum class ChannelType { User, Push, File, Mixer, Split, Record };

class MixerStream;
struct SplitGroup;

class Channel : public Object
{
public:
    Channel(ChannelType type, int freq, int chans, DWORD flags, int device);
    ~Channel() override;

    ChannelType type() const { return m_type; }
    int freq() const { return m_freq; }
    int chans() const { return m_chans; }
    DWORD flags() const { return m_flags; }
    bool isFloat() const;
    bool isDecode() const;
    int device() const { return m_device; }
    int bytesPerSample() const { return isFloat() ? 4 : 2; }
    int bytesPerFrame() const { return m_chans * bytesPerSample(); }

    // audio thread (or any pulling thread): one block of at most kBlockFrames frames,
    // float interleaved, through the chain. Returns frames produced. A channel reached again
    // from inside its own block renders silence for that block (counted by
    // renderReentries()) instead of waiting on its own lock.
    int render(float* dst, int frames);
    // As render(), with the render lock already held by the caller.
    int renderLocked(float* dst, int frames);
    // GetData: any number of frames in the channel's format (or float); -1 = ended/error.
    DWORD getData(void* buffer, DWORD lengthAndFlags);

    virtual int64_t lengthFrames() const { return -1; }
    virtual bool seekFrames(int64_t frame);
    virtual bool nonstop() const { return false; }
    // Largest float pull produce() takes in one call (its own scratch sets the limit).
    virtual int maxPullFrames() const { return kBlockFrames; }
    bool ended() const { return m_ended.load(std::memory_order_acquire); }

    PiMutex& renderMutex() { return m_renderMutex; }
    uint64_t epoch() const { return m_epoch.load(std::memory_order_seq_cst); }
    // Waits until a block that was running when this was called has finished. Returns at
    // once when the calling thread is the one rendering the channel.
    void waitBlock() const;

    // Control thread, under the control mutex.
    void publishChain(DspChain* chain);
    DspChain* chain() const { return m_chain.load(std::memory_order_acquire); }
    void publishSyncs(SyncList* syncs);
    SyncList* syncList() const { return m_syncs.load(std::memory_order_acquire); }
    void retire(Retired* item);
    void pruneRetired();
    void fireSync(DWORD type, DWORD data);

    std::atomic<float> volume{1.0f};
    std::atomic<int64_t> position{0};  // frames delivered (or decode position)
    std::atomic<uint32_t> restarts{0};  // bumped by seeks; consumers reset their state
    std::atomic<MixerStream*> mixer{nullptr};
    std::shared_ptr<SplitGroup> splitGroup;  // when split; control threads only
    std::atomic<bool> playing{false};       // device streams and record channels
    std::atomic<bool> paused{false};
    std::atomic<float> cpu{0.0f};
    int volDspPriority = 0;  // control threads
    class VolDspNode* volDsp = nullptr;
    std::atomic<bool> noBuffer{false};
    std::vector<std::unique_ptr<Object>> syncObjects;  // control threads
    int16_t* s16Scratch() { return m_s16.data(); }

protected:
    virtual int produce(float* dst, int frames) = 0;
    std::atomic<bool> m_ended{false};

private:
    bool refuseReentry(float* dst, int frames);

    ChannelType m_type;
    int m_freq;
    int m_chans;
    DWORD m_flags;
    int m_device;
    PiMutex m_renderMutex;
    std::atomic<uint64_t> m_epoch{0};
    std::atomic<DspChain*> m_chain{nullptr};
    std::atomic<SyncList*> m_syncs{nullptr};
    std::vector<std::pair<uint64_t, Retired*>> m_retired;
    std::vector<int16_t> m_s16;  // the chain's view for 16-bit channels
    std::vector<float> m_getDataBlock;
};

// Frames rendered on this thread inside a channel's block: lets removal calls made from a
// callback skip waiting for the block they are part of.
bool renderingOnThisThread(const Channel* channel);
// Blocks refused because their channel was already rendering on the same thread.
uint64_t renderReentries();
bool onAudioThread();        // a layer audio thread, or inside any channel's block
bool onRealtimeThread();     // a layer audio thread only (device clocks, record threads)
void markAudioThread();

}  // namespace quvara::bass
