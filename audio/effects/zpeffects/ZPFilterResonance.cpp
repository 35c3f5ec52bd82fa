/*
 * Supplies what sets a resonant low pass or high pass apart from other component filters: its
 * parameter tables, its name and type, and a component with its start settings. Both constructors
 * call setUpKit, which comes back through makeKit for the component, and then make row 1, the
 * oscillator rate, the tempo-locked row. Processing, editing and the note lock itself run in
 * ZPKitFilter.
 */
#include "audio/effects/zpeffects/ZPFilterResonance.h"

#include "platform/fx/Resonance.h"

using quvara::fx::Resonance;

namespace dj::audio {
namespace {

const ZPFilterResonanceLp_minmax_struct kResonanceRows[5] = {
    {0, 20.0f, 2000.0f, 19980.0f, false},
    {1, 0.0f, 10.0f, 20.0f, false},
    {2, 20.0f, 2000.0f, 20000.0f, false},
    {3, 0.0f, 2.0f, 4.0f, false},
    {4, 0.0f, 0.0f, 3.0f, true},
};

const ZPFilterParamDescription kResonanceDescriptions[5] = {
    {0, Param_Hz, "kRFilterParamLfoDepthInHz",
        QT_TRANSLATE_NOOP("EffectsString",
            "implicit setting: modulation between the CutOff and the DepthInHz value  (20...19.98kHz)")},
    {1, Param_Beats, "kRFilterParamLfoFreqInHz", QT_TRANSLATE_NOOP("EffectsString", "modulation frequency (0...20Hz)")},
    {2, Param_Hz, "kRFilterParamFrequencyInHz", QT_TRANSLATE_NOOP("EffectsString", "Cut-off frequency (20...20kHz)")},
    {3, Param_Number, "kRFilterParamResonance", QT_TRANSLATE_NOOP("EffectsString", "filter resonance at cutoff (0..4)")},
    {4, Param_Number, "kRFilterParamFilterOrder", QT_TRANSLATE_NOOP("EffectsString", "filter order (0..3)")},
};

} // namespace

void initResonanceLpFilter(Resonance* filter)
{
    // makeKit calls this without looking at the create code, so a null pointer has to be accepted
    // here.
    if (!filter)
        return;
    filter->setLfoType(quvara::fx::LfoFxProcessor::kNoOscillator);
    filter->setLfoPhase(1);
    filter->setParam(Resonance::kDepthHz, 5000.0f);
    filter->setParam(Resonance::kLfoRate, 0.2f);
    filter->setParam(Resonance::kCutoff, 1000.0f);
    filter->setParam(Resonance::kResonance, 3.0f);
    filter->setParam(Resonance::kOrder, 0.0f);
    filter->setNoiseAddition(true);
    filter->setBypass(false);
    filter->reset();
}

// m_kind is set before the body because setUpKit calls makeKit, which passes it to
// Resonance::create. Inside a constructor that virtual call reaches this class's makeKit, not one
// in a class derived from it.
ZPFilterResonance::ZPFilterResonance(float sampleRate, int channels, int kind)
    : m_kind(kind)
{
    setUpKit(sampleRate, channels, kResonanceRows, kResonanceDescriptions, 5);
    setTempoRow(1, kLfoNoteLengths, 11, true);
}

ZPFilterResonance::ZPFilterResonance(ZPFilterResonance& source)
    : m_kind(source.m_kind)
{
    setUpKit(source.m_sampleRate, int(source.m_channels), kResonanceRows, kResonanceDescriptions, 5);
    setTempoRow(1, kLfoNoteLengths, 11, true);
    copyFrom(source);
}

QString ZPFilterResonance::GetFilterName() const
{
    switch (m_kind) {
    case kLowPass:
        return QStringLiteral("Resonance Low Pass");
    case kHighPass:
        return QStringLiteral("Resonance High Pass");
    default:
        return QString();
    }
}

ZPFilterBaseType_enum ZPFilterResonance::GetFilterType() const
{
    // A kind other than kHighPass is reported as low pass here, though GetFilterName gives an
    // empty string for a kind it does not know.
    return m_kind == kHighPass ? ZPFilterType_ResonanceHighPass : ZPFilterType_ResonanceLowPass;
}

quvara::fx::FxProcessor* ZPFilterResonance::makeKit(float rate, int& code)
{
    Resonance* filter = nullptr;
    code = Resonance::create(filter, int(m_channels), m_kind, rate);
    initResonanceLpFilter(filter);
    return filter;
}

} // namespace dj::audio
