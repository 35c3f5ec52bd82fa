#include "platform/stretch/CElastiqueV3DirectIf.h"

#include "platform/stretch/ReferenceStretcher.h"
#include "platform/stretch/RubberBandBackend.h"

#include <cmath>
#include <new>

namespace quvara::stretch {

std::atomic<StretchBackend> CElastiqueV3DirectIf::s_defaultBackend {StretchBackend::RubberBand};

void CElastiqueV3DirectIf::setDefaultBackend(StretchBackend backend)
{
    s_defaultBackend.store(backend);
}

StretchBackend CElastiqueV3DirectIf::defaultBackend()
{
    return s_defaultBackend.load();
}

int CElastiqueV3DirectIf::CreateInstance(
    CElastiqueV3DirectIf*& instance, int channels, int mode, float sampleRate, double minStretch)
{
    return CreateInstance(instance, channels, mode, sampleRate, minStretch, defaultBackend());
}

int CElastiqueV3DirectIf::CreateInstance(CElastiqueV3DirectIf*& instance, int channels, int mode, float sampleRate,
    double minStretch, StretchBackend backend)
{
    instance = nullptr;
    if (channels < 1 || channels > 2 || mode != 0 || !(sampleRate >= 8000.0f && sampleRate <= 192000.0f)
        || !(minStretch > 0.0 && minStretch <= 1.0)) {
        return kInvalidArguments;
    }
    try {
        if (backend == StretchBackend::Reference) {
            instance = new ReferenceStretcher(channels, minStretch);
        } else {
            instance
                = RubberBandBackend::create(channels, static_cast<int>(std::lround(sampleRate)), minStretch).release();
        }
    } catch (...) {
        instance = nullptr;
    }
    return instance != nullptr ? kSuccess : kBackendFailure;
}

void CElastiqueV3DirectIf::DestroyInstance(CElastiqueV3DirectIf* instance)
{
    delete instance;
}

} // namespace quvara::stretch
