#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/MFilterNoise.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace dj::audio;
using namespace quvara::test;

TEST(MFilterNoise, GeneratorSequenceAndBlockReservation)
{
    // One run from the start value, reserved in a block, gives the program-wide sequence.
    uint32_t seed = 22222u;
    const uint32_t expected[4] = {2307294737u, 2782722032u, 4209412123u, 4083925506u};
    for (uint32_t v : expected) {
        seed = fast_rand_next(seed);
        EXPECT_EQ(seed, v);
    }
    const uint32_t start = fast_rand_reserve(1000);
    uint32_t walked = start;
    for (int i = 0; i < 1000; ++i)
        walked = fast_rand_next(walked);
    EXPECT_EQ(fast_rand(), fast_rand_next(walked)); // the next caller continues after the run
}

TEST(MFilterNoise, WetnessZeroIsExactAndAStepTakesFortyFrames)
{
    MFilterNoise noise(44100.0f, 2);
    PlanarStereo s(1000);
    for (size_t i = 0; i < s.frames(); ++i)
        s.left[i] = s.right[i] = float(std::sin(double(i)));
    const auto input = s.left;
    s.run(noise);
    EXPECT_EQ(s.left, input);

    noise.SetParam(2, 1.0f);
    PlanarStereo ones(100, 1.0f);
    ones.run(noise, 100);
    // Frame k carries (k + 1) / 40 of the noise and the rest of the signal; full effect at 40.
    for (size_t k = 40; k < 100; ++k) {
        EXPECT_EQ(ones.left[k], ones.right[k]);
        EXPECT_LE(std::fabs(ones.left[k]), 1.0f);
    }
    double mean = 0.0;
    for (size_t k = 40; k < 100; ++k)
        mean += ones.left[k];
    EXPECT_LT(std::fabs(mean / 60.0), 0.4); // no trace of the constant left
    EXPECT_GT(ones.left[0], 0.9f);          // 39/40 of the signal still there
}

TEST(MFilterNoise, BadValuesRefusedAndExtremesBounded)
{
    MFilterNoise noise(44100.0f, 2);
    noise.SetParam(2, 0.5f);
    noise.SetParam(2, std::nanf(""));
    EXPECT_EQ(noise.GetParam(2), 0.5f);
    noise.SetParam(2, 2.0f);
    EXPECT_EQ(noise.GetParam(2), 2.0f);
    noise.SetParam(1, 1e30f);
    PlanarStereo s(4410, 1.0f);
    s.run(noise);
    for (float v : s.left)
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 50.0f);
}

// Bypass switched off and on from another thread while blocks are processed: a bypassed
// filter takes no edits of its own, so the switch must reach it without one.
TEST(MFilterNoise, BypassSwitchesBackOnWhileBlocksRun)
{
    MFilterNoise noise(44100.0f, 2);
    noise.SetParam(2, 1.0f);
    std::atomic<bool> running {true};
    std::atomic<int> wetBlocks {0};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* io[2] = {left.data(), right.data()};
        while (running.load()) {
            std::fill(left.begin(), left.end(), 0.25f);
            std::fill(right.begin(), right.end(), 0.25f);
            noise.Process(io, io, 256);
            wetBlocks.store(left[200] != 0.25f ? wetBlocks.load() + 1 : 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto waitWet = [&](bool wet) {
        return QTest::qWaitFor([&] { return wet ? wetBlocks.load() > 20 : wetBlocks.load() == 0; }, 10000);
    };
    EXPECT_TRUE(waitWet(true)) << "the noise plays";
    noise.SetBypass(true);
    EXPECT_TRUE(waitWet(false)) << "bypassed, the signal passes dry";
    noise.SetBypass(false);
    EXPECT_TRUE(waitWet(true)) << "back on while blocks run";
    running = false;
    audio.join();
}
