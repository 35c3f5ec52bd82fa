// What a loaded deck costs in memory: a whole deck as the engine makes it (both scratcher and
// decode buffer pairs, its mixer on the no-sound device, the RAM cache in front), with a
// ten-minute MP3 loaded and played for a few seconds with key lock at tempo 1.06. The
// cached file counts as the file's size: extra_MB is the heap beyond what the cache holds for
// the file (cache_MB, measured alone first: the file plus the alignment of its huge-page
// buffer), which should stay within 12 MB; file_extra_MB is the heap beyond the bare file
// size. MB here are MiB.

#include "audio/deck/BassStream.h"
#include "audio/engine/TempoClock.h"
#include "audio/engine/TrackBufferPool.h"
#include "audio/engine/TrackFile.h"
#include "audio/engine/TrackLoadManager.h"
#include "platform/bass/bass.h"
#include "platform/codec/AudioEncoder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using dj::audio::BassStream;
using dj::audio::TrackLoadManager;

namespace {

constexpr int kRate = 44100;
constexpr int kTrackSeconds = 600;
constexpr int kPlaySeconds = 5;
constexpr double kMiB = 1024.0 * 1024.0;

// Heap in use, small blocks and mapped large ones (file images and decode windows are mapped).
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

struct MemoryBenchEnvironment
{
    QTemporaryDir home;
    QString track;

    MemoryBenchEnvironment()
    {
        // The deck keeps its settings in the user folder: keep them out of the real one.
        ::setenv("HOME", home.path().toUtf8().constData(), 1);
        ::setenv("QUVARA_NULL_AUDIO", "outputs:1,silent", 1);
        // The deck's timers and the cache's signals need an application object.
        static int argc = 1;
        static char name[] = "deck_memory_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
        (void)app;
        if (!BASS_Init(0, kRate, 0) && BASS_ErrorGetCode() != BASS_ERROR_ALREADY)
            std::abort();
        track = home.filePath("ten-minutes.mp3");
        writeTrack();
    }

    // Ten minutes of something like music (a bass line, a chord, noise bursts on the beat,
    // the chord moving every bar), 192 kbit/s CBR.
    void writeTrack() const
    {
        FILE* f = std::fopen(track.toUtf8().constData(), "wb");
        if (!f)
            std::abort();
        quvara::codec::PcmFormat format;
        auto encoder = quvara::codec::AudioEncoder::createMp3(
            "-b 192", format, [f](const void* data, int64_t size, int64_t) { std::fwrite(data, 1, size_t(size), f); });
        if (!encoder)
            std::abort();
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::vector<float> second(size_t(kRate) * 2);
        for (int s = 0; s < kTrackSeconds; ++s) {
            const double root = 110.0 * std::pow(2.0, double((s / 2) % 5) / 12.0);
            for (int i = 0; i < kRate; ++i) {
                const double t = s + double(i) / kRate;
                const double tone = 0.3 * std::sin(2 * std::numbers::pi * 55.0 * t)
                    + 0.1 * std::sin(2 * std::numbers::pi * root * 4.0 * t)
                    + 0.1 * std::sin(2 * std::numbers::pi * root * 5.04 * t);
                const float hit = float(std::exp(-std::fmod(t, 0.5) * 40.0)) * 0.3f * noise(rng);
                second[size_t(2 * i)] = float(tone) + hit;
                second[size_t(2 * i + 1)] = float(0.8 * tone) + hit;
            }
            encoder->write(second.data(), int64_t(second.size() * sizeof(float)));
        }
        encoder->finish();
        std::fclose(f);
    }
};

MemoryBenchEnvironment& environment()
{
    static MemoryBenchEnvironment env;
    return env;
}

// Heap the RAM cache holds for the file alone, read and waited for.
double cachedFileBytes(const QString& path)
{
    dj::audio::TrackBufferPool::drop();
    const double before = heapBytes();
    double held = 0.0;
    {
        TrackLoadManager loader;
        QSharedPointer<dj::audio::TrackFile> file = loader.getTrackLoaderForPath(path, 0);
        while (file && !file->loaded.load() && !file->failed.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        held = heapBytes() - before;
        loader.unloadDeck(0);
    }
    dj::audio::TrackBufferPool::drop(); // the next load must allocate its own buffer
    return held;
}

void BM_DeckMemory(benchmark::State& state)
{
    const QString path = environment().track;
    const double fileBytes = double(QFileInfo(path).size());
    const double cacheBytes = cachedFileBytes(path);
    QList<int> noRamp;
    for (auto _ : state) {
        const double before = heapBytes();
        {
            dj::TempoClock clock;
            TrackLoadManager loader;
            auto deck = std::make_unique<BassStream>(1, &clock, noRamp);
            deck->setTrackLoadManager(&loader);
            deck->init(kRate);
            bool finished = false, opened = false;
            deck->OpenStream(path, [&](bool ok) {
                finished = true;
                opened = ok;
            });
            while (!finished)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (!opened) {
                state.SkipWithError("open failed");
                break;
            }
            for (int i = 0; i < 400 && !deck->playBuffer().windowDecoded(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            deck->proxy().setTempo(1.06f); // key lock: the tempo moves, the key stays
            deck->play();
            std::vector<float> out(512 * 2);
            for (int frames = 0; frames < kPlaySeconds * kRate; frames += 512) {
                if (frames % 65536 == 0)
                    QCoreApplication::processEvents();
                BASS_ChannelGetData(deck->deckMixer(), out.data(), DWORD(out.size() * sizeof(float)));
            }
            // Let the decode thread fill the window around the new position.
            for (int i = 0; i < 400 && !deck->playBuffer().windowDecoded(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const double after = heapBytes();
            state.counters["file_MB"] = fileBytes / kMiB;
            state.counters["cache_MB"] = cacheBytes / kMiB;
            state.counters["deck_MB"] = (after - before) / kMiB;
            state.counters["extra_MB"] = (after - before - cacheBytes) / kMiB;
            state.counters["file_extra_MB"] = (after - before - fileBytes) / kMiB;
            deck.reset();
        }
    }
    dj::audio::TrackBufferPool::drop();
}
BENCHMARK(BM_DeckMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
