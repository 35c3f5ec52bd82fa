#include "platform/video/VideoCanvas.h"

#include <gtest/gtest.h>

using quvara::video::VideoCanvas;

namespace {

QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_BGR888);
    image.fill(colour);
    return image;
}

} // namespace

TEST(VideoCanvas, FramesArePlacedOnTheFullHdCanvas)
{
    struct Case
    {
        QSize frame;
        QRect covered; // where the frame lands
    };
    const Case cases[] = {
        {{640, 480}, {240, 0, 1440, 1080}},
        {{1280, 720}, {0, 0, 1920, 1080}},
        {{1440, 1080}, {240, 0, 1440, 1080}},
        {{2560, 1440}, {0, 0, 1920, 1080}},
        {{2048, 720}, {0, 0, 1920, 675}}, // wider than the canvas: scaled down, centred vertically
        {{3840, 400}, {0, 0, 1920, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2").arg(c.frame.width()).arg(c.frame.height()).toStdString());
        const QImage canvas = VideoCanvas::place(solid(c.frame, Qt::red));
        ASSERT_EQ(canvas.size(), QSize(1920, 1080));
        const int top = c.covered.height() == 1080 ? 0 : (1080 - c.covered.height()) / 2;
        const QRect area(c.covered.left(), top, c.covered.width(), c.covered.height());
        EXPECT_EQ(canvas.pixelColor(area.center()), QColor(Qt::red));
        EXPECT_EQ(canvas.pixelColor(area.left() + 2, area.top() + 2), QColor(Qt::red));
        if (area.left() > 0) {
            EXPECT_EQ(canvas.pixelColor(area.left() - 2, 540), QColor(Qt::black));
        }
        if (area.top() > 0) {
            EXPECT_EQ(canvas.pixelColor(960, area.top() - 2), QColor(Qt::black));
        }
    }
    // Grey or 16-bit frames come out as 8-bit BGR like any other.
    QImage grey(320, 180, QImage::Format_Grayscale16);
    grey.fill(QColor(128, 128, 128));
    EXPECT_EQ(VideoCanvas::place(grey).pixelColor(960, 540).red(), 128);
}

TEST(VideoCanvas, TheMixAddsTheWeakerSlotAtTwiceItsOpacity)
{
    const QImage red = solid({1920, 1080}, QColor(200, 0, 0));
    const QImage blue = solid({1920, 1080}, QColor(0, 0, 255));
    struct Case
    {
        double alpha;
        QColor expected;
    };
    const Case cases[] = {{0.25, QColor(100, 0, 255)}, {0.5, QColor(200, 0, 255)}, {0.0, QColor(0, 0, 255)},
        {1.0, QColor(200, 0, 0)}, {0.75, QColor(200, 0, 128)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        const QColor got = VideoCanvas::mix(red, blue, c.alpha, 1.0 - c.alpha).pixelColor(5, 5);
        EXPECT_NEAR(got.red(), c.expected.red(), 1);
        EXPECT_NEAR(got.blue(), c.expected.blue(), 1);
    }
    // Saturating, never wrapping.
    EXPECT_EQ(VideoCanvas::addWeighted(blue, blue, 1.0).pixelColor(0, 0).blue(), 255);
}
