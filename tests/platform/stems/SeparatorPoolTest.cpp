#include "platform/stems/SeparatorPool.h"
#include "platform/stems/StemSeparator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

using quvara::stems::SeparatorPool;
using quvara::stems::StemSeparator;

TEST(SeparatorPoolTest, EveryPartRunsOnceOnABoundedSetOfThreads)
{
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    for (int threads : {0, 1, 3, 1000}) {
        SCOPED_TRACE(threads);
        SeparatorPool pool(threads);
        EXPECT_GE(pool.threads(), 1);
        EXPECT_LE(pool.threads(), cores);
        for (int round = 0; round < 50; ++round) {
            const int parts = 1 + round % 9;
            std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
            pool.run(parts, [&](int part) { ++runs[size_t(part)]; });
            for (int i = 0; i < parts; ++i)
                ASSERT_EQ(runs[size_t(i)].load(), 1) << "round " << round << " part " << i;
        }
    }
}

// The same input through one thread and through several gives the same samples.
TEST(SeparatorPoolTest, SeparationDoesNotDependOnTheThreadCount)
{
    constexpr int kBlock = StemSeparator::kBlockFrames;
    const int frames = kBlock * 6;
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        left[size_t(i)] = noise(random) + 0.3f * float(std::sin(0.05 * i));
        right[size_t(i)] = noise(random) + 0.3f * float(std::sin(0.05 * i));
    }
    auto run = [&](int threads) {
        auto kit = StemSeparator::create(StemSeparator::Backend::Spectral);
        EXPECT_EQ(kit->init(2, kBlock, threads, 0, 44100), 0);
        std::vector<std::vector<float>> outs(8, std::vector<float>(kBlock));
        std::vector<float*> out;
        for (auto& o : outs)
            out.push_back(o.data());
        std::vector<float> result;
        int at = 0;
        while (at + kit->framesWanted() <= frames && kit->framesWanted() > 0) {
            const int wanted = kit->framesWanted();
            const float* in[2] = {left.data() + at, right.data() + at};
            EXPECT_EQ(kit->process(in, wanted, out.data()), 0);
            at += wanted;
            for (const auto& o : outs)
                result.insert(result.end(), o.begin(), o.end());
        }
        return result;
    };
    const std::vector<float> one = run(1);
    const std::vector<float> four = run(4);
    ASSERT_FALSE(one.empty());
    ASSERT_EQ(one.size(), four.size());
    size_t differing = 0;
    for (size_t i = 0; i < one.size(); ++i)
        differing += one[i] != four[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

} // namespace
