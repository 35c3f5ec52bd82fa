// Tag reads and writes of files whose headers claim far more than the files hold, beside a
// sane file of each container and beside the plain work they are bounded by:
// - reading: at most 5x the time and 64 MB beyond a plain read of the file;
// - writing: refused or done within 5x the time of a plain copy, the temporary copy never
//   larger than the original plus 16 MB.
#include "analysis/TagFileWriter.h"
#include "tests/analysis/HostileTagFiles.h"
#include "tests/support/ResourceMeter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace {

using namespace quvara::test;
using dj::audio::TagsManagement;

// The three bounds are reported as counters next to the measured figures, so a reader compares
// them; no code here fails a run that exceeds one.
constexpr double kTimeBound = 5.0;
constexpr double kReadMemoryBoundMB = 64.0;
constexpr double kCopyGrowthBoundMB = 16.0;
constexpr int kTimedRuns = 5;

// Created on first use and shared by all cases. QTemporaryDir deletes the directory when the
// static is destroyed at exit, which also clears files left by an interrupted case.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The sane file of a container, made once; empty when this machine can't encode it.
const QByteArray& saneBytes(TagContainer container)
{
    // Failures are cached too: an empty entry means the encoder isn't tried again for later cases
    // of that container. References handed out stay valid because std::map doesn't move its
    // elements on insertion.
    static std::map<TagContainer, QByteArray> files;
    auto it = files.find(container);
    if (it == files.end()) {
        const QString path = makeTrackFile(folder().path(), container, QStringLiteral("sane"));
        it = files.emplace(container, path.isEmpty() ? QByteArray() : fileBytes(path)).first;
        // The bytes are in memory by now, so the file on disk is no longer needed.
        if (!path.isEmpty())
            QFile::remove(path);
    }
    return it->second;
}

// A claim in the size field of the first of the container's fields that `pick` accepts.
QByteArray claiming(TagContainer container, const QByteArray& sane, quint32 claim,
    const std::function<bool(const QByteArray&, const SizeField&)>& pick)
{
    for (const SizeField& field : sizeFields(container, sane)) {
        if (pick(sane, field))
            return withSize(sane, field, claim);
    }
    // No field matched. The empty result travels through caseFile to startCase, which skips the
    // benchmark instead of timing an unaltered file.
    return {};
}

bool isMp4Box(const QByteArray& bytes, const SizeField& field, const char* type)
{
    // An MP4 box starts with a 4-byte size followed by its 4-byte type, so the type sits 4 bytes
    // after the size field. Near the end of the data mid() returns fewer bytes and the comparison
    // is simply false.
    return bytes.mid(field.offset + 4, 4) == type;
}

struct HostileCase
{
    // The label shown in the benchmark's output.
    const char* name;
    TagContainer container;
    std::function<QByteArray(const QByteArray& sane)> make; // empty: the sane file itself
};

const std::vector<HostileCase>& cases()
{
    // Each container's sane case must come before its hostile ones, because compareWithSane takes
    // its reference time from it. In most INFO cases the list claims slightly more than the text
    // inside it, so the text still fits its parent: for 1 MB the list claims 1048640 bytes and the
    // text 1048512.
    static const std::vector<HostileCase> all = {
        {"wav sane", TagContainer::Wav, {}},
        {"wav INFO text claims 1 MB", TagContainer::Wav,
            [](const QByteArray& s) { return wavWithInfo(s, (1u << 20) + 64, (1u << 20) - 64); }},
        {"wav INFO text claims 16 MB", TagContainer::Wav,
            [](const QByteArray& s) { return wavWithInfo(s, (16u << 20) + 64, (16u << 20) - 64); }},
        {"wav INFO text claims 64 MB", TagContainer::Wav,
            [](const QByteArray& s) { return wavWithInfo(s, (64u << 20) + 64, (64u << 20) - 64); }},
        {"wav INFO text claims 64 MB, after audio", TagContainer::Wav,
            [](const QByteArray& s) { return wavWithInfo(s, (64u << 20) + 64, (64u << 20) - 64, true); }},
        {"wav INFO text claims 1.8 GB", TagContainer::Wav,
            [](const QByteArray& s) { return wavWithInfo(s, 0x7FFFFFF0, 0x70000000); }},
        {"wav INFO list claims 0x7FFFFFFF", TagContainer::Wav,
            [](const QByteArray& s) { return wavWithInfo(s, 0x7FFFFFFF, 6); }},
        {"wav data claims 0x7FFFFFFF", TagContainer::Wav,
            [](const QByteArray& s) {
                // A RIFF chunk has its 4-byte id directly before its size, the reverse of an MP4
                // box, hence the minus 4.
                return claiming(TagContainer::Wav, s, 0x7FFFFFFF,
                    [](const QByteArray& b, const SizeField& f) { return b.mid(f.offset - 4, 4) == "data"; });
            }},
        {"m4a sane", TagContainer::M4a, {}},
        {"m4a free box claims 0x7FFFFFFF", TagContainer::M4a,
            [](const QByteArray& s) {
                return claiming(TagContainer::M4a, s, 0x7FFFFFFF,
                    [](const QByteArray& b, const SizeField& f) { return isMp4Box(b, f, "free"); });
            }},
        {"m4a moov box claims 0x7FFFFFFF", TagContainer::M4a,
            [](const QByteArray& s) {
                return claiming(TagContainer::M4a, s, 0x7FFFFFFF,
                    [](const QByteArray& b, const SizeField& f) { return isMp4Box(b, f, "moov"); });
            }},
        {"wma sane", TagContainer::Wma, {}},
        {"wma header object claims 0x7FFFFFFF", TagContainer::Wma,
            [](const QByteArray& s) {
                // An ASF object begins with a 16-byte GUID followed by its size; the header object
                // opens the file, so its size is at offset 16.
                return claiming(TagContainer::Wma, s, 0x7FFFFFFF,
                    [](const QByteArray&, const SizeField& f) { return f.offset == 16; });
            }},
        {"wma first inner object claims 0x7FFFFFFF", TagContainer::Wma,
            [](const QByteArray& s) {
                // The header object's own fields take 30 bytes (16 GUID, 8 size, 4 object count, 2
                // reserved), so the first inner object starts at 30 and its size at 46.
                return claiming(TagContainer::Wma, s, 0x7FFFFFFF,
                    [](const QByteArray&, const SizeField& f) { return f.offset == 30 + 16; });
            }},
        {"aiff sane", TagContainer::Aiff, {}},
        {"flac sane", TagContainer::Flac, {}},
        {"ogg sane", TagContainer::Ogg, {}},
        {"mp3 sane", TagContainer::Mp3v24, {}},
    };
    return all;
}

// The case's file, written afresh; empty when it can't be made here.
QString caseFile(const HostileCase& c, const QString& baseName)
{
    const QByteArray& sane = saneBytes(c.container);
    if (sane.isEmpty())
        return {};
    const QByteArray bytes = c.make ? c.make(sane) : sane;
    if (bytes.isEmpty())
        return {};
    // at() throws for a container that isn't listed, so a case for a new container needs a suffix
    // here as well.
    static const std::map<TagContainer, QString> suffixes = {{TagContainer::Wav, "wav"}, {TagContainer::M4a, "m4a"},
        {TagContainer::Wma, "wma"}, {TagContainer::Aiff, "aiff"}, {TagContainer::Flac, "flac"},
        {TagContainer::Ogg, "ogg"}, {TagContainer::Mp3v24, "mp3"}};
    const QString path = folder().path() + u'/' + baseName + u'.' + suffixes.at(c.container);
    return writeBytes(path, bytes) ? path : QString();
}

// The time of the container's sane file for an operation, once it has run: what every file
// of that container costs anyway.
double& saneSeconds(const char* operation, TagContainer container)
{
    static std::map<std::pair<std::string, TagContainer>, double> seconds;
    // A missing entry is created as 0, which compareWithSane reads as "no sane time yet". The key
    // holds a std::string, so operations match by text and not by pointer.
    return seconds[{operation, container}];
}

void compareWithSane(benchmark::State& state, const HostileCase& c, const char* operation, double seconds)
{
    double& sane = saneSeconds(operation, c.container);
    // A case without a maker is the sane file: it stores its time and then reports a ratio of 1.
    // If sane took 2 ms and a hostile file 6 ms, the latter reports 3. When the sane case was
    // filtered out or skipped, the counter is left out.
    if (!c.make)
        sane = seconds;
    if (sane > 0)
        state.counters["x_sane_file"] = seconds / sane;
}

// The fastest of a few runs, and the peak memory of the first.
template <typename F>
Cost bestOf(F&& step)
{
    // This run counts towards the time as well, so the loop adds only four more to reach
    // kTimedRuns.
    Cost cost = measureCost(step);
    for (int i = 1; i < kTimedRuns; ++i)
        cost.seconds = std::min(cost.seconds, measureCost(step).seconds);
    return cost;
}

// Labels the benchmark with its case and writes the case's file; empty (and the benchmark
// skipped) when it can't be made here.
QString startCase(benchmark::State& state, const HostileCase& c, const QString& baseName)
{
    state.SetLabel(c.name);
    const QString path = caseFile(c, baseName);
    if (path.isEmpty())
        state.SkipWithError("this machine can't make the file");
    return path;
}

qint64 sizeOnDisk(const QByteArray& name)
{
    struct stat info {};
    // Asks the system afresh on each call, as the size changes while it is polled. A missing file
    // gives -1, which never raises a running maximum.
    return ::stat(name.constData(), &info) == 0 ? qint64(info.st_size) : -1;
}

void BM_HostileTagRead(benchmark::State& state)
{
    const HostileCase& c = cases().at(size_t(state.range(0)));
    const QString path = startCase(state, c, QStringLiteral("read"));
    if (path.isEmpty())
        return;
    Cost plain;
    Cost tags;
    for (auto _ : state) {
        plain = bestOf([&] { benchmark::DoNotOptimize(fileBytes(path).size()); });
        tags = bestOf([&] { benchmark::DoNotOptimize(read(path).length); });
    }
    // Has to be taken before the file is removed, or the size would be 0.
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024.0;
    QFile::remove(path);
    state.counters["read_ms"] = tags.seconds * 1e3;
    state.counters["plain_read_ms"] = plain.seconds * 1e3;
    state.counters["x_plain_read"] = plain.seconds > 0 ? tags.seconds / plain.seconds : 0.0;
    state.counters["x_bound"] = kTimeBound;
    compareWithSane(state, c, "read", tags.seconds);
    // Only memory above the plain read counts: peaks of 70 MB and 8 MB give 62, and a lower peak
    // than the plain read gives 0.
    state.counters["MB_beyond_plain"] = std::max(0.0, tags.peakMB - plain.peakMB);
    state.counters["MB_bound"] = kReadMemoryBoundMB;
}

void BM_HostileTagWrite(benchmark::State& state)
{
    const HostileCase& c = cases().at(size_t(state.range(0)));
    const QString original = startCase(state, c, QStringLiteral("original"));
    if (original.isEmpty())
        return;
    const qint64 originalBytes = QFileInfo(original).size();
    const QString copy = folder().path() + "/copy." + QFileInfo(original).suffix();
    const QString target = folder().path() + "/write." + QFileInfo(original).suffix();
    // Starts far above any real duration so that the first run replaces it.
    double copySeconds = 1e9;
    double writeSeconds = 1e9;
    int result = -1;
    qint64 largest = 0;
    for (auto _ : state) {
        for (int i = 0; i < kTimedRuns; ++i) {
            // QFile::copy refuses to overwrite an existing file, so both destinations are cleared
            // first. The target is also copied anew in each round, so that every write starts from
            // the original and not from an already tagged file.
            QFile::remove(copy);
            copySeconds = std::min(copySeconds, measureCost([&] { QFile::copy(original, copy); }).seconds);
            QFile::remove(target);
            QFile::copy(original, target);
            // The temporary copy's size, followed while the write runs.
            std::atomic<bool> done = false;
            // Written only by the watching thread, so its load-then-store maximum can't lose an
            // update.
            std::atomic<qint64> seen = 0;
            const QByteArray temporary = QFile::encodeName(dj::audio::TagFileWriter::temporaryPattern(target));
            std::thread watch([&] {
                while (!done) {
                    seen = std::max(seen.load(), sizeOnDisk(temporary));
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
            writeSeconds = std::min(writeSeconds, measureCost([&] { result = write(fullValues(target)); }).seconds);
            // The watcher loops until this is set, and must be joined before the locals it
            // captures by reference go out of scope. Joining first also makes `seen` final before
            // it is read below.
            done = true;
            watch.join();
            // The target's final size counts too, so growth that remains in the finished file
            // shows even if the polling missed it.
            largest = std::max({largest, seen.load(), QFileInfo(target).size()});
        }
    }
    QFile::remove(original);
    QFile::remove(copy);
    QFile::remove(target);
    state.counters["result"] = result; // 0 written; 3 refused as unreadable
    state.counters["write_ms"] = writeSeconds * 1e3;
    state.counters["plain_copy_ms"] = copySeconds * 1e3;
    state.counters["x_plain_copy"] = copySeconds > 0 ? writeSeconds / copySeconds : 0.0;
    state.counters["x_bound"] = kTimeBound;
    compareWithSane(state, c, "write", writeSeconds);
    // A refused write that leaves the target alone gives 0. An original of 1 MB whose largest copy
    // reached 3 MB gives 2.
    state.counters["copy_growth_MB"] = double(std::max<qint64>(0, largest - originalBytes)) / (1024.0 * 1024.0);
    state.counters["MB_bound"] = kCopyGrowthBoundMB;
}

// Must stand above the registrations, since globals in one file are initialised from top to bottom
// and the ranges below use this value. DenseRange includes its upper end, hence the minus 1 there.
const int kCases = int(cases().size());

} // namespace

// One iteration per case is enough, because the body repeats its own measurements and keeps the
// fastest.
BENCHMARK(BM_HostileTagRead)->DenseRange(0, kCases - 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HostileTagWrite)->DenseRange(0, kCases - 1)->Unit(benchmark::kMillisecond)->Iterations(1);
