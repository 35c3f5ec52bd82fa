// Splitters across devices, the atomic start and ChannelLock.
#include "BassTestSupport.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace quvara::bass::test {

namespace {

constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT;

// Channel 0 of every block a channel produces, collected by a DSP.
struct Recorder
{
    std::mutex mutex;
    std::vector<float> values;
    Recorder() { values.reserve(2'000'000); }
    static void dsp(HDSP, DWORD, void* buffer, DWORD length, void* user)
    {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard lock(self->mutex);
        const auto* v = static_cast<const float*>(buffer);
        for (DWORD i = 0; i < length / 8; ++i)
            self->values.push_back(v[i * 2]);
    }
    // True when the non-zero values count up by one with no gap or repeat.
    bool consecutive(int64_t* first = nullptr)
    {
        std::lock_guard lock(mutex);
        std::vector<float> v;
        for (float x : values)
            if (x != 0.0f)
                v.push_back(x);
        if (first)
            *first = v.empty() ? -1 : int64_t(v.front());
        for (size_t i = 1; i < v.size(); ++i)
            if (v[i] != v[i - 1] + 1.0f)
                return false;
        return !v.empty();
    }
};

// Devices 1 and 2 (virtual null outputs) for the split tests.
class SplitTest : public BassTest
{
protected:
    void SetUp() override
    {
        BassTest::SetUp();
        for (DWORD d : {1u, 2u}) {
            ASSERT_TRUE(BASS_Init(int(d), 48000, 0));
        }
        BASS_SetDevice(0);
    }
    void TearDown() override
    {
        for (DWORD d : {1u, 2u}) {
            BASS_SetDevice(d);
            BASS_Free();
        }
        BASS_SetDevice(0);
    }

    // An output mixer on `device` playing one split of `source`, paused when asked.
    struct Output
    {
        HSTREAM mixer = 0;
        HSTREAM split = 0;
        Recorder recorder;
    };
    void makeOutput(Output& out, DWORD device, HSTREAM source, DWORD addFlags)
    {
        BASS_SetDevice(device);
        out.mixer = BASS_Mixer_StreamCreate(48000, 2, BASS_SAMPLE_FLOAT | BASS_MIXER_NONSTOP);
        out.split = BASS_Split_StreamCreate(source, BASS_STREAM_DECODE, nullptr);
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(out.mixer, out.split, addFlags));
        BASS_ChannelSetDSP(out.split, &Recorder::dsp, &out.recorder, 0);
        BASS_ChannelSetAttribute(out.mixer, BASS_ATTRIB_NOBUFFER, 1);
        ASSERT_TRUE(BASS_ChannelPlay(out.mixer, FALSE));
        BASS_SetDevice(0);
    }
};

}  // namespace

TEST_F(SplitTest, EverySplitGetsTheExactSequenceAcrossSkewedDevices)
{
    BASS_NullSetManual(1, TRUE);
    BASS_NullSetManual(2, TRUE);
    CounterSource counter;
    const HSTREAM source = counter.create(48000);
    Output a, b;
    makeOutput(a, 1, source, BASS_MIXER_CHAN_NORAMPIN);
    makeOutput(b, 2, source, BASS_MIXER_CHAN_NORAMPIN);
    const HSTREAM third = BASS_Split_StreamCreate(source, BASS_STREAM_DECODE, nullptr);
    const int right[] = {1, -1};
    const HSTREAM rightOnly = BASS_Split_StreamCreate(source, BASS_STREAM_DECODE, right);
    // Ten seconds: device 2 runs 1 % fast.
    for (int i = 0; i < 1000; ++i) {
        BASS_NullRender(1, 480, nullptr);
        BASS_NullRender(2, 485, nullptr);
    }
    int64_t firstA = 0, firstB = 0;
    EXPECT_TRUE(a.recorder.consecutive(&firstA));
    EXPECT_TRUE(b.recorder.consecutive(&firstB));
    EXPECT_EQ(firstA, 1);
    EXPECT_EQ(firstB, 1);
    EXPECT_EQ(BASS_Split_StreamGetAvailable(a.split), 5000u * 8);
    EXPECT_EQ(BASS_Split_StreamGetAvailable(b.split), 0u);
    EXPECT_EQ(BASS_Split_StreamGetSource(a.split), source);
    // The unread split lost the oldest data but reads on without a gap.
    auto rest = pull(third, 1000, 2);
    ASSERT_EQ(rest.size(), 2000u);
    EXPECT_EQ(rest[2] - rest[0], 1.0f);
    EXPECT_EQ(rest[0], float(485000 - 96000 + 1));
    auto r = pull(rightOnly, 4, 1);
    EXPECT_EQ(r[1] - r[0], 1.0f);
    EXPECT_EQ(r[0] - std::floor(r[0]), 0.5f);
    // Reset drops the backlog: the next read is the newest data.
    ASSERT_TRUE(BASS_Split_StreamReset(third));
    EXPECT_EQ(BASS_Split_StreamGetAvailable(third), 0u);
    BASS_NullRender(2, 485, nullptr);
    auto fresh = pull(third, 1, 2);
    EXPECT_EQ(fresh[0], float(485485 - 484));
    for (HSTREAM h : {third, rightOnly, a.split, b.split, a.mixer, b.mixer, source})
        EXPECT_TRUE(BASS_StreamFree(h));
    BASS_NullSetManual(1, FALSE);
    BASS_NullSetManual(2, FALSE);
}

TEST_F(SplitTest, RealTimeClocksAtDifferentRatesKeepTheSequence)
{
    BASS_NullSetClockRate(2, 48048);
    CounterSource counter;
    const HSTREAM source = counter.create(48000);
    Output a, b;
    makeOutput(a, 1, source, BASS_MIXER_CHAN_NORAMPIN);
    makeOutput(b, 2, source, BASS_MIXER_CHAN_NORAMPIN);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(a.recorder.consecutive());
    EXPECT_TRUE(b.recorder.consecutive());
    for (HSTREAM h : {a.split, b.split, a.mixer, b.mixer, source})
        EXPECT_TRUE(BASS_StreamFree(h));
    BASS_NullSetClockRate(2, 0);
}

TEST_F(SplitTest, SplitsStartedUnderChannelLockBeginTogether)
{
    CounterSource counter;
    const HSTREAM source = counter.create(48000);
    Output a, b;
    makeOutput(a, 1, source, 0x30010);
    makeOutput(b, 2, source, 0x30010);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(counter.calls.load(), 0);  // paused splits consume nothing early
    ASSERT_TRUE(BASS_ChannelLock(a.mixer, TRUE));
    ASSERT_TRUE(BASS_ChannelLock(b.mixer, TRUE));
    BASS_Mixer_ChannelFlags(a.split, 0, BASS_MIXER_CHAN_PAUSE);
    BASS_Mixer_ChannelFlags(b.split, 0, BASS_MIXER_CHAN_PAUSE);
    BASS_ChannelLock(a.mixer, FALSE);
    BASS_ChannelLock(b.mixer, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int64_t firstA = 0, firstB = 0;
    EXPECT_TRUE(a.recorder.consecutive(&firstA));
    EXPECT_TRUE(b.recorder.consecutive(&firstB));
    EXPECT_EQ(firstA, 1);
    EXPECT_EQ(firstB, 1);
    for (HSTREAM h : {a.split, b.split, a.mixer, b.mixer, source})
        EXPECT_TRUE(BASS_StreamFree(h));
}

TEST_F(SplitTest, ChannelLockHoldsTheMixer)
{
    CounterSource counter;
    const HSTREAM source = counter.create(48000);
    Output out;
    makeOutput(out, 1, source, BASS_MIXER_CHAN_NORAMPIN);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(BASS_ChannelLock(out.mixer, TRUE));
    const QWORD held = BASS_ChannelGetPosition(out.mixer, BASS_POS_BYTE);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(BASS_ChannelGetPosition(out.mixer, BASS_POS_BYTE), held);
    BASS_ChannelLock(out.mixer, FALSE);
    // Released, the device renders again as soon as it is scheduled, however busy the machine.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (BASS_ChannelGetPosition(out.mixer, BASS_POS_BYTE) <= held && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(BASS_ChannelGetPosition(out.mixer, BASS_POS_BYTE), held);
    EXPECT_TRUE(out.recorder.consecutive());
    for (HSTREAM h : {out.split, out.mixer, source})
        EXPECT_TRUE(BASS_StreamFree(h));
}

TEST_F(SplitTest, FreeingTheSourceEndsItsSplits)
{
    CounterSource counter;
    const HSTREAM source = counter.create(48000);
    const HSTREAM split = BASS_Split_StreamCreate(source, BASS_STREAM_DECODE, nullptr);
    const HSTREAM other = BASS_Split_StreamCreate(source, BASS_STREAM_DECODE, nullptr);
    pull(split, 100, 2);
    ASSERT_TRUE(BASS_StreamFree(source));
    EXPECT_EQ(pull(other, 1000, 2).size(), 200u);  // what was buffered
    float buf[4];
    EXPECT_EQ(BASS_ChannelGetData(other, buf, sizeof(buf)), DWORD(-1));
    EXPECT_EQ(BASS_Split_StreamGetSource(split), 0u);
    BASS_StreamFree(split);
    BASS_StreamFree(other);
}

}  // namespace quvara::bass::test
