#pragma once

// A push button that reports the mouse entering and leaving it; the events still reach the
// button, so its own hover look stays.
#include <QPushButton>

class HoverPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit HoverPushButton(QWidget* parent = nullptr);

signals:
    void HoverEntered();
    void HoverLeaved();

protected:
    bool event(QEvent* event) override;
};
