/*
 * Sets up a wah-wah on top of ZPKitFilter: two tables, and a component that starts with a sine
 * oscillator. The constructors hand the tables to setUpKit, which calls makeKit; a copy then takes
 * over the source's state with copyFrom. The base does the processing and the edits.
 */
#include "audio/effects/zpeffects/ZPFilterWahWah.h"

#include "platform/fx/WahWah.h"

using quvara::fx::WahWah;

namespace dj::audio {
namespace {

// The middle figure is half the maximum in each row, hence 0.49995 for rows 3 and 6, which stop at
// 0.9999 instead of 1.
const ZPFilterWahWah_minmax_struct kWahRows[9] = {
    {0, 0.0f, 0.5f, 1.0f, false},
    {1, 0.0f, 0.5f, 1.0f, false},
    {2, 0.0f, 10.0f, 20.0f, false},
    {3, 0.0f, 0.49995f, 0.9999f, false},
    {4, 0.0f, 0.5f, 1.0f, false},
    {5, 0.0f, 0.5f, 1.0f, false},
    {6, 0.0f, 0.49995f, 0.9999f, false},
    {7, 0.0f, 0.5f, 1.0f, false},
    {8, 0.0f, 0.5f, 1.0f, false},
};

const ZPFilterParamDescription kWahDescriptions[9] = {
    {0, Param_Percent, "kWahParamMidFreq", QT_TRANSLATE_NOOP("EffectsString", "mid frequency (0...1)")},
    {1, Param_Percent, "kWahParamLfoDepthRel", QT_TRANSLATE_NOOP("EffectsString", "modulation range (0...1)")},
    {2, Param_Hz, "kWahParamLfoFreqInHz", QT_TRANSLATE_NOOP("EffectsString", "modulation frequency (0...20)")},
    {3, Param_Percent, "kWahParamFeedbackRel", QT_TRANSLATE_NOOP("EffectsString", "amount of feedback (0...0.9999)")},
    {4, Param_Percent, "kWahParamFeedForwardRel",
        QT_TRANSLATE_NOOP("EffectsString", "amount of feedforward (modulation output) (0...1)")},
    {5, Param_Percent, "kWahParamBlendRel",
        QT_TRANSLATE_NOOP("EffectsString", "amount of blend (modulation input) (0...1)")},
    {6, Param_Percent, "kWahParamLpInFeedbackRel",
        QT_TRANSLATE_NOOP("EffectsString", "low pass amount in feedback path (0...0.9999)")},
    {7, Param_Percent, "kWahParamStereoFadeRel",
        QT_TRANSLATE_NOOP("EffectsString", "crosschannel amount of processed samples (0...1)")},
    {8, Param_Percent, "kWahParamWetnessRel", QT_TRANSLATE_NOOP("EffectsString", "amount of effect between (0...1)")},
};

} // namespace

ZPFilterWahWah::ZPFilterWahWah(float sampleRate, int channels)
{
    // setTempoRow is not called, so the tempo row stays at -1 and the oscillator rate in row 2
    // remains a plain number in hertz.
    setUpKit(sampleRate, channels, kWahRows, kWahDescriptions, 9);
}

ZPFilterWahWah::ZPFilterWahWah(ZPFilterWahWah& source)
{
    setUpKit(source.m_sampleRate, int(source.m_channels), kWahRows, kWahDescriptions, 9);
    copyFrom(source);
}

quvara::fx::FxProcessor* ZPFilterWahWah::makeKit(float rate, int& code)
{
    WahWah* wah = nullptr;
    code = WahWah::create(wah, int(m_channels), rate);
    // The pointer is tested because setUpKit and SetSampleRate both accept a null component. These
    // settings are a start: on a sample-rate change copyKitState then writes the old component's
    // settings over them.
    if (wah) {
        wah->setLfoType(quvara::fx::LfoFxProcessor::kSine);
        wah->setLfoPhase(1);
    }
    return wah;
}

} // namespace dj::audio
