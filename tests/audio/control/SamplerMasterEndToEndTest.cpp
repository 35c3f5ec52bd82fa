// A sampler pad heard on the master output: the engine with its outputs open on a null
// device, a tone loaded on a pad of deck 3 in sampler mode, pressed while no deck plays.
#include "../engine/EngineTestSupport.h"
#include "EngineFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "core/AudioRecords.h"
#include "platform/bass/bass.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;
namespace et = quvara::engine::test;

namespace {

constexpr int kRate = et::kRate;

class SamplerMasterEndToEndTest : public et::OutputTest
{
protected:
    void SetUp() override
    {
        et::OutputTest::SetUp();
        engine = std::make_unique<BassControl>();
        AudioElement master;
        master.type = AUDIO_ELEMENT_MASTER;
        master.device = nullOutput(3);
        engine->invokeAndWait([&] { engine->setElements({master}); });
        engine->initAndWait(0);
        engine->initAndWait(1);
        ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
    }
    void TearDown() override
    {
        engine.reset();
        et::OutputTest::TearDown();
    }
    void act(UA action, int channel, control_value value)
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    }
    // The master's left channel over `seconds`, in blocks that leave the engine its time.
    std::vector<float> render(double seconds)
    {
        std::vector<float> left;
        std::vector<float> block(1024 * 2);
        for (int done = 0; done < int(seconds * kRate); done += 1024) {
            QThread::msleep(5);
            EXPECT_TRUE(BASS_NullRender(3, 1024, block.data()));
            for (size_t i = 0; i < 1024; ++i)
                left.push_back(block[2 * i]);
        }
        return left;
    }
    static double rmsDb(const std::vector<float>& x)
    {
        double sum = 0.0;
        for (float v : x)
            sum += double(v) * v;
        return 20.0 * std::log10(std::max(std::sqrt(sum / double(std::max<size_t>(x.size(), 1))), 1e-12));
    }

    std::unique_ptr<BassControl> engine;
};

TEST_F(SamplerMasterEndToEndTest, PadSoundsOnTheMasterWithEveryDeckStopped)
{
    const QString tone = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(tone, 1000.0, 2.0, 0.5));
    act(UA::set_deck_mode, 3, control_value::set(PANEL_DECK_SAMPLERS));
    control_value load(CONTROL_STRING, 1);
    load.pressed = true;
    load.extra = tone;
    act(UA::sample_load, 3001, load);
    for (int d = 1; d <= 4; ++d)
        EXPECT_FALSE(engine->stream(d)->isTrackPlaying()) << d;
    const double quiet = rmsDb(render(0.3));
    control_value press = control_value::set(1);
    press.pressed = true;
    act(UA::sample_load_play, 3001, press);
    render(0.3);
    const double playing = rmsDb(render(0.5));
    std::printf("master with the pad playing: %.1f dB over %.1f dB silent (bound: 30 dB more)\n", playing, quiet);
    EXPECT_GT(playing - quiet, 30.0);
}

} // namespace
