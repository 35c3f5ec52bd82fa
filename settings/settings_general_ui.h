#pragma once

// The general page: language and display scaling (both after a restart), the display and
// theme options, track analysis and stems. Changes are in force at once through the
// published record and settings_changed(general) (19 for the waveform colours, 20 for the
// stems control); OK stores every key, Cancel reloads them.
#include "core/cfg_records.h"
#include "settings/settings_panel.h"

#include <functional>
#include <memory>

class QComboBox;

namespace dj {

class settings_general_ui : public settings_panel
{
    Q_OBJECT

public:
    struct WaveformTheme
    {
        const char* name; // stored
        const char* label; // listed
        float matrix[16]; // row order
    };
    static const WaveformTheme kWaveformThemes[6];

    // The restart prompt answers 8 (restart now), 0 (save for the next start) or 1 (cancel);
    // the unsupported-scaling notice just informs. Tests replace both.
    enum RestartAnswer { kRestartSave = 0, kRestartCancel = 1, kRestartNow = 8 };
    using RestartPrompt = std::function<int(QWidget* parent)>;
    using Notice = std::function<void(const QString& text)>;
    static void setRestartPrompt(RestartPrompt prompt);
    static void setUnsupportedNotice(Notice notice);
    // The screen's own device pixel ratio; by default the application's divided by the
    // factor the program started with.
    using ScreenRatio = std::function<double()>;
    static void setScreenRatio(ScreenRatio ratio);

    explicit settings_general_ui(QWidget* parent = nullptr);
    ~settings_general_ui() override;

    const cfg_gen& record() const { return m_record; }
    void setDefaultSettings();
    int showRestartMessageBox();

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;
    // The theme was switched (here or by the browser's button): the page shows and stores it.
    void updateTheme() override;
    void showStoredLanguage();

public slots:
    void default_settings() override;
    void UpdateSlider(int value);
    void UpdateSliderSongEndAlert(int value);
    void ToggleSlipDisplay(bool on);
    void languageChanged(int index);
    void displayRatioChanged(int index);
    void EQEnabled(bool on);
    void waveform_color_changed(int index);
    void modeChanged(int index);

signals:
    void updateNotifications();
    void updateInterface();
    void updateMode();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Form;

    void publish();
    void announce(SettingsCategory_enum notice);
    template<typename F> void live(F&& edit, bool announceGeneral = true);
    void selectRatio(float factor);
    void showRecord();
    // A selection the page makes itself, which runs no prompt.
    void selectQuietly(QComboBox* list, int index);

    std::unique_ptr<Form> m_ui;
    cfg_gen m_record;
    cfg_gen m_defaults;
    QString m_themeName = QStringLiteral("QUVARA");
    QString m_themeAtOpen;
    int m_languageIndex = 3;
    float m_startRatio = 1.0f;
    bool m_ready = false;
    bool m_apply = false;
    bool m_quiet = false;
};

} // namespace dj
