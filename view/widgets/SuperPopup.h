#pragma once

// The popup list of SuperBox: a frameless tool window without focus that follows the
// pointer itself, polling position and buttons every millisecond while it is shown. Presses
// and releases are taken from the mouse events as well: a quick click ends between two polls.
#include <QListWidget>
#include <QTimer>

class SuperPopup : public QListWidget
{
    Q_OBJECT

public:
    explicit SuperPopup(QWidget* box);

    // One poll step: exposed so tests can drive it with a given pointer and buttons.
    void poll(const QPoint& globalPos, Qt::MouseButtons buttons);
    bool isArmed() const { return m_armed; }
    bool isPressed() const { return m_pressed; }

signals:
    void hidePopup();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // While shown: a press anywhere else in the program closes the list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString baseSheet() const;
    void showPressed();
    // The row at `at` (viewport pixels) becomes the box's choice; the list closes.
    void choose(const QPoint& at);

    bool m_armed = false;
    bool m_pressed = false;
    QRect m_listRect;
    QTimer m_pollTimer;
    QString m_sheet;
};
