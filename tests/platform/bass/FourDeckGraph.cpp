#include "FourDeckGraph.h"

#include "platform/bass/bass_fx.h"
#include "platform/bass/bassmix.h"

#include <cmath>

namespace quvara::bass::test {

DWORD FourDeckGraph::sineProc(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* self = static_cast<Sine*>(user);
    auto* out = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / 8; ++i) {
        out[2 * i] = out[2 * i + 1] = float(0.5 * std::sin(self->phase));
        self->phase = std::fmod(self->phase + self->step, 2 * M_PI);
    }
    return length;
}

void FourDeckGraph::gainDsp(HDSP, DWORD, void* buffer, DWORD length, void*)
{
    auto* v = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / 4; ++i)
        v[i] *= 0.999f;
}

void FourDeckGraph::tapDsp(HDSP, DWORD, void* buffer, DWORD length, void* user)
{
    BASS_StreamPutData(static_cast<Tap*>(user)->push, buffer, length);
}

bool FourDeckGraph::build()
{
    constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT;
    for (int o = 0; o < 3; ++o) {
        BASS_SetDevice(o == 0 ? 1 : 2);
        m_outputs[o] = BASS_Mixer_StreamCreate(48000, 2, BASS_SAMPLE_FLOAT | BASS_MIXER_NONSTOP);
        if (!m_outputs[o])
            return false;
        BASS_ChannelSetAttribute(m_outputs[o], BASS_ATTRIB_NOBUFFER, 1);
        m_handles.push_back(m_outputs[o]);
    }
    BASS_SetDevice(0);
    for (int d = 0; d < 4; ++d) {
        m_sines[d].step = 2 * M_PI * 220.0 * (d + 1) / 44100.0;
        const HSTREAM track = BASS_StreamCreate(44100, 2, kDecodeFloat, &sineProc, &m_sines[d]);
        const HSTREAM deck = BASS_Mixer_StreamCreate(48000, 2, kDecodeFloat);
        m_taps[d].push = BASS_StreamCreate(48000, 2, kDecodeFloat, STREAMPROC_PUSH, nullptr);
        m_handles.insert(m_handles.end(), {track, deck, m_taps[d].push});
        if (!track || !deck || !m_taps[d].push || !BASS_Mixer_StreamAddChannel(deck, track, 0))
            return false;
        for (int i = 0; i < 6; ++i)
            BASS_ChannelSetDSP(deck, &gainDsp, nullptr, 1000 - i);
        const BASS_BFX_BQF lowPass{BASS_BFX_BQF_LOWPASS, 8000.0f, 0, 0, 0.7f, 0, -1};
        BASS_FXSetParameters(BASS_ChannelSetFX(deck, BASS_FX_BFX_BQF, 1000), &lowPass);
        const BASS_BFX_PEAKEQ band{0, 1.0f, 0, 1000.0f, -6.0f, -1};
        BASS_FXSetParameters(BASS_ChannelSetFX(deck, BASS_FX_BFX_PEAKEQ, 1000), &band);
        BASS_ChannelSetAttribute(deck, BASS_ATTRIB_VOLDSP_PRIORITY, -4800);
        BASS_ChannelSetAttribute(deck, BASS_ATTRIB_VOLDSP, 0.8f);
        BASS_ChannelSetDSP(deck, &tapDsp, &m_taps[d], -5000);
        if (!BASS_Mixer_StreamAddChannel(m_outputs[2], m_taps[d].push, 0))
            return false;
        for (int o = 0; o < 3; ++o) {
            BASS_SetDevice(o == 0 ? 1 : 2);
            const HSTREAM split = BASS_Split_StreamCreate(deck, BASS_STREAM_DECODE, nullptr);
            BASS_SetDevice(0);
            m_handles.push_back(split);
            if (!split || !BASS_Mixer_StreamAddChannel(m_outputs[o], split, 0x10))
                return false;
        }
    }
    return true;
}

bool FourDeckGraph::play()
{
    for (HSTREAM out : m_outputs)
        if (!BASS_ChannelPlay(out, FALSE))
            return false;
    return true;
}

void FourDeckGraph::free()
{
    for (HSTREAM h : m_handles)
        BASS_StreamFree(h);
    m_handles.clear();
}

}  // namespace quvara::bass::test
