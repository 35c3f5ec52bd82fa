#pragma once

// A 120 BPM click track and the measurements of where its clicks land and what they sound
// like, for the end-to-end playback tests.
#include "DeckTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quvara::deck::test {

constexpr double kClickBpm = 120.0;
constexpr double kBeatFrames = kRate * 60.0 / kClickBpm;
constexpr double kToneHz = 1000.0;
constexpr int kClickFrames = 1323; // 30 ms

// Beat k starts a 30 ms burst of a 1 kHz tone, sharp attack and a gentle fade.
inline float clickSample(int64_t frame, int)
{
    const double inBeat = std::fmod(double(frame), kBeatFrames);
    if (inBeat >= kClickFrames)
        return 0.0f;
    const double envelope = 1.0 - inBeat / kClickFrames;
    return float(0.8 * envelope * std::sin(2.0 * M_PI * kToneHz * inBeat / kRate));
}

// Onset of the click expected near `at`: the first frame reaching a third of the local peak.
inline int64_t onsetNear(const std::vector<float>& x, int64_t at)
{
    const int64_t from = std::max<int64_t>(0, at - kRate / 50);
    const int64_t to = std::min<int64_t>(int64_t(x.size()), at + kRate / 20);
    float peak = 0.0f;
    for (int64_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(x[size_t(i)]));
    for (int64_t i = from; i < to; ++i)
        if (std::fabs(x[size_t(i)]) >= peak / 3.0f)
            return i;
    return -1;
}

// Tone frequency inside the click starting at `onset`, from zero crossings over 15 ms.
inline double toneNear(const std::vector<float>& x, int64_t onset)
{
    const int64_t from = onset + kRate / 400, to = from + kRate * 15 / 1000;
    int crossings = 0;
    double first = -1.0, last = -1.0;
    for (int64_t i = from + 1; i < to; ++i) {
        if (x[size_t(i - 1)] < 0.0f && x[size_t(i)] >= 0.0f) {
            const double exact = double(i - 1) + x[size_t(i - 1)] / (x[size_t(i - 1)] - x[size_t(i)]);
            if (first < 0.0)
                first = exact;
            last = exact;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) / ((last - first) / kRate) : 0.0;
}

// The clicks of ten seconds played at `tempo` land within 1 ms of their beats and keep
// their tone within 1 %.
inline void expectClicksOnTime(const std::vector<float>& out, double tempo)
{
    int checked = 0;
    for (int k = 1; k * kBeatFrames / tempo < 9.5 * kRate; ++k) {
        const auto expected = int64_t(std::llround(k * kBeatFrames / tempo));
        const int64_t onset = onsetNear(out, expected);
        EXPECT_NEAR(double(onset), double(expected), kRate / 1000.0) << "beat " << k;
        EXPECT_NEAR(toneNear(out, onset), kToneHz, kToneHz * 0.01) << "beat " << k;
        ++checked;
    }
    EXPECT_GE(checked, 18);
}

} // namespace quvara::deck::test
