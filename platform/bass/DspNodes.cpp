#include "platform/bass/DspNodes.h"

#include "platform/bass/SampleConvert.h"

#include <cmath>

namespace quvara::bass {

// audio thread
void UserDsp::process(Channel& channel, float* buffer, int frames)
{
    const int samples = frames * channel.chans();
    if (channel.isFloat()) {
        m_proc(handle(), channel.handle(), buffer, DWORD(samples * sizeof(float)), m_user);
        return;
    }
    int16_t* s16 = channel.s16Scratch();
    floatToS16(buffer, s16, samples);
    m_proc(handle(), channel.handle(), s16, DWORD(samples * sizeof(int16_t)), m_user);
    s16ToFloat(s16, buffer, samples);
}

// audio thread
void VolDspNode::process(Channel& channel, float* buffer, int frames)
{
    const float to = target.load(std::memory_order_relaxed);
    const int chans = channel.chans();
    if (to == current) {
        if (to != 1.0f)
            for (int i = 0; i < frames * chans; ++i)
                buffer[i] *= to;
        return;
    }
    const float step = (to - current) / float(frames);
    for (int i = 0; i < frames; ++i) {
        const float g = current + step * float(i + 1);
        for (int c = 0; c < chans; ++c)
            buffer[i * chans + c] *= g;
    }
    current = to;
}

FxNode::FxNode(Channel* owner, DWORD type, int priority)
    : DspNode(Kind::Fx, owner, priority), m_type(type), m_params(new Params)
{
}

namespace {
DWORD channelMask(int lChannel)
{
    return lChannel < 0 ? ~0u : DWORD(lChannel);
}
}  // namespace

bool FxNode::setParameters(const void* raw)
{
    if (!raw)
        return false;
    const double rate = owner()->freq();
    auto* p = new Params(*m_params.load());
    if (m_type == BASS_FX_BFX_BQF) {
        const auto& q = *static_cast<const BASS_BFX_BQF*>(raw);
        if (q.lFilter < BASS_BFX_BQF_LOWPASS || q.lFilter > BASS_BFX_BQF_HIGHSHELF || !std::isfinite(q.fCenter)) {
            delete p;
            return false;
        }
        p->bqf = q;
        Band band;
        band.coefs = designBiquad(BiquadType(q.lFilter), rate, q.fCenter, q.fGain, q.fBandwidth, q.fQ, q.fS);
        band.mask = channelMask(q.lChannel);
        band.active = true;
        p->bands.assign(1, band);
    } else {
        const auto& q = *static_cast<const BASS_BFX_PEAKEQ*>(raw);
        if (q.lBand < 0 || q.lBand >= kMaxBands || !std::isfinite(q.fCenter) || !std::isfinite(q.fGain)) {
            delete p;
            return false;
        }
        if (int(p->bands.size()) <= q.lBand) {
            p->bands.resize(size_t(q.lBand) + 1);
            p->peaks.resize(size_t(q.lBand) + 1);
        }
        // fQ is only meaningful without a bandwidth; callers may leave it unset.
        const double bw = q.fBandwidth > 0 ? q.fBandwidth : 0.0;
        const double qv = (bw == 0.0 && std::isfinite(q.fQ) && q.fQ > 0) ? q.fQ : 0.7071;
        Band& band = p->bands[size_t(q.lBand)];
        band.coefs = designBiquad(BiquadType::Peaking, rate, q.fCenter, q.fGain, bw, qv, 0);
        band.mask = channelMask(q.lChannel);
        band.active = true;
        p->peaks[size_t(q.lBand)] = q;
    }
    owner()->retire(m_params.exchange(p, std::memory_order_seq_cst));
    return true;
}

bool FxNode::getParameters(void* out) const
{
    const Params* p = m_params.load();
    if (m_type == BASS_FX_BFX_BQF) {
        *static_cast<BASS_BFX_BQF*>(out) = p->bqf;
        return true;
    }
    auto* q = static_cast<BASS_BFX_PEAKEQ*>(out);
    if (q->lBand < 0 || q->lBand >= int(p->peaks.size()))
        return false;
    *q = p->peaks[size_t(q->lBand)];
    return true;
}

// audio thread
void FxNode::process(Channel& channel, float* buffer, int frames)
{
    const Params* p = m_params.load(std::memory_order_acquire);
    const int chans = std::min(channel.chans(), kMaxChannels);
    for (size_t b = 0; b < p->bands.size(); ++b) {
        const Band& band = p->bands[b];
        if (!band.active)
            continue;
        for (int c = 0; c < chans; ++c) {
            if (!(band.mask & (1u << c)))
                continue;
            BiquadState& s = m_state[b][size_t(c)];
            for (int i = 0; i < frames; ++i) {
                float& v = buffer[i * channel.chans() + c];
                v = s.tick(band.coefs, v);
            }
        }
    }
}

}  // namespace quvara::bass
