#include "audio/record/BassMicStream.h"

#include "../engine/EngineTestSupport.h"
#include "audio/engine/AudioDevice.h"
#include "core/AudioRecords.h"

#include <QThread>
#include <cmath>
#include <gtest/gtest.h>

namespace et = quvara::engine::test;
using namespace dj;
using namespace dj::audio;

namespace {

QSharedPointer<AudioDevice> nullInput()
{
    return QSharedPointer<AudioDevice>::create(
        "Null input 1", "Null input 1", "null:input1", QString(), AUDIO_DEVICE_SYSTEM, -1, true);
}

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

} // namespace
