// The Effects page and its widgets: building the page over the factory list, selecting an
// effect, building row sliders against plain sliders, one handle step to the filter, the
// response graph against a bare stroke of the same path, and painting a curve of 50 points.
#include "BenchSupport.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "audio/effects/zpeffects/ZPFilterBitCrush.h"
#include "audio/effects/zpeffects/ZPFilterPramEQ.h"
#include "settings/effects/CustomSlider.h"
#include "settings/effects/EffectPanes.h"
#include "settings/effects/EqualizerGraphWidget.h"
#include "settings/effects/FilterSettingsPane.h"
#include "settings/effects/FloatTripleSlider.h"
#include "settings/effects/IntermediatePointsWidget.h"
#include "settings/effects/settings_effects.h"

#include <QApplication>
#include <QDomDocument>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <utility>

using namespace dj::audio;

namespace {

// Builds the widget application on the first call and hands back the same one afterwards. No other
// QCoreApplication may exist before that first call, since Qt allows one per process.
QApplication& app()
{
    // The order of these statics matters: QApplication keeps references to argc and argv for its
    // whole life, and home, being built before instance, is destroyed after it.
    static QTemporaryDir home;
    static int argc = 1;
    static char name[] = "quvara_settings_effects_bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> instance = [] {
        // Both variables must be set before the constructor runs: Qt chooses its platform plugin
        // there, and offscreen lets the widgets work without a display.
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *instance;
}

// The list is built once outside the loop, while the page is a local of the loop body, so its
// destruction is timed together with its construction.
void BM_PageConstruction(benchmark::State& state)
{
    app();
    EffectConfig list;
    for (auto _ : state) {
        settings_effects page(&list);
        benchmark::DoNotOptimize(page.tree()->topLevelItemCount());
    }
    // The bound is only reported beside the measured time; nothing here compares the two or fails
    // the run.
    state.counters["ms_bound"] = 30;
}
BENCHMARK(BM_PageConstruction)->Unit(benchmark::kMillisecond);

// Selecting an effect of three filters whose panes exist (after the first round), and the
// first build: a new page over a new list each time, the program's panes installed.
void BM_SelectEffect(benchmark::State& state)
{
    app();
    installEffectSettingsPanes();
    EffectConfig list;
    settings_effects page(&list);
    // Without MatchRecursive, findItems would look at top-level items only.
    const QList<QTreeWidgetItem*> items
        = page.tree()->findItems(QStringLiteral("WashOut"), Qt::MatchExactly | Qt::MatchRecursive);
    const QList<QTreeWidgetItem*> other
        = page.tree()->findItems(QStringLiteral("Telephone"), Qt::MatchExactly | Qt::MatchRecursive);
    for (auto _ : state) {
        // Two different items in turn, because setting the item that is already current signals no
        // change. value(0) gives a null pointer instead of asserting when the name was not found.
        page.tree()->setCurrentItem(items.value(0));
        page.tree()->setCurrentItem(other.value(0));
    }
    // Times the selection alone: the list, the page and the item lookup are made before the clock
    // starts. The second value returned is the number of filters in the selected chain, or 0 if no
    // chain is selected.
    const auto firstBuild = [] {
        EffectConfig fresh;
        settings_effects freshPage(&fresh);
        QTreeWidgetItem* item = freshPage.tree()
                                    ->findItems(QStringLiteral("WashOut"), Qt::MatchExactly | Qt::MatchRecursive)
                                    .value(0);
        const double ms = quvara::bench::secondsOf([&] { freshPage.tree()->setCurrentItem(item); }) * 1e3;
        const int panes = freshPage.selectedChain() ? int(freshPage.selectedChain()->getFilterList().size()) : 0;
        return std::pair(ms, panes);
    };
    // Starts above any real measurement, so the first round always replaces it; the fastest of
    // five rounds is kept. These rounds run after the timed loop and do not enter the time column.
    double first = 1e300;
    int panes = 0;
    for (int round = 0; round < 5; ++round) {
        const auto [ms, n] = firstBuild();
        first = std::min(first, ms);
        panes = n;
    }
    state.counters["two_selections_ms_bound"] = 10;
    state.counters["first_build_ms"] = first;
    state.counters["first_build_ms_bound"] = 60;
    // Guards against division by zero when nothing was selected.
    state.counters["first_build_ms_per_pane"] = panes > 0 ? first / panes : 0.0;
}
BENCHMARK(BM_SelectEffect)->Unit(benchmark::kMillisecond);

// The first build of the panes of an effect of three filters (the factory list has none: the
// user's list adds WashOut's first three filters as an effect of their own).
void BM_FirstBuildOfAThreeFilterEffect(benchmark::State& state)
{
    app();
    installEffectSettingsPanes();
    QFile factory(QStringLiteral(":/config/fx.xml"));
    QDomDocument doc;
    if (!factory.open(QIODevice::ReadOnly) || !doc.setContent(factory.readAll())) {
        state.SkipWithError("no factory effect list");
        return;
    }
    QDomElement three = doc.createElement(QStringLiteral("effect"));
    three.setAttribute(QStringLiteral("name"), QStringLiteral("Three"));
    // The new effect is attached to the document only after this walk, so the walk never meets it.
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("effect")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("effect"))) {
        if (e.attribute(QStringLiteral("name")) != QLatin1String("WashOut"))
            continue;
        int taken = 0;
        // The filters are cloned because appendChild moves a node that already has a parent:
        // WashOut would lose its filters, and f, now the last child of the new effect, would have
        // no next sibling, ending the loop after one. An effect with fewer than three filters
        // gives what it has.
        for (QDomElement f = e.firstChildElement(QStringLiteral("filter")); !f.isNull() && taken < 3;
             f = f.nextSiblingElement(QStringLiteral("filter")), ++taken)
            three.appendChild(f.cloneNode(true));
    }
    doc.documentElement().appendChild(three);
    const QString user = EffectConfig::userFilePath();
    // Opening a file for writing does not create missing directories.
    QDir().mkpath(QFileInfo(user).absolutePath());
    QFile file(user);
    if (!file.open(QIODevice::WriteOnly) || file.write(doc.toByteArray(1)) <= 0) {
        state.SkipWithError("cannot write the user's effect list");
        return;
    }
    // Closing flushes the buffered text, so the lists built in the loop find the whole file on
    // disk.
    file.close();
    double first = 1e300;
    int panes = 0;
    for (auto _ : state) {
        // The time column covers building and destroying the list and page as well; the selection
        // alone is in first_build_ms.
        EffectConfig fresh;
        settings_effects page(&fresh);
        QTreeWidgetItem* item
            = page.tree()->findItems(QStringLiteral("Three"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
        const double ms = quvara::bench::secondsOf([&] { page.tree()->setCurrentItem(item); }) * 1e3;
        first = std::min(first, ms);
        panes = page.selectedChain() ? int(page.selectedChain()->getFilterList().size()) : 0;
    }
    // Removed so that effect lists made later in this process do not pick up the extra effect.
    QFile::remove(user);
    state.counters["panes"] = panes;
    state.counters["first_build_ms"] = first;
    state.counters["first_build_ms_bound"] = 60;
}
BENCHMARK(BM_FirstBuildOfAThreeFilterEffect)->Iterations(5)->Unit(benchmark::kMillisecond);

// The host owns the sliders, so each iteration also times their deletion. The host is never shown,
// so no painting is included.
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

// The plain counterpart: 12 rows of three sliders and a button, 48 child widgets in all.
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

// Both in the same run, fastest rounds, and their ratio beside its bound.
void BM_TwelveRowsAgainstPlain(benchmark::State& state)
{
    app();
    const auto rows = [] {
        QWidget host;
        for (int i = 0; i < 12; ++i)
            new FloatTripleSlider(&host);
    };
    const auto plain = [] {
        QWidget host;
        for (int i = 0; i < 12; ++i) {
            for (int s = 0; s < 3; ++s)
                new QSlider(Qt::Horizontal, &host);
            new QPushButton(QStringLiteral("I"), &host);
        }
    };
    double ratio = 0.0;
    for (auto _ : state) {
        const double r = quvara::bench::fastestMilliseconds(rows, 20);
        const double p = quvara::bench::fastestMilliseconds(plain, 20);
        // The floor keeps the division defined if the plain rows measure as zero.
        ratio = r / std::max(p, 1e-9);
    }
    state.counters["ratio"] = ratio;
    state.counters["ratio_bound"] = 3;
}
// One iteration is enough, as it already repeats each side; the time column is therefore the sum
// of all those repeats, and the ratio is the figure to read.
BENCHMARK(BM_TwelveRowsAgainstPlain)->Iterations(1)->Unit(benchmark::kMillisecond);

// The smallest pane that has a handle to move: a single row, for parameter 1.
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
    // Declared before the pane, which is given a reference to it, so the filter is destroyed last.
    ZPFilterBitCrush crush(44100, 2);
    BenchPane pane(crush);
    // Must come before rows().front(), which needs at least one row to exist.
    pane.build();
    CustomSlider* slider = pane.rows().front().slider->valueSlider();
    int position = 0;
    for (auto _ : state) {
        slider->setValue(position);
        // Each step lands on a new position, because setting a slider to its present value signals
        // nothing. 37 shares no factor with 10000, so the sequence 0, 37, ... 9990, 27 goes
        // through all 10000 positions before repeating.
        position = (position + 37) % 10000;
    }
    state.counters["us_bound"] = 300;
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
    // first() requires a non-empty curve. The loop then starts at this same point, which adds no
    // length to the path.
    path.moveTo(points.first());
    for (const QPointF& p : points)
        path.lineTo(p);
    return path;
}

// The bare baseline of the graph: its path stroked once, antialiased, on the graph's scale.
void strokeBare(QImage& image, const QPainterPath& path)
{
    const QRectF r = path.boundingRect();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the path's own coordinates onto the image: its horizontal extent across the full width,
    // and -24 to 24 over the full height.
    p.setWindow(int(r.x()), -24, int(r.width()), 48);
    QPen pen(Qt::red, 0);
    // A cosmetic pen keeps its width in pixels; otherwise the unequal horizontal and vertical
    // scales of the window would distort the line.
    pen.setCosmetic(true);
    p.strokePath(path, pen);
}

void BM_GraphRedraw(benchmark::State& state)
{
    app();
    EqualizerGraphWidget graph;
    graph.resize(445, 240);
    // The path is computed and handed over once, so the loop times painting only.
    graph.drawGraph(responsePath(), 1000);
    QImage image(445, 240, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        graph.render(&image);
    state.counters["ms_bound"] = 4;
}
BENCHMARK(BM_GraphRedraw)->Unit(benchmark::kMillisecond);

// The graph's redraw against a bare stroke of its path in the same run.
void BM_GraphAgainstBareStroke(benchmark::State& state)
{
    app();
    EqualizerGraphWidget graph;
    graph.resize(445, 240);
    const QPainterPath path = responsePath();
    graph.drawGraph(path, 1000);
    QImage image(445, 240, QImage::Format_ARGB32_Premultiplied);
    // Strokes into the same image that the graph renders to, so both sides cover the same number
    // of pixels.
    const auto bare = [&] { strokeBare(image, path); };
    double ratio = 0.0;
    for (auto _ : state) {
        const double g = quvara::bench::fastestMilliseconds([&] { graph.render(&image); }, 10);
        const double b = quvara::bench::fastestMilliseconds(bare, 10);
        ratio = g / std::max(b, 1e-9);
    }
    state.counters["ratio"] = ratio;
    state.counters["ratio_bound"] = 2;
}
BENCHMARK(BM_GraphAgainstBareStroke)->Iterations(1)->Unit(benchmark::kMillisecond);

// Creating and ending the painter is part of the time, as strokeBare makes one per call.
void BM_BareStrokePath(benchmark::State& state)
{
    app();
    const QPainterPath path = responsePath();
    QImage image(445, 240, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        strokeBare(image, path);
}
BENCHMARK(BM_BareStrokePath)->Unit(benchmark::kMillisecond);

void BM_CurveFiftyPoints(benchmark::State& state)
{
    app();
    QList<QPointF> points;
    // x runs evenly from 0 to 1 (i = 49 gives 1), while y climbs in sixths and drops back: i = 6
    // gives 1, i = 7 gives 0. The curve thus has many steep turns.
    for (int i = 0; i < 50; ++i)
        points.append(QPointF(i / 49.0, (i % 7) / 6.0));
    // One renderer serves all iterations, so whatever it keeps from its first paint is reused; the
    // next benchmark measures that first paint by itself.
    PathStrokeRenderer renderer(nullptr, points, 0, 1000);
    renderer.resize(530, 530);
    QImage image(530, 530, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        renderer.paint(&p);
    }
    state.counters["ms_bound"] = 2;
}
BENCHMARK(BM_CurveFiftyPoints)->Unit(benchmark::kMillisecond);

// The first paint of a new editor: every label laid out and the point disc drawn once.
void BM_CurveFiftyPointsFirstPaint(benchmark::State& state)
{
    app();
    QList<QPointF> points;
    for (int i = 0; i < 50; ++i)
        points.append(QPointF(i / 49.0, (i % 7) / 6.0));
    QImage image(530, 530, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Construction and resizing are kept off the clock. The painter is declared after the
        // renderer, so it ends first; both are destroyed after timing has resumed.
        state.PauseTiming();
        auto renderer = std::make_unique<PathStrokeRenderer>(nullptr, points, 0, 1000);
        renderer->resize(530, 530);
        state.ResumeTiming();
        QPainter p(&image);
        renderer->paint(&p);
    }
    state.counters["ms_bound"] = 2;
}
BENCHMARK(BM_CurveFiftyPointsFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace
