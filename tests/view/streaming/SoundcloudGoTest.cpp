/*
 * Checks the Go+ upsell panel, which stays hidden until the shared SoundcloudStreaming instance
 * emits showUpsell and then covers its parent window. The first test follows the panel through
 * showing, a resize of the parent and closing, which hides it and emits refreshGo once. The second
 * paints parent and panel into one image per theme and compares grey levels, both at a corner
 * pixel and over the whole picture.
 */
#include "view/streaming/SoundcloudGo.h"

#include "services/streaming/SoundcloudStreaming.h"
#include "support/Gallery.h"
#include "view/streaming/StreamingStyle.h"
#include "view/widgets/SvgButton.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using dj::view::SoundcloudGo;

namespace {

class SoundcloudGoTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The window goes before the shared instance whose signal opens the panel.
        window.reset();
        dj::streaming::SoundcloudStreaming::releaseInstance();
    }
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

TEST_F(SoundcloudGoTest, UpsellShowsOverTheWindowAndClosingAsksForARefreshOnce)
{
    window->resize(1280, 800);
    window->show();
    auto* panel = new SoundcloudGo(window.get());
    QSignalSpy refresh(panel, &SoundcloudGo::refreshGo);
    EXPECT_FALSE(panel->isVisible());
    emit dj::streaming::SoundcloudStreaming::getInstance()->showUpsell();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->upsellPage()->isVisible());
    EXPECT_EQ(panel->size(), window->size());
    const QPoint centre = panel->content()->geometry().center();
    // QRect::center works with inclusive edges: a width of 1280 runs from 0 to 1279, so the centre
    // is 1279 / 2 = 639. The tolerance of 1 absorbs rounding.
    EXPECT_NEAR(centre.x(), (1280 - 1) / 2, 1);
    EXPECT_NEAR(centre.y(), (800 - 1) / 2, 1);

    window->resize(1600, 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->size(), QSize(1600, 1000));
    EXPECT_NEAR(panel->content()->geometry().center().x(), (1600 - 1) / 2, 1);
    EXPECT_NEAR(panel->content()->geometry().center().y(), (1000 - 1) / 2, 1);

    auto* close = panel->findChild<SvgButton*>("closeButton");
    ASSERT_TRUE(close);
    // Emitting the signal directly tests the panel's reaction without depending on mouse handling.
    emit close->clicked();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(refresh.size(), 1);
}

TEST_F(SoundcloudGoTest, UpsellOverAWindowSizedParentRendersInBothThemes)
{
    // The panel is a translucent window of its own over the main window: the render paints a
    // stand-in main window and then the panel over it.
    double grey[2] = {};
    for (bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        const QString theme = light ? "light" : "dark";
        auto parent = std::make_unique<QWidget>();
        parent->setStyleSheet(dj::view::streamingStyleSheet(QStringLiteral("background: #262626;"), false));
        parent->resize(1280, 800);
        parent->show();
        auto* panel = new SoundcloudGo(parent.get());
        emit dj::streaming::SoundcloudStreaming::getInstance()->showUpsell();
        ASSERT_TRUE(panel->isVisible());
        ASSERT_EQ(panel->size(), parent->size());

        QImage image(parent->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and the panel is blended over what is already there,
        // so the image is cleared first.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        parent->render(&painter);
        panel->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren); // its background stays see-through
        painter.end();
        quvara::test::saveToGallery(image, "soundcloud_go_upsell_" + theme);
        grey[light] = quvara::test::meanGreyLevel(image);
        // The veil dims (dark) or lightens (light) the window around the 800 x 600 page.
        const QRgb corner = image.pixel(20, 20);
        // Centred in 1280 x 800, the page covers x 240 to 1039 and y 100 to 699, so (20, 20) shows
        // the veil alone. The parent's grab leaves out the panel, which is a separate window, and
        // gives the same pixel without the veil.
        const QRgb bare = parent->grab().toImage().pixel(20, 20);
        if (light)
            EXPECT_GT(qGray(corner), qGray(bare)) << "light veil";
        else
            EXPECT_LT(qGray(corner), qGray(bare)) << "dark veil";
    }
    dj::global_settings.lightTheme = false;
    std::cout << "upsell mean grey dark " << grey[0] << " light " << grey[1] << " (> dark)\n";
    EXPECT_GT(grey[1], grey[0]);
}

} // namespace
