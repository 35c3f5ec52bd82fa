#include "audio/effects/dsp/EngineHelpers.h"

#include "core/AudioProperty.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"

#include <atomic>

namespace dj::audio {
namespace {

std::atomic<int> g_lastBassError {0};

} // namespace

const BpmRange kBpmRanges[kBpmRangeCount] = {
    {0, -1, -1, "none (OFF)"},
    {1, 48, 96, "48-96"},
    {2, 68, 136, "68-136"},
    {3, 78, 156, "78-156"},
    {4, 88, 176, "88-176"},
    {5, 98, 195, "98-195"},
    {6, 108, 216, "108-216"},
    {7, 128, 255, "128-255"},
};

void PrintBassError(const QString&, const QString&, int)
{
    g_lastBassError.store(BASS_ErrorGetCode(), std::memory_order_relaxed);
}

void PrintBassAsioError(const QString&, const QString&, int)
{ }

int lastReportedBassError()
{
    return g_lastBassError.load(std::memory_order_relaxed);
}

QVariant audio_prop_variant(const AudioProperty& property, bool centred, bool flag)
{
    dj::AudioProp prop;
    prop.value = property.value;
    prop.defaultValue = property.defaultValue;
    prop.flag = flag;
    if (property.lastUIValue >= 0) {
        prop.uiValue = property.lastUIValue;
        prop.uiValueSet = true;
    } else {
        prop.uiValueSet = false;
        prop.uiValue = centred
            ? dj::AudioValue2UIValue(property.value, property.minimum, property.maximum, property.defaultValue)
            : dj::AudioValue2UIValue(property.value, property.minimum, property.maximum);
    }
    return QVariant::fromValue(prop);
}

double adaptBPMtoRange(double bpm, int rangeIndex)
{
    if (!(bpm > 0.0) || rangeIndex < 1 || rangeIndex >= kBpmRangeCount)
        return bpm;
    const BpmRange& r = kBpmRanges[rangeIndex];
    while (bpm < r.minimum)
        bpm *= 2.0;
    while (bpm > r.maximum)
        bpm /= 2.0;
    return bpm;
}

double adaptBPMtoRange(double bpm)
{
    return adaptBPMtoRange(bpm, dj::global_settings.general.get().bpmRange);
}

} // namespace dj::audio
