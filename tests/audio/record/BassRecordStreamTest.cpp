#include "audio/record/BassRecordStream.h"

#include "../engine/EngineTestSupport.h"
#include "audio/engine/SplitterManager.h"
#include "RecordFolder.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "platform/codec/AudioDecoder.h"
#include "support/AllocationCounter.h"
#include "support/ThreadStall.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QProcess>
#include <QTest>
#include "audio/record/RecordingRecovery.h"
#include "audio/record/VorbisEncodeThread.h"
#include <QThread>
#include <csignal>
#include <sys/resource.h>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <random>

namespace et = quvara::engine::test;
using namespace dj;
using namespace dj::audio;

namespace {

// The float frames of a WAV or RF64 file, found by walking its chunks.
struct WavData
{
    bool ok = false;
    QByteArray form;
    int channels = 0;
    std::vector<float> samples;
};

WavData readFloatWav(const QString& path)
{
    WavData out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 12)
        return out;
    out.form = bytes.left(4);
    const auto u32 = [&](qsizetype at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.constData() + at, 4);
        return v;
    };
    uint64_t ds64Data = 0;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        uint64_t size = u32(at + 4);
        if (id == "ds64")
            std::memcpy(&ds64Data, bytes.constData() + at + 16, 8);
        if (id == "fmt ")
            out.channels = int(bytes[at + 10]);
        if (id == "data") {
            if (size == 0xFFFFFFFFu)
                size = ds64Data;
            const qsizetype n = qsizetype(std::min<uint64_t>(size, uint64_t(bytes.size() - at - 8)));
            out.samples.resize(size_t(n / 4));
            std::memcpy(out.samples.data(), bytes.constData() + at + 8, size_t(n / 4) * 4);
            out.ok = uint64_t(n) == size;
            return out;
        }
        at += 8 + qsizetype(size) + qsizetype(size & 1);
    }
    return out;
}

// The decoded float samples of a file, interleaved; empty when it does not open.
std::vector<float> decodedSamples(const QString& path, int* channels = nullptr)
{
    quvara::codec::DecodeError error {};
    auto decoder = quvara::codec::AudioDecoder::openFile(path.toStdString(), 0, 0, {}, &error);
    std::vector<float> out;
    if (!decoder)
        return out;
    const int frameFloats = decoder->bytesPerFrame() / 4;
    if (channels)
        *channels = frameFloats;
    std::vector<float> block(size_t(frameFloats) * 4096);
    for (int64_t n; (n = decoder->read(block.data(), 4096)) > 0;)
        out.insert(out.end(), block.begin(), block.begin() + n * frameFloats);
    return out;
}

int64_t decodedFrames(const QString& path)
{
    int channels = 0;
    const std::vector<float> samples = decodedSamples(path, &channels);
    return channels > 0 ? int64_t(samples.size()) / channels : -1;
}

// What the capture sees, copied by a DSP of its own just before it.
struct Reference
{
    std::mutex lock;
    std::vector<float> samples;
    bool on = false;
    static void dsp(uint32_t, uint32_t, void* buffer, uint32_t length, void* user)
    {
        auto* self = static_cast<Reference*>(user);
        std::lock_guard guard(self->lock);
        if (!self->on)
            return;
        const auto* in = static_cast<const float*>(buffer);
        self->samples.insert(self->samples.end(), in, in + length / 4);
    }
};

class BassRecordStreamTest : public et::OutputTest
{
public:
    void SetUp() override
    {
        et::OutputTest::SetUp();
        folder = quvara::test::useRecordFolder(0);
        ASSERT_TRUE(QDir(folder).exists());

        master = openOutput(AUDIO_ELEMENT_MASTER, 1, &gain);
        ASSERT_TRUE(master);
        source.sample = [this](int64_t frame, int channel) {
            // Noise with a click every 1000 frames: any lost or doubled block shows.
            const uint32_t h = uint32_t(frame * 2654435761u) ^ uint32_t(channel * 40503u);
            return frame % 1000 == 0 ? 0.9f : (float(h % 20001u) / 20000.0f - 0.5f) * 0.4f;
        };
        stream = source.create();
        splits.CreateSplitters(stream, 0, {master.get()}, AUDIO_ELEMENT_DECK1);
        ASSERT_TRUE(splits.PlaySplitters());
        referenceDsp = BASS_ChannelSetDSP(master->handle(), &Reference::dsp, &reference, -999);
        ASSERT_NE(referenceDsp, 0u);

        recorder = std::make_unique<BassRecordStream>();
        recorder->SetMixer(master.get());
        recorder->thread().setWallClock([this] { return wall; });
        QObject::connect(recorder.get(), &BassRecordStream::recorder_property_changed,
            [this](DJErrorEnum kind, int, QVariant value) {
                if (kind == DJERROR_RECORDING)
                    errors.append(value.value<UIDJError>().text);
            });
        QObject::connect(recorder.get(), &BassRecordStream::send_audio_property_changed,
            [this](AUDIOEnum property, int, QVariant value) { properties.append({property, value}); });
    }
    void TearDown() override
    {
        recorder.reset();
        BASS_ChannelRemoveDSP(master->handle(), referenceDsp);
        splits.DestroySplitters();
        BASS_StreamFree(stream);
        master.reset();
        et::OutputTest::TearDown();
    }

    // Starts recording with the reference switched on in the same block boundary.
    bool start()
    {
        {
            std::lock_guard guard(reference.lock);
            reference.samples.clear();
            reference.on = true;
        }
        return recorder->encodeStart();
    }
    void renderSeconds(double seconds)
    {
        const int frames = int(seconds * et::kRate);
        for (int done = 0; done < frames; done += 1024) {
            render(1, 1024);
            // Lets the encoder thread keep up, as a real device's pace would.
            if ((done / 1024) % 16 == 0)
                QThread::msleep(1);
        }
    }
    void stop()
    {
        recorder->encodeStop();
        std::lock_guard guard(reference.lock);
        reference.on = false;
    }
    // Runs the queued end-of-recording hand-off.
    void finish()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && !has(AUDIO_PROPERTY_118))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    bool has(AUDIOEnum property) const
    {
        for (const auto& p : properties)
            if (p.first == property)
                return true;
        return false;
    }
    QStringList files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    float gain = 1.0f;
    QString folder;
    std::unique_ptr<AudioMixer> master;
    et::FunctionSource source;
    HSTREAM stream = 0;
    SplitterManager splits;
    Reference reference;
    HDSP referenceDsp = 0;
    std::unique_ptr<BassRecordStream> recorder;
    QDateTime wall {QDate(2023, 12, 15), QTime(21, 5, 9)};
    QStringList errors;
    QList<std::pair<AUDIOEnum, QVariant>> properties;
};

// Four decks of noise and clicks at four tempi into the master, faded in and out and their
// volumes moved, rendered faster than real time but never more than one block ahead of the
// encoder thread (as a sound card's pace keeps it), from the start of a recording to its
// stop. Fills each deck's audible stretches, in seconds of the recording; the track log
// runs on the rendered audio's clock.
using Stretches = std::vector<std::pair<double, double>>;

QString deckSong(int d)
{
    return QStringLiteral("Song %1").arg(d + 1);
}

void renderFourDeckMix(BassRecordStreamTest& test, double seconds, Stretches (&heard)[4]);

// Ten minutes of that mix recorded in a format (0 WAV, 1 MP3 at 320 kbit/s) and split size;
// answers the parts.
QStringList recordTenMinuteMix(BassRecordStreamTest& t, uint32_t format, double splitSizeKb, Stretches (&heard)[4])
{
    t.folder = quvara::test::useRecordFolder(format);
    global_settings.record.update([&](cfg_record& r) { r.splitSizeKb = splitSizeKb; });
    settings_manager::instance()->set_property(SETTINGS_AUDIO, "record-bitrate", "320");
    renderFourDeckMix(t, 600.0, heard);
    EXPECT_TRUE(t.errors.isEmpty()) << t.errors.join("; ").toStdString();
    return t.recorder->thread().getRecordedFiles();
}

// The parts of a long run take a few hundred megabytes: gone once checked.
void removeParts(const QStringList& parts)
{
    for (const QString& part : parts) {
        QFile::remove(part);
        QFile::remove(RecordingInfo::getRecordingInfoFilenameFromMediaFilename(part));
    }
}


// The long runs are suites of their own, so that each is one test entry with its own time.
class BassRecordStreamStalls : public BassRecordStreamTest
{
protected:
    // Starts a recording, renders a second and finds the thread the recording started: the
    // WAV encoder's queue worker (the disk writer), else the encoder thread itself.
    testing::AssertionResult startAndFindThread(bool diskWriter, pid_t* tid)
    {
        const auto before = quvara::test::ThreadStall::threads();
        if (!start())
            return testing::AssertionFailure() << "the recording did not start";
        renderSeconds(1.0);
        const auto started = quvara::test::ThreadStall::started(before, quvara::test::ThreadStall::threads());
        *tid = 0;
        for (const auto& t : started)
            if (t.name.startsWith("dj::audio::Bass") != diskWriter)
                *tid = t.tid;
        if (*tid == 0)
            return testing::AssertionFailure() << "threads started: " << started.size();
        return testing::AssertionSuccess();
    }
};
class BassRecordStreamTenMinutesWav : public BassRecordStreamTest
{ };
class BassRecordStreamTenMinutesMp3 : public BassRecordStreamTest
{ };

TEST_F(BassRecordStreamTest, WavRecordsExactlyWhatTheMasterMixerCapturedAndNamesItByStartAndEnd)
{
    ASSERT_TRUE(start());
    renderSeconds(3.0);
    wall = QDateTime(QDate(2023, 12, 15), QTime(23, 40, 2));
    stop();
    finish();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    ASSERT_EQ(files(), QStringList {"My Mix - 21h05m09s to 23h40m02s.wav"});
    const WavData wav = readFloatWav(QDir(folder).filePath(files()[0]));
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.channels, 2);
    std::lock_guard guard(reference.lock);
    std::cout << "recorded samples " << wav.samples.size() << ", captured " << reference.samples.size() << "\n";
    ASSERT_EQ(wav.samples.size(), reference.samples.size());
    float maxDiff = 0.0f;
    for (size_t i = 0; i < wav.samples.size(); ++i)
        maxDiff = std::max(maxDiff, std::fabs(wav.samples[i] - reference.samples[i]));
    std::cout << "max |difference| " << maxDiff << " (bound 0)\n";
    EXPECT_EQ(maxDiff, 0.0f);
    // The start notice carries the file; the end notice and the save question follow.
    ASSERT_FALSE(properties.isEmpty());
    EXPECT_EQ(properties.first().first, AUDIO_PROPERTY_45);
    EXPECT_EQ(properties.first().second.value<AudioRecord>().state, 1);
    EXPECT_TRUE(has(AUDIO_PROPERTY_118));
    EXPECT_EQ(recorder->thread().getPath(), QDir(folder).filePath(files()[0]));
}

TEST_F(BassRecordStreamTest, SplitPartsJoinWithoutLossAndAllCarryTheEndTime)
{
    cfg_record record = global_settings.record.get();
    record.splitSizeKb = 256; // about 0.74 s of stereo float
    global_settings.record.set(record);
    ASSERT_TRUE(start());
    renderSeconds(2.5);
    wall = QDateTime(QDate(2023, 12, 15), QTime(23, 40, 2));
    stop();
    finish();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    const QStringList parts = recorder->thread().getRecordedFiles();
    ASSERT_GE(parts.size(), 3);
    std::vector<float> joined;
    for (int i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].toStdString());
        // Each part is named by its own start; all carry the recording's end time.
        const QString ending = i == 0 ? QString(" to 23h40m02s.wav") : QString(" to 23h40m02s_%1.wav").arg(i);
        EXPECT_TRUE(QFileInfo(parts[i]).fileName().startsWith("My Mix - "));
        EXPECT_TRUE(QFileInfo(parts[i]).fileName().endsWith(ending)) << ending.toStdString();
        const WavData wav = readFloatWav(parts[i]);
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.form, "RIFF"); // a limit under 4 GiB writes plain WAV
        joined.insert(joined.end(), wav.samples.begin(), wav.samples.end());
    }
    std::lock_guard guard(reference.lock);
    ASSERT_EQ(joined.size(), reference.samples.size());
    EXPECT_TRUE(joined == reference.samples);
}

TEST_F(BassRecordStreamTest, Mp3NamesClashesAndFolderWithHash)
{
    // The folder's own "#" stays; a clash of the final name adds the date.
    folder = QDir(quvara::test::testHome()).filePath("Mixes #2");
    ASSERT_TRUE(QDir().mkpath(folder));
    cfg_record record = global_settings.record.get();
    record.directory = folder;
    record.format = 1;
    global_settings.record.set(record);
    settings_manager::instance()->set_property(SETTINGS_AUDIO, "record-bitrate", "320");
    QFile clash(QDir(folder).filePath("My Mix - 21h05m09s to 23h40m02s.mp3"));
    ASSERT_TRUE(clash.open(QIODevice::WriteOnly));
    clash.close();

    ASSERT_TRUE(start());
    renderSeconds(2.0);
    wall = QDateTime(QDate(2023, 12, 15), QTime(23, 40, 2));
    stop();
    finish();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    const QString path = QDir(folder).filePath("My Mix - 21h05m09s to 23h40m02s15122023.mp3");
    ASSERT_TRUE(QFile::exists(path)) << files().join(", ").toStdString();
    const int64_t frames = decodedFrames(path);
    std::cout << "decoded " << frames << " frames of " << 2.0 * et::kRate << " rendered\n";
    EXPECT_GT(frames, int64_t(1.9 * et::kRate));
    EXPECT_LT(frames, int64_t(2.0 * et::kRate) + 3 * 1152 + 2048);
}

TEST_F(BassRecordStreamTest, GainScalesOnlyTheRecordingAndTheMasterVolumeIsNotRecorded)
{
    gain = 0.5f; // the master volume: after the capture
    recorder->setRecordingGain(0.0f);
    ASSERT_TRUE(start());
    renderSeconds(1.0);
    const auto heard = render(1, 1024);
    stop();
    finish();
    float heardPeak = 0.0f;
    for (float v : heard)
        heardPeak = std::max(heardPeak, std::fabs(v));
    EXPECT_GT(heardPeak, 0.05f);
    const WavData wav = readFloatWav(recorder->thread().getPath());
    ASSERT_TRUE(wav.ok);
    ASSERT_FALSE(wav.samples.empty());
    for (float v : wav.samples)
        ASSERT_EQ(v, 0.0f);

    // At gain 1 the recording is the capture's input, whatever the master volume.
    properties.clear();
    recorder->setRecordingGain(1.0f);
    ASSERT_TRUE(start());
    renderSeconds(1.0);
    stop();
    finish();
    const WavData full = readFloatWav(recorder->thread().getPath());
    std::lock_guard guard(reference.lock);
    ASSERT_EQ(full.samples.size(), reference.samples.size());
    EXPECT_TRUE(full.samples == reference.samples);
}

TEST_F(BassRecordStreamTest, MissingFolderGivesErrorSevenAndNoFile)
{
    cfg_record record = global_settings.record.get();
    record.directory = QDir(quvara::test::testHome()).filePath("gone");
    global_settings.record.set(record);
    start();
    renderSeconds(0.2);
    stop();
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.first(), "Recording Error: destination folder not valid!");
    EXPECT_TRUE(files().isEmpty());
}

// A directory standing at a part's name: the part cannot be created; the recording stops with
// error 7, and neither the directory nor the parts already written are touched.
TEST_F(BassRecordStreamTest, APartThatCannotBeCreatedGivesErrorSevenAndTouchesNothing)
{
    for (const bool firstPart : {true, false}) {
        SCOPED_TRACE(firstPart ? "first part" : "second part");
        errors.clear();
        properties.clear();
        cfg_record record = global_settings.record.get();
        record.splitSizeKb = firstPart ? 0 : 256;
        global_settings.record.set(record);
        const QString blocked =
            QDir(folder).filePath(firstPart ? "My Mix - 21h05m09s to #.wav" : "My Mix - 21h05m09s to #_1.wav");
        ASSERT_TRUE(QDir().mkpath(blocked));
        QFile keep(blocked + "/keep");
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("kept");
        keep.close();

        start();
        renderSeconds(1.5);
        wall = QDateTime(QDate(2023, 12, 15), QTime(23, 40, 2));
        stop();
        finish();
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_EQ(errors.first(), "Recording Error: the recording file could not be created! Recording stopped!");
        EXPECT_TRUE(QFileInfo(blocked).isDir());
        EXPECT_TRUE(QFile::exists(blocked + "/keep"));
        EXPECT_FALSE(QFile::exists(blocked + ".xml"));
        if (firstPart) {
            EXPECT_TRUE(files().isEmpty()) << files().join(", ").toStdString();
        } else {
            // The first part ends where the second could not begin, playable and renamed.
            ASSERT_EQ(files(), QStringList {"My Mix - 21h05m09s to 23h40m02s.wav"});
            const WavData wav = readFloatWav(QDir(folder).filePath(files()[0]));
            ASSERT_TRUE(wav.ok);
            EXPECT_GT(wav.samples.size(), size_t(0));
        }
        ASSERT_TRUE(QDir(blocked).removeRecursively());
        for (const QString& name : files())
            QFile::remove(QDir(folder).filePath(name));
        wall = QDateTime(QDate(2023, 12, 15), QTime(21, 5, 9));
    }
}

TEST_F(BassRecordStreamTest, CancelDeletesEveryPartAndSideFileOnce)
{
    cfg_record record = global_settings.record.get();
    record.splitSizeKb = 256;
    global_settings.record.set(record);
    ASSERT_TRUE(start());
    recorder->recordingInfo().startRecordingEvent(0, "Song", "Artist", "", "", "");
    renderSeconds(1.5);
    stop();
    finish();
    const QStringList all = QDir(folder).entryList(QDir::Files);
    ASSERT_GE(all.filter(".wav.xml").size(), 1);
    ASSERT_GE(all.filter(QRegularExpression("\\.wav$")).size(), 2);
    EXPECT_TRUE(recorder->removeRecordedFiles());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(recorder->removeRecordedFiles());
}

TEST_F(BassRecordStreamTest, StartWhileTheSaveQuestionShowsAsksItAgainAndStartsNothing)
{
    recorder->saveQuestionFlag()->store(true);
    EXPECT_FALSE(recorder->encodeStart());
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_EQ(properties.size(), 1);
    EXPECT_EQ(properties[0].first, AUDIO_PROPERTY_118);
    recorder->saveQuestionFlag()->store(false);
    EXPECT_TRUE(start());
    stop();
}

TEST_F(BassRecordStreamTest, TheCaptureAllocatesNothingOnTheMixingThread)
{
    ASSERT_TRUE(recorder->encodeStart());
    {
        std::lock_guard guard(reference.lock);
        reference.on = false; // the reference's own copies would count
    }
    std::vector<float> block(1024 * 2);
    long allocations = 0;
    {
        quvara::test::AllocationCounter counter;
        for (int i = 0; i < 44; ++i)
            BASS_NullRender(1, 1024, block.data());
        allocations = counter.count();
    }
    stop();
    finish();
    std::cout << "allocations while capturing " << allocations << " (bound 0)\n";
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(errors.isEmpty());
}

// A stalled encoder thread or disk writer, stood in for by stopping that thread where it
// is: the mixing thread keeps its pace; a stall the FIFO (and the encoder's queue) can hold
// loses nothing; a longer one drops whole blocks from the first that did not fit to the
// stop, counted, with error 7 sent while the thread is still stuck, and the file is the mix
// up to that block, without a gap. Audio is rendered faster than real time while stalled,
// which fills the buffers as a stall of that many seconds would.
TEST_F(BassRecordStreamStalls, AStalledEncoderThreadOrDiskNeverStallsTheMixingThreadNorTearsTheFile)
{
    struct Case
    {
        const char* name;
        bool diskWriter; // the WAV encoder's queue worker, else the encoder thread itself
        double stalledSeconds;
        bool overflows;
    };
    // The FIFO holds about 10.9 s of 44.1 kHz stereo float, the encoder's queue 8 MiB (23.8 s).
    const Case cases[] = {
        {"encoder thread 5 s", false, 5.0, false},
        {"encoder thread 16 s", false, 16.0, true},
        {"disk writer 25 s", true, 25.0, false},
        {"disk writer 40 s", true, 40.0, true},
    };
    constexpr int kBlock = 512;
    const double blockMs = 1000.0 * kBlock / et::kRate;
    std::vector<float> block(size_t(kBlock) * 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder = quvara::test::useRecordFolder(0, QStringLiteral("Stall/") + QString::number(&c - cases));
        errors.clear();
        properties.clear();
        {
            // The stalled thread may hold an allocator lock: nothing allocates on the render path.
            std::lock_guard guard(reference.lock);
            reference.samples.reserve(size_t((c.stalledSeconds + 8.0) * et::kRate * 2));
        }
        pid_t target = 0;
        ASSERT_TRUE(startAndFindThread(c.diskWriter, &target));

        double worstMs = 0.0;
        {
            quvara::test::ThreadStall stall(target);
            ASSERT_TRUE(stall.ok());
            QElapsedTimer each;
            for (int64_t frames = 0; frames < int64_t(c.stalledSeconds * et::kRate); frames += kBlock) {
                each.start();
                BASS_NullRender(1, kBlock, block.data());
                worstMs = std::max(worstMs, each.nsecsElapsed() / 1e6);
            }
            // The error comes while the thread is still stuck.
            QElapsedTimer waited;
            waited.start();
            while (c.overflows && errors.isEmpty() && waited.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // A block that waited on the stalled thread would take the whole stall (seconds); the
            // bound leaves room for a loaded machine's descheduling, which the block's period
            // (the real-time figure, a benchmark's business) does not.
            constexpr double kBoundMs = 100.0;
            std::cout << c.name << ": slowest block " << worstMs << " ms (bound " << kBoundMs << " ms; its period "
                      << blockMs << " ms); error after " << (errors.isEmpty() ? -1 : waited.elapsed()) << " ms\n";
            EXPECT_LT(worstMs, kBoundMs);
            if (c.overflows) {
                ASSERT_EQ(errors.size(), 1);
                EXPECT_EQ(errors.first(), "Recording Error: recording speed too high! Recording stopped!");
            }
        }
        // Once the thread runs again nothing after the dropped block comes back in.
        renderSeconds(1.0);
        stop();
        finish();
        const WavData wav = readFloatWav(recorder->thread().getPath());
        ASSERT_TRUE(wav.ok);
        std::lock_guard guard(reference.lock);
        const uint64_t dropped = recorder->droppedBytes();
        std::cout << c.name << ": recorded " << wav.samples.size() / 2 << " frames of " << reference.samples.size() / 2
                  << " rendered, " << dropped / 8 << " dropped and counted\n";
        EXPECT_EQ(uint64_t(wav.samples.size()) * 4 + dropped, uint64_t(reference.samples.size()) * 4);
        ASSERT_LE(wav.samples.size(), reference.samples.size());
        EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), reference.samples.begin()))
            << "the file is the mix from its start, without a gap";
        if (c.overflows) {
            EXPECT_GT(dropped, 0u);
            EXPECT_EQ(errors.size(), 1);
        } else {
            EXPECT_EQ(dropped, 0u);
            EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
        }
        reference.samples = {};
    }
}

// A stop while the disk hangs (the WAV encoder's queue worker stopped where it stands), as
// error 7 or the record button makes it: the engine thread gets the call back at once; the
// recording thread closes and renames the file once the disk wakes, with the stop's end
// time, and only then comes the save question.
TEST_F(BassRecordStreamStalls, AStopOnAHungDiskReturnsAtOnceAndTheFileClosesWhenTheDiskWakes)
{
    folder = quvara::test::useRecordFolder(0, QStringLiteral("Hung"));
    pid_t writer = 0;
    ASSERT_TRUE(startAndFindThread(true, &writer));
    {
        quvara::test::ThreadStall stall(writer);
        ASSERT_TRUE(stall.ok());
        renderSeconds(2.0);
        wall = QDateTime(QDate(2023, 12, 15), QTime(23, 40, 2));
        QElapsedTimer took;
        took.start();
        stop();
        const double stopMs = took.nsecsElapsed() / 1e6;
        std::cout << "stop on a hung disk returned after " << stopMs << " ms (bound 250 ms)\n";
        EXPECT_LT(stopMs, 250.0);
        EXPECT_FALSE(recorder->isRecording());
        wall = QDateTime(QDate(2023, 12, 15), QTime(23, 59, 0)); // when the disk wakes
        QElapsedTimer hung;
        hung.start();
        while (hung.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(has(AUDIO_PROPERTY_118)) << "the save question waits for the file";
    }
    finish();
    ASSERT_TRUE(has(AUDIO_PROPERTY_118));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    ASSERT_EQ(files(), QStringList {"My Mix - 21h05m09s to 23h40m02s.wav"});
    const WavData wav = readFloatWav(QDir(folder).filePath(files()[0]));
    ASSERT_TRUE(wav.ok);
    std::lock_guard guard(reference.lock);
    EXPECT_EQ(wav.samples, reference.samples) << "the file is the whole recording";
}

void renderFourDeckMix(BassRecordStreamTest& t, double seconds, Stretches (&heard)[4])
{
    constexpr int kBlock = 1024;
    t.splits.DestroySplitters(); // the fixture's one source gives way to four decks
    std::atomic<float> gains[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const int clickEvery[4] = {1000, 1201, 1403, 1607}; // four tempi
    et::FunctionSource decks[4];
    HSTREAM deckStreams[4] {};
    SplitterManager deckSplits[4];
    for (int d = 0; d < 4; ++d) {
        decks[d].sample = [&gains, &clickEvery, d](int64_t frame, int channel) {
            // Noise averaged over four frames: music's spectrum, mostly below a lossy codec's
            // low-pass, so the codec's level checks measure the recorder and not the fixture.
            float noise = 0.0f;
            for (int64_t f = frame - 3; f <= frame; ++f) {
                const uint32_t h = uint32_t(f * 2654435761u) ^ uint32_t((channel + 2 * d) * 40503u);
                noise += float(h % 20001u) / 20000.0f - 0.5f;
            }
            const float v = frame % clickEvery[d] == 0 ? 0.8f : noise * 0.1f;
            return v * gains[d].load();
        };
        deckStreams[d] = decks[d].create();
        deckSplits[d].CreateSplitters(deckStreams[d], 0, {t.master.get()}, AudioElementType(AUDIO_ELEMENT_DECK1 + d));
        ASSERT_TRUE(deckSplits[d].PlaySplitters());
    }
    std::atomic<int64_t> rendered {0};
    t.recorder->recordingInfo().setClock([&rendered] { return double(rendered.load()) / et::kRate; });
    {
        std::lock_guard guard(t.reference.lock);
        t.reference.samples.reserve(size_t(seconds * et::kRate * 2) + 4096);
    }

    // Which deck is heard how loud from when: fades in and out, and volumes moved while heard.
    struct Move
    {
        double at;
        int deck;
        float gain;
    };
    const Move moves[] = {{100, 1, 0.7f}, {150, 0, 0.0f}, {200, 2, 0.5f}, {250, 1, 0.4f}, {300, 0, 0.8f},
        {320, 1, 0.0f}, {420, 3, 0.6f}, {450, 0, 0.0f}, {480, 2, 0.9f}, {520, 3, 0.0f}, {540, 3, 0.3f}};
    const auto artist = [](int d) { return QStringLiteral("Artist %1").arg(d + 1); };

    ASSERT_TRUE(t.start());
    const uint32_t emptyFifo = t.recorder->thread().fifoFreeBytes();
    t.recorder->recordingInfo().startRecordingEvent(0, deckSong(0), artist(0), "", "", "");
    heard[0].push_back({0.0, seconds});
    size_t next = 0;
    QElapsedTimer wall;
    wall.start();
    std::vector<float> block(size_t(kBlock) * 2);
    while (rendered.load() < int64_t(seconds * et::kRate)) {
        const double now = double(rendered.load()) / et::kRate;
        for (; next < std::size(moves) && moves[next].at <= now; ++next) {
            const Move& m = moves[next];
            const bool was = gains[m.deck].load() > 0.0f;
            gains[m.deck].store(m.gain);
            if (!was && m.gain > 0.0f) {
                t.recorder->recordingInfo().startRecordingEvent(m.deck, deckSong(m.deck), artist(m.deck), "", "", "");
                heard[m.deck].push_back({now, seconds});
            } else if (was && m.gain == 0.0f) {
                t.recorder->recordingInfo().updateRecordingEvent(m.deck, {}, {}, false);
                heard[m.deck].back().second = now;
            }
        }
        // The encoder thread has taken everything rendered before the next block goes.
        QElapsedTimer waited;
        waited.start();
        while (t.recorder->thread().fifoFreeBytes() != emptyFifo && waited.elapsed() < 10000)
            QThread::usleep(200);
        ASSERT_TRUE(BASS_NullRender(1, kBlock, block.data()));
        rendered += kBlock;
    }
    t.stop();
    t.finish();
    std::cout << "rendered " << seconds << " s of audio in " << wall.elapsed() / 1000.0 << " s\n";
    for (int d = 0; d < 4; ++d) {
        deckSplits[d].DestroySplitters();
        BASS_StreamFree(deckStreams[d]);
    }
}

// The lag (0 to `maxLag` frames) at which a stretch of the decoded left channel best matches
// the reference from `refFrame` on.
int64_t bestLag(const std::vector<float>& decoded, const std::vector<float>& reference, int64_t decodedFrom,
    int64_t refFrame, int64_t maxLag)
{
    constexpr int64_t kWindow = 4096;
    int64_t best = -1;
    double bestScore = -1e300;
    for (int64_t lag = 0; lag <= maxLag; ++lag) {
        double score = 0.0;
        for (int64_t i = 0; i < kWindow; ++i) {
            const size_t d = size_t(2 * (decodedFrom + lag + i));
            const size_t r = size_t(2 * (refFrame + i));
            if (d >= decoded.size() || r >= reference.size())
                return best;
            score += double(decoded[d]) * double(reference[r]);
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// The largest level difference, in dB, between 100 ms windows of decoded stereo audio (from
// frame `decodedFrom`) and the reference (from `refFrom`), over `frames` frames.
double worstWindowDb(const std::vector<float>& decoded, int64_t decodedFrom, const std::vector<float>& reference,
    int64_t refFrom, int64_t frames)
{
    constexpr int64_t kWindow = 4410;
    double worst = 0.0;
    for (int64_t w = 0; w + kWindow <= frames; w += kWindow) {
        double ref = 0.0, dec = 0.0;
        for (int64_t k = 0; k < kWindow; ++k)
            for (int c = 0; c < 2; ++c) {
                const double r = reference[size_t(2 * (refFrom + w + k) + c)];
                const double d = decoded[size_t(2 * (decodedFrom + w + k) + c)];
                ref += r * r;
                dec += d * d;
            }
        worst = std::max(worst, std::fabs(10.0 * std::log10(dec / ref)));
    }
    return worst;
}

// Each deck's stretches in side files laid end to end, joined where a split cut them.
Stretches loggedStretches(const RecordingInfo& log, int deck)
{
    Stretches logged;
    for (const RecordingEvent& e : log.getRecordingEvents()) {
        if (e.song != deckSong(deck))
            continue;
        if (!logged.empty() && e.start - logged.back().second < 0.1)
            logged.back().second = std::max(logged.back().second, e.end);
        else
            logged.push_back({e.start, e.end});
    }
    std::sort(logged.begin(), logged.end());
    return logged;
}

// Ten minutes recorded as WAV split at 65536 KiB: four parts whose frames joined are the
// master's output sample for sample, and side files whose stretches are the decks' audible
// ones within 50 ms, each part's times counting from its own start.
TEST_F(BassRecordStreamTenMinutesWav, TenMinutesOfFourDecksSplitIntoPartsLoseNothing)
{
    Stretches heard[4];
    const QStringList parts = recordTenMinuteMix(*this, 0, 65536, heard);
    ASSERT_EQ(parts.size(), 4);
    std::lock_guard guard(reference.lock);
    size_t at = 0;
    dj::RecordingInfo whole;
    for (int i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].toStdString());
        const WavData wav = readFloatWav(parts[i]);
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.form, "RIFF");
        EXPECT_EQ(wav.channels, 2);
        ASSERT_LE(at + wav.samples.size(), reference.samples.size());
        const bool same = std::equal(wav.samples.begin(), wav.samples.end(), reference.samples.begin() + long(at));
        EXPECT_TRUE(same) << "part " << i << " differs from the master's output";
        at += wav.samples.size();
        const double seconds = double(wav.samples.size()) / 2.0 / et::kRate;

        // Its own side file counts from its start and is as long as its audio.
        dj::RecordingInfo own;
        ASSERT_TRUE(own.loadRecordingInfoFile(parts[i]));
        double first = 1e9;
        for (const dj::RecordingEvent& e : own.getRecordingEvents())
            first = std::min(first, e.start);
        std::cout << "part " << i << ": " << seconds << " s, side file " << own.loadedLength() << " s, first stretch at "
                  << first << " s (bound: within 0.05 s of the audio and of 0)\n";
        EXPECT_NEAR(own.loadedLength(), seconds, 0.05);
        EXPECT_NEAR(first, 0.0, 0.05);
        ASSERT_TRUE(whole.loadRecordingInfoFile(parts[i]));
    }
    EXPECT_EQ(at, reference.samples.size()) << "frames recorded, rendered";

    // All side files laid end to end: each deck's stretches, joined where a split cut them.
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(deckSong(d).toStdString());
        const Stretches logged = loggedStretches(whole, d);
        ASSERT_EQ(logged.size(), heard[d].size());
        double worst = 0.0;
        for (size_t k = 0; k < logged.size(); ++k)
            worst = std::max({worst, std::fabs(logged[k].first - heard[d][k].first),
                std::fabs(logged[k].second - heard[d][k].second)});
        std::cout << deckSong(d).toStdString() << ": " << logged.size() << " stretches, worst edge " << worst * 1000.0
                  << " ms off (bound 50 ms)\n";
        EXPECT_LT(worst, 0.05);
    }

    // The parts converted to Ogg Vorbis: one file beside part 1 that decodes to exactly the
    // frames recorded, at one offset from start to end and at the mix's level, with one side
    // file whose later parts' times follow the earlier parts' lengths.
    VorbisEncodeThread converter(parts, 5);
    QSignalSpy progress(&converter, &VorbisEncodeThread::encode_progress);
    QElapsedTimer converting;
    converting.start();
    converter.start();
    ASSERT_TRUE(converter.wait(240000));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last()[2].value<AudioEncodeData>().state, 2);
    const QString ogg = converter.getEncPath();
    const QStringList converted {ogg};
    EXPECT_EQ(QFileInfo(ogg).absolutePath(), QFileInfo(parts[0]).absolutePath());
    int channels = 0;
    const std::vector<float> decoded = decodedSamples(ogg, &channels);
    ASSERT_EQ(channels, 2);
    const int64_t total = int64_t(reference.samples.size() / 2);
    const int64_t frames = int64_t(decoded.size() / 2);
    std::cout << "ogg: converted in " << converting.elapsed() / 1000.0 << " s, decoded " << frames
              << " frames for " << total << " recorded (bound: equal)\n";
    EXPECT_EQ(frames, total);
    constexpr int64_t kLagRange = 1024;
    for (const int64_t from : {int64_t(et::kRate), total / 2, total - 3 * int64_t(et::kRate)}) {
        const int64_t lag = bestLag(decoded, reference.samples, from - kLagRange, from, 2 * kLagRange);
        EXPECT_EQ(lag - kLagRange, 0) << "offset at " << from;
    }
    const double level = worstWindowDb(decoded, 0, reference.samples, 0, std::min(frames, total));
    std::cout << "ogg: worst 100 ms window " << level << " dB from the mix (bound 0.5)\n";
    EXPECT_LT(level, 0.5);
    dj::RecordingInfo merged;
    ASSERT_TRUE(merged.loadRecordingInfoFile(ogg));
    EXPECT_NEAR(merged.loadedLength(), whole.loadedLength(), 1e-6);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(deckSong(d).toStdString());
        const Stretches fromOgg = loggedStretches(merged, d);
        const Stretches fromParts = loggedStretches(whole, d);
        ASSERT_EQ(fromOgg.size(), fromParts.size());
        for (size_t k = 0; k < fromOgg.size(); ++k) {
            EXPECT_NEAR(fromOgg[k].first, fromParts[k].first, 1e-3);
            EXPECT_NEAR(fromOgg[k].second, fromParts[k].second, 1e-3);
        }
    }
    removeParts(converted);
    removeParts(parts);
}

// Ten minutes recorded as MP3 at 320 kbit/s with one split: each decoded part is its share of
// the mix plus the codec's fixed delay and padding, at one offset from start to end, with
// every 100 ms at the mix's level.
TEST_F(BassRecordStreamTenMinutesMp3, TenMinutesAsMp3DecodeToTheMixAtOneOffset)
{
    constexpr int64_t kCodecFrame = 1152;
    Stretches heard[4];
    // The split counts the encoder's float input: about 380 s.
    const QStringList parts = recordTenMinuteMix(*this, 1, 131072, heard);
    ASSERT_EQ(parts.size(), 2);

    std::lock_guard guard(reference.lock);
    const int64_t total = int64_t(reference.samples.size() / 2);
    std::vector<float> decoded[2];
    for (int i = 0; i < 2; ++i) {
        int channels = 0;
        decoded[i] = decodedSamples(parts[i], &channels);
        ASSERT_EQ(channels, 2);
    }
    // The fixed delay, from the first part's start; the second part's start in the mix is
    // where its audio matches at that same delay.
    const int64_t delay = bestLag(decoded[0], reference.samples, 0, 0, 3 * kCodecFrame);
    ASSERT_GE(delay, 0);
    const int64_t length0 = int64_t(decoded[0].size() / 2);
    int64_t split = -1;
    double bestScore = -1e300;
    for (int64_t share = length0 - delay - 3 * kCodecFrame; share <= length0 - delay; ++share) {
        double score = 0.0;
        for (int64_t k = 0; k < 4096; ++k)
            score += double(decoded[1][size_t(2 * (delay + k))]) * double(reference.samples[size_t(2 * (share + k))]);
        if (score > bestScore) {
            bestScore = score;
            split = share;
        }
    }
    const int64_t starts[2] = {0, split};
    const int64_t shares[2] = {split, total - split};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(parts[i].toStdString());
        const int64_t frames = int64_t(decoded[i].size() / 2);
        const int64_t extra = frames - shares[i] - delay;
        std::cout << "part " << i << ": decoded " << frames << " frames for a share of " << shares[i] << ", delay "
                  << delay << ", padding " << extra << " (bound: delay + padding under " << 3 * kCodecFrame << ")\n";
        EXPECT_GE(extra, 0);
        EXPECT_LT(delay + extra, 3 * kCodecFrame);
        // The same offset at the start, the middle and the end.
        for (const int64_t at : {int64_t(et::kRate), shares[i] / 2, shares[i] - 3 * int64_t(et::kRate)}) {
            const int64_t lag = bestLag(decoded[i], reference.samples, at, starts[i] + at, 3 * kCodecFrame);
            EXPECT_EQ(lag, delay) << "at " << at;
        }
        // Every 100 ms at the mix's level.
        const double worst = worstWindowDb(decoded[i], delay, reference.samples, starts[i], shares[i]);
        std::cout << "part " << i << ": worst 100 ms window " << worst << " dB from the mix (bound 0.5)\n";
        EXPECT_LT(worst, 0.5);
    }
    removeParts(parts);
}

TEST_F(BassRecordStreamTest, NoMixerStartsNothing)
{
    recorder->SetMixer(nullptr);
    EXPECT_FALSE(recorder->encodeStart());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace

namespace {

// A file-size limit (the process's RLIMIT_FSIZE) stands for a full disk: writes past it fail
// with EFBIG, as they would with ENOSPC.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = m_before;
        limited.rlim_cur = rlim_t(bytes);
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { lift(); }
    void lift()
    {
        if (!m_ok)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        ::signal(SIGXFSZ, m_handler);
        m_ok = false;
    }
    bool ok() const { return m_ok; }

private:
    struct rlimit m_before {};
    sighandler_t m_handler = nullptr;
    bool m_ok = false;
};

TEST_F(BassRecordStreamTest, AFullDiskStopsWithErrorSevenAndLeavesAPlayableFile)
{
    struct Case
    {
        const char* name;
        uint32_t format;
        qint64 roomBytes; // what the file may still grow by: about half a second
    };
    const Case cases[] = {{"wav", 0, 176400}, {"mp3", 1, 20000}};
    settings_manager::instance()->set_property(SETTINGS_AUDIO, "record-bitrate", "320");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder = quvara::test::useRecordFolder(c.format, QStringLiteral("Full/") + c.name);
        errors.clear();
        properties.clear();
        ASSERT_TRUE(start());
        renderSeconds(1.0);
        const QString path = recorder->thread().getPath();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() > 0; }, 10000));
        QElapsedTimer sinceLimit;
        const qint64 limitBytes = QFileInfo(path).size() + c.roomBytes;
        {
            FileSizeLimit limit(limitBytes);
            ASSERT_TRUE(limit.ok());
            sinceLimit.start();
            while (errors.isEmpty() && sinceLimit.elapsed() < 20000) {
                renderSeconds(0.05);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
        // The encoder may hold more than the room already: the failure comes at most this late.
        const double audioSeconds = double(c.roomBytes) / (c.format == 0 ? et::kRate * 8.0 : 40000.0);
        std::cout << c.name << ": error 7 " << sinceLimit.elapsed() / 1000.0 << " s after the limit, the room held "
                  << audioSeconds << " s (bound: room + 1 s, + 2 s for a busy machine)\n";
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_EQ(errors.first(),
            "Recording Error: the recording file could not be written (disk full?). Recording stopped!");
        EXPECT_EQ(errors.size(), 1);
        EXPECT_LT(sinceLimit.elapsed() / 1000.0, audioSeconds + 1.0 + 2.0); // slack for a busy machine
        stop();
        finish();
        EXPECT_TRUE(has(AUDIO_PROPERTY_118));
        const QStringList left = files().filter(QRegularExpression("\\.(wav|mp3)$"));
        ASSERT_EQ(left.size(), 1) << files().join(", ").toStdString();
        EXPECT_FALSE(left[0].contains('#'));
        const QString kept = QDir(folder).filePath(left[0]);
        if (c.format == 0) {
            const WavData wav = readFloatWav(kept);
            ASSERT_TRUE(wav.ok) << "the header describes exactly the frames on disk";
            EXPECT_EQ(wav.samples.size() % 2, 0u);
            std::lock_guard guard(reference.lock);
            ASSERT_LE(wav.samples.size(), reference.samples.size());
            EXPECT_GT(wav.samples.size(), size_t(2 * et::kRate));
            EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), reference.samples.begin()));
        } else {
            // 320 kbit/s: the frames the bytes up to the limit hold.
            const int64_t held = limitBytes * 8 * et::kRate / 320000;
            const int64_t frames = decodedFrames(kept);
            std::cout << "mp3 decodes " << frames << " frames, the bytes up to the failure hold " << held
                      << " (bound: within one frame and the tag)\n";
            EXPECT_LT(std::abs(frames - held), 2 * 1152);
        }
    }
}

// Not a check of its own: the child program of the kill test below records until it is killed.
TEST_F(BassRecordStreamTest, ChildRecordsUntilKilled)
{
    const QByteArray task = qgetenv("QUVARA_RECORD_CHILD");
    if (task.isEmpty())
        GTEST_SKIP() << "runs only as the child of AKilledRecordingPlaysAsItLiesAndIsRepairedAtTheNextStart";
    const QList<QByteArray> parts = task.split('|');
    folder = QString::fromUtf8(parts.value(0));
    quvara::test::useRecordFolder(parts.value(1).toUInt());
    global_settings.record.update([&](cfg_record& r) { r.directory = folder; });
    settings_manager::instance()->set_property(SETTINGS_AUDIO, "record-bitrate", "320");
    ASSERT_TRUE(start());
    // At the pace of a sound card, for longer than the parent waits.
    QElapsedTimer clock;
    clock.start();
    int64_t rendered = 0;
    while (clock.elapsed() < 120000) {
        for (const int64_t due = clock.elapsed() * et::kRate / 1000; rendered < due; rendered += 1024)
            render(1, 1024);
        QThread::msleep(5);
    }
}

TEST(BassRecordStreamKilled, AKilledRecordingPlaysAsItLiesAndIsRepairedAtTheNextStart)
{
    struct Child
    {
        const char* name;
        uint32_t format;
        qint64 bytesForFiveSeconds;
        QString folder;
        std::unique_ptr<QProcess> process;
    };
    Child children[] = {{"wav", 0, 5 * et::kRate * 8, {}, {}}, {"mp3", 1, 5 * 40000, {}, {}}};
    const auto partIn = [](const QString& folder) {
        const QStringList names = QDir(folder).entryList({"My Mix - *"}, QDir::Files);
        for (const QString& name : names) {
            if (!name.endsWith(".xml"))
                return QDir(folder).filePath(name);
        }
        return QString();
    };
    for (Child& child : children) {
        child.folder = QDir(quvara::test::testHome()).filePath(QStringLiteral("Killed/") + child.name);
        ASSERT_TRUE(QDir().mkpath(child.folder));
        child.process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUVARA_RECORD_CHILD", child.folder + "|" + QString::number(child.format));
        child.process->setProcessEnvironment(env);
        child.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.process->start(QCoreApplication::applicationFilePath(),
            {"--gtest_filter=BassRecordStreamTest.ChildRecordsUntilKilled"});
        ASSERT_TRUE(child.process->waitForStarted(20000));
    }
    for (Child& child : children) {
        SCOPED_TRACE(child.name);
        const bool recorded = QTest::qWaitFor(
            [&] {
                const QString part = partIn(child.folder);
                return !part.isEmpty() && QFileInfo(part).size() > child.bytesForFiveSeconds;
            },
            60000);
        child.process->kill(); // SIGKILL
        child.process->waitForFinished(20000);
        ASSERT_TRUE(recorded);
    }
    for (Child& child : children) {
        SCOPED_TRACE(child.name);
        const QString left = partIn(child.folder);
        ASSERT_TRUE(left.contains('#')) << left.toStdString();
        if (child.format == 0) {
            const double asLeft = double(readFloatWav(left).samples.size()) / 2.0 / et::kRate;
            std::cout << "wav as left: " << asLeft << " s in its header (bound >= 3.5)\n";
            EXPECT_GE(asLeft, 3.5);
        }
        const QStringList recovered = recoverInterruptedRecordings(child.folder);
        ASSERT_EQ(recovered.size(), 1);
        EXPECT_FALSE(QFileInfo(recovered[0]).fileName().contains('#'));
        EXPECT_FALSE(QFile::exists(left));
        if (child.format == 0) {
            const WavData repaired = readFloatWav(recovered[0]);
            ASSERT_TRUE(repaired.ok) << "the repaired header covers the whole frames on disk";
            const double seconds = double(repaired.samples.size()) / 2.0 / et::kRate;
            const qint64 notCovered = QFileInfo(recovered[0]).size() - qint64(repaired.samples.size()) * 4;
            std::cout << "wav after repair: " << seconds << " s (bound >= 4.5), bytes outside the data "
                      << notCovered << " (header and a partial frame at most)\n";
            EXPECT_LT(notCovered, 128);
            EXPECT_GE(seconds, 4.5);
        } else {
            const double seconds = double(decodedFrames(recovered[0])) / et::kRate;
            std::cout << "mp3 as left: " << seconds << " s (bound >= 4)\n";
            EXPECT_GE(seconds, 4.0);
        }
    }
}

TEST(BassRecordThreadOptions, Mp3OptionsAndWavFlags)
{
    struct Mp3Case
    {
        const char* bitrate;
        const char* options;
    };
    const Mp3Case mp3[] = {
        {"", "--freeformat -b 128 -B 128 --add-id3v2"},
        {"320", "--freeformat -b 320 -B 320 --add-id3v2"},
        {"0", "--freeformat -V 0 --add-id3v2"},
        {"abc", "--freeformat -V 0 --add-id3v2"},
    };
    for (const Mp3Case& c : mp3) {
        SCOPED_TRACE(c.bitrate);
        EXPECT_EQ(BassRecordThread::mp3Options(c.bitrate), c.options);
    }
    EXPECT_EQ(BassRecordThread::wavFlags(std::numeric_limits<double>::infinity()), 0x2C0u);
    EXPECT_EQ(BassRecordThread::wavFlags(4194303.0 * 1024.0), 0x240u);
    EXPECT_EQ(BassRecordThread::wavFlags(665600.0 * 1024.0), 0x240u);
}

} // namespace
