#pragma once

// The video child's window ("Quvara Video"): F11 and a double click toggle full screen;
// Escape leaves full screen, or hides the window (which ends the child).
#include <QImage>
#include <QMainWindow>

namespace dj::video {

// The picture on black, centred. The child draws each frame straight into `shown()`, whose
// buffer stays the view's own, so no frame is copied on its way to the screen.
class VideoView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    QImage& shown() { return m_shown; }
    // A line drawn over the black where no picture stands (empty: none).
    void setMessage(const QString& message);
    const QString& message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_shown;
    QString m_message;
};

class VideoWindow : public QMainWindow
{
    Q_OBJECT

public:
    VideoWindow();
    ~VideoWindow() override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

} // namespace dj::video
