// What a null output plays, written to a WAV file beside the running clock.
#include "BassTestSupport.h"

#include "platform/bass/NullCapture.h"
#include "support/AllocationCounter.h"
#include "support/TestHome.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

namespace quvara::bass::test {

namespace {

struct Wav
{
    int channels = 0;
    int rate = 0;
    int format = 0;
    std::vector<float> samples;
};

// The header the capture writes, and the samples its data size covers.
Wav readWav(const QString& path)
{
    Wav wav;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return wav;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(36, 4) != "data")
        return wav;
    auto u16 = [&](int at) { return int(uint8_t(bytes[at])) | int(uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](int at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    wav.format = u16(20);
    wav.channels = u16(22);
    wav.rate = int(u32(24));
    const uint32_t data = std::min<uint32_t>(u32(40), uint32_t(bytes.size() - 44));
    wav.samples.resize(data / sizeof(float));
    std::memcpy(wav.samples.data(), bytes.constData() + 44, wav.samples.size() * sizeof(float));
    return wav;
}

}  // namespace

TEST_F(BassTest, NullCaptureWritesEveryPeriodWithoutAllocatingAndDropsWhenFull)
{
    const QString path = quvara::test::testHome() + "/capture.wav";
    auto capture = NullCapture::open(path.toStdString(), 1000, 2);
    ASSERT_TRUE(capture);
    std::vector<float> block(2 * 100);
    {
        quvara::test::AllocationCounter allocations;
        for (int period = 0; period < 10; ++period) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = float(period * 1000 + int(i));
            capture->push(block.data(), 100);
        }
        EXPECT_EQ(allocations.count(), 0);
    }
    // The ring holds a few seconds; a stalled writer loses whole blocks, counted.
    EXPECT_EQ(capture->droppedFrames(), 0);
    capture.reset();
    Wav wav = readWav(path);
    EXPECT_EQ(wav.format, 3);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 1000);
    ASSERT_EQ(wav.samples.size(), 2000u);
    EXPECT_EQ(wav.samples[0], 0.0f);
    EXPECT_EQ(wav.samples[1999], 9199.0f);

    auto full = NullCapture::open(path.toStdString(), 10, 1);
    ASSERT_TRUE(full);
    std::vector<float> big(size_t(NullCapture::kRingSeconds * 10) * 4);
    full->push(big.data(), int(big.size()));
    EXPECT_EQ(full->droppedFrames(), int64_t(big.size()));

    EXPECT_FALSE(NullCapture::open(quvara::test::testHome().toStdString() + "/no/such/folder.wav", 1000, 2));
}

TEST_F(BassTest, NullOutputWritesWhatItPlaysWhenTheCaptureFolderIsSet)
{
    ::setenv("QUVARA_NULL_CAPTURE", quvara::test::testHome().toLocal8Bit().constData(), 1);
    ASSERT_TRUE(BASS_Init(1, 48000, 0));
    ::unsetenv("QUVARA_NULL_CAPTURE");
    ASSERT_TRUE(BASS_NullSetManual(1, TRUE));
    ConstSource quarter;
    quarter.value = 0.25f;
    const HSTREAM s = quarter.create(48000, BASS_SAMPLE_FLOAT);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    std::vector<float> out(4800 * 2);
    ASSERT_TRUE(BASS_NullRender(1, 4800, out.data()));
    BASS_StreamFree(s);
    BASS_SetDevice(1);
    ASSERT_TRUE(BASS_Free());
    BASS_SetDevice(0);

    const Wav wav = readWav(quvara::test::testHome() + "/null-output-1.wav");
    EXPECT_EQ(wav.rate, 48000);
    // The clock may have played a few silent periods before the test took it over.
    ASSERT_GE(wav.samples.size(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), wav.samples.end() - std::ptrdiff_t(out.size())));
    EXPECT_FLOAT_EQ(wav.samples.back(), 0.25f);
}

}  // namespace quvara::bass::test
