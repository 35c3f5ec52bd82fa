#pragma once

// The busy wheel: twelve spokes whose brightness travels round, floating over the centre
// of its parent while a list loads or a playlist is written. Its owner shows and hides it
// and drives it from its own refresh through updateTime().
#include <QWidget>

class LoadingWheel : public QWidget
{
public:
    explicit LoadingWheel(QWidget* parent);
    ~LoadingWheel() override;

    // Resizes, places and repaints the wheel, at most about every 21 ms.
    void updateTime();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_step = 0;
    qint64 m_lastUpdate = 0;
};
