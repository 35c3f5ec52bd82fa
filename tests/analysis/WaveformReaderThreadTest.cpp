/*
 * Checks the reader at two levels. The row tests call computeFft and computeWaveform directly on
 * the test's own thread with made-up samples, so the expected texels can be worked out by hand; no
 * track is loaded there. The fixture tests hand the reader a path, let it work by itself and
 * follow it through textureUpdated, whose two arguments are the start and end of the window as
 * fractions of the track. Two of them then read window() or the images once a matching signal has
 * come.
 */
#include "analysis/WaveformReaderThread.h"

#include "support/AllocationCounter.h"
#include "support/TestHome.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A row is 2048 bytes: 512 columns of four bytes each. The upper envelope is the first
// little-endian pair of a texel, so row 0, column 100 is read from bytes 400 and 401.
unsigned short high(const unsigned char* image, int row, int column)
{
    const unsigned char* t = image + row * 2048 + column * 4;
    return static_cast<unsigned short>(t[0] | (t[1] << 8));
}

// The lower envelope is the second pair of the same texel. Full scale reaches 0 here and 65535 in
// high(), with silence next to the middle in both.
unsigned short low(const unsigned char* image, int row, int column)
{
    const unsigned char* t = image + row * 2048 + column * 4;
    return static_cast<unsigned short>(t[2] | (t[3] << 8));
}

BASS_CHANNELINFO monoInfo(DWORD rate = 44100)
{
    // One float channel makes a frame four bytes, which is the bytesPerFrame that both users of
    // this info pass along; the two have to change together.
    BASS_CHANNELINFO info {};
    info.freq = rate;
    info.chans = 1;
    info.flags = BASS_SAMPLE_FLOAT;
    return info;
}

struct RowRun
{
    // Both images start as zeros. Silence draws 32766, so an upper value that still reads 0
    // belongs to a column the row never wrote.
    std::vector<unsigned char> waveform = std::vector<unsigned char>(WaveformReaderThread::kImageBytes, 0);
    std::vector<unsigned char> bands = std::vector<unsigned char>(WaveformReaderThread::kImageBytes, 0);
};

// Runs one row as the first of a pass: the sums, queues and last sample start empty, so none of
// them carries over from an earlier call. S is the number of frames per column. The samples come
// by value, so the caller's vector stays as it was whatever happens to the buffer.
RowRun computeRow(WaveformReaderThread& reader, std::vector<float> samples, double S)
{
    RowRun out;
    const unsigned frames = unsigned(samples.size());
    const unsigned row = 0;
    const BASS_CHANNELINFO info = monoInfo();
    float last = 0.0f;
    int refresh = 0;
    bool refreshed = true;
    double sums[3] = {0, 0, 0};
    QQueue<double> queues[3];
    QQueue<unsigned short> minimums, maximums;
    const int bytesPerFrame = 4;
    reader.computeFft(frames, S, row, info, bytesPerFrame, samples.data(), sums, queues, out.bands.data());
    reader.computeWaveform(frames, S, out.waveform.data(), row, info, last, samples.data(), refresh, 0.0, 1.0,
        frames, refreshed, false, minimums, maximums);
    return out;
}

} // namespace

// With S = 10, 5120 frames fill exactly the 512 columns of a row.
TEST(WaveformRowTest, EnvelopeTexels)
{
    WaveformReaderThread reader(nullptr, 1, true);
    const double S = 10.0;
    const RowRun silence = computeRow(reader, std::vector<float>(5120, 0.0f), S);
    for (int c : {0, 1, 255, 511}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(high(silence.waveform.data(), 0, c), 32766);
        EXPECT_EQ(low(silence.waveform.data(), 0, c), 32766);
        const unsigned char* band = silence.bands.data() + c * 4;
        EXPECT_EQ((std::array<int, 4> {band[0], band[1], band[2], band[3]}), (std::array<int, 4> {255, 0, 0, 255}));
    }

    std::vector<float> square(5120);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 3) % 2 ? 1.0f : -1.0f;
    const RowRun full = computeRow(reader, square, S);
    // The sign flips every three frames, so any ten-frame column holds both -1 and 1 and has to
    // reach both ends of the range.
    EXPECT_EQ(high(full.waveform.data(), 0, 100), 65535);
    EXPECT_EQ(low(full.waveform.data(), 0, 100), 0);

    // A single peak fades over the next four columns.
    std::vector<float> peak(5120, 0.0f);
    peak[105] = 1.0f; // inside column 10
    const RowRun faded = computeRow(reader, peak, S);
    EXPECT_EQ(high(faded.waveform.data(), 0, 10), 65535);
    // Each of the four columns is one fifth middle and four fifths peak: 32767 / 5 + 4 * 65535 / 5
    // = 6553 + 52428 = 58981. Column 15 is back at silence.
    for (int c = 11; c <= 14; ++c)
        EXPECT_EQ(high(faded.waveform.data(), 0, c), 32767 / 5 + 4 * 65535 / 5) << c;
    EXPECT_EQ(high(faded.waveform.data(), 0, 15), 32766);

    // A short row writes ceil(N / S) columns and leaves the rest alone.
    const RowRun partial = computeRow(reader, std::vector<float>(95, 0.0f), S);
    // 95 frames at 10 per column are 9.5 columns, rounded up to 10: columns 0 to 9 are written and
    // column 10 keeps its zero.
    EXPECT_EQ(high(partial.waveform.data(), 0, 9), 32766);
    EXPECT_EQ(high(partial.waveform.data(), 0, 10), 0);
}

TEST(WaveformRowTest, BandsAreAFiveColumnMovingMean)
{
    WaveformReaderThread reader(nullptr, 1, true);
    // One column per transform; the first column holds a full-scale tone of the middle band.
    std::vector<float> samples(1024 * 8, 0.0f);
    // Ten whole cycles in 1024 frames are about 431 Hz at 44100 Hz. The other seven columns stay
    // silent.
    for (int i = 0; i < 1024; ++i)
        samples[size_t(i)] = float(1.01 * std::sin(2.0 * std::numbers::pi * 10.0 * i / 1024.0));
    const RowRun run = computeRow(reader, samples, 1024.0);
    // The mean covers the columns seen so far, at most five: 255 / 2 = 127, 255 / 3 = 85, down to
    // 255 / 5 = 51. At column 5 the tone has dropped out and the value is 0.
    const int expected[] = {255, 127, 85, 63, 51, 0};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(run.bands[size_t(c) * 4 + 1], expected[c]) << c;
    // A row of at most 1024 frames has no transform: "no band" everywhere.
    const RowRun tiny = computeRow(reader, std::vector<float>(1024, 0.5f), 10.0);
    EXPECT_EQ(tiny.bands[0], 255);
    EXPECT_EQ(tiny.bands[3], 255);
}

// After a pass's first row, the rows that follow allocate nothing: the column queues keep
// their room and the images and work buffers are the reader's own.
TEST(WaveformRowTest, RowsAfterTheFirstAllocateNothing)
{
    WaveformReaderThread reader(nullptr, 0, true);
    const double S = WaveformReaderThread::kDefaultZoom * 44100.0;
    const unsigned frames = unsigned(WaveformReaderThread::kImageSide * S);
    std::vector<float> samples(frames);
    // The last factor gives blocks of 900 frames with peaks near 0, 0.5 and 1, so the envelope
    // changes along the row.
    for (unsigned i = 0; i < frames; ++i)
        samples[i] = 0.5f * std::sin(float(i) * 0.05f) * float((i / 900) % 3);
    RowRun out;
    const BASS_CHANNELINFO info = monoInfo();
    float last = 0.0f;
    int refresh = 0;
    bool refreshed = false;
    double sums[3] = {0, 0, 0};
    QQueue<double> queues[3];
    QQueue<unsigned short> minimums, maximums;
    const int bytesPerFrame = 4;
    // All eight rows share the sums, queues and images declared above, as the rows of one pass do.
    // Queues created anew for each row would have to allocate again and spoil the count.
    const auto row = [&](unsigned r) {
        reader.computeFft(frames, S, r, info, bytesPerFrame, samples.data(), sums, queues, out.bands.data());
        reader.computeWaveform(frames, S, out.waveform.data(), r, info, last, samples.data(), refresh, 0.0, 1.0,
            (unsigned long long)frames * 8, refreshed, true, minimums, maximums);
    };
    // Row 0 runs before the counter exists, because it is the row in which the queues grow.
    row(0);
    quvara::test::AllocationCounter counter;
    for (unsigned r = 1; r < 8; ++r)
        row(r);
    EXPECT_EQ(counter.count(), 0);
}

// Positive values outside the range are clamped to its nearer end, while zero, negative values and
// NaN are ignored and leave the zoom as it was.
TEST(WaveformRowTest, ZoomIsKeptWithinTheWorkBuffers)
{
    WaveformReaderThread reader(nullptr, 1, true);
    EXPECT_EQ(reader.getPixelValueInSeconds(), WaveformReaderThread::kDefaultZoom);
    reader.setZoomLevel(0.05);
    EXPECT_EQ(reader.getPixelValueInSeconds(), WaveformReaderThread::kMaxZoom);
    // The zoom stands at kMaxZoom here, so a bad value that was clamped to the minimum would show.
    for (double bad : {0.0, -1.0, std::nan("")}) {
        reader.setZoomLevel(bad);
        EXPECT_EQ(reader.getPixelValueInSeconds(), WaveformReaderThread::kMaxZoom);
    }
    reader.setZoomLevel(1e-9);
    EXPECT_EQ(reader.getPixelValueInSeconds(), WaveformReaderThread::kMinZoom);
    // Without stems the stem images are the zeroed buffers.
    const unsigned char* stem = reader.getStemsData(dj::STEM_BASS);
    EXPECT_EQ(std::count(stem, stem + WaveformReaderThread::kImageBytes, 0), WaveformReaderThread::kImageBytes);
    EXPECT_NE(stem, reader.getStemsData(dj::StemOutputType(7)));
}

class WaveformReaderTest : public ::testing::Test
{
protected:
    QString track(const QString& name, double seconds)
    {
        const QString path = QDir(quvara::test::testHome()).filePath(name);
        EXPECT_TRUE(quvara::test::writeSine(path, 220.0, seconds, 0.5, {44100, 2, quvara::test::WavFormat::Pcm16}));
        return path;
    }
    // tick runs between waits, as a playing deck's position updates would.
    static bool waitFor(QSignalSpy& spy, const std::function<bool(double, double)>& match,
        const std::function<void()>& tick = {}, int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        // Starts at the spy's first entry, so signals from before the call can match too; match
        // has to rule out older windows itself. Within one call each entry is tested once.
        int seen = 0;
        while (timer.elapsed() < ms) {
            for (; seen < spy.size(); ++seen)
                if (match(spy.at(seen).at(0).toDouble(), spy.at(seen).at(1).toDouble()))
                    return true;
            if (tick)
                tick();
            // Returns at the next signal or after 100 ms, so tick runs again even when nothing
            // arrives.
            spy.wait(100);
        }
        return false;
    }
};

TEST_F(WaveformReaderTest, ShortTrackHasOneWindowAndUnloadClears)
{
    const QString path = track("short.wav", 30.0);
    WaveformReaderThread reader(nullptr, 1, true);
    QSignalSpy spy(&reader, &WaveformReaderThread::textureUpdated);
    reader.loadTrack(path, true);
    reader.setPosition(0.3);
    // An end beyond 1.0 means that the window is longer than the track.
    ASSERT_TRUE(waitFor(spy, [](double start, double end) { return start == 0.0 && end > 1.0; }));
    std::printf("window of a 30 s track: %.3f .. %.3f\n", reader.window().first, reader.window().second);
    bool drawn = false;
    // Silence would give 32766 here, so a value above the middle shows that the sine was drawn.
    reader.withImages([&](const unsigned char* waveform, const unsigned char*) { drawn = high(waveform, 0, 100) > 32767; });
    EXPECT_TRUE(drawn);

    reader.unloadTrack();
    // This wait looks through the earlier signals again. The loaded window ended past 1.0, so an
    // end of exactly 1.0 tells the cleared state from it.
    ASSERT_TRUE(waitFor(spy, [](double start, double end) { return start == 0.0 && end == 1.0; }));
    reader.withImages([](const unsigned char* waveform, const unsigned char* bands) {
        EXPECT_EQ(std::count(waveform, waveform + WaveformReaderThread::kImageBytes, 0), WaveformReaderThread::kImageBytes);
        EXPECT_EQ(std::count(bands, bands + WaveformReaderThread::kImageBytes, 0), WaveformReaderThread::kImageBytes);
    });
}

TEST_F(WaveformReaderTest, WindowJumpsToPutThePositionAtTwentyPercent)
{
    const QString path = track("long.wav", 60.0);
    WaveformReaderThread reader(nullptr, 1, true);
    reader.setZoomLevel(WaveformReaderThread::kMinZoom); // a window of about 17 s
    QSignalSpy spy(&reader, &WaveformReaderThread::textureUpdated);
    reader.loadTrack(path, true);
    ASSERT_TRUE(waitFor(spy, [](double start, double) { return start == 0.0; }));
    const auto [start, end] = reader.window();
    // The window has to end before the track does, or it would have nowhere to move.
    ASSERT_LT(end, 1.0);
    // A playing deck sends its position continuously.
    const double p = start + 0.95 * (end - start);
    // A window of 17 s in 60 s is about 0.283 wide, which puts p near 0.269. The new start should
    // then be near 0.213, a fifth of the width before p.
    ASSERT_TRUE(waitFor(spy, [&](double s, double) { return s > start; }, [&] { reader.setPosition(p); }));
    const auto [newStart, newEnd] = reader.window();
    const double at = (p - newStart) / (newEnd - newStart);
    std::printf("position at %.4f of the new window (expected 0.2)\n", at);
    EXPECT_NEAR(at, 0.2, 0.001);
}

TEST_F(WaveformReaderTest, UnreadableTrackIsLoggedOnce)
{
    // The message handler is a plain function pointer, so its lambda cannot capture and the list
    // has to be static. Being static it outlives the test, hence the clear before use.
    static QStringList critical;
    critical.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg)
            critical << text;
    });
    const QString path = QDir(quvara::test::testHome()).filePath("missing.mp3");
    {
        WaveformReaderThread reader(nullptr, 1, true);
        QSignalSpy spy(&reader, &WaveformReaderThread::textureUpdated);
        reader.loadTrack(path, true);
        for (int i = 0; i < 20 && critical.isEmpty(); ++i)
            QThread::msleep(50);
        // Positions sent after the failure must neither log it again nor announce a texture.
        for (int i = 0; i < 5; ++i) {
            reader.setPosition(i * 0.1);
            QThread::msleep(20);
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(spy.isEmpty());
    }
    // The reader is destroyed at the end of the block above, before the old handler returns, so
    // whatever it logs up to its end is still counted.
    qInstallMessageHandler(previous);
    ASSERT_EQ(critical.size(), 1);
    EXPECT_EQ(critical[0], QString("could not decode trackwaveform \"%1\"").arg(path));
}

TEST_F(WaveformReaderTest, DeletingInTheMiddleOfAPassReturnsWithinARow)
{
    const QString path = track("delete.wav", 120.0);
    // On the heap, so that the destructor can be timed by itself.
    auto* reader = new WaveformReaderThread(nullptr, 1, true);
    QSignalSpy spy(reader, &WaveformReaderThread::textureUpdated);
    reader->setZoomLevel(WaveformReaderThread::kMinZoom);
    reader->loadTrack(path, true);
    // The first texture shows that the track is being read before the zoom change asks for the
    // long pass.
    ASSERT_TRUE(spy.wait(20000));
    reader->setZoomLevel(WaveformReaderThread::kMaxZoom); // a pass of many long rows
    // Gives the reader time to get into the new pass; deleting it while idle would prove nothing.
    QThread::msleep(20);
    QElapsedTimer timer;
    timer.start();
    delete reader;
    // A row takes 0.2-0.7 s here and the whole pass more than 30 s: the bound leaves a busy
    // machine room for a slow row and still fails a deletion that waits for the pass.
    std::printf("reader deleted in %lld ms (bound < 10000)\n", timer.elapsed());
    EXPECT_LT(timer.elapsed(), 10000);
}
