// Skin costs beside the bare Qt work they stand on, measured in the same run:
// relaying a message to a four-deck widget set against emitting to as many empty slots,
// an idle paint tick, one button repaint per look at ratio 2 and loading an SvgButton.
#include "BenchApp.h"
#include "core/MetaTypes.h"
#include "view/skin/GUIView.h"
#include "view/skin/button_view.h"
#include "view/skin/textzone_view.h"
#include "view/widgets/SvgButton.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using dj::view::button_view;
using dj::view::GUIView;

// Stands in for the sliders and visuals of the set: they listen and mostly ignore.
class Listener : public dj::view::DJWidget
{
public:
    using DJWidget::DJWidget;
    int deck = 1;
    bool dirty = false;
    void initConnections(GUIView* hub) override
    {
        // The lambda runs for every property message and filters inside, so one for another deck
        // or property still costs a call. deck is read when the message comes, so setChannel works
        // before or after connecting.
        connect(hub, &GUIView::send_audio_property_changed, this, [this](dj::AUDIOEnum p, int d, const QVariant&) {
            if (d == deck && p == dj::AUDIO_DECK_VOLUME)
                dirty = true;
        });
        connect(
            hub, &GUIView::vsyncUpdate, this,
            [this] {
                // Clearing the mark before asking for the repaint folds all volume messages since
                // the last tick into one update(); a tick with no mark ends after a single test.
                if (dirty) {
                    dirty = false;
                    update();
                }
            },
            Qt::DirectConnection);
    }
    void setChannel(int channel) override { deck = channel; }
};

// A four-deck set: 160 buttons, 80 text zones, 60 other listeners.
std::unique_ptr<GUIView> fourDeckSet()
{
    app();
    auto hub = std::make_unique<GUIView>();
    static const char* const kActions[]
        = {"play", "cue_stop", "sync", "loop", "hot_cue", "kill_high", "pfl_select", "toggle_keylock"};
    // Each deck gets 40 + 20 + 15 = 75 widgets, so the set holds 300, the number of targets in
    // BM_EmitToEmptySlots. Change one count and the other must follow, or the two timings no
    // longer compare.
    for (int deck = 1; deck <= 4; ++deck) {
        // i % 8 picks both the action and the last field: i = 10 gives sync with 3. Forty buttons
        // thus repeat the eight actions five times per deck.
        for (int i = 0; i < 40; ++i)
            new button_view(
                hub.get(), QStringLiteral("#191919#60b1d6;%1;%2;%3").arg(deck).arg(kActions[i % 8]).arg(i % 8 + 1));
        for (int i = 0; i < 20; ++i)
            new dj::view::textzone_view(hub.get(),
                QStringLiteral("0;%1;0;text %2;#b3b3b3;Roboto,-1,12,5,75,0,0,0,0,0;1;1;left;100;20;0;0")
                    .arg(deck)
                    .arg(i),
                true);
        for (int i = 0; i < 15; ++i)
            (new Listener(hub.get()))->setChannel(deck);
    }
    hub->connectAllDJWidgets(hub.get());
    return hub;
}

void BM_RelayPropertyToSkin(benchmark::State& state)
{
    auto hub = fourDeckSet();
    const QVariant value(0);
    // A play state message marks no Listener dirty, since they look for AUDIO_DECK_VOLUME.
    // Property, deck and value match BM_EmitToEmptySlots, leaving the relay and the receivers as
    // the difference.
    for (auto _ : state)
        hub->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 3, value);
}
BENCHMARK(BM_RelayPropertyToSkin)->Unit(benchmark::kMicrosecond);

// Q_OBJECT in a .cpp file needs the SkinBench.moc include at the end; without it the class does
// not link.
class EmptyTarget : public QObject
{
    Q_OBJECT
public slots:
    // Takes the QVariant by value, so the baseline includes a copy of it per slot call.
    void received(dj::AUDIOEnum, int, QVariant) { }
};

// Baseline: the same signal emitted to 300 slots that do nothing.
void BM_EmitToEmptySlots(benchmark::State& state)
{
    app();
    GUIView hub;
    std::vector<std::unique_ptr<EmptyTarget>> targets;
    for (int i = 0; i < 300; ++i) {
        targets.push_back(std::make_unique<EmptyTarget>());
        QObject::connect(&hub, &GUIView::send_audio_property_changed, targets.back().get(), &EmptyTarget::received);
    }
    const QVariant value(0);
    for (auto _ : state)
        emit hub.send_audio_property_changed(dj::AUDIO_PLAY_STATE, 3, value);
}
BENCHMARK(BM_EmitToEmptySlots)->Unit(benchmark::kMicrosecond);

void BM_IdlePaintTick(benchmark::State& state)
{
    auto hub = fourDeckSet();
    for (int i = 0; i < 4; ++i)
        hub->update_loop(); // clears the first dirty marks
    for (auto _ : state)
        hub->update_loop();
}
BENCHMARK(BM_IdlePaintTick)->Unit(benchmark::kMicrosecond);

void repaint(benchmark::State& state, const QString& descriptor)
{
    app();
    button_view button(nullptr, descriptor);
    button.resize(60, 24);
    const qreal ratio = 2.0;
    // 60 x 24 at ratio 2 gives 120 x 48 pixels. With the ratio set on the image, painting stays in
    // logical units; without it the button would cover only a quarter of the pixels.
    QImage image(button.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        button.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ButtonRepaintColour(benchmark::State& state)
{
    repaint(state, QStringLiteral("#191919#60b1d6;1;play;0"));
}
BENCHMARK(BM_ButtonRepaintColour)->Unit(benchmark::kMicrosecond);

void BM_ButtonRepaintImage(benchmark::State& state)
{
    repaint(state, QStringLiteral("gallery/cue;1;play;0"));
}
BENCHMARK(BM_ButtonRepaintImage)->Unit(benchmark::kMicrosecond);

void BM_ButtonRepaintSvg(benchmark::State& state)
{
    repaint(state, QStringLiteral("gallery/toggle;1;play;0"));
}
BENCHMARK(BM_ButtonRepaintSvg)->Unit(benchmark::kMicrosecond);

// Baseline of the SVG look: the renderer drawing the same element alone.
void BM_SvgRendererElement(benchmark::State& state)
{
    app();
    QSvgRenderer renderer(QStringLiteral(":/ResSkin/res/res_skin/vectorial/gallery/toggle.svg"));
    QImage image(QSize(60, 24) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // Looked up before the loop so that the lookup is not timed. The element is drawn at its own
    // bounds in the file, not stretched to 60 x 24.
    const QRectF bounds = renderer.boundsOnElement(QStringLiteral("normal"));
    for (auto _ : state) {
        QPainter painter(&image);
        renderer.render(&painter, QStringLiteral("normal"), bounds);
    }
}
BENCHMARK(BM_SvgRendererElement)->Unit(benchmark::kMicrosecond);

void BM_SvgButtonLoad(benchmark::State& state)
{
    app();
    // One button takes the same file again and again, so the figure is for reloading, not just for
    // a first load.
    SvgButton button;
    for (auto _ : state)
        button.load(QStringLiteral(":/ResSkin/res/res_skin/vectorial/gallery/toggle.svg"), true, false, 1.0f, true,
            false, false);
}
BENCHMARK(BM_SvgButtonLoad)->Unit(benchmark::kMicrosecond);

} // namespace

#include "SkinBench.moc"
