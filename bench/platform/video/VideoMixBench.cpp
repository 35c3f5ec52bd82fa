// The video child's work on a shown frame outside decoding (placing both slots' frames,
// mixing, scaling to a 1280 × 720 window), through the compositor the child uses, beside bare
// OpenCV doing a saturating add of two 1920 × 1080 canvases and one fast scale to 1280 × 720,
// in the same run. The ratio's bound is 1.5.
#include "platform/video/VideoCanvas.h"

#include "BenchSupport.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QImage solid(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_BGR888); // as the reader gives them
    image.fill(colour);
    return image;
}

void BM_ShownFrameBesideBareOpenCV(benchmark::State& state)
{
    // The two slots of the mix: slot 0 as asked (640 × 480 is scaled up to fill the height)
    // and 1280 × 720.
    const QImage frame0 = solid({int(state.range(0)), int(state.range(1))}, qRgb(255, 0, 0));
    const QImage frame1 = solid({1280, 720}, qRgb(0, 0, 255));
    const cv::Mat a(1080, 1920, CV_8UC3, cv::Scalar(0, 0, 255));
    const cv::Mat b(1080, 1920, CV_8UC3, cv::Scalar(255, 0, 0));
    cv::Mat sum;
    cv::Mat shown;
    quvara::video::VideoCompositor compositor;
    QImage window;
    // Per frame, so the medians shrug off the frames that met a busy machine.
    std::vector<double> oursMs;
    std::vector<double> bareMs;
    for (auto _ : state) {
        // What the child does with each shown frame, on the buffers it keeps.
        auto start = Clock::now();
        compositor.compose(frame0, frame1, 0.25, 0.75);
        compositor.fitMix({1280, 720}, window);
        benchmark::DoNotOptimize(window.constBits());
        oursMs.push_back(msSince(start));
        start = Clock::now();
        cv::addWeighted(a, 1.0, b, 0.5, 0.0, sum);
        cv::resize(sum, shown, cv::Size(1280, 720), 0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(shown.data);
        bareMs.push_back(msSince(start));
    }
    const double ours = quvara::bench::median(oursMs);
    const double bare = quvara::bench::median(bareMs);
    state.counters["ours_ms"] = ours;
    state.counters["bare_ms"] = bare;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
    state.counters["bound_ratio"] = 1.5;
}
BENCHMARK(BM_ShownFrameBesideBareOpenCV)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
