#pragma once

// Repair of a WAV/RF64 file whose header sizes are stale (a recording that was killed): the
// sizes are set to the whole frames on disk, and a trailing partial frame is cut off.
#include <cstdint>
#include <string>

namespace quvara::codec {

struct WavRepairResult
{
    bool ok = false;          // the file parsed and now has consistent sizes
    int64_t dataBytes = 0;    // the audio bytes the header now describes
};

WavRepairResult repairWavHeader(const std::string& utf8Path);

}  // namespace quvara::codec
