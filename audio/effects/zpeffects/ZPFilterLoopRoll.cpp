/*
 * Captures a stretch of the live stream and repeats it through a LoopRoll. Activate tunes a
 * bypassed roll to the deck tempo, the next processed block lifts the bypass with an offset to the
 * following beat, and SetBypass(true) or clearTailLocked drops the loop. The roll's own bypass
 * flag thus stands for "no loop started", and both Activate and processLocked branch on it.
 * Changes from outside the audio path go through soundEdit.
 */
#include "audio/effects/zpeffects/ZPFilterLoopRoll.h"

#include "platform/fx/LoopRoll.h"

#include <cmath>

using quvara::fx::LoopRoll;

namespace dj::audio {
namespace {

constexpr int kLongestLoopBeats = 8;
constexpr int kLongestCrossfadeMs = 1000;
constexpr float kDefaultLoopTempo = 120.0f;
constexpr float kFastestLoopTempo = 999.0f;

const ZPFilterLoopRoll_minmax_struct kLoopRollRows[3] = {
    {0, 1.0f, 4.0f, 8.0f, true},
    {1, 0.0f, 0.0f, 1000.0f, true},
    {2, 0.0f, 0.5f, 1.0f, false},
};

const ZPFilterParamDescription kLoopRollDescriptions[3] = {
    {0, Param_Beats, "kLRLoopLengthInBeats",
        QT_TRANSLATE_NOOP("EffectsString", "loop length as multiple of one beat (1...8)")},
    {1, Param_Milliseconds, "kLRCrossfadeLengthInMS",
        QT_TRANSLATE_NOOP("EffectsString", "crossfade length in milliseconds at loop endpoint (0...1000)")},
    {2, Param_Percent, "kLRDryWetRatio",
        QT_TRANSLATE_NOOP("EffectsString", "mixing ratio between looped and non looped stream, 1 = wet, 0 = dry")},
};

} // namespace

int InitLoopRollAndKeepParams(LoopRoll* instance, int bpm, int maxBeats, int maxCrossfadeMs)
{
    if (!instance)
        return quvara::fx::kFxInvalidArgument;
    // The values are read before initialise and written back after it, so the user's settings
    // survive whatever initialise resets. The fade curve is not among the parameters and is saved
    // separately.
    float values[LoopRoll::kParamCount];
    for (int p = 0; p < LoopRoll::kParamCount; ++p)
        values[p] = instance->param(p);
    const int curve = instance->fadeCurve();
    instance->initialise(bpm, maxBeats, maxCrossfadeMs);
    for (int p = 0; p < LoopRoll::kParamCount; ++p)
        instance->setParam(p, values[p]);
    instance->setFadeCurve(curve);
    return instance->process(nullptr, nullptr, 0);
}

ZPFilterLoopRoll::ZPFilterLoopRoll(float sampleRate, int channels)
{
    setUpKit(sampleRate, channels, kLoopRollRows, kLoopRollDescriptions, 3);
    setClearsTail(true);
}

ZPFilterLoopRoll::ZPFilterLoopRoll(ZPFilterLoopRoll& source)
{
    // Taken over before setUpKit because makeKit reads m_loopTempo when it initialises a roll.
    m_loopTempo = source.m_loopTempo;
    setUpKit(source.m_sampleRate, int(source.m_channels), kLoopRollRows, kLoopRollDescriptions, 3);
    setClearsTail(true);
    copyFrom(source);
}

LoopRoll* ZPFilterLoopRoll::roll() const
{
    return static_cast<LoopRoll*>(m_kit);
}

quvara::fx::FxProcessor* ZPFilterLoopRoll::makeKit(float rate, int& code)
{
    LoopRoll* roll = nullptr;
    code = LoopRoll::create(roll, int(m_channels), rate);
    if (roll) {
        // The 1000 ms passed here is the upper limit for the crossfade; the crossfade itself then
        // starts at 0 ms, the same as the default in the row table.
        roll->initialise(int(m_loopTempo), kLongestLoopBeats, kLongestCrossfadeMs);
        roll->setParam(LoopRoll::kCrossfadeMs, 0.0f);
        roll->setFadeCurve(LoopRoll::kSquareRoot);
    }
    return roll;
}

void ZPFilterLoopRoll::copyKitState(const quvara::fx::FxProcessor& from, quvara::fx::FxProcessor& to)
{
    // Parameters and curve only: the new instance starts without a loop.
    for (int p = 0; p < LoopRoll::kParamCount; ++p)
        to.setParam(p, from.param(p));
    // The casts are unchecked: both arguments must be LoopRoll instances, as makeKit returns them.
    static_cast<LoopRoll&>(to).setFadeCurve(static_cast<const LoopRoll&>(from).fadeCurve());
}

bool ZPFilterLoopRoll::SetSampleRate(int rate)
{
    const bool ok = ZPKitFilter::SetSampleRate(rate);
    soundEdit([this] {
        if (m_kit)
            m_kit->process(nullptr, nullptr, 0);
    });
    return ok;
}

void ZPFilterLoopRoll::Activate()
{
    soundEdit([this] {
        // A loop that is already running keeps its tempo; only a bypassed roll is tuned again.
        if (!m_kit || !m_kit->bypass())
            return;
        // Without a beat source, or with a tempo that is zero, negative or not finite, 120 is
        // used; 1200 is held to 999. The member keeps the fraction while the roll gets a whole
        // number: 127.8 is stored and 127 passed on.
        const double bpm = m_beatSource ? m_beatSource->getBPM() : 0.0;
        m_loopTempo
            = std::isfinite(bpm) && bpm > 0.0 ? float(std::min(bpm, double(kFastestLoopTempo))) : kDefaultLoopTempo;
        setLastResult(InitLoopRollAndKeepParams(roll(), int(m_loopTempo), kLongestLoopBeats, kLongestCrossfadeMs));
    });
}

// audio thread
int ZPFilterLoopRoll::processLocked(float** in, float** out, int frames)
{
    if (m_kit->bypass()) {
        // The capture starts on the next beat; without a beat phase it starts at once.
        const double p = m_beatSource ? m_beatSource->getBeatProgress() : -1.0;
        // Frames left until the next beat. At progress 0.25, 120 BPM and 48000 Hz this is 0.75 *
        // 60 / 120 * 48000 = 18000. A missing beat source gives -1, which fails the range test and
        // leaves the offset at 0.
        int offset = 0;
        if (p >= 0.0 && p < 1.0)
            offset = int((1.0 - p) * 60.0 / double(m_loopTempo) * double(m_sampleRate));
        roll()->setBypass(false, offset);
    }
    return m_kit->process(in, out, frames);
}

// Needs an existing kit. As the roll is bypassed afterwards, the next block that reaches
// processLocked starts a new capture.
void ZPFilterLoopRoll::clearTailLocked()
{
    roll()->setBypass(true, 0);
}

int ZPFilterLoopRoll::SetBypass(bool bypass)
{
    // Switching off drops the loop. Switching on starts nothing by itself: the next processed
    // block starts the capture on the following beat, so a loaded or re-enabled filter stays on
    // the beat grid.
    return soundEdit([this, bypass] {
        const int code = !m_kit ? quvara::fx::kFxInvalidArgument
            : bypass            ? roll()->setBypass(true, 0)
                                : quvara::fx::kFxOk;
        setLastResult(code);
        return code;
    });
}

int ZPFilterLoopRoll::GetFadeType()
{
    settleSound();
    return m_kit ? roll()->fadeCurve() : LoopRoll::kSquareRoot;
}

void ZPFilterLoopRoll::receiveFadeTypeChanged(int index)
{
    // An index outside the known curves changes nothing. loadAttributes relies on this, since it
    // passes on whatever whole number the element holds.
    if (!m_kit || index < LoopRoll::kLinear || index > LoopRoll::kCosine)
        return;
    soundEdit([this, index] { roll()->setFadeCurve(index); });
}

void ZPFilterLoopRoll::saveAttributes(QDomElement& element)
{
    element.setAttribute(QStringLiteral("crossfader-type"), GetFadeType());
}

bool ZPFilterLoopRoll::loadAttributes(const QDomElement& element)
{
    // A missing or non-numeric attribute leaves ok false and the curve as it was. The method still
    // returns true, so the attribute is optional.
    bool ok = false;
    const int curve = element.attribute(QStringLiteral("crossfader-type")).toInt(&ok);
    if (ok)
        receiveFadeTypeChanged(curve);
    return true;
}

} // namespace dj::audio
