#pragma once

// The mixer page: master headroom and limiter, EQ profile, crossfader (slope, off,
// reversed), the four Filter FX slots and the automix fade. Every change is in force at
// once (the program-wide record and settings_changed(mixer)); OK stores the keys and hands
// the record to the engine, Cancel reloads what is stored.
#include "core/UIActionEnum.h"
#include "core/cfg_records.h"
#include "core/control_value.h"
#include "settings/settings_panel.h"

#include <QPointer>
#include <QPolygonF>
#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QSlider;
class SvgCheckBox;

namespace dj::audio {
class EffectConfig;
}

namespace dj {

class settings_mixer_ui : public settings_panel
{
    Q_OBJECT

public:
    explicit settings_mixer_ui(QWidget* parent = nullptr);
    ~settings_mixer_ui() override;

    // The page's own crossfader curves, index = curve mode; GUI thread only. The engine
    // keeps curves of its own, reshaped from the record it receives.
    static std::array<QPolygonF, 2> crosfaderDeckA;
    static std::array<QPolygonF, 2> crosfaderDeckB;
    static bool init_once();
    // Slider position 1-100 to slope, and a slope back to the slider position.
    static float slopeForPosition(int position);
    static int positionForSlope(float slope);

    const cfg_mixer& record() const { return m_record; }
    void setEffectsConfig(dj::audio::EffectConfig* config);

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;
    void received_audio_property_changed(dj::AUDIOEnum property, int deck, const QVariant& value) override;

public slots:
    void default_settings() override;
    void CrossFaderModeOff(bool off);
    void CrossFaderSetHamster(bool on);
    void RoutePreFader(bool) { }
    void RoutePostFader(bool) { }
    void pointsUpdated() { }
    void UpdateCrossFaderType(const dj::cfg_mixer& config);
    void UpdateCrossFaderTypeHardware(const dj::cfg_mixer& config);
    void UpdateSliderGainLower(int position);
    void UpdateSliderGainUpper(int position);
    void UpdateSliderCrossfaderSlope(int position);
    static void computerCrossfaderCurve(QPolygonF& a, QPolygonF& b, float s);
    void UpdateEffectSlot1(int index) { updateEffectSlot(0, index); }
    void UpdateEffectSlot2(int index) { updateEffectSlot(1, index); }
    void UpdateEffectSlot3(int index) { updateEffectSlot(2, index); }
    void UpdateEffectSlot4(int index) { updateEffectSlot(3, index); }

signals:
    void MixerValuesChanged(dj::cfg_mixer mixer);
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Form;

    void setDefaultSettings();
    void loadDoubleFilterSettings();
    void updateEfectSlots();
    void refreshCrossfader();
    void updateEffectSlot(int slot, int index);
    // The field into both records, announced once the page is ready.
    template<typename F> void live(F&& edit);
    void announce();
    void store(int category, const char* key, const QString& value);
    void loadEqProfiles();
    void connectSlots(bool on);

    std::unique_ptr<Form> m_ui;
    cfg_mixer m_record;
    cfg_mixer m_defaults;
    bool m_ready = false;
    bool m_apply = false;
    QPointer<dj::audio::EffectConfig> m_effects;
};

} // namespace dj
