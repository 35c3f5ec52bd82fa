// User and push streams, handles and errors.
#include "BassTestSupport.h"

#include <thread>

namespace quvara::bass::test {

namespace {
class StreamTest : public BassTest
{
};
}  // namespace

TEST_F(StreamTest, InvalidAndStaleHandlesFailCleanly)
{
    float v = 0;
    EXPECT_FALSE(BASS_ChannelGetAttribute(0, BASS_ATTRIB_VOL, &v));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_FALSE(BASS_StreamFree(0x12345678));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);

    CounterSource counter;
    const HSTREAM s = counter.create(48000);
    ASSERT_NE(s, 0u);
    EXPECT_TRUE(BASS_StreamFree(s));
    // The handle stays dead even after other streams take slots.
    const HSTREAM other = counter.create(48000);
    EXPECT_NE(other, s);
    EXPECT_FALSE(BASS_StreamFree(s));
    EXPECT_EQ(BASS_ChannelGetData(s, &v, 4), DWORD(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_TRUE(BASS_StreamFree(other));
}

TEST_F(StreamTest, UserStreamEndsAfterShortReturnWithEnd)
{
    CounterSource counter;
    counter.endAt = 1000;
    const HSTREAM s = counter.create(48000);
    auto first = pull(s, 600, 2);
    ASSERT_EQ(first.size(), 1200u);
    EXPECT_EQ(first[0], 1.0f);
    auto second = pull(s, 600, 2);
    ASSERT_EQ(second.size(), 800u);  // 400 frames, then the end
    EXPECT_EQ(second[798], 1000.0f);
    float buf[8];
    EXPECT_EQ(BASS_ChannelGetData(s, buf, sizeof(buf)), DWORD(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    EXPECT_EQ(BASS_ChannelIsActive(s), DWORD(BASS_ACTIVE_STOPPED));
    // Position 0 restarts it.
    counter.next = 0;
    EXPECT_TRUE(BASS_ChannelSetPosition(s, 0, BASS_POS_BYTE));
    EXPECT_EQ(pull(s, 10, 2)[0], 1.0f);
    EXPECT_TRUE(BASS_StreamFree(s));
}

TEST_F(StreamTest, SixteenBitUserStreamConvertsOnRequest)
{
    struct Ramp
    {
        static DWORD proc(HSTREAM, void* buffer, DWORD length, void*)
        {
            auto* out = static_cast<int16_t*>(buffer);
            for (DWORD i = 0; i < length / 2; ++i)
                out[i] = int16_t(i * 100);
            return length;
        }
    };
    const HSTREAM s = BASS_StreamCreate(44100, 1, BASS_STREAM_DECODE, &Ramp::proc, nullptr);
    int16_t raw[4];
    EXPECT_EQ(BASS_ChannelGetData(s, raw, sizeof(raw)), sizeof(raw));
    EXPECT_EQ(raw[3], 300);
    float f[4];
    EXPECT_EQ(BASS_ChannelGetData(s, f, sizeof(f) | BASS_DATA_FLOAT), sizeof(f));
    EXPECT_EQ(f[1], 100.0f / 32768.0f);
    BASS_CHANNELINFO info;
    ASSERT_TRUE(BASS_ChannelGetInfo(s, &info));
    EXPECT_EQ(info.flags & BASS_SAMPLE_FLOAT, 0u);
    EXPECT_TRUE(BASS_StreamFree(s));
}

TEST_F(StreamTest, PushStreamQueuesInOrderAndEmptiesOnSeek)
{
    const HSTREAM push = BASS_StreamCreate(48000, 1, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
    ASSERT_NE(push, 0u);
    for (int chunk = 0; chunk < 3; ++chunk) {
        float data[100];
        for (int i = 0; i < 100; ++i)
            data[i] = float(chunk * 100 + i);
        EXPECT_EQ(BASS_StreamPutData(push, data, sizeof(data)), DWORD((chunk + 1) * sizeof(data)));
    }
    auto out = pull(push, 1000, 1);
    ASSERT_EQ(out.size(), 300u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out[size_t(i)], float(i));
    // Empty is not the end.
    float buf[16];
    EXPECT_EQ(BASS_ChannelGetData(push, buf, sizeof(buf)), 0u);
    BASS_StreamPutData(push, buf, sizeof(buf));
    EXPECT_TRUE(BASS_ChannelSetPosition(push, 0, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetData(push, buf, sizeof(buf)), 0u);
    // A whole excerpt at once from a control thread grows the queue past its second.
    std::vector<float> excerpt(48000 * 3);
    for (size_t i = 0; i < excerpt.size(); ++i)
        excerpt[i] = float(i);
    BASS_StreamPutData(push, excerpt.data(), 400);
    EXPECT_EQ(BASS_StreamPutData(push, excerpt.data() + 100, DWORD(excerpt.size() * 4 - 400)),
              DWORD(excerpt.size() * 4));
    EXPECT_EQ(pull(push, 48000 * 4, 1), excerpt);
    EXPECT_TRUE(BASS_StreamFree(push));
    EXPECT_EQ(BASS_StreamPutData(push, buf, sizeof(buf)), DWORD(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(StreamTest, FullQueueFromAudioThreadRefusesAndKeepsData)
{
    // A DSP on a pulled stream plays the audio-thread producer.
    struct Feeder
    {
        HSTREAM push;
        DWORD lastResult = 0;
        static void dsp(HDSP, DWORD, void*, DWORD, void* user)
        {
            auto* self = static_cast<Feeder*>(user);
            std::vector<float> half(24000, 0.25f);
            self->lastResult = BASS_StreamPutData(self->push, half.data(), DWORD(half.size() * 4));
        }
    };
    Feeder feeder;
    feeder.push = BASS_StreamCreate(48000, 1, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
    ConstSource driver;
    const HSTREAM drive = driver.create(48000);
    BASS_ChannelSetDSP(drive, &Feeder::dsp, &feeder, 0);
    pull(drive, 16, 2);
    EXPECT_EQ(feeder.lastResult, 96000u);
    pull(drive, 16, 2);
    EXPECT_EQ(feeder.lastResult, 192000u);  // exactly one second
    pull(drive, 16, 2);
    EXPECT_EQ(feeder.lastResult, DWORD(-1));
    auto out = pull(feeder.push, 48000, 1);
    ASSERT_EQ(out.size(), 48000u);
    EXPECT_EQ(out.back(), 0.25f);
    BASS_StreamFree(drive);
    BASS_StreamFree(feeder.push);
}

TEST_F(StreamTest, ConversionsAndAttributes)
{
    CounterSource counter;
    const HSTREAM s = counter.create(44100);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(s, 0.1), 35280u);
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(s, 35280), 0.1);
    float v = 0;
    ASSERT_TRUE(BASS_ChannelGetAttribute(s, BASS_ATTRIB_FREQ, &v));
    EXPECT_EQ(v, 44100.0f);
    ASSERT_TRUE(BASS_ChannelGetAttribute(s, BASS_ATTRIB_VOL, &v));
    EXPECT_EQ(v, 1.0f);
    EXPECT_FALSE(BASS_ChannelSetAttribute(s, BASS_ATTRIB_CPU, 5));
    EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), QWORD(-1));
    pull(s, 100, 2);
    EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), 800u);
    EXPECT_TRUE(BASS_StreamFree(s));
    EXPECT_EQ(BASS_ChannelBytes2Seconds(s, 100), -1.0);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

}  // namespace quvara::bass::test
