// A deck's copy of an effect of four filters plays on an audio thread while pane edits
// (values, ranges, replaced curves, knob choices, "Use BPM") reach it and its knob moves:
// the audio thread never allocates and never waits (edits are handed to it, so it is never
// switched out); its output is measured against the steps the same edits make when they are
// applied between blocks on one thread.
#include "EffectsPageFixture.h"
#include "PaneSweep.h"
#include "audio/effects/EffectsTestSupport.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "settings/effects/EffectPanes.h"
#include "support/AllocationCounter.h"
#include "support/KernelStalls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace dj::audio;

namespace {

constexpr int kBlock = 256;
constexpr int kEdits = 10000;

// A sine that goes on from block to block, so that every step in the output is the effect's.
struct Sine
{
    double phase = 0.0;
    void fill(std::vector<float>& block)
    {
        constexpr double kStep = 2 * std::numbers::pi * 220.0 / 44100.0;
        for (size_t i = 0; i < block.size(); i += 2) {
            block[i] = block[i + 1] = float(0.25 * std::sin(phase));
            phase += kStep;
        }
    }
};

// The largest change between two samples in a row of one channel, across blocks too.
struct LargestStep
{
    float last[2] = {0.0f, 0.0f};
    float largest = 0.0f;
    bool finite = true;
    void add(const std::vector<float>& block)
    {
        for (size_t i = 0; i < block.size(); ++i) {
            const float s = block[i];
            finite = finite && std::isfinite(s);
            largest = std::max(largest, std::fabs(s - last[i % 2]));
            last[i % 2] = s;
        }
    }
};

// The calling thread's voluntary context switches so far: a thread that waits for a lock
// (or sleeps in any other way) is switched out voluntarily.
long voluntarySwitches()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The calling thread's page faults so far, major and minor. On a machine short of memory the
// code the thread runs can be paged out, and reading it back in switches the thread out; a
// minor fault can also sleep in the kernel (on the address space's lock while another thread
// maps memory, on a page being moved or reclaimed), which counts as a voluntary switch too.
struct PageFaults
{
    long major = 0;
    long minor = 0;
};

PageFaults pageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_majflt, usage.ru_minflt};
}

// The list's effect of four filters, and a playing copy made from it as a deck makes one.
struct FourFilters
{
    EffectConfig list;
    CAudioEffectZPEffect* source = nullptr;
    std::unique_ptr<CAudioEffectZPEffect> copy;
    FourFilters()
    {
        source = qobject_cast<CAudioEffectZPEffect*>(list.getEffect(0));
        if (!source)
            return;
        copy.reset(static_cast<CAudioEffectZPEffect*>(source->Copy()));
        copy->ActivateEffect(true);
        copy->ModifyParam(0, 500);
    }
    // Edit `i` of the run: a row's value and range, a replaced curve, a knob choice, "Use
    // BPM", or the effect unit's knob moving.
    void edit(int i)
    {
        const QList<ZPFilterBase*> filters = source->getFilterList();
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
            // The knob alternates from one edit of a filter's row to its next (each filter
            // meets every fifth edit of it here), ending on knob 2 where the list says 1.
            f->paneEdit(FilterPaneEdit::withIndex(FilterPaneEdit::Mapping, 1 + (i / 20) % 2, 0));
            break;
        case 3:
            f->paneEdit(FilterPaneEdit::withFlag(FilterPaneEdit::UseBpm, i % 2 == 0));
            break;
        default:
            copy->ModifyParam(0, float(i % 1000));
            break;
        }
    }
};

// A playing copy on an audio thread of its own while the 10,000 edits arrive, as the engine
// thread applies them to a deck's copy (here, on this thread, every 50 edits).
struct LiveRun
{
    int blocks = 0;
    long allocations = -1;
    long switches = -1;
    PageFaults faults {-1, -1};
    // Whether the machine stalled on memory while the blocks were counted (unknown counts
    // as stalled).
    bool memoryStalled = true;
    // The share of the run's time some task of the machine waited for a core.
    double cpuStall = 0.0;
    // The machine stalled on memory, or was short of cores: a page fault could wait.
    bool kernelBusy = true;
    LargestStep steps;
    bool mappingFollowed = false;
    // Waits the run cannot pin on the effect: the audio thread met page faults (new pages of
    // its own, and under the sanitizers their stacks for every frame size), and the kernel can
    // put a faulting thread to sleep (on the address space's lock while another thread maps
    // memory, and on a machine short of memory while it reclaims).
    bool waitsMayBeTheKernels() const { return switches > 0 && faults.major + faults.minor > 0; }
};

LiveRun playWhileEditing()
{
    LiveRun run;
    FourFilters effect;
    if (!effect.source)
        return run;
    std::atomic<bool> stop {false};
    std::atomic<bool> measure {false};
    std::atomic<bool> measuring {false};
    std::atomic<int> blocks {0};
    std::thread audio([&] {
        quvara::test::AllocationCounter::markAudioThread();
        Sine sine;
        std::vector<float> block(size_t(kBlock) * 2);
        // Blocks outside the count while a first round of edits arrives: a new thread meets
        // its first use of every page its code paths touch (under the sanitizers, their own
        // stacks for each frame size), and on a machine short of memory such a fault can
        // sleep in the kernel like a wait.
        do {
            sine.fill(block);
            quvara::test::render(*effect.copy, block, kBlock);
            run.steps.add(block);
        } while (!measure.load());
        quvara::test::AllocationCounter counter;
        const long switchesBefore = voluntarySwitches();
        const PageFaults faultsBefore = pageFaults();
        measuring = true;
        while (!stop.load()) {
            sine.fill(block);
            quvara::test::render(*effect.copy, block, kBlock);
            run.steps.add(block);
            blocks.fetch_add(1);
        }
        run.switches = voluntarySwitches() - switchesBefore;
        const PageFaults faultsAfter = pageFaults();
        run.faults = {faultsAfter.major - faultsBefore.major, faultsAfter.minor - faultsBefore.minor};
        run.allocations = counter.count();
    });
    const auto edits = [&](int count) {
        for (int i = 0; i < count; ++i) {
            effect.edit(i);
            if (i % 50 == 0)
                QCoreApplication::processEvents(); // the copy, living here, applies what arrived
        }
    };
    edits(kEdits / 10);
    measure = true;
    while (!measuring.load())
        std::this_thread::yield();
    const std::optional<long long> stallsBefore = quvara::test::stallTotal("memory"), cpuBefore = quvara::test::stallTotal("cpu");
    QElapsedTimer wall;
    wall.start();
    edits(kEdits);
    QCoreApplication::processEvents();
    // A sanitized build on a busy machine may have rendered little by now.
    while (blocks.load() < 4)
        std::this_thread::yield();
    stop = true;
    audio.join();
    const std::optional<long long> stallsAfter = quvara::test::stallTotal("memory"), cpuAfter = quvara::test::stallTotal("cpu");
    run.memoryStalled = !stallsBefore || !stallsAfter || *stallsAfter > *stallsBefore;
    // Tasks waiting for a core for a tenth of the run or more: a thread preempted while it
    // holds the address space's lock keeps a fault of the audio thread waiting for it.
    if (cpuBefore && cpuAfter)
        run.cpuStall = double(*cpuAfter - *cpuBefore) / 1000.0 / std::max<qint64>(1, wall.elapsed());
    run.kernelBusy = run.memoryStalled || run.cpuStall >= 0.1;
    run.blocks = blocks.load();
    run.mappingFollowed = effect.copy->getFilterList()[0]->getEffectMapingsForFilterParam(0)
        == effect.source->getFilterList()[0]->getEffectMapingsForFilterParam(0);
    return run;
}

// The steps the edits themselves make: the same edits on this thread, a block after each 50
// of them, where nothing can meet a held lock.
LargestStep stepsOfTheEditsAlone()
{
    LargestStep steps;
    FourFilters effect;
    Sine sine;
    std::vector<float> block(size_t(kBlock) * 2);
    for (int i = 0; i < kEdits && effect.source; ++i) {
        effect.edit(i);
        if (i % 50 != 0)
            continue;
        QCoreApplication::processEvents();
        sine.fill(block);
        quvara::test::render(*effect.copy, block, kBlock);
        steps.add(block);
    }
    return steps;
}

constexpr char kFourFilters[] = R"(<effects><effect name="Four">
    <filter name="BitCrush" enabled="1"><param1 value="12" min="4" max="16" mappings="1"/></filter>
    <filter name="Delay" enabled="1"/><filter name="Phaser" enabled="1"/>
    <filter name="ParamEQ" enabled="1" eq-type="9"><paramFC value="1000" min="200" max="4000" mappings="1"/>
    <paramQ value="1"/><paramGain value="3"/></filter></effect></effects>)";

} // namespace

TEST(PaneEditsRealTime, CopyPlaysWithoutAllocatingOrWaitingWhileEditsArrive)
{
    quvara::test::writeUserFx(kFourFilters);
    // A run whose waits may be the kernel's proves nothing about waiting: it is played again,
    // at most four times. A wait of the effect's own comes back in every run. Where every run
    // met faults while the machine stalled on memory or was short of cores, its waits cannot
    // be told from the kernel's; what no kernel wait explains (allocations, the sound, the
    // copy following the list's mapping) is checked of every run all the same.
    LiveRun run = playWhileEditing();
    for (int again = 0; again < 4 && run.waitsMayBeTheKernels(); ++again) {
        std::printf("%ld waits beside %ld major and %ld minor page faults on the audio thread%s (tasks waited for "
                    "a core %.0f %% of the run): played again\n",
            run.switches, run.faults.major, run.faults.minor,
            run.memoryStalled ? " while the machine stalled on memory" : "", 100.0 * run.cpuStall);
        run = playWhileEditing();
    }
    std::printf("%d blocks rendered during 10,000 edits: %ld allocations on the audio thread (bound 0), %ld waits "
                "(voluntary switches, bound 0), %ld major and %ld minor page faults\n",
        run.blocks, run.allocations, run.switches, run.faults.major, run.faults.minor);
    EXPECT_GT(run.blocks, 0);
    EXPECT_EQ(run.allocations, 0);
    EXPECT_TRUE(run.steps.finite);
    EXPECT_TRUE(run.mappingFollowed) << "the playing copy does not follow the list's knob mapping";
    if (run.waitsMayBeTheKernels() && run.kernelBusy) {
        std::printf("the audio thread met page faults beside its waits in every run, the last while the machine "
                    "stalled on memory or was short of cores (tasks waited for one %d %% of the run, bound 10 %%): "
                    "its %ld waits cannot be told from the kernel's and are not counted\n",
            int(100.0 * run.cpuStall), run.switches);
        return;
    }
    EXPECT_EQ(run.switches, 0);
}

// A filter that let a block through unprocessed while an edit reached it would jump by up to
// the difference between the wet and the dry sound (about 0.25 here): the edits reach the
// playing copy between its blocks, so its output steps no further than the same edits make
// when they are applied between blocks on one thread.
TEST(PaneEditsRealTime, OutputStepsNoFurtherThanTheEditsThemselves)
{
    quvara::test::writeUserFx(kFourFilters);
    const LargestStep alone = stepsOfTheEditsAlone();
    const LiveRun run = playWhileEditing();
    std::printf("largest step between two samples %.5f over %d blocks while 10,000 edits arrive (bound %.5f, the "
                "same edits applied between blocks)\n",
        double(run.steps.largest), run.blocks, double(alone.largest));
    EXPECT_GT(run.blocks, 0);
    EXPECT_EQ(run.allocations, 0);
    EXPECT_TRUE(run.steps.finite);
    EXPECT_LE(run.steps.largest, alone.largest);
}

// Every filter type's pane, built as the settings page builds it, has every row, combo and
// check box moved while a copy of its filter plays on an audio thread: the audio thread never
// allocates (the edits are handed to it as values) and the sound stays finite.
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
