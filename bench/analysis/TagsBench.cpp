// Tag writes and reads of a 10 MB MP3 beside the bare work they are made of, in the same run:
// a plain copy, a bare TagLib open and read, a BASS stream open with prescan.
#include "analysis/TagsManagement.h"
#include "audio/deck/BassStream.h"
#include "dbase/Track.h"
#include "platform/bass/bass.h"
#include "platform/codec/AudioEncoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace {

using dj::audio::TagsManagement;
using dj::audio::TagWriteInfo;
using Clock = std::chrono::steady_clock;

// The directory is made on first use and shared by all the benchmarks here; it is removed with its
// files when the static is destroyed at exit.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// About 10 MB: 262 s of a sine at 320 kbit/s, with a cover in its ID3v2.4 tag.
QString tenMegabyteMp3()
{
    // Encoded once per process, by the first caller. Later callers get the same file, so nothing
    // may write to it: the tag writing benchmarks work on copies.
    static const QString path = [] {
        const QString file = folder().path() + "/ten.mp3";
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        quvara::codec::PcmFormat format;
        auto encoder = quvara::codec::AudioEncoder::createMp3(
            "-b 320", format, [&out](const void* data, int64_t size, int64_t) { out.write(static_cast<const char*>(data), size); });
        std::vector<float> block(2 * 4410);
        // Each block is 4410 frames, 0.1 s, so 262 s take 2620 blocks; at 320 kbit/s that is 262 *
        // 40,000 = 10,480,000 bytes. The sine's phase comes from the absolute frame, so it runs on
        // unbroken from block to block.
        for (int64_t frame = 0; frame < int64_t(262) * 44100; frame += 4410) {
            for (int i = 0; i < 4410; ++i)
                block[2 * i] = block[2 * i + 1] = 0.4f * float(std::sin(2.0 * M_PI * 440.0 * double(frame + i) / 44100.0));
            encoder->write(block.data(), int64_t(block.size() * sizeof(float)));
        }
        // Must come before the close, since the encoder's output callback writes into this file;
        // the close in turn comes before TagLib opens the file by name.
        encoder->finish();
        out.close();
        QImage image(500, 500, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // Holds JPEG data whatever its name says, matching the MIME type given to the frame.
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        image.save(&png, "JPG");
        TagLib::MPEG::File mp3(QFile::encodeName(file).constData());
        auto* apic = new TagLib::ID3v2::AttachedPictureFrame();
        apic->setMimeType("image/jpeg");
        apic->setPicture(TagLib::ByteVector(png.data().constData(), unsigned(png.data().size())));
        // The tag takes ownership of the frame, so it is not deleted here.
        mp3.ID3v2Tag(true)->addFrame(apic);
        mp3.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4);
        return file;
    }();
    return path;
}

// Equal generations give equal values, and another generation changes the title, first beat and
// waveform: generation 3 gives "Title 3", 0.103 and 8192 bytes of value 3. The list has one entry
// per column because it is indexed by column; those not set stay empty.
TagWriteInfo values(const QString& path, int generation)
{
    TagWriteInfo info;
    info.path = path;
    info.tags = QList<QString>(dj::dbase::kColumnCount);
    info.tags[dj::dbase::ColTitle] = QStringLiteral("Title %1").arg(generation);
    info.tags[dj::dbase::ColArtist] = QStringLiteral("Artist");
    info.tags[dj::dbase::ColBpm] = QStringLiteral("126");
    info.bpm = 126.0f;
    info.key = 4;
    info.firstBeat = 0.1 + generation * 1e-3;
    info.waveform = QByteArray(8192, char(generation));
    info.extended = true;
    return info;
}

void BM_PlainCopy(benchmark::State& state)
{
    const QString source = tenMegabyteMp3();
    const QString target = folder().path() + "/copy.mp3";
    for (auto _ : state) {
        // QFile::copy does not overwrite, so with the old target left in place the second
        // iteration would copy nothing. The removal is part of the measured time.
        QFile::remove(target);
        QFile::copy(source, target);
    }
    state.counters["MB"] = double(QFileInfo(source).size()) / 1e6;
}

void BM_TagWriteWithChanges(benchmark::State& state)
{
    const QString path = folder().path() + "/write.mp3";
    QFile::remove(path);
    QFile::copy(tenMegabyteMp3(), path);
    // Stage hooks mark the end of each step: change test, original's audio digest and copy;
    // private pass; standard pass and verification; flush to disk.
    double copy = 0, passes = 0, verify = 0, replace = 0;
    Clock::time_point last;
    TagsManagement::setWriteHook([&](TagsManagement::WriteStage stage, const QString&) {
        const auto now = Clock::now();
        // The time since the previous mark belongs to the step that ends at this stage. With marks
        // at 5, 9, 20 and 30 ms after the start, the sums grow by 5, 4, 11 and 10. What the write
        // does after its last mark is in the benchmark's time but in none of these sums.
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        switch (stage) {
        case TagsManagement::WriteStage::Copied:
            copy += ms;
            break;
        case TagsManagement::WriteStage::StandardPass:
            passes += ms;
            break;
        case TagsManagement::WriteStage::Verify:
            verify += ms;
            break;
        case TagsManagement::WriteStage::BeforeReplace:
            replace += ms;
            break;
        }
        // Moves on at every stage, even one without a case, so that its time is not added to the
        // next step.
        last = now;
        return true;
    });
    int generation = 0;
    for (auto _ : state) {
        last = Clock::now();
        // The generation rises before each write, so the values always differ from those written
        // the time before.
        if (TagsManagement::getInstance()->writeTagsEx(values(path, ++generation)) != TagsManagement::kWritten)
            state.SkipWithError("write failed");
    }
    // The hook holds references to this function's locals, so it must be gone before they are; a
    // later benchmark's write would otherwise call into a dead frame.
    TagsManagement::setWriteHook(nullptr);
    const double n = double(state.iterations());
    state.counters["check_digest_copy_ms"] = copy / n;
    state.counters["private_pass_ms"] = passes / n;
    state.counters["standard_pass_and_verify_ms"] = verify / n;
    state.counters["flush_ms"] = replace / n;
}

void BM_TagWriteUnchanged(benchmark::State& state)
{
    const QString path = folder().path() + "/same.mp3";
    QFile::remove(path);
    QFile::copy(tenMegabyteMp3(), path);
    const TagWriteInfo info = values(path, 1);
    // This untimed write puts the values in the file, so the writes in the loop find them already
    // there.
    TagsManagement::getInstance()->writeTagsEx(info);
    for (auto _ : state)
        if (TagsManagement::getInstance()->writeTagsEx(info) != TagsManagement::kNothingToWrite)
            state.SkipWithError("unexpected write");
}

// Reads the copy that BM_TagWriteUnchanged leaves behind, so that benchmark has to run first in
// the same process.
void BM_BareTagLibRead(benchmark::State& state)
{
    const QString path = folder().path() + "/same.mp3";
    const QByteArray name = QFile::encodeName(path);
    for (auto _ : state) {
        TagLib::MPEG::File file(name.constData(), true, TagLib::AudioProperties::Average);
        benchmark::DoNotOptimize(file.ID3v2Tag()->frameList().size());
    }
}

void BM_ReadTagsFull(benchmark::State& state)
{
    const QString path = tenMegabyteMp3();
    for (auto _ : state) {
        dj::AudioMediaInfo info;
        TagsManagement::getInstance()->readTags(path, &info, false);
        benchmark::DoNotOptimize(info.length);
    }
}

// The BASS part on its own, over the same file as BM_ReadTagsFull, to set beside that figure.
void BM_BareStreamMeasure(benchmark::State& state)
{
    const QString path = tenMegabyteMp3();
    for (auto _ : state) {
        dj::AudioMediaInfo info;
        dj::audio::BassStream::updateMediaInfoWithBass(path, &info);
        benchmark::DoNotOptimize(info.length);
    }
}

void BM_ReadTagsCoverOnly(benchmark::State& state)
{
    const QString path = tenMegabyteMp3();
    for (auto _ : state) {
        dj::AudioMediaInfo info;
        TagsManagement::getInstance()->readTags(path, &info, true);
        benchmark::DoNotOptimize(info.cover.width());
    }
}

void BM_BareCoverRead(benchmark::State& state)
{
    const QByteArray name = QFile::encodeName(tenMegabyteMp3());
    for (auto _ : state) {
        TagLib::MPEG::File file(name.constData(), true, TagLib::AudioProperties::Average);
        // front() needs a non-empty list, which holds because the file was made with a cover. The
        // frame belongs to the open file and is valid only within this iteration.
        const auto* apic
            = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(file.ID3v2Tag()->frameList("APIC").front());
        const QImage image = QImage::fromData(
            reinterpret_cast<const uchar*>(apic->picture().data()), int(apic->picture().size()));
        benchmark::DoNotOptimize(image.width());
    }
}

} // namespace

// Benchmarks run in the order registered here, which BM_BareTagLibRead relies on. The first one to
// run also builds the MP3, before its timed loop starts.
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagWriteWithChanges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagWriteUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTagLibRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTagsFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareStreamMeasure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTagsCoverOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCoverRead)->Unit(benchmark::kMillisecond);
