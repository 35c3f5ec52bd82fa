#pragma once

#include <QFrame>
#include <QPointer>

class QDoubleSpinBox;
class QLabel;

// The value pop-up of the parameter rows: one for the application, floating above the held
// handle; a typed value goes to the handle on Return, Enter or a click outside, Escape
// leaves it.
class SinglePopUp : public QFrame
{
    Q_OBJECT
public:
    // The application's pop-up, made on first use as a child of `host` (the settings window,
    // else the row's window); moved to `host` when it is not there already.
    static SinglePopUp* instanceFor(QWidget* host);
    // The pop-up if it exists.
    static SinglePopUp* existing() { return _instance; }

    explicit SinglePopUp(QWidget* parent);
    ~SinglePopUp() override;

    void showPopUp(QWidget* target, const QString& role, float value, bool integer);
    void hidePopUp();
    void unchangedHidePopUp();

    QDoubleSpinBox* spinBox() const { return m_spin; }
    QLabel* label() const { return m_label; }
    QWidget* target() const { return m_target; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sendUpdate(float value);

public slots:
    void updateVal(float value);
    void updateCursor(float value, float minimum, float maximum);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QPointer<SinglePopUp> _instance;

    QDoubleSpinBox* m_spin = nullptr;
    QLabel* m_label = nullptr;
    float m_valueAtOpening = 0.0f;
    QPointer<QWidget> m_target;
};
