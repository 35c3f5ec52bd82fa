#include "platform/video/VideoCanvas.h"

#include "support/Gallery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

namespace {

// Frames whose every byte differs from its neighbours, so any pixel taken from elsewhere shows.
QImage noise(QSize size, unsigned seed)
{
    QImage image(size, QImage::Format_BGR888);
    unsigned state = seed;
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = uchar(state >> 24);
        }
    }
    return image;
}

// A smooth picture: red across, green down.
QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_BGR888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(255 * x / std::max(1, size.width() - 1), 255 * y / std::max(1, size.height() - 1), 90));
    return image;
}

} // namespace

// The compositor scales each frame straight to where it shows instead of drawing full-size
// canvases; what it shows must still be what placing, mixing and Qt's fast scaling of the whole
// mix gave: the frames' edges on the same pixels, solid colours mixed alike (rounding aside),
// a smooth picture within a few levels. The whole mix it reports is the plain path's, exactly.
TEST(VideoCompositor, ShowsWhatThePlainPathShows)
{
    quvara::video::VideoCompositor compositor;
    struct Case
    {
        QSize frame0;
        QSize frame1;
        double opacity0;
        QSize area;
    };
    const Case cases[] = {
        {{640, 480}, {1280, 720}, 0.25, {1280, 720}}, {{640, 480}, {1280, 720}, 0.25, {1277, 719}},
        {{1280, 720}, {640, 480}, 0.75, {333, 999}}, {{1920, 1080}, {2048, 720}, 0.5, {2560, 1440}},
        {{2048, 720}, {64, 48}, 0.1, {641, 361}},
        {{2048, 720}, {64, 48}, 0.1, {641, 361}}, // the same sizes again: the kept buffers
    };
    QImage shown;
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2 in %3x%4")
                         .arg(c.frame0.width())
                         .arg(c.frame0.height())
                         .arg(c.area.width())
                         .arg(c.area.height())
                         .toStdString());
        const auto plainShown = [&](const QImage& frame0, const QImage& frame1) {
            const QImage plain
                = VideoCanvas::mix(VideoCanvas::place(frame0), VideoCanvas::place(frame1), c.opacity0, 1.0 - c.opacity0);
            return plain.convertToFormat(QImage::Format_RGB32).scaled(c.area, Qt::KeepAspectRatio, Qt::FastTransformation);
        };
        const QImage frame0 = noise(c.frame0, seed++);
        const QImage frame1 = noise(c.frame1, seed++);
        compositor.compose(frame0, frame1, c.opacity0, 1.0 - c.opacity0);
        EXPECT_EQ(compositor.picture(),
            VideoCanvas::mix(VideoCanvas::place(frame0), VideoCanvas::place(frame1), c.opacity0, 1.0 - c.opacity0));
        // A single slot's frame, shown without a canvas.
        compositor.fit(frame0, c.area, shown);
        EXPECT_EQ(shown,
            frame0.convertToFormat(QImage::Format_RGB32).scaled(c.area, Qt::KeepAspectRatio, Qt::FastTransformation));

        const QImage red = solid(c.frame0, QColor(250, 10, 0));
        const QImage blue = solid(c.frame1, QColor(0, 20, 255));
        compositor.compose(red, blue, c.opacity0, 1.0 - c.opacity0);
        compositor.fitMix(c.area, shown);
        EXPECT_LE(quvara::test::largestChannelDifference(shown, plainShown(red, blue)), 1) << "solid colours";

        const QImage smooth0 = gradient(c.frame0);
        const QImage smooth1 = gradient(c.frame1).mirrored(true, false);
        compositor.compose(smooth0, smooth1, c.opacity0, 1.0 - c.opacity0);
        compositor.fitMix(c.area, shown);
        const int smooth = quvara::test::largestChannelDifference(shown, plainShown(smooth0, smooth1));
        std::printf("largest difference on smooth frames: %d levels (bound 12)\n", smooth);
        EXPECT_LE(smooth, 12);
    }
    compositor.fit(QImage(), {100, 100}, shown);
    EXPECT_TRUE(shown.isNull());
}
