#include "analysis/OverviewWaveform.h"

#include "support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using namespace dj::audio;

namespace {

QList<unsigned char> blobOf(std::initializer_list<std::pair<int, std::array<unsigned char, 8>>> columns,
    std::array<unsigned char, 8> rest)
{
    QList<unsigned char> blob(8192, 0);
    for (int c = 0; c < 1024; ++c) {
        std::array<unsigned char, 8> v = rest;
        for (const auto& [column, value] : columns)
            if (column == c)
                v = value;
        for (int k = 0; k < 4; ++k) {
            blob[4 * c + k] = v[size_t(k)];
            blob[4096 + 4 * c + k] = v[size_t(4 + k)];
        }
    }
    return blob;
}

// Amplitude 32767/32767 (a silent column) in the colour quad given.
std::array<unsigned char, 8> silentColumn(unsigned char q0, unsigned char q1, unsigned char q2, unsigned char q3)
{
    return {0xFF, 0x7F, 0xFF, 0x7F, q0, q1, q2, q3};
}

} // namespace

TEST(OverviewWaveformTest, SilenceAndFullScaleColumns)
{
    std::vector<unsigned char> blob(8192, 0);
    const int64_t frames = 1024 * 100;
    OverviewWaveform overview(blob.data(), frames, 44100, 2);
    EXPECT_EQ(overview.framesPerColumn(), 101);
    std::vector<float> block(4096 * 2, 0.0f);
    for (int64_t done = 0; done < frames; done += 4096)
        overview.process(block.data(), int(std::min<int64_t>(4096, frames - done)));
    EXPECT_EQ(blob[0] | (blob[1] << 8), 32767);
    EXPECT_EQ(blob[2] | (blob[3] << 8), 32767);
    EXPECT_EQ(blob[4096], 255);
    EXPECT_EQ(blob[4096 + 1], 0);
    EXPECT_EQ(blob[4096 + 3], 255);
    // The column holding the end of the track is never written.
    const int lastColumn = int(frames / 101);
    EXPECT_EQ(blob[4 * lastColumn], 0);

    // A full-scale square wave spans the whole range.
    std::vector<unsigned char> square(8192, 0);
    OverviewWaveform loud(square.data(), frames, 44100, 1);
    std::vector<float> wave(4096);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = (i / 50) % 2 ? 1.0f : -1.0f;
    loud.process(wave.data(), 4096);
    EXPECT_EQ(square[4] | (square[5] << 8), 65535);
    EXPECT_EQ(square[6] | (square[7] << 8), 0);
    // Low tone: the low band leads the colour.
    EXPECT_GT(square[4096 + 3], 0);
}

// Each column holds the extremes of its own frames and the frame before them, wherever in
// the column they lie (at its edges, in the middle, in the few frames after the last whole
// run of eight), as one pass over them in order finds them.
TEST(OverviewWaveformTest, ColumnsHoldTheExtremesOfTheirFrames)
{
    const int64_t frames = 1024 * 101;
    std::vector<unsigned char> blob(8192, 0);
    OverviewWaveform overview(blob.data(), frames, 44100, 1);
    const int width = overview.framesPerColumn();
    // Every column the track fills to its end.
    const int columns = int(frames / width);
    std::vector<float> signal(static_cast<size_t>(frames));
    unsigned seed = 12345;
    for (int64_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        signal[size_t(i)] = (float(seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
    }
    for (int c = 0; c < columns; ++c) {
        // A peak and a trough per column, at places that move through every lane and the tail.
        signal[size_t(c * width + (c * 7) % width)] = 0.3f + 0.0006f * float(c);
        signal[size_t(c * width + (c * 13 + 5) % width)] = -0.3f - 0.0006f * float(c);
    }
    for (int64_t done = 0; done < frames; done += 4096)
        overview.process(signal.data() + done, int(std::min<int64_t>(4096, frames - done)));
    const auto stored = [](float v) { return int(uint16_t(std::clamp(v + 1.0f, 0.0f, 2.0f) * 65535.0f * 0.5f)); };
    for (int c = 0; c < columns; ++c) {
        float low = c == 0 ? 0.0f : signal[size_t(c * width - 1)];
        float high = low;
        for (int i = c * width; i < (c + 1) * width; ++i) {
            low = std::min(low, signal[size_t(i)]);
            high = std::max(high, signal[size_t(i)]);
        }
        SCOPED_TRACE(c);
        ASSERT_EQ(blob[size_t(4 * c)] | (blob[size_t(4 * c + 1)] << 8), stored(high));
        ASSERT_EQ(blob[size_t(4 * c + 2)] | (blob[size_t(4 * c + 3)] << 8), stored(low));
    }
}

namespace {

std::array<int, 3> rgb(const QColor& c)
{
    return {c.red(), c.green(), c.blue()};
}

} // namespace

TEST(OverviewWaveformTest, ImageColoursAndSizes)
{
    QMatrix4x4 identity;
    const int middle = int(80 * 32767.0 / 65535.0);
    struct Case
    {
        std::array<unsigned char, 4> quad;
        std::array<int, 3> colour;
    };
    // Uniform blobs of full-height lines, so that the blur only spreads a line over its own
    // colour.
    const Case cases[] = {{{100, 50, 25, 100}, {255, 127, 63}}, {{0, 0, 200, 200}, {0, 0, 255}},
        {{255, 0, 0, 255}, {255, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour[1]);
        const auto blob = blobOf({}, {0xFF, 0xFF, 0, 0, c.quad[0], c.quad[1], c.quad[2], c.quad[3]});
        const QImage image = getWaveformImageFromData(blob, 80, identity, 1, false);
        ASSERT_EQ(image.size(), QSize(1024, 80));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb(image.pixelColor(500, middle))[size_t(k)], c.colour[size_t(k)], 1.0) << k;
        // A silent column is a line at half height on black.
        const QImage silent = getWaveformImageFromData(
            blobOf({}, silentColumn(c.quad[0], c.quad[1], c.quad[2], c.quad[3])), 80, identity, 1, false);
        EXPECT_GT(silent.pixelColor(500, middle).red() + silent.pixelColor(500, middle).blue(), 0);
        EXPECT_EQ(rgb(silent.pixelColor(500, 5)), (std::array<int, 3> {0, 0, 0}));
    }

    // Scale 2 doubles the width; the background flag only changes the fill.
    const auto blue = getWaveformImageFromData(blobOf({}, silentColumn(0, 0, 200, 200)), 40, identity, 2, true);
    EXPECT_EQ(blue.size(), QSize(2048, 40));
    EXPECT_EQ(rgb(blue.pixelColor(1000, 2)), (std::array<int, 3> {255, 255, 255}));
    const QColor onWhite = blue.pixelColor(1000, int(40 * 32767.0 / 65535.0));
    EXPECT_GT(onWhite.blue(), onWhite.red());

    // The colour matrix's first row colours a silent track.
    QMatrix4x4 swap(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const QImage green = getWaveformImageFromData(blobOf({}, silentColumn(255, 0, 0, 255)), 40, swap, 1, false);
    const QColor g = green.pixelColor(300, int(40 * 32767.0 / 65535.0));
    EXPECT_GT(g.green(), 0);
    EXPECT_EQ(g.red(), 0);
}

TEST(OverviewWaveformTest, DamagedBlobsDrawNothing)
{
    QMatrix4x4 identity;
    EXPECT_TRUE(getWaveformImageFromData({}, 80, identity, 1, false).isNull());
    EXPECT_TRUE(getWaveformImageFromData(QList<unsigned char>(8191, 0x7F), 80, identity, 1, false).isNull());
    EXPECT_TRUE(getWaveformImageFromData(QList<unsigned char>(16384, 0x7F), 80, identity, 1, false).isNull());
    // Columns never written (all zero) are not drawn.
    const QImage blank = getWaveformImageFromData(QList<unsigned char>(8192, 0), 50, identity, 1, false);
    ASSERT_FALSE(blank.isNull());
    for (int x = 0; x < blank.width(); x += 97)
        for (int y = 0; y < blank.height(); ++y)
            ASSERT_EQ(rgb(blank.pixelColor(x, y)), (std::array<int, 3> {0, 0, 0}));
}

TEST(OverviewWaveformTest, DrawsOnAWorkerThread)
{
    QMatrix4x4 identity;
    const auto blob = blobOf({}, silentColumn(255, 0, 0, 255));
    QImage image;
    std::thread([&] { image = getWaveformImageFromData(blob, 60, identity, 1, false); }).join();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1024, 60));
    const QColor c = image.pixelColor(512, int(60 * 32767.0 / 65535.0));
    EXPECT_GT(c.red(), 100);
    EXPECT_EQ(c.green(), 0);
    image.save(QDir(quvara::test::testHome()).filePath("overview.png"));
}
