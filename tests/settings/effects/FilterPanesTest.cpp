// The settings panes of every filter type, each over a real filter and a copy made before it.
#include "PaneSweep.h"
#include "audio/effects/EffectsTestSupport.h"
#include "audio/effects/zpeffects/DynamicsFilterBase.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "audio/effects/zpeffects/ZPFilterPramEQ.h"
#include "audio/effects/zpeffects/ZPKitFilter.h"
#include "core/global_settings.h"
#include "settings/effects/CustomSlider.h"
#include "settings/effects/EffectPanes.h"
#include "settings/effects/EqualizerGraphWidget.h"
#include "settings/effects/FloatTripleSlider.h"
#include "settings/effects/RowTablePane.h"
#include "support/Gallery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

using namespace dj::audio;

namespace {

struct Range
{
    float min;
    float max;
};

// A filter of the effect list, a deck's copy made before the pane, and the pane.
struct PaneUnderTest
{
    // The copy is destroyed before the filter, since members go in reverse order. The pane stays a
    // raw pointer because the filter owns it; a test that puts it under another parent has to take
    // it out again first.
    std::unique_ptr<ZPFilterBase> filter;
    std::unique_ptr<ZPFilterBase> copy;
    QWidget* pane = nullptr; // owned by the filter

    // Rows count from 1 as in the form's object names, while GetParam counts from 0, so row 3 is
    // usually parameter 2. The result is null when the form has no such row, as for row 4 of the
    // AGC pane.
    FloatTripleSlider* slider(int row) const
    {
        return pane->findChild<FloatTripleSlider*>(QStringLiteral("_param%1HorizontalSlider").arg(row));
    }
    QLabel* label(int row) const { return pane->findChild<QLabel*>(QStringLiteral("_param%1ValueLabel").arg(row)); }
    QComboBox* knob(int row) const
    {
        return pane->findChild<QComboBox*>(QStringLiteral("_param%1UIDComboBox").arg(row));
    }
    // Null both when the pane has no child of that name and when the child is of another class;
    // tests use that to ask whether a control exists.
    template <class T>
    T* find(const char* name) const
    {
        return pane->findChild<T*>(QLatin1String(name));
    }
    // Moves a row's value handle as the user would, through the row's own slider, and lets the
    // copy apply what its filter passed on.
    void move(int row, float value) const
    {
        // Going through the value slider rather than setting the parameter directly makes the
        // whole chain run: slider, pane, filter, queued event, copy, label. A slider already at
        // the value reports nothing, so such a call changes nothing.
        slider(row)->valueSlider()->setNewValue(value);
        settle();
    }
    // The copies take the pane's edits through their event queue.
    static void settle() { QCoreApplication::processEvents(); }
};

// Every test runs with the program's panes registered, and leaves no maker behind for the
// other tests of the binary.
class FilterPanes : public ::testing::Test
{
protected:
    void SetUp() override { installEffectSettingsPanes(); }
    void TearDown() override
    {
        for (const ZPFilterTypeRow& row : kZPFilterTypeTable)
            ZPFilterBase::registerSettingsPaneMaker(row.type, {});
    }
};

// The order matters. The configuration is loaded first so that the copy starts with it, and the
// copy is made before the pane so that it can only learn of later edits through the filter.
// Without a configuration the filter keeps its defaults.
PaneUnderTest makePane(ZPFilterBaseType_enum type, const QString& config = QString())
{
    PaneUnderTest p;
    p.filter.reset(ZPFilterBase::CreateFilterInstance(type, 44100.0f, 2));
    if (!config.isEmpty())
        p.filter->LoadConfig(quvara::test::parseElement(config));
    p.copy.reset(ZPFilterBase::DuplicateFilterInstance(p.filter.get()));
    p.pane = p.filter->GetSettingsUi(nullptr);
    return p;
}

// Turns the filter's saved state into text, so that two states can be compared as strings or
// searched for a single attribute. The same text can go back into makePane as a configuration.
QString saved(ZPFilterBase& filter)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("filter"));
    filter.SaveConfig(e);
    doc.appendChild(e);
    return doc.toString();
}

// Tells a plain number from a note or table name: "0.67" and "-41.70" match, while "1/4", "6dB"
// and "5" do not.
bool twoDecimals(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^-?\\d+\\.\\d\\d$"));
    return re.match(text).hasMatch();
}

// One filter type with what its freshly opened pane must show. rows and ranges run in parallel,
// and rows holds form numbers that may have gaps, such as 1, 2, 3, 5, 6 for the AGC. extras checks
// what is particular to that pane.
struct NewPaneCase
{
    ZPFilterBaseType_enum type;
    const char* form;
    std::vector<int> rows;
    std::vector<Range> ranges; // the slider's full range per row, ascending
    std::function<void(const PaneUnderTest&)> extras;
};

std::vector<NewPaneCase> newPaneCases()
{
    // The four reverb types share one form, so they share these ranges; the same holds for the two
    // dynamics types and the two resonance filters.
    const std::vector<Range> reverb = {{0, 1}, {0, 0.3f}, {-18, 18}, {100, 20000}, {0.0005f, 0.9995f},
        {1e-10f, 100}, {-1, 1}, {-12, 12}, {-12, 12}, {0, 1}, {0, 1}, {0, 1}};
    const std::vector<Range> dynamics = {{-120, 0}, {1, 100}, {0.00001f, 0.1f}, {0.001f, 4}, {-80, 80}, {0, 0.01f}};
    const std::vector<Range> resonance = {{20, 19980}, {0, 10}, {20, 20000}, {0, 4}, {0, 3}};
    auto resonanceExtras = [](const PaneUnderTest& p) {
        EXPECT_TRUE(p.find<QCheckBox>("_useBpmCheckBox")->isChecked());
        EXPECT_TRUE(p.slider(2)->integerMode());
        EXPECT_EQ(p.find<QComboBox>("_lfoTypeComboBox")->currentText(), "No oscillator");
        EXPECT_EQ(p.find<QComboBox>("_phaseDifferenceComboBox")->currentText(), "90");
        EXPECT_TRUE(p.find<QCheckBox>("_enableNosieAdditionCheckBox")->isChecked());
        EXPECT_EQ(p.label(5)->text(), "6dB");
        // The rate shows in hertz until the row is first moved.
        EXPECT_TRUE(twoDecimals(p.label(2)->text())) << p.label(2)->text().toStdString();
    };
    auto reverbExtras = [](const PaneUnderTest& p) {
        EXPECT_EQ(p.find<QComboBox>("_loadPresetComboBox")->currentIndex(), 0);
        EXPECT_EQ(p.find<QComboBox>("_holdComboBox")->count(), 3);
        EXPECT_TRUE(p.find<QComboBox>("_holdComboBox")->toolTip().contains("_HOLD_ACCUMULATE, the reverb tail"));
    };
    return {
        {ZPFilterType_BitCrush, "bitcrush_settings_pane", {1, 2, 3}, {{1, 16}, {1, 10}, {-96, 0}},
            [](const PaneUnderTest& p) { EXPECT_FALSE(p.find<QCheckBox>("_overflowCheckBox")->isChecked()); }},
        {ZPFilterType_ChorusFlanger, "chorusflanger_settings_pane", {1, 2, 3, 4, 5, 6, 7, 8, 9},
            {{0, 0.1f}, {0, 10}, {0, 0.15f}, {0, 0.9999f}, {0, 1}, {0, 1}, {0, 0.9999f}, {0, 1}, {0, 1}},
            [](const PaneUnderTest& p) {
                EXPECT_EQ(p.find<QComboBox>("_loadPresetComboBox")->currentText(), "default chorus");
                EXPECT_TRUE(p.find<QCheckBox>("_useBpmCheckBox")->isChecked());
                EXPECT_FLOAT_EQ(p.slider(2)->rowValue(), 0.0f);
            }},
        {ZPFilterType_Delay, "delay_settings_pane", {1, 2, 3, 4, 5, 6, 7, 8, 9},
            {{0, 0}, {0.1f, 10}, {0, 6}, {0, 0.9999f}, {0, 1}, {0, 1}, {0, 0.9999f}, {0, 1}, {0, 1}},
            [](const PaneUnderTest& p) {
                EXPECT_TRUE(p.find<QCheckBox>("_useBpmCheckBox")->isChecked());
                EXPECT_TRUE(p.slider(3)->integerMode());
                EXPECT_TRUE(twoDecimals(p.label(3)->text())) << p.label(3)->text().toStdString();
            }},
        {ZPFilterType_Dynamics, "dynamics_settings_pane", {1, 2, 3, 4, 5, 6}, dynamics,
            [](const PaneUnderTest& p) {
                EXPECT_EQ(p.find<QComboBox>("_operationModeComboBox")->currentText(), "Compressor");
                EXPECT_TRUE(p.slider(2)->isEnabled());
            }},
        {ZPFilterType_ParamEQ, "parameq_settings_pane", {1, 2, 3}, {{20, 20000}, {0.1f, 24}, {-96, 24}},
            [](const PaneUnderTest& p) {
                auto* graph = p.find<EqualizerGraphWidget>("_graphWidget");
                ASSERT_NE(graph, nullptr);
                // The curve has one point every 10 Hz from 1 to 22041 Hz: 22040 / 10 + 1 = 2205.
                EXPECT_EQ(graph->response().elementCount(), 2205);
                EXPECT_FLOAT_EQ(graph->centreFrequency(), p.filter->GetParam(0));
            }},
        {ZPFilterType_Phaser, "phaser_settings_pane", {1, 2, 3, 4, 5, 6, 7, 8, 9},
            {{0, 1}, {0, 10}, {0, 0.9999f}, {0, 1}, {0, 1}, {0, 0.9999f}, {0, 1}, {0, 1}, {1, 10}},
            [](const PaneUnderTest& p) {
                EXPECT_TRUE(p.slider(9)->integerMode());
                EXPECT_FALSE(p.label(9)->text().contains('.'));
            }},
        {ZPFilterType_ResonanceLowPass, "resonancelp_settings_pane", {1, 2, 3, 4, 5}, resonance, resonanceExtras},
        {ZPFilterType_ResonanceHighPass, "resonancelp_settings_pane", {1, 2, 3, 4, 5}, resonance, resonanceExtras},
        {ZPFilterType_ReverbHighQuality, "reverb_settings_pane", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, reverb,
            reverbExtras},
        {ZPFilterType_ReverbQuality, "reverb_settings_pane", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, reverb,
            reverbExtras},
        {ZPFilterType_ReverbFast, "reverb_settings_pane", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, reverb,
            reverbExtras},
        {ZPFilterType_ReverbFastest, "reverb_settings_pane", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, reverb,
            reverbExtras},
        {ZPFilterType_AGC, "agc_settings_pane", {1, 2, 3, 5, 6}, {{-96, 96}, {-96, 96}, {-96, 96}, {0, 9999}, {0, 90000}},
            [](const PaneUnderTest& p) {
                // The form skips row 4, so the row numbers sit in an array of their own and the
                // slider lookup for 4 must give null.
                const char* expected[] = {"6.00", "-42.00", "-12.00", "5000.00", "35000.00"};
                const int rows[] = {1, 2, 3, 5, 6};
                for (int i = 0; i < 5; ++i)
                    EXPECT_EQ(p.label(rows[i])->text(), expected[i]);
                EXPECT_EQ(p.slider(4), nullptr);
            }},
        {ZPFilterType_WahWah, "wahwah_settings_panel", {1, 2, 3, 4, 5, 6, 7, 8, 9},
            {{0, 1}, {0, 1}, {0, 20}, {0, 0.9999f}, {0, 1}, {0, 1}, {0, 0.9999f}, {0, 1}, {0, 1}},
            [](const PaneUnderTest& p) { EXPECT_EQ(p.find<QCheckBox>("_useBpmCheckBox"), nullptr); }},
        {ZPFilterType_LoopRoll, "looproll_settings_panel", {1, 2, 3}, {{1, 8}, {0, 1000}, {0, 1}},
            [](const PaneUnderTest& p) {
                EXPECT_EQ(p.find<QComboBox>("_fadeTypeComboBox")->currentText(), "Square Root");
            }},
        {ZPFilterType_Gater, "gater_settings_pane", {1, 2, 3}, {{1, 500}, {1, 500}, {0, 5}},
            [](const PaneUnderTest& p) {
                EXPECT_EQ(p.label(1)->text(), "3.00");
                EXPECT_EQ(p.label(2)->text(), "3.00");
                EXPECT_EQ(p.label(3)->text(), "1/4");
            }},
        {ZPFilterType_Noise, "noise_settings_pane", {1, 2, 3}, {{1, 500}, {0, 1}, {0, 1}},
            [](const PaneUnderTest& p) {
                // The pane is never shown here, so isVisible() would be false for everything.
                // isVisibleTo(pane) answers whether the box would appear once the pane does.
                EXPECT_FALSE(p.find<QGroupBox>("_groupBox1")->isVisibleTo(p.pane));
                EXPECT_TRUE(p.find<QGroupBox>("_groupBox2")->isVisibleTo(p.pane));
                EXPECT_EQ(p.find<QGroupBox>("_groupBox2")->title(), "Noise volume");
                EXPECT_EQ(p.label(2)->text(), "1.00");
                EXPECT_EQ(p.label(3)->text(), "0.00");
            }},
        {ZPFilterType_MDynamics, "dynamics_settings_pane", {1, 2, 3, 4, 5, 6}, dynamics,
            [](const PaneUnderTest& p) { EXPECT_EQ(p.label(6)->text(), "0.00"); }},
    };
}

} // namespace

TEST_F(FilterPanes, EveryNewFilterOpensItsOwnPaneFilledAndUnchanged)
{
    for (const NewPaneCase& c : newPaneCases()) {
        SCOPED_TRACE(c.form);
        SCOPED_TRACE(int(c.type));
            // makePane is not used because the filter has to be saved before its pane exists.
            // Building a pane fills sliders, combo boxes and check boxes, and any of those signals
            // reaching the filter could alter the saved text.
            PaneUnderTest p;
        p.filter.reset(ZPFilterBase::CreateFilterInstance(c.type, 44100.0f, 2));
        const QString before = saved(*p.filter);
        QWidget* pane = p.pane = p.filter->GetSettingsUi(nullptr);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(p.filter->GetSettingsUi(nullptr), pane);
        EXPECT_EQ(saved(*p.filter), before) << "building the pane changed the filter";
        EXPECT_EQ(pane->objectName(), c.form);
        // The ranges are read with the index of rows below, so a shorter list would be read past
        // its end. The ASSERT stops the test here instead.
        ASSERT_EQ(c.rows.size(), c.ranges.size());
        EXPECT_EQ(pane->findChildren<FloatTripleSlider*>().size(), qsizetype(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const int row = c.rows[i];
            SCOPED_TRACE(row);
            ASSERT_NE(p.slider(row), nullptr);
            EXPECT_NEAR(p.slider(row)->valueSlider()->minRangeValue(), c.ranges[i].min, 1e-6f);
            EXPECT_NEAR(p.slider(row)->valueSlider()->maxRangeValue(), c.ranges[i].max, 1e-6f);
            EXPECT_EQ(p.knob(row)->currentText(), "NA");
            const QString text = p.label(row)->text();
            // "100" is the placeholder text in the form, so finding it means that the row was
            // never filled in.
            EXPECT_NE(text, "100");
            EXPECT_FALSE(text.isEmpty());
        }
        EXPECT_FALSE(p.find<QPushButton>("_resetFilterPushButton")->isVisibleTo(pane));
        EXPECT_EQ(p.find<QGroupBox>("_filterEnabledGroupBox")->isChecked(), !p.filter->GetBypass());
        c.extras(p);
    }
}

namespace {

// row is the form's number and param the filter's zero-based index. They differ by one except
// where the form leaves out a row: the AGC's row 5 is param 3.
struct DriveCase
{
    ZPFilterBaseType_enum type;
    int row;
    int param;
    float value;
};

} // namespace

TEST_F(FilterPanes, EveryPaneDrivesItsFilterAndTheCopiesMadeBeforeIt)
{
    const DriveCase cases[] = {
        {ZPFilterType_BitCrush, 1, 0, 8.0f},
        {ZPFilterType_ChorusFlanger, 3, 2, 0.05f},
        {ZPFilterType_Delay, 2, 1, 5.0f},
        {ZPFilterType_Dynamics, 5, 4, 6.0f},
        {ZPFilterType_ParamEQ, 1, 0, 1000.0f},
        {ZPFilterType_Phaser, 1, 0, 0.5f},
        {ZPFilterType_ResonanceLowPass, 3, 2, 1000.0f},
        {ZPFilterType_ResonanceHighPass, 3, 2, 1000.0f},
        {ZPFilterType_ReverbHighQuality, 1, 0, 0.5f},
        {ZPFilterType_ReverbQuality, 3, 2, 6.0f},
        {ZPFilterType_ReverbFast, 1, 0, 0.5f},
        {ZPFilterType_ReverbFastest, 1, 0, 0.5f},
        {ZPFilterType_AGC, 5, 3, 4000.0f}, // the form's row 5 is the filter's parameter 4
        {ZPFilterType_WahWah, 1, 0, 0.5f},
        {ZPFilterType_LoopRoll, 3, 2, 0.5f},
        {ZPFilterType_Gater, 1, 0, 10.0f},
        {ZPFilterType_Noise, 3, 2, 0.5f},
        {ZPFilterType_MDynamics, 5, 4, 6.0f},
    };
    for (const DriveCase& c : cases) {
        SCOPED_TRACE(int(c.type));
        const PaneUnderTest p = makePane(c.type);
        ASSERT_NE(p.pane, nullptr);
        ASSERT_NE(p.copy, nullptr);
        p.move(c.row, c.value);
        // The tolerance is a thousandth of the value, so 1000 may be off by 1 and 0.05 by 0.00005.
        EXPECT_NEAR(p.filter->GetParam(c.param), c.value, std::fabs(c.value) * 1e-3f);
        EXPECT_NEAR(p.copy->GetParam(c.param), c.value, std::fabs(c.value) * 1e-3f);
        EXPECT_EQ(p.label(c.row)->text(), QString::number(double(p.filter->GetParam(c.param)), 'f', 2));

        // Entry 3 is the third knob, which the filter's query counts as 2. The numbers it returns
        // count parameters from 1, so the AGC case expects the list {4}. Knob 0 staying empty
        // shows that the row did not also land on the first one.
        p.knob(c.row)->setCurrentIndex(3);
        p.settle();
        for (ZPFilterBase* f : {p.filter.get(), p.copy.get()}) {
            EXPECT_EQ(f->getParamMapingsForFilter(2), QList<int>({c.param + 1}));
            EXPECT_TRUE(f->getParamMapingsForFilter(0).isEmpty());
        }

        p.find<QGroupBox>("_filterEnabledGroupBox")->setChecked(false);
        p.settle();
        EXPECT_TRUE(p.filter->GetBypass());
        EXPECT_TRUE(p.copy->GetBypass());
        EXPECT_FALSE(p.slider(c.row)->isEnabled());
    }
}

namespace {

// A move and its result. value is what the slider is given, label what the pane then shows, and
// filterValue what the filter reports. For tempo rows value is a note index and filterValue is in
// seconds or hertz.
struct LabelCase
{
    ZPFilterBaseType_enum type;
    int row;
    float value;
    const char* label;
    int param;
    float filterValue;
    double bpm = 0.0; // the deck's tempo; none when 0
};

} // namespace

TEST_F(FilterPanes, LabelsShowWhatTheFilterTook)
{
    // Tempo-locked rows follow the deck's tempo, and run at 90 BPM without a beat source.
    const LabelCase cases[] = {
        {ZPFilterType_WahWah, 4, 0.9999f, "1.00", 3, 0.9999f},
        {ZPFilterType_LoopRoll, 1, 2.5f, "2.50", 0, 2.5f},
        {ZPFilterType_ResonanceLowPass, 5, 2.7f, "18dB", 4, 2.7f},
        {ZPFilterType_Phaser, 9, 10.0f, "10", 8, 10.0f},
        {ZPFilterType_AGC, 2, -41.7f, "-41.70", 1, -41.7f},
        {ZPFilterType_Gater, 3, 2.99f, "1/4", 2, 2.0f},
        {ZPFilterType_Gater, 3, 3.0f, "1/8", 2, 3.0f},
        {ZPFilterType_MDynamics, 6, 0.005f, "0.00", 5, 0.0f},
        {ZPFilterType_Delay, 3, 4.0f, "1/4", 2, 0.25f * 4 * 60 / 90},
        {ZPFilterType_Delay, 3, 6.0f, "4/4", 2, 4 * 60.0f / 90},
        {ZPFilterType_ChorusFlanger, 2, 7.0f, "1/4", 1, 1.5f},
        {ZPFilterType_ResonanceHighPass, 2, 4.0f, "4/4", 1, 0.375f},
        {ZPFilterType_Phaser, 2, 4.0f, "4/4", 1, 0.375f},
        {ZPFilterType_Delay, 3, 4.0f, "1/4", 2, 0.5f, 120.0},
        {ZPFilterType_Delay, 3, 6.0f, "4/4", 2, 2.0f, 120.0},
        {ZPFilterType_ChorusFlanger, 2, 7.0f, "1/4", 1, 2.0f, 120.0},
        {ZPFilterType_ChorusFlanger, 2, 0.0f, "16 bars", 1, 0.03125f, 120.0},
        {ZPFilterType_ResonanceHighPass, 2, 7.0f, "1/4", 1, 2.0f, 120.0},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.label);
        SCOPED_TRACE(int(c.type));
        const PaneUnderTest p = makePane(c.type);
        quvara::test::ScriptedBeatSource beats;
        beats.bpm = c.bpm;
        if (c.bpm > 0.0) {
            p.filter->setBeatSource(&beats);
            p.copy->setBeatSource(&beats);
        }
        // The chorus rate row opens at 0, so the "16 bars" case first goes to 1 and then back to
        // 0. Without the detour no signal would be sent and the label would keep its opening text.
        if (p.slider(c.row)->rowValue() == c.value)
            p.move(c.row, c.value + 1.0f); // a row already there reports no change
        p.move(c.row, c.value);
        EXPECT_EQ(p.label(c.row)->text(), c.label);
        EXPECT_NEAR(p.filter->GetParam(c.param), c.filterValue, 1e-3f);
        EXPECT_NEAR(p.copy->GetParam(c.param), c.filterValue, 1e-3f);
    }
}

TEST_F(FilterPanes, ValuesOutsideTheTablesShowTheEntryInUse)
{
    // The order is cut to a whole index and held within 0 to 3: 0.5 becomes entry 0 and 9 becomes
    // entry 3.
    EXPECT_EQ(RowTablePane::orderName(-2.0f), "6dB");
    EXPECT_EQ(RowTablePane::orderName(0.5f), "6dB");
    EXPECT_EQ(RowTablePane::orderName(3.0f), "24dB");
    EXPECT_EQ(RowTablePane::orderName(9.0f), "24dB");
    // NaN compares false with both limits, and converting it to an integer is undefined, so it
    // needs an answer of its own.
    EXPECT_EQ(RowTablePane::orderName(std::nanf("")), "6dB");

    struct Case
    {
        ZPFilterBaseType_enum type;
        const char* config;
        int row;
        const char* label;
    };
    const Case cases[] = {
        // The resonance filter refuses an order outside 0 to 3 and keeps its own.
        {ZPFilterType_ResonanceLowPass, R"(<filter enabled="1"><param5 value="7" min="0" max="3"/></filter>)", 5,
            "6dB"},
        {ZPFilterType_Gater, R"(<filter enabled="1"><param3 value="9" min="0" max="5"/></filter>)", 3, "1/32"},
        {ZPFilterType_Gater, R"(<filter enabled="1"><param3 value="-1" min="0" max="5"/></filter>)", 3, "-1/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const PaneUnderTest p = makePane(c.type, QString::fromLatin1(c.config));
        EXPECT_EQ(p.label(c.row)->text(), c.label) << p.filter->GetParam(c.row - 1);
    }
    // A stored note index beyond the delay's table is shown and used as its last note.
    const PaneUnderTest delay = makePane(ZPFilterType_Delay,
        QStringLiteral(R"(<filter enabled="1"><param3 use-bpm="1" value="20" min="0" max="8"/></filter>)"));
    // Both the value 20 and the range's end 8 lie past 6, the last index of the delay's table, and
    // the slider has to open at 6. Moving to 5 afterwards shows that the row still works.
    EXPECT_FLOAT_EQ(delay.slider(3)->rowValue(), 6.0f);
    delay.move(3, 5.0f);
    EXPECT_EQ(delay.label(3)->text(), "3/8");
}

TEST_F(FilterPanes, UseBpmSwitchesTheTempoRowBetweenNotesAndItsUnit)
{
    struct Case
    {
        ZPFilterBaseType_enum type;
        int row;
        float plainMax; // the row's built-in range without the tempo
        float lastNote;
    };
    const Case cases[] = {
        {ZPFilterType_Delay, 3, 8.0f, 6.0f},
        {ZPFilterType_ChorusFlanger, 2, 20.0f, 10.0f},
        {ZPFilterType_ResonanceLowPass, 2, 20.0f, 10.0f},
        {ZPFilterType_Phaser, 2, 20.0f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        const PaneUnderTest p = makePane(c.type);
        auto* useBpm = p.find<QCheckBox>("_useBpmCheckBox");
        ASSERT_NE(useBpm, nullptr);
        // An even number of clicks ends where it began, so the box must be checked again; the next
        // click, the eleventh, turns the lock off. A range that drifted with each refill would
        // show in the checks that follow.
        for (int i = 0; i < 10; ++i)
            useBpm->click();
        EXPECT_TRUE(useBpm->isChecked());
        useBpm->click();
        EXPECT_FALSE(useBpm->isChecked());
        EXPECT_FALSE(p.slider(c.row)->integerMode());
        EXPECT_FLOAT_EQ(p.slider(c.row)->valueSlider()->maxRangeValue(), c.plainMax);
        // 1.25 is not a whole number, so it would be rounded if the row were still stepping
        // through notes. The filter must take it unchanged as seconds or hertz.
        p.move(c.row, 1.25f);
        EXPECT_NEAR(p.filter->GetParam(c.row - 1), 1.25f, 1e-4f);
        EXPECT_NEAR(p.copy->GetParam(c.row - 1), 1.25f, 1e-4f);
        EXPECT_EQ(p.label(c.row)->text(), "1.25");
        useBpm->click();
        EXPECT_TRUE(p.slider(c.row)->integerMode());
        EXPECT_FLOAT_EQ(p.slider(c.row)->valueSlider()->maxRangeValue(), c.lastNote);
    }
}

TEST_F(FilterPanes, KnobsOnTempoRowsStayOnTheNoteTables)
{
    quvara::test::ScriptedBeatSource beats; // 120 BPM
    // A delay whose tempo row reaches 8 on its knob ends on the table's last note.
    const PaneUnderTest delay = makePane(ZPFilterType_Delay,
        QStringLiteral(R"(<filter enabled="1"><param3 use-bpm="1" value="4" min="0" max="8" mappings="1"/></filter>)"));
    delay.filter->setBeatSource(&beats);
    // Knob positions run from 0 to 1000 over the row's range. Here the far end asks for 8 although
    // the table stops at 6, so the last position must still give "4/4".
    for (int knob : {0, 500, 750, 1000}) {
        SCOPED_TRACE(knob);
        // GetParamInfo is asked for the text of a knob position, and SetEffectParam then turns the
        // knob for real. Parameter 2 and knob 0 are both zero-based; mappings="1" in the
        // configuration ties them together.
        const QString text = delay.filter->GetParamInfo(2, knob).valueText;
        EXPECT_TRUE(std::any_of(std::begin(kDelayNoteLengths), std::end(kDelayNoteLengths), [&](const NoteLength& n) {
            return text == QLatin1String(n.name);
        })) << text.toStdString();
        delay.filter->SetEffectParam(0, float(knob));
        EXPECT_LE(static_cast<ZPKitFilter*>(delay.filter.get())->noteIndex(), 6);
    }
    EXPECT_EQ(delay.filter->GetParamInfo(2, 1000).valueText, "4/4");

    // The shipped "Flanger" runs its rate row from 10 down to 0: "1/16" at knob 0, "16 bars" at
    // the far end, 8 Hz and 1/32 Hz at 120 BPM.
    QFile factory(QStringLiteral(":/config/fx.xml"));
    ASSERT_TRUE(factory.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(factory.readAll()));
    QDomElement flanger;
    // The loop has no early exit, so if two effects bore this name the last one would be used. A
    // missing effect leaves flanger null, which the assertion after the loop catches.
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("effect")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("effect")))
        if (e.attribute(QStringLiteral("name")) == QLatin1String("Flanger"))
            flanger = e.firstChildElement(QStringLiteral("filter"));
    ASSERT_FALSE(flanger.isNull());
    QDomDocument one;
    one.appendChild(one.importNode(flanger, true));
    const PaneUnderTest p = makePane(ZPFilterType_ChorusFlanger, one.toString());
    p.filter->setBeatSource(&beats);
    EXPECT_EQ(p.filter->GetParamInfo(1, 0).valueText, "1/16");
    EXPECT_EQ(p.filter->GetParamInfo(1, 1000).valueText, "16 bars");
    struct Rate
    {
        int knob;
        float hz;
    };
    // At 120 BPM there are 2 beats per second. A sixteenth is a quarter of a beat, which gives 8
    // per second; 16 bars of four beats are 64 beats or 32 seconds, which gives 1/32 Hz. The range
    // runs downwards, so the first knob position is the fastest rate.
    for (const Rate r : {Rate {0, 8.0f}, Rate {1000, 0.03125f}}) {
        p.filter->SetEffectParam(1, float(r.knob)); // the second knob
        QCoreApplication::processEvents();
        quvara::test::PlanarStereo block(512);
        block.run(*p.filter);
        std::printf("\"Flanger\" knob at %d: %.5f Hz at 120 BPM (expected %.5f)\n", r.knob,
            double(p.filter->GetParam(1)), double(r.hz));
        EXPECT_NEAR(p.filter->GetParam(1), r.hz, 1e-4f);
    }
}

TEST_F(FilterPanes, PresetsRefillTheRowsAndKeepNarrowedRanges)
{
    // The chorus's delay row narrowed far above every preset's delay.
    const PaneUnderTest chorus = makePane(ZPFilterType_ChorusFlanger,
        QStringLiteral(R"(<filter enabled="1"><param3 value="0.12" min="0.1" max="0.15"/></filter>)"));
    auto* presets = chorus.find<QComboBox>("_loadPresetComboBox");
    presets->setCurrentIndex(0); // the shown preset: nothing is loaded
    presets->setCurrentIndex(3); // "flanger (feedback)"
    chorus.settle();
    // Rows 2 and 3 are left out. Row 2 can hold a note index while the filter reports hertz, and
    // row 3 is checked below against the end of its narrowed range.
    for (int row : {1, 4, 5, 6, 7, 8, 9})
        EXPECT_NEAR(chorus.slider(row)->rowValue(), chorus.filter->GetParam(row - 1), 1e-4f) << row;
    // The preset's delay lies below 0.1, so the row, the filter and the copy all stop at the
    // narrowed minimum.
    EXPECT_NEAR(chorus.slider(3)->rowValue(), 0.1f, 1e-6f);
    EXPECT_NEAR(chorus.filter->GetParam(2), 0.1f, 1e-6f);
    EXPECT_NEAR(chorus.copy->GetParam(2), 0.1f, 1e-6f);

    const PaneUnderTest reverb = makePane(ZPFilterType_ReverbFast,
        QStringLiteral(R"(<filter enabled="1"><param6 value="2" min="1" max="3"/></filter>)"));
    // The vector keeps the ranges as they were before the preset loads. Index 5 below is row 6,
    // whose range of 1 to 3 the preset must leave alone even though it refills the row.
    const std::vector<ZPFilter_minmax_struct> rangesBefore = reverb.filter->ranges();
    reverb.find<QComboBox>("_loadPresetComboBox")->setCurrentIndex(3); // "Large cathedral"
    reverb.settle();
    for (int row = 1; row <= 12; ++row) {
        SCOPED_TRACE(row);
        EXPECT_NEAR(reverb.slider(row)->rowValue(), reverb.filter->GetParam(row - 1), 1e-3f);
        EXPECT_EQ(reverb.label(row)->text(), QString::number(double(reverb.filter->GetParam(row - 1)), 'f', 2));
    }
    EXPECT_FLOAT_EQ(reverb.filter->ranges()[5].min, rangesBefore[5].min);
    EXPECT_FLOAT_EQ(reverb.filter->ranges()[5].max, rangesBefore[5].max);
    EXPECT_GE(reverb.filter->GetParam(5), 1.0f);
    EXPECT_LE(reverb.filter->GetParam(5), 3.0f);
    EXPECT_NEAR(reverb.copy->GetParam(5), reverb.filter->GetParam(5), 1e-4f);

    // Choosing the shown preset again, as a click on its entry in the open list does, reloads
    // nothing: a row moved since keeps its value.
    auto* reverbPresets = reverb.find<QComboBox>("_loadPresetComboBox");
    const float moved = reverb.filter->ranges()[0].min;
    reverb.move(1, moved);
    // Index 3 is already current, so this sends no signal. The two emits supply what QComboBox
    // sends when the user picks the same entry in the open list, and the pane has to recognise
    // that nothing new was chosen.
    reverbPresets->setCurrentIndex(3);
    emit reverbPresets->activated(3);
    emit reverbPresets->textActivated(reverbPresets->currentText());
    reverb.settle();
    EXPECT_NEAR(reverb.filter->GetParam(0), moved, 1e-4f);
    EXPECT_NEAR(reverb.copy->GetParam(0), moved, 1e-4f);
}

TEST_F(FilterPanes, EqualiserTypeDecidesTheRowsAndKeepsTheirValues)
{
    const PaneUnderTest p = makePane(ZPFilterType_ParamEQ,
        QStringLiteral(R"(<filter enabled="1" eq-type="9"><paramFC value="1000" min="20" max="20000"/>)"
                       R"(<paramQ value="2" min="0.1" max="24"/><paramGain value="6" min="-96" max="24" mappings="2"/>)"
                       R"(</filter>)"));
    auto* types = p.find<QComboBox>("_eqTypeComboBox");
    EXPECT_EQ(types->currentIndex(), 9);
    EXPECT_EQ(p.label(3)->text(), "6.00");
    EXPECT_EQ(p.knob(3)->currentText(), "2");
    types->setCurrentIndex(0);
    EXPECT_EQ(static_cast<ZPFilterPramEQ*>(p.filter.get())->GetEQType(), 0);
    for (int row : {2, 3}) {
        EXPECT_FALSE(p.slider(row)->isEnabled());
        EXPECT_EQ(p.label(row)->text(), "N/A");
    }
    // The knob stays usable and assigned although its row has no effect at the moment; otherwise
    // switching types would lose the user's assignment. The result {3} is the gain row counted
    // from 1, asked for on the second knob.
    EXPECT_TRUE(p.knob(3)->isEnabled());
    EXPECT_EQ(p.filter->getParamMapingsForFilter(1), QList<int>({3}));
    types->setCurrentIndex(9);
    EXPECT_TRUE(p.slider(3)->isEnabled());
    EXPECT_EQ(p.label(2)->text(), "2.00");
    EXPECT_EQ(p.label(3)->text(), "6.00");
}

TEST_F(FilterPanes, EqualiserGraphDrawsTheResponseTheFilterProduces)
{
    struct Case
    {
        int type;
        float hz;
        float q;
        float gain;
    };
    // Peak, second-order low shelf, second-order high pass, notch.
    const Case cases[] = {{9, 1000, 2, 6}, {6, 200, 0.7f, -9}, {3, 500, 0.7f, 0}, {10, 3000, 4, 0}};
    // Every probe is 1 plus a multiple of 10 and so falls exactly on a curve point: 51 Hz is
    // element 5 and 15001 Hz is element 1500. No interpolation is needed.
    const double probes[] = {51, 201, 1001, 5001, 15001};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const PaneUnderTest p = makePane(ZPFilterType_ParamEQ);
        p.find<QComboBox>("_eqTypeComboBox")->setCurrentIndex(c.type);
        p.move(1, c.hz);
        p.move(2, c.q);
        p.move(3, c.gain);
        const QPainterPath path = p.find<EqualizerGraphWidget>("_graphWidget")->response();
        ASSERT_EQ(path.elementCount(), 2205);
        EXPECT_DOUBLE_EQ(path.elementAt(0).x, 1.0);
        EXPECT_DOUBLE_EQ(path.elementAt(2204).x, 22041.0);
        for (double hz : probes) {
            const int index = int((hz - 1) / 10);
            ASSERT_DOUBLE_EQ(path.elementAt(index).x, hz);
            const double drawn = -path.elementAt(index).y;
            // A steady sine through the same filter: RMS out over in after one settling second.
            std::unique_ptr<ZPFilterBase> probe(ZPFilterBase::DuplicateFilterInstance(p.filter.get()));
            // Two seconds at 44100 Hz. The sine arrives interleaved, with the left sample at 2 *
            // i, and is spread to two separate channels before the run. The run overwrites those
            // channels with the output, which is why in is kept for the comparison.
            std::vector<float> in = quvara::test::stereoSine(hz, 0.25, 88200);
            quvara::test::PlanarStereo signal(88200);
            for (size_t i = 0; i < signal.frames(); ++i)
                signal.left[i] = signal.right[i] = in[2 * i];
            // Each probe runs through a duplicate of its own, so no tone starts on the filter
            // state left by the one before.
            signal.run(*probe);
            double inSum = 0, outSum = 0;
            // The second half is exactly 44100 frames and the probes are whole numbers of hertz,
            // so whole cycles are summed and no partial cycle distorts the level.
            for (size_t i = 44100; i < 88200; ++i) {
                inSum += double(in[2 * i]) * in[2 * i];
                outSum += double(signal.left[i]) * signal.left[i];
            }
            // The sums are energies, so 10 × log10 of their ratio equals 20 × log10 of the
            // amplitude ratio: an energy ratio of 4 is about 6 dB. The floor of 1e-30 keeps the
            // logarithm finite when the output is silent.
            const double measured = 10 * std::log10(std::max(outSum, 1e-30) / inSum);
            std::printf("type %d at %.0f Hz: graph %.2f dB, measured %.2f dB (bound 0.5 dB)\n", c.type, hz, drawn,
                measured);
            if (drawn > -60) { // far below the passband the measurement meets the noise floor
                EXPECT_NEAR(drawn, measured, 0.5);
            }
        }
    }
}

TEST_F(FilterPanes, DynamicsModeDecidesTheRatioRow)
{
    // Modes 0 and 2, compressor and expander, use a ratio; modes 1 and 3 do not, and then the row
    // reads "N/A". Going from 1 to 3 checks that a change between two such modes does not refill
    // the label. Mode 2 brings the row back with the filter's own value.
    for (ZPFilterBaseType_enum type : {ZPFilterType_Dynamics, ZPFilterType_MDynamics}) {
        SCOPED_TRACE(int(type));
        const PaneUnderTest p = makePane(type,
            QStringLiteral(R"(<filter enabled="1" mode="1"><param2 value="4" min="1" max="100"/></filter>)"));
        auto* modes = p.find<QComboBox>("_operationModeComboBox");
        EXPECT_EQ(modes->currentText(), "Limiter");
        EXPECT_FALSE(p.slider(2)->isEnabled());
        EXPECT_EQ(p.label(2)->text(), "N/A");
        modes->setCurrentIndex(3);
        EXPECT_EQ(p.label(2)->text(), "N/A");
        modes->setCurrentIndex(2); // "Expander"
        p.settle();
        EXPECT_TRUE(p.slider(2)->isEnabled());
        EXPECT_EQ(p.label(2)->text(), QString::number(double(p.filter->GetParam(1)), 'f', 2));
        auto* dynamics = qobject_cast<DynamicsFilterBase*>(p.copy.get());
        ASSERT_NE(dynamics, nullptr);
        EXPECT_EQ(dynamics->mode(), 2);
        p.find<QCheckBox>("_enableChannelLinkCheckBox")->setChecked(true);
        p.settle();
        EXPECT_TRUE(dynamics->channelLink());
    }
}

TEST_F(FilterPanes, CompressorModeChangesDoNotRaceAPlayingCopy)
{
    const PaneUnderTest p = makePane(ZPFilterType_MDynamics);
    auto* copy = qobject_cast<DynamicsFilterBase*>(p.copy.get());
    // The cast and its assertion come before the thread starts: an ASSERT that returned while the
    // thread was still joinable would end the program in std::thread's destructor.
    ASSERT_NE(copy, nullptr);
    std::atomic<bool> stop {false};
    std::atomic<int> blocks {0};
    // This thread plays the part of the audio device: it calls Process on the copy while the
    // test's own thread changes mode and link and delivers the events. The captured variables
    // outlive it because it is joined before the test ends.
    std::thread audio([&] {
        quvara::test::PlanarStereo signal(256, 0.5f);
        float* ch[2] = {signal.left.data(), signal.right.data()};
        while (!stop.load()) {
            p.copy->Process(ch, ch, 256);
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(100)); // a device leaves gaps between blocks
        }
    });
    auto* modes = p.find<QComboBox>("_operationModeComboBox");
    auto* link = p.find<QCheckBox>("_enableChannelLinkCheckBox");
    int last = 0;
    for (int i = 0; i < 10000; ++i) {
        // Steps through 1, 0, 3, 2 and repeats, so each mode differs from the one before and
        // setCurrentIndex has a change to report; the link alternates as well. After 10000 rounds
        // the last mode is 2 and the link is off.
        last = (i * 7 + 1) % 4;
        modes->setCurrentIndex(last);
        link->setChecked(i % 2 == 0);
        p.settle();
    }
    // The copy's final state is read only once the thread has ended, hence the join before the two
    // checks. Mode and link must be the last ones set, with no queued change lost or applied out
    // of order.
    stop = true;
    audio.join();
    std::printf("%d blocks processed during 10000 mode and link changes\n", blocks.load());
    EXPECT_EQ(copy->mode(), last);
    EXPECT_EQ(copy->channelLink(), link->isChecked());
}

TEST_F(FilterPanes, BitCrusherWrapAroundFollowsTheParameter)
{
    const PaneUnderTest p = makePane(
        ZPFilterType_BitCrush, QStringLiteral(R"(<filter enabled="1"><param4 value="0.5"/></filter>)"));
    // The wrap-around is stored as a number in parameter 4, which has no slider. A stored 0.5
    // counts as on, but the box writes 0 or 1, so checking it again gives 1.0 and not the old 0.5.
    auto* wrap = p.find<QCheckBox>("_overflowCheckBox");
    EXPECT_TRUE(wrap->isChecked());
    wrap->setChecked(false);
    p.settle();
    EXPECT_EQ(p.filter->GetParam(3), 0.0f);
    EXPECT_EQ(p.copy->GetParam(3), 0.0f);
    wrap->setChecked(true);
    EXPECT_EQ(p.filter->GetParam(3), 1.0f);
}

TEST_F(FilterPanes, FadeAndHoldChoicesReachTheFilterAndEmptyCombosAreIgnored)
{
    const PaneUnderTest roll = makePane(ZPFilterType_LoopRoll);
    auto* fades = roll.find<QComboBox>("_fadeTypeComboBox");
    fades->setCurrentIndex(2);
    roll.settle();
    const QString saved2 = saved(*roll.copy);
    EXPECT_TRUE(saved2.contains(QStringLiteral("crossfader-type=\"2\""))) << saved2.toStdString();
    // -1 is the index of a combo box with nothing selected, which also comes up when its list is
    // cleared. It must not reach the filter, where the type 2 chosen before has to stay.
    fades->setCurrentIndex(-1);
    EXPECT_TRUE(saved(*roll.filter).contains(QStringLiteral("crossfader-type=\"2\"")));

    const PaneUnderTest wah = makePane(ZPFilterType_WahWah);
    auto* lfo = wah.find<QComboBox>("_lfoTypeComboBox");
    lfo->setCurrentIndex(3);
    lfo->setCurrentIndex(-1);
    wah.settle();
    auto* kit = qobject_cast<ZPKitFilter*>(wah.copy.get());
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->GetLfoType(), 3);
}

namespace {

// Renders the panes in one theme (all of them for the gallery, else the bit crusher's only);
// returns the mean grey level of the bit crusher's pane.
double renderPanes(bool light)
{
    // Only the presence of the variable counts, not its value. Without it just the bit crusher is
    // drawn, which is enough for the brightness comparison.
    const bool gallery = qEnvironmentVariableIsSet("QUVARA_GALLERY");
    double grey = 0.0;
    dj::global_settings.lightTheme = light;
    const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
    // As the effects page shows a pane: in a tab over the settings window's background.
    auto shoot = [&](const PaneUnderTest& p, const QString& name) {
        QWidget page;
        page.setObjectName(QStringLiteral("page"));
        page.setStyleSheet(dj::global_settings.convertStyleSheetIfLightTheme(
            QStringLiteral("QWidget#page { background-color: #262626; }")));
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(p.pane);
        page.resize(p.pane->sizeHint().expandedTo(QSize(600, 640)));
        page.show();
        const QImage image = page.grab().toImage();
        EXPECT_FALSE(image.isNull());
        quvara::test::saveToGallery(image, QStringLiteral("pane_%1_%2").arg(name, theme));
        if (name == QLatin1String("bitcrush"))
            grey = quvara::test::meanGreyLevel(image);
        page.hide();
        // addWidget made page the pane's parent, and page is destroyed at the end of this lambda.
        // Without this line it would delete the pane along with itself. Taking it out also lets
        // the same pane be drawn a second time.
        p.pane->setParent(nullptr); // the filter owns its pane
    };
    for (const auto& row : kZPFilterTypeTable) {
        // The compressor and limiter type is left out because it is drawn below under a picture
        // name of its own. The other types are drawn only for the gallery.
        if (row.type == ZPFilterType_MDynamics || (!gallery && row.type != ZPFilterType_BitCrush))
            continue;
        const PaneUnderTest p = makePane(row.type);
        // The table's name becomes the picture's name, in lower case with underscores, and shoot
        // looks for "bitcrush" to take the grey level. If that row were renamed, grey would stay
        // at 0.
        shoot(p, QString::fromLatin1(row.name).toLower().replace(' ', '_'));
    }
    if (!gallery)
        return grey;
    {
        const PaneUnderTest p = makePane(ZPFilterType_MDynamics);
        shoot(p, QStringLiteral("compressor_limiter"));
    }
    {
        const PaneUnderTest p = makePane(ZPFilterType_ChorusFlanger);
        p.find<QComboBox>("_loadPresetComboBox")->setCurrentIndex(3);
        shoot(p, QStringLiteral("chorus_flanger_feedback"));
    }
    {
        const PaneUnderTest p = makePane(ZPFilterType_Delay);
        p.find<QCheckBox>("_useBpmCheckBox")->click();
        shoot(p, QStringLiteral("delay_without_bpm"));
    }
    {
        const PaneUnderTest p = makePane(ZPFilterType_ParamEQ);
        p.find<QComboBox>("_eqTypeComboBox")->setCurrentIndex(9);
        p.move(1, 1000);
        p.move(2, 2);
        p.move(3, 6);
        shoot(p, QStringLiteral("parameq_peak"));
        p.find<QComboBox>("_eqTypeComboBox")->setCurrentIndex(0);
        shoot(p, QStringLiteral("parameq_low_pass"));
    }
    {
        const PaneUnderTest p = makePane(ZPFilterType_Dynamics);
        p.find<QComboBox>("_operationModeComboBox")->setCurrentIndex(1);
        shoot(p, QStringLiteral("dynamics_limiter"));
    }
    {
        const PaneUnderTest p = makePane(ZPFilterType_ReverbHighQuality);
        p.find<QComboBox>("_loadPresetComboBox")->setCurrentIndex(3);
        shoot(p, QStringLiteral("reverb_large_cathedral"));
    }
    return grey;
}

} // namespace

TEST_F(FilterPanes, RendersForTheGalleryInBothThemes)
{
    const double dark = renderPanes(false);
    const double light = renderPanes(true);
    // renderPanes leaves the theme as it set it, so the light one is cleared here for the tests
    // that follow.
    dj::global_settings.lightTheme = false;
    std::printf("mean grey of the bit crusher pane: dark %.1f, light %.1f (light must be brighter)\n", dark, light);
    EXPECT_GT(light, dark);
}

TEST_F(FilterPanes, DelayPaneChangesAreHeardOnACopyAtTheDeckTempo)
{
    const PaneUnderTest p = makePane(ZPFilterType_Delay);
    quvara::test::ScriptedBeatSource beats; // 120 BPM
    p.filter->setBeatSource(&beats);
    p.copy->setBeatSource(&beats);
    p.find<QComboBox>("_lfoTypeComboBox")->setCurrentIndex(3); // no oscillator
    p.move(4, 0.0f); // no feedback: one echo per click
    p.move(5, 1.0f);
    p.move(6, 1.0f);
    p.move(9, 1.0f);
    p.move(3, 4.0f); // "1/4"
    ASSERT_EQ(p.label(3)->text(), "1/4");

    // The echo of one click, heard on the copy after its change of time has settled.
    auto echo = [&](int64_t& lag) {
        // The click comes after one second, which gives a change of delay time that long to
        // settle, and leaves two seconds for the echo. The search starts 100 frames after it so
        // that the click itself is not taken for the echo. In a silent output the lag comes out as
        // 100 and means nothing.
        constexpr size_t kClick = 44100;
        quvara::test::PlanarStereo signal(3 * 44100);
        signal.left[kClick] = signal.right[kClick] = 0.5f;
        signal.run(*p.copy);
        size_t at = kClick + 100;
        for (size_t i = kClick + 100; i < signal.frames(); ++i)
            if (std::fabs(signal.left[i]) > std::fabs(signal.left[at]))
                at = i;
        lag = int64_t(at) - int64_t(kClick);
        return std::fabs(signal.left[at]);
    };
    int64_t lag = 0;
    const float level = echo(lag);
    std::printf("echo of \"1/4\" at 120 BPM: %lld frames after the click (expected 22050 +-1), level %.3f\n",
        static_cast<long long>(lag), double(level));
    // A quarter note at 120 BPM lasts 0.5 s, and 0.5 × 44100 is 22050 frames; the eighth below is
    // half of that.
    EXPECT_NEAR(double(lag), 22050.0, 1.0);
    EXPECT_GT(level, 0.1f);

    p.move(3, 2.0f); // "1/8"
    echo(lag);
    std::printf("echo of \"1/8\": %lld frames (expected 11025 +-1)\n", static_cast<long long>(lag));
    EXPECT_NEAR(double(lag), 11025.0, 1.0);

    p.move(6, 0.0f); // no wet signal
    int64_t unused = 0;
    const float silent = echo(unused);
    std::printf("echo with \"Amount of wet\" at 0: %.1f dBFS (bound -60)\n", 20 * std::log10(std::max(silent, 1e-9f)));
    // The bound is a thousandth of the click's level of 0.5, which is 60 dB below it.
    EXPECT_LT(silent, 0.5f * 1e-3f);
}

TEST_F(FilterPanes, EffectsFileValuesOutOfRangeBuildAPaneWhoseControlsAllMove)
{
    // Curves of two and of twenty points; ranges upside down, beyond the built-in table and
    // narrowed to nothing; indexes and modes beyond their tables.
    QString twenty;
    // Builds "0=0:0.0526316=0.5:0.105263=1" and so on: the first number rises evenly from 0 to 1
    // while the second cycles through 0, 0.5 and 1, so the curve goes up and down instead of
    // rising steadily.
    for (int i = 0; i < 20; ++i)
        twenty += QStringLiteral("%1%2=%3").arg(i ? QStringLiteral(":") : QString()).arg(i / 19.0).arg((i % 3) / 2.0);
    // The same rows go to every type, including those whose form has fewer. Parameters 4, 7 and 8
    // are left out and parameter 6 has a value without a range, so stored and built-in settings
    // are mixed.
    const QString rows = QStringLiteral(R"(<param1 value="1e9" min="5000" max="-5000" intermediate-points="0=0:1=1"/>)"
                                        R"(<param2 value="-1" min="3" max="3" intermediate-points="%1"/>)"
                                        R"(<param3 value="20" use-bpm="1" min="-1" max="20"/>)"
                                        R"(<param5 value="-2" min="7" max="-2"/><param6 value="0.01"/>)"
                                        R"(<param9 value="11" min="0" max="11"/>)")
                             .arg(twenty);
    const QString attributes = QStringLiteral(R"(enabled="1" lfo-type="9" phase="-3" eq-type="13" mode="5")"
                                              R"( crossfader-type="4" channel-link="7")");
    for (const ZPFilterTypeRow& type : kZPFilterTypeTable) {
        for (const QString& extra : {QString(), QStringLiteral(R"( eq-type="-1" mode="-1")")}) {
            SCOPED_TRACE(type.name);
            const QString config = QStringLiteral("<filter %1%2>%3<hold value=\"3\"/></filter>")
                                       .arg(attributes, extra, rows);
            const PaneUnderTest p = makePane(type.type, config);
            ASSERT_NE(p.pane, nullptr);
            // Every label shows a number or a table entry, never the form's placeholder.
            for (QLabel* label : p.pane->findChildren<QLabel*>()) {
                if (label->objectName().endsWith(QLatin1String("ValueLabel"))) {
                    EXPECT_NE(label->text(), "100") << label->objectName().toStdString();
                }
            }
            // No values are compared from here on; moving the controls simply has to work.
            // Parameter 2 is the hard case, because its range has no width and a division by that
            // width would be a division by zero.
            quvara::test::moveEveryControl(p.pane);
            p.settle();
        }
    }
}

TEST_F(FilterPanes, WhatAPaneSetsIsSavedAndShownAgainByTheNextPane)
{
    struct Case
    {
        ZPFilterBaseType_enum type;
        std::function<void(const PaneUnderTest&)> change;
        std::vector<const char*> controls; // combo boxes and check boxes compared by state
    };
    const Case cases[] = {
        {ZPFilterType_Delay,
            [](const PaneUnderTest& p) {
                p.move(3, 2.0f); // "1/8"
                p.knob(6)->setCurrentIndex(2);
                p.find<QComboBox>("_lfoTypeComboBox")->setCurrentIndex(1);
                p.find<QComboBox>("_phaseDifferenceComboBox")->setCurrentIndex(2);
            },
            {"_useBpmCheckBox", "_lfoTypeComboBox", "_phaseDifferenceComboBox", "_enableNosieAdditionCheckBox"}},
        {ZPFilterType_ParamEQ,
            [](const PaneUnderTest& p) {
                p.find<QComboBox>("_eqTypeComboBox")->setCurrentIndex(6);
                p.move(1, 250.0f);
                p.move(3, -9.0f);
                // click() flips whichever state the box opened with, so the saved state is sure to
                // differ from the default.
                p.find<QCheckBox>("_enableNosieAdditionCheckBox")->click();
            },
            {"_eqTypeComboBox", "_enableNosieAdditionCheckBox"}},
        {ZPFilterType_MDynamics,
            [](const PaneUnderTest& p) {
                p.find<QComboBox>("_operationModeComboBox")->setCurrentIndex(3);
                p.find<QCheckBox>("_enableChannelLinkCheckBox")->click();
                p.move(1, -30.0f);
            },
            {"_operationModeComboBox", "_enableChannelLinkCheckBox"}},
        {ZPFilterType_ReverbFast,
            [](const PaneUnderTest& p) {
                p.find<QComboBox>("_holdComboBox")->setCurrentIndex(2);
                p.move(2, 0.2f);
            },
            {"_holdComboBox"}},
        {ZPFilterType_LoopRoll,
            [](const PaneUnderTest& p) {
                p.find<QComboBox>("_fadeTypeComboBox")->setCurrentIndex(2);
                p.move(1, 2.5f);
            },
            {"_fadeTypeComboBox"}},
        {ZPFilterType_AGC, [](const PaneUnderTest& p) { p.knob(5)->setCurrentIndex(2); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        const PaneUnderTest before = makePane(c.type);
        c.change(before);
        before.settle();
        // The second pane belongs to a new filter that has only the saved text to go by, so a
        // setting lost in SaveConfig or LoadConfig shows up as a difference below.
        const PaneUnderTest after = makePane(c.type, saved(*before.filter));
        for (FloatTripleSlider* slider : before.pane->findChildren<FloatTripleSlider*>()) {
            SCOPED_TRACE(slider->objectName().toStdString());
            auto* again = after.pane->findChild<FloatTripleSlider*>(slider->objectName());
            ASSERT_NE(again, nullptr);
            if (!slider->isEnabled())
                continue;
            EXPECT_NEAR(again->rowValue(), slider->rowValue(), 1e-3f * std::max(1.0f, std::fabs(slider->rowValue())));
        }
        for (QLabel* label : before.pane->findChildren<QLabel*>()) {
            if (label->objectName().endsWith(QLatin1String("ValueLabel"))) {
                // Only the presence of text is checked. A tempo row shows a plain number until it
                // is moved, so the first pane can read "1/8" where the new one shows the time
                // itself.
                EXPECT_EQ(after.pane->findChild<QLabel*>(label->objectName())->text().isEmpty(), false);
            }
        }
        for (QComboBox* knob : before.pane->findChildren<QComboBox*>()) {
            if (knob->objectName().endsWith(QLatin1String("UIDComboBox"))) {
                EXPECT_EQ(after.pane->findChild<QComboBox*>(knob->objectName())->currentIndex(), knob->currentIndex())
                    << knob->objectName().toStdString();
            }
        }
        for (const char* name : c.controls) {
            SCOPED_TRACE(name);
            if (auto* combo = before.find<QComboBox>(name)) {
                EXPECT_EQ(after.find<QComboBox>(name)->currentIndex(), combo->currentIndex());
            }
            if (auto* box = before.find<QCheckBox>(name)) {
                EXPECT_EQ(after.find<QCheckBox>(name)->isChecked(), box->isChecked());
            }
        }
    }
}

namespace {

// The width a text takes in a font at a device scale: measured in the font at that many times
// its size (the glyphs are hinted at the device's pixels), then in logical pixels again.
qreal textWidth(const QFont& font, const QString& text, int scale)
{
    QFont scaled(font);
    // A QFont is sized either in pixels or in points, and pixelSize() is -1 when points were used,
    // so the unit in use is the one to scale. A 12 pixel font at 2x is measured at 24 pixels and
    // the width is then halved.
    if (font.pixelSize() > 0)
        scaled.setPixelSize(font.pixelSize() * scale);
    else
        scaled.setPointSizeF(font.pointSizeF() * scale);
    return QFontMetricsF(scaled).horizontalAdvance(text) / scale;
}

} // namespace

// As the effects page shows them, every pane's row titles, labels and check boxes have the room
// their text needs, at 1x and at 2x.
TEST_F(FilterPanes, NoTitleIsCutAtOneAndTwoTimes)
{
    for (const bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        for (const auto& row : kZPFilterTypeTable) {
            SCOPED_TRACE(row.name);
            const PaneUnderTest p = makePane(row.type);
            QWidget page;
            auto* layout = new QVBoxLayout(&page);
            layout->addWidget(p.pane);
            page.resize(p.pane->sizeHint().expandedTo(QSize(600, 640)));
            // Sizes are only final once page is shown and the pending layout events have run, and
            // isVisible() below needs a shown window too.
            page.show();
            QCoreApplication::processEvents();
            for (const int scale : {1, 2}) {
                for (QGroupBox* box : p.pane->findChildren<QGroupBox*>()) {
                    if (!box->isVisible() || box->title().isEmpty())
                        continue;
                    // The title starts where the style puts it and may run to the box's right edge.
                    QStyleOptionGroupBox option;
                    // The style needs the description of the box that it would get when painting,
                    // since the text, the check box and the state can all decide where the label
                    // starts. Leaving out the check box of a checkable group could place the title
                    // too far left and overstate the room.
                    option.initFrom(box);
                    option.text = box->title();
                    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame
                                         | (box->isCheckable() ? QStyle::SC_GroupBoxCheckBox : QStyle::SC_None);
                    const QRect title
                        = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
                    const qreal room = box->width() - title.left();
                    EXPECT_LE(textWidth(box->font(), box->title(), scale), room)
                        << "group " << box->objectName().toStdString() << " \"" << box->title().toStdString()
                        << "\" at " << scale << "x";
                }
                for (QLabel* label : p.pane->findChildren<QLabel*>()) {
                    if (!label->isVisible() || label->text().isEmpty() || label->wordWrap())
                        continue;
                    EXPECT_LE(textWidth(label->font(), label->text(), scale), label->contentsRect().width() + 0.5)
                        << "label " << label->objectName().toStdString() << " \"" << label->text().toStdString()
                        << "\" at " << scale << "x";
                }
                for (QCheckBox* check : p.pane->findChildren<QCheckBox*>()) {
                    if (!check->isVisible() || check->text().isEmpty())
                        continue;
                    EXPECT_LE(textWidth(check->font(), check->text(), scale) + 18, check->width())
                        << "check box " << check->objectName().toStdString() << " \""
                        << check->text().toStdString() << "\" at " << scale << "x";
                }
            }
            page.hide();
            p.pane->setParent(nullptr); // the filter owns its pane
        }
    }
    // The checks in the loops are all EXPECTs, which carry on after a failure, so this reset is
    // still reached and later tests run in the dark theme.
    dj::global_settings.lightTheme = false;
}
