// The filter panes: building each type's pane over a new filter against a bare tree of the
// same widgets, an equaliser type change with its response and graph, the response alone, and
// the chorus and reverb presets with their refill.
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "audio/effects/zpeffects/ZPFilterPramEQ.h"
#include "settings/effects/EffectPanes.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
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

// Argument: the filter type; the filter owns and deletes its pane.
void BM_BuildPane(benchmark::State& state)
{
    ensurePanes();
    for (auto _ : state) {
        std::unique_ptr<ZPFilterBase> filter = newFilter(int(state.range(0)));
        benchmark::DoNotOptimize(filter->GetSettingsUi(nullptr));
    }
    state.SetLabel(newFilter(int(state.range(0)))->GetFilterName().toStdString());
}
BENCHMARK(BM_BuildPane)->DenseRange(0, 16)->Arg(18)->Unit(benchmark::kMillisecond);

// Argument: rows. Each row as a pane's: a group box, three sliders and a button, two labels
// and a combo box of seven entries; plus the frame and three combo boxes.
void BM_BareWidgetTree(benchmark::State& state)
{
    ensurePanes();
    for (auto _ : state) {
        QWidget pane;
        auto* layout = new QVBoxLayout(&pane);
        auto* frame = new QGroupBox(QStringLiteral("Enabled"), &pane);
        layout->addWidget(frame);
        auto* rows = new QVBoxLayout(frame);
        for (int r = 0; r < state.range(0); ++r) {
            auto* box = new QGroupBox(QStringLiteral("Row"), frame);
            auto* lines = new QVBoxLayout(box);
            for (int s = 0; s < 3; ++s)
                lines->addWidget(new QSlider(Qt::Horizontal, box));
            lines->addWidget(new QPushButton(QStringLiteral("I"), box));
            lines->addWidget(new QLabel(QStringLiteral("100"), box));
            lines->addWidget(new QLabel(QStringLiteral("Effect unique ID"), box));
            auto* knob = new QComboBox(box);
            knob->addItems({"NA", "1", "2", "3", "4", "5", "6"});
            lines->addWidget(knob);
            rows->addWidget(box);
        }
        for (int c = 0; c < 3; ++c)
            rows->addWidget(new QComboBox(frame));
        benchmark::DoNotOptimize(pane.sizeHint());
    }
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
    int type = 0;
    for (auto _ : state) {
        type = type == 9 ? 0 : 9;
        types->setCurrentIndex(type);
    }
}
BENCHMARK(BM_EqualiserTypeChange)->Unit(benchmark::kMillisecond);

void BM_EqualiserResponse(benchmark::State& state)
{
    ZPFilterPramEQ eq(44100.0f, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(eq.responseCurve());
}
BENCHMARK(BM_EqualiserResponse)->Unit(benchmark::kMillisecond);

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
}
BENCHMARK(BM_PresetRefill)->Arg(ZPFilterType_ChorusFlanger)->Arg(ZPFilterType_ReverbHighQuality)
    ->Unit(benchmark::kMillisecond);

} // namespace
