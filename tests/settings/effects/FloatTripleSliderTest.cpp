/*
 * Drives a row with minimum, maximum and value handles inside a shown window, and checks both what
 * it reports and where the handles settle. RowFixture gathers the row's change signals into a
 * list, and its drag and release helpers imitate a held handle. A test fills the row with
 * setValues, moves handles or types in the pop-up, then reads the last report or the handle
 * itself. The later tests feed ranges that are empty, reversed, NaN or near int's limits, and end
 * with the curve button.
 */
#include "settings/effects/FloatTripleSlider.h"

#include "settings/effects/CustomSlider.h"
#include "settings/effects/IntermediatePointsWidget.h"
#include "settings/effects/SinglePopUp.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One emission of signalChangeValue, with its arguments in signal order.
struct Report
{
    float value, min, max;
    // A bit set of ValueChanged, MinimumChanged and MaximumChanged, telling which of the three the
    // report is about.
    int flags;
    QList<QPointF> points;
};

// A row in a shown window, its reports collected.
struct RowFixture
{
    // Parent of the row, which it deletes in its own destructor; the raw pointer below therefore
    // needs no delete.
    QWidget window;
    FloatTripleSlider* row;
    QList<Report> reports;

    RowFixture()
    {
        window.resize(500, 200);
        window.setStyleSheet(FloatTripleSlider::rowStyleSheet()); // as a pane does
        row = new FloatTripleSlider(&window);
        // Leaves the top left corner of the window free, so a press at (5, 5) lands outside the
        // row.
        row->setGeometry(20, 100, 442, 26);
        QObject::connect(row, &FloatTripleSlider::signalChangeValue, row,
            [this](float v, float lo, float hi, int f, QList<QPointF> p) {
                reports.append({v, lo, hi, f, p});
            });
        window.show();
    }
    // A handle held down and moved to an integer position, as a drag does.
    static void drag(CustomSlider* s, int position)
    {
        // Down comes first because a Qt slider emits sliderMoved only while it is held. Positions
        // are integers: on a range of 0 to 100, position 6000 is the value 60.
        s->setSliderDown(true);
        s->setSliderPosition(position);
    }
    static void release(CustomSlider* s) { s->setSliderDown(false); }
};

} // namespace

TEST(FloatTripleSlider, IntegerModeRoundsHalfUpAndThePopUpShowsNoDecimals)
{
    struct Case
    {
        float in, out;
    };
    // Halves go up, not away from zero, so -2.5 gives -2 while -2.6 gives -3. The last case lies
    // beyond the range and ends at its maximum, 10.
    const Case cases[] = {{2.6f, 3.0f}, {-2.5f, -2.0f}, {2.4f, 2.0f}, {-2.6f, -3.0f}, {99.0f, 10.0f}};
    RowFixture f;
    f.row->returnInt(true);
    f.row->setValues(-10, 10, -10, 10, 0, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The maximum handle is used because the minimum sits at -10, the bottom of the range, so
        // no case makes the two cross.
        f.row->maxSlider()->setNewValue(c.in);
        EXPECT_EQ(f.row->maxSlider()->getValue(), c.out);
    }
    RowFixture::drag(f.row->valueSlider(), 4);
    ASSERT_TRUE(f.row->popUp()->isVisible());
    EXPECT_EQ(f.row->popUp()->spinBox()->decimals(), 0);
    RowFixture::release(f.row->valueSlider());
}

TEST(FloatTripleSlider, FirstFillReportsNothingAndTheNextReportCarriesTheEdgeBits)
{
    RowFixture f;
    // The arguments are range minimum, range maximum, minimum, maximum, value and curve points.
    f.row->setValues(0, 100, 10, 90, 50, {});
    EXPECT_TRUE(f.reports.isEmpty());
    RowFixture::drag(f.row->valueSlider(), 6000);
    ASSERT_EQ(f.reports.size(), 1);
    EXPECT_FLOAT_EQ(f.reports[0].value, 60.0f);
    // Only the value handle moved, yet the edges are flagged too: the silent first fill left them
    // unreported. The next drag carries ValueChanged alone.
    EXPECT_EQ(f.reports[0].flags,
        FloatTripleSlider::ValueChanged | FloatTripleSlider::MinimumChanged | FloatTripleSlider::MaximumChanged);
    RowFixture::drag(f.row->valueSlider(), 7000);
    EXPECT_EQ(f.reports.last().flags, FloatTripleSlider::ValueChanged);
    RowFixture::release(f.row->valueSlider());
    // A later fill reports like a user change.
    const qsizetype before = f.reports.size();
    // A fill may send more than one report, so the minimum's bit is looked for in all those added
    // since the count was taken, while the last one must hold the final values.
    f.row->setValues(0, 100, 20, 90, 70, {});
    bool minimumReported = false;
    for (qsizetype i = before; i < f.reports.size(); ++i)
        minimumReported = minimumReported || (f.reports[i].flags & FloatTripleSlider::MinimumChanged);
    EXPECT_TRUE(minimumReported);
    EXPECT_FLOAT_EQ(f.reports.last().value, 70.0f);
    EXPECT_FLOAT_EQ(f.reports.last().min, 20.0f);
}

TEST(FloatTripleSlider, ValueHandleAgainstTheMinimumReportsExactlyTheMinimum)
{
    RowFixture f;
    f.row->setValues(0, 1, 0.333333f, 0.9f, 0.5f, {});
    // Position 0 stands for 0, below the minimum, so the handle is held at the minimum.
    RowFixture::drag(f.row->valueSlider(), 0);
    ASSERT_FALSE(f.reports.isEmpty());
    // Compared exactly on purpose: a value worked back from an integer position could differ from
    // 0.333333 in its last digits.
    EXPECT_EQ(f.reports.last().value, 0.333333f);
    EXPECT_EQ(f.row->valueSlider()->getValue(), 0.333333f);
    RowFixture::release(f.row->valueSlider());
}

TEST(FloatTripleSlider, MinimumPastMaximumPaintsTheReversedBandAndKeepsTheValueBetween)
{
    RowFixture f;
    f.row->setValues(0, 100, 20, 60, 40, {});
    // Takes the minimum from 20 to 80, past the maximum at 60. The value was 40 and has to move
    // into the reversed span of 60 to 80.
    RowFixture::drag(f.row->minSlider(), 8000);
    RowFixture::release(f.row->minSlider());
    ASSERT_FALSE(f.reports.isEmpty());
    const Report& r = f.reports.last();
    EXPECT_FLOAT_EQ(r.min, 80.0f);
    EXPECT_GE(r.value, 60.0f);
    EXPECT_LE(r.value, 80.0f);
    const QImage image = f.row->grab().toImage();
    // Between the handles (60 % to 80 % of the width) the band is the reversed green.
    const QColor band = image.pixelColor(int(image.width() * 0.7), image.height() - 1);
    EXPECT_EQ(band.name(), QStringLiteral("#8ee5b7")) << band.name().toStdString();
    // At 30 % the pixel lay inside the old 20 to 60 band, so this also shows that the band has
    // moved.
    const QColor outside = image.pixelColor(int(image.width() * 0.3), image.height() - 1);
    EXPECT_EQ(outside.name(), QStringLiteral("#595959"));
}

TEST(FloatTripleSlider, PopUpCommitsClampsAndLeaves)
{
    RowFixture f;
    f.row->setValues(0, 100, 20, 60, 40, {});
    RowFixture::drag(f.row->valueSlider(), 5000);
    SinglePopUp* popUp = f.row->popUp();
    ASSERT_TRUE(popUp->isVisible());
    EXPECT_EQ(popUp->label()->text(), QStringLiteral("Center"));
    // A click inside keeps it open.
    QTest::mouseClick(popUp->spinBox(), Qt::LeftButton);
    EXPECT_TRUE(popUp->isVisible());
    // A typed value beyond the span goes to its nearer end.
    popUp->spinBox()->setValue(75);
    QTest::keyClick(popUp->spinBox(), Qt::Key_Return);
    EXPECT_FALSE(popUp->isVisible());
    // 75 was typed but the span is 20 to 60, so Return commits 60.
    EXPECT_FLOAT_EQ(f.reports.last().value, 60.0f);
    EXPECT_FLOAT_EQ(f.row->valueSlider()->getValue(), 60.0f);
    // Escape leaves the handle where it was.
    RowFixture::drag(f.row->valueSlider(), 3000);
    // Counted after the drag, whose own report must not be mistaken for one sent by Escape.
    const int reports = int(f.reports.size());
    f.row->popUp()->spinBox()->setValue(55);
    QTest::keyClick(f.row->popUp()->spinBox(), Qt::Key_Escape);
    EXPECT_FALSE(f.row->popUp()->isVisible());
    EXPECT_EQ(f.reports.size(), reports);
    EXPECT_FLOAT_EQ(f.row->valueSlider()->getValue(), 30.0f);
    RowFixture::release(f.row->valueSlider());
    // A press outside commits.
    RowFixture::drag(f.row->maxSlider(), 9000);
    ASSERT_TRUE(f.row->popUp()->isVisible());
    f.row->popUp()->spinBox()->setValue(70);
    // Letting go of the handle does not close the pop-up; the typed 70 is committed by the press
    // that follows, replacing the dragged 90.
    RowFixture::release(f.row->maxSlider());
    QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FLOAT_EQ(f.row->maxSlider()->getValue(), 70.0f);
}

TEST(FloatTripleSlider, BadFillsStayInsideTheRange)
{
    RowFixture f;
    // A range of zero width: whatever the position, the only value it can give is 5.
    f.row->setValues(5, 5, 5, 5, 5, {});
    RowFixture::drag(f.row->valueSlider(), 7000);
    EXPECT_EQ(f.row->valueSlider()->getValue(), 5.0f);
    RowFixture::release(f.row->valueSlider());
    f.row->setValues(0, 10, 2, 8, std::numeric_limits<float>::quiet_NaN(), {});
    EXPECT_FLOAT_EQ(f.row->valueSlider()->getValue(), 2.0f); // NaN is the range minimum, then clamped
    // The range ends arrive reversed and are put in order, and the limits -50 and 50 are then cut
    // to 0 and 10.
    f.row->setValues(10, 0, -50, 50, 99, {});
    EXPECT_FLOAT_EQ(f.row->minSlider()->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(f.row->maxSlider()->getValue(), 10.0f);
}

// Rows a damaged effects file can give, then handles moved as a pane's controls move them.
// Where the value handle cannot take the value its span asks for (whole steps on a span it
// cannot reach, a limit that lags a reversed span), the row once corrected the handle and the
// handle's answer back and forth until the stack ran out; near int's ends the positions also
// overflowed. Each row must settle with its value inside its range.
TEST(FloatTripleSlider, RowsADamagedFileCanGiveSettle)
{
    using Step = std::function<void(FloatTripleSlider*)>;
    // Each helper returns a step to be run later on a row. The steps capture by value because they
    // outlive the helper call that made them.
    const auto fill = [](float rangeMin, float rangeMax, float min, float max, float value) {
        return Step([=](FloatTripleSlider* row) { row->setValues(rangeMin, rangeMax, min, max, value, {}); });
    };
    const auto wholeSteps = [](bool on) { return Step([=](FloatTripleSlider* row) { row->returnInt(on); }); };
    // Handle 0 is the minimum, 1 the maximum and 2 the value; the position helper below uses the
    // same numbering.
    const auto handle = [](int which, float value) {
        return Step([=](FloatTripleSlider* row) {
            CustomSlider* handles[] = {row->minSlider(), row->maxSlider(), row->valueSlider()};
            handles[which]->setNewValue(value);
        });
    };
    // Sets the raw integer position, skipping the conversion from a float value, so int's largest
    // value can be given directly.
    const auto position = [](int which, int at) {
        return Step([=](FloatTripleSlider* row) {
            CustomSlider* handles[] = {row->minSlider(), row->maxSlider(), row->valueSlider()};
            handles[which]->setValue(at);
        });
    };
    const auto popUp = [](float value) { return Step([=](FloatTripleSlider* row) { row->showPopUpVal(value); }); };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    // The first case turns whole steps on only after a fill whose value lies below its minimum.
    // The second mixes reversed limits and a reversed range with handle moves. In the third,
    // 2147483647 as a float rounds up to 2147483648, one more than an int can hold.
    const Case cases[] = {
        {"a continuous row switched to whole steps, its value below its span",
            {fill(-94814.7578f, 9932.49219f, -12935.5156f, 0.5f, -33933.0391f), wholeSteps(true)}},
        {"whole steps, the maximum handle dragged below the minimum",
            {wholeSteps(true), fill(1, 200, 100000, -81532.2812f, -62747.957f), popUp(-1),
                fill(7763.35156f, 0, 37043.9062f, 0.1f, 75623.4844f), handle(2, 4202.27686f), handle(2, 3111.28589f),
                handle(1, 3236.0625f), popUp(-60379.7031f), handle(0, 5893.66211f), popUp(4), handle(0, 4050.7854f),
                popUp(4000), handle(1, 6952.26807f), handle(1, 805.808899f), handle(0, 5470.31885f),
                position(1, 4131)}},
        {"whole steps over all of int's range",
            {wholeSteps(true), fill(-2147483647.0f, 2147483647.0f, -1e9f, 1e9f, 0), handle(2, -1.84e9f),
                position(0, 2147483647), handle(1, 3e9f), wholeSteps(false), wholeSteps(true)}},
    };
    for (const Case& c : cases) {
        // A new row for each case, so no state carries over from the one before.
        RowFixture f;
        for (const Step& step : c.steps)
            step(f.row);
        const CustomSlider* value = f.row->valueSlider();
        // The value handle's limits may be reversed, so they are sorted before the check.
        const float low = std::min(value->minRangeValue(), value->maxRangeValue());
        const float high = std::max(value->minRangeValue(), value->maxRangeValue());
        EXPECT_GE(value->getValue(), low) << c.what;
        EXPECT_LE(value->getValue(), high) << c.what;
    }
}

TEST(FloatTripleSlider, CurveButtonWithoutPointsGivesTheStraightLineEvenWhenCancelled)
{
    RowFixture f;
    f.row->setValues(0, 1000, 0, 1000, 500, {});
    f.row->intervalsButton()->click();
    // The line is already in place once the button is clicked, before the editor is answered, and
    // it is in fractions from 0 to 1 rather than in the range's 0 to 1000.
    EXPECT_EQ(f.row->points(), (QList<QPointF> {{0, 0}, {1, 1}}));
    IntermediatePointsWidget* editor = nullptr;
    // Searches all of the application's widgets, so the editor is found whatever its parent is.
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* e = qobject_cast<IntermediatePointsWidget*>(w))
            editor = e;
    }
    ASSERT_NE(editor, nullptr);
    QTest::mousePress(editor->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(f.row->points(), (QList<QPointF> {{0, 0}, {1, 1}}));
}
