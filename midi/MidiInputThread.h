#pragma once

#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/console_id.h"
#include "core/control_value.h"

#include <QMutex>
#include <QThread>
#include <atomic>
#include <cstdint>

namespace dj::midi {

// One connected controller's reader: every 5 ms it takes what the port delivered, turns
// note-offs into note-ons of velocity 0, feeds the MIDI monitor and MIDI learn, and hands
// each event to the matching of the controller's mapped actions.
class MidiInputThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int kEventBuffer = 200;
    static constexpr int kMonitorTail = 10;

    explicit MidiInputThread(const dj::console_id& id);
    // Stops and joins; never terminates the thread (it may hold the layer's lock).
    ~MidiInputThread() override;

    void SetUseShadow(bool shadow);
    bool useShadow() const;
    // Ends the loop within one cycle and waits for it.
    void stop();
    const dj::console_id& id() const { return m_id; }

    // A note-off becomes a note-on of velocity 0 on the same channel.
    static int32_t noteOffAsNoteOn(int32_t message);
    // The device channel from an identity reply: characters 4-5 as hexadecimal, else 0.
    static int deviceChannelFromReply(const QString& reply);
    // One field of a HID report: little-endian, from bit offset, bitLength bits; sub-byte
    // fields keep the bits below them in their byte. -1 when the report cannot hold it.
    static int decodeHidField(const uint8_t* report, int length, int reportId, int bitOffset, int bitLength);

public slots:
    void midi_settings_changed(dj::SettingsCategory_enum category);

signals:
    void send_midi_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void midi_input_running();
    void send_midi_input(dj::console_id id, int message, int timestamp);

protected:
    void run() override;

private:
    void runMidi();
    void runHid();

    const dj::console_id m_id;
    std::atomic<bool> m_stop {false};
    mutable QMutex m_shadowMutex;
    bool m_shadow = false;
    QMutex m_actionMutex;
};

} // namespace dj::midi
