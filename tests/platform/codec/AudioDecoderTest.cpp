#include "platform/codec/AudioDecoder.h"

#include "CodecFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QDir>
#include <QFile>

#include <fstream>
#include <iterator>
#include <random>

namespace quvara::codec {
namespace {

using test::readAll;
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
    bool gapless = true;  // the container states the encoder delay and padding
    bool coarse = false;  // timestamps in milliseconds: exact only with the prescan
};

const FormatCase kFormats[] = {
    {"seek.wav", {"wav", "pcm_s16le"}, true},
    {"seek.aiff", {"aiff", "pcm_s16be"}, true},
    {"seek.flac", {"flac", "flac"}, true},
    {"cbr.mp3", {"mp3", "libmp3lame", 128000}, false},
    {"vbr.mp3", {"mp3", "libmp3lame", 0, 2}, false},
    {"seek.ogg", {"ogg", "libvorbis", 128000}, false},
    {"seek.m4a", {"ipod", "aac", 128000}, false},
    {"alac.m4a", {"ipod", "alac"}, true},
    {"seek.aac", {"adts", "aac", 128000}, false, false},
    {"seek.mka", {"matroska", "libvorbis", 128000}, false, false, true},
    {"seek.wma", {"asf", "wmav2", 128000}, false, false, true},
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
        EXPECT_TRUE(AudioDecoder::looksLikeMedia(path));

        DecodeError error = DecodeError::Unknown;
        auto linear = AudioDecoder::openFile(path, 0, 0, {SampleFormat::Float32, false, true}, &error);
        ASSERT_TRUE(linear) << int(error);
        const int64_t length = linear->info().lengthFrames;
        if (format.gapless) {
            EXPECT_EQ(length, kFrames);
        }
        const auto reference = readAll(*linear);
        ASSERT_EQ(int64_t(reference.size()), length * 2);
        if (!format.gapless) {
            // Delay and padding stay in (or, where the decoder flags warm-up frames, its
            // warm-up goes): the length is the decoder's, not the input's.
        } else if (format.lossless) {
            for (size_t i = 0; i < reference.size(); ++i)
                ASSERT_NEAR(reference[i], signal[i], 1.0 / 32000) << "sample " << i;
        } else {
            EXPECT_EQ(bestLag(signal, reference, 2), 0);
        }

        for (bool prescan : {true, false}) {
            SCOPED_TRACE(prescan ? "prescan" : "no prescan");
            if (format.coarse && !prescan)
                continue;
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

// A longer Ogg file, so that seeks happen both far from its last page and after reading it.
TEST(AudioDecoderTest, OggSeeksStayExactAfterReachingTheEnd)
{
    QTemporaryDir dir;
    constexpr int64_t kRate = 44100;
    const std::string path = tempPath(dir, "long.ogg");
    ASSERT_TRUE(test::encodeFile(path, test::chirp(20 * kRate, int(kRate)), int(kRate), 2, {"ogg", "libvorbis", 128000}));
    auto linear = AudioDecoder::openFile(path, 0, 0, {SampleFormat::Float32, false, true}, nullptr);
    ASSERT_TRUE(linear);
    const auto reference = readAll(*linear);
    const int64_t length = linear->info().lengthFrames;
    ASSERT_EQ(length, 20 * kRate);

    auto decoder = AudioDecoder::openFile(path, 0, 0, {SampleFormat::Float32, false, false}, nullptr);
    ASSERT_TRUE(decoder);
    std::vector<float> block(2 * 1024);
    for (int64_t pos : {5 * kRate, 10 * kRate + 17, length - 3000, 3 * kRate + 1, 12 * kRate, int64_t(0), length - 1,
                        7 * kRate}) {
        SCOPED_TRACE(pos);
        ASSERT_TRUE(decoder->seek(pos));
        const int64_t got = decoder->read(block.data(), 1024);
        ASSERT_EQ(got, std::min<int64_t>(1024, length - pos));
        ASSERT_TRUE(std::equal(block.begin(), block.begin() + got * 2, reference.begin() + pos * 2));
        if (pos == length - 3000)
            readAll(*decoder);  // through the last page
    }
}

QByteArray fileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Output options: mono is the mean of all channels, 16-bit output keeps 16-bit samples, the
// true channel count is reported, and a non-ASCII path opens.
TEST(AudioDecoderTest, OutputVariants)
{
    QTemporaryDir dir;
    const int frames = 3000;
    const auto stereo = ramp(frames);
    std::vector<int16_t> three(size_t(frames) * 3);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 3; ++c)
            three[size_t(i * 3 + c)] = int16_t((i * (c + 1)) % 20000 - 9000);
    const std::string stereoPath = tempPath(dir, "Müsik ♫ 日本.wav");
    const std::string threePath = tempPath(dir, "three.wav");
    ASSERT_TRUE(writeWavS16(stereoPath, stereo, 48000, 2));
    ASSERT_TRUE(writeWavS16(threePath, three, 48000, 3));

    struct Case
    {
        const char* name;
        const std::string& path;
        const std::vector<int16_t>& source;
        int sourceChannels;
        DecoderOptions options;
    };
    const Case cases[] = {
        {"float", stereoPath, stereo, 2, {SampleFormat::Float32, false, false}},
        {"float mono", stereoPath, stereo, 2, {SampleFormat::Float32, true, false}},
        {"int16", stereoPath, stereo, 2, {SampleFormat::Int16, false, true}},
        {"int16 mono", stereoPath, stereo, 2, {SampleFormat::Int16, true, true}},
        {"three channels", threePath, three, 3, {SampleFormat::Float32, false, true}},
        {"three channels mono", threePath, three, 3, {SampleFormat::Float32, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = AudioDecoder::openFile(c.path, 0, 0, c.options, nullptr);
        ASSERT_TRUE(decoder);
        const int channels = c.options.mono ? 1 : c.sourceChannels;
        EXPECT_EQ(decoder->info().sampleRate, 48000);
        EXPECT_EQ(decoder->info().channels, channels);
        EXPECT_EQ(decoder->info().sourceChannels, c.sourceChannels);
        const bool isFloat = c.options.format == SampleFormat::Float32;
        EXPECT_EQ(decoder->bytesPerFrame(), channels * (isFloat ? 4 : 2));
        std::vector<double> got;
        if (isFloat) {
            for (float v : readAll(*decoder))
                got.push_back(v * 32768.0);
        } else {
            for (int16_t v : readAll<int16_t>(*decoder))
                got.push_back(v);
        }
        ASSERT_EQ(got.size(), size_t(frames * channels));
        for (int i = 0; i < frames; ++i)
            for (int c2 = 0; c2 < channels; ++c2) {
                double expected = 0;
                if (c.options.mono) {
                    for (int k = 0; k < c.sourceChannels; ++k)
                        expected += c.source[size_t(i * c.sourceChannels + k)];
                    expected /= c.sourceChannels;
                } else {
                    expected = c.source[size_t(i * c.sourceChannels + c2)];
                }
                ASSERT_NEAR(got[size_t(i * channels + c2)], expected, isFloat ? 1e-3 : 1.0) << "frame " << i;
            }
    }
}

// Memory, caller procedures (ending with -1 or with 0) and a window of a larger file all give
// the same samples as the plain path, seeks included.
TEST(AudioDecoderTest, SourcesDecodeLikeThePath)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "source.flac");
    const auto signal = test::chirp(30000, 44100);
    ASSERT_TRUE(test::encodeFile(path, signal, 44100, 2, {"flac", "flac"}));
    const QByteArray bytes = fileBytes(path);
    const DecoderOptions options{SampleFormat::Float32, false, true};
    auto byPath = AudioDecoder::openFile(path, 0, 0, options, nullptr);
    ASSERT_TRUE(byPath);
    const auto reference = readAll(*byPath);

    const std::string padded = tempPath(dir, "padded.bin");
    {
        std::ofstream out(padded, std::ios::binary);
        out << std::string(777, 'x');
        out.write(bytes.constData(), bytes.size());
        out << std::string(333, 'y');
    }

    struct Procs
    {
        const QByteArray* data;
        int64_t pos = 0;
        int64_t endResult;
        bool seekAtOrPastEnd = false;
        ByteSource source()
        {
            return {[this](void* buffer, int64_t size) -> int64_t {
                        const int64_t n = std::min<int64_t>(size, data->size() - pos);
                        if (n <= 0)
                            return endResult;
                        std::memcpy(buffer, data->constData() + pos, size_t(n));
                        pos += n;
                        return n;
                    },
                    [this](int64_t offset) {
                        if (offset >= data->size()) {
                            seekAtOrPastEnd = true;
                            return false;
                        }
                        pos = offset;
                        return true;
                    },
                    [this] { return int64_t(data->size()); }};
        }
    };
    Procs endsWithMinusOne{&bytes, 0, -1};
    Procs endsWithZero{&bytes, 0, 0};

    struct Case
    {
        const char* name;
        std::unique_ptr<AudioDecoder> decoder;
    };
    Case cases[] = {
        {"memory", AudioDecoder::openMemory(bytes.constData(), bytes.size(), options, nullptr)},
        {"procs ending with -1", AudioDecoder::openSource(endsWithMinusOne.source(), options, nullptr)},
        {"procs ending with 0", AudioDecoder::openSource(endsWithZero.source(), options, nullptr)},
        {"file window", AudioDecoder::openFile(padded, 777, bytes.size(), options, nullptr)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.decoder);
        EXPECT_EQ(c.decoder->info().lengthFrames, 30000);
        EXPECT_EQ(readAll(*c.decoder), reference);
        std::vector<float> block(2 * 500);
        ASSERT_TRUE(c.decoder->seek(12345));
        ASSERT_EQ(c.decoder->read(block.data(), 500), 500);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), reference.begin() + 2 * 12345));
    }
    EXPECT_FALSE(endsWithMinusOne.seekAtOrPastEnd);
    EXPECT_FALSE(endsWithZero.seekAtOrPastEnd);
}

// Input that is not audio fails with an error and no decoder; damaged audio decodes what
// it can without crashing.
TEST(AudioDecoderTest, BadInputFailsCleanly)
{
    QTemporaryDir dir;
    std::mt19937 random(1234);
    QByteArray garbage(65536, '\0');
    for (char& b : garbage)
        b = char(random());
    const std::string garbagePath = tempPath(dir, "garbage.mp3");
    const std::string emptyPath = tempPath(dir, "empty.wav");
    const std::string textPath = tempPath(dir, "text.flac");
    std::ofstream(garbagePath, std::ios::binary).write(garbage.constData(), garbage.size());
    std::ofstream(emptyPath, std::ios::binary).flush();
    {
        std::ofstream text(textPath);
        for (int i = 0; i < 2000; ++i)
            text << "not audio at all, line " << i << "\n";
    }
    QDir(dir.path()).mkdir("folder.wav");

    struct Case
    {
        const char* name;
        std::string path;
        std::vector<DecodeError> expected;
    };
    const Case cases[] = {
        {"missing", tempPath(dir, "missing.wav"), {DecodeError::FileOpen}},
        {"directory", tempPath(dir, "folder.wav"), {DecodeError::FileOpen}},
        {"empty", emptyPath, {DecodeError::FileFormat}},
        {"garbage", garbagePath, {DecodeError::FileFormat, DecodeError::Codec}},
        {"text", textPath, {DecodeError::FileFormat, DecodeError::Codec}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeError error = DecodeError::None;
        EXPECT_FALSE(AudioDecoder::openFile(c.path, 0, 0, {}, &error));
        EXPECT_THAT(c.expected, ::testing::Contains(error));
        if (std::string(c.name) != "garbage")  // random bytes may look like a raw stream
            EXPECT_FALSE(AudioDecoder::looksLikeMedia(c.path));
    }
    DecodeError error = DecodeError::None;
    EXPECT_FALSE(AudioDecoder::openMemory(garbage.constData(), garbage.size(), {}, &error));
    EXPECT_NE(error, DecodeError::None);
    EXPECT_FALSE(AudioDecoder::openSource({}, {}, &error));
    EXPECT_NE(error, DecodeError::None);
}

// An MP3 whose tag is longer than the bytes looked at (a large cover) is still taken for
// audio by its name; the same bytes with a document's name are not.
TEST(AudioDecoderTest, LongTagMp3LooksLikeMedia)
{
    QTemporaryDir dir;
    const std::string bare = tempPath(dir, "bare.mp3");
    ASSERT_TRUE(test::encodeFile(bare, test::chirp(44100, 44100), 44100, 2, {"mp3", "libmp3lame", 128000}));
    std::ifstream in(bare, std::ios::binary);
    const std::string audio((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An ID3v2.3 header whose synchsafe size says 512 KiB of (padding) frames.
    constexpr uint32_t kTag = 512 * 1024;
    std::string tagged = {'I', 'D', '3', 3, 0, 0, char((kTag >> 21) & 0x7f), char((kTag >> 14) & 0x7f),
        char((kTag >> 7) & 0x7f), char(kTag & 0x7f)};
    tagged += std::string(kTag, '\0') + audio;
    for (const auto& [name, expected] : {std::pair {"covered.mp3", true}, std::pair {"covered.txt", false}}) {
        SCOPED_TRACE(name);
        const std::string path = tempPath(dir, name);
        std::ofstream(path, std::ios::binary).write(tagged.data(), std::streamsize(tagged.size()));
        EXPECT_EQ(AudioDecoder::looksLikeMedia(path), expected);
    }
}

// A cut file gives what it holds, and its length becomes what was read.
TEST(AudioDecoderTest, TruncatedFileReadsWhatIsThere)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "cut.wav");
    ASSERT_TRUE(writeWavS16(path, ramp(10000), 44100, 2));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.resize(44 + 4000 * 4));  // the header still announces 10000 frames
    auto decoder = AudioDecoder::openFile(path, 0, 0, {SampleFormat::Int16, false, true}, nullptr);
    ASSERT_TRUE(decoder);
    const auto samples = readAll<int16_t>(*decoder);
    ASSERT_EQ(samples.size(), 8000u);
    const auto expected = ramp(4000);
    EXPECT_EQ(samples, expected);
    EXPECT_EQ(decoder->info().lengthFrames, 4000);
    EXPECT_FALSE(decoder->seek(5000));
    EXPECT_TRUE(decoder->seek(3999));
    EXPECT_EQ(decoder->read(std::vector<int16_t>(8).data(), 4), 1);
}

// A coded file cut short states its whole length in its header (FLAC's stream info): the
// length at open is what the file holds, so a deck neither shows the header's length nor plays
// silence up to it.
TEST(AudioDecoderTest, CutFlacTellsItsRealLengthAtOpen)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "cut.flac");
    constexpr int kRate = 44100;
    ASSERT_TRUE(test::encodeFile(path, test::chirp(10 * kRate, kRate), kRate, 2, {"flac", "flac"}));
    const DecoderOptions options{SampleFormat::Float32, false, true};
    int64_t whole = 0;
    {
        auto decoder = AudioDecoder::openFile(path, 0, 0, options, nullptr);
        ASSERT_TRUE(decoder);
        whole = decoder->info().lengthFrames;
        EXPECT_EQ(whole, 10 * kRate);
    }
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.resize(file.size() * 2 / 5));
    auto decoder = AudioDecoder::openFile(path, 0, 0, options, nullptr);
    ASSERT_TRUE(decoder);
    const int64_t stated = decoder->info().lengthFrames;
    const auto samples = readAll(*decoder);
    const int64_t held = int64_t(samples.size() / 2);
    std::printf("cut FLAC: %lld frames stated at open, %lld read, %lld before the cut\n", qlonglong(stated),
        qlonglong(held), qlonglong(whole));
    EXPECT_LT(held, whole * 3 / 5);
    // Within the last (partly cut) packet of 4,608 frames.
    EXPECT_NEAR(double(stated), double(held), 4608.0);
    EXPECT_TRUE(decoder->seek(0));
    EXPECT_EQ(int64_t(readAll(*decoder).size() / 2), held);
}

// Seeded damage (truncation and overwritten bytes) of real files: opening, reading and
// seeking never crash, and what opens reads to an end.
TEST(AudioDecoderTest, DamagedFilesNeverCrash)
{
    QTemporaryDir dir;
    const auto signal = test::chirp(22050, 44100);
    const test::EncodeSpec specs[] = {
        {"wav", "pcm_s16le"}, {"flac", "flac"}, {"mp3", "libmp3lame", 128000}, {"ogg", "libvorbis", 96000},
        {"ipod", "aac", 96000}};
    std::mt19937 random(42);
    for (const auto& spec : specs) {
        SCOPED_TRACE(spec.encoder);
        const std::string path = tempPath(dir, "damage.bin");
        ASSERT_TRUE(test::encodeFile(path, signal, 44100, 2, spec));
        const QByteArray original = fileBytes(path);
        for (int round = 0; round < 25; ++round) {
            QByteArray bytes = original;
            if (round % 5 == 0)
                bytes.truncate(int(random() % uint32_t(bytes.size())));
            const int hits = 1 + int(random() % 20);
            for (int h = 0; h < hits && !bytes.isEmpty(); ++h)
                bytes[int(random() % uint32_t(bytes.size()))] = char(random());
            auto decoder = AudioDecoder::openMemory(bytes.constData(), bytes.size(),
                                                    {SampleFormat::Float32, round % 2 == 1, round % 3 == 0}, nullptr);
            if (!decoder)
                continue;
            std::vector<float> block(size_t(4096 * decoder->info().channels));
            int64_t total = 0;
            int64_t got;
            while ((got = decoder->read(block.data(), 4096)) > 0 && total < 10 * 44100)
                total += got;
            decoder->seek(int64_t(random() % 30000));
            decoder->read(block.data(), 4096);
            EXPECT_LT(total, 10 * 44100);
        }
    }
}

}  // namespace
}  // namespace quvara::codec
