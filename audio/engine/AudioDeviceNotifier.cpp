#include "audio/engine/AudioDeviceNotifier.h"

#include <QMetaType>
#include <atomic>

namespace dj::audio {

namespace {
std::atomic<AudioDeviceNotifier*> g_notifier {nullptr};
}

AudioDeviceNotifier::AudioDeviceNotifier(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<DeviceType_enum>("DeviceType_enum");
    qRegisterMetaType<DWORD>("DWORD");
    qRegisterMetaType<DeviceState_enum>("DeviceState_enum");
    g_notifier.store(this);
}

AudioDeviceNotifier::~AudioDeviceNotifier()
{
    AudioDeviceNotifier* self = this;
    g_notifier.compare_exchange_strong(self, nullptr);
}

AudioDeviceNotifier* AudioDeviceNotifier::instance()
{
    return g_notifier.load();
}

} // namespace dj::audio
