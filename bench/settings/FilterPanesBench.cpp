// The filter panes: building each type's pane over a new filter against a bare tree of the
// same widgets, an equaliser type change with its response and graph, the response alone, and
// the chorus and reverb presets with their refill.
#include "BenchSupport.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "audio/effects/zpeffects/ZPFilterPramEQ.h"
#include "settings/effects/CustomSlider.h"
#include "settings/effects/EffectPanes.h"
#include "settings/effects/EqualizerGraphWidget.h"
#include "settings/effects/FloatTripleSlider.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>

using namespace dj::audio;

namespace {

// The widget application (shared with the page's benchmarks of this executable) and the panes.
void ensurePanes()
{
    static QTemporaryDir home;
    static int argc = 1;
    static char name[] = "quvara_filter_panes_bench";
    static char* argv[] = {name, nullptr};
    static const bool ready = [] {
        if (!QCoreApplication::instance()) {
            qputenv("HOME", home.path().toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "offscreen");
            new QApplication(argc, argv);
        }
        installEffectSettingsPanes();
        return true;
    }();
    (void)ready;
}

std::unique_ptr<ZPFilterBase> newFilter(int type)
{
    return std::unique_ptr<ZPFilterBase>(
        ZPFilterBase::CreateFilterInstance(ZPFilterBaseType_enum(type), 44100.0f, 2));
}

// A bare tree of the widgets a pane of `rows` rows has. Each row as a pane's: a group box,
// three sliders and a button, two labels and a combo box of seven entries; plus the frame and
// three combo boxes.
void buildBareTree(int rows)
{
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    auto* frame = new QGroupBox(QStringLiteral("Enabled"), &pane);
    layout->addWidget(frame);
    auto* lines = new QVBoxLayout(frame);
    for (int r = 0; r < rows; ++r) {
        auto* box = new QGroupBox(QStringLiteral("Row"), frame);
        auto* row = new QVBoxLayout(box);
        for (int s = 0; s < 3; ++s)
            row->addWidget(new QSlider(Qt::Horizontal, box));
        row->addWidget(new QPushButton(QStringLiteral("I"), box));
        row->addWidget(new QLabel(QStringLiteral("100"), box));
        row->addWidget(new QLabel(QStringLiteral("Effect unique ID"), box));
        auto* knob = new QComboBox(box);
        knob->addItems({"NA", "1", "2", "3", "4", "5", "6"});
        row->addWidget(knob);
        lines->addWidget(box);
    }
    for (int c = 0; c < 3; ++c)
        lines->addWidget(new QComboBox(frame));
    benchmark::DoNotOptimize(pane.sizeHint());
}

bool isReverb(int type)
{
    return type >= ZPFilterType_ReverbHighQuality && type <= ZPFilterType_ReverbFastest;
}

// Argument: the filter type; the filter owns and deletes its pane. Beside the time: a bare tree
// of as many rows built in the same run, the ratio and both bounds.
void BM_BuildPane(benchmark::State& state)
{
    ensurePanes();
    const int type = int(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<ZPFilterBase> filter = newFilter(type);
        benchmark::DoNotOptimize(filter->GetSettingsUi(nullptr));
    }
    std::unique_ptr<ZPFilterBase> probe = newFilter(type);
    const int rows = int(probe->GetSettingsUi(nullptr)->findChildren<FloatTripleSlider*>().size());
    const double pane = quvara::bench::fastestMilliseconds([type] { newFilter(type)->GetSettingsUi(nullptr); }, 10);
    const double bare = quvara::bench::fastestMilliseconds([rows] { buildBareTree(rows); }, 10);
    state.counters["rows"] = rows;
    state.counters["pane_ms"] = pane;
    state.counters["bare_ms"] = bare;
    state.counters["ratio"] = pane / std::max(bare, 1e-6);
    state.counters["ratio_bound"] = 3;
    state.counters["ms_bound"] = isReverb(type) ? 20 : 15;
    state.SetLabel(probe->GetFilterName().toStdString());
}
BENCHMARK(BM_BuildPane)->DenseRange(0, 16)->Arg(18)->Unit(benchmark::kMillisecond);

// Argument: rows.
void BM_BareWidgetTree(benchmark::State& state)
{
    ensurePanes();
    for (auto _ : state)
        buildBareTree(int(state.range(0)));
}
BENCHMARK(BM_BareWidgetTree)->Arg(3)->Arg(5)->Arg(6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);

QComboBox* combo(QWidget* pane, const char* name)
{
    return pane->findChild<QComboBox*>(QLatin1String(name));
}

// Rows refreshed, response computed at 44.1 kHz and the graph redrawn.
void BM_EqualiserTypeChange(benchmark::State& state)
{
    ensurePanes();
    std::unique_ptr<ZPFilterBase> filter = newFilter(ZPFilterType_ParamEQ);
    QWidget* pane = filter->GetSettingsUi(nullptr);
    QComboBox* types = combo(pane, "_eqTypeComboBox");
    auto* graph = pane->findChild<EqualizerGraphWidget*>();
    graph->resize(400, 200);
    QImage image(graph->size(), QImage::Format_ARGB32_Premultiplied);
    int type = 0;
    for (auto _ : state) {
        type = type == 9 ? 0 : 9;
        types->setCurrentIndex(type);
        graph->render(&image);
    }
    state.counters["ms_bound"] = 8;
}
BENCHMARK(BM_EqualiserTypeChange)->Unit(benchmark::kMillisecond);

void BM_EqualiserResponse(benchmark::State& state)
{
    ZPFilterPramEQ eq(44100.0f, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(eq.responseCurve());
    state.counters["ms_bound"] = 2;
}
BENCHMARK(BM_EqualiserResponse)->Unit(benchmark::kMillisecond);

// One step of a drag on the peak equaliser's frequency row, with the graph painted again, as a
// shown pane does on the GUI thread.
void BM_EqualiserRowDrag(benchmark::State& state)
{
    ensurePanes();
    std::unique_ptr<ZPFilterBase> filter = newFilter(ZPFilterType_ParamEQ);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    QWidget* pane = filter->GetSettingsUi(nullptr);
    layout->addWidget(pane);
    page.resize(pane->sizeHint().expandedTo(QSize(600, 640)));
    page.show();
    combo(pane, "_eqTypeComboBox")->setCurrentIndex(9);
    FloatTripleSlider* row = pane->findChild<FloatTripleSlider*>(QStringLiteral("_param1HorizontalSlider"));
    auto* graph = pane->findChild<EqualizerGraphWidget*>();
    if (!row || !graph) {
        state.SkipWithError("the equaliser pane has no frequency row or graph");
        return;
    }
    CustomSlider* value = row->valueSlider();
    const float low = value->minRangeValue();
    const float high = value->maxRangeValue();
    QImage image(graph->size().expandedTo(QSize(400, 200)), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 100;
        value->setNewValue(low + (high - low) * float(step) / 100.0f);
        graph->render(&image);
    }
    page.hide();
    pane->setParent(nullptr); // the filter owns its pane
    state.counters["ms_bound"] = 5;
}
BENCHMARK(BM_EqualiserRowDrag)->Unit(benchmark::kMillisecond);

// Argument: the filter type (chorus/flanger or a reverb); two presets in turn.
void BM_PresetRefill(benchmark::State& state)
{
    ensurePanes();
    std::unique_ptr<ZPFilterBase> filter = newFilter(int(state.range(0)));
    QComboBox* presets = combo(filter->GetSettingsUi(nullptr), "_loadPresetComboBox");
    int preset = 0;
    for (auto _ : state) {
        preset = preset == 3 ? 1 : 3;
        presets->setCurrentIndex(preset);
    }
    state.counters["ms_bound"] = 5;
}
BENCHMARK(BM_PresetRefill)->Arg(ZPFilterType_ChorusFlanger)->Arg(ZPFilterType_ReverbHighQuality)
    ->Unit(benchmark::kMillisecond);

} // namespace
