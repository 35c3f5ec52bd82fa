#include "analysis/PassLanes.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using dj::audio::PassLanes;

// Every lane sees every block in order, and a slot is never refilled while a lane (here a
// slow one) still has to read it; also when lanes are woken only every few blocks, more
// than the ring holds, and with a lead whose work on a slot every lane sees.
TEST(PassLanesTest, EveryLaneRunsEveryBlockInOrderWithoutOverwrites)
{
    constexpr int kSlots = 3;
    constexpr int kBlocks = 200;
    constexpr int kLanes = 4;
    struct Case
    {
        int wakeEvery;
        bool lead;
    };
    for (const Case c : {Case {1, false}, Case {2, false}, Case {5, false}, Case {1, true}, Case {5, true}}) {
        SCOPED_TRACE(testing::Message() << "wake every " << c.wakeEvery << (c.lead ? ", with a lead" : ""));
        std::vector<int> slotValues(kSlots, -1);
        std::vector<int> leadValues(kSlots, -1);
        std::vector<std::vector<int>> seen(kLanes);
        std::vector<std::vector<int>> seenLead(kLanes);
        std::vector<PassLanes::Task> tasks;
        for (int lane = 0; lane < kLanes; ++lane)
            tasks.emplace_back([&, lane](int slot) {
                if (lane == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                seen[size_t(lane)].push_back(slotValues[size_t(slot)]);
                seenLead[size_t(lane)].push_back(leadValues[size_t(slot)]);
            });
        PassLanes::Task lead;
        if (c.lead)
            lead = [&](int slot) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                leadValues[size_t(slot)] = slotValues[size_t(slot)];
            };
        PassLanes lanes(std::move(tasks), kSlots, c.wakeEvery, lead);
        EXPECT_EQ(lanes.size(), kLanes + (c.lead ? 1 : 0));
        for (int block = 0; block < kBlocks; ++block) {
            const int slot = lanes.acquire();
            EXPECT_EQ(slot, block % kSlots);
            slotValues[size_t(slot)] = block;
            lanes.publish();
        }
        lanes.drain();
        for (int lane = 0; lane < kLanes; ++lane) {
            SCOPED_TRACE(lane);
            ASSERT_EQ(seen[size_t(lane)].size(), size_t(kBlocks));
            for (int block = 0; block < kBlocks; ++block) {
                ASSERT_EQ(seen[size_t(lane)][size_t(block)], block);
                if (c.lead) {
                    ASSERT_EQ(seenLead[size_t(lane)][size_t(block)], block);
                }
            }
        }
    }
}

// A group going away with published blocks still waiting drops them and joins its lanes.
TEST(PassLanesTest, GoingAwayDropsWaitingBlocks)
{
    std::atomic<int> ran {0};
    {
        PassLanes lanes({[&](int) {
            ++ran;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }},
            8);
        for (int block = 0; block < 8; ++block) {
            lanes.acquire();
            lanes.publish();
        }
    }
    EXPECT_LT(ran.load(), 8);
}
