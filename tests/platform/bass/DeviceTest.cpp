// Devices, the null clock, configuration and recording.
#include "BassTestSupport.h"

#include "support/WavFixture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <cstring>
#include <thread>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace quvara::bass::test {

namespace {

class DeviceTest : public BassTest
{
};

struct ByteCounter
{
    std::atomic<int64_t> bytes{0};
    static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user)
    {
        static_cast<ByteCounter*>(user)->bytes.fetch_add(length);
        std::memset(buffer, 0, length);
        return length;
    }
};

// A system stream of `counter` playing unbuffered on device 0; 0 when it could not start.
HSTREAM playedOnTheNullDevice(ByteCounter& counter)
{
    const HSTREAM system = BASS_StreamCreate(48000, 2, 0x110, &ByteCounter::proc, &counter);
    if (!system)
        return 0;
    BASS_ChannelSetAttribute(system, BASS_ATTRIB_NOBUFFER, 1);
    if (!BASS_ChannelPlay(system, FALSE)) {
        BASS_StreamFree(system);
        return 0;
    }
    return system;
}

// Bytes per second the playing device asked of `counter` over `span`.
double byteRateOver(const ByteCounter& counter, std::chrono::milliseconds span)
{
    const int64_t before = counter.bytes.load();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return double(counter.bytes.load() - before) / seconds;
}

// How often the threads of this process woke so far.
long long wakeupsOfThisProcess()
{
    long long sum = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches") || line.starts_with("nonvoluntary_ctxt_switches"))
                sum += std::stoll(line.substr(line.find(':') + 1));
    }
    return sum;
}

}  // namespace

TEST_F(DeviceTest, DeviceApiTable)
{
    BASS_DEVICEINFO info;
    ASSERT_TRUE(BASS_GetDeviceInfo(0, &info));
    EXPECT_STREQ(info.name, "No sound");
    EXPECT_STREQ(info.driver, "");
    EXPECT_TRUE(info.flags & BASS_DEVICE_ENABLED);
    ASSERT_TRUE(BASS_GetDeviceInfo(1, &info));
    EXPECT_STRNE(info.driver, "");
    EXPECT_FALSE(BASS_GetDeviceInfo(3, &info));  // two virtual outputs
    EXPECT_TRUE(BASS_RecordGetDeviceInfo(0, &info));
    EXPECT_FALSE(BASS_RecordGetDeviceInfo(1, &info));

    EXPECT_FALSE(BASS_Init(0, 48000, 0));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    ASSERT_TRUE(BASS_Init(1, 44100, BASS_DEVICE_LATENCY));
    BASS_INFO bi;
    ASSERT_TRUE(BASS_GetInfo(&bi));
    EXPECT_EQ(bi.freq, 44100u);
    EXPECT_EQ(bi.speakers, 2u);
    EXPECT_GT(bi.minbuf, 0u);
    // Handles made under device 1 die with it; device-0 decode channels live on.
    CounterSource counter;
    const HSTREAM onOne = counter.create(44100);
    BASS_SetDevice(0);
    const HSTREAM onZero = counter.create(44100);
    BASS_SetDevice(1);
    ASSERT_TRUE(BASS_Free());
    float v;
    EXPECT_FALSE(BASS_ChannelGetAttribute(onOne, BASS_ATTRIB_VOL, &v));
    EXPECT_TRUE(BASS_ChannelGetAttribute(onZero, BASS_ATTRIB_VOL, &v));
    EXPECT_FALSE(BASS_SetDevice(1));
    ASSERT_TRUE(BASS_Init(1, 48000, 0));  // free then init works
    ASSERT_TRUE(BASS_Free());
    BASS_SetDevice(0);
    BASS_StreamFree(onZero);

    ASSERT_TRUE(BASS_RecordInit(0));
    EXPECT_FALSE(BASS_RecordInit(0));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    float level = -1;
    EXPECT_EQ(BASS_RecordGetInput(0, &level) & BASS_INPUT_TYPE_MASK, BASS_INPUT_TYPE_MIC);
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(BASS_RecordGetInput(1, &level), DWORD(-1));
    EXPECT_TRUE(BASS_RecordFree());

    EXPECT_EQ(BASS_GetConfig(0x7777), DWORD(-1));
    ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_BUFFER, 37));
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_BUFFER), 37u);
    ASSERT_TRUE(BASS_SetVolume(0.25f));
    EXPECT_EQ(BASS_GetVolume(), 0.25f);
    BASS_SetVolume(1.0f);
}

TEST_F(DeviceTest, CurrentDeviceIsPerThread)
{
    ASSERT_TRUE(BASS_Init(1, 48000, 0));
    ASSERT_TRUE(BASS_Init(2, 48000, 0));
    ByteCounter c1, c2;
    HSTREAM s1 = 0, s2 = 0;
    std::thread t1([&] {
        BASS_SetDevice(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s1 = BASS_StreamCreate(48000, 2, 0x110, &ByteCounter::proc, &c1);
    });
    std::thread t2([&] {
        BASS_SetDevice(2);
        s2 = BASS_StreamCreate(48000, 2, 0x110, &ByteCounter::proc, &c2);
    });
    t1.join();
    t2.join();
    ASSERT_NE(s1, 0u);
    ASSERT_NE(s2, 0u);
    BASS_SetDevice(2);
    BASS_Free();
    float v;
    EXPECT_TRUE(BASS_ChannelGetAttribute(s1, BASS_ATTRIB_VOL, &v));
    EXPECT_FALSE(BASS_ChannelGetAttribute(s2, BASS_ATTRIB_VOL, &v));
    BASS_SetDevice(1);
    BASS_Free();
    BASS_SetDevice(0);
}

// A null card's rate as another program would see and change it: the rate it was last
// opened at or set to, each change reported once, on the thread that made it.
TEST_F(DeviceTest, NullCardsNominalRateIsReadSetAndReported)
{
    struct Reports
    {
        std::vector<std::pair<DWORD, DWORD>> seen;
        std::vector<std::thread::id> threads;
        static void proc(DWORD device, DWORD rate, void* user)
        {
            auto* self = static_cast<Reports*>(user);
            self->seen.emplace_back(device, rate);
            self->threads.push_back(std::this_thread::get_id());
        }
    } reports;
    ASSERT_TRUE(BASS_SetRateChangeNotify(&Reports::proc, &reports));
    ASSERT_TRUE(BASS_Init(2, 88200, 0));
    EXPECT_EQ(BASS_GetDeviceNominalRate(2), 88200u) << "an open sets the card's rate";
    BASS_SetDevice(2);
    BASS_Free();
    EXPECT_EQ(BASS_GetDeviceNominalRate(2), 88200u) << "a closed card keeps it";
    std::thread::id setter;
    std::thread([&] {
        setter = std::this_thread::get_id();
        for (DWORD rate : {44100u, 48000u, 48000u, 96000u})
            EXPECT_TRUE(BASS_SetDeviceNominalRate(2, rate)) << rate;
    }).join();
    for (DWORD refused : {0u, 22050u, 192000u})
        EXPECT_FALSE(BASS_SetDeviceNominalRate(2, refused)) << refused;
    EXPECT_FALSE(BASS_SetDeviceNominalRate(0, 48000)) << "the no-sound device";
    EXPECT_FALSE(BASS_SetDeviceNominalRate(99, 48000));
    EXPECT_EQ(BASS_GetDeviceNominalRate(2), 96000u);
    EXPECT_EQ(BASS_GetDeviceNominalRate(99), 0u);
    ASSERT_TRUE(BASS_SetRateChangeNotify(nullptr, nullptr));
    const std::vector<std::pair<DWORD, DWORD>> expected {{2, 88200}, {2, 44100}, {2, 48000}, {2, 96000}};
    EXPECT_EQ(reports.seen, expected) << "an unchanged rate is not reported";
    ASSERT_EQ(reports.threads.size(), expected.size());
    EXPECT_EQ(reports.threads.back(), setter);
    BASS_SetDevice(0);
}

TEST_F(DeviceTest, NullDeviceClockKeepsRealTimeAndManualStepsAreExact)
{
    ByteCounter counter;
    const HSTREAM system = playedOnTheNullDevice(counter);
    ASSERT_NE(system, 0u);
    EXPECT_EQ(BASS_ChannelIsActive(system), DWORD(BASS_ACTIVE_PLAYING));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NEAR(byteRateOver(counter, std::chrono::seconds(1)), 48000.0 * 8, 48000.0 * 8 * 0.02);

    ASSERT_TRUE(BASS_NullSetManual(0, TRUE));
    const int64_t before = counter.bytes.load();
    ASSERT_TRUE(BASS_NullRender(0, 1000, nullptr));
    EXPECT_EQ(counter.bytes.load() - before, 8000);
    ASSERT_TRUE(BASS_NullSetManual(0, FALSE));
    ASSERT_TRUE(BASS_ChannelStop(system));
    EXPECT_EQ(BASS_ChannelIsActive(system), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_TRUE(BASS_StreamFree(system));

    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE);
    ConstSource one;
    const HSTREAM s = one.create(48000);
    BASS_Mixer_StreamAddChannel(mixer, s, 0);
    pull(mixer, 48000, 2);
    float cpu = -1;
    ASSERT_TRUE(BASS_ChannelGetAttribute(mixer, BASS_ATTRIB_CPU, &cpu));
    EXPECT_GE(cpu, 0.0f);
    EXPECT_LE(cpu, 100.0f);
    BASS_StreamFree(s);
    BASS_StreamFree(mixer);
}

// An output with only paused streams (or none) does not wake every period to render silence;
// a stream that plays again is fed at once and at the real rate, not in a rush to catch up.
TEST_F(DeviceTest, NullClockSleepsWhileNothingPlaysAndResumesAtTheRealRate)
{
    ByteCounter counter;
    const HSTREAM system = playedOnTheNullDevice(counter);
    ASSERT_NE(system, 0u);
    auto wakeupsOver = [](std::chrono::milliseconds span) {
        const long long before = wakeupsOfThisProcess();
        std::this_thread::sleep_for(span);
        return wakeupsOfThisProcess() - before;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long long playingWakeups = wakeupsOver(std::chrono::milliseconds(500));
    ASSERT_TRUE(BASS_ChannelPause(system));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int64_t pausedBytes = counter.bytes.load();
    const long long pausedWakeups = wakeupsOver(std::chrono::milliseconds(500));
    std::printf("wakeups over 0.5 s: %lld playing, %lld paused (bound 20)\n", playingWakeups, pausedWakeups);
    EXPECT_EQ(counter.bytes.load(), pausedBytes);
    EXPECT_GT(playingWakeups, 50);
    EXPECT_LE(pausedWakeups, 20);

    ASSERT_TRUE(BASS_ChannelPlay(system, FALSE));
    const double resumed = byteRateOver(counter, std::chrono::milliseconds(300)) / 8.0;
    std::printf("frames per second after the idle spell: %.0f (48000 +- 5 %%)\n", resumed);
    EXPECT_NEAR(resumed, 48000.0, 48000.0 * 0.05);
    EXPECT_TRUE(BASS_StreamFree(system));
}

TEST_F(DeviceTest, StreamsAtAnotherRateThanTheDeviceAreResampled)
{
    ASSERT_TRUE(BASS_Init(1, 48000, 0));
    ASSERT_TRUE(BASS_NullSetManual(1, TRUE));
    SineSource sine;
    sine.rate = 44100;
    sine.channels = 2;
    const HSTREAM s = sine.create(BASS_SAMPLE_FLOAT);
    ASSERT_NE(s, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    std::vector<float> out(48000 * 2);
    ASSERT_TRUE(BASS_NullRender(1, 48000, out.data()));
    EXPECT_NEAR(quvara::test::zeroCrossingFrequency(out, 2, 0, 48000), 1000.0, 1.0);
    EXPECT_NEAR(double(sine.done), 44100.0, 100.0);
    BASS_StreamFree(s);
    BASS_SetDevice(1);
    BASS_Free();
    BASS_SetDevice(0);
}

TEST_F(DeviceTest, DeviceOutputAppliesStreamDeviceAndGlobalVolumes)
{
    ASSERT_TRUE(BASS_Init(1, 48000, 0));
    ASSERT_TRUE(BASS_NullSetManual(1, TRUE));
    ConstSource half;
    half.value = 0.5f;
    const HSTREAM s = half.create(48000, BASS_SAMPLE_FLOAT);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    BASS_ChannelSetAttribute(s, BASS_ATTRIB_VOL, 0.5f);
    BASS_SetVolume(0.5f);
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 5000);
    float out[256];
    ASSERT_TRUE(BASS_NullRender(1, 128, out));
    EXPECT_FLOAT_EQ(out[255], 0.0625f);
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10000);
    // Paused streams are silent; stopped ones are no longer asked.
    ASSERT_TRUE(BASS_ChannelPause(s));
    ASSERT_TRUE(BASS_NullRender(1, 128, out));
    EXPECT_EQ(out[255], 0.0f);
    ASSERT_TRUE(BASS_ChannelStop(s));
    const int calls = half.calls.load();
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    BASS_ChannelStop(s);
    BASS_NullRender(1, 128, out);
    EXPECT_EQ(half.calls.load(), calls);
    BASS_StreamFree(s);
    BASS_SetDevice(1);
    BASS_SetVolume(1.0f);
    BASS_Free();
    BASS_SetDevice(0);
}

TEST_F(DeviceTest, RecordingDeliversPeriodsOnlyWhilePlaying)
{
    struct Capture
    {
        std::atomic<int> calls{0};
        std::atomic<DWORD> length{0};
        std::atomic<bool> refuse{false};
        std::atomic<float> peak{0};
        static BOOL proc(HRECORD, const void* buffer, DWORD length, void* user)
        {
            auto* self = static_cast<Capture*>(user);
            self->calls.fetch_add(1);
            self->length = length;
            self->peak = std::abs(static_cast<const float*>(buffer)[length / 8]);
            return !self->refuse.load();
        }
    };
    ASSERT_TRUE(BASS_RecordInit(0));
    Capture capture;
    const HRECORD rec =
        BASS_RecordStart(48000, 2, BASS_SAMPLE_FLOAT | BASS_RECORD_PAUSE | (10 << 16), &Capture::proc, &capture);
    ASSERT_NE(rec, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(capture.calls.load(), 0);
    EXPECT_EQ(BASS_ChannelIsActive(rec), DWORD(BASS_ACTIVE_PAUSED));
    ASSERT_TRUE(BASS_ChannelPlay(rec, TRUE));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR(capture.calls.load(), 50, 8);
    EXPECT_EQ(capture.length.load(), 480u * 2 * 4);
    ASSERT_TRUE(BASS_ChannelPause(rec));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int paused = capture.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(capture.calls.load(), paused);
    capture.refuse = true;
    BASS_ChannelPlay(rec, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(BASS_ChannelIsActive(rec), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_TRUE(BASS_StreamFree(rec));
    EXPECT_TRUE(BASS_RecordFree());
}

// A program that exits with its input still capturing (the display's connection lost, and
// the toolkit ends the process) must not have the capture thread read the input after the
// process's state is torn down: the exit's leak check gives the thread time to wake. What the
// exit leaves unfreed on purpose is not a leak.
TEST_F(DeviceTest, AnExitWhileCapturingStopsTheCaptureFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
#if defined(__SANITIZE_ADDRESS__)
            __lsan_disable();
#endif
            BASS_RecordInit(0);
            const HRECORD rec = BASS_RecordStart(48000, 2, BASS_SAMPLE_FLOAT | (10 << 16),
                [](HRECORD, const void*, DWORD, void*) -> BOOL { return TRUE; }, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(rec ? 50 : 0));
            std::exit(rec ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace quvara::bass::test
