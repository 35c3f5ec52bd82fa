#include "core/UsageEvents.h"

#include <mutex>

namespace dj {

namespace {
std::mutex g_sinkMutex;
UsageEventSink g_sink;
} // namespace

void setUsageEventSink(UsageEventSink sink)
{
    const std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void trackUsageEvent(unsigned int code, unsigned char deck, unsigned int value, const QString& label,
    const QString& text)
{
    UsageEventSink sink;
    {
        const std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink)
        sink(code, deck, value, label, text);
}

void setUsageRecorder(UsageRecorder recorder)
{
    if (!recorder) {
        setUsageEventSink({});
        return;
    }
    setUsageEventSink([recorder = std::move(recorder)](unsigned int code, unsigned char, unsigned int,
                          const QString& label, const QString&) { recorder(int(code), label); });
}

void reportUsageEvent(int event, const QString& label)
{
    trackUsageEvent(unsigned(event), 0, 0, label, {});
}

} // namespace dj
