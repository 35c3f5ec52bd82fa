#pragma once

// One effect unit of the main window's effects row: its logo, three effect slots, the
// dry/wet and macro columns and the buttons that assign the unit to decks and the master.
#include <QWidget>

namespace dj::view {

class button_view;
class textzone_view;

// One slot of a unit: effect name (a click selects the effect), first-parameter knob with
// its value, on/off button and the parameter's range slider.
class SingleEffectWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SingleEffectWidget(QWidget* parent);
    ~SingleEffectWidget() override;

    void setEffectNumber(int unit, int slot);
    int slot() const { return m_slot; }

protected:
    void paintEvent(QPaintEvent*) override { }

private:
    int m_slot = 0;
    button_view* m_title = nullptr;
    button_view* m_toggle = nullptr;
    textzone_view* m_value = nullptr;
    QWidget* m_knob = nullptr;
    QWidget* m_range = nullptr;
};

class EffectsWidget : public QWidget
{
    Q_OBJECT

public:
    EffectsWidget(QWidget* parent, int unit);
    ~EffectsWidget() override;

    int unit() const { return m_unit; }
    void updateMode();
    bool isLightLook() const { return m_light; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_unit;
    bool m_light = false;
};

} // namespace dj::view
