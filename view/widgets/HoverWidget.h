#pragma once

// A plain widget that reports the mouse entering and leaving it.
#include <QEvent>
#include <QWidget>

// Emits the hover signals of a widget that declares them, for an Enter or Leave event.
template<typename Widget> void reportHover(Widget* widget, const QEvent* event)
{
    if (event->type() == QEvent::Enter)
        emit widget->HoverEntered();
    else if (event->type() == QEvent::Leave)
        emit widget->HoverLeaved();
}

class HoverWidget : public QWidget
{
    Q_OBJECT

public:
    HoverWidget() = default;
    explicit HoverWidget(QWidget* parent);

signals:
    void HoverEntered();
    void HoverLeaved();

protected:
    bool event(QEvent* event) override;
};
