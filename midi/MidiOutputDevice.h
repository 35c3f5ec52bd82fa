#pragma once

#include "core/AUDIOEnum.h"
#include "core/ConsoleMapping.h"
#include "core/SettingsCategory_enum.h"
#include "core/console_id.h"
#include "midi/HIDDeviceProvider.h"
#include "platform/midi/MidiBackend.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <array>

namespace dj::midi {

// The interface scale 0 ... 32766 as an output level 0.0 ... 1.0.
float MIDIValueFromUIValue(double ui);
// Sets or clears a one-bit field of a HID report; false (nothing changed) for wider fields
// or a byte outside the report.
bool setHIDValue(uint8_t* report, int length, int bitOffset, int bitLength, int value);

// The sending half of one connected controller: opens its output port (found by stable
// handle), sends its start and exit messages, and lights its controls from the engine's
// state through a cache of the values last sent.
class MidiOutputDevice : public QObject
{
    Q_OBJECT

public:
    MidiOutputDevice(const dj::console_id& id, int64_t outputEndpoint, const QStringList& onStartMessages,
                     const QStringList& onExitMessages, bool master, QObject* parent = nullptr);
    ~MidiOutputDevice() override;

    bool isOpen() const { return m_opened; }
    const dj::console_id& id() const { return m_id; }
    int deviceChannel() const { return m_deviceChannel; }
    bool isMaster() const { return m_master; }

    void DisconnectConsole();
    void update_all_controls();
    // Sends a short message through the cache: nothing when the byte last sent for its
    // status and first data byte is the same. Returns PortMidi's code.
    int sendCached(int32_t message);
    void clearCache();

    // Sends x (0 off, 1 full) to the action's outputs of that type through the cache; an
    // output whose cached byte already holds the value is skipped, the others are written.
    void setMidiOutWithValue(float x, dj::ConsoleAction& action, dj::ConsoleMessageType_enum type);
    void setChecked(bool checked, dj::ConsoleAction& action);
    const QList<dj::ConsoleAction>& outputActions() const { return m_actions; }

    static QString serialForReport(const QString& serial);

public slots:
    void midi_settings_changed(dj::SettingsCategory_enum category);
    void received_audio_property_changed(dj::AUDIOEnum property, int deck, const QVariant& value);
    void receive_audio_visuals_changed(dj::AUDIOEnum property, int deck, const QVariant& value);
    void received_audio_position_changed(dj::AUDIOEnum property, int deck, const QVariant& value);
    void send_RAW_midi_message(const dj::console_id& id, int message);

signals:
    // Reaches no reporter: a serial number identifies its owner.
    void sendMidiSerial(QString serial);

private:
    void sendTextMessages(const QStringList& messages);
    void reloadActions();
    // The base message and cache key of a MIDI output; false when it has no usable pattern.
    bool resolve(const dj::OutputConsoleMessage& output, int32_t& base) const;
    void closePort();

    const dj::console_id m_id;
    const int64_t m_outputEndpoint;
    const QStringList m_onStartMessages;
    const QStringList m_onExitMessages;
    const bool m_master;
    quvara::platform::midi::Stream* m_stream = nullptr;
    HidHandle* m_hidHandle = nullptr;
    bool m_opened = false;
    int m_deviceChannel = -1;
    QMutex m_sendMutex;
    std::array<uint8_t, 65536> m_sentValues {};
    QList<dj::ConsoleAction> m_actions; // the mapped actions that have outputs
    QHash<int, QByteArray> m_hidReports;
};

} // namespace dj::midi
