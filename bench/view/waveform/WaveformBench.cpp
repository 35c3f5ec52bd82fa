// The deck waveforms' cost. The software frame of one 1920 × 72 widget; with OpenGL (run
// under Xvfb with LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe) the four-deck strip of the main
// window at 60 frames per second, scrolling a playing track, as the process's CPU share of
// one core over 10 s after 2 s of warm-up, beside its floor (four OpenGL widgets
// that only clear their frames), the same strip drawn by the CPU, and the cost of a full
// chunk upload per frame.
#include "BenchSupport.h"
#include "core/MetaTypes.h"
#include "view/waveform/GLWaveformWidget.h"
#include "view/waveform/SoftwareWaveformWidget.h"
#include "view/waveform/WaveformState.h"
#include "view/waveform/rhythm_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

constexpr double kTrackSeconds = 100.0;
constexpr double kZoom = 0.002100655;

QApplication& app()
{
    static QTemporaryDir home;
    static int argc = 1;
    static char name[] = "quvara_view_waveform_bench";
    static char* argv[] = {name, nullptr};
    // Kept for the process, as BenchApplication keeps its own: destroyed at exit, after the
    // thread storage of the current OpenGL context, it crashes the run at its end.
    static QApplication* instance = [] {
        qputenv("HOME", home.path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The OpenGL figures are llvmpipe's, which the program itself would not choose.
        if (!qEnvironmentVariableIsSet("QUVARA_SOFTWARE_WAVEFORM"))
            qputenv("QUVARA_SOFTWARE_WAVEFORM", "0");
        auto* created = new QApplication(argc, argv);
        dj::registerCoreMetaTypes();
        return created;
    }();
    return *instance;
}

void scene(dj::view::WaveformState& state, double seconds)
{
    state.setVertical(false);
    state.textureUpdated(0.0, dj::view::WaveformState::kColumns * kZoom / kTrackSeconds);
    state.setBeatInfo(0.25 / kTrackSeconds, 0.5 / kTrackSeconds);
    state.setCueInfo({{10.5 / kTrackSeconds, false, false, 3}, {9.0 / kTrackSeconds, false, true, 7}}, QImage(), 15);
    state.setPositionForTrack(seconds / kTrackSeconds, 10.0, seconds / kTrackSeconds);
}

void BM_SoftwareFrame1920x72(benchmark::State& run)
{
    app();
    dj::view::SoftwareWaveformWidget widget(QFont(QStringLiteral("Open Sans"), 15), 0);
    widget.resize(1920, 72);
    scene(widget.state(), 10.0);
    double seconds = 10.0;
    for (auto _ : run) {
        seconds += 1.0 / 60.0;
        widget.state().setPositionForTrack(seconds / kTrackSeconds, 10.0, seconds / kTrackSeconds);
        benchmark::DoNotOptimize(widget.grabFrame());
    }
}
BENCHMARK(BM_SoftwareFrame1920x72)->Unit(benchmark::kMillisecond);

// The same with every frame drawn in full.
void BM_SoftwareFrame1920x72FullRedraw(benchmark::State& run)
{
    dj::view::KeptLayer::setEnabled(false);
    BM_SoftwareFrame1920x72(run);
    dj::view::KeptLayer::setEnabled(true);
}
BENCHMARK(BM_SoftwareFrame1920x72FullRedraw)->Unit(benchmark::kMillisecond);

// The floor: four OpenGL widgets composed into the window, each only clearing its frame.
class FloorWidget : public QOpenGLWidget, protected QOpenGLFunctions
{
public:
    static inline int frames = 0;

protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ++frames;
    }
};

// Runs the event loop for warm + measured seconds with tick(ms since start) called every
// 8 ms, as the elements' position poll runs; returns the CPU share of one core during the
// measured part.
double cpuShare(const std::function<void(qint64 ms)>& tick, double warmSeconds, double measureSeconds)
{
    QElapsedTimer clock;
    clock.start();
    double cpuStart = 0.0;
    qint64 wallStart = 0;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(8);
    QObject::connect(&poll, &QTimer::timeout, [&] { tick(clock.elapsed()); });
    QTimer::singleShot(int(warmSeconds * 1000), [&] {
        cpuStart = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        wallStart = clock.elapsed();
    });
    QTimer::singleShot(int((warmSeconds + measureSeconds) * 1000), &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    const double wall = double(clock.elapsed() - wallStart) / 1000.0;
    return (quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / wall;
}

template<typename Make> void fourDecks(benchmark::State& run, Make make, bool uploadEveryFrame, bool openGL = true)
{
    app();
    if (openGL && !dj::view::WaveformDisplay::openGLUsable()) {
        run.SkipWithError("no OpenGL here: run under xvfb-run with QT_QPA_PLATFORM=xcb");
        return;
    }
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    std::vector<QWidget*> widgets;
    for (int deck = 0; deck < 4; ++deck) {
        QWidget* w = make(deck);
        w->setFixedSize(1920, 72);
        layout->addWidget(w);
        widgets.push_back(w);
    }
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : run) {
        qint64 lastFloorFrame = -1000;
        const double share = cpuShare(
            [&](qint64 ms) {
                // The waveforms ask for their frames as the element's poll makes them, through
                // the shared frame clock; the floor's widgets are updated 60 times a second.
                const bool floorFrame = ms - lastFloorFrame >= 16;
                if (floorFrame)
                    lastFloorFrame = ms;
                for (QWidget* w : widgets) {
                    if (auto* display = dynamic_cast<dj::view::WaveformDisplay*>(w)) {
                        const double seconds = 10.0 + ms / 1000.0;
                        if (uploadEveryFrame)
                            display->state().chunkDirty = true;
                        display->state().setPositionForTrack(seconds / kTrackSeconds, 10.0, seconds / kTrackSeconds);
                    } else if (floorFrame) {
                        w->update();
                    }
                }
            },
            2.0, 10.0);
        run.counters["cpu_share_of_one_core"] = share;
        run.counters["bound"] = 0.25;
    }
    int frames = FloorWidget::frames;
    FloorWidget::frames = 0;
    for (QWidget* w : widgets)
        if (auto* display = dynamic_cast<dj::view::WaveformDisplay*>(w))
            frames += display->state().framesDrawn();
    run.counters["frames"] = frames;
}

QWidget* glWaveform(int deck)
{
    auto* w = new dj::view::GLWaveformWidget(QFont(QStringLiteral("Open Sans"), 15), deck);
    scene(w->state(), 10.0);
    return w;
}

void BM_FourGLWaveforms60fps(benchmark::State& run)
{
    fourDecks(run, glWaveform, false);
}
BENCHMARK(BM_FourGLWaveforms60fps)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same strip drawn by the CPU, as the program draws it on a software rasteriser (its
// frame rate paced by what a frame costs).
void BM_FourSoftwareWaveforms(benchmark::State& run)
{
    fourDecks(
        run,
        [](int deck) -> QWidget* {
            auto* w = new dj::view::SoftwareWaveformWidget(QFont(QStringLiteral("Open Sans"), 15), deck);
            scene(w->state(), 10.0);
            return w;
        },
        false, false);
}
BENCHMARK(BM_FourSoftwareWaveforms)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with every frame drawn in full (the kept layer's shift turned off).
void BM_FourGLWaveforms60fpsFullRedraw(benchmark::State& run)
{
    dj::view::KeptLayer::setEnabled(false);
    fourDecks(run, glWaveform, false);
    dj::view::KeptLayer::setEnabled(true);
}
BENCHMARK(BM_FourGLWaveforms60fpsFullRedraw)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FourGLWaveforms60fpsUploadingEveryFrame(benchmark::State& run)
{
    fourDecks(run, glWaveform, true);
}
BENCHMARK(BM_FourGLWaveforms60fpsUploadingEveryFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// Where a frame's time goes: per frame and widget, the CPU time of each step (the GPU's work
// included, llvmpipe running in this process; each step waits for it, so the sum exceeds an
// unprofiled frame).
void BM_FourGLWaveformsPerStep(benchmark::State& run)
{
    dj::view::GLWaveformWidget::StepProfile profile;
    dj::view::GLWaveformWidget::setStepProfile(&profile);
    fourDecks(run, glWaveform, false);
    dj::view::GLWaveformWidget::setStepProfile(nullptr);
    const double frames = run.counters["frames"];
    if (frames <= 0)
        return;
    static const char* const names[] = {"waveform_ms", "blur_ms", "overlay_ms", "composite_ms", "marks_labels_ms", "counter_ms"};
    for (int i = 0; i < dj::view::GLWaveformWidget::StepCount; ++i)
        run.counters[names[i]] = profile.seconds[size_t(i)] * 1000.0 / frames;
}
BENCHMARK(BM_FourGLWaveformsPerStep)->Iterations(1)->Unit(benchmark::kMillisecond);

// One full chunk upload as the widget does it on a fresh texture set: ten 512 × 512 RGBA
// images (10 MiB), waited for.
void BM_FullChunkUpload(benchmark::State& run)
{
    app();
    if (!dj::view::WaveformDisplay::openGLUsable()) {
        run.SkipWithError("no OpenGL here: run under xvfb-run with QT_QPA_PLATFORM=xcb");
        return;
    }
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        run.SkipWithError("no OpenGL context");
        return;
    }
    QOpenGLFunctions* gl = context.functions();
    std::array<GLuint, 10> textures {};
    gl->glGenTextures(GLsizei(textures.size()), textures.data());
    std::vector<unsigned char> image(size_t(512) * 512 * 4, 0x5a);
    for (GLuint id : textures) {
        gl->glBindTexture(GL_TEXTURE_2D, id);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : run) {
        for (GLuint id : textures) {
            gl->glBindTexture(GL_TEXTURE_2D, id);
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        }
        gl->glFinish();
    }
    gl->glDeleteTextures(GLsizei(textures.size()), textures.data());
    context.doneCurrent();
}
BENCHMARK(BM_FullChunkUpload)->Unit(benchmark::kMillisecond);

void BM_FourGLFloor60fps(benchmark::State& run)
{
    fourDecks(run, [](int) -> QWidget* { return new FloorWidget; }, false);
}
BENCHMARK(BM_FourGLFloor60fps)->Iterations(1)->Unit(benchmark::kMillisecond);

// Four elements of paused decks: only the 8 ms polls run; no frame is asked for.
void BM_FourPausedElementsIdle(benchmark::State& run)
{
    app();
    std::vector<std::unique_ptr<dj::view::rhythm_view>> views;
    for (int deck = 1; deck <= 4; ++deck) {
        auto view = std::make_unique<dj::view::rhythm_view>(nullptr,
            QStringLiteral("misc/d2_track_rhythm;%1;Open Sans,-1,15,5,50,0,0,0,0,0;#FF0000;color;;;").arg(deck));
        view->resize(1920, 72);
        view->received_audio_property_changed(dj::AUDIO_PROPERTY_1, deck, QVariant::fromValue(dj::AUDIOLength {kTrackSeconds, false, {}}));
        view->received_audio_property_changed(dj::AUDIO_PLAY_STATE, deck, 1);
        views.push_back(std::move(view));
    }
    int frames = 0;
    for (auto& view : views)
        QObject::connect(view->waveformState(), &dj::view::WaveformState::frameDue, [&frames] { ++frames; });
    for (auto _ : run) {
        auto idle = [](int ms) {
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        };
        idle(1000);
        frames = 0;
        const double cpu = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer clock;
        clock.start();
        idle(5000);
        run.counters["cpu_share_of_one_core"] = (quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) / (double(clock.elapsed()) / 1000.0);
        run.counters["bound"] = 0.01;
        run.counters["frames_asked"] = frames;
    }
}
BENCHMARK(BM_FourPausedElementsIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
