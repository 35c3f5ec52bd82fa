#pragma once

// The position record a scratcher writes on the audio thread and the deck reads. Owned by
// the deck, one per scratcher. Values are single words read without a lock; a reader may
// see one block's value or the next one's.
#include <atomic>
#include <cstdint>
#include <limits>

namespace dj::audio {

struct LoopInterval;

struct PositionStruct
{
    std::atomic<uint8_t> scratching {0};
    std::atomic<double> playPosition {std::numeric_limits<double>::quiet_NaN()};
    std::atomic<double> slipPosition {0.0};
    std::atomic<double> audiblePosition {0.0};
    std::atomic<double> preWrapPosition {0.0};
    std::atomic<double> scratchPosition {0.0};
    std::atomic<double> queuedFrames {0.0};
    std::atomic<int32_t> sampleRate {44100};
    std::atomic<LoopInterval*> loop {nullptr};
    std::atomic<uint8_t> realPositionPending {0};
    std::atomic<int64_t> preWrapStamp {0};
    std::atomic<int64_t> playStamp {0};
    std::atomic<int64_t> scratchStamp {0};
    std::atomic<int64_t> audibleStamp {0};
    std::atomic<int64_t> slipStamp {0};
};

} // namespace dj::audio
