#pragma once

// Device state notifications. Nothing on this platform reports device changes, so the
// notifier is never enabled and never emits; devices connect to it all the same.
#include <QObject>
#include <cstdint>

using DWORD = uint32_t;

enum DeviceType_enum : int32_t { DEVICE_TYPE_OUTPUT = 0, DEVICE_TYPE_INPUT = 1 };
enum DeviceState_enum : int32_t { DEVICE_STATE_ADDED = 0, DEVICE_STATE_REMOVED = 1, DEVICE_STATE_CHANGED = 2 };

namespace dj::audio {

class AudioDeviceNotifier : public QObject
{
    Q_OBJECT

public:
    explicit AudioDeviceNotifier(QObject* parent = nullptr);
    ~AudioDeviceNotifier() override;

    // The registered notifier, or null.
    static AudioDeviceNotifier* instance();

    void enable() { }
    void disable() { }
    bool isEnabled() const { return false; }

signals:
    void deviceStateChanged(DeviceType_enum type, DWORD device, DeviceState_enum state);
};

} // namespace dj::audio
