#pragma once

#include <QSlider>

// A horizontal slider that carries a float value over its integer positions; a limited
// slider stays between two limit positions (the row's value handle between its minimum and
// maximum handles).
class CustomSlider : public QSlider
{
    Q_OBJECT
public:
    explicit CustomSlider(QWidget* parent = nullptr);

    float getValue() const { return m_value; }
    float minRangeValue() const { return m_rangeMin; }
    float maxRangeValue() const { return m_rangeMax; }
    void setLimited(bool on) { m_limited = on; }
    bool isLimited() const { return m_limited; }
    void setIntegerMode(bool on) { m_integer = on; }
    bool integerMode() const { return m_integer; }
    // `x` truncated to a slider position: held inside int's range, 0 for not a number (a
    // file's range can lie anywhere a float reaches).
    static int toPosition(double x);

signals:
    void floatValueChanged(float value);

public slots:
    void setNewValue(float value);
    void newValue(int position);
    void setFloatRange(float a, float b);
    void setLimit(float min, float max, float minFloat, float maxFloat);
    void sliderChange(QAbstractSlider::SliderChange change) override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_limited = false;
    bool m_integer = false;
    float m_value = 0.0f;
    float m_position = 0.0f;
    float m_rangeMin = 0.0f;
    float m_rangeMax = 99.0f;
    float m_lowerLimit = 0.0f;
    float m_upperLimit = 99.0f;
    float m_lowerLimitValue = 0.0f;
    float m_upperLimitValue = 0.0f;
    bool m_programmatic = false;
};
