#pragma once

namespace dj {

// Seconds of the steady clock since the first call in this process. Safe on every
// thread, the audio threads included.
double GetSeconds();

} // namespace dj
