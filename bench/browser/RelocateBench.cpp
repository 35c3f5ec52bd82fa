// The relocation's full search over a music tree against a bare QDirIterator walk of the same
// folders, in the same run: `ratio` is the search's time over the walk's. The name looked for
// is absent, so the search visits every folder, as a track that cannot be found does.
#include "BenchSupport.h"
#include "browser/RelocateThread.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// `top` folders of 50 album folders of 12 files each.
QString musicTree(int top)
{
    const QString root = quvara::bench::privateHome().path() + QStringLiteral("/tree-%1").arg(top);
    if (QFileInfo::exists(root))
        return root;
    for (int t = 0; t < top; ++t) {
        for (int a = 0; a < 50; ++a) {
            const QString album = root + QStringLiteral("/Artist %1/Album %2").arg(t).arg(a);
            QDir().mkpath(album);
            for (int f = 0; f < 12; ++f)
                QFile(album + QStringLiteral("/%1 Track.mp3").arg(f)).open(QIODevice::WriteOnly);
        }
    }
    return root;
}

qint64 bareWalk(const QString& root)
{
    qint64 folders = 0;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++folders;
    }
    return folders;
}

void BM_RelocateScan(benchmark::State& state)
{
    quvara::bench::coreApplication("quvara_browser_relocate_bench");
    const QString root = musicTree(int(state.range(0)));
    dj::view::RelocateThread relocate;
    std::vector<double> search, bare;
    qint64 folders = 0;
    for (auto _ : state) {
        bare.push_back(quvara::bench::secondsOf([&] { folders = bareWalk(root); }));
        search.push_back(quvara::bench::secondsOf([&] {
            benchmark::DoNotOptimize(relocate.fullRelocate(root, QStringLiteral("Missing Track.mp3")));
        }));
        state.SetIterationTime(search.back());
    }
    const double searchMedian = quvara::bench::median(search);
    const double bareMedian = quvara::bench::median(bare);
    state.counters["folders"] = double(folders);
    state.counters["search_ms"] = searchMedian * 1e3;
    state.counters["bare_ms"] = bareMedian * 1e3;
    state.counters["ratio"] = searchMedian / std::max(bareMedian, 1e-12);
}
BENCHMARK(BM_RelocateScan)->Arg(40)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
