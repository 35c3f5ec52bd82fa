#include "platform/fx/WahWah.h"

#include "FxTestSupport.h"

#include <gtest/gtest.h>

using quvara::fx::kFxInvalidArgument;
using quvara::fx::kFxOk;
using quvara::fx::WahWah;
using namespace quvara::test;

namespace {

struct Wah
{
    WahWah* fx = nullptr;
    Wah() { EXPECT_EQ(WahWah::create(fx, 2, 44100.0f), kFxOk); }
    ~Wah() { WahWah::destroy(fx); }
};

} // namespace

TEST(WahWah, BandSitsOnTheMidFrequency)
{
    struct Case
    {
        float mid;
        double hz;
    } cases[] = {{0.0f, 300.0}, {0.5f, 948.7}, {1.0f, 3000.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mid);
        Wah w;
        const float only[9] = {c.mid, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        for (int p = 0; p < 9; ++p)
            ASSERT_EQ(w.fx->setParam(p, only[p]), kFxOk);
        w.fx->reset();
        Stereo s = impulse(16384);
        render(*w.fx, s);
        EXPECT_NEAR(responseDb(s.left, c.hz, 44100.0), 0.0, 0.5);
        EXPECT_LT(responseDb(s.left, c.hz * 4.0, 44100.0), -10.0);
        EXPECT_LT(responseDb(s.left, c.hz / 4.0, 44100.0), -10.0);
    }
}

TEST(WahWah, InitialStateAndLimits)
{
    Wah w;
    const float initial[9] = {0.13f, 0.5f, 1.0f, 0.0f, 0.8f, 0.2f, 0.0f, 0.5f, 1.0f};
    for (int p = 0; p < 9; ++p)
        EXPECT_EQ(w.fx->param(p), initial[p]);
    struct Case
    {
        int index;
        float value;
    } refused[] = {{0, 1.01f}, {0, -0.01f}, {2, 20.01f}, {3, 1.0f}, {6, 1.0f}, {8, 1.1f}, {9, 0.0f}, {1, NAN}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(w.fx->setParam(c.index, c.value), kFxInvalidArgument);
    }
    EXPECT_EQ(w.fx->param(0), 0.13f);
}

TEST(WahWah, EveryLimitStaysFinite)
{
    for (float edge : {0.0f, 1.0f}) {
        SCOPED_TRACE(edge);
        Wah w;
        const float values[9] = {edge, edge, 20.0f * edge, 0.9999f, edge, edge, 0.9999f * edge, edge, edge};
        for (int p = 0; p < 9; ++p)
            ASSERT_EQ(w.fx->setParam(p, values[p]), kFxOk);
        Stereo s = noise(44100, 1.0);
        render(*w.fx, s);
        Stereo tail(44100 * 10);
        render(*w.fx, tail);
        EXPECT_TRUE(allFinite(s.left) && allFinite(tail.left) && allFinite(tail.right));
        EXPECT_LT(rms(tail.left, tail.frames() - 4410), 1e-6);
    }
}
