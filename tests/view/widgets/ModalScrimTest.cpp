/*
 * Renders a scrim into an image at pixel ratios 1 and 2 and samples one point beside the popup and
 * one inside it.
 */
#include "view/widgets/ModalScrim.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

// The scrim darkens the host at alpha 160 and leaves the popup's own pixels alone.
TEST(ModalScrimTest, RendersBlackAtAlpha160OverTheHost)
{
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QWidget host;
        host.resize(120, 80);
        host.setAutoFillBackground(true);
        host.setStyleSheet("background: #ffffff;");
        auto* popup = new QWidget;
        popup->setAutoFillBackground(true);
        popup->setStyleSheet("background: #ff0000;");
        popup->resize(40, 20);
        auto* scrim = new ModalScrim(&host, popup);
        scrim->show();
        host.show();

        QImage image(QSize(120, 80) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        // Only the scrim and its children are rendered, not the host, so the white the image was
        // filled with plays the part of the host underneath.
        scrim->render(&image, {}, {}, QWidget::DrawChildren);

        // White under black at 160/255: 255 * (1 - 160/255) = 95.
        const QColor dimmed = image.pixelColor(QPoint(2, 2) * ratio);
        EXPECT_NEAR(95, dimmed.red(), 1);
        EXPECT_NEAR(95, dimmed.green(), 1);
        // (120 - 40) / 2 = 40 and (80 - 20) / 2 = 30. The popup therefore covers (60, 40), sampled
        // next, but not (2, 2).
        EXPECT_EQ(QPoint(40, 30), popup->pos());
        const QColor inside = image.pixelColor(QPoint(60, 40) * ratio);
        EXPECT_EQ(255, inside.red());
        EXPECT_EQ(0, inside.green());
    }
}
