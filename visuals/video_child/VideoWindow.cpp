/*
 * Paints the child's picture and message, and turns keys and double clicks into window states. The
 * view only draws what the loop put into its image, and hiding the window is what makes
 * Video::run() return.
 */
#include "visuals/video_child/VideoWindow.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace dj::video {

void VideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_shown.isNull())
        painter.drawImage(QPoint((width() - m_shown.width()) / 2, (height() - m_shown.height()) / 2), m_shown);
    if (m_message.isEmpty())
        return;
    QFont font = painter.font();
    // A 24th of the height, held between 16 and 32 pixels: a height of 480 gives 20.
    font.setPixelSize(std::clamp(height() / 24, 16, 32));
    painter.setFont(font);
    painter.setPen(QColor(0xb3, 0xb3, 0xb3));
    painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, m_message);
}

void VideoView::setMessage(const QString& message)
{
    // The loop sets the message on each pass, so an unchanged text must not cost a repaint.
    if (message == m_message)
        return;
    m_message = message;
    update();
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
        // Full screen gives way to the maximized state, so it takes a second Escape to hide the
        // window.
        if (isFullScreen())
            showMaximized();
        else
            hide();
    }
}

} // namespace dj::video
