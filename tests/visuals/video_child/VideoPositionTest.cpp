#include "visuals/video_child/VideoPosition.h"

#include <gtest/gtest.h>
#include <limits>

TEST(VideoPosition, PositionsWrapOntoTheLoop)
{
    struct Case
    {
        int64_t position;
        int64_t frames;
        double rate;
        int64_t frame;
    };
    constexpr int64_t big = std::numeric_limits<int64_t>::max();
    const Case cases[] = {
        {9015, 300, 30.0, 0},
        {-30, 300, 30.0, 299},
        {4500, 300, 30.0, 150},
        {12345, 0, 30.0, 0}, // no frame count: from the start, nothing divides by zero
        {500, 10, 0.0, 0}, // a rate of 0: the loop is N milliseconds long
        {15, 10, 0.5, 5},
        {big, 300, 1e9, 0},
        {-big, 7, std::nan(""), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const int64_t frame = dj::video::frameOf(c.position, c.frames, c.rate);
        if (c.position == big || c.position == -big) {
            EXPECT_GE(frame, 0);
            EXPECT_LT(frame, std::max<int64_t>(c.frames, 1));
        } else {
            EXPECT_EQ(frame, c.frame);
        }
    }
}
