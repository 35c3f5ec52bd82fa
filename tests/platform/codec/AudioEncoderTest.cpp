#include "platform/codec/AudioEncoder.h"

#include "platform/codec/AudioDecoder.h"

#include "CodecFixtures.h"

#include <gtest/gtest.h>
#include <csignal>
#include <iostream>
#include <sys/resource.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace quvara::codec {
namespace {

constexpr int kRate = 44100;

uint32_t le32(const QByteArray& bytes, int at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(bytes[at + i]);
    return v;
}

uint64_t le64(const QByteArray& bytes, int at) { return le32(bytes, at) | (uint64_t(le32(bytes, at + 4)) << 32); }

// Offset of a chunk's id, walking the chunks after "WAVE"; -1 when absent.
int findChunk(const QByteArray& file, const char* id)
{
    int at = 12;
    while (at + 8 <= file.size()) {
        if (std::memcmp(file.constData() + at, id, 4) == 0)
            return at;
        const uint32_t size = le32(file, at + 4);
        if (size == 0xFFFFFFFF)
            return -1;
        at += 8 + int(size + (size & 1));
    }
    return -1;
}

std::vector<int16_t> toS16(const std::vector<float>& samples)
{
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = int16_t(std::lrint(samples[i] * 32767.0f));
    return out;
}

// WAV in each flavour: header layout and sizes right, and the file decodes back to the input.
TEST(AudioEncoderTest, WavHeadersAndContentRoundTrip)
{
    struct Case
    {
        const char* name;
        bool isFloat;
        bool rf64;
    };
    const Case cases[] = {{"float.wav", true, false}, {"rf64.wav", true, true}, {"s16.wav", false, false}};
    QTemporaryDir dir;
    const auto signal = test::chirp(3 * kRate + 7, kRate);
    const auto signal16 = toS16(signal);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath(c.name).toStdString();
        auto encoder = AudioEncoder::createWav(path, {kRate, 2, c.isFloat}, c.rf64);
        ASSERT_TRUE(encoder);
        const auto* bytes = c.isFloat ? static_cast<const void*>(signal.data()) : signal16.data();
        const int64_t total = int64_t(signal.size()) * (c.isFloat ? 4 : 2);
        // Uneven pieces, one of them splitting a frame.
        for (int64_t at = 0; at < total;) {
            const int64_t n = std::min<int64_t>(total - at, 40000 + 3);
            ASSERT_TRUE(encoder->write(static_cast<const char*>(bytes) + at, n));
            at += n;
        }
        ASSERT_TRUE(encoder->finish());
        EXPECT_TRUE(encoder->finish());
        EXPECT_FALSE(encoder->write(bytes, 8));

        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        // Under 4 GiB even a file that may grow past it is plain RIFF, "ds64" reserved.
        EXPECT_EQ(data.left(4), "RIFF");
        EXPECT_EQ(data.mid(8, 4), "WAVE");
        const int fmt = findChunk(data, "fmt ");
        ASSERT_GE(fmt, 0);
        EXPECT_EQ(le32(data, fmt + 8) & 0xFFFF, c.isFloat ? 3u : 1u);
        const int dataChunk = data.indexOf("data", fmt);
        ASSERT_GT(dataChunk, 0);
        EXPECT_EQ(data.size(), dataChunk + 8 + total);
        if (c.rf64) {
            EXPECT_EQ(data.mid(12, 4), "JUNK");
            EXPECT_EQ(le32(data, 16), 28u);
        } else {
            EXPECT_LE(dataChunk, 58);
        }
        EXPECT_EQ(dataChunk % 2, 0);
        EXPECT_EQ(findChunk(data, "data"), dataChunk);
        EXPECT_EQ(le32(data, 4), uint32_t(data.size() - 8));
        EXPECT_EQ(le32(data, dataChunk + 4), uint32_t(total));

        auto decoder = AudioDecoder::openFile(path, 0, 0, {}, nullptr);
        ASSERT_TRUE(decoder);
        const auto decoded = test::readAll(*decoder);
        ASSERT_EQ(decoded.size(), signal.size());
        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_EQ(decoded[i], c.isFloat ? signal[i] : float(signal16[i]) / 32768.0f) << "sample " << i;
    }
}

// Without finish (a crash), the sizes written during recording still describe the audio.
TEST(AudioEncoderTest, UnfinishedWavIsReadableUpToTheLastSecond)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("crash.wav").toStdString();
    const auto signal = test::chirp(int64_t(2.5 * kRate), kRate);
    auto encoder = AudioEncoder::createWav(path, {kRate, 2, true}, false);
    ASSERT_TRUE(encoder);
    const size_t quarter = size_t(kRate / 4) * 2;
    for (size_t at = 0; at < signal.size(); at += quarter)
        ASSERT_TRUE(encoder->write(signal.data() + at, int64_t(std::min(quarter, signal.size() - at) * 4)));

    const QString copy = dir.filePath("copy.wav");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path), copy));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const int dataChunk = findChunk(data, "data");
    ASSERT_GT(dataChunk, 0);
    const uint32_t declared = le32(data, dataChunk + 4);
    EXPECT_GE(declared, uint32_t(2 * kRate * 8));
    EXPECT_LE(declared, uint32_t(signal.size() * 4));
    EXPECT_EQ(le32(data, 4), uint32_t(dataChunk + declared));
    auto decoder = AudioDecoder::openFile(copy.toStdString(), 0, 0, {}, nullptr);
    ASSERT_TRUE(decoder);
    EXPECT_GE(decoder->info().lengthFrames, 2 * kRate);
}

// A write that fails part-way (here a file-size limit, as a full disk) leaves only whole
// frames and a header that describes exactly them.
TEST(AudioEncoderTest, WavWriteFailureKeepsWholeFramesAndAMatchingHeader)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("full.wav").toStdString();
    const auto signal = test::chirp(int64_t(kRate), kRate);
    auto encoder = AudioEncoder::createWav(path, {kRate, 2, true}, true);
    ASSERT_TRUE(encoder);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = 100003; // inside a frame
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool failed = false;
    for (size_t at = 0; at < signal.size() && !failed; at += 4096)
        failed = !encoder->write(signal.data() + at, int64_t(std::min<size_t>(4096, signal.size() - at) * 4));
    encoder->finish();
    encoder.reset();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed);

    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const int dataChunk = findChunk(data, "data");
    ASSERT_GT(dataChunk, 0);
    const uint32_t declared = le32(data, dataChunk + 4);
    std::cout << "file " << data.size() << " bytes, data " << declared << " bytes (limit 100003)\n";
    EXPECT_EQ(declared % 8, 0u);
    EXPECT_EQ(qsizetype(dataChunk + 8 + declared), data.size());
    EXPECT_EQ(le32(data, 4), uint32_t(data.size() - 8));
    EXPECT_GT(declared, 90000u);
    auto decoder = AudioDecoder::openFile(path, 0, 0, {}, nullptr);
    ASSERT_TRUE(decoder);
    const auto decoded = test::readAll(*decoder);
    ASSERT_EQ(decoded.size(), size_t(declared / 4));
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_EQ(decoded[i], signal[i]) << "sample " << i;
}

struct Mp3Output
{
    QByteArray bytes;
    bool consecutive = true;
};

Mp3Output encodeMp3(const std::string& options, const std::vector<float>& signal, bool isFloat = true)
{
    Mp3Output out;
    auto sink = [&out](const void* data, int64_t size, int64_t offset) {
        out.consecutive = out.consecutive && offset == out.bytes.size();
        out.bytes.append(static_cast<const char*>(data), qsizetype(size));
    };
    auto encoder = AudioEncoder::createMp3(options, {kRate, 2, isFloat}, sink);
    if (!encoder)
        return out;
    const auto signal16 = toS16(signal);
    const auto* bytes = isFloat ? reinterpret_cast<const char*>(signal.data())
                                : reinterpret_cast<const char*>(signal16.data());
    const int64_t total = int64_t(signal.size()) * (isFloat ? 4 : 2);
    for (int64_t at = 0; at < total; at += 9001)  // pieces that split frames
        encoder->write(bytes + at, std::min<int64_t>(total - at, 9001));
    encoder->finish();
    return out;
}

// The best normalised correlation of the left channels over decoder delays in [from, to].
double bestCorrelation(const std::vector<float>& original, const std::vector<float>& decoded, int from, int to)
{
    double best = -1;
    for (int lag = from; lag <= to; ++lag) {
        double dot = 0, a = 0, b = 0;
        for (size_t i = 20000; i < 28192; ++i) {
            const double x = original[2 * i], y = decoded[2 * (i + size_t(lag))];
            dot += x * y;
            a += x * x;
            b += y * y;
        }
        best = std::max(best, dot / std::sqrt(a * b));
    }
    return best;
}

// Bit-rate indices of the MPEG-1 Layer III frames after the ID3v2 tag.
std::vector<int> frameBitRates(const QByteArray& mp3)
{
    static constexpr int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    std::vector<int> rates;
    int at = 0;
    if (mp3.startsWith("ID3"))
        at = 10 + ((mp3[6] & 0x7f) << 21 | (mp3[7] & 0x7f) << 14 | (mp3[8] & 0x7f) << 7 | (mp3[9] & 0x7f));
    while (at + 4 <= mp3.size()) {
        const auto b1 = uint8_t(mp3[at + 1]), b2 = uint8_t(mp3[at + 2]);
        if (uint8_t(mp3[at]) != 0xFF || (b1 & 0xFE) != 0xFA)
            return {};  // not a frame where one must start
        const int kbps = kKbps[b2 >> 4];
        rates.push_back(kbps);
        at += 144000 * kbps / kRate + ((b2 >> 1) & 1);
    }
    return rates;
}

TEST(AudioEncoderTest, Mp3OutputIsOrderedTaggedAndDecodable)
{
    QTemporaryDir dir;
    const int64_t frames = 2 * kRate;
    const auto signal = test::chirp(frames, kRate);
    const std::pair<const char*, bool> cases[] = {{"--freeformat -b 128 -B 128 --add-id3v2", true},
                                                  {"--freeformat -V 0 --add-id3v2", true},
                                                  {"--freeformat -b 128 -B 128 --add-id3v2", false}};
    for (const auto& [options, isFloat] : cases) {
        SCOPED_TRACE(options);
        SCOPED_TRACE(isFloat ? "float" : "int16");
        const Mp3Output out = encodeMp3(options, signal, isFloat);
        ASSERT_FALSE(out.bytes.isEmpty());
        EXPECT_TRUE(out.consecutive);
        EXPECT_TRUE(out.bytes.startsWith("ID3"));

        const auto rates = frameBitRates(out.bytes);
        ASSERT_FALSE(rates.empty());
        const bool cbr = std::strstr(options, "-V") == nullptr;
        if (cbr) {
            EXPECT_TRUE(std::all_of(rates.begin(), rates.end(), [](int r) { return r == 128; }));
        }
        else
            EXPECT_NE(*std::min_element(rates.begin(), rates.end()), *std::max_element(rates.begin(), rates.end()));
        EXPECT_EQ(out.bytes.indexOf("Xing"), -1);
        EXPECT_EQ(out.bytes.indexOf("Info"), -1);

        auto decoder = AudioDecoder::openMemory(out.bytes.constData(), out.bytes.size(), {}, nullptr);
        ASSERT_TRUE(decoder);
        const auto decoded = test::readAll(*decoder);
        const int64_t decodedFrames = int64_t(decoded.size() / 2);
        EXPECT_GE(decodedFrames, frames);
        EXPECT_LE(decodedFrames, frames + 1152 + 576 + 529);
        // The signal itself, behind the encoder and decoder delay (no header trims it).
        EXPECT_GT(bestCorrelation(signal, decoded, 576 + 529 - 64, 576 + 529 + 64), 0.95);
    }
}

TEST(AudioEncoderTest, Mp3RefusesOptionsItCannotHonour)
{
    for (const char* options : {"-b", "-b x", "-V 10", "-b -5", "--bogus", "-b 128 -B 128 --abr"}) {
        SCOPED_TRACE(options);
        EXPECT_FALSE(AudioEncoder::createMp3(options, {kRate, 2, true}, {}));
    }
    EXPECT_FALSE(AudioEncoder::createMp3("-b 128", {kRate, 3, true}, {}));
    EXPECT_TRUE(AudioEncoder::createMp3("-b 128 -B 128", {kRate, 1, false}, {}));
}

// A rate no standard frame carries becomes the nearest standard one, never free format
// (which LAME may abort on and few decoders read).
TEST(AudioEncoderTest, Mp3NonStandardRatesUseTheNearestStandardOne)
{
    const auto signal = test::chirp(kRate / 2, kRate);
    const std::pair<const char*, int> cases[] = {
        {"--freeformat -b 100 -B 100 --add-id3v2", 96}, {"--freeformat -b 1000 -B 1000", 320},
        {"--freeformat -b 8 -B 8", 32}, {"-b 150", 160}};
    for (const auto& [options, kbps] : cases) {
        SCOPED_TRACE(options);
        const auto rates = frameBitRates(encodeMp3(options, signal).bytes);
        ASSERT_FALSE(rates.empty());
        EXPECT_TRUE(std::all_of(rates.begin(), rates.end(), [kbps = kbps](int r) { return r == kbps; }));
    }
}

// Float and 16-bit input both encode to a stream that decodes in place at the input length.
TEST(AudioEncoderTest, VorbisDecodesBackAtTheInputLength)
{
    // Half a second fits the stream's audio into one page with the end of stream.
    for (const int64_t frames : {int64_t(kRate / 2 + 7), int64_t(2 * kRate + 123)})
    for (bool isFloat : {true, false}) {
        SCOPED_TRACE(testing::Message() << (isFloat ? "float, " : "int16, ") << frames << " frames");
        const auto signal = test::chirp(frames, kRate);
        const auto signal16 = toS16(signal);
        QByteArray ogg;
        auto encoder = AudioEncoder::createVorbis(0.5f, {kRate, 2, isFloat},
                                                  [&ogg](const void* data, int64_t size, int64_t offset) {
                                                      EXPECT_EQ(offset, ogg.size());
                                                      ogg.append(static_cast<const char*>(data), qsizetype(size));
                                                  });
        ASSERT_TRUE(encoder);
        const void* input = isFloat ? static_cast<const void*>(signal.data()) : signal16.data();
        ASSERT_TRUE(encoder->write(input, int64_t(signal.size()) * (isFloat ? 4 : 2)));
        ASSERT_TRUE(encoder->finish());
        EXPECT_TRUE(ogg.startsWith("OggS"));

        auto decoder =
            AudioDecoder::openMemory(ogg.constData(), ogg.size(), {SampleFormat::Float32, false, true}, nullptr);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->info().codecName, "vorbis");
        EXPECT_EQ(decoder->info().lengthFrames, frames);
        const auto decoded = test::readAll(*decoder);
        ASSERT_EQ(int64_t(decoded.size()), frames * 2);
        double error = 0, power = 0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            error += (decoded[i] - signal[i]) * (decoded[i] - signal[i]);
            power += signal[i] * signal[i];
        }
        EXPECT_GT(10 * std::log10(power / error), 20.0);  // in place, not shifted
    }
}

}  // namespace
}  // namespace quvara::codec
