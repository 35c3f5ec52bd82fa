#include "audio/record/BassMicStream.h"

#include "../engine/EngineTestSupport.h"
#include "audio/engine/AudioDevice.h"
#include "core/AudioRecords.h"
#include "support/AllocationCounter.h"
#include "support/ChildTest.h"

#include <cmath>
#include <gtest/gtest.h>

namespace et = quvara::engine::test;
using namespace dj;
using namespace dj::audio;

namespace {

TEST(BassMicStreamChannels, TakesTheElementsChannelsOutOfEveryFrame)
{
    // Four device channels, frame f holding 10f + channel.
    std::vector<float> in(4 * 5);
    for (int f = 0; f < 5; ++f)
        for (int c = 0; c < 4; ++c)
            in[size_t(4 * f + c)] = float(10 * f + c);
    std::vector<float> mono(5);
    BassMicStream::extractChannels(in.data(), 5, 4, 3, true, mono.data());
    EXPECT_EQ(mono, (std::vector<float> {3, 13, 23, 33, 43}));
    std::vector<float> stereo(10);
    BassMicStream::extractChannels(in.data(), 5, 4, 1, false, stereo.data());
    EXPECT_EQ(stereo, (std::vector<float> {1, 2, 11, 12, 21, 22, 31, 32, 41, 42}));
}

class BassMicStreamTest : public et::OutputTest
{
protected:
    void SetUp() override
    {
        et::OutputTest::SetUp();
        master = openOutput(AUDIO_ELEMENT_MASTER, 1, &gain);
        ASSERT_TRUE(master);
    }
    void TearDown() override
    {
        master.reset();
        et::OutputTest::TearDown();
    }
    std::unique_ptr<BassMicStream> masterInput(bool mono, int monoType, int channel)
    {
        AudioElement element;
        element.type = AUDIO_ELEMENT_MASTER;
        element.device = nullInput();
        element.mono = mono;
        element.monoType = monoType;
        element.channel = channel;
        auto input = std::make_unique<BassMicStream>(element);
        input->setOutputMixers({master.get()});
        QObject::connect(input.get(), &BassMicStream::mic_property_changed,
            [this](AUDIOEnum property, int, QVariant value) {
                if (property == AUDIO_MIC_STATE)
                    states.append(value.toBool());
            });
        return input;
    }
    // Feeds synthetic device frames through the recording callback.
    static void feed(BassMicStream& input, const std::vector<float>& frames)
    {
        EXPECT_TRUE(BassMicStream::RecordingCallback(
            0, frames.data(), unsigned(frames.size() * sizeof(float)), &input));
    }

    static AudioDevice* nullInputDevice(BassMicStream& input) { return input.element().device.data(); }

    float gain = 1.0f;
    std::unique_ptr<AudioMixer> master;
    QList<bool> states;
};

TEST_F(BassMicStreamTest, StartReportsPausedPlayReportsOnceAndPauseAgain)
{
    auto input = masterInput(false, 0, 0);
    ASSERT_TRUE(input->open(et::kRate));
    ASSERT_TRUE(input->start());
    EXPECT_EQ(states, QList<bool> {false});
    EXPECT_TRUE(input->play());
    EXPECT_EQ(states, (QList<bool> {false, true}));
    EXPECT_TRUE(input->play());
    EXPECT_EQ(states.size(), 2);
    EXPECT_TRUE(input->pause());
    EXPECT_EQ(states, (QList<bool> {false, true, false}));
}

TEST_F(BassMicStreamTest, MonoTypeOneIsHeardOnTheRightOnlyAndStereoPassesUnchanged)
{
    struct Case
    {
        const char* name;
        bool mono;
        int monoType;
        int channel;
        float left;
        float right;
    };
    // The device frames hold 0.25 on channel 0 and 0.5 on channel 1.
    const Case cases[] = {
        {"mono type 1 on channel 1", true, 1, 1, 0.0f, 0.5f},
        {"mono type 0 on channel 0", true, 0, 0, 0.25f, 0.0f},
        {"mono type 2 on channel 1", true, 2, 1, 0.25f, 0.25f},
        {"stereo on channel 0", false, 0, 0, 0.25f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = masterInput(c.mono, c.monoType, c.channel);
        ASSERT_TRUE(input->open(et::kRate));
        std::vector<float> frames(2 * 4096);
        for (size_t i = 0; i < frames.size(); i += 2) {
            frames[i] = 0.25f;
            frames[i + 1] = 0.5f;
        }
        feed(*input, frames);
        const std::vector<float> out = render(1, 2048);
        // Past any start ramp, the level of each side.
        const float left = out[2 * 1500];
        const float right = out[2 * 1500 + 1];
        const float scale = c.left != 0.0f ? left / c.left : right / c.right; // the limiter's fixed gain
        std::cout << c.name << ": left " << left << ", right " << right << "\n";
        EXPECT_NEAR(scale, 1.0f, 0.02f);
        EXPECT_NEAR(left, c.left * scale, 1e-4f);
        EXPECT_NEAR(right, c.right * scale, 1e-4f);
    }
}

// The recording thread's callback, with blocks larger than the conversion buffer and of an
// odd byte length, while the mix pulls what it pushed. The input is started but left paused:
// playing, the null device's own recording thread would push its blocks beside the test's,
// two producers where the stream takes one, and on a busy machine fill the stream faster
// than the renders below empty it.
TEST_F(BassMicStreamTest, TheInputCallbackAllocatesNothing)
{
    auto input = masterInput(false, 0, 0);
    ASSERT_TRUE(input->open(et::kRate));
    ASSERT_TRUE(input->start());
    std::vector<float> frames(2 * 16384 + 1, 0.25f);
    feed(*input, frames); // the first block may set up what the stream keeps
    render(1, 16384);
    long allocations = 0;
    // Each round's block is heard: the render that pulls it carries the input's level, 0.25
    // on both sides, from its first frame to its last.
    int heardRounds = 0;
    float quietest = 1.0f;
    for (int round = 0; round < 20; ++round) {
        {
            quvara::test::AllocationCounter counter;
            BassMicStream::RecordingCallback(0, frames.data(), unsigned(frames.size() * sizeof(float) - 2), input.get());
            allocations += counter.count();
        }
        const std::vector<float> out = render(1, 16384);
        float low = 1.0f;
        for (const float s : out)
            low = std::min(low, std::fabs(s));
        quietest = std::min(quietest, low);
        heardRounds += low > 0.2f ? 1 : 0;
    }
    std::cout << "allocations in the input callback " << allocations << " (bound 0); " << heardRounds
              << " of 20 rounds heard at the master, the quietest sample " << quietest << " (bound > 0.2)\n";
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(heardRounds, 20) << "the callback did not deliver every block to the mix";
}

TEST_F(BassMicStreamTest, ADeviceThatCannotOpenSaysSoAndAnElementBeyondItsChannelsIsRefused)
{
    AudioElement element;
    element.type = AUDIO_ELEMENT_MASTER;
    element.device = QSharedPointer<AudioDevice>::create(
        "Gone", "Gone", "null:input9", QString(), AUDIO_DEVICE_SYSTEM, -1, true);
    BassMicStream gone(element);
    QList<UIDJError> errors;
    QObject::connect(&gone, &BassMicStream::mic_error,
        [&](DJErrorEnum, int, QVariant value) { errors.append(value.value<UIDJError>()); });
    EXPECT_FALSE(gone.open(et::kRate));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].code, 0);
    EXPECT_EQ(errors[0].text, "Cannot init device: Gone");
    EXPECT_EQ(errors[0].priority, 10);

    auto beyond = masterInput(false, 0, 1); // channels 1 and 2 of a stereo device
    EXPECT_FALSE(beyond->open(et::kRate));
}

TEST_F(BassMicStreamTest, TheNullInputsToneReachesTheMasterAndHalfMicVolumeLowersItBySixDecibels)
{
    // This executable's null input is silent; the child's plays its 1 kHz tone.
    if (!quvara::test::inChildRun()) {
        EXPECT_EQ(quvara::test::runTestInChild(
                      "BassMicStreamTest.TheNullInputsToneReachesTheMasterAndHalfMicVolumeLowersItBySixDecibels",
                      {{"QUVARA_TEST_NULL_AUDIO", "outputs:3,inputs:1"}}),
            0);
        return;
    }
    auto input = masterInput(false, 0, 0);
    ASSERT_TRUE(input->open(et::kRate));
    ASSERT_TRUE(input->start());
    ASSERT_TRUE(input->play());
    // Renders at the input's own pace; the peak over the second half of the window, when
    // what was captured before it has played out.
    const auto peakOver = [](double seconds) {
        return et::pacedPeak(seconds, 0.5, [](int frames) { return render(1, frames); });
    };
    const float full = peakOver(1.5);
    ASSERT_TRUE(input->isRecording());
    // What the engine's mic_volume does to every input device.
    ASSERT_TRUE(nullInputDevice(*input)->setDeviceVolume(0.5f));
    const float half = peakOver(1.5);
    const double fullDb = 20.0 * std::log10(full / 0.25);
    const double dropDb = 20.0 * std::log10(half / full);
    std::cout << "tone at the master: " << fullDb << " dB re 0.25 (bound +-0.2), mic volume 0.5: " << dropDb
              << " dB (bound -6.0 +-0.1)\n";
    EXPECT_NEAR(fullDb, 0.0, 0.2);
    EXPECT_NEAR(dropDb, -6.0, 0.1);
}

} // namespace
