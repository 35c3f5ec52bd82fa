// Reading a 100 MB track into the RAM cache, beside `cat file > /dev/null` itself and the
// bare reads of the same file, all on a warm page cache. The cache load and cat take turns
// in one benchmark, so both see the same machine: `vs_cat` is the ratio of their medians,
// `vs_bare` the ratio to cat's read loop run in this process (no process start). With
// reused:1 each load may take the buffer the previous track gave back, as loads in a set
// do; reused:0 starts every load from fresh pages, as the first load of a run does.
#include "audio/engine/TrackBufferPool.h"
#include "audio/engine/TrackLoadManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// What cat does without its process start: the file through one 128 KiB buffer.
qint64 bareRead(const QString& path)
{
    static std::vector<char> buffer(128 * 1024);
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    qint64 total = 0;
    for (qint64 got; (got = file.read(buffer.data(), qint64(buffer.size()))) > 0;)
        total += got;
    return total;
}

void BM_BareRead(benchmark::State& state)
{
    const QString path = benchFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareRead(path));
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

// Seconds for `cat path > /dev/null`, the process start included; negative when it failed.
double timeCat(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>("cat"), const_cast<char*>(file.constData()), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    int status = 0;
    const bool ok = posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) == 0
        && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double seconds = double(timer.nsecsElapsed()) * 1e-9;
    posix_spawn_file_actions_destroy(&actions);
    return ok ? seconds : -1.0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_RamCacheLoad(benchmark::State& state)
{
    const QString path = benchFile();
    std::vector<double> loads;
    std::vector<double> cats;
    std::vector<double> bareReads;
    for (auto _ : state) {
        state.PauseTiming();
        const double cat = timeCat(path);
        if (cat < 0) {
            state.SkipWithError("cat could not be run");
            return;
        }
        cats.push_back(cat);
        QElapsedTimer bare;
        bare.start();
        benchmark::DoNotOptimize(bareRead(path));
        bareReads.push_back(double(bare.nsecsElapsed()) * 1e-9);
        if (!state.range(0))
            dj::audio::TrackBufferPool::drop(); // a first load: fresh pages only
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        dj::audio::TrackLoadManager manager;
        auto file = manager.getTrackLoaderForPath(path, 0);
        while (!file->loaded.load() && !file->failed.load())
            std::this_thread::yield();
        loads.push_back(double(timer.nsecsElapsed()) * 1e-9);
        benchmark::DoNotOptimize(file->data);
        manager.unloadDeck(0);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["load_ms"] = median(loads) * 1e3;
    state.counters["cat_ms"] = median(cats) * 1e3;
    state.counters["vs_cat"] = median(loads) / median(cats);
    // Against cat's read loop alone, without the start of a process.
    state.counters["bare_ms"] = median(bareReads) * 1e3;
    state.counters["vs_bare"] = median(loads) / median(bareReads);
}
BENCHMARK(BM_RamCacheLoad)->ArgName("reused")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
