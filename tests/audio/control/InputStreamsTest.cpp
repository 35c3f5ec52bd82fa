// Audio inputs through the engine's own routing: a Master input element is heard at once.
#include "../engine/EngineTestSupport.h"
#include "audio/control/BassControl.h"
#include "audio/engine/AudioDevice.h"
#include "audio/record/BassMicStream.h"
#include "core/Constants.h"

#include <QThread>
#include <cmath>
#include <gtest/gtest.h>

namespace et = quvara::engine::test;
using namespace dj;
using namespace dj::audio;

namespace {

class InputStreamsTest : public et::OutputTest
{
protected:
    void TearDown() override
    {
        engine.reset();
        et::OutputTest::TearDown();
    }
    std::unique_ptr<BassControl> engine;
};

TEST_F(InputStreamsTest, AMasterInputIsHeardAtItsLevel)
{
    engine = std::make_unique<BassControl>();
    AudioElement output;
    output.type = AUDIO_ELEMENT_MASTER;
    output.device = nullOutput(3);
    AudioElement input;
    input.type = AUDIO_ELEMENT_MASTER;
    input.device = nullInput();
    engine->invokeAndWait([&] { engine->setElements({output, input}); });
    engine->initAndWait(0);
    ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
    int inputs = 0;
    bool playing = false;
    engine->invokeAndWait([&] {
        inputs = int(engine->inputStreams().size());
        playing = inputs == 1 && engine->inputStreams().first()->isRecording();
    });
    ASSERT_EQ(inputs, 1);
    EXPECT_TRUE(playing);

    // The test devices are silent: the input's frames come through its recording callback.
    BassMicStream* stream = nullptr;
    engine->invokeAndWait([&] { stream = engine->inputStreams().first(); });
    float peak = 0.0f;
    for (int b = 0; b < 60; ++b) {
        std::vector<float> frames(2 * 441);
        for (int i = 0; i < 441; ++i)
            frames[size_t(2 * i)] = frames[size_t(2 * i + 1)] =
                0.25f * float(std::sin(2.0 * M_PI * 1000.0 * double(b * 441 + i) / 44100.0));
        BassMicStream::RecordingCallback(0, frames.data(), unsigned(frames.size() * 4), stream);
        const std::vector<float> out = render(3, 441);
        if (b > 30)
            for (size_t i = 0; i < out.size(); i += 2)
                peak = std::max(peak, std::fabs(out[i]));
    }
    const double level = 20.0 * std::log10(double(peak) / 0.25);
    std::cout << "input peak at the master " << peak << ": " << level << " dB of the input (bound 0 +- 0.1)\n";
    EXPECT_NEAR(level, 0.0, 0.1);
}

} // namespace
