#pragma once

#include "platform/bass/Channel.h"
#include "platform/bass/Resampler.h"

namespace quvara::bass {

// One source of a mixer. Audio state (resampler, ramps) belongs to the mixer's rendering
// thread; flags and the matrix are published by control threads.
struct MixerSource : Retired
{
    struct Matrix : Retired
    {
        std::vector<float> m;  // mixer channels x source channels, row-major
    };

    Channel* source = nullptr;
    std::atomic<DWORD> flags{0};
    std::atomic<Matrix*> matrix{nullptr};
    Resampler resampler;
    std::vector<float> block;  // one resampled block of the source
    float gain = 0.0f;         // current VOL, ramped toward the attribute
    int rampIn = 0;            // frames of the ramp-in done
    bool wasPaused = true;
    bool sourceEnded = false;
    bool pullEnded = false;
    uint32_t restartsSeen = 0;
    ~MixerSource() override { delete matrix.load(); }
};

struct SourceList : Retired
{
    std::vector<MixerSource*> items;  // not owned
};

class MixerStream : public Channel
{
public:
    static constexpr int kRampFrames = 128;

    MixerStream(int freq, int chans, DWORD flags, int device);
    ~MixerStream() override;
    bool nonstop() const override { return m_nonstop; }
    bool seekFrames(int64_t frame) override;

    // Control thread, under the control mutex.
    bool add(Channel* source, DWORD flags);
    // Unpublishes the source; the caller then waits for the block (waitBlock()).
    bool unlink(Channel* source);
    MixerSource* find(const Channel* source) const;
    bool setMatrix(Channel* source, const float* matrix);
    // Any thread; never allocates.
    DWORD listSources(DWORD* out, DWORD count) const;
    const std::vector<MixerSource*>& sources() const { return m_sources.load()->items; }

protected:
    int produce(float* dst, int frames) override;

private:
    void mixSource(MixerSource& s, const float* in, int frames, float* dst);

    bool m_nonstop;
    std::atomic<SourceList*> m_sources;
    bool m_stalled = false;
};

}  // namespace quvara::bass
