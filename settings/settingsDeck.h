#pragma once

// The deck page: jog sensitivity, CUE lock, software takeover, stop and rewind, slip
// cool-down, hot-cue mode, fader start, sync mode, what a load does, and turntable braking.
// Its keys live under category general; changes are announced as deck (12), the slip
// cool-down as 21. Every change is in force at once; OK stores, Cancel reloads.
#include "core/cfg_records.h"
#include "settings/settings_panel.h"

#include <memory>

class QLabel;
class QSlider;

namespace dj {

class settingsDeck : public settings_panel
{
    Q_OBJECT

public:
    explicit settingsDeck(QWidget* parent = nullptr);
    ~settingsDeck() override;

    const cfg_deck& record() const { return m_record; }
    void setDefaultSettings();

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

public slots:
    void default_settings() override;
    void UpdateSliderScratchSensitivity(int value);
    void UpdateSliderCueSensitivity(int value);
    void UpdateSliderBreakingStartTime(int position);
    void UpdateSliderBreakingEndTime(int position);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Form;

    template<typename F> void live(F&& edit, SettingsCategory_enum notice = SETTINGS_DECK);
    void announce(SettingsCategory_enum notice);
    void showRecord();
    // A brake slider at a position: its label, and the milliseconds in force.
    void updateBrake(QSlider* slider, QLabel* label, int position, int32_t cfg_deck::*field);

    std::unique_ptr<Form> m_ui;
    cfg_deck m_record;
    cfg_deck m_defaults;
    bool m_ready = false;
    bool m_apply = false;
};

} // namespace dj
