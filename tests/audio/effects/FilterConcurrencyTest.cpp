// Ranges, curves and knob maps change on the settings side while the audio thread applies
// knobs through them: the audio side must never read a list that is being replaced.
#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"

#include <atomic>
#include <gtest/gtest.h>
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
