#include "platform/codec/AudioDecoder.h"

#include "CodecFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>

namespace quvara::codec {
namespace {

using test::writeWavS16;

std::string tempPath(const QTemporaryDir& dir, const char* name) { return dir.filePath(name).toStdString(); }

// A stereo ramp whose samples are distinct integers, so every sample can be checked exactly.
std::vector<int16_t> ramp(int frames)
{
    std::vector<int16_t> out(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        out[size_t(2 * i)] = int16_t(i % 32768 - 16384);
        out[size_t(2 * i + 1)] = int16_t(-(i % 30000));
    }
    return out;
}

std::vector<float> readAll(AudioDecoder& decoder)
{
    const int channels = decoder.info().channels;
    std::vector<float> out;
    std::vector<float> block(size_t(4096 * channels));
    int64_t got;
    while ((got = decoder.read(block.data(), 4096)) > 0)
        out.insert(out.end(), block.begin(), block.begin() + got * channels);
    return out;
}

// The lag (in frames) at which `decoded` best matches `original` on channel 0.
int bestLag(const std::vector<float>& original, const std::vector<float>& decoded, int channels)
{
    const int64_t begin = 20000;
    const int64_t window = 8192;
    int best = 0;
    double bestScore = -1e300;
    for (int lag = -1200; lag <= 1200; ++lag) {
        double score = 0;
        for (int64_t i = begin; i < begin + window; ++i)
            score += double(original[size_t(i * channels)]) * decoded[size_t((i + lag) * channels)];
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

TEST(AudioDecoderTest, RampWavDecodesExactlyInBlocks)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "ramp.wav");
    const auto samples = ramp(10001);
    ASSERT_TRUE(writeWavS16(path, samples, 44100, 2));

    DecodeError error = DecodeError::Unknown;
    auto decoder = AudioDecoder::openFile(path, 0, 0, {SampleFormat::Float32, false, true}, &error);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(error, DecodeError::None);
    EXPECT_EQ(decoder->info().sampleRate, 44100);
    EXPECT_EQ(decoder->info().channels, 2);
    EXPECT_EQ(decoder->info().lengthFrames, 10001);
    EXPECT_EQ(decoder->bytesPerFrame(), 8);

    std::vector<float> block(4096 * 2);
    std::vector<float> all;
    for (int64_t expected : {4096, 4096, 1809, 0}) {
        const int64_t got = decoder->read(block.data(), 4096);
        ASSERT_EQ(got, expected);
        all.insert(all.end(), block.begin(), block.begin() + got * 2);
    }
    ASSERT_EQ(all.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(all[i], float(samples[i]) / 32768.0f) << "sample " << i;
    EXPECT_EQ(decoder->position(), 10001);
}

struct FormatCase
{
    const char* name;
    test::EncodeSpec spec;
    bool lossless;
};

const FormatCase kFormats[] = {
    {"seek.wav", {"wav", "pcm_s16le"}, true},
    {"seek.aiff", {"aiff", "pcm_s16be"}, true},
    {"seek.flac", {"flac", "flac"}, true},
    {"cbr.mp3", {"mp3", "libmp3lame", 128000}, false},
    {"vbr.mp3", {"mp3", "libmp3lame", 0, 2}, false},
    {"seek.ogg", {"ogg", "libvorbis", 128000}, false},
    {"seek.m4a", {"ipod", "aac", 128000}, false},
};

// Each format decodes gaplessly to the encoded length, in place, and reading after any seek
// gives exactly the samples of the linear decode, with and without the prescan.
TEST(AudioDecoderTest, SeeksAreSampleExactInEveryFormat)
{
    QTemporaryDir dir;
    constexpr int kRate = 44100;
    constexpr int64_t kFrames = 110250;
    const auto signal = test::chirp(kFrames, kRate);
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.name);
        const std::string path = tempPath(dir, format.name);
        ASSERT_TRUE(test::encodeFile(path, signal, kRate, 2, format.spec));

        DecodeError error = DecodeError::Unknown;
        auto linear = AudioDecoder::openFile(path, 0, 0, {SampleFormat::Float32, false, true}, &error);
        ASSERT_TRUE(linear) << int(error);
        const int64_t length = linear->info().lengthFrames;
        EXPECT_EQ(length, kFrames);
        const auto reference = readAll(*linear);
        ASSERT_EQ(int64_t(reference.size()), length * 2);
        if (format.lossless) {
            for (size_t i = 0; i < reference.size(); ++i)
                ASSERT_NEAR(reference[i], signal[i], 1.0 / 32000) << "sample " << i;
        } else {
            EXPECT_EQ(bestLag(signal, reference, 2), 0);
        }

        for (bool prescan : {true, false}) {
            SCOPED_TRACE(prescan ? "prescan" : "no prescan");
            auto decoder = AudioDecoder::openFile(path, 0, 0, {SampleFormat::Float32, false, prescan}, &error);
            ASSERT_TRUE(decoder);
            std::vector<float> block(1024 * 2);
            for (int64_t pos : {length / 2, int64_t(1), int64_t(4095), length - 1, int64_t(0), length}) {
                SCOPED_TRACE(pos);
                ASSERT_TRUE(decoder->seek(pos));
                EXPECT_EQ(decoder->position(), pos);
                const int64_t got = decoder->read(block.data(), 1024);
                ASSERT_EQ(got, std::min<int64_t>(1024, length - pos));
                for (int64_t i = 0; i < got * 2; ++i)
                    ASSERT_EQ(block[size_t(i)], reference[size_t(pos * 2 + i)]) << "sample " << i;
            }
            EXPECT_EQ(decoder->read(block.data(), 1024), 0);
            EXPECT_FALSE(decoder->seek(length + 1));
            EXPECT_FALSE(decoder->seek(-1));
        }
    }
}

}  // namespace
}  // namespace quvara::codec
