#include "core/GetSeconds.h"

#include <chrono>

namespace dj {

double GetSeconds()
{
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point origin = Clock::now();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin).count()) / 1e9;
}

} // namespace dj
