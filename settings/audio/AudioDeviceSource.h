#pragma once

// Where the audio settings read the sound cards from: the outputs and inputs the audio
// layer lists, with what the routing rules need of each (channels, accepted rates, the
// card it belongs to). The program reads the audio layer; tests install a scripted
// source whose devices come and go between refreshes.
#include "core/console_id.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace dj::audio {

struct SoundCardInfo
{
    QString name;
    QString driver; // the layer's driver string: the device's id
    bool enabled = true;
    bool isDefault = false;
    int channels = 0;
    QList<int> rates; // accepted sample rates in Hz, ascending
    QString card; // identifier of the card the device belongs to; empty when unknown
};

class AudioDeviceSource
{
public:
    virtual ~AudioDeviceSource() = default;
    // Outputs in the layer's order from device 1 (device 0 "No sound" is never listed).
    virtual QList<SoundCardInfo> outputs() = 0;
    // Inputs in the layer's order from device 0.
    virtual QList<SoundCardInfo> inputs() = 0;
};

// The installed source; the audio layer's own when none was installed.
std::shared_ptr<AudioDeviceSource> audioDeviceSource();
void setAudioDeviceSource(std::shared_ptr<AudioDeviceSource> source);

// Finds a device by name or driver string in the audio layer: its output number plus one,
// 0 when none. Registered with quvara::sched at start.
void registerAudioDeviceLookups();

// The connected controllers (port names, sound-card channels, hardware volume). The
// controller runtime fills it; without a provider there are no controllers.
using ControllerProvider = std::function<QList<dj::console_id>()>;
void setControllerProvider(ControllerProvider provider);
QList<dj::console_id> connectedControllers();
// Every port name of every connected controller, leaving out names that are empty once
// " MIDI" is cut: an empty name is contained in every device name.
QStringList controllerPortNames();

} // namespace dj::audio
