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
#include <gtest/gtest.h>

namespace {

struct Report
{
    float value, min, max;
    int flags;
    QList<QPointF> points;
};

// A row in a shown window, its reports collected.
struct RowFixture
{
    QWidget window;
    FloatTripleSlider* row;
    QList<Report> reports;

    RowFixture()
    {
        window.resize(500, 200);
        window.setStyleSheet(FloatTripleSlider::rowStyleSheet()); // as a pane does
        row = new FloatTripleSlider(&window);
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
    const Case cases[] = {{2.6f, 3.0f}, {-2.5f, -2.0f}, {2.4f, 2.0f}, {-2.6f, -3.0f}, {99.0f, 10.0f}};
    RowFixture f;
    f.row->returnInt(true);
    f.row->setValues(-10, 10, -10, 10, 0, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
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
    f.row->setValues(0, 100, 10, 90, 50, {});
    EXPECT_TRUE(f.reports.isEmpty());
    RowFixture::drag(f.row->valueSlider(), 6000);
    ASSERT_EQ(f.reports.size(), 1);
    EXPECT_FLOAT_EQ(f.reports[0].value, 60.0f);
    EXPECT_EQ(f.reports[0].flags,
        FloatTripleSlider::ValueChanged | FloatTripleSlider::MinimumChanged | FloatTripleSlider::MaximumChanged);
    RowFixture::drag(f.row->valueSlider(), 7000);
    EXPECT_EQ(f.reports.last().flags, FloatTripleSlider::ValueChanged);
    RowFixture::release(f.row->valueSlider());
    // A later fill reports like a user change.
    const qsizetype before = f.reports.size();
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
    RowFixture::drag(f.row->valueSlider(), 0);
    ASSERT_FALSE(f.reports.isEmpty());
    EXPECT_EQ(f.reports.last().value, 0.333333f);
    EXPECT_EQ(f.row->valueSlider()->getValue(), 0.333333f);
    RowFixture::release(f.row->valueSlider());
}

TEST(FloatTripleSlider, MinimumPastMaximumPaintsTheReversedBandAndKeepsTheValueBetween)
{
    RowFixture f;
    f.row->setValues(0, 100, 20, 60, 40, {});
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
    EXPECT_FLOAT_EQ(f.reports.last().value, 60.0f);
    EXPECT_FLOAT_EQ(f.row->valueSlider()->getValue(), 60.0f);
    // Escape leaves the handle where it was.
    RowFixture::drag(f.row->valueSlider(), 3000);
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
    RowFixture::release(f.row->maxSlider());
    QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FLOAT_EQ(f.row->maxSlider()->getValue(), 70.0f);
}

TEST(FloatTripleSlider, BadFillsStayInsideTheRange)
{
    RowFixture f;
    f.row->setValues(5, 5, 5, 5, 5, {});
    RowFixture::drag(f.row->valueSlider(), 7000);
    EXPECT_EQ(f.row->valueSlider()->getValue(), 5.0f);
    RowFixture::release(f.row->valueSlider());
    f.row->setValues(0, 10, 2, 8, std::numeric_limits<float>::quiet_NaN(), {});
    EXPECT_FLOAT_EQ(f.row->valueSlider()->getValue(), 2.0f); // NaN is the range minimum, then clamped
    f.row->setValues(10, 0, -50, 50, 99, {});
    EXPECT_FLOAT_EQ(f.row->minSlider()->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(f.row->maxSlider()->getValue(), 10.0f);
}

TEST(FloatTripleSlider, CurveButtonWithoutPointsGivesTheStraightLineEvenWhenCancelled)
{
    RowFixture f;
    f.row->setValues(0, 1000, 0, 1000, 500, {});
    f.row->intervalsButton()->click();
    EXPECT_EQ(f.row->points(), (QList<QPointF> {{0, 0}, {1, 1}}));
    IntermediatePointsWidget* editor = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* e = qobject_cast<IntermediatePointsWidget*>(w))
            editor = e;
    }
    ASSERT_NE(editor, nullptr);
    QTest::mousePress(editor->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(f.row->points(), (QList<QPointF> {{0, 0}, {1, 1}}));
}
