#pragma once

// A forward transform of real frames on FFTW in double precision for the kits' spectra: a
// third of the time of the Queen Mary library's own, whose bins it gives to rounding. Each size's plan is made once per
// process (FFTW's planner is not thread-safe) and shared read only; every object has its
// own buffers, so objects run side by side on any threads.

#include <memory>

namespace quvara::analysis {

class RealTransform
{
public:
    // size is even.
    explicit RealTransform(int size);
    ~RealTransform();
    RealTransform(const RealTransform&) = delete;
    RealTransform& operator=(const RealTransform&) = delete;

    int size() const { return m_size; }
    // Bins 0 to size / 2 of the size values at `in` into re and im, as the library's
    // FFTReal::forward gives them; with `full`, its conjugate upper half too (size values).
    void forward(const double* in, double* re, double* im, bool full = false);
    // The magnitudes of bins 0 to size / 2.
    void forwardMagnitude(const double* in, double* magnitude);
    // The transform's own input buffer of size values, which forwardPowers reads: a frame
    // made there is not copied (the other transforms take it as `in` too).
    double* input();
    // The squared magnitudes of bins 0 to size / 2 of the values in input(), each the sum
    // forwardMagnitude takes the root of (its roots are the same bits).
    void forwardPowers(double* power);
    // The magnitudes of bins 0 to bins - 1 (at most size / 2 + 1) of the values in input(),
    // each the one forwardMagnitude gives.
    void forwardMagnitudes(double* magnitude, int bins);

private:
    void run(const double* in);
    int m_size = 0;
    struct Buffers;
    std::unique_ptr<Buffers> m_buffers;
};

} // namespace quvara::analysis
