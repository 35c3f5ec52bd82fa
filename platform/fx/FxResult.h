#pragma once

namespace quvara::fx {

// Result codes of every effect operation: 0 success, 2 a refused argument (out-of-range
// parameter, bad channel count, missing instance). A refused value leaves the old one.
inline constexpr int kFxOk = 0;
inline constexpr int kFxInvalidArgument = 2;

} // namespace quvara::fx
