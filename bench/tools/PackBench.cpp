// Pack archives and the pack editor's event filter. A pack of 16 generated 5 MB WAV samples
// goes to a ".djz" through PackThread (bound 1.1x a bare 7-Zip write of the same files) and
// back out through UnpackThread (bound 1.15x a bare archive_read_extract into a fresh folder,
// same flags); each with the heap's peak rise while it runs (bound 16 MiB) beside the bare
// side's. The slot grid's application-wide filter costs at most 0.2 us per event that does not
// concern the grid.
#include "BenchSupport.h"
#include "core/AudioRecords.h"
#include "tools/samplepack/PackThread.h"
#include "tools/samplepack/SamplePackInfoDialog.h"
#include "tools/samplepack/UnpackThread.h"
#include "../dbase/GeneratedLibraryApp.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <archive.h>
#include <archive_entry.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <malloc.h>
#include <thread>

namespace {

// Sixteen files of 5,000,000 bytes make 80 MB of input. The pack is filled in pages of four, so
// this count has to stay a multiple of 4, or the remainder is never generated.
constexpr int kSamples = 16;
constexpr qint64 kSampleBytes = 5 * 1000 * 1000;
constexpr double kMiB = 1024.0 * 1024.0;

// A 16-bit stereo WAV of a slowly gliding tone with a little noise: compresses like music
// more than like silence.
bool writeSample(const QString& path, int seed)
{
    // 44 bytes are the header and a stereo 16-bit frame takes 4, so (5,000,000 - 44) / 4 =
    // 1,249,989 frames, about 28.3 s, and the file comes out at exactly 5,000,000 bytes.
    const qint64 frames = (kSampleBytes - 44) / 4;
    const quint32 dataBytes = quint32(frames * 4);
    QByteArray bytes;
    bytes.reserve(int(dataBytes) + 44);
    // Both helpers append the value's bytes in host order, which is the order WAV wants on a
    // little-endian machine.
    const auto u32 = [&](quint32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](quint16 v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    bytes.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44 on top of the samples.
    u32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    // Format chunk: 16 bytes long, PCM, two channels, 44,100 frames a second, 176,400 bytes a
    // second, 4 bytes a frame, 16 bits a sample. These must agree with the frame arithmetic above.
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    bytes.append("data");
    u32(dataBytes);
    // The noise depends on the seed alone and wraps as unsigned arithmetic, so every run
    // compresses identical data.
    quint32 noise = quint32(seed) * 2654435761u + 1;
    double phase = 0.0;
    for (qint64 i = 0; i < frames; ++i) {
        // Adding up the phase keeps the wave continuous while the pitch moves. With seed 0 it
        // climbs from 110 Hz to about 551 Hz within each second, then starts again.
        phase += 2.0 * M_PI * (110.0 * (seed + 1) + double(i % 44100) * 0.01) / 44100.0;
        noise = noise * 1664525u + 1013904223u;
        // The top noise byte gives -128 to 127, or -1024 to 1016 after scaling, so the sum stays
        // within about 13,024 and fits 16 bits.
        const auto value = qint16(std::sin(phase) * 12000.0 + double(int(noise >> 24) - 128) * 8.0);
        u16(quint16(value));
        u16(quint16(value));
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Generates the samples once and describes them as a pack. The pack holds only paths into the
// temporary folder, so it is usable only while this object lives.
struct Environment : quvara::bench::GeneratedLibraryApp
{
    QTemporaryDir work;
    dj::AUDIOPackInfo pack;
    // Only the path is set here; the file appears once a benchmark has run PackThread.
    QString archive;

    Environment()
        : GeneratedLibraryApp(0, 1)
    {
        const QString folder = work.path() + QStringLiteral("/samples");
        QDir().mkpath(folder);
        pack.mode = dj::SAMPLE_PACK_SAVE_EXPORT;
        pack.pack.title = QStringLiteral("Bench");
        pack.pack.artist = QStringLiteral("Someone");
        for (int page = 0; page < kSamples / 4; ++page) {
            QList<dj::SampleInfo> cells;
            for (int slot = 0; slot < 4; ++slot) {
                // Page 2, slot 3 gives n = 11: titled "Sample 12", stored as s12.wav, with a tone
                // starting at 1,320 Hz.
                const int n = page * 4 + slot;
                dj::SampleInfo sample;
                sample.title = QStringLiteral("Sample %1").arg(n + 1);
                sample.file = folder + QStringLiteral("/s%1.wav").arg(n + 1);
                sample.bpm = 120.0f;
                sample.length = 28.0f;
                if (!writeSample(sample.file, n))
                    qFatal("cannot write the samples");
                cells.append(sample);
            }
            pack.cells.append(cells);
        }
        archive = work.path() + QStringLiteral("/bench.djz");
    }

    QStringList sampleFiles() const
    {
        QStringList files;
        for (const auto& page : pack.cells)
            for (const auto& sample : page)
                files << sample.file;
        return files;
    }
};

Environment& environment()
{
    // Built on the first call, so benchmarks call this before their timed loop to keep the
    // generation out of the figures.
    static Environment env;
    return env;
}

double heapBytes()
{
    // glibc counts blocks it maps directly apart from those in its arenas; without the second
    // term, large buffers would go unseen.
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// Runs work while another thread samples the heap; returns the peak rise in bytes.
double peakHeapRise(auto&& work)
{
    // The baseline precedes the sampler thread, so whatever that thread allocates counts equally
    // for both sides.
    const double before = heapBytes();
    std::atomic<bool> done {false};
    std::atomic<double> peak {0.0};
    std::thread sampler([&] {
        while (!done.load()) {
            // Only this thread writes the peak, so a plain load and store suffice. A spike shorter
            // than the 1 ms pause can be missed.
            peak.store(std::max(peak.load(), heapBytes() - before));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    done.store(true);
    sampler.join();
    // The last reading catches memory still held when the work ends, even if it finished between
    // two samples.
    return std::max(peak.load(), heapBytes() - before);
}

template <typename Thread>
bool runThread(Thread& thread)
{
    bool ok = false;
    // The thread object belongs to the caller, which is blocked in wait(); a queued slot would not
    // run before the return. The direct connection sets the result on the emitting thread, and
    // wait() makes it visible here. Without a signal the result stays false.
    QObject::connect(&thread, &Thread::UploadFinished, &thread, [&](bool result) { ok = result; }, Qt::DirectConnection);
    thread.start();
    thread.wait();
    return ok;
}

void bareSevenZip(const QStringList& files, const QString& target)
{
    archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    archive_write_open_filename(a, QFile::encodeName(target).constData());
    std::vector<char> block(8192);
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read a sample");
        archive_entry* entry = archive_entry_new();
        // Only the base name is stored, so file names must be unique across the list.
        archive_entry_copy_pathname(entry, QFileInfo(path).fileName().toUtf8().constData());
        archive_entry_set_size(entry, file.size());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(a, entry);
        qint64 n = 0;
        while ((n = file.read(block.data(), qint64(block.size()))) > 0)
            archive_write_data(a, block.data(), size_t(n));
        archive_entry_free(entry);
    }
    // Closing writes the 7-Zip directory at the end of the file, so it belongs to the measured
    // work.
    archive_write_close(a);
    archive_write_free(a);
}

void bareExtract(const QString& source, const QString& folder)
{
    archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_all(a);
    archive_read_open_filename(a, QFile::encodeName(source).constData(), 64 * 1024);
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        // Redirects the entry into the target folder: "s1.wav" becomes "<folder>/s1.wav". The
        // entry is owned by the reader and is not freed here.
        archive_entry_copy_pathname(entry, (prefix + archive_entry_pathname(entry)).constData());
        archive_read_extract(a, entry, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    }
    archive_read_free(a);
}

// The timings of one side: wall and process CPU seconds per run, and the heap's peak rise.
// The quotient is taken over CPU time: the compressor is bound by one core, and on a shared
// machine the wall clock mostly measures the other work.
struct Side
{
    std::vector<double> wall;
    std::vector<double> cpu;
    double heap = 0.0;

    void measure(auto&& work)
    {
        // Process-wide time includes the worker thread, which a per-thread clock would miss, and
        // also the heap sampler, present on both sides.
        const double cpuStart = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        double rise = 0.0;
        wall.push_back(quvara::bench::secondsOf([&] { rise = peakHeapRise(work); }));
        cpu.push_back(quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
        // Heap keeps the worst run, while the times are later reduced to medians.
        heap = std::max(heap, rise);
    }
};

void report(benchmark::State& state, const Side& ours, const Side& bare, double ratioBound)
{
    using quvara::bench::median;
    state.counters["ours_cpu_ms"] = median(ours.cpu) * 1e3;
    state.counters["bare_cpu_ms"] = median(bare.cpu) * 1e3;
    // 1,100 ms against 1,000 ms gives 1.1. Bounds are only reported beside the figures; exceeding
    // one fails nothing.
    state.counters["ratio"] = median(ours.cpu) / median(bare.cpu);
    state.counters["ratio_bound"] = ratioBound;
    state.counters["wall_ratio"] = median(ours.wall) / median(bare.wall);
    state.counters["heap_rise_MiB"] = ours.heap / kMiB;
    state.counters["bare_heap_rise_MiB"] = bare.heap / kMiB;
    state.counters["heap_bound_MiB"] = 16;
}

template <typename Thread>
void runOrSkip(benchmark::State& state, Thread& thread)
{
    // SkipWithError does not leave the caller: the rest of the iteration still runs, then the loop
    // ends.
    if (!runThread(thread))
        state.SkipWithError(thread.errorText().toUtf8().constData());
}

void BM_PackArchive(benchmark::State& state)
{
    Environment& env = environment();
    const QStringList files = env.sampleFiles();
    Side ours, bare;
    for (auto _ : state) {
        QTemporaryDir staging;
        // Both targets are removed outside the measured part, so each side writes a new file. This
        // archive is left in place afterwards for BM_UnpackArchive.
        QFile::remove(env.archive);
        dj::PackThread thread(env.pack, staging.path());
        thread.m_archivePath = env.archive;
        ours.measure([&] { runOrSkip(state, thread); });
        const QString plain = env.work.path() + QStringLiteral("/bare.7z");
        QFile::remove(plain);
        bare.measure([&] { bareSevenZip(files, plain); });
        QFile::remove(plain);
    }
    report(state, ours, bare, 1.1);
}
BENCHMARK(BM_PackArchive)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_UnpackArchive(benchmark::State& state)
{
    Environment& env = environment();
    // True when the packing benchmark was filtered out; the archive is then made here, untimed.
    if (!QFileInfo::exists(env.archive)) {
        QTemporaryDir staging;
        dj::PackThread thread(env.pack, staging.path());
        thread.m_archivePath = env.archive;
        if (!runThread(thread)) {
            state.SkipWithError("cannot make the archive");
            return;
        }
    }
    Side ours, bare;
    for (auto _ : state) {
        QTemporaryDir packs;
        dj::UnpackThread thread(env.archive, packs.path() + QStringLiteral("/Bench/"));
        ours.measure([&] { runOrSkip(state, thread); });
        QTemporaryDir fresh;
        bare.measure([&] { bareExtract(env.archive, fresh.path()); });
    }
    report(state, ours, bare, 1.15);
}
BENCHMARK(BM_UnpackArchive)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Events the editor's filter sees from the rest of the application: none concerns its grid.
void BM_SlotGridFilter(benchmark::State& state)
{
    // Called for its construction alone, since Qt needs an application object before the first
    // widget.
    environment();
    dj::AUDIOPackInfo pack;
    pack.pack.title = QStringLiteral("Bench");
    dj::AUDIODeckSamplersInfo samplers;
    SamplePackInfoDialog dialog(pack, samplers, 1, nullptr);
    QWidget elsewhere;
    const QPointF at(10, 10);
    QMouseEvent move(QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QEvent hover(QEvent::HoverMove);
    QEvent update(QEvent::UpdateRequest);
    QEvent leave(QEvent::Leave);
    QEvent timer(QEvent::Timer);
    // Eight entries let a mask pick the event; the move appears twice to fill the table, so it
    // makes up 250,000 of the million calls.
    QEvent* events[] = {&move, &press, &release, &hover, &update, &leave, &timer, &move};
    constexpr int kEvents = 1000000;
    double best = 1e300;
    for (auto _ : state) {
        const double seconds = quvara::bench::secondsOf([&] {
            for (int i = 0; i < kEvents; ++i)
                benchmark::DoNotOptimize(dialog.eventFilter(&elsewhere, events[i & 7]));
        });
        // The fastest pass is kept, as interruptions only add time. A pass of 0.05 s is 0.05 us
        // per event; the bound corresponds to 0.2 s.
        best = std::min(best, seconds);
    }
    state.counters["us_per_event"] = best * 1e6 / kEvents;
    state.counters["bound_us"] = 0.2;
}
BENCHMARK(BM_SlotGridFilter)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
