// The reader's stem images, fed by a scripted separation whose progress the test moves.
#include "analysis/WaveformReaderThread.h"

#include "support/TestHome.h"
#include "support/WavFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {

constexpr int kRate = 44100;

// Stem k is a 220 Hz sine of amplitude 0.2 × (k + 1), separated up to `available` frames.
class ScriptedStems final : public WaveformReaderThread::StemAudio
{
public:
    std::atomic<qint64> available {0};
    std::atomic<int> reads {0};
    std::atomic<qint64> lowestAsked {INT64_MAX};
    // When set, the separation gets this far just after stem 0 was read short once.
    std::atomic<qint64> raiseTo {-1};

    qint64 read(float (*destination)[2], qint64 frame, qint64 count, int stem) override
    {
        ++reads;
        qint64 low = lowestAsked.load();
        while (frame < low && !lowestAsked.compare_exchange_weak(low, frame)) { }
        const qint64 n = std::clamp<qint64>(available.load() - frame, 0, count);
        if (stem == 0 && n < count && raiseTo >= 0)
            available = raiseTo.exchange(-1);
        for (qint64 i = 0; i < n; ++i) {
            const float v
                = 0.2f * float(stem + 1) * float(std::sin(2.0 * std::numbers::pi * 220.0 * double(frame + i) / kRate));
            destination[i][0] = destination[i][1] = v;
        }
        return n;
    }
    qint64 separatedFrames() const override { return available; }
};

unsigned short high(const unsigned char* image, int row, int column)
{
    const unsigned char* t = image + row * 2048 + column * 4;
    return static_cast<unsigned short>(t[0] | (t[1] << 8));
}

class WaveformReaderStemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_stems = std::make_shared<ScriptedStems>();
        WaveformReaderThread::setStemsSource([this](int deckIndex) {
            ++m_queries;
            m_lastDeck = deckIndex;
            return WaveformReaderThread::DeckStems {m_stems, m_active};
        });
    }
    void TearDown() override { WaveformReaderThread::setStemsSource({}); }

    QString track(double seconds)
    {
        const QString path = QDir(quvara::test::testHome()).filePath("stems.wav");
        EXPECT_TRUE(quvara::test::writeSine(path, 220.0, seconds, 0.5, {kRate, 2, quvara::test::WavFormat::Pcm16}));
        return path;
    }
    static bool waitUntil(const std::function<bool()>& done, int ms = 120000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        return done();
    }
    static int64_t rowFrames() { return int64_t(512 * (kRate * WaveformReaderThread::kDefaultZoom)); }

    std::shared_ptr<ScriptedStems> m_stems;
    QList<int> m_active {0};
    std::atomic<int> m_queries {0};
    std::atomic<int> m_lastDeck {-1};
};

TEST_F(WaveformReaderStemsTest, RowsFollowTheSeparationAndResumeWhereTheyStopped)
{
    const double seconds = 30.0;
    const QString path = track(seconds);
    WaveformReaderThread reader(nullptr, 2, false);
    QSignalSpy spy(&reader, &WaveformReaderThread::textureUpdated);
    reader.loadTrack(path, true);
    reader.updateStems(true);
    ASSERT_TRUE(waitUntil([&] { return !spy.isEmpty() && m_stems->reads > 0; }));
    EXPECT_EQ(m_lastDeck, 2);
    EXPECT_EQ(reader.completedStemRows(), 0);

    // Five rows and a part of the sixth are separated.
    m_stems->available = 5 * rowFrames() + 1000;
    m_stems->lowestAsked = INT64_MAX;
    reader.updateStems(true); // as the display does on every progress report
    ASSERT_TRUE(waitUntil([&] { return reader.completedStemRows() == 5; }));
    std::printf("rows after 5.02 rows separated: %d\n", reader.completedStemRows());
    EXPECT_EQ(m_stems->lowestAsked, 0);
    // What a drawing takes is whole up to the end of row 5, not into the part-row after it.
    EXPECT_EQ(reader.stemsTakenTo(), -1.0) << "nothing was taken yet";
    reader.withAllImages([](const WaveformReaderThread::Images&) {});
    const auto [start, end] = reader.window();
    EXPECT_DOUBLE_EQ(reader.stemsTakenTo(), start + (end - start) * 5 / 512);
    // Woken again without progress: nothing is read again. Reads the last progress started
    // may still be landing on a busy machine: counted once they have stopped.
    for (int i = 0, last = -1, quiet = 0; i < 100 && quiet < 3; ++i, QThread::msleep(100)) {
        const int now = m_stems->reads;
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
    const int reads = m_stems->reads;
    reader.updateStems(true);
    reader.setPosition(0.01);
    QThread::msleep(300);
    EXPECT_EQ(m_stems->reads, reads);

    // The rest: the rows resume at row 5 and end with the track.
    m_stems->available = int64_t(seconds * kRate);
    m_stems->lowestAsked = INT64_MAX;
    reader.updateStems(true);
    const int lastRow = int((int64_t(seconds * kRate) + rowFrames() - 1) / rowFrames());
    ASSERT_TRUE(waitUntil([&] { return reader.completedStemRows() == lastRow; }));
    std::printf("rows of a %.0f s track: %d (expected %d); resumed at frame %lld\n", seconds,
        reader.completedStemRows(), lastRow, (long long)m_stems->lowestAsked.load());
    EXPECT_EQ(m_stems->lowestAsked, 5 * rowFrames());

    reader.withAllImages([&](const WaveformReaderThread::Images& images) {
        for (int row : {0, 4, 5, lastRow - 2}) {
            SCOPED_TRACE(row);
            // Louder stems draw higher envelopes; every stem row is computed.
            const unsigned short voice = high(images.stemWaveforms[0], row, 200);
            const unsigned short drums = high(images.stemWaveforms[3], row, 200);
            EXPECT_GT(voice, 32767 + 0.15 * 32767);
            EXPECT_GT(drums - 32767, 2.5 * (voice - 32767));
            EXPECT_NE(images.stemBands[1][row * 2048 + 200 * 4 + 3], 0);
        }
        EXPECT_EQ(high(images.stemWaveforms[0], lastRow + 1, 0), 0); // past the track
    });
}

// The separation moves on between two stems of a row: the row is read again once the stem
// that fell short is there, not left without it.
TEST_F(WaveformReaderStemsTest, ARowIsDoneOnlyWhenEveryStemOfItWasSeparated)
{
    const double seconds = 30.0;
    const QString path = track(seconds);
    WaveformReaderThread reader(nullptr, 2, false);
    m_stems->available = 2 * rowFrames();
    m_stems->raiseTo = int64_t(seconds * kRate);
    reader.loadTrack(path, true);
    const int lastRow = int((int64_t(seconds * kRate) + rowFrames() - 1) / rowFrames());
    ASSERT_TRUE(waitUntil([&] {
        reader.updateStems(true);
        return reader.completedStemRows() == lastRow;
    }));
    EXPECT_EQ(m_stems->raiseTo, -1);
    reader.withAllImages([&](const WaveformReaderThread::Images& images) {
        for (int row = 0; row < lastRow - 1; ++row)
            EXPECT_GT(high(images.stemWaveforms[0], row, 200), 32767 + 0.15 * 32767) << "row " << row;
    });
}

TEST_F(WaveformReaderStemsTest, StemRowsLineUpWithAMovedWindow)
{
    const double seconds = 60.0;
    const QString path = track(seconds);
    m_stems->available = int64_t(seconds * kRate);
    WaveformReaderThread reader(nullptr, 0, false);
    reader.setZoomLevel(WaveformReaderThread::kMinZoom); // a window of about 17 s
    QSignalSpy spy(&reader, &WaveformReaderThread::textureUpdated);
    reader.loadTrack(path, true);
    reader.updateStems(true);
    ASSERT_TRUE(waitUntil([&] { return reader.completedStemRows() == 512 && reader.window().first == 0.0; }));
    const auto [start, end] = reader.window();
    m_stems->lowestAsked = INT64_MAX;
    // A playing deck near the window's end: the window moves and the stems follow it.
    const double p = start + 0.95 * (end - start);
    ASSERT_TRUE(waitUntil([&] {
        reader.setPosition(p);
        return reader.window().first > start && reader.completedStemRows() > 0;
    }));
    const int64_t windowFrame = int64_t(reader.window().first * seconds * kRate);
    std::printf("moved window starts at frame %lld, stems read from %lld\n", (long long)windowFrame,
        (long long)m_stems->lowestAsked.load());
    EXPECT_NEAR(double(m_stems->lowestAsked.load()), double(windowFrame), 1.0);
}

TEST_F(WaveformReaderStemsTest, NoStemModeWithoutMutedStemsOrForANoStemsReader)
{
    struct Case
    {
        const char* name;
        bool noStems;
        QList<int> active;
        int expectedQueries; // -1: some
    };
    const Case cases[] = {
        {"no-stems reader", true, {0}, 0},
        {"all four stems active", false, {0, 1, 2, 3}, -1},
    };
    const QString path = track(10.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_active = c.active;
        m_queries = 0;
        m_stems->reads = 0;
        m_stems->available = 10 * kRate;
        WaveformReaderThread reader(nullptr, 0, c.noStems);
        QSignalSpy spy(&reader, &WaveformReaderThread::textureUpdated);
        reader.loadTrack(path, true);
        reader.updateStems(true);
        ASSERT_TRUE(waitUntil([&] { return !spy.isEmpty(); }));
        reader.setZoomLevel(WaveformReaderThread::kDefaultZoom * 2);
        reader.updateStems(false);
        reader.updateStems(true);
        QThread::msleep(200);
        ASSERT_TRUE(waitUntil([&] { return reader.window().first >= 0.0; }));
        if (c.expectedQueries >= 0)
            EXPECT_EQ(m_queries, c.expectedQueries);
        else
            EXPECT_GT(m_queries, 0);
        EXPECT_EQ(m_stems->reads, 0);
        EXPECT_EQ(reader.completedStemRows(), 0);
    }
}

} // namespace
