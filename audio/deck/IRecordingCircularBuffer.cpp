#include "audio/deck/IRecordingCircularBuffer.h"

#include <mutex>

namespace dj::audio {

namespace {
std::mutex g_factoryLock;
IRecordingCircularBuffer::Factory& factory()
{
    static IRecordingCircularBuffer::Factory f;
    return f;
}
} // namespace

void IRecordingCircularBuffer::setFactory(Factory f)
{
    std::lock_guard lock(g_factoryLock);
    factory() = std::move(f);
}

IRecordingCircularBuffer* IRecordingCircularBuffer::create(
    const QString& name, BlockCallback callback, void* user, QObject* parent)
{
    Factory f;
    {
        std::lock_guard lock(g_factoryLock);
        f = factory();
    }
    return f ? f(name, callback, user, parent) : nullptr;
}

} // namespace dj::audio
