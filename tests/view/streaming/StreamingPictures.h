#pragma once

// Pictures of our own for the streaming windows' tests.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

namespace quvara::test {

// An avatar: a disc with two bars, as PNG bytes like the service sends.
inline QByteArray avatarPng(QColor disc = QColor(0xf8, 0x7d, 0x00))
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(2, 2, 60, 60);
    painter.setBrush(QColor(0x19, 0x19, 0x19));
    painter.drawRoundedRect(18, 20, 8, 24, 3, 3);
    painter.drawRoundedRect(38, 20, 8, 24, 3, 3);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace quvara::test
