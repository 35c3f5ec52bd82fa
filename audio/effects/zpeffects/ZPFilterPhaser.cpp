/*
 * Drives a Phaser through ZPKitFilter and treats the stage count apart, because it has a row in
 * the parameter tables but is set with setStageCount instead of setParam. Reading, knob moves,
 * edits and loading therefore branch on kStageRow: lower rows go to the base class and the stage
 * row is handled here. In a saved setup the count is an attribute of its own, read before the base
 * class loads the rest.
 */
#include "audio/effects/zpeffects/ZPFilterPhaser.h"

#include "platform/fx/Phaser.h"

#include <cmath>

using quvara::fx::Phaser;

namespace dj::audio {
namespace {

// Index of the last table row. It must stay above the real processor parameters, as the
// comparisons below send smaller numbers to the base class.
constexpr int kStageRow = 8;

// After the index come the lowest value, the starting value, the highest value and whether the
// value is whole.
const ZPFilterPhaser_minmax_struct kPhaserRows[9] = {
    {0, 0.0f, 0.5f, 1.0f, false},
    {1, 0.0f, 10.0f, 20.0f, false},
    {2, 0.0f, 0.5f, 0.9999f, false},
    {3, 0.0f, 0.5f, 1.0f, false},
    {4, 0.0f, 0.5f, 1.0f, false},
    {5, 0.0f, 0.5f, 0.9999f, false},
    {6, 0.0f, 0.5f, 1.0f, false},
    {7, 0.0f, 0.5f, 1.0f, false},
    {8, 1.0f, 5.0f, 10.0f, true},
};

const ZPFilterParamDescription kPhaserDescriptions[9] = {
    {0, Param_Percent, "kPhParamLfoDepthRel", QT_TRANSLATE_NOOP("EffectsString", "modulation range (0...1)")},
    {1, Param_Beats, "kPhParamLfoFreqInHz", QT_TRANSLATE_NOOP("EffectsString", "modulation frequency (0...20)")},
    {2, Param_Percent, "kPhParamFeedbackRel", QT_TRANSLATE_NOOP("EffectsString", "amount of feedback (0...0.9999)")},
    {3, Param_Percent, "kPhParamFeedForwardRel",
        QT_TRANSLATE_NOOP("EffectsString", "amount of feedforward (modulation output) (0...1)")},
    {4, Param_Percent, "kPhParamBlendRel",
        QT_TRANSLATE_NOOP("EffectsString", "amount of blend (modulation input) (0...1)")},
    {5, Param_Percent, "kPhParamLpInFeedbackRel",
        QT_TRANSLATE_NOOP("EffectsString", "low pass amount in feedback path (0...0.9999)")},
    {6, Param_Percent, "kPhParamStereoFadeRel",
        QT_TRANSLATE_NOOP("EffectsString", "crosschannel amount of processed samples (0...1)")},
    {7, Param_Percent, "kPhParamWetnessRel", QT_TRANSLATE_NOOP("EffectsString", "amount of effect between (0...1)")},
    {8, Param_Number, "NUMBER_OF_STAGES_PARAM_ID",
        QT_TRANSLATE_NOOP("EffectsString", "number of phaser stages (between 1...10)")},
};

} // namespace

ZPFilterPhaser::ZPFilterPhaser(float sampleRate, int channels)
{
    setUpKit(sampleRate, channels, kPhaserRows, kPhaserDescriptions, 9);
    // Row 1, the modulation frequency, is the row that can follow the tempo. Both constructors
    // have to set this up.
    setTempoRow(1, kLfoNoteLengths, 11, true);
}

ZPFilterPhaser::ZPFilterPhaser(ZPFilterPhaser& source)
{
    setUpKit(source.m_sampleRate, int(source.m_channels), kPhaserRows, kPhaserDescriptions, 9);
    setTempoRow(1, kLfoNoteLengths, 11, true);
    copyFrom(source);
}

quvara::fx::FxProcessor* ZPFilterPhaser::makeKit(float rate, int& code)
{
    Phaser* phaser = nullptr;
    code = Phaser::create(phaser, int(m_channels), rate);
    if (phaser)
        phaser->setLfoType(quvara::fx::LfoFxProcessor::kSine);
    return phaser;
}

void ZPFilterPhaser::copyKitState(const quvara::fx::FxProcessor& from, quvara::fx::FxProcessor& to)
{
    ZPKitFilter::copyKitState(from, to);
    // The stage count is not a kit parameter, so without this line a new phaser would keep its own
    // initial count.
    static_cast<Phaser&>(to).setStageCount(static_cast<const Phaser&>(from).stageCount());
}

float ZPFilterPhaser::GetParam(int param)
{
    if (param >= kStageRow)
        return float(GetNumOfStages());
    return ZPKitFilter::GetParam(param);
}

int ZPFilterPhaser::GetNumOfStages()
{
    settleSound();
    return m_kit ? static_cast<Phaser*>(m_kit)->stageCount() : 0;
}

void ZPFilterPhaser::SetNumOfStages(int stages)
{
    soundEdit([this, stages] {
        setLastResult(m_kit ? static_cast<Phaser*>(m_kit)->setStageCount(stages) : quvara::fx::kFxInvalidArgument);
    });
}

int ZPFilterPhaser::applyKnobLocked(int param, int knobPosition)
{
    if (param != kStageRow)
        return param > kStageRow ? 0 : ZPKitFilter::applyKnobLocked(param, knobPosition);
    const KnobSettings& settings = soundSettings();
    // Ranges and curves are separate containers, so the index is checked against each of them.
    if (!m_kit || size_t(param) >= settings.ranges.size() || param >= settings.curves.size())
        return 0;
    const ZPFilter_minmax_struct& row = settings.ranges[size_t(param)];
    const int stages
        = int(computeValueFromUI(knobPosition, row.min, row.value, row.max, row.whole, settings.curves[param]));
    auto* phaser = static_cast<Phaser*>(m_kit);
    // Many knob positions fall on the same whole count; those moves leave the phaser untouched.
    if (stages == phaser->stageCount())
        return 0;
    setLastResult(phaser->setStageCount(stages));
    const float span = row.max - row.min;
    // Worked out from the count the phaser reports after the call, not from the one requested.
    // With a range of 1 to 10 and 4 stages it is (4 - 1) / 9, a third of kUiMax. An empty range
    // gives 0 instead of a division by zero.
    return span != 0.0f ? int((float(phaser->stageCount()) - row.min) / span * kUiMax) : 0;
}

void ZPFilterPhaser::changeParam(
    int param, float value, float min, float max, int beatIndex, const QList<QPointF>& points)
{
    if (param != kStageRow) {
        if (param < kStageRow)
            ZPKitFilter::changeParam(param, value, min, max, beatIndex, points);
        return;
    }
    // Converting NaN or infinity to int is undefined in C++, so such a value is passed as -1. A
    // finite value loses its fraction: 4.9 becomes 4.
    SetNumOfStages(std::isfinite(value) ? int(value) : -1);
    // Taken after SetNumOfStages has returned, so soundEdit does not run under this lock. Range
    // and curve are written together and published once, after the last write.
    std::scoped_lock lock(m_filterLock);
    m_ranges[size_t(param)].min = min;
    m_ranges[size_t(param)].max = max;
    m_curves[param] = sanitizedCurve(points);
    publishKnobSettingsLocked();
}

void ZPFilterPhaser::saveAttributes(QDomElement& element)
{
    ZPKitFilter::saveAttributes(element);
    element.setAttribute(QStringLiteral("number-of-stages"), GetNumOfStages());
}

bool ZPFilterPhaser::loadAttributes(const QDomElement& element)
{
    bool ok = false;
    const int stages = element.attribute(QStringLiteral("number-of-stages")).toInt(&ok);
    if (ok)
        SetNumOfStages(stages);
    // The stage count comes from the attribute; the row keeps its range and records the value.
    const QDomElement child = loadParamShape(element, kStageRow);
    // If the child element is missing, its attribute reads as an empty string, toFloat fails and
    // the row keeps its value.
    const float value = child.attribute(QStringLiteral("value")).toFloat(&ok);
    if (ok && std::isfinite(value)) {
        std::scoped_lock lock(m_filterLock);
        m_ranges[kStageRow].value = value;
        publishKnobSettingsLocked();
    }
    return ZPKitFilter::loadAttributes(element);
}

bool ZPFilterPhaser::paramLoaded(int param, const QDomElement& element) const
{
    // Answers false for the stage row, which loadAttributes has already dealt with.
    return param != kStageRow && ZPKitFilter::paramLoaded(param, element);
}

} // namespace dj::audio
