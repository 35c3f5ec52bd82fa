#pragma once

#include "platform/bass/Biquad.h"
#include "platform/bass/Channel.h"
#include "platform/bass/bass_fx.h"

#include <array>

namespace quvara::bass {

// A user DSPPROC, given the block in the channel's own sample format.
class UserDsp : public DspNode
{
public:
    UserDsp(Channel* owner, int priority, DSPPROC* proc, void* user)
        : DspNode(Kind::Dsp, owner, priority), m_proc(proc), m_user(user)
    {
    }

protected:
    void process(Channel& channel, float* buffer, int frames) override;

private:
    DSPPROC* m_proc;
    void* m_user;
};

// The VOLDSP gain stage: ramps to a new level across one block.
class VolDspNode : public DspNode
{
public:
    VolDspNode(Channel* owner, int priority) : DspNode(Kind::Dsp, owner, priority) {}
    std::atomic<float> target{1.0f};
    float current = 1.0f;

protected:
    void process(Channel& channel, float* buffer, int frames) override;
};

// Built-in effects: a biquad (one band) or a peaking equaliser (bands chosen by lBand).
class FxNode : public DspNode
{
public:
    static constexpr int kMaxBands = 16;

    struct Band
    {
        BiquadCoefs coefs;
        DWORD mask = ~0u;
        bool active = false;
    };
    struct Params : Retired
    {
        std::vector<Band> bands;
        BASS_BFX_BQF bqf{};
        std::vector<BASS_BFX_PEAKEQ> peaks;
    };

    FxNode(Channel* owner, DWORD type, int priority);
    ~FxNode() override { delete m_params.load(); }
    DWORD type() const { return m_type; }
    // Control thread, under the control mutex: computes the coefficients and publishes them.
    bool setParameters(const void* params);
    bool getParameters(void* params) const;

protected:
    void process(Channel& channel, float* buffer, int frames) override;

private:
    DWORD m_type;
    std::atomic<Params*> m_params;
    std::array<std::array<BiquadState, kMaxChannels>, kMaxBands> m_state{};
};

}  // namespace quvara::bass
