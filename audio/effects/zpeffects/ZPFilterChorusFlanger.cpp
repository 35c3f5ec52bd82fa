/*
 * Wraps the ChorusFlanger processor with nine parameter rows and their texts, and adds preset
 * loading. Both constructors hand the tables to setUpKit and then name row 1, the modulation rate,
 * as the tempo row. A preset request goes through soundEdit, so it runs under whichever thread
 * holds the sound state.
 */
#include "audio/effects/zpeffects/ZPFilterChorusFlanger.h"

#include "platform/fx/ChorusFlanger.h"

using quvara::fx::ChorusFlanger;

namespace dj::audio {
namespace {

// Feedback stops at 0.9999 because a loop gain of 1 would never die away; the 0.49995 in row 6 is
// the midpoint of its range.
const ZPFilterChorusFlanger_minmax_struct kChorusRows[9] = {
    {0, 0.0f, 0.05f, 0.1f, false},
    {1, 0.0f, 10.0f, 20.0f, false},
    {2, 0.0f, 0.075f, 0.15f, false},
    {3, 0.0f, 0.0f, 0.9999f, false},
    {4, 0.0f, 0.5f, 1.0f, false},
    {5, 0.0f, 0.5f, 1.0f, false},
    {6, 0.0f, 0.49995f, 0.9999f, false},
    {7, 0.0f, 0.05f, 1.0f, false},
    {8, 0.0f, 0.05f, 1.0f, false},
};

const ZPFilterParamDescription kChorusDescriptions[9] = {
    {0, Param_Seconds, "kChFlParamLfoDepthInS",
        QT_TRANSLATE_NOOP("EffectsString", "modulation range peak to peak that is added to delay (0...0.1)")},
    {1, Param_Beats, "kChFlParamLfoFreqInHz", QT_TRANSLATE_NOOP("EffectsString", "modulation frequency (0...20)")},
    {2, Param_Seconds, "kChFlParamDelayInS", QT_TRANSLATE_NOOP("EffectsString", "delay (0...0.150)")},
    {3, Param_Percent, "kChFlParamFeedbackRel",
        QT_TRANSLATE_NOOP("EffectsString", "amount of feedback between (0...0.9999)")},
    {4, Param_Percent, "kChFlParamFeedForwardRel",
        QT_TRANSLATE_NOOP("EffectsString", "amount of feedforward (modulation output) (0...1)")},
    {5, Param_Percent, "kChFlParamBlendRel",
        QT_TRANSLATE_NOOP("EffectsString", "amount of blend (modulation input) (0...1)")},
    {6, Param_Percent, "kChFlParamLpInFeedbackRel",
        QT_TRANSLATE_NOOP("EffectsString", "low pass amount in feedback path (0...0.9999)")},
    {7, Param_Percent, "kChFlParamStereoFadeRel",
        QT_TRANSLATE_NOOP("EffectsString", "amount of cross feedback between channels (0...1)")},
    {8, Param_Percent, "kChFlParamWetnessRel", QT_TRANSLATE_NOOP("EffectsString", "amount of effect between (0...1)")},
};

} // namespace

ZPFilterChorusFlanger::ZPFilterChorusFlanger(float sampleRate, int channels)
{
    setUpKit(sampleRate, channels, kChorusRows, kChorusDescriptions, 9);
    setTempoRow(1, kLfoNoteLengths, 11, false);
}

ZPFilterChorusFlanger::ZPFilterChorusFlanger(ZPFilterChorusFlanger& source)
{
    setUpKit(source.m_sampleRate, int(source.m_channels), kChorusRows, kChorusDescriptions, 9);
    setTempoRow(1, kLfoNoteLengths, 11, false);
    // Follows the table and tempo row setup, so the source's settings land on a filter arranged
    // like the source.
    copyFrom(source);
}

quvara::fx::FxProcessor* ZPFilterChorusFlanger::makeKit(float rate, int& code)
{
    ChorusFlanger* chorus = nullptr;
    code = ChorusFlanger::create(chorus, int(m_channels), rate);
    return chorus;
}

void ZPFilterChorusFlanger::receiveLoadPreset(int index)
{
    // Valid indices run from 0 to kPresetCount - 1; an index outside them, or a null kit, changes
    // nothing.
    if (index < 0 || index >= ChorusFlanger::kPresetCount || !m_kit)
        return;
    // m_kit is read when the edit runs, not when it is queued, so the preset reaches the kit in
    // place at that moment. The cast holds because makeKit creates a ChorusFlanger.
    soundEdit([this, index] { static_cast<ChorusFlanger*>(m_kit)->loadPreset(index); });
}

} // namespace dj::audio
