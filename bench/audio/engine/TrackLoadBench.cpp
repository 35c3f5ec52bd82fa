// Reading a 100 MB track into the RAM cache, beside the bare read of the same file in
// large blocks (what `cat file > /dev/null` does), both on a warm page cache.
#include "audio/engine/TrackLoadManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kFileBytes = 100 * 1000 * 1000;

const QString& benchFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = QDir(dir.path()).filePath("track.bin");
        QFile file(p);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 'x');
        for (qint64 written = 0; written < kFileBytes; written += block.size())
            file.write(block.constData(), std::min<qint64>(block.size(), kFileBytes - written));
        return p;
    }();
    return path;
}

void BM_BareRead(benchmark::State& state)
{
    const QString path = benchFile();
    std::vector<char> buffer(128 * 1024);
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        qint64 total = 0;
        for (qint64 got; (got = file.read(buffer.data(), qint64(buffer.size()))) > 0;)
            total += got;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond);

// The floor for any in-memory copy: one read of the whole file into a fresh buffer, which
// the kernel must zero and map before the copy lands in it.
void BM_BareReadIntoFreshBuffer(benchmark::State& state)
{
    const QString path = benchFile();
    constexpr size_t kHuge = size_t(2) << 20;
    const size_t rounded = (size_t(kFileBytes) + kHuge - 1) / kHuge * kHuge;
    for (auto _ : state) {
        char* data = static_cast<char*>(std::aligned_alloc(kHuge, rounded));
        ::madvise(data, rounded, MADV_HUGEPAGE);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.read(data, kFileBytes));
        std::free(data);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_BareReadIntoFreshBuffer)->Unit(benchmark::kMillisecond);

void BM_RamCacheLoad(benchmark::State& state)
{
    const QString path = benchFile();
    for (auto _ : state) {
        dj::audio::TrackLoadManager manager;
        auto file = manager.getTrackLoaderForPath(path, 0);
        while (!file->loaded.load() && !file->failed.load())
            std::this_thread::yield();
        benchmark::DoNotOptimize(file->data);
        manager.unloadDeck(0);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_RamCacheLoad)->Unit(benchmark::kMillisecond);

} // namespace
