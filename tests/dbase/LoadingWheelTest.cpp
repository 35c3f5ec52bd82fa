// The busy wheel's place over its parent and its animation, rendered offscreen.
#include "core/global_settings.h"
#include "dbase/LoadingWheel.h"

#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QImage render(LoadingWheel& wheel)
{
    QImage image(wheel.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    wheel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(LoadingWheelTest, SitsAboveTheCentreAndTurnsOnceIn12Paints)
{
    dj::global_settings.alternatePalette = false;
    dj::global_settings.lightTheme = false;
    QWidget parent;
    parent.setGeometry(0, 0, 800, 600);
    parent.show();
    LoadingWheel wheel(&parent);
    QThread::msleep(25);
    wheel.updateTime();
    EXPECT_EQ(wheel.size(), QSize(100, 100));
    // The first call places the wheel by its size before the call; the next one centres it.
    QThread::msleep(25);
    wheel.updateTime();
    const QPoint centre = wheel.geometry().center();
    EXPECT_NEAR(centre.x(), parent.geometry().center().x(), 1);
    EXPECT_NEAR(centre.y(), parent.geometry().center().y() - 25, 1);
    const QSize before = wheel.size();
    wheel.updateTime();
    EXPECT_EQ(wheel.size(), before) << "a second call within 20 ms does nothing";

    const QImage first = render(wheel);
    // The top spoke: 49 to 18 pixels above the centre (49, 49).
    const QColor top = first.pixelColor(49, 49 - 30);
    EXPECT_EQ(top.name(), "#00a4ff");
    EXPECT_EQ(top.alpha(), 255);
    QImage again;
    for (int i = 0; i < 12; ++i)
        again = render(wheel);
    EXPECT_EQ(again, first);
}

} // namespace
