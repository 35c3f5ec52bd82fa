#pragma once

// For tests of views on a real engine whose master plays on null output 3: renders it
// faster than real time (2048 frames every 15 ms) and runs the event loops until done
// holds or ms pass.
#include "platform/bass/bass_ext.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <vector>

namespace quvara::engine::test {

inline bool renderNullUntil(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        std::vector<float> block(2048 * 2);
        BASS_NullRender(3, 2048, block.data());
        QTest::qWait(15);
        if (done())
            return true;
    }
    return false;
}

// Renders `frames` of null output 3 at the same pace, running the event loops between blocks,
// and returns the interleaved stereo samples.
inline std::vector<float> renderNullFrames(int frames)
{
    std::vector<float> out;
    out.reserve(size_t(frames + 2048) * 2);
    for (int done = 0; done < frames; done += 2048) {
        std::vector<float> block(2048 * 2, 0.0f);
        BASS_NullRender(3, 2048, block.data());
        out.insert(out.end(), block.begin(), block.end());
        QTest::qWait(15);
    }
    return out;
}

} // namespace quvara::engine::test
