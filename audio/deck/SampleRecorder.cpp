#include "audio/deck/SampleRecorder.h"

#include <mutex>

namespace dj::audio {

namespace {

std::mutex g_recorderLock;
std::shared_ptr<SampleRecorder>& recorderSlot()
{
    static std::shared_ptr<SampleRecorder> recorder;
    return recorder;
}

} // namespace

void SampleRecorder::install(std::shared_ptr<SampleRecorder> recorder)
{
    std::lock_guard lock(g_recorderLock);
    recorderSlot() = std::move(recorder);
}

std::shared_ptr<SampleRecorder> SampleRecorder::current()
{
    std::lock_guard lock(g_recorderLock);
    return recorderSlot();
}

} // namespace dj::audio
