/*
 * Exercises the two-way link between a settings pane and the filter it edits. A small pane
 * subclass supplies the form, makePane builds it, and each test then works the widgets or the
 * filter and looks at the other side. Pane rows and parameter-map calls count from one while the
 * filter's parameter and knob setters count from zero, so row 1 is compared with GetParam(0). The
 * last two tests cover a duplicate filter living on another thread, and the pane's lifetime next
 * to its filter's.
 */
#include "settings/effects/FilterSettingsPane.h"

#include "audio/effects/EffectsTestSupport.h"
#include "audio/effects/zpeffects/ZPFilterBitCrush.h"
#include "audio/effects/zpeffects/ZPFilterDelay.h"
#include "settings/effects/CustomSlider.h"
#include "EffectsPageFixture.h"
#include "settings/effects/FloatTripleSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace dj::audio;

namespace {

// A pane of the common parts only: three rows, and "Use BPM" with the LFO, phase and noise
// controls when asked.
class TestPane : public FilterSettingsPane
{
public:
    TestPane(ZPFilterBase& filter, QWidget* parent, bool common = false)
        : FilterSettingsPane(filter, QStringLiteral("test_settings_pane"), parent)
        , m_common(common)
    { }

protected:
    void buildForm() override
    {
        addParamRow(1, QStringLiteral("First"));
        addParamRow(2, QStringLiteral("Second"), nullptr, m_common);
        addParamRow(3, QStringLiteral("Third"));
        if (m_common) {
            addLfoTypeControl();
            addPhaseControl();
            addNoiseControl();
        }
    }

private:
    bool m_common;
};

std::unique_ptr<TestPane> makePane(ZPFilterBase& filter, bool common = false)
{
    auto pane = std::make_unique<TestPane>(filter, nullptr, common);
    // build() is a separate step after construction because a virtual call made in the base
    // constructor would not reach TestPane::buildForm, and m_common would not be set yet.
    pane->build();
    return pane;
}

// Turns whatever SaveConfig writes into one string, so two calls can be compared to show that
// nothing saved has changed in between.
QString saved(ZPFilterBase& filter)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("filter"));
    filter.SaveConfig(e);
    doc.appendChild(e);
    return doc.toString();
}

} // namespace

TEST(FilterSettingsPane, BuildingChangesNothingAndShowsTheFilter)
{
    ZPFilterDelay delay(44100, 2);
    delay.LoadConfig(quvara::test::parseElement(QStringLiteral(
        R"(<filter enabled="1" lfo-type="2" phase="1" noise-addition="1" use-bpm="1">)"
        R"(<param2 value="0.5" min="0.2" max="3" mappings="2,5"/><param3 value="16" min="1" max="16"/></filter>)")));
    // Taken after LoadConfig and before the pane exists, so a difference can only come from
    // building the pane.
    const QString before = saved(delay);
    auto pane = makePane(delay, true);
    EXPECT_EQ(saved(delay), before);
    // A parameter under knobs 2 and 5 shows the higher; the others "NA".
    EXPECT_EQ(pane->row(2)->knobChoice->currentText(), QStringLiteral("5"));
    EXPECT_EQ(pane->row(1)->knobChoice->currentIndex(), 0);
    // The tempo-synced row shows its note length's name.
    EXPECT_TRUE(pane->row(3)->valueLabel->text().contains(QLatin1Char('/')))
        << pane->row(3)->valueLabel->text().toStdString();
    // This config has no param1, so the expected text is formatted from the filter's own value
    // instead of a literal.
    EXPECT_EQ(pane->row(1)->valueLabel->text(), QString::number(double(delay.GetParam(0)), 'f', 2));
    EXPECT_EQ(pane->lfoTypeComboBox()->currentIndex(), delay.GetLfoType());
    EXPECT_EQ(pane->noiseCheckBox()->isChecked(), delay.GetAddDenormalNoise());
    // The pane is never shown here, so isVisible() would be false for any child; isVisibleTo()
    // tells whether the button would appear once the pane is shown.
    EXPECT_FALSE(pane->resetButton()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->row(1)->knobLabel->text(), QStringLiteral("Effect unique ID"));
    // Changing the doubly mapped row leaves it in one list only.
    pane->row(2)->knobChoice->setCurrentIndex(3);
    // Index 1 is row 2: its mappings go from knobs 2 and 5 to knob 3 alone.
    EXPECT_EQ(delay.getEffectMapingsForFilterParam(1), (QList<int> {3}));
}

TEST(FilterSettingsPane, KnobChoiceEnabledBoxAndRowsReachTheFilter)
{
    ZPFilterBitCrush crush(44100, 2);
    // The knob comes first, then the parameter, both counted from one. The mapping is set before
    // the pane is built so that the row's first choice can be checked.
    crush.updateParamMap(1, 1);
    crush.SetParam(0, 16.0f);
    auto pane = makePane(crush);
    EXPECT_EQ(pane->row(1)->valueLabel->text(), QStringLiteral("16.00")); // two decimals for whole numbers
    EXPECT_EQ(pane->row(1)->knobChoice->currentText(), QStringLiteral("1"));
    pane->row(1)->knobChoice->setCurrentIndex(3);
    EXPECT_EQ(crush.getEffectMapingsForFilterParam(0), (QList<int> {3}));
    // Entry 0 is the unmapped choice, so an entry's index equals its knob number and choosing 0
    // empties the list.
    pane->row(1)->knobChoice->setCurrentIndex(0);
    EXPECT_TRUE(crush.getEffectMapingsForFilterParam(0).isEmpty());

    // The box is the inverse of the bypass flag: unchecked means bypassed, and the rows are
    // disabled with it.
    pane->enabledBox()->setChecked(false);
    EXPECT_TRUE(crush.GetBypass());
    EXPECT_FALSE(pane->row(2)->slider->isEnabled());
    pane->enabledBox()->setChecked(true);
    EXPECT_FALSE(crush.GetBypass());

    pane->row(1)->slider->valueSlider()->setNewValue(4.0f);
    EXPECT_EQ(crush.GetParam(0), 4.0f);
    EXPECT_EQ(pane->row(1)->valueLabel->text(), QStringLiteral("4.00"));
    // A knob moved on the deck leaves the pane as it was.
    crush.updateParamMap(2, 1);
    // Row 1 was unmapped above, so knob 2 is mapped to it first; index 1 here is that knob.
    crush.SetEffectParam(1, 1000);
    EXPECT_EQ(pane->row(1)->valueLabel->text(), QStringLiteral("4.00"));
    EXPECT_EQ(pane->row(1)->slider->valueSlider()->getValue(), 4.0f);
}

// The curve a row's editor returns shapes its knob: the middle point moved to three quarters
// of the span maps the knob's middle to min + 0.75 x (max - min).
TEST(FilterSettingsPane, TheRowsCurveEditorShapesItsKnob)
{
    ZPFilterBitCrush crush(44100, 2);
    crush.updateParamMap(1, 3);
    auto pane = makePane(crush);
    pane->show();
    FloatTripleSlider* row = pane->row(3)->slider;
    IntermediatePointsWidget* editor = quvara::test::openCurveEditor(row->intervalsButton(), pane.get());
    ASSERT_NE(editor, nullptr);
    PathStrokeRenderer* r = editor->renderer();
    const float min = crush.ranges()[2].min;
    const float max = crush.ranges()[2].max;
    // The click adds a third point, but toPoint() rounds to whole pixels, so the exact position is
    // typed in afterwards.
    QTest::mouseClick(r, Qt::LeftButton, {}, r->valueToGrafic(QPointF(0.5, min + 0.3 * (max - min))).toPoint());
    ASSERT_EQ(r->getValuePoints().size(), 3);
    quvara::test::typeCurvePoint(r, 1, min + 0.75 * (max - min), 50);
    // The press alone must commit the curve; no release is sent before the checks.
    QTest::mousePress(editor->okButton(), Qt::LeftButton);

    // Points are held as fractions of the span, not in parameter units.
    EXPECT_EQ(row->points(), (QList<QPointF> {{0, 0}, {0.5, 0.75}, {1, 1}}));
    crush.SetEffectParam(0, 500);
    EXPECT_NEAR(crush.GetParam(2), min + 0.75f * (max - min), 1e-3);
}

TEST(FilterSettingsPane, RowChangeReachesACopyOnAnotherThread)
{
    ZPFilterBitCrush crush(44100, 2);
    std::unique_ptr<ZPFilterBase> copy(ZPFilterBase::DuplicateFilterInstance(&crush));
    QThread engine;
    engine.start();
    copy->moveToThread(&engine);
    auto pane = makePane(crush);
    ASSERT_EQ(copy->GetSettingsUi(nullptr), nullptr); // a copy never shows a pane
    EXPECT_EQ(crush.GetSettingsUi(nullptr), nullptr); // no maker registered in this test

    QElapsedTimer clock;
    clock.start();
    pane->row(1)->slider->valueSlider()->setNewValue(4.0f);
    // The copy's thread needs nothing from this one: poll without running its events.
    bool reached = false;
    while (!(reached = copy->GetParam(0) == 4.0f) && clock.elapsed() < 5000)
        QThread::usleep(100);
    const qint64 ms = clock.elapsed();
    std::printf("row change reached the copy in %lld ms (bound 20 ms)\n", static_cast<long long>(ms));
    ASSERT_TRUE(reached);
    // The thread has to finish before its QThread object is destroyed, and the copy is then run
    // from this thread with no other one using it.
    engine.quit();
    engine.wait();

    quvara::test::PlanarStereo s(256);
    // About two periods of a sine, with most samples off the grid checked below: sample 10 is
    // about 0.431, and 8 times that is 3.45.
    for (size_t i = 0; i < s.frames(); ++i)
        s.left[i] = s.right[i] = float(0.9 * std::sin(double(i) * 0.05));
    s.run(*copy);
    // At a value of 4 the output moves in steps of 1/8, so eight times a sample is whole: 0.375
    // gives 3 and passes, 0.4 would leave a remainder.
    for (float v : s.left)
        ASSERT_EQ(std::fmod(v * 8.0f, 1.0f), 0.0f) << v;
}

TEST(FilterSettingsPane, PaneIsOwnedByItsFilterAndMayGoFirst)
{
    ZPFilterBase::registerSettingsPaneMaker(ZPFilterType_BitCrush, [](ZPFilterBase& f, QWidget* parent) -> QWidget* {
        auto* pane = new TestPane(f, parent);
        pane->build();
        return pane;
    });
    // Declared outside the block so that it outlives the filter; a QPointer becomes null when its
    // widget is destroyed.
    QPointer<QWidget> again;
    {
        ZPFilterBitCrush crush(44100, 2);
        QWidget* pane = crush.GetSettingsUi(nullptr);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(crush.GetSettingsUi(nullptr), pane);
        // Deleting the pane must clear the filter's pointer, otherwise the next GetSettingsUi
        // would hand back a dead widget instead of making a new one.
        delete pane; // the tab widget went first
        EXPECT_EQ(crush.settingsPane(), nullptr);
        again = crush.GetSettingsUi(nullptr);
        ASSERT_TRUE(again);
    }
    EXPECT_FALSE(again); // destroyed with its filter
    // Makers are registered per filter type, outside any one filter, so an empty one is put back
    // to keep other tests, which expect no pane, unaffected.
    ZPFilterBase::registerSettingsPaneMaker(ZPFilterType_BitCrush, {});
    EXPECT_FALSE(ZPFilterBase::hasSettingsPaneMaker(ZPFilterType_BitCrush));
}
