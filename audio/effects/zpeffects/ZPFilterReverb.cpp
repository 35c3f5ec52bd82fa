/*
 * Runs a reverb component in one of four qualities and adds a hold mode and a bypass flag kept
 * outside the component. Construction creates the component through setUpKit and makeKit, then
 * loads preset 0 or, for a copy, takes over the source's state. Hold and preset edits go through
 * soundEdit, while the bypass flag is an atomic that processLocked reads for itself. Hold is saved
 * in a child element of its own, after what the base writes.
 */
#include "audio/effects/zpeffects/ZPFilterReverb.h"

#include "platform/fx/Reverb.h"

#include <QDomDocument>

using quvara::fx::Reverb;

namespace dj::audio {
namespace {

// The tables are passed as bare pointers with a count, so both must keep as many rows as the 12
// given to setUpKit in the two constructors.
const ZPFilterReverb_minmax_struct kReverbRows[12] = {
    {0, 0.0f, 0.5f, 1.0f, false},
    {1, 0.0f, 0.15f, 0.3f, false},
    {2, -18.0f, 0.0f, 18.0f, false},
    {3, 100.0f, 2000.0f, 20000.0f, false},
    {4, 0.0005f, 0.5f, 0.9995f, false},
    {5, 0.0000000001f, 50.0f, 100.0f, false},
    {6, -1.0f, 0.0f, 1.0f, false},
    {7, -12.0f, 0.0f, 12.0f, false},
    {8, -12.0f, 0.0f, 12.0f, false},
    {9, 0.0f, 0.5f, 1.0f, false},
    {10, 0.0f, 0.5f, 1.0f, false},
    {11, 0.0f, 0.5f, 1.0f, false},
};

const ZPFilterParamDescription kReverbDescriptions[12] = {
    {0, Param_Percent, "ZPFilterReverb_Wetness", QT_TRANSLATE_NOOP("EffectsString", "wetness in percent (0...1)")},
    {1, Param_Seconds, "ZPFilterReverb_PreDelay",
        QT_TRANSLATE_NOOP("EffectsString", "a delay inserted before the reverberation tail (0...0.3)")},
    {2, Param_dB, "ZPFilterReverb_BassBoost",
        QT_TRANSLATE_NOOP("EffectsString", "amplify or damp low frequencies in the reverberation (-18...18)")},
    {3, Param_Hz, "ZPFilterReverb_HighCut",
        QT_TRANSLATE_NOOP(
            "EffectsString", "set the cutoff frequency of a low pass applied to the reverberation (100...20000)")},
    {4, Param_Percent, "ZPFilterReverb_LPAmount",
        QT_TRANSLATE_NOOP("EffectsString", "control the amount of low pass filtering in percent (0.0005...0.9995)")},
    {5, Param_Seconds, "ZPFilterReverb_ReverbTime",
        QT_TRANSLATE_NOOP("EffectsString", "reverberation time in seconds (1e-10...100)")},
    {6, Param_Number, "ZPFilterReverb_ERLRBalance",
        QT_TRANSLATE_NOOP(
            "EffectsString", "the amount of ER/LR gain relative to the current ERGain/LRGain-Settings (-1...1)")},
    {7, Param_dB, "ZPFilterReverb_ERGain",
        QT_TRANSLATE_NOOP("EffectsString",
            "the amount of the early reflections in db. Early reflections will color the reverberation tail "
            "(-12...12)")},
    {8, Param_dB, "ZPFilterReverb_LRGain",
        QT_TRANSLATE_NOOP("EffectsString", "the amount of the late reverberation tail in db (-12...12)")},
    {9, Param_Percent, "ZPFilterReverb_Liveness",
        QT_TRANSLATE_NOOP("EffectsString", "the liveness of the reverberation tail (0...1)")},
    {10, Param_Percent, "ZPFilterReverb_Diffusion",
        QT_TRANSLATE_NOOP("EffectsString", "diffusion of the reverberation tail (0...1)")},
    {11, Param_Percent, "ZPFilterReverb_BuildUpSteepness",
        QT_TRANSLATE_NOOP("EffectsString", "build up steepness of the reverberation tail (0...1)")},
};

} // namespace

// The quality is clamped because GetFilterType adds it to the first reverb type: 7 becomes 3 and
// -1 becomes 0, so the type stays within the four.
ZPFilterReverb::ZPFilterReverb(float sampleRate, int channels, int quality)
    : m_quality(std::clamp(quality, 0, 3))
{
    setUpKit(sampleRate, channels, kReverbRows, kReverbDescriptions, 12);
    setClearsTail(true);
    if (m_kit)
        static_cast<Reverb*>(m_kit)->loadPreset(0);
}

ZPFilterReverb::ZPFilterReverb(ZPFilterReverb& source)
    : m_quality(source.m_quality)
{
    setUpKit(source.m_sampleRate, int(source.m_channels), kReverbRows, kReverbDescriptions, 12);
    setClearsTail(true);
    // The flag is copied by hand because it lives in the filter, not in the component.
    m_bypass.store(source.m_bypass.load());
    copyFrom(source);
}

QString ZPFilterReverb::GetFilterName() const
{
    return QString::fromLatin1(kZPFilterTypeTable[int(GetFilterType())].name);
}

// The four reverb types must stay consecutive and in order of quality; with the first at 8,
// quality 2 gives 10.
ZPFilterBaseType_enum ZPFilterReverb::GetFilterType() const
{
    return ZPFilterBaseType_enum(int(ZPFilterType_ReverbHighQuality) + m_quality);
}

quvara::fx::FxProcessor* ZPFilterReverb::makeKit(float rate, int& code)
{
    Reverb* reverb = nullptr;
    code = Reverb::create(reverb, int(rate), int(m_channels), m_quality);
    return reverb;
}

// The base copies the general settings; hold is carried over after that, so a sample-rate change
// does not drop it. The casts rely on makeKit creating a Reverb and nothing else.
void ZPFilterReverb::copyKitState(const quvara::fx::FxProcessor& from, quvara::fx::FxProcessor& to)
{
    ZPKitFilter::copyKitState(from, to);
    static_cast<Reverb&>(to).setHold(static_cast<const Reverb&>(from).hold());
}

// audio thread
int ZPFilterReverb::processLocked(float** in, float** out, int frames)
{
    if (m_bypass.load(std::memory_order_relaxed))
        return quvara::fx::kFxOk;
    return m_kit->process(in, out, frames);
}

// This does without soundEdit, as just an atomic flag changes: a later block sees it in
// processLocked. The code returned is the last one stored, not a result of this call.
int ZPFilterReverb::SetBypass(bool bypass)
{
    m_bypass.store(bypass, std::memory_order_relaxed);
    return lastResult();
}

bool ZPFilterReverb::GetBypass()
{
    settleSound();
    return m_bypass.load(std::memory_order_relaxed);
}

int ZPFilterReverb::GetHold()
{
    settleSound();
    return m_kit ? static_cast<Reverb*>(m_kit)->hold() : Reverb::kOff;
}

void ZPFilterReverb::SetHold(int mode)
{
    if (!m_kit)
        return;
    soundEdit([this, mode] { static_cast<Reverb*>(m_kit)->setHold(mode); });
}

void ZPFilterReverb::receiveHoldChanged(int index)
{
    // A Qt combo box sends -1 when nothing is selected, so that index leaves the hold mode as it
    // is.
    if (index != -1)
        SetHold(index);
}

void ZPFilterReverb::receiveLoadPreset(int index)
{
    if (!m_kit || index < 0 || index >= Reverb::kPresetCount)
        return;
    soundEdit([this, index] { static_cast<Reverb*>(m_kit)->loadPreset(index); });
}

void ZPFilterReverb::SaveConfig(QDomElement& element)
{
    ZPKitFilter::SaveConfig(element);
    QDomElement hold = element.ownerDocument().createElement(QStringLiteral("hold"));
    hold.setAttribute(QStringLiteral("value"), GetHold());
    element.appendChild(hold);
}

void ZPFilterReverb::LoadConfig(const QDomElement& element)
{
    ZPKitFilter::LoadConfig(element);
    bool ok = false;
    // Without a hold element the attribute reads as an empty string, toInt fails and the present
    // hold mode stays.
    const int hold = element.firstChildElement(QStringLiteral("hold")).attribute(QStringLiteral("value")).toInt(&ok);
    if (ok)
        SetHold(hold);
}

} // namespace dj::audio
