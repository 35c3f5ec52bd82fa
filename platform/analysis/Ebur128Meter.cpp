#include "platform/analysis/Ebur128Meter.h"

#include "platform/analysis/MonoMix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ebur128.h>
#include <immintrin.h>
#include <limits>
#include <numbers>
#include <optional>

namespace quvara::analysis {

namespace {
constexpr float kSilentLoudness = -10.0f;
// The gates of the programme loudness, as libebur128 sets them.
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;

double energyOf(double lufs)
{
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}
using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));
// The recursion states kept before the filter's block.
constexpr int kHistory = 4;

// The K-weighting of `frames` inputs (input(i): T a double for mono, a pair of doubles for a
// stereo frame's two channels side by side; inputs(i): those of the frames of a vector V from
// frame i, made together) from the recursion states v[-4] to v[-1], keeping
// each step's state in v[i]; returns the sum of the squares of the outputs. Each output's five
// terms are added newest first, each sum of squares frame after frame: the same operations in
// the same order as sample by sample (the same bits). The outputs are formed a few frames
// behind the recursion, a vector V of consecutive frames at a time, so that they fill the
// time the recursion's chain of a multiply and a subtraction per frame leaves.
template<typename T, typename V, typename Input, typename Frames>
inline __attribute__((always_inline)) T filterOf(
    Input input, Frames inputs, T* v, int frames, const std::array<double, 5>& a, const std::array<double, 5>& b)
{
    constexpr int kFrames = int(sizeof(V) / sizeof(T));
    constexpr int kLanes = int(sizeof(T) / sizeof(double));
    constexpr int kLag = 8;
    const T a1 = T {} + a[1], a2 = T {} + a[2], a3 = T {} + a[3], a4 = T {} + a[4];
    const V b0 = V {} + b[0], b1 = V {} + b[1], b2 = V {} + b[2], b3 = V {} + b[3], b4 = V {} + b[4];
    T v1 = v[-1], v2 = v[-2], v3 = v[-3], v4 = v[-4];
    const auto step = [&](int i, T x) {
        const T v0 = (((x - a4 * v4) - a3 * v3) - a2 * v2) - a1 * v1;
        v[i] = v0;
        v4 = v3;
        v3 = v2;
        v2 = v1;
        v1 = v0;
    };
    T sum {};
    int summed = 0;
    int i = 0;
    for (; i + kFrames <= frames; i += kFrames) {
        // The inputs of the vector's frames in one go, off the recursion's chain.
        const V in = inputs(i);
        for (int f = 0; f < kFrames; ++f) {
            T x;
            std::memcpy(&x, reinterpret_cast<const double*>(&in) + f * kLanes, sizeof x);
            step(i + f, x);
        }
        if (summed + kLag <= i) {
            const T* at = v + summed;
            const V y = b0 * loadVector<V>(at) + b1 * loadVector<V>(at - 1) + b2 * loadVector<V>(at - 2)
                + b3 * loadVector<V>(at - 3) + b4 * loadVector<V>(at - 4);
            const V square = y * y;
            for (int f = 0; f < kFrames; ++f) {
                T frame;
                std::memcpy(&frame, reinterpret_cast<const double*>(&square) + f * kLanes, sizeof frame);
                sum += frame;
            }
            summed += kFrames;
        }
    }
    for (; i < frames; ++i)
        step(i, input(i));
    const T c0 = T {} + b[0], c1 = T {} + b[1], c2 = T {} + b[2], c3 = T {} + b[3], c4 = T {} + b[4];
    for (; summed < frames; ++summed) {
        const T* at = v + summed;
        const T y = c0 * at[0] + c1 * at[-1] + c2 * at[-2] + c3 * at[-3] + c4 * at[-4];
        sum += y * y;
    }
    return sum;
}

// A track's samples as the filter's inputs, finite or zero.
struct StereoInput
{
    const float* first;
    const float* second;
    inline __attribute__((always_inline)) Pair operator()(int i) const
    {
        return Pair {double(finiteOrZero(first[i])), double(finiteOrZero(second[i]))};
    }
};

struct MonoInput
{
    const float* samples;
    inline __attribute__((always_inline)) double operator()(int i) const { return double(finiteOrZero(samples[i])); }
};

// Four floats finite or zero (finiteOrZero's test and value in each lane), as doubles.
__attribute__((target("avx"))) inline Quad finiteOrZeroWide(__m128 x)
{
    const __m128 size = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const __m128 finite = _mm_cmple_ps(size, _mm_set1_ps(std::numeric_limits<float>::max()));
    return Quad(_mm256_cvtps_pd(_mm_and_ps(x, finite)));
}

__attribute__((target("avx"))) Pair filterWide(
    StereoInput input, Pair* v, int frames, const std::array<double, 5>& a, const std::array<double, 5>& b)
{
    const auto inputs = [input](int i) __attribute__((target("avx"))) {
        const __m128 first = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(input.first + i)));
        const __m128 second = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(input.second + i)));
        return finiteOrZeroWide(_mm_unpacklo_ps(first, second));
    };
    return filterOf<Pair, Quad>(input, inputs, v, frames, a, b);
}

__attribute__((target("avx"))) double filterWide(
    MonoInput input, double* v, int frames, const std::array<double, 5>& a, const std::array<double, 5>& b)
{
    const auto inputs = [input](int i) __attribute__((target("avx"))) {
        return finiteOrZeroWide(_mm_loadu_ps(input.samples + i));
    };
    return filterOf<double, Quad>(input, inputs, v, frames, a, b);
}

Pair filter(StereoInput input, Pair* v, int frames, const std::array<double, 5>& a, const std::array<double, 5>& b)
{
    return hasWideVectors() ? filterWide(input, v, frames, a, b) : filterOf<Pair, Pair>(input, input, v, frames, a, b);
}

double filter(MonoInput input, double* v, int frames, const std::array<double, 5>& a, const std::array<double, 5>& b)
{
    const auto pairs = [input](int i) { return Pair {input(i), input(i + 1)}; };
    return hasWideVectors() ? filterWide(input, v, frames, a, b) : filterOf<double, Pair>(input, pairs, v, frames, a, b);
}
} // namespace

// The K-weighting: the high shelf and the high pass as one fourth-order
// filter, with the coefficients libebur128 derives for the rate, so the meter's energies are
// the library's to rounding (the terms are summed oldest first, which keeps each sample's
// dependency on the one before to a multiply and a subtraction).
struct KWeighting
{
    std::array<double, 5> b {};
    std::array<double, 5> a {};

    explicit KWeighting(double rate)
    {
        double f0 = 1681.974450955533;
        const double gain = 3.999843853973347;
        double q = 0.7071752369554196;
        double k = std::tan(std::numbers::pi * f0 / rate);
        const double vh = std::pow(10.0, gain / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        const std::array<double, 3> pb {
            (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0};
        const std::array<double, 3> pa {1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
        f0 = 38.13547087602444;
        q = 0.5003270373238773;
        k = std::tan(std::numbers::pi * f0 / rate);
        const std::array<double, 3> rb {1.0, -2.0, 1.0};
        const std::array<double, 3> ra {
            1.0, 2.0 * (k * k - 1.0) / (1.0 + k / q + k * k), (1.0 - k / q + k * k) / (1.0 + k / q + k * k)};
        b = {pb[0] * rb[0], pb[0] * rb[1] + pb[1] * rb[0], pb[0] * rb[2] + pb[1] * rb[1] + pb[2] * rb[0],
            pb[1] * rb[2] + pb[2] * rb[1], pb[2] * rb[2]};
        a = {pa[0] * ra[0], pa[0] * ra[1] + pa[1] * ra[0], pa[0] * ra[2] + pa[1] * ra[1] + pa[2] * ra[0],
            pa[1] * ra[2] + pa[2] * ra[1], pa[2] * ra[2]};
    }
};

namespace {
// Denormal results are flushed to zero while the filter runs, as the library does: a decaying
// state after a silence would otherwise take the slow path for thousands of samples.
class FlushToZero
{
public:
#if defined(__SSE2__)
    FlushToZero()
        : m_saved(_mm_getcsr())
    {
        _mm_setcsr(m_saved | _MM_FLUSH_ZERO_ON);
    }
    ~FlushToZero()
    {
        _mm_setcsr(m_saved);
    }

private:
    unsigned m_saved;
#endif
};
} // namespace

// The programme loudness gates the mean energy of 400 ms blocks, one ending every 100 ms.
// libebur128's own gating sums each block's 400 ms of filtered samples anew, so that it adds
// every sample's square four times, a good part of the meter's cost. Where the rate's 100 ms
// are a whole number of frames, the meter here reads the library's energy of each 100 ms
// once, as it ends, and gates the blocks made of four of them as the library gates its own
// (the same blocks, means to rounding). For mono and stereo at those rates the meter filters
// too, over the whole block (a stereo track's two channels side by side): the library filters
// frame by frame, one channel after another, through a dependency of five operations per
// sample, the better part of its cost.
struct Ebur128Meter::State
{
    ebur128_state* meter = nullptr;
    bool ownGating = false;
    std::optional<KWeighting> filter; // set where the meter filters itself
    // The filter's block: its last four recursion states, then room for 100 ms of inputs
    // (pairs for stereo, doubles for mono).
    std::vector<Pair> stereoBlock;
    std::vector<double> monoBlock;
    std::array<double, 2> sums {}; // each channel's squares in the current 100 ms
    double channelWeight = 1.0; // the library's: a mono track counts twice, as dual mono
    unsigned long framesPer100ms = 0;
    unsigned long toBoundary = 0; // frames until the next 100 ms end
    std::array<double, 4> parts {}; // the energies of the last four 100 ms, oldest first
    size_t partCount = 0;
    std::vector<double> blocks; // the energies of the blocks above the absolute gate
    ~State()
    {
        if (meter)
            ebur128_destroy(&meter);
    }
    bool endOf100ms()
    {
        double energy = 0.0;
        if (filter) {
            energy = (sums[0] + sums[1]) * channelWeight / double(framesPer100ms);
            sums = {};
        } else {
            double lufs = 0.0;
            if (ebur128_loudness_window(meter, 100, &lufs) != EBUR128_SUCCESS)
                return false;
            energy = std::isfinite(lufs) ? energyOf(lufs) : 0.0;
        }
        std::rotate(parts.begin(), parts.begin() + 1, parts.end());
        parts.back() = energy;
        if (++partCount >= parts.size()) {
            const double block = (((parts[0] + parts[1]) + parts[2]) + parts[3]) / 4.0;
            if (block >= energyOf(kAbsoluteGate))
                blocks.push_back(block);
        }
        toBoundary = framesPer100ms;
        return true;
    }
    double gatedLoudness() const
    {
        if (blocks.empty())
            return -HUGE_VAL;
        double sum = 0.0;
        for (double z : blocks)
            sum += z;
        const double relative = sum / double(blocks.size()) * std::pow(10.0, kRelativeGate / 10.0);
        double gated = 0.0;
        size_t count = 0;
        for (double z : blocks)
            if (z >= relative) {
                gated += z;
                ++count;
            }
        if (count == 0)
            return -HUGE_VAL;
        return 10.0 * (std::log(gated / double(count)) / std::log(10.0)) - 0.691;
    }
};

Ebur128Meter::Ebur128Meter() = default;
Ebur128Meter::~Ebur128Meter() = default;

int Ebur128Meter::init(int sampleRate, int channels, long long totalFrames, int blockFrames, float absoluteGate,
    float relativeGate, float rangeGate)
{
    m_state.reset();
    if (sampleRate == 0 || channels == 0 || totalFrames == 0 || blockFrames == 0)
        return kKitZeroSize;
    if (sampleRate < 0 || channels < 0 || totalFrames < 0 || blockFrames < 0)
        return kKitBadParameter;
    // The library's gates are fixed.
    if (absoluteGate != -70.0f || relativeGate != -10.0f || rangeGate != -20.0f)
        return kKitBadParameter;
    auto state = std::make_unique<State>();
    // The library's 100 ms: its block step, and the window it reads for 100 ms.
    state->framesPer100ms = (static_cast<unsigned long>(sampleRate) + 5) / 10;
    state->ownGating = state->framesPer100ms == static_cast<unsigned long>(sampleRate) * 100 / 1000;
    state->toBoundary = state->framesPer100ms;
    if (state->ownGating && channels <= 2) {
        state->filter.emplace(double(sampleRate));
        if (channels == 2)
            state->stereoBlock.assign(size_t(kHistory) + state->framesPer100ms, Pair {});
        else
            state->monoBlock.assign(size_t(kHistory) + state->framesPer100ms, 0.0);
        state->channelWeight = channels == 1 ? 2.0 : 1.0;
        m_state = std::move(state);
        m_channels = channels;
        m_interleaved.clear();
        return kKitOk;
    }
    state->meter = ebur128_init(
        unsigned(channels), static_cast<unsigned long>(sampleRate), state->ownGating ? EBUR128_MODE_M : EBUR128_MODE_I);
    if (!state->meter)
        return kKitFailed;
    if (channels == 1)
        ebur128_set_channel(state->meter, 0, EBUR128_DUAL_MONO);
    m_state = std::move(state);
    m_channels = channels;
    m_interleaved.assign(size_t(channels) * size_t(blockFrames), 0.0f);
    return kKitOk;
}

int Ebur128Meter::process(const float* const* channels, int frames)
{
    if (!m_state)
        return kKitNotInitialised;
    if (frames <= 0)
        return kKitOk;
    State& s = *m_state;
    if (s.filter) {
        const FlushToZero flush;
        for (int done = 0; done < frames;) {
            const int n = int(std::min<unsigned long>(s.toBoundary, static_cast<unsigned long>(frames - done)));
            const float* first = channels[0] + done;
            if (m_channels == 2) {
                Pair* v = s.stereoBlock.data() + kHistory;
                const Pair sum = filter(StereoInput {first, channels[1] + done}, v, n, s.filter->a, s.filter->b);
                s.sums[0] += sum[0];
                s.sums[1] += sum[1];
                std::copy(v + n - kHistory, v + n, v - kHistory);
            } else {
                double* v = s.monoBlock.data() + kHistory;
                s.sums[0] += filter(MonoInput {first}, v, n, s.filter->a, s.filter->b);
                std::copy(v + n - kHistory, v + n, v - kHistory);
            }
            done += n;
            if ((s.toBoundary -= static_cast<unsigned long>(n)) == 0)
                s.endOf100ms();
        }
        return kKitOk;
    }
    const size_t capacity = m_interleaved.size() / size_t(m_channels);
    for (int done = 0; done < frames;) {
        size_t most = std::min<size_t>(capacity, size_t(frames - done));
        if (s.ownGating)
            most = std::min<size_t>(most, s.toBoundary);
        const int n = int(most);
        float* out = m_interleaved.data();
        if (m_channels == 2) {
            // The common case in a loop of its own, which vectorises.
            const float* left = channels[0] + done;
            const float* right = channels[1] + done;
            for (int i = 0; i < n; ++i) {
                out[2 * i] = finiteOrZero(left[i]);
                out[2 * i + 1] = finiteOrZero(right[i]);
            }
        } else {
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < m_channels; ++c)
                    out[size_t(i) * size_t(m_channels) + size_t(c)] = finiteOrZero(channels[c][done + i]);
        }
        if (ebur128_add_frames_float(s.meter, m_interleaved.data(), size_t(n)) != EBUR128_SUCCESS)
            return kKitFailed;
        done += n;
        if (s.ownGating && (s.toBoundary -= static_cast<unsigned long>(n)) == 0 && !s.endOf100ms())
            return kKitFailed;
    }
    return kKitOk;
}

float Ebur128Meter::loudness()
{
    if (!m_state)
        return kSilentLoudness;
    double lufs = 0.0;
    if (m_state->ownGating)
        lufs = m_state->gatedLoudness();
    else if (ebur128_loudness_global(m_state->meter, &lufs) != EBUR128_SUCCESS)
        return kSilentLoudness;
    if (!std::isfinite(lufs))
        return kSilentLoudness;
    return float(lufs);
}

} // namespace quvara::analysis
