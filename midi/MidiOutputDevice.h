#pragma once

#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/ConsoleMapping.h"
#include "core/SettingsCategory_enum.h"
#include "core/console_id.h"
#include "midi/HIDDeviceProvider.h"
#include "platform/midi/MidiBackend.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>

class QTimer;

namespace dj::midi {

// How setMidiOutWithColor picks a colour output's code.
enum modeColors_enum : int32_t {
    MODE_COLOR_OFF = 0, // the colour's "off" code
    MODE_COLOR_ON = 1, // the colour's "on" code
    MODE_COLOR_MIN = 2, // the output's own min
    MODE_COLOR_MAX = 3, // the output's own max
    MODE_COLOR_MIN_CACHED = 4, // the output's min, stored in the cache without sending
};

// Whether an action has a colour output and a toggle output (the scan stops once both are seen).
struct CueOutputs
{
    bool color = false;
    bool toggle = false;
};
CueOutputs scanCueOutputs(const dj::ConsoleAction& action);

// Compact JSON with every character beyond ASCII escaped as \uXXXX, so every byte is below
// 0x80 and it fits a SysEx payload.
QByteArray asciiJson(const QJsonObject& object);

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
                     const QStringList& onExitMessages, const dj::ConsoleColorTable& colors, bool master,
                     QObject* parent = nullptr);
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
    // Sends a colour code to the action's colour outputs; false for a colour text that is not
    // hexadecimal (codes already sent stay sent) or an action without outputs.
    bool setMidiOutWithColor(dj::ConsoleAction& action, const dj::ConsoleColor& color, modeColors_enum mode);
    void setChecked(bool checked, dj::ConsoleAction& action);
    static bool isCheckable() { return true; }
    void flushActions(QList<dj::ConsoleAction>& list, const int& channel);
    void updateHWInputState();
    const QList<dj::ConsoleAction>& outputActions() const { return m_actions; }
    // The ten feedback lists the settings reload sorts the mapped actions into.
    enum SpecialList {
        LevelList, JogLedList, PositionLedList, BeatList, SampleList, SliceList, SpeedList, PhaseList, PlayList,
        CueStopList, SpecialListCount
    };
    const QList<dj::ConsoleAction>& specialActions(SpecialList list) const { return m_special[list]; }

    // In-use deck lights: switch a deck's lights off (remembering which were lit) and show
    // this program's state of the deck again after another computer released it.
    void flushInUseDeckLeds(int deck);
    void restoreInUseDeckLeds(int deck, const QMap<int, dj::AudioCue>& cues, const QVariant& state);

    // Timed displays, each with its timer owned by this device and keyed by control name.
    void setBlinkState(bool blink, int periodMs, dj::ConsoleAction& action);
    void setSlipCoolDown(int count, qint64 periodMs, dj::ConsoleAction& action);
    void sendEnergyLevels(const QVariant& level, dj::ConsoleAction action);
    bool isTimerRunning(const QString& controlName) const;

    // Sliding displays (faders, rings, motor faders) that follow a property.
    void handleSlidingControlOutput(dj::AUDIOEnum property, int deck, dj::ConsoleAction& action,
                                    const QVariant& value);

    // The clock of the cue LEDs' blinking, in seconds; tests set their own.
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }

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
    struct TimedDisplay
    {
        QTimer* timer = nullptr; // child of the device
        dj::UIActionEnum action = dj::UIActionEnum(0);
        int channel = 0;
        int count = -1; // cool-down: what is still to show
    };

    void sendTextMessages(const QStringList& messages);
    void reloadActions();
    void sendMasterTrackInfo(int deck, const QVariant& value);
    void storeDeckState(dj::AUDIOEnum property, int deck, const QVariant& value);
    void showStemsOnSlicer(int deck, const QVariant& value);
    void deckDispatch(dj::AUDIOEnum property, int deck, dj::ConsoleAction& a, const QVariant& value);
    void otherChannelRules(dj::AUDIOEnum property, int deck, dj::ConsoleAction& a, const QVariant& value);
    void commonDispatch(dj::AUDIOEnum property, int deck, dj::ConsoleAction& a, const QVariant& value, bool anyChannelOnly);
    void showSamplerPad(int deck, dj::ConsoleAction& a);
    void sendCueColor(dj::ConsoleAction& a, const dj::AudioCue& cue, bool on);
    void sendMasterSysexLocked(const QJsonObject& object);
    void writeDirect(int32_t message);
    // The action the timer of this control drives, in the current lists; null when gone.
    dj::ConsoleAction* findTimedAction(const QString& controlName);
    TimedDisplay& timedDisplay(const QString& controlName, const dj::ConsoleAction& action);
    void stopTimer(const QString& controlName);
    void dropTimer(const QString& controlName);
    void onBlink(const QString& controlName);
    void onCoolDown(const QString& controlName);
    void loadColorsFromFile();
    void readSettings(dj::SettingsCategory_enum category);
    void playLeds(const dj::AudioSongPos& pos);
    void cueLeds(const dj::AudioSongPos& pos);
    void samplerPads(const dj::AudioSongPos& pos);
    void slicerPads(const dj::AudioSongPos& pos);
    void speedLeds(const dj::AudioSongPos& pos);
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
    std::array<QList<dj::ConsoleAction>, SpecialListCount> m_special;
    QHash<int, QByteArray> m_hidReports;
    dj::ConsoleColorTable m_colors;
    QList<bool> m_litStates;
    QHash<QString, TimedDisplay> m_timed; // by control name
    std::function<double()> m_clock;

    int m_lastStartTime = -1;
    int m_lastStopTime = -1;
    dj::FullPitchInfo m_lastPitchInfo;
    std::array<dj::AUDIODeckSamplersInfo, 4> m_deckSamples {};
    std::array<double, 4> m_mainCuePositions;
    std::array<dj::AUDIOLoop, 4> m_deckLoops {};
    std::array<int, 4> m_slipCoolDownValues {};
    std::array<int, 4> m_sliceFirst {-1, -1, -1, -1};
    std::array<int, 4> m_sliceLast {-1, -1, -1, -1};
    std::array<dj::AUDIODoubleEffects, 4> m_doubleEffects {};
    std::array<double, 4> m_trackLengths {-1.0, -1.0, -1.0, -1.0};
    std::array<int, 4> m_playStates {};
    std::array<int, 4> m_deckModes {};
    int m_hwInMixState = 0;
    // This device's last position report (decks 1 and 2, whole seconds): kept per device,
    // so a second master controller gets every update too.
    std::array<int, 2> m_lastReportedSeconds {};
    // Copies of the settings the feedback reads, refreshed when they change.
    int m_controlToStems = 0;
    int m_startTime = 0;
    int m_stopTime = 0;
};

} // namespace dj::midi
