#pragma once

// Drives a time-stretcher the way the decks do: reset, first block, then block / steps /
// fetch, then the tail. Buffers are allocated once, so a driver can render inside an
// allocation count.

#include "platform/stretch/CElastiqueV3DirectIf.h"

#include <ostream>
#include <vector>

namespace quvara::stretch {
// Test names and failure messages show the backend by name.
inline void PrintTo(StretchBackend backend, std::ostream* os)
{
    *os << (backend == StretchBackend::RubberBand ? "RubberBand" : "Reference");
}
}  // namespace quvara::stretch

namespace quvara::test {

class StretchDriver
{
public:
    StretchDriver(stretch::CElastiqueV3DirectIf& stretcher, int channels);

    // Resets the stretcher and starts over at frame 0 of `input` (interleaved); the input must
    // outlive the calls that read it.
    void start(const std::vector<float>& input);
    // One block: hands framesNeeded() input frames (silence past the end), runs its steps and
    // fetches. Returns the frames fetched, appended to output() unless keep is false.
    int block(bool keep = true);
    // Feeds the rest of the input and then takes the tail.
    void finish();

    const std::vector<float>& output() const { return m_output; }
    int64_t framesFed() const { return m_fed; }
    int64_t framesOut() const { return m_framesOut; }

private:
    void feed(int frames);
    int collect(int frames, bool keep);

    stretch::CElastiqueV3DirectIf& m_stretcher;
    int m_channels;
    const std::vector<float>* m_input = nullptr;
    std::vector<std::vector<float>> m_in;
    std::vector<std::vector<float>> m_out;
    std::vector<const float*> m_inPlanes;
    std::vector<float*> m_outPlanes;
    std::vector<float> m_output;
    bool m_first = true;
    int64_t m_fed = 0;
    int64_t m_framesOut = 0;
};

} // namespace quvara::test
