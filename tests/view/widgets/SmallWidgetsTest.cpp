// The small painted widgets: the drag zone that moves its window, the banner, the
// translucent cover over layouts, and the pointing-hand button.
#include "core/global_settings.h"
#include "view/widgets/Banner.h"
#include "view/widgets/SuperButton.h"
#include "view/widgets/TransparentOverlay.h"
#include "view/widgets/resizable_drag_zone.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace dj;
using namespace dj::view;

namespace {

// Sends a mouse event straight to the target. The local position is worked out at each call, so it
// stays right after an earlier event has moved the window.
void mouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPoint global)
{
    const QPointF local = target->mapFromGlobal(QPointF(global));
    // In Qt a move has no button of its own; the held button is given only in the set of pressed
    // buttons.
    QMouseEvent event(
        type, local, QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The top limit is static and so shared by every zone. It is fixed at 22 here to make the result
// independent of the screen, and reset afterwards.
class DragZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resizable_drag_zone::setTopLimit([](QWidget*) { return 22; });
        window.setGeometry(200, 200, 300, 200);
        zone = new resizable_drag_zone(&window);
        zone->setGeometry(0, 0, 300, 200);
    }
    void TearDown() override { resizable_drag_zone::setTopLimit(nullptr); }

    QWidget window;
    resizable_drag_zone* zone = nullptr;
};

TEST_F(DragZoneTest, LeftDragMovesTheWindowNoHigherThanTheLimit)
{
    const QPoint start = window.pos();
    mouse(zone, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(300, 300));
    mouse(zone, QEvent::MouseMove, Qt::LeftButton, QPoint(317, 289));
    // The window moves by the pointer's travel since the press: 317 - 300 = 17 and 289 - 300 =
    // -11.
    EXPECT_EQ(window.pos(), start + QPoint(17, -11));
    mouse(zone, QEvent::MouseMove, Qt::LeftButton, QPoint(317, -500));
    // The pointer is now 800 above the press, which would take the window from y 200 to -600; the
    // limit holds it at 22.
    EXPECT_EQ(window.pos().y(), 22);
    // A right press and release neither start nor end a drag.
    mouse(zone, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(317, -500));
    // Only releasing the left button ends the drag.
    EXPECT_TRUE(zone->isDragging());
    mouse(zone, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(317, -500));
    const QPoint rest = window.pos();
    mouse(zone, QEvent::MouseButtonPress, Qt::RightButton, QPoint(300, 300));
    mouse(zone, QEvent::MouseMove, Qt::RightButton, QPoint(400, 400));
    EXPECT_EQ(window.pos(), rest);
}

TEST_F(DragZoneTest, AWindowFillingTheScreenStays)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.setGeometry(screen);
    window.move(0, 0);
    // The check needs a window that covers the screen exactly from the origin, so it is skipped
    // where the platform puts the window or the screen elsewhere.
    if (window.pos() != QPoint(0, 0) || screen.topLeft() != QPoint(0, 0))
        GTEST_SKIP() << "the platform places the window elsewhere";
    mouse(zone, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(300, 300));
    mouse(zone, QEvent::MouseMove, Qt::LeftButton, QPoint(350, 350));
    // An ordinary window would have followed the pointer to (50, 50).
    EXPECT_EQ(window.pos(), QPoint(0, 0));
}

TEST(SuperButtonTest, PointingHandWhileHovered)
{
    SuperButton button(nullptr);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}

TEST(BannerTest, RenderIsSharpAtThePixelRatioAndInvertedInTheLightTheme)
{
    const qreal ratio = qGuiApp->devicePixelRatio();
    Banner banner(nullptr, 0, QStringLiteral(":/widgets-test/banner_300x100.svg"));
    // The image is held in device pixels, while the target rectangle stays in logical ones: at
    // ratio 2 the image is 600 x 200 and the rectangle still 300 x 100.
    EXPECT_EQ(banner.image().size(), QSize(int(300 * ratio), int(100 * ratio)));
    EXPECT_EQ(banner.targetRect(), QRect(0, 0, 300, 100));
    banner.resize(320, 110);
    for (bool light : {false, true}) {
        // Nothing tells the banner about the change, so the theme has to be looked up when it
        // paints.
        global_settings.lightTheme = light;
        const QImage shot = banner.grab().toImage();
        // The light colour is the dark one inverted: 255 - 0x10 = 0xef, 255 - 0x20 = 0xdf, 255 -
        // 0x30 = 0xcf.
        const QColor expected = light ? QColor(0xef, 0xdf, 0xcf) : QColor(0x10, 0x20, 0x30);
        EXPECT_EQ(shot.pixelColor(int(200 * ratio), int(50 * ratio)), expected) << light;
    }
    // The setting is global, so it is put back for the tests that follow.
    global_settings.lightTheme = false;
    Banner missing(nullptr, 0, QStringLiteral(":/widgets-test/none.svg"));
    // A resource that can't be loaded gives a null image and an empty rectangle, not a failure.
    EXPECT_TRUE(missing.image().isNull());
    EXPECT_TRUE(missing.targetRect().isEmpty());
}

// Two layouts sit side by side in a row, above a filler widget. The parent is held by value and
// owns the widgets and layouts, so the raw pointers stay valid for the whole test.
class OverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.resize(400, 300);
        auto* column = new QVBoxLayout(&parent);
        column->setContentsMargins(20, 20, 20, 20);
        auto* row = new QHBoxLayout;
        column->addLayout(row);
        left = new QVBoxLayout;
        right = new QVBoxLayout;
        leftWidget = new QWidget(&parent);
        leftWidget->setMinimumSize(50, 50);
        left->addWidget(leftWidget);
        auto* rightWidget = new QWidget(&parent);
        rightWidget->setMinimumSize(50, 50);
        right->addWidget(rightWidget);
        row->addLayout(left);
        row->addLayout(right);
        // The stretch factor makes this widget take the spare height below the row.
        column->addWidget(new QWidget(&parent), 1);
        // Created last and kept out of the layouts, so it lies above its siblings and sets its own
        // geometry.
        overlay = new TransparentOverlay(&parent);
        // Layouts get real geometry only once the parent is shown and its events are processed;
        // the tests compare against that geometry.
        parent.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override { global_settings.lightTheme = false; }

    QWidget parent;
    QVBoxLayout* left = nullptr;
    QVBoxLayout* right = nullptr;
    QWidget* leftWidget = nullptr;
    TransparentOverlay* overlay = nullptr;
};

TEST_F(OverlayTest, CoversTheLayoutsPlusMarginsAndFollowsThem)
{
    // With nothing covered, an empty rectangle at the origin is widened by the default margin of 5
    // on every side: -5, -5 and 10 x 10.
    EXPECT_EQ(overlay->geometry(), QRect(-5, -5, 10, 10));
    overlay->addCover(left);
    overlay->addCover(right);
    // Adding the same layout twice leaves the covered area as it was.
    overlay->addCover(right);
    const QRect both = left->geometry().united(right->geometry());
    EXPECT_EQ(overlay->geometry(), both.adjusted(-5, -5, 5, 5));
    overlay->setMargin(-3);
    // A negative margin becomes 0, and the geometry is updated within the same call.
    EXPECT_EQ(overlay->margins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(overlay->geometry(), both);

    // The parent grows: the overlay follows its layouts without waiting for a paint.
    parent.resize(600, 400);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->geometry(), left->geometry().united(right->geometry()));
    // Makes sure the layouts really moved or grew; otherwise the line above could pass with an
    // overlay that never followed.
    EXPECT_NE(overlay->geometry(), both);
}

TEST_F(OverlayTest, RenderTintsWithoutMovingAndFollowsTheTheme)
{
    overlay->addCover(left);
    overlay->setText(QStringLiteral("Choose a control to edit its mapping"));
    // Kept for comparison, because painting must not change the geometry.
    const QRect before = overlay->geometry();
    QImage backdrop(overlay->size() * qGuiApp->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    backdrop.setDevicePixelRatio(qGuiApp->devicePixelRatio());
    // The third pass goes back to dark, so a tint that changed only once would be caught.
    for (bool light : {false, true, false}) {
        global_settings.lightTheme = light;
        backdrop.fill(Qt::black);
        overlay->render(&backdrop, QPoint(), QRegion(), QWidget::RenderFlags());
        EXPECT_EQ(overlay->geometry(), before) << "painting moved the overlay";
        const QColor tint = overlay->brush().color();
        EXPECT_EQ(tint.alpha(), 50);
        // The tint is black in the light theme and white in the dark one, at the same alpha. Black
        // over the black backdrop can't be seen, so the painted pixel is checked only in the dark
        // theme.
        EXPECT_EQ(tint.red(), light ? 0 : 255) << light;
        // White at alpha 50 over black: 50.
        if (!light) {
            EXPECT_NEAR(qRed(backdrop.pixel(1, 1)), 50, 1);
        }
    }
}

} // namespace
