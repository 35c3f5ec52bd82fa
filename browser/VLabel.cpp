/*
 * Paints the button face into an image once per theme change and lets the icon show it, so no
 * paint event of its own is needed. The constructor and later theme changes share updateMode(),
 * which rebuilds the face from the stored text.
 */
#include "browser/VLabel.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace dj::view {

VLabel::VLabel(bool light, const QString& text, QWidget* parent)
    : HoverPushButton(parent)
    , m_text(text)
{
    updateMode(light);
}

void VLabel::updateMode(bool light)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    // Both fills are fully transparent; the light one keeps white colour bits.
    image.fill(light ? 0x00FFFFFFu : 0u);
    QLinearGradient gradient(0, 0, 0, image.height() - 1);
    if (light) {
        gradient.setColorAt(0.0, Qt::black);
        gradient.setColorAt(0.2, QColor(55, 55, 0));
        gradient.setColorAt(0.8, QColor(55, 55, 0));
        gradient.setColorAt(1.0, QColor(128, 128, 55));
    } else {
        gradient.setColorAt(0.0, Qt::white);
        gradient.setColorAt(0.2, QColor(200, 200, 255));
        gradient.setColorAt(0.8, QColor(200, 200, 255));
        gradient.setColorAt(1.0, QColor(127, 127, 200));
    }
    {
        // The inner block ends the painter before m_face and the icon take the image.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(gradient);
        painter.save();
        // Origin at the bottom left, x running up and y to the right: the 15 by 60 image is drawn
        // on as 60 wide and 15 high.
        painter.translate(0, kHeight);
        painter.rotate(-90);
        painter.drawRoundedRect(QRectF(0.5, 0.5, image.height() - 1, image.width() - 1), 25, 25, Qt::RelativeSize);
        QFont font;
        font.setStyleStrategy(QFont::ForceOutline);
        painter.setFont(font);
        painter.setPen(QPen());
        painter.drawText(QRect(0, 0, kHeight, kWidth), Qt::AlignCenter, m_text);
        painter.restore();
    }
    m_face = image;
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    setIcon(icon);
    setIconSize(QSize(kWidth, kHeight));
    adjustSize();
}

} // namespace dj::view
