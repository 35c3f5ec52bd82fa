/*
 * Drives RepeaterButtons with a hand-moved clock, so hold, repeat and release are checked without
 * waiting.
 */
#include "midi/RepeaterButtons.h"

#include <gtest/gtest.h>

namespace {

struct Clock
{
    double now = 1000.0;
};

} // namespace

TEST(RepeaterButtons, HeldButtonsRepeatAtTheirIntervalInTurnUntilReleased)
{
    Clock clock;
    dj::RepeaterButtons<int> repeater([&] { return clock.now; });
    repeater.hold(QStringLiteral("a"), 1, 100);
    repeater.hold(QStringLiteral("b"), 2, 100);
    EXPECT_FALSE(repeater.sendMessages()) << "nothing is due before the first interval";

    // The clock counts seconds and the intervals milliseconds: 0.101 is just past 100 ms.
    clock.now += 0.101;
    std::vector<int> sent;
    while (auto action = repeater.sendMessages())
        sent.push_back(*action);
    EXPECT_EQ(sent, (std::vector<int> {1, 2}));

    // One due entry per call, the cursor moving on, so neither starves the other.
    clock.now += 0.101;
    EXPECT_EQ(repeater.sendMessages(), 1);
    EXPECT_EQ(repeater.sendMessages(), 2);

    repeater.release(QStringLiteral("a"));
    clock.now += 0.101;
    EXPECT_EQ(repeater.sendMessages(), 2);
    EXPECT_FALSE(repeater.sendMessages());

    repeater.hold(QStringLiteral("c"), 3, -5);
    // Ten seconds cover a hundred intervals of button b, yet it fires once: missed repeats do not
    // pile up.
    clock.now += 10;
    EXPECT_EQ(repeater.sendMessages(), 2);
    EXPECT_FALSE(repeater.sendMessages()) << "a non-positive interval never repeats";
}
