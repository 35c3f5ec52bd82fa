#pragma once

// The in-memory settings object: the records and flags the program reads instead of the
// settings store. Records are read and written whole under their own lock (get/set/update),
// scalars that engine, input or worker threads read are atomics. Pages write on the GUI
// thread and then announce the change with settings_changed; readers copy what they need.
#include "core/ConsoleMapping.h"
#include "core/KeyboardShorcut.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/cfg_records.h"
#include "core/console_id.h"
#include "core/control_value.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPair>
#include <array>
#include <atomic>
#include <mutex>

class QWidget;

namespace dj {

class MappingData;

// A value shared between threads, copied in and out under a lock.
template<typename T> class SettingsRecord
{
public:
    SettingsRecord() = default;
    explicit SettingsRecord(T value)
        : m_value(std::move(value))
    { }

    T get() const
    {
        std::lock_guard lock(m_lock);
        return m_value;
    }
    void set(T value)
    {
        std::lock_guard lock(m_lock);
        m_value = std::move(value);
    }
    // Edits in place under the lock; the function must not call back into this record.
    template<typename F> void update(F&& edit)
    {
        std::lock_guard lock(m_lock);
        edit(m_value);
    }

private:
    mutable std::mutex m_lock;
    T m_value {};
};

// The per-controller lists, keyed by identity and read through valueForConsole. One record
// under one lock: readers take copies, writers edit inside controllerLists.update and then
// announce settings_changed(SETTINGS_MIDI).
struct ControllerLists
{
    QList<QPair<console_id, QList<ConsoleAction>>> mappedActions;
    QList<QPair<console_id, ConsoleMapping>> mappingHeaders;
    QList<QPair<console_id, QStringList>> onstartMessages;
    QList<QPair<console_id, QString>> helpLinks;
    QList<QPair<console_id, QStringList>> onexitMessages;
    QList<QPair<console_id, bool>> masterFlags;
    QList<QPair<console_id, ConsoleColorTable>> colorTables;

    // Removes every mapped-actions entry whose identity equals id.
    void removeMappedActions(const console_id& id);
};

// State kept per connected controller.
struct DeviceState
{
    console_id id;
    int deck1 = 0; // program deck of the controller's deck 1; 0 default
    int deck2 = 0;
    bool motorJog = false; // its mapping drives motorised jog wheels
};

class app_settings : public QObject
{
    Q_OBJECT

public:
    static app_settings& instance();

    // Records.
    SettingsRecord<cfg_sound_params> sound;
    SettingsRecord<cfg_gen> general;
    SettingsRecord<cfg_mixer> mixer;
    SettingsRecord<cfg_browser> browser;
    SettingsRecord<cfg_deck> deck;
    SettingsRecord<cfg_record> record;
    SettingsRecord<cfg_connect> accounts;
    SettingsRecord<cfg_vjing> vjing;

    // Appearance: "light-color-theme" and "interface-color-theme" (non-zero = on).
    std::atomic<bool> lightTheme {false};
    std::atomic<bool> alternatePalette {true};
    bool isLightTheme() const { return lightTheme.load(std::memory_order_relaxed); }
    bool isAlternatePalette() const { return alternatePalette.load(std::memory_order_relaxed); }

    // Bits of LearnMode_enum.
    std::atomic<int32_t> learnMode {0};

    // Configuration files from the user folder need both flags (see LoadConfigFromFile).
    std::atomic<bool> internalFeatures {false};
    std::atomic<bool> loadConfigFromFile {false};

    std::atomic<bool> touchInput {false}; // set by a touch on a skin button, never cleared
    std::atomic<bool> slipDisplay {true};
    std::atomic<bool> smoothAnimation {false};
    std::atomic<float> targetFrameRate {60.0f};
    std::atomic<uint8_t> masterLimiter {1}; // mirrors cfg_mixer::master_limiter for the audio thread
    std::atomic<bool> tempoEditBlocked {false};
    std::atomic<bool> dualUsb {false};
    std::atomic<bool> motorJog {false};
    std::atomic<int32_t> maxPitchRange {100}; // percent
    std::atomic<bool> scratchAssist {false};
    std::atomic<bool> engineVariableTempo {false};
    std::atomic<bool> stemThreadsSet {false};
    std::atomic<int32_t> stemThreads {2};
    std::atomic<int32_t> preListenLimit {10}; // seconds

    // Threads of the stem separator: the chosen count, or half the cores.
    int stemThreadCount() const;

    SettingsRecord<QList<KeyboardShorcut>> keyboard_shortcuts;
    SettingsRecord<std::array<QColor, 2>> deckTintColors;
    SettingsRecord<QList<console_id>> controllers; // at most kMaxControllers
    SettingsRecord<QList<QPair<QString, bool>>> activeDevices;
    SettingsRecord<ControllerLists> controllerLists;
    static constexpr int kMaxControllers = 4;

    // The per-device state of a controller, added when new.
    DeviceState deviceState(const console_id& id);
    void setDeviceDecks(const console_id& id, int deck1, int deck2);
    void setDeviceMotorJog(const console_id& id, bool motorJog);

    // True when any of the given learn bits is set.
    bool isLearnMode(int bits) const { return (learnMode.load() & bits) != 0; }
    // In control-learn mode reports the control with control_learned and returns true;
    // otherwise nothing happens and the caller acts as usual.
    bool learn_control(UIActionEnum action, int channel, const control_value& value);

    // Theme conversions. They read the two appearance flags at every call.
    void convertStyleSheetPalette(QString& text) const;
    void convertStyleSheetToLightTheme(QString& text) const;
    void convertHexColorsToLightTheme(QByteArray& text) const;
    void convertColorToLightTheme(QColor& color) const;
    QString convertStyleSheetIfLightTheme(QString text) const;
    void convertWidgetToLightTheme(QWidget* widget) const;

signals:
    void settings_changed(dj::SettingsCategory_enum category);
    void mapping_mode_start();
    void mapping_mode_stop();
    void mapping_mode_changed(dj::MappingData* data);
    void mapping_mode_update();
    void mapping_mode_finished(bool complete);
    void control_learned(dj::UIActionEnum action, int channel, dj::control_value value);
    // message = status | data1 << 8 | data2 << 16
    void midi_control_learned(dj::console_id id, int message, int timestamp);

private:
    app_settings();
    mutable std::mutex m_devicesLock;
    QList<DeviceState> m_devices;
};

// The process-wide settings object.
extern app_settings& global_settings;

// True when the program was started with "-loadConfigFromFile" and the internal features
// are on: configuration files in the user folder then replace the built-in ones.
bool LoadConfigFromFile();

// Any of the learn bits set in the mask of the settings object.
bool isLearnMode(int bits);

} // namespace dj
