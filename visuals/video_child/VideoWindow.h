#pragma once

// The video child's window ("Quvara Video"): F11 and a double click toggle full screen;
// Escape leaves full screen, or hides the window (which ends the child).
#include <QMainWindow>

namespace dj::video {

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
