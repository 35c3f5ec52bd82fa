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

float wave_interpolator(float x, const float* y)
{
    const float z = x - 0.5f;
    const double even1 = double(y[3]) + y[2], odd1 = double(y[3]) - y[2];
    const double even2 = double(y[4]) + y[1], odd2 = double(y[4]) - y[1];
    const double even3 = double(y[5]) + y[0], odd3 = double(y[5]) - y[0];
    // Coefficients of the published optimal 8x (6-point, 5th-order) design.
    const float c0 = float(even1 * 0.41660797292569773 + even2 * 0.08188468587188069 + even3 * 0.00150734119050266);
    const float c1 = float(odd1 * 0.32232780822726981 + odd2 * 0.21076321997422021 + odd3 * 0.00907649978070957);
    const float c2 = float(even1 * -0.205219993961471501 + even2 * 0.18282942057327367 + even3 * 0.02239057377093268);
    const float c3 = float(odd1 * -0.21022298520246224 + odd2 * 0.02176417471349534 + odd3 * 0.02898626924395209);
    const float c4 = float(even1 * 0.04149963966704384 + even2 * -0.06224707096203808 + even3 * 0.02074742969707599);
    const float c5 = float(odd1 * 0.07517133281176167 + odd2 * -0.03751837438141215 + odd3 * 0.00747588873055296);
    return ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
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
