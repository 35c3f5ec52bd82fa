/*
 * Runs one DynamicsProcessor as a link in a filter chain. While the master limiter option is on, a
 * block first takes over pending knob moves and is then processed in place in the output buffers;
 * in either case it goes on to the next filter. Setters and Reset reach the processor through
 * soundEdit and record its code with setLastResult, while getters call settleSound before they
 * read. A change of sample rate builds a second processor, copies the settings across and swaps
 * the two under m_filterLock.
 */
#include "audio/effects/zpeffects/ZPFilterDynamics.h"

#include "audio/effects/EffectSettings.h"
#include "core/ProfileProbe.h"
#include "platform/fx/DynamicsProcessor.h"

using quvara::fx::DynamicsProcessor;

namespace dj::audio {

namespace {

// The first field is the parameter number handed to the processor. QT_TRANSLATE_NOOP only marks a
// text for the translation tools, so the table holds untranslated text and whoever displays it has
// to translate it in the "EffectsString" context.
const ZPFilterParamDescription kDynDescriptions[6] = {
    {0, Param_dB, "kDynParamThreshold", QT_TRANSLATE_NOOP("EffectsString", "the operation threshold in dB (0..-120)")},
    {1, Param_Number, "kDynParamRatio",
        QT_TRANSLATE_NOOP("EffectsString",
            "the ration of dynamic processing, only available for the compressor and expander modes (1..100))")},
    {2, Param_Seconds, "kDynParamAttack",
        QT_TRANSLATE_NOOP("EffectsString", "the attack time of the dynamic processor in sec (0.00001..0.1)")},
    {3, Param_Seconds, "kDynParamRelease",
        QT_TRANSLATE_NOOP("EffectsString", "the release time of the dynamic processor in sec (0.001..4.0)")},
    {4, Param_dB, "kDynParamGain", QT_TRANSLATE_NOOP("EffectsString", "the post processing gain in dB (-80..80)")},
    {5, Param_Seconds, "kDynParamLookAhead",
        QT_TRANSLATE_NOOP("EffectsString", "the look ahead time in sec (0.0..0.01)")},
};

} // namespace

ZPFilterDynamics::ZPFilterDynamics(float sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    m_channels = unsigned(std::max(channels, 0));
    // Creation can leave m_dyn null, which is why the methods below test it before use.
    setLastResult(DynamicsProcessor::create(m_dyn, channels, sampleRate));
    if (m_dyn)
        m_dyn->setMode(DynamicsProcessor::kCompressor);
    initRanges(kDynamicsDefaultRows, kDynDescriptions, 6);
}

// Creates a processor of its own instead of sharing the source's pointer, because each filter
// destroys its m_dyn. The default ranges go in first and copyFrom runs last, so the defaults
// cannot replace what it takes over.
ZPFilterDynamics::ZPFilterDynamics(ZPFilterDynamics& source)
{
    initRanges(kDynamicsDefaultRows, kDynDescriptions, 6);
    setLastResult(DynamicsProcessor::create(m_dyn, int(source.m_channels), source.m_sampleRate));
    if (m_dyn)
        m_dyn->setMode(DynamicsProcessor::kCompressor);
    copyFrom(source);
}

ZPFilterDynamics::~ZPFilterDynamics()
{
    DynamicsProcessor::destroy(m_dyn);
}

// audio thread
int ZPFilterDynamics::Process(float** in, float** out, int frames)
{
    if (!m_dyn)
        return lastResult();
    // The option is tested first, so enterSound is not called while the limiter is off. Each
    // successful enterSound needs the leaveSound below.
    if (masterLimiterOn() && enterSound()) {
        ProfileProbe probe(int(FilterProbeBase) + int(ZPFilterType_Dynamics));
        applyPendingKnobsLocked();
        // Input and output are both out: the processor works on what the buffers already hold, and
        // in is merely handed on.
        setLastResult(m_dyn->process(out, nullptr, out, frames));
        leaveSound();
    }
    return processNext(in, out, frames);
}

float ZPFilterDynamics::GetParam(int param)
{
    settleSound();
    return m_dyn ? m_dyn->param(param) : 0.0f;
}

int ZPFilterDynamics::setParamLocked(int param, float value)
{
    return m_dyn ? m_dyn->setParam(param, value) : quvara::fx::kFxInvalidArgument;
}

int ZPFilterDynamics::SetBypass(bool bypass)
{
    return soundEdit([this, bypass] {
        const int code = m_dyn ? m_dyn->setBypass(bypass) : quvara::fx::kFxInvalidArgument;
        setLastResult(code);
        return code;
    });
}

bool ZPFilterDynamics::GetBypass()
{
    settleSound();
    return m_dyn && m_dyn->bypass();
}

int ZPFilterDynamics::Reset()
{
    return soundEdit([this] {
        const int code = m_dyn ? m_dyn->reset() : quvara::fx::kFxInvalidArgument;
        setLastResult(code);
        return code;
    });
}

int ZPFilterDynamics::GetMode()
{
    settleSound();
    return m_dyn ? m_dyn->mode() : 0;
}

bool ZPFilterDynamics::GetChannelLink()
{
    settleSound();
    return m_dyn && m_dyn->channelLink();
}

// Returns nothing, so a mode the processor refuses shows only in lastResult.
void ZPFilterDynamics::SetMode(int mode)
{
    soundEdit([this, mode] { setLastResult(m_dyn ? m_dyn->setMode(mode) : quvara::fx::kFxInvalidArgument); });
}

void ZPFilterDynamics::SetChannelLink(bool on)
{
    soundEdit([this, on] { setLastResult(m_dyn ? m_dyn->setChannelLink(on) : quvara::fx::kFxInvalidArgument); });
}

int ZPFilterDynamics::currentMode() const
{
    settleSound();
    return m_dyn ? m_dyn->mode() : 0;
}

bool ZPFilterDynamics::currentLink() const
{
    settleSound();
    return m_dyn && m_dyn->channelLink();
}

bool ZPFilterDynamics::SetSampleRate(int rate)
{
    std::scoped_lock lock(m_filterLock);
    if (float(rate) == m_sampleRate)
        return true;
    DynamicsProcessor* fresh = nullptr;
    setLastResult(DynamicsProcessor::create(fresh, int(m_channels), float(rate)));
    if (!fresh)
        return true;
    // The callback carries over link, mode, parameters and bypass, and nothing else. A setting
    // added to the processor must be added here too, or it is lost when the rate changes.
    DynamicsProcessor* old
        = replaceSoundComponent(&m_dyn, fresh, float(rate), [](const DynamicsProcessor& from, DynamicsProcessor& to) {
              to.setChannelLink(from.channelLink());
              to.setMode(from.mode());
              for (int p = 0; p < DynamicsProcessor::kParamCount; ++p)
                  to.setParam(p, from.param(p));
              to.setBypass(from.bypass());
          });
    // A non-null result is the replaced processor, which has to be destroyed here since m_dyn no
    // longer points to it. The code from destroy then overwrites the one from create.
    if (old)
        setLastResult(DynamicsProcessor::destroy(old));
    return true;
}

} // namespace dj::audio
