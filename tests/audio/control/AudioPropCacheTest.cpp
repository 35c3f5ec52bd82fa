#include "audio/control/AudioPropCache.h"

#include "core/AudioRecords.h"

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::audio;

namespace {

// The cache as (property, channel, int value) triples.
std::vector<std::tuple<int, int, int>> contents(const AudioPropCache& cache)
{
    std::vector<std::tuple<int, int, int>> out;
    for (const auto& m : cache.messages())
        out.emplace_back(int(m.property), m.channel, m.value.toInt());
    return out;
}

} // namespace

TEST(AudioPropCacheTest, CoalescingRules)
{
    using T = std::vector<std::tuple<int, int, int>>;
    AudioPropCache cache;
    cache.add(AUDIO_CROSSFADER, 0, 10);
    cache.add(AUDIO_PLAY_STATE, 1, 0);
    cache.add(AUDIO_GAIN, 1, 5);
    cache.add(AUDIO_CROSSFADER, 0, 20); // replaces in place
    cache.add(AUDIO_PLAY_STATE, 1, 1); // moves to the end
    cache.add(AUDIO_PLAY_STATE, 2, 0); // other channel: kept
    cache.add(AUDIO_CUE, 1, 1);
    cache.add(AUDIO_CUE, 1, 2); // cues are all kept
    EXPECT_EQ(contents(cache),
        (T {{AUDIO_CROSSFADER, 0, 20}, {AUDIO_GAIN, 1, 5}, {AUDIO_PLAY_STATE, 1, 1}, {AUDIO_PLAY_STATE, 2, 0},
            {AUDIO_CUE, 1, 1}, {AUDIO_CUE, 1, 2}}));

    QList<AudioPropCacheMessage> drained;
    cache.takeInto(drained);
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_EQ(drained.size(), 6);
}

TEST(AudioPropCacheTest, RecordValuesCompareByTheirKeys)
{
    AudioPropCache cache;
    AudioAnalyzeData a;
    a.path = "/music/a.mp3";
    a.progress = 10;
    AudioAnalyzeData b = a;
    b.path = "/music/b.mp3";
    AudioAnalyzeData a2 = a;
    a2.progress = 50;
    cache.add(AUDIO_ANALYZE_MESSAGE, 0, QVariant::fromValue(a));
    cache.add(AUDIO_ANALYZE_MESSAGE, 0, QVariant::fromValue(b));
    cache.add(AUDIO_ANALYZE_MESSAGE, 0, QVariant::fromValue(a2));
    ASSERT_EQ(cache.messages().size(), 2);
    EXPECT_EQ(cache.messages()[0].value.value<AudioAnalyzeData>().progress, 50.0f);

    AudioPropCache limits;
    const AUDIOEffectLimitInfo low {1, true, 100, 2};
    const AUDIOEffectLimitInfo lowMoved {1, true, 900, 2};
    const AUDIOEffectLimitInfo high {1, false, 100, 2};
    limits.add(AUDIO_PROPERTY_95, 1, QVariant::fromValue(low));
    limits.add(AUDIO_PROPERTY_95, 1, QVariant::fromValue(high));
    limits.add(AUDIO_PROPERTY_95, 1, QVariant::fromValue(lowMoved));
    ASSERT_EQ(limits.messages().size(), 2);
    EXPECT_EQ(limits.messages()[0].value.value<AUDIOEffectLimitInfo>().limit, 900);

    // A value that is not the record replaces by property and channel alone.
    limits.add(AUDIO_PROPERTY_95, 1, 7);
    EXPECT_EQ(limits.messages()[0].value.toInt(), 7);
}

// A load between two reports of a deck's state: the newer report must reach the views after
// the load that clears the state, or the load wipes what it says.
TEST(AudioPropCacheTest, ALoadOrCloseKeepsTheDecksLaterReportsAfterIt)
{
    using T = std::vector<std::tuple<int, int, int>>;
    AudioPropCache cache;
    cache.add(AUDIO_PROPERTY_62, 1, 0);
    cache.add(AUDIO_PROPERTY_62, 2, 0);
    cache.add(AUDIO_PROPERTY_8, 1, 0);
    cache.add(AUDIO_PROPERTY_62, 1, 1); // after deck 1's load: goes last
    cache.add(AUDIO_PROPERTY_62, 2, 1); // deck 2 did not load: replaces in place
    cache.add(AUDIO_PROPERTY_62, 1, 0); // replaces the one after the load
    cache.add(AUDIO_DECK_CLOSED, 1, 0);
    cache.add(AUDIO_PROPERTY_62, 1, 1);
    EXPECT_EQ(contents(cache),
        (T {{AUDIO_PROPERTY_62, 1, 0}, {AUDIO_PROPERTY_62, 2, 1}, {AUDIO_PROPERTY_8, 1, 0}, {AUDIO_PROPERTY_62, 1, 0},
            {AUDIO_DECK_CLOSED, 1, 0}, {AUDIO_PROPERTY_62, 1, 1}}));
}
