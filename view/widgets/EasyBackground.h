#pragma once

// A half-transparent black (white in the light theme) fill under a panel's content.
#include <QColor>
#include <QWidget>

class EasyBackground : public QWidget
{
    Q_OBJECT

public:
    explicit EasyBackground(QWidget* parent);
    void resetColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_light = false;
    QColor m_color;
};
