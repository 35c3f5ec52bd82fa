#include "core/UsageEvents.h"

#include <mutex>

namespace dj {

namespace {
std::mutex g_lock;
UsageRecorder& recorder()
{
    static UsageRecorder instance;
    return instance;
}
} // namespace

void setUsageRecorder(UsageRecorder next)
{
    std::lock_guard lock(g_lock);
    recorder() = std::move(next);
}

void reportUsageEvent(int event, const QString& label)
{
    UsageRecorder current;
    {
        std::lock_guard lock(g_lock);
        current = recorder();
    }
    if (current)
        current(event, label);
}

} // namespace dj
