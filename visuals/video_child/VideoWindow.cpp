#include "visuals/video_child/VideoWindow.h"

#include <QKeyEvent>
#include <QPainter>

namespace dj::video {

void VideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_shown.isNull())
        painter.drawImage(QPoint((width() - m_shown.width()) / 2, (height() - m_shown.height()) / 2), m_shown);
}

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
