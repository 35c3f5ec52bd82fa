#pragma once

// The credits window over the about page: a banner with the version and the licence link, the
// credits rolling slowly upwards, and a footer line. It keeps itself centred on the about
// page while shown; a mouse release inside hides it.
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QTimer>

class QTextEdit;

class Credits : public QMainWindow
{
    Q_OBJECT

public:
    // One roll step per this many 1 ms ticks.
    static constexpr int kTicksPerStep = 51;

    Credits(QWidget* parent, const QString& version);
    ~Credits() override;

    // Runs the given number of 1 ms ticks at once (the timer runs coarser and catches up).
    void advanceTicks(int ticks);
    int rollOffset() const { return m_rollOffset; }
    bool isRolling() const { return m_timer.isActive(); }
    QTextEdit* creditsText() const { return m_text; }
    QPoint anchor() const { return m_anchor; }
    // One timer delivery: re-centres, then the ticks elapsed since the last one.
    void onTimer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPoint parentCentre() const;
    // Centres the window on the about page when the page moved (always when forced).
    void follow(bool force = false);
    void tick();

    QPoint m_anchor;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickMs = 0;
    QTextEdit* m_text = nullptr;
    int m_tickCounter = 0;
    int m_rollOffset = 0;
    QColor m_shadowColour;
    QImage m_shadow;
};
