// The detailed waveform reader: a full window at the default zoom against decoding the same
// frames (mono float, the reader's own stream flags and row reads) in the same run, and the
// time from loadTrack of a 10-minute MP3 to the first refresh that covers the play position.

#include "analysis/WaveformReaderThread.h"
#include "audio/engine/CreateBassStream.h"
#include "platform/analysis/AnalysisSignals.h"
#include "platform/bass/bass.h"
#include "platform/codec/CodecFixtures.h"
#include "BenchApplication.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTrackSeconds = 600.0;
constexpr int kRate = 44100;
constexpr DWORD kReaderFlags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT | BASS_SAMPLE_MONO | BASS_UNICODE;

using quvara::bench::ensureApplication;

const QString& tenMinuteMp3()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        quvara::test::ClickTrack spec;
        spec.seconds = kTrackSeconds;
        std::vector<float> signal = quvara::test::clickTrack(spec);
        const auto chords = quvara::test::cadence(0, false, 4.0, kTrackSeconds, kRate);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += chords[i];
        path = dir.filePath("ten.mp3");
        quvara::test::encodeFile(path.toStdString(), signal, kRate, 2, {"mp3", "libmp3lame", 192000});
    }
    return path;
}

// Frames in one window at the default zoom, or the whole track when it is shorter.
int64_t windowFrames()
{
    const double columns = double(WaveformReaderThread::kWindowColumns);
    return std::min<int64_t>(int64_t(columns * kRate * WaveformReaderThread::kDefaultZoom), int64_t(kTrackSeconds * kRate));
}

// Seconds to decode the frames of one window in the reader's row reads, nothing else.
double decodeWindowSeconds(const QString& path)
{
    const auto start = Clock::now();
    const unsigned rowFrames = unsigned(WaveformReaderThread::kImageSide * kRate * WaveformReaderThread::kDefaultZoom);
    std::vector<float> row(rowFrames);
    const HSTREAM stream = dj::audio::CreateBassStream(0, path, 0, 0, kReaderFlags);
    int64_t frames = 0;
    while (frames < windowFrames()) {
        const DWORD got = BASS_ChannelGetData(stream, row.data(), DWORD(rowFrames * sizeof(float)));
        if (got == DWORD(-1))
            break;
        frames += got / sizeof(float);
    }
    BASS_StreamFree(stream);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A track loaded on a deck, played from its start: from loadTrack to the first refresh
// after the pass went past the play position (the pass's very first refresh comes before
// any row is complete), and to the end of the window's pass (its last refresh), beside the
// bare decode of the same frames.
void BM_ReaderFullWindow(benchmark::State& state)
{
    ensureApplication();
    const QString& path = tenMinuteMp3();
    double covered = 0.0;
    double complete = 0.0;
    double decode = 0.0;
    for (auto _ : state) {
        WaveformReaderThread reader(nullptr, 0, true);
        std::mutex mutex;
        std::vector<double> refreshes;
        Clock::time_point loaded;
        QObject::connect(&reader, &WaveformReaderThread::textureUpdated, &reader,
            [&](double, double) {
                std::lock_guard lock(mutex);
                refreshes.push_back(std::chrono::duration<double>(Clock::now() - loaded).count());
            },
            Qt::DirectConnection);
        reader.start();
        {
            std::lock_guard lock(mutex);
            loaded = Clock::now();
        }
        reader.loadTrack(path, true);
        // The pass is over when no refresh came for half a second.
        size_t seen = 0;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::lock_guard lock(mutex);
            if (refreshes.size() == seen && seen > 0)
                break;
            seen = refreshes.size();
        }
        std::lock_guard lock(mutex);
        state.SetIterationTime(refreshes.back());
        covered += refreshes.size() > 1 ? refreshes[1] : refreshes.back();
        complete += refreshes.back();
        decode += decodeWindowSeconds(path);
    }
    const double n = double(state.iterations());
    state.counters["to_cover_play_s"] = covered / n;
    state.counters["full_window_s"] = complete / n;
    state.counters["decode_s"] = decode / n;
    state.counters["x_decode"] = decode > 0.0 ? complete / decode : 0.0;
}
BENCHMARK(BM_ReaderFullWindow)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

} // namespace
