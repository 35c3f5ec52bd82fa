#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

class CustomSlider;
class QHBoxLayout;
class QPushButton;
class QSignalMapper;
class QVBoxLayout;
class SinglePopUp;

// The widget of one effect-parameter row: minimum, value and maximum handles over the full
// range, the green band between minimum and maximum, and the "I" button of the curve editor.
class FloatTripleSlider : public QWidget
{
    Q_OBJECT
public:
    // Bits of the change flags of signalChangeValue.
    enum ChangeFlag { ValueChanged = 1, MinimumChanged = 2, MaximumChanged = 4 };

    explicit FloatTripleSlider(QWidget* parent = nullptr);
    ~FloatTripleSlider() override;

    void setValues(float rangeMin, float rangeMax, float min, float max, float value, QList<QPointF> points);
    void returnInt(bool on);
    void enableMinMax(bool on);
    void showPopUpVal(float value);

    CustomSlider* minSlider() const { return m_minSlider; }
    CustomSlider* maxSlider() const { return m_maxSlider; }
    CustomSlider* valueSlider() const { return m_valSlider; }
    QPushButton* intervalsButton() const { return m_button; }
    QList<QPointF> points() const { return m_points; }
    float rowValue() const { return m_rowValue; }
    bool isSetUp() const { return m_setUp; }
    bool integerMode() const { return m_integer; }
    // The rows' handle sheet in the theme in force, for whatever holds rows (a pane sets it
    // after the effects sheet, whose button rule styles the "I" button).
    static const QString& rowStyleSheet();
    // The pop-up this row talks to, made on first use.
    SinglePopUp* popUp();

signals:
    void signalChangeValue(float value, float minimum, float maximum, int flags, QList<QPointF> points);
    void signalChangeThePopUp(float value, float minimum, float maximum);
    void updateValLimit(float minPosition, float maxPosition, float minValue, float maxValue);

public slots:
    void setPopUpMin(float value);
    void setPopUpMax(float value);
    void setPopUpVal(float value);
    void popUpOn(int which);
    void setCursorValue(float value);
    void setLimitCursorValue(float value);
    void showIntervalWindow();
    void intervalWindowResults(QList<QPointF> points);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setupUi();
    void edgeChanged(CustomSlider* slider, float value, float& last, int bit, const QString& role);
    void placePopUp(CustomSlider* slider, float value);
    void openPopUp(CustomSlider* slider, const QString& role, float value);
    bool anySliderDown() const;
    float clampToSpan(float value) const;
    void report(float value);
    QWidget* popUpHost() const;

    QHBoxLayout* m_horizontalLayout = nullptr;
    QVBoxLayout* m_verticalLayout = nullptr;
    CustomSlider* m_minSlider = nullptr;
    CustomSlider* m_maxSlider = nullptr;
    CustomSlider* m_valSlider = nullptr;
    QPushButton* m_button = nullptr;
    QSignalMapper* m_mapper = nullptr;
    QPointer<QWidget> m_settingsWindow;
    QString m_popUpRole;
    float m_rowValue = 0.0f;
    float m_minValue = 999999.0f;
    float m_maxValue = -999999.0f;
    QList<QPointF> m_points;
    int m_flags = 0;
    bool m_setUp = false;
    bool m_correctingValue = false;
    bool m_integer = false;
};
