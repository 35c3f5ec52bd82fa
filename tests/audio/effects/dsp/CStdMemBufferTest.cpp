#include "audio/effects/dsp/CStdMemBuffer.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <numeric>

TEST(CStdMemBuffer, OverlongWriteKeepsTheLastBytes)
{
    CStdMemBuffer buf(8);
    std::array<unsigned char, 10> in {};
    std::iota(in.begin(), in.end(), 1);
    EXPECT_EQ(buf.putBlock(in.data(), 10), 1);
    EXPECT_EQ(buf.getUsed(), 8u);
    std::array<unsigned char, 8> out {};
    EXPECT_EQ(buf.getBlock(out.data(), 8), 8u);
    EXPECT_EQ(out, (std::array<unsigned char, 8> {3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(buf.getBlock(out.data(), 8), 0u);
}

TEST(CStdMemBuffer, WriteIntoAFullBufferDiscardsTheOldestAcrossTheWrap)
{
    CStdMemBuffer buf(8);
    const unsigned char first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char next[5] = {11, 12, 13, 14, 15};
    buf.putBlock(first, 8);
    buf.putBlock(next, 5);
    unsigned char out[8] = {};
    EXPECT_EQ(buf.getBlock(out, 8), 8u);
    const unsigned char expected[8] = {6, 7, 8, 11, 12, 13, 14, 15};
    EXPECT_TRUE(std::equal(out, out + 8, expected));
    EXPECT_EQ(buf.getFree(), 8u);
}

TEST(CStdMemBuffer, ReadBlockPeeksWithoutConsumingAndCapsAtTheHeldCount)
{
    CStdMemBuffer buf(16);
    unsigned char in[8];
    std::iota(in, in + 8, 1);
    buf.putBlock(in, 8);
    unsigned char out[4] = {};
    EXPECT_EQ(buf.readBlock(out, 6, 4), 4u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(buf.getUsed(), 8u);
    EXPECT_EQ(buf.readBlock(nullptr, 0, 100), 8u);
    EXPECT_EQ(buf.readBlock(out, 16, 1), 0u);
    EXPECT_EQ(buf.dropBlock(3), 3u);
    EXPECT_EQ(buf.getUsed(), 5u);
}

TEST(CStdMemBuffer, WithoutStorageAcceptsNothing)
{
    CStdMemBuffer buf(0);
    const unsigned char b = 1;
    EXPECT_EQ(buf.getTotal(), 0u);
    EXPECT_EQ(buf.putBlock(&b, 1), 0);
    EXPECT_EQ(buf.getBlock(nullptr, 1), 0u);
    EXPECT_EQ(buf.readBlock(nullptr, 0, 1), 0u);
}

TEST(CStdMemBuffer, ReserveGivesAnEmptyBufferRoomAndLeavesALargeEnoughOneAlone)
{
    CStdMemBuffer buf(0);
    const unsigned char in[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(buf.putBlock(in, 6), 0); // no storage yet: nothing is kept
    ASSERT_TRUE(buf.reserve(8));
    EXPECT_EQ(buf.getTotal(), 8u);
    EXPECT_EQ(buf.getUsed(), 0u);
    buf.putBlock(in, 6);
    ASSERT_TRUE(buf.reserve(4)); // smaller than it has: contents stay
    EXPECT_EQ(buf.getTotal(), 8u);
    unsigned char out[6] = {};
    EXPECT_EQ(buf.getBlock(out, 6), 6u);
    EXPECT_TRUE(std::equal(out, out + 6, in));
}
