/*
 * Sends synthetic mouse, key and touch input to a curve editor and checks the point list it holds
 * afterwards. Points go in as fractions from 0 to 1 on both axes, are edited with y scaled to the
 * span from min to max, and come back as fractions through pointsSaved. Pixel positions come from
 * the renderer's own valueToGrafic, so they depend on the fixed size Editor gives it and on the
 * dialog having been shown first.
 */
#include "settings/effects/IntermediatePointsWidget.h"

#include <QDoubleSpinBox>
#include <QPointingDevice>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// An editor over the span 0 to 1000 whose curve area is 500 × 500 px (margin 15).
struct Editor
{
    // Owns the window; r is borrowed from it and is not deleted here.
    std::unique_ptr<IntermediatePointsWidget> dialog;
    PathStrokeRenderer* r;

    explicit Editor(const QList<QPointF>& points, float min = 0, float max = 1000)
    {
        dialog = std::make_unique<IntermediatePointsWidget>(nullptr, points, min, max);
        r = dialog->renderer();
        // 500 px plus a 15 px margin on each side. Over a span of 1000 one pixel is 0.002 in x and
        // 2 in value, which is where the tolerances of the checks below come from.
        r->setFixedSize(530, 530);
        dialog->show();
        QTest::qWait(1);
    }
    // x is a fraction from 0 to 1, value is in units of the span. Rounding to a whole pixel loses
    // up to half a pixel on each axis.
    QPoint at(double x, double value) const { return r->valueToGrafic(QPointF(x, value)).toPoint(); }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(r, Qt::LeftButton, {}, from);
        QTest::mouseMove(r, to);
        QTest::mouseRelease(r, Qt::LeftButton, {}, to);
    }
    QList<QPointF> values() const { return r->getValuePoints(); }
};

} // namespace

TEST(IntermediatePointsWidget, ClicksAddPointsButNeverOnATakenX)
{
    Editor e({{0, 0}, {0.5, 0.5}, {1, 1}});
    // The click is 400 units (200 px) away from the point at 0.5, so it is the shared x that
    // refuses it, not a hit on the point.
    QTest::mouseClick(e.r, Qt::LeftButton, {}, e.at(0.5, 900));
    EXPECT_EQ(e.values().size(), 3);
    QTest::mouseClick(e.r, Qt::LeftButton, {}, e.at(0.25, 900));
    ASSERT_EQ(e.values().size(), 4);
    EXPECT_NEAR(e.values()[1].x(), 0.25, 0.002);
    EXPECT_NEAR(e.values()[1].y(), 900, 2);
    // A right click deletes an inner point, never an end.
    QTest::mouseClick(e.r, Qt::RightButton, {}, e.at(0.25, 900));
    EXPECT_EQ(e.values().size(), 3);
    QTest::mouseClick(e.r, Qt::RightButton, {}, e.at(0, 0));
    EXPECT_EQ(e.values().size(), 3);
}

TEST(IntermediatePointsWidget, DragRules)
{
    Editor e({{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {1, 1}});
    // Onto another point's x: refused.
    e.drag(e.at(0.25, 250), e.at(0.5, 100));
    EXPECT_EQ(e.values()[1], QPointF(0.25, 250));
    // Past a neighbour: re-sorted, and the same point goes on moving.
    QTest::mousePress(e.r, Qt::LeftButton, {}, e.at(0.25, 250));
    // Passing 0.5 moves the dragged point from index 1 to index 2. The next move comes without a
    // new press, so it fails if the drag holds on to the old index.
    QTest::mouseMove(e.r, e.at(0.75, 300));
    EXPECT_NEAR(e.values()[2].x(), 0.75, 0.002);
    EXPECT_EQ(e.values()[1], QPointF(0.5, 500));
    QTest::mouseMove(e.r, e.at(0.8, 600));
    QTest::mouseRelease(e.r, Qt::LeftButton, {}, e.at(0.8, 600));
    EXPECT_NEAR(e.values()[2].x(), 0.8, 0.002);
    EXPECT_NEAR(e.values()[2].y(), 600, 2);
    ASSERT_EQ(e.values().size(), 4);
    // Ends move only vertically.
    e.drag(e.at(1, 1000), e.at(0.6, 400));
    EXPECT_EQ(e.values().last().x(), 1.0);
    EXPECT_NEAR(e.values().last().y(), 400, 2);
}

TEST(IntermediatePointsWidget, ShortMovesAreClicksAndOpenTheFineAdjustWindow)
{
    Editor e({{0, 0}, {0.5, 0.5}, {1, 1}});
    const QPoint p = e.at(0.5, 500);
    e.drag(p, p + QPoint(6, 4)); // Manhattan 10: a click
    // Taken as a drag, the 6 and 4 px would have shifted the point by 0.012 in x and 8 in value.
    EXPECT_EQ(e.values()[1], QPointF(0.5, 500));
    FineAdjustWindow* fine = e.r->fineAdjustWindow();
    ASSERT_TRUE(fine->isVisible());
    // A hundredth of the span: 1000 / 100 here, and 90 / 100 = 0.9 for the span from -96 to -6
    // below.
    EXPECT_DOUBLE_EQ(fine->valueSpinBox()->singleStep(), 10.0);
    fine->valueSpinBox()->setValue(750);
    EXPECT_EQ(e.values()[1], QPointF(0.5, 750));
    QTest::keyClick(fine->valueSpinBox(), Qt::Key_Escape);
    EXPECT_FALSE(fine->isVisible());
    e.drag(p + QPoint(0, -250), p + QPoint(0, -250) + QPoint(6, 5)); // 11: a drag, no point added
    EXPECT_FALSE(fine->isVisible());
    EXPECT_EQ(e.values().size(), 3);

    QSignalSpy saved(e.dialog.get(), &IntermediatePointsWidget::pointsSaved);
    // A press without a release is enough to save.
    QTest::mousePress(e.dialog->okButton(), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 1);
    const auto points = saved.at(0).at(0).value<QList<QPointF>>();
    // 750 on the span from 0 to 1000 is saved as the fraction 0.75.
    EXPECT_EQ(points[1], QPointF(0.5, 0.75));
}

TEST(IntermediatePointsWidget, SpansNegativeAndEmpty)
{
    {
        Editor e({{0, 0}, {0.5, 0.5}, {1, 1}}, -96, -6);
        // -51 is the middle of the span (-96 + 0.5 × 90), so the click lands on the existing
        // point.
        QTest::mouseClick(e.r, Qt::LeftButton, {}, e.at(0.5, -51));
        EXPECT_NEAR(e.r->fineAdjustWindow()->valueSpinBox()->singleStep(), 0.9, 1e-9);
        // The first point's position cannot change in the window.
        QTest::keyClick(e.r->fineAdjustWindow()->valueSpinBox(), Qt::Key_Return);
        QTest::mouseClick(e.r, Qt::LeftButton, {}, e.at(0, -96));
        EXPECT_EQ(e.r->fineAdjustWindow()->positionSpinBox()->minimum(),
            e.r->fineAdjustWindow()->positionSpinBox()->maximum());
    }
    {
        // Of five points the NaN one goes, then {0, 0.7} because {0, 0} came earlier, which leaves
        // x = 0, 0.5 and 1.
        Editor e({{1, 1}, {0.5, std::numeric_limits<double>::quiet_NaN()}, {0, 0}, {0.5, 0.2}, {0, 0.7}}, 7, 7);
        EXPECT_EQ(e.values().size(), 3); // sorted, NaN dropped, the first of equal x kept
        for (const QPointF& p : e.r->pixelPoints())
            EXPECT_DOUBLE_EQ(p.y(), 15 + 250.0);
        // With min equal to max a vertical drag has no other value to reach, so the point stays at
        // 7.
        e.drag(e.at(0.5, 7), e.at(0.5, 7) + QPoint(0, -100));
        EXPECT_EQ(e.values()[1].y(), 7.0);
        QSignalSpy saved(e.dialog.get(), &IntermediatePointsWidget::pointsSaved);
        QTest::mousePress(e.dialog->okButton(), Qt::LeftButton);
        // An empty span cannot be divided by, so every y is saved as 0, even that of the point
        // that came in as {1, 1}.
        for (const QPointF& p : saved.at(0).at(0).value<QList<QPointF>>())
            EXPECT_EQ(p.y(), 0.0);
    }
}

TEST(IntermediatePointsWidget, TouchMovesTheNearestPoint)
{
    Editor e({{0, 0}, {0.5, 0.5}, {1, 1}});
    static QPointingDevice* screen = QTest::createTouchDevice();
    // Each temporary sequence sends its event when it is destroyed at the end of the statement.
    // The finger lands 50 px from the end point (40 across, 30 down) and still takes hold of it.
    QTest::touchEvent(e.r, screen).press(0, e.at(1, 1000) + QPoint(-40, 30));
    QTest::touchEvent(e.r, screen).move(0, e.at(0.7, 200));
    QTest::touchEvent(e.r, screen).release(0, e.at(0.7, 200));
    EXPECT_EQ(e.values().last().x(), 1.0);
    EXPECT_NEAR(e.values().last().y(), 200, 2);
    EXPECT_EQ(e.values().size(), 3);
}

TEST(IntermediatePointsWidget, RenderFivePointsWithTheFineAdjustWindow)
{
    Editor e({{0, 0}, {0.2, 0.6}, {0.45, 0.3}, {0.7, 0.8}, {1, 1}});
    QTest::mouseClick(e.r, Qt::LeftButton, {}, e.at(0.45, 300));
    ASSERT_TRUE(e.r->fineAdjustWindow()->isVisible());
    const QImage image = e.dialog->grab().toImage();
    // The curve is drawn in dark green between the points.
    const QPoint mid = e.at(0.575, 550);
    // The point is in the renderer's coordinates; adding its position in the parent gives the
    // pixel in the grabbed image. It lies halfway between {0.45, 300} and {0.7, 800}.
    const QColor c = image.pixelColor(mid + e.r->pos());
    EXPECT_GT(c.green(), c.red() + 40) << c.name().toStdString();
}
