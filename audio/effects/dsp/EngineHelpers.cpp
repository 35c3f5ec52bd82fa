#include "audio/effects/dsp/EngineHelpers.h"

#include "core/AudioProperty.h"
#include "core/AudioRecords.h"
#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"

#include <atomic>

namespace dj::audio {
namespace {

std::atomic<int> g_lastBassError {0};

} // namespace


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
    if (!(bpm > 0.0) || rangeIndex < 1 || rangeIndex >= dj::BPM_DETECTION_RANGE_COUNT)
        return bpm;
    const dj::BpmDetectionRange& r = dj::bpm_detection_ranges[size_t(rangeIndex)];
    while (bpm < r.min)
        bpm *= 2.0;
    while (bpm > r.max)
        bpm /= 2.0;
    return bpm;
}

double adaptBPMtoRange(double bpm)
{
    return adaptBPMtoRange(bpm, dj::global_settings.general.get().bpmRange);
}

} // namespace dj::audio
