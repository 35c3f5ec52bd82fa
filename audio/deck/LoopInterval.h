#pragma once

// One loop of a deck, shared by the deck and its scratcher under the loop's own recursive
// mutex. The audio thread only ever tries the mutex.
#include <cstdint>
#include <mutex>

namespace dj::audio {

enum LoopTypeEnum : int {
    LOOP_TYPE_NONE = 0,
    LOOP_TYPE_HOT_CUE_LOOP = 3,
    LOOP_TYPE_QUANTIZED_JUMP = 5, // one-shot jump to a cue
    LOOP_TYPE_QUANTIZED_HOT_CUE_LOOP = 6, // jumps once at its jump point, then loops as type 3
};

struct LoopInterval
{
    std::recursive_mutex mutex;
    uint8_t overshoot = 0; // a position found past the end wraps keeping its overshoot
    uint8_t earlyWrap = 0; // positions before the start wrap to the loop's tail
    int type = LOOP_TYPE_NONE;
    int64_t start = -1;
    int64_t end = -1;
    int64_t jumpPoint = -1;
};

} // namespace dj::audio
