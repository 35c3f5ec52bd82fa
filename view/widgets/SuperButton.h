#pragma once

// A push button showing the pointing hand while the pointer is over it.
#include <QPushButton>

class SuperButton : public QPushButton
{
public:
    explicit SuperButton(QWidget* parent);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
