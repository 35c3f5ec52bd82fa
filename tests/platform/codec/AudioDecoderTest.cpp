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

}  // namespace
}  // namespace quvara::codec
