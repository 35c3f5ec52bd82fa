#include "platform/fx/FxProcessor.h"

#include <algorithm>

namespace quvara::fx {

void FxProcessor::passThrough(const float* const* in, float* const* out, int frames) const
{
    for (int c = 0; c < m_channels; ++c) {
        if (in[c] != out[c])
            std::copy(in[c], in[c] + frames, out[c]);
    }
}

int LfoFxProcessor::setLfoType(int type)
{
    if (type < kSine || type > kNoOscillator)
        return kFxInvalidArgument;
    m_lfoType = type;
    return kFxOk;
}

int LfoFxProcessor::setLfoPhase(int index)
{
    if (index < 0 || index > 3)
        return kFxInvalidArgument;
    m_lfoPhase = index;
    return kFxOk;
}

void LfoFxProcessor::copySettingsFrom(const LfoFxProcessor& source)
{
    for (int p = 0; p < std::min(paramCount(), source.paramCount()); ++p)
        setParam(p, source.param(p));
    setNoiseAddition(source.noiseAddition());
    setLfoType(source.lfoType());
    setLfoPhase(source.lfoPhase());
    setBypass(source.bypass());
}

} // namespace quvara::fx
