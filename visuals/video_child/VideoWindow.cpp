#include "visuals/video_child/VideoWindow.h"

#include <QKeyEvent>

namespace dj::video {

VideoWindow::VideoWindow()
{
    setWindowTitle(QStringLiteral("Quvara Video"));
}

VideoWindow::~VideoWindow() = default;

void VideoWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    QMainWindow::mouseDoubleClickEvent(event);
    if (isFullScreen())
        showMaximized();
    else
        showFullScreen();
}

void VideoWindow::keyReleaseEvent(QKeyEvent* event)
{
    QMainWindow::keyReleaseEvent(event);
    if (event->key() == Qt::Key_F11) {
        if (isFullScreen())
            showMaximized();
        else
            showFullScreen();
    } else if (event->key() == Qt::Key_Escape) {
        if (isFullScreen())
            showMaximized();
        else
            hide();
    }
}

} // namespace dj::video
