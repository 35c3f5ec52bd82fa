// A deck's copy of an effect of four filters plays on an audio thread while pane edits
// (values, ranges, replaced curves, knob choices, "Use BPM") reach it and its knob moves:
// the audio thread never allocates, and the sound stays finite.
#include "EffectsPageFixture.h"
#include "PaneSweep.h"
#include "audio/effects/EffectsTestSupport.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "settings/effects/EffectPanes.h"
#include "support/AllocationCounter.h"

#include <QCoreApplication>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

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

// Every filter type's pane, built as the settings page builds it, has every row, combo and
// check box moved while a copy of its filter plays on an audio thread: the audio thread never
// allocates (its locks are only ever tried) and the sound stays finite.
TEST(PaneEditsRealTime, EveryTypesPaneSweptWhileItsCopyPlays)
{
    installEffectSettingsPanes();
    int types = 0;
    for (const ZPFilterTypeRow& row : kZPFilterTypeTable) {
        std::unique_ptr<ZPFilterBase> filter(ZPFilterBase::CreateFilterInstance(row.type, 44100.0f, 2));
        if (!filter)
            continue; // the one type without a filter
        SCOPED_TRACE(row.name);
        ++types;
        std::unique_ptr<ZPFilterBase> copy(ZPFilterBase::DuplicateFilterInstance(filter.get()));
        QWidget* pane = filter->GetSettingsUi(nullptr); // owned by the filter
        ASSERT_NE(pane, nullptr);

        std::atomic<bool> stop {false};
        std::atomic<bool> counted {false};
        std::atomic<long> allocations {-1};
        std::atomic<int> blocks {0};
        std::atomic<bool> finite {true};
        std::thread audio([&] {
            quvara::test::AllocationCounter::markAudioThread();
            constexpr int kFrames = 256;
            std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
            float* in[] = {left.data(), right.data()};
            float* out[] = {outLeft.data(), outRight.data()};
            auto fill = [&] {
                for (int i = 0; i < kFrames; ++i)
                    left[size_t(i)] = right[size_t(i)] = 0.5f * std::sin(float(i) * 0.0627f);
            };
            fill();
            copy->Process(in, out, kFrames); // first block outside the count
            quvara::test::AllocationCounter counter;
            counted = true;
            while (!stop.load()) {
                fill();
                copy->Process(in, out, kFrames);
                for (int i = 0; i < kFrames; ++i)
                    finite = finite && std::isfinite(outLeft[size_t(i)]) && std::isfinite(outRight[size_t(i)]);
                blocks.fetch_add(1);
            }
            allocations = counter.count();
        });
        while (!counted.load())
            std::this_thread::yield();
        quvara::test::moveEveryControl(pane);
        QCoreApplication::processEvents(); // the copy, living here, applies what arrived
        quvara::test::moveEveryControl(pane);
        QCoreApplication::processEvents();
        // A sweep over a slow sanitized build can end before the audio thread got going.
        while (blocks.load() < 4)
            std::this_thread::yield();
        stop = true;
        audio.join();
        std::printf("%s: %d blocks while its pane was swept, %ld allocations on the audio thread (bound 0)\n",
            row.name, blocks.load(), allocations.load());
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_TRUE(finite.load());
    }
    for (const ZPFilterTypeRow& row : kZPFilterTypeTable)
        ZPFilterBase::registerSettingsPaneMaker(row.type, {});
    EXPECT_EQ(types, int(std::size(kZPFilterTypeTable)));
}
