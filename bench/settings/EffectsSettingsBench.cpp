// The Effects page and its widgets: building the page over the factory list, selecting an
// effect, building row sliders against plain sliders, one handle step to the filter, the
// response graph against a bare stroke of the same path, and painting a curve of 50 points.
#include "audio/effects/zpeffects/EffectConfig.h"
#include "audio/effects/zpeffects/ZPFilterBitCrush.h"
#include "audio/effects/zpeffects/ZPFilterPramEQ.h"
#include "settings/effects/CustomSlider.h"
#include "settings/effects/EqualizerGraphWidget.h"
#include "settings/effects/FilterSettingsPane.h"
#include "settings/effects/FloatTripleSlider.h"
#include "settings/effects/IntermediatePointsWidget.h"
#include "settings/effects/settings_effects.h"

#include <QApplication>
#include <QDomDocument>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <memory>

using namespace dj::audio;

namespace {

QApplication& app()
{
    static QTemporaryDir home;
    static int argc = 1;
    static char name[] = "quvara_settings_effects_bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> instance = [] {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *instance;
}

void BM_PageConstruction(benchmark::State& state)
{
    app();
    EffectConfig list;
    for (auto _ : state) {
        settings_effects page(&list);
        benchmark::DoNotOptimize(page.tree()->topLevelItemCount());
    }
}
BENCHMARK(BM_PageConstruction)->Unit(benchmark::kMillisecond);

void BM_SelectEffect(benchmark::State& state)
{
    app();
    EffectConfig list;
    settings_effects page(&list);
    const QList<QTreeWidgetItem*> items
        = page.tree()->findItems(QStringLiteral("WashOut"), Qt::MatchExactly | Qt::MatchRecursive);
    const QList<QTreeWidgetItem*> other
        = page.tree()->findItems(QStringLiteral("Telephone"), Qt::MatchExactly | Qt::MatchRecursive);
    for (auto _ : state) {
        page.tree()->setCurrentItem(items.value(0));
        page.tree()->setCurrentItem(other.value(0));
    }
}
BENCHMARK(BM_SelectEffect)->Unit(benchmark::kMillisecond);

void BM_TwelveRowSliders(benchmark::State& state)
{
    app();
    for (auto _ : state) {
        QWidget host;
        for (int i = 0; i < 12; ++i)
            new FloatTripleSlider(&host);
    }
}
BENCHMARK(BM_TwelveRowSliders)->Unit(benchmark::kMicrosecond);

void BM_TwelvePlainRows(benchmark::State& state)
{
    app();
    for (auto _ : state) {
        QWidget host;
        for (int i = 0; i < 12; ++i) {
            for (int s = 0; s < 3; ++s)
                new QSlider(Qt::Horizontal, &host);
            new QPushButton(QStringLiteral("I"), &host);
        }
    }
}
BENCHMARK(BM_TwelvePlainRows)->Unit(benchmark::kMicrosecond);

class BenchPane : public FilterSettingsPane
{
public:
    BenchPane(ZPFilterBase& filter)
        : FilterSettingsPane(filter, QStringLiteral("bench_settings_pane"))
    { }

protected:
    void buildForm() override { addParamRow(1, QStringLiteral("Depth")); }
};

void BM_HandleStepToFilter(benchmark::State& state)
{
    app();
    ZPFilterBitCrush crush(44100, 2);
    BenchPane pane(crush);
    pane.build();
    CustomSlider* slider = pane.rows().front().slider->valueSlider();
    int position = 0;
    for (auto _ : state) {
        slider->setValue(position);
        position = (position + 37) % 10000;
    }
}
BENCHMARK(BM_HandleStepToFilter)->Unit(benchmark::kMicrosecond);

QPainterPath responsePath()
{
    ZPFilterPramEQ eq(44100, 2);
    QDomDocument doc;
    doc.setContent(QStringLiteral(
        R"(<filter eq-type="9"><paramFC value="1000"/><paramQ value="2"/><paramGain value="6"/></filter>)"));
    eq.LoadConfig(doc.documentElement());
    const QList<QPointF> points = eq.responseCurve();
    QPainterPath path;
    path.moveTo(points.first());
    for (const QPointF& p : points)
        path.lineTo(p);
    return path;
}

void BM_GraphRedraw(benchmark::State& state)
{
    app();
    EqualizerGraphWidget graph;
    graph.resize(445, 240);
    graph.drawGraph(responsePath(), 1000);
    QImage image(445, 240, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        graph.render(&image);
}
BENCHMARK(BM_GraphRedraw)->Unit(benchmark::kMillisecond);

void BM_BareStrokePath(benchmark::State& state)
{
    app();
    const QPainterPath path = responsePath();
    const QRectF r = path.boundingRect();
    QImage image(445, 240, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setWindow(int(r.x()), -24, int(r.width()), 48);
        QPen pen(Qt::red, 0);
        pen.setCosmetic(true);
        p.strokePath(path, pen);
    }
}
BENCHMARK(BM_BareStrokePath)->Unit(benchmark::kMillisecond);

void BM_CurveFiftyPoints(benchmark::State& state)
{
    app();
    QList<QPointF> points;
    for (int i = 0; i < 50; ++i)
        points.append(QPointF(i / 49.0, (i % 7) / 6.0));
    PathStrokeRenderer renderer(nullptr, points, 0, 1000);
    renderer.resize(530, 530);
    QImage image(530, 530, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        renderer.paint(&p);
    }
}
BENCHMARK(BM_CurveFiftyPoints)->Unit(benchmark::kMillisecond);

} // namespace
