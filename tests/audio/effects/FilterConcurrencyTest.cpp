// Ranges, curves and knob maps change on the settings side while the audio thread applies
// knobs through them: the audio side must never read a list that is being replaced.
#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "support/AudioThreadAllocations.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace dj::audio;
using namespace quvara::test;

TEST(FilterConcurrency, SettingsEditsDuringRenderingAreSafe)
{
    CAudioEffectZPEffect effect(0, 0);
    effect.LoadConfig(parseElement(QStringLiteral(R"(<effect always="1" on-transition-time="0" smooth-factor="5">
      <filter name="ParamEQ" eq-type="9"><paramFC value="1000" min="100" max="5000" mappings="1"/>
        <paramQ value="1"/><paramGain value="0" min="-12" max="12" mappings="1"/></filter></effect>)")),
        false);
    effect.SetChannel(0);
    ZPFilterBase* filter = effect.getFilterList().first();

    std::atomic<bool> stop {false};
    std::thread audio([&] {
        std::vector<float> block = stereoSine(440, 0.5, 256);
        int i = 0;
        while (!stop.load()) {
            effect.ModifyParam(0, float((i++ * 37) % 1000));
            render(effect, block, 256);
        }
    });
    for (int i = 0; i < 3000; ++i) {
        QList<QPointF> curve;
        for (int p = 0; p <= 8 + i % 5; ++p)
            curve.append(QPointF(p / double(8 + i % 5), (p / double(8 + i % 5)) * (p / double(8 + i % 5))));
        filter->changeParam(0, 1000, 100 + i % 50, 5000, 0, curve);
        filter->updateParamMap(i % 2 ? 1 : 2, 3);
    }
    stop = true;
    audio.join();
    EXPECT_GE(filter->GetParam(0), 20.0f);
}

// A sample-rate change while a copy plays on an audio thread: the editor builds the new
// component, the audio thread swaps it in between blocks and the editor frees the old one, so
// the audio thread never allocates, frees or runs on a freed component (AddressSanitizer), and
// the rate and the parameters read back as set.
TEST(FilterConcurrency, SampleRateChangesWhileACopyPlays)
{
    for (ZPFilterBaseType_enum type : {ZPFilterType_Delay, ZPFilterType_ParamEQ, ZPFilterType_Dynamics,
             ZPFilterType_MDynamics, ZPFilterType_Gater}) {
        std::unique_ptr<ZPFilterBase> source(ZPFilterBase::CreateFilterInstance(type, 44100.0f, 2));
        ASSERT_NE(source, nullptr);
        SCOPED_TRACE(source->metaObject()->className());
        std::unique_ptr<ZPFilterBase> copy(ZPFilterBase::DuplicateFilterInstance(source.get()));
        const float value = copy->ranges()[0].max;
        copy->SetParam(0, value);
        const float expected = copy->GetParam(0);

        std::atomic<bool> stop {false};
        std::atomic<bool> started {false};
        std::atomic<int> blocks {0};
        std::atomic<bool> finite {true};
        std::thread audio([&] {
            PlanarStereo signal(256, 0.5f);
            float* ch[2] = {signal.left.data(), signal.right.data()};
            copy->Process(ch, ch, 256); // first block outside the count
            AllocationCounter::markAudioThread();
            started = true;
            while (!stop.load()) {
                std::fill(signal.left.begin(), signal.left.end(), 0.5f);
                std::fill(signal.right.begin(), signal.right.end(), -0.5f);
                copy->Process(ch, ch, 256);
                finite = finite && std::isfinite(signal.left[255]) && std::isfinite(signal.right[255]);
                blocks.fetch_add(1);
            }
        });
        while (!started.load())
            std::this_thread::yield();
        AudioThreadAllocations allocations;
        for (int i = 0; i < 40; ++i)
            copy->SetSampleRate(i % 2 ? 44100 : 48000);
        copy->SetSampleRate(32000);
        while (blocks.load() < 4)
            std::this_thread::yield();
        const long counted = allocations.stop();
        stop = true;
        audio.join();
        std::printf("%s: 41 rate changes over %d blocks, %ld allocations on the audio thread (bound 0)\n",
            source->metaObject()->className(), blocks.load(), counted);
        EXPECT_EQ(counted, 0);
        EXPECT_TRUE(finite.load());
        EXPECT_EQ(copy->sampleRate(), 32000.0f);
        EXPECT_EQ(copy->GetParam(0), expected);
    }
}
