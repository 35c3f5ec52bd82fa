#pragma once

#include "core/AUDIOEnum.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/console_id.h"
#include "core/control_value.h"
#include "midi/HIDDeviceProvider.h"
#include "midi/MidiDeviceEntry.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QTimer>
#include <QVariant>
#include <array>
#include <atomic>
#include <memory>

class QThread;

namespace dj::midi {

class MidiInputThread;
class MidiMonitorThread;
class MidiOutputDevice;

// The process-wide controller runtime, on the GUI thread: enumerates the controllers and
// follows hot-plug, connects those the settings mark in use (one input thread and one
// output device each), relays their actions to the engine and fans the engine's state out
// to their lights.
class MidiController : public QObject
{
    Q_OBJECT

public:
    static MidiController* getInstance();
    static void release();
    static bool exists();

    void Init();
    void ConnectMIDIDevices();
    void DisconnectMIDIDevices(bool sendExit);
    bool DisconnectMidiDevice(const dj::console_id& id);
    bool getIsActive(const dj::console_id& id) const;
    int64_t getDeviceInput(const dj::console_id& id) const;
    int64_t getDeviceOutput(const dj::console_id& id) const;
    QList<MidiDeviceEntry> enum_midi_device_names() const;
    void updateId(const dj::console_id& id);
    // The mapping file of a controller (forwarding to the mapping-file reader).
    static QString get_midi_device_file_path(const dj::console_id& id, bool newName);
    HidHandle* getHIDHandleForDevice(const dj::console_id& id);
    bool closeHIDDevice(const dj::console_id& id);

    // The current PortMidi index of the port with this stable handle; -1 when none.
    static int portIndexForHandle(int64_t handle, bool input);

    // Device discovery.
    bool Port_midi_needs_update();
    // Starts a re-enumeration when the device set changed (true); the new list arrives with
    // portmidiUpdated. False when nothing changed or one is running already.
    bool update_port_midi_if_needed();
    bool isEnumerating() const { return m_enumerating; }
    // Steps 3-5 of the enumeration: walk, join, identify. Runs on the worker.
    static QList<MidiDeviceEntry> enumeratePorts(const std::atomic<bool>* cancel);

    bool isInitialised() const { return m_initialised; }
    int inputCount() const { return int(m_inputs.size()); }
    int outputCount() const { return int(m_outputs.size()); }
    QList<MidiOutputDevice*> outputDevices() const { return m_outputs; }
    QList<MidiInputThread*> inputThreads() const;
    MidiMonitorThread* monitor() const { return m_monitor; }
    bool isDeckInUseElsewhere(int deck) const;

public slots:
    void midi_settings_changed(dj::SettingsCategory_enum category);
    void update_all_controls();
    void CheckMidiStatus();
    void received_audio_property_changed(dj::AUDIOEnum property, int deck, const QVariant& value);
    void receive_audio_visuals_changed(dj::AUDIOEnum property, int deck, const QVariant& value);
    void received_audio_position_changed(dj::AUDIOEnum property, int deck, const QVariant& value);
    void receive_RAW_midi_message(const dj::console_id& id, int message);
    void receiveMIDIDevChanged();

signals:
    void send_midi_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void midi_device_changed();
    void send_audio_property_changed(dj::AUDIOEnum property, int deck, const QVariant& value);
    void send_audio_visuals_changed(dj::AUDIOEnum property, int deck, const QVariant& value);
    void send_audio_position_changed(dj::AUDIOEnum property, int deck, const QVariant& value);
    void send_midi_input(dj::console_id id, int message, int timestamp);
    void portmidiUpdated();

private:
    struct InputEntry
    {
        dj::console_id id;
        MidiInputThread* thread = nullptr;
    };

    MidiController();
    ~MidiController() override;

    bool passesDualUsbFilter(int deck) const;
    void releaseInUseDeck(int deck, const QVariant& value);
    void finishEnumeration(QList<MidiDeviceEntry> entries);
    void stopEnumeration();
    void setDevices(QList<MidiDeviceEntry> entries);

    static MidiController* _instance;
    static HIDDeviceProvider _hidDeviceProvider;

    QRecursiveMutex m_enumerationMutex;
    QTimer m_statusTimer;
    bool m_started = false;
    bool m_controlsSent = false;
    QList<InputEntry> m_inputs;
    QList<MidiOutputDevice*> m_outputs;
    mutable QMutex m_devicesLock; // the list is read from input threads and output devices
    QList<MidiDeviceEntry> m_devices;
    MidiMonitorThread* m_monitor = nullptr;
    bool m_initialised = false;
    std::array<bool, 4> m_inUse {};

    bool m_enumerating = false;
    bool m_announceChange = false;
    std::atomic<bool> m_cancelEnumeration {false};
    QThread* m_enumerationWorker = nullptr;
};

} // namespace dj::midi
