#include "platform/analysis/MonoDecimator.h"

#include "platform/analysis/MonoMix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace quvara::analysis {

namespace {

// 47 taps: about 74 dB of stopband with a Blackman window, pass band to 0.19 of the rate.
constexpr int kTaps = 47;
constexpr int kCentre = (kTaps - 1) / 2;
// Samples taken in per pass of a stage, so its buffer never grows.
constexpr int kChunk = 4096;

// The non-zero side taps of the half-band, h[kCentre ± (2i + 1)]; the centre tap is 0.5.
const std::array<float, (kCentre + 1) / 2>& sideTaps()
{
    static const auto taps = [] {
        std::array<float, (kCentre + 1) / 2> out {};
        double sum = 0.5;
        std::array<double, (kCentre + 1) / 2> raw {};
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const int k = int(2 * i + 1);
            const double sinc = std::sin(std::numbers::pi * k / 2.0) / (std::numbers::pi * k);
            const double x = double(kCentre + k) / double(kTaps - 1);
            const double window
                = 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * x) + 0.08 * std::cos(4.0 * std::numbers::pi * x);
            raw[i] = sinc * window;
            sum += 2.0 * raw[i];
        }
        // Unity gain at DC.
        for (std::size_t i = 0; i < raw.size(); ++i)
            out[i] = float(raw[i] * 1.0 / sum);
        return out;
    }();
    return taps;
}

using Floats = float __attribute__((vector_size(16)));
using WideFloats = float __attribute__((vector_size(32)));

// The outputs of a stage whose every tap is in the buffer, two vectors of them at once in two
// independent sums, each lane the same operations in the same order as one output alone (the
// same bits). The side taps read only even samples and the centre tap odd ones (outputs stand
// on even samples, the centre is odd), so every tap reads a vector of neighbours of one of
// them. Returns the buffer position of the first output left.
template<typename V>
inline __attribute__((always_inline)) std::size_t halfBandRunOf(
    const float* even, const float* odd, std::size_t fill, float* out)
{
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    constexpr std::size_t kHalfCentre = kCentre / 2;
    const auto& taps = sideTaps();
    const V half = V {} + 0.5f;
    std::size_t start = 0;
    for (; start + kTaps + 4 * kLanes - 2 <= fill; start += 4 * kLanes) {
        const std::size_t h = start / 2 + kHalfCentre;
        V y = half * loadVector<V>(odd + h);
        V z = half * loadVector<V>(odd + h + kLanes);
        for (std::size_t i = 0; i < taps.size(); ++i) {
            y += taps[i] * (loadVector<V>(even + h - i) + loadVector<V>(even + h + 1 + i));
            z += taps[i] * (loadVector<V>(even + h + kLanes - i) + loadVector<V>(even + h + kLanes + 1 + i));
        }
        storeVector(out, y);
        storeVector(out + kLanes, z);
        out += 2 * kLanes;
    }
    return start;
}

__attribute__((target("avx"))) std::size_t halfBandRunWide(
    const float* even, const float* odd, std::size_t fill, float* out)
{
    return halfBandRunOf<WideFloats>(even, odd, fill, out);
}

std::size_t halfBandRun(const float* even, const float* odd, std::size_t fill, float* out)
{
    return hasWideVectors() ? halfBandRunWide(even, odd, fill, out) : halfBandRunOf<Floats>(even, odd, fill, out);
}

} // namespace

void MonoDecimator::setup(int sampleRate, int minRate)
{
    m_inputRate = sampleRate;
    m_stages.clear();
    for (int rate = sampleRate; minRate > 0 && rate / 2 >= minRate && m_stages.size() < 4; rate /= 2) {
        Stage stage;
        stage.buffer.assign(std::size_t(kTaps - 1 + kChunk), 0.0f);
        stage.fill = std::size_t(kTaps - 1);
        stage.even.assign(stage.buffer.size() / 2, 0.0f);
        stage.odd.assign(stage.buffer.size() / 2, 0.0f);
        m_stages.push_back(std::move(stage));
    }
    m_scratch.assign(std::size_t(kChunk), 0.0f);
}

double MonoDecimator::delaySeconds() const
{
    if (m_inputRate <= 0)
        return 0.0;
    double samples = 0.0;
    for (std::size_t i = 0; i < m_stages.size(); ++i)
        samples += double(kCentre) * double(1 << i);
    return samples / double(m_inputRate);
}

int MonoDecimator::runStage(Stage& stage, const float* in, int count, float* out)
{
    const auto& taps = sideTaps();
    float* buffer = stage.buffer.data();
    int written = 0;
    for (int done = 0; done < count;) {
        const int n = std::min(kChunk, count - done);
        std::memcpy(buffer + stage.fill, in + done, std::size_t(n) * sizeof(float));
        stage.fill += std::size_t(n);
        done += n;
        // The buffer split into its even and odd samples once, for the filter's vectors.
        const std::size_t pairs = stage.fill / 2;
        for (std::size_t m = 0; m < pairs; ++m) {
            stage.even[m] = buffer[2 * m];
            stage.odd[m] = buffer[2 * m + 1];
        }
        std::size_t start = halfBandRun(stage.even.data(), stage.odd.data(), stage.fill, out + written);
        written += int(start / 2);
        // The last outputs one at a time, in the same order of operations.
        for (; start + kTaps <= stage.fill; start += 2) {
            const float* centre = buffer + start + kCentre;
            float y = 0.5f * centre[0];
            for (std::size_t i = 0; i < taps.size(); ++i) {
                const int k = int(2 * i + 1);
                y += taps[i] * (centre[-k] + centre[k]);
            }
            out[written++] = y;
        }
        stage.fill -= start;
        std::memmove(buffer, buffer + start, stage.fill * sizeof(float));
    }
    return written;
}

const float* MonoDecimator::process(const float* const* channels, int channelCount, int frames, int* outFrames)
{
    *outFrames = 0;
    if (frames <= 0 || channelCount < 1)
        return m_out.data();
    if (m_mono.size() < std::size_t(frames))
        m_mono.resize(std::size_t(frames));
    monoMix(channels, channelCount, frames, m_mono.data());
    return decimate(m_mono.data(), frames, outFrames);
}

const float* MonoDecimator::decimate(const float* mono, int frames, int* outFrames)
{
    *outFrames = 0;
    if (frames <= 0)
        return m_out.data();
    if (m_stages.empty()) {
        *outFrames = frames;
        return mono;
    }
    // Each stage halves the count in place: the output never overtakes the input it reads.
    if (m_out.size() < std::size_t(frames) / 2 + 2)
        m_out.resize(std::size_t(frames) / 2 + 2);
    int count = runStage(m_stages[0], mono, frames, m_out.data());
    for (std::size_t s = 1; s < m_stages.size(); ++s)
        count = runStage(m_stages[s], m_out.data(), count, m_out.data());
    *outFrames = count;
    return m_out.data();
}

} // namespace quvara::analysis
