// Costs of the skin elements on the paths that run on every display tick, each beside the
// bare Qt work it stands on: expanding a live tempo template against formatting a number,
// painting a fader, an overview waveform and a ring against drawing one cached image of the
// same size, and a meter's message plus repaint decision against a plain value store.
#include "BenchApp.h"
#include "view/skin/slider_view.h"
#include "view/skin/songpos_view.h"
#include "view/skin/textzone_view.h"
#include "view/skin/visual_view.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

using namespace dj;

QImage target(const QSize& size)
{
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

void BM_QtFormatTempo(benchmark::State& state)
{
    double tempo = 128.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QString::number(tempo, 'f', 1));
        // The step moves the printed decimal about once in a hundred passes: 128.000 to 128.049
        // all format as 128.0, though the number itself differs each time.
        tempo += 0.001;
    }
}
BENCHMARK(BM_QtFormatTempo);

void BM_TextZoneExpandTempo(benchmark::State& state)
{
    app();
    view::textzone_view zone(nullptr, "0;1;0;%Pbpm;#00ff00;;1;1;center;65;30;0;0", true);
    // Three messages give the zone its data before timing: the path, then track info naming the
    // same path, then the pitch. The pitch goes in blocks[1], the index matching the deck number
    // sent with it.
    zone.received_audio_property_changed(AUDIO_PROPERTY_8, 1, QVariant(QStringLiteral("/a.mp3")));
    AudioMediaInfo media;
    media.path = "/a.mp3";
    media.bpm = 128;
    zone.received_audio_property_changed(AUDIO_TRACK_INFO, 1, QVariant::fromValue(media));
    FullPitchInfo pitch;
    pitch.blocks[1].rate = 1.02;
    pitch.blocks[1].tempo = 128;
    zone.received_audio_property_changed(AUDIO_PITCH, 1, QVariant::fromValue(pitch));
    const QString text = QStringLiteral("%Pbpm");
    for (auto _ : state)
        benchmark::DoNotOptimize(zone.parse_text(text));
}
BENCHMARK(BM_TextZoneExpandTempo);

void BM_QtDrawCachedImage(benchmark::State& state)
{
    app();
    const QSize size(int(state.range(0)), int(state.range(1)));
    // Source and target both have twice the logical size, so for the first pair 40 x 200 pixels
    // land on 40 x 200 and nothing is scaled.
    QImage source(size * 2, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::darkGray);
    QImage image = target(size);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.drawImage(QRect(QPoint(0, 0), size), source);
    }
}
// The first two pairs are the sizes given to the fader and the overview below; resizing either
// there means changing its pair here.
BENCHMARK(BM_QtDrawCachedImage)->Args({20, 100})->Args({487, 40})->Args({174, 174});

void BM_SliderPaintFader(benchmark::State& state)
{
    app();
    view::slider_view fader(nullptr, "gallery/fader_track;gallery/fader_thumb;0;up;level;1;0;0;vertical");
    fader.resize(20, 100);
    AudioProp prop;
    prop.uiValue = 20000;
    fader.received_audio_property_changed(AUDIO_DECK_VOLUME, 1, QVariant::fromValue(prop));
    QImage image = target(fader.size());
    for (auto _ : state)
        fader.render(&image);
}
BENCHMARK(BM_SliderPaintFader);

void BM_SongPosPaintWaveformColor(benchmark::State& state)
{
    app();
    // The renderer is set on the class, not on one view, so it is emptied after the loop, or it
    // would stay in place for later benchmarks in the process. This one ignores the waveform bytes
    // and returns a plain fill 1024 wide, which keeps real waveform drawing out of the figure.
    view::songpos_view::setWaveformRenderer([](const QList<unsigned char>&, int h, const QMatrix4x4&, int, bool) {
        QImage image(1024, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        return image;
    });
    view::songpos_view view(nullptr, "gallery/pos;waveform_color;1;487;40;1000;");
    view.resize(487, 40);
    view.received_audio_property_changed(AUDIO_PROPERTY_1, 1, QVariant::fromValue(AUDIOLength {200, false, {}}));
    AudioMediaInfo media;
    media.bpm = 124;
    media.waveform = QByteArray(8192, '\x40');
    view.received_audio_property_changed(AUDIO_TRACK_INFO, 1, QVariant::fromValue(media));
    // The cues fall at 20, 40 and so on up to 160, all inside the length of 200, and i % 9 gives
    // them colours 1 to 8.
    for (int i = 1; i <= 8; ++i) {
        AudioCue cue;
        cue.number = i;
        cue.position = i * 20.0;
        cue.color = i % 9;
        view.received_audio_property_changed(AUDIO_CUE, 1, QVariant::fromValue(cue));
    }
    AudioSongPos pos;
    // deckPositions counts from 0, so deck 1 is slot 0, whereas the message carries deck number 1.
    // 80 of 200 puts the position two fifths in.
    pos.deckPositions[0] = 80;
    view.received_audio_position_changed(AUDIO_POSITION, 1, QVariant::fromValue(pos));
    QImage image = target(view.size());
    for (auto _ : state)
        view.render(&image);
    view::songpos_view::setWaveformRenderer({});
}
BENCHMARK(BM_SongPosPaintWaveformColor);

void BM_SongPosPaintRing(benchmark::State& state)
{
    app();
    view::songpos_view ring(nullptr, "gallery/ring;circular;1;;;;");
    ring.received_audio_property_changed(AUDIO_PROPERTY_1, 1, QVariant::fromValue(AUDIOLength {200, false, {}}));
    for (int i = 1; i <= 4; ++i) {
        AudioCue cue;
        cue.number = i;
        cue.position = i * 40.0;
        ring.received_audio_property_changed(AUDIO_CUE, 1, QVariant::fromValue(cue));
    }
    AudioSongPos pos;
    pos.deckPositions[0] = 70;
    ring.received_audio_position_changed(AUDIO_POSITION, 1, QVariant::fromValue(pos));
    // The ring is not resized here, so the image follows the size the view has on its own.
    QImage image = target(ring.size());
    for (auto _ : state)
        ring.render(&image);
}
BENCHMARK(BM_SongPosPaintRing);

void BM_QtStoreLevel(benchmark::State& state)
{
    float level = 0;
    VisualsSource source;
    for (auto _ : state) {
        source.left[1] = level;
        level += 0.001f;
        benchmark::DoNotOptimize(source);
    }
}
BENCHMARK(BM_QtStoreLevel);

void BM_VisualMeterMessageAndTick(benchmark::State& state)
{
    app();
    view::visual_view meter(nullptr, "gallery/meter;up;1;linear;level;0;vertical;;");
    meter.resize(10, 100);
    VisualsSource source;
    float level = 0;
    for (auto _ : state) {
        source.left[1] = source.right[1] = level;
        // The level rises by 0.003 and falls back to 0 after passing 1, about 335 messages a
        // sweep. Each message thus differs from the last, and the meter is not fed an unchanged
        // level.
        level = level > 1 ? 0 : level + 0.003f;
        // Wrapping the source in a QVariant is timed along with the message. The message goes
        // first so that the check after it has a new level to judge.
        meter.received_audio_visual_changed(AUDIO_PROPERTY_38, 1, QVariant::fromValue(source));
        meter.repaint_if_new_level();
    }
}
BENCHMARK(BM_VisualMeterMessageAndTick);

} // namespace
