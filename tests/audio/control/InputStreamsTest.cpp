// Audio inputs through the engine's own routing: a Master input element is heard at once,
// and inputs play on through a routing change.
#include "../engine/EngineTestSupport.h"
#include "audio/control/BassControl.h"
#include "audio/engine/AudioDevice.h"
#include "audio/record/BassMicStream.h"
#include "core/Constants.h"

#include <QPointer>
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
    // The peak the master's null output n carries while a 1 kHz tone at 0.25 reaches the
    // input through its recording callback (the test devices are silent).
    static float inputPeakAt(BassMicStream* stream, int n)
    {
        float peak = 0.0f;
        for (int b = 0; b < 60; ++b) {
            std::vector<float> frames(2 * 441);
            for (int i = 0; i < 441; ++i)
                frames[size_t(2 * i)] = frames[size_t(2 * i + 1)]
                    = 0.25f * float(std::sin(2.0 * M_PI * 1000.0 * double(b * 441 + i) / 44100.0));
            BassMicStream::RecordingCallback(0, frames.data(), unsigned(frames.size() * 4), stream);
            const std::vector<float> out = render(n, 441);
            if (b > 30)
                for (size_t i = 0; i < out.size(); i += 2)
                    peak = std::max(peak, std::fabs(out[i]));
        }
        return peak;
    }
    static AudioElement row(AudioElementType type, const QSharedPointer<AudioDevice>& device)
    {
        AudioElement e;
        e.type = type;
        e.device = device;
        return e;
    }
    // The engine on these rows, null output 3 rendered by the test.
    void start(const std::vector<AudioElement>& rows)
    {
        engine = std::make_unique<BassControl>();
        engine->invokeAndWait([&] { engine->setElements(rows); });
        engine->initAndWait(0);
        ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
    }
    std::unique_ptr<BassControl> engine;
};

TEST_F(InputStreamsTest, AMasterInputIsHeardAtItsLevel)
{
    start({row(AUDIO_ELEMENT_MASTER, nullOutput(3)), row(AUDIO_ELEMENT_MASTER, nullInput())});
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
    const double level = 20.0 * std::log10(double(inputPeakAt(stream, 3)) / 0.25);
    std::cout << "input at the master: " << level << " dB of the input (bound 0 +- 0.1)\n";
    EXPECT_NEAR(level, 0.0, 0.1);
}

// A routing change at the same rate: an input plays on, not closed and opened again under an
// external deck or a voice on the Master, and a Master input is heard on the new master.
TEST_F(InputStreamsTest, InputsPlayOnThroughARoutingChange)
{
    for (AudioElementType type : {AUDIO_ELEMENT_DECK1, AUDIO_ELEMENT_MASTER}) {
        SCOPED_TRACE(int(type));
        const AudioElement output = row(AUDIO_ELEMENT_MASTER, nullOutput(3));
        const AudioElement input = row(type, nullInput());
        start({output, input});
        QPointer<BassMicStream> before;
        engine->invokeAndWait([&] { before = engine->inputStreams().value(0); });
        ASSERT_TRUE(before);

        const AudioElement headphones = row(AUDIO_ELEMENT_HEADPHONES, nullOutput(2));
        engine->invokeAndWait([&] { engine->applyOutputsSettings({output, headphones, input}); });
        BassMicStream* after = nullptr;
        int inputs = 0;
        engine->invokeAndWait([&] {
            inputs = int(engine->inputStreams().size());
            after = engine->inputStreams().value(0);
        });
        ASSERT_EQ(inputs, 1);
        EXPECT_TRUE(before && after == before.data()) << "the input was closed and opened again";
        if (type == AUDIO_ELEMENT_MASTER) {
            const double level = 20.0 * std::log10(double(inputPeakAt(after, 3)) / 0.25);
            std::cout << "input at the master after the change: " << level << " dB of the input (bound 0 +- 0.1)\n";
            EXPECT_NEAR(level, 0.0, 0.1);
        }
        engine.reset();
        BASS_NullSetManual(3, FALSE);
    }
}

} // namespace
