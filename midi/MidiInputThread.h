#pragma once

#include "core/ConsoleMapping.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/console_id.h"
#include "core/control_value.h"

#include "midi/RepeaterButtons.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QThread>
#include <array>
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

    // One cycle's MIDI events (receive order), as the loop hands them to the matching: each
    // is matched against every mapped action, shaped and sent. Returns the carry count (an
    // event kept for the next cycle, whose 14-bit partner has not arrived). Runs on the
    // input thread; a test calls it on a thread that is not running.
    int processMidiEvents(int32_t* messages, int count);
    // One HID input report, matched against the controller's own list (a HID controller has
    // no channel for a master list); the report then becomes its id's previous report.
    void processHidReport(const uint8_t* report, int length);
    // The value of one control in one report: only changes are reported (-1 otherwise, and
    // while no earlier report of this id and length exists); an incremental control gives
    // the relative code of its step, counters that wrap included.
    int getValueFromHIDBuffer(const uint8_t* report, int length, const dj::InputConsoleMessage& input,
                              bool previous) const;
    // The held controls, once per cycle after the events: repeating buttons, pitch and
    // browser holds.
    void processHeldControls();
    // Stops the jog wheels that sent nothing for 50 ms; once per cycle, before the read.
    void releaseWheels();
    int actionCount() const;

public slots:
    void midi_settings_changed(dj::SettingsCategory_enum category);

signals:
    void send_midi_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void midi_input_running();
    void send_midi_input(dj::console_id id, int message, int timestamp);

protected:
    void run() override;

private:
    struct RunState
    {
        RepeaterButtons<ConsoleAction> repeater;
        dj::control_value pitchValue[2];
        bool pitchHeld[2] = {false, false};
        int pitchCounter = 0;
        dj::control_value browserValue;
        bool browserHeld = false;
        int browserCounter = 0;
        int browserDelay = 35;
        int deviceChannel = 0;
        bool master = false;
        QList<ConsoleAction> masterActions;
    };

    void runMidi();
    void runHid();
    void loadActions();
    void readSettings();
    void matchAction(const ConsoleAction& action, int raw, bool fourteenBit, int carry, int status);
    void shapeAndSend(const ConsoleAction& action, int raw, bool fourteenBit, int carry, int status,
                      dj::control_value working);
    void dispatch(const ConsoleAction& action, const InputConsoleMessage& input, dj::control_value value);
    void applyReleaseRules(const ConsoleAction& action, const dj::control_value& value);
    void send(UIActionEnum action, int channel, const dj::control_value& value);

    const dj::console_id m_id;
    std::atomic<bool> m_stop {false};
    mutable QMutex m_shadowMutex;
    bool m_shadow = false;
    QMutex m_actionMutex;
    QList<ConsoleAction> m_actions;
    QHash<QString, int> m_sendRatios;
    // Copies refreshed on settings changes, never read per event from the shared records.
    std::atomic<bool> m_takeoverEnabled {true};
    std::atomic<int> m_controlToStems {0};
    std::atomic<bool> m_wheelPending {false};
    std::array<std::atomic<int64_t>, 4> m_wheelTimes {};
    RunState m_run;
    const int32_t* m_cycle = nullptr; // the events of the cycle being matched
    int m_cycleCount = 0;
    int m_cycleIndex = 0;
    QHash<int, QByteArray> m_previousReports; // by report id; input thread only
};

} // namespace dj::midi
