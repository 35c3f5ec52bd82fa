#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/ZPFilterDelay.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace dj::audio;
using namespace quvara::test;

namespace {

// An echo of one repeat per note: feedback 0.5, only the delayed path at the output.
QString echoConfig(const QString& delayAttributes)
{
    return QStringLiteral("<filter enabled=\"1\" lfo-type=\"3\"><param1 value=\"0\"/><param2 value=\"0.1\"/>"
                          "<param3 %1/><param4 value=\"0.5\"/><param5 value=\"0\"/><param6 value=\"1\"/>"
                          "<param7 value=\"0\"/><param8 value=\"0\"/><param9 value=\"1\"/></filter>")
        .arg(delayAttributes);
}

// The filter lock in reach, to play another thread that holds it.
struct ExposedDelay : ZPFilterDelay
{
    using ZPFilterDelay::ZPFilterDelay;
    using ZPFilterBase::m_filterLock;
};

struct LockedDelay
{
    ScriptedBeatSource source;
    ExposedDelay delay {44100.0f, 2};
    explicit LockedDelay(double bpm, int note)
    {
        source.bpm = bpm;
        delay.setBeatSource(&source);
        delay.LoadConfig(parseElement(echoConfig(QStringLiteral("use-bpm=\"1\" value=\"%1\"").arg(note))));
    }
    // Runs silence until the first transition has faded out and in again.
    void settle()
    {
        PlanarStereo silence(size_t(delay.transitionLength()) * 2 + 4096);
        silence.run(delay);
        ASSERT_EQ(delay.transitionPosition(), 0);
    }
};

} // namespace

TEST(ZPFilterDelay, TempoLockFadesOutSwitchesAndFadesIn)
{
    LockedDelay d(120.0, 4); // "1/4" at 120 BPM: 0.5 s
    ASSERT_EQ(d.delay.transitionLength(), 6615);
    const float before = d.delay.GetParam(2);
    PlanarStereo block(6614);
    block.run(d.delay, 6614);
    EXPECT_EQ(d.delay.transitionPosition(), 6614);
    EXPECT_EQ(d.delay.GetParam(2), before); // still the old time while fading out
    PlanarStereo one(1);
    one.run(d.delay, 1);
    EXPECT_EQ(d.delay.GetParam(2), 0.5f);
    EXPECT_EQ(d.delay.transitionPosition(), 6615);
    PlanarStereo fadeIn(6615);
    fadeIn.run(d.delay, 6615);
    EXPECT_EQ(d.delay.transitionPosition(), 0);

    // Afterwards the echoes land on the beat grid of the note.
    PlanarStereo s(50000);
    s.left[0] = s.right[0] = 1.0f;
    s.run(d.delay, 512);
    EXPECT_NEAR(s.left[22050], 1.0f, 0.01f);
    EXPECT_NEAR(s.left[44100], 0.5f, 0.005f);
    EXPECT_LT(std::fabs(s.left[22049]) + std::fabs(s.left[22051]), 1e-4f);
}

TEST(ZPFilterDelay, NoteTimesAtOddTempi)
{
    struct Case
    {
        double bpm;
        int note;
        double seconds;
    } cases[] = {
        {128.0, 3, 15503.90625 / 44100.0},
        {20.0, 6, 11.8886},
        {0.0, 4, 60.0 / 90.0},
        {-120.0, 4, 60.0 / 90.0},
        {std::nan(""), 4, 60.0 / 90.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        LockedDelay d(c.bpm, c.note);
        d.settle();
        EXPECT_NEAR(d.delay.GetParam(2), c.seconds, 1e-4);
    }
    // The echo's centroid sits on the fractional time.
    LockedDelay d(128.0, 3);
    d.settle();
    PlanarStereo s(16000);
    s.left[0] = 1.0f;
    s.run(d.delay, 512);
    double weight = 0.0, moment = 0.0;
    for (size_t i = 15400; i < 15600; ++i) {
        weight += std::fabs(s.left[i]);
        moment += std::fabs(s.left[i]) * double(i);
    }
    std::printf("echo centroid %.3f frames (note 15503.906, bound 0.1)\n", moment / weight);
    EXPECT_NEAR(moment / weight, 15503.90625, 0.1);
}

TEST(ZPFilterDelay, TransitionMixKeepsItsFormula)
{
    EXPECT_FLOAT_EQ(ZPFilterDelay::transitionMix(0.4f, 0.2f, 0.5f), 0.28f);
    EXPECT_EQ(ZPFilterDelay::transitionMix(0.4f, 0.2f, 1.0f), 0.4f);
    EXPECT_EQ(ZPFilterDelay::transitionMix(0.4f, 0.2f, 0.0f), 0.2f);
}

TEST(ZPFilterDelay, TempoChangeGivesOneSmoothTransition)
{
    LockedDelay d(120.0, 4);
    d.delay.SetParam(4, 0.7071f); // some dry path as well
    d.settle();
    const size_t half = 22050;
    PlanarStereo s(half * 4);
    for (size_t i = 0; i < s.frames(); ++i)
        s.left[i] = s.right[i] = float(0.5 * std::sin(2.0 * std::numbers::pi * 997.0 * double(i) / 44100.0));
    int transitions = 0;
    int lastPosition = 0;
    s.run(d.delay, 256, [&](size_t at) {
        if (at >= half * 2)
            d.source.bpm = 126.0;
        if (d.delay.transitionPosition() > 0 && lastPosition == 0)
            ++transitions;
        lastPosition = d.delay.transitionPosition();
    });
    EXPECT_EQ(transitions, 1);
    EXPECT_NEAR(d.delay.GetParam(2), 60.0 / 126.0, 1e-5);
    // A click is a step larger than the steady output takes either side of the change (the
    // echo of this tone partly cancels it at one tempo and not at the other).
    auto largestStep = [&](size_t from, size_t to) {
        float step = 0.0f;
        for (size_t i = from; i < to; ++i)
            step = std::max(step, std::fabs(s.left[i] - s.left[i - 1]));
        return step;
    };
    const float before = largestStep(half + 1, half * 2);
    const float during = largestStep(half * 2, half * 2 + 15000);
    const float after = largestStep(half * 3, half * 4);
    std::printf("largest step %.4f during the change, %.4f before, %.4f after (bound 1.5x)\n", during, before, after);
    EXPECT_LE(during, 1.5f * std::max(before, after));
}

TEST(ZPFilterDelay, LongBlocksGiveTheSameResultWithoutGrowing)
{
    LockedDelay shortBlocks(120.0, 2);
    LockedDelay longBlocks(120.0, 2);
    PlanarStereo a(44100), b;
    for (size_t i = 0; i < a.frames(); ++i)
        a.left[i] = a.right[i] = float(std::sin(double(i) * 0.01));
    b = a;
    a.run(shortBlocks.delay, 441);
    b.run(longBlocks.delay, 20000);
    EXPECT_EQ(a.left, b.left);
}

TEST(ZPFilterDelay, ConfigurationNoteIndexIsKeptInTheTable)
{
    struct Case
    {
        const char* attributes;
        bool locked;
        int note;
    } cases[] = {
        {"use-bpm=\"1\" value=\"8\"", true, 6},
        {"use-bpm=\"1\" value=\"-2\"", true, 0},
        {"value=\"3\"", true, 3},
        {"use-bpm=\"1\"", true, 0},
        {"use-bpm=\"0\" value=\"0.25\"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ZPFilterDelay delay(44100.0f, 2);
        delay.LoadConfig(parseElement(echoConfig(QString::fromLatin1(c.attributes))));
        EXPECT_EQ(delay.useBpm(), c.locked);
        EXPECT_EQ(delay.noteIndex(), c.note);
        if (!c.locked) {
            EXPECT_EQ(delay.GetParam(2), 0.25f);
        }
        EXPECT_EQ(delay.GetParamInfo(2, 1000).valueText.isEmpty(), !c.locked);
    }
}

TEST(ZPFilterDelay, SwitchedOffTheTailIsGoneEvenWhenTheLockWasBusy)
{
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy);
        LockedDelay d(120.0, 4);
        d.settle();
        PlanarStereo burst(4410, 0.8f);
        burst.run(d.delay);
        if (busy) {
            std::atomic<bool> held {false}, release {false};
            std::thread holder([&] {
                d.delay.m_filterLock.lock();
                held = true;
                while (!release)
                    std::this_thread::yield();
                d.delay.m_filterLock.unlock();
            });
            while (!held)
                std::this_thread::yield();
            d.delay.effectWasTurnedOff(); // must not wait for the lock
            release = true;
            holder.join();
        } else {
            d.delay.effectWasTurnedOff();
        }
        PlanarStereo after(44100);
        after.run(d.delay);
        EXPECT_LT(peakDb(after.left), -120.0);
    }
}
