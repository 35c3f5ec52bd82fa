// A deck's copy of an effect of four filters plays on an audio thread while pane edits
// (values, ranges, replaced curves, knob choices, "Use BPM") reach it and its knob moves:
// the audio thread never allocates, and the sound stays finite.
#include "EffectsPageFixture.h"
#include "audio/effects/EffectsTestSupport.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "support/AllocationCounter.h"

#include <QCoreApplication>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace dj::audio;

TEST(PaneEditsRealTime, CopyPlaysWithoutAllocatingWhileEditsArrive)
{
    quvara::test::writeUserFx(R"(<effects><effect name="Four">
        <filter name="BitCrush" enabled="1"><param1 value="12" min="4" max="16" mappings="1"/></filter>
        <filter name="Delay" enabled="1"/><filter name="Phaser" enabled="1"/>
        <filter name="ParamEQ" enabled="1" eq-type="9"><paramFC value="1000" min="200" max="4000" mappings="1"/>
        <paramQ value="1"/><paramGain value="3"/></filter></effect></effects>)");
    EffectConfig list;
    auto* source = qobject_cast<CAudioEffectZPEffect*>(list.getEffect(0));
    ASSERT_NE(source, nullptr);
    std::unique_ptr<CAudioEffectZPEffect> copy(static_cast<CAudioEffectZPEffect*>(source->Copy()));
    copy->ActivateEffect(true);
    copy->ModifyParam(0, 500);

    std::atomic<bool> stop {false};
    std::atomic<long> allocations {-1};
    std::atomic<int> blocks {0};
    std::atomic<bool> finite {true};
    std::thread audio([&] {
        quvara::test::AllocationCounter::markAudioThread();
        auto block = quvara::test::stereoSine(440, 0.5, 256);
        quvara::test::render(*copy, block, 256); // first block outside the count
        quvara::test::AllocationCounter counter;
        while (!stop.load()) {
            quvara::test::render(*copy, block, 256);
            for (float s : block)
                finite = finite && std::isfinite(s);
            blocks.fetch_add(1);
        }
        allocations = counter.count();
    });

    const QList<ZPFilterBase*> filters = source->getFilterList();
    for (int i = 0; i < 10000; ++i) {
        ZPFilterBase* f = filters[i % filters.size()];
        const float t = float(i % 100) / 100.0f;
        switch (i % 5) {
        case 0:
            f->paneEdit(FilterPaneEdit::param(0, f->ranges()[0].min, f->ranges()[0].min, f->ranges()[0].max, {}));
            break;
        case 1:
            f->paneEdit(FilterPaneEdit::param(
                0, f->ranges()[0].max, f->ranges()[0].min, f->ranges()[0].max, {{0, 0}, {t, 1 - t}, {1, 1}}));
            break;
        case 2:
            f->paneEdit(FilterPaneEdit::withIndex(FilterPaneEdit::Mapping, 1 + i % 2, 0));
            break;
        case 3:
            f->paneEdit(FilterPaneEdit::withFlag(FilterPaneEdit::UseBpm, i % 2 == 0));
            break;
        default:
            copy->ModifyParam(0, float(i % 1000));
            break;
        }
        if (i % 50 == 0)
            QCoreApplication::processEvents(); // the copy, living here, applies what arrived
    }
    QCoreApplication::processEvents();
    stop = true;
    audio.join();
    std::printf("%d blocks rendered during 10,000 edits: %ld allocations on the audio thread (bound 0)\n",
        blocks.load(), allocations.load());
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(copy->getFilterList()[0]->getEffectMapingsForFilterParam(0),
        source->getFilterList()[0]->getEffectMapingsForFilterParam(0));
}
