#include "platform/analysis/Ebur128Meter.h"

#include "platform/analysis/MonoMix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace quvara::analysis {

namespace {

constexpr float kSilentLoudness = -10.0f;
// Mean square of a block at the absolute gate, -70 LUFS.
const double kAbsoluteGateEnergy = std::pow(10.0, (-70.0 + 0.691) / 10.0);
constexpr double kRelativeGateFactor = 0.1; // -10 LU

// The fourth-order K-weighting over `Lanes` channels at once (their recursions are
// independent, so they overlap in the pipeline), summing the squares of its output. The
// feedback sum is formed without the newest state first, which keeps one multiply and one
// subtraction on the sample-to-sample path.
template<int Lanes>
double filterLanes(const float* const* in, int from, int frames, std::array<double, 4>* states, const double* weights,
    const std::array<double, 5>& b, const std::array<double, 5>& a)
{
    double s0[Lanes], s1[Lanes], s2[Lanes], s3[Lanes], sum[Lanes];
    for (int l = 0; l < Lanes; ++l) {
        s0[l] = states[l][0], s1[l] = states[l][1], s2[l] = states[l][2], s3[l] = states[l][3];
        sum[l] = 0.0;
    }
    for (int i = from; i < from + frames; ++i) {
        for (int l = 0; l < Lanes; ++l) {
            const double x = double(finiteOrZero(in[l][i]));
            const double rest = a[2] * s1[l] + a[3] * s2[l] + a[4] * s3[l];
            const double v = (x - rest) - a[1] * s0[l];
            const double y = b[0] * v + b[1] * s0[l] + b[2] * s1[l] + b[3] * s2[l] + b[4] * s3[l];
            s3[l] = s2[l], s2[l] = s1[l], s1[l] = s0[l], s0[l] = v;
            sum[l] += y * y;
        }
    }
    double total = 0.0;
    for (int l = 0; l < Lanes; ++l) {
        states[l] = {s0[l], s1[l], s2[l], s3[l]};
        total += sum[l] * weights[l];
    }
    return total;
}

// Two channels in the two halves of one vector register: the same arithmetic as
// filterLanes<2> with half the instructions, which bound its speed.
using Pair = double __attribute__((vector_size(16)));

double filterPair(const float* const* in, int from, int frames, std::array<double, 4>* states, const double* weights,
    const std::array<double, 5>& b, const std::array<double, 5>& a)
{
    Pair s0 = {states[0][0], states[1][0]}, s1 = {states[0][1], states[1][1]};
    Pair s2 = {states[0][2], states[1][2]}, s3 = {states[0][3], states[1][3]};
    Pair sum = {0.0, 0.0};
    const Pair a1 = {a[1], a[1]}, a2 = {a[2], a[2]}, a3 = {a[3], a[3]}, a4 = {a[4], a[4]};
    const Pair b0 = {b[0], b[0]}, b1 = {b[1], b[1]}, b2 = {b[2], b[2]}, b3 = {b[3], b[3]}, b4 = {b[4], b[4]};
    const float* left = in[0];
    const float* right = in[1];
    for (int i = from; i < from + frames; ++i) {
        const Pair x = {double(finiteOrZero(left[i])), double(finiteOrZero(right[i]))};
        const Pair rest = a2 * s1 + a3 * s2 + a4 * s3;
        const Pair v = (x - rest) - a1 * s0;
        const Pair y = b0 * v + b1 * s0 + b2 * s1 + b3 * s2 + b4 * s3;
        s3 = s2, s2 = s1, s1 = s0, s0 = v;
        sum += y * y;
    }
    states[0] = {s0[0], s1[0], s2[0], s3[0]};
    states[1] = {s0[1], s1[1], s2[1], s3[1]};
    return sum[0] * weights[0] + sum[1] * weights[1];
}

} // namespace

Ebur128Meter::Ebur128Meter() = default;
Ebur128Meter::~Ebur128Meter() = default;

int Ebur128Meter::init(int sampleRate, int channels, long long totalFrames, int blockFrames, float absoluteGate,
    float relativeGate, float rangeGate)
{
    m_ready = false;
    if (sampleRate == 0 || channels == 0 || totalFrames == 0 || blockFrames == 0)
        return kKitZeroSize;
    if (sampleRate < 0 || channels < 0 || totalFrames < 0 || blockFrames < 0)
        return kKitBadParameter;
    // The gates are the standard's.
    if (absoluteGate != -70.0f || relativeGate != -10.0f || rangeGate != -20.0f)
        return kKitBadParameter;
    // Rates and layouts a meter can weigh (a rate below 16 Hz has no 100 ms step at all).
    if (sampleRate < 16 || sampleRate > 2822400 || channels > 64)
        return kKitFailed;
    try {
        // The high shelf of the head's response, then the high pass of the revised
        // low-frequency weighting (ITU-R BS.1770), each by the bilinear transform at this rate.
        const double rate = double(sampleRate);
        double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
        double k = std::tan(std::numbers::pi * f0 / rate);
        const double vh = std::pow(10.0, gain / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        const double pb[3] = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0};
        const double pa[3] = {1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
        f0 = 38.13547087602444, q = 0.5003270373238773;
        k = std::tan(std::numbers::pi * f0 / rate);
        const double rb[3] = {1.0, -2.0, 1.0};
        const double ra[3]
            = {1.0, 2.0 * (k * k - 1.0) / (1.0 + k / q + k * k), (1.0 - k / q + k * k) / (1.0 + k / q + k * k)};
        m_b = {pb[0] * rb[0], pb[0] * rb[1] + pb[1] * rb[0], pb[0] * rb[2] + pb[1] * rb[1] + pb[2] * rb[0],
            pb[1] * rb[2] + pb[2] * rb[1], pb[2] * rb[2]};
        m_a = {pa[0] * ra[0], pa[0] * ra[1] + pa[1] * ra[0], pa[0] * ra[2] + pa[1] * ra[1] + pa[2] * ra[0],
            pa[1] * ra[2] + pa[2] * ra[1], pa[2] * ra[2]};
        // Channel weights: front channels 1, surrounds 1.41, the low-frequency channel (the
        // fourth of six) and any beyond six not counted; mono as two equal channels.
        m_weight.assign(size_t(channels), 0.0);
        if (channels == 1) {
            m_weight[0] = 2.0;
        } else if (channels == 4) {
            m_weight = {1.0, 1.0, 1.41, 1.41};
        } else if (channels == 5) {
            m_weight = {1.0, 1.0, 1.0, 1.41, 1.41};
        } else {
            const double standard[6] = {1.0, 1.0, 1.0, 0.0, 1.41, 1.41};
            for (int c = 0; c < std::min(channels, 6); ++c)
                m_weight[size_t(c)] = standard[c];
        }
        m_state.assign(size_t(channels), FilterState {});
        m_quarterFrames = (sampleRate + 5) / 10;
        m_quarterFill = 0;
        m_quarterSum = 0.0;
        m_quarters = {};
        m_quarterCount = 0;
        m_blocks.clear();
        m_blocks.reserve(size_t(std::min<long long>(totalFrames / m_quarterFrames + 1, 1 << 20)));
    } catch (...) {
        return kKitFailed;
    }
    m_channels = channels;
    m_ready = true;
    return kKitOk;
}

void Ebur128Meter::filterChannel(
    const float* in, int frames, FilterState& state, double weight, double* quarterSums) const
{
    const float* lanes[1] = {in};
    *quarterSums += filterLanes<1>(lanes, 0, frames, &state, &weight, m_b, m_a);
}

int Ebur128Meter::process(const float* const* channels, int frames)
{
    if (!m_ready)
        return kKitNotInitialised;
    if (frames <= 0)
        return kKitOk;
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, m_quarterFrames - m_quarterFill);
        // Channels two at a time, the lanes overlapping; unweighted channels are skipped.
        int first = -1;
        for (int c = 0; c < m_channels; ++c) {
            if (m_weight[size_t(c)] == 0.0)
                continue;
            if (first < 0) {
                first = c;
                continue;
            }
            const float* pair[2] = {channels[first], channels[c]};
            std::array<double, 4> states[2] = {m_state[size_t(first)], m_state[size_t(c)]};
            const double weights[2] = {m_weight[size_t(first)], m_weight[size_t(c)]};
            m_quarterSum += filterPair(pair, done, n, states, weights, m_b, m_a);
            m_state[size_t(first)] = states[0];
            m_state[size_t(c)] = states[1];
            first = -1;
        }
        if (first >= 0)
            filterChannel(channels[first] + done, n, m_state[size_t(first)], m_weight[size_t(first)], &m_quarterSum);
        done += n;
        m_quarterFill += n;
        if (m_quarterFill == m_quarterFrames) {
            m_quarters[size_t(m_quarterCount++ % 4)] = m_quarterSum;
            m_quarterSum = 0.0;
            m_quarterFill = 0;
            if (m_quarterCount >= 4) {
                const double energy
                    = (m_quarters[0] + m_quarters[1] + m_quarters[2] + m_quarters[3]) / (4.0 * double(m_quarterFrames));
                if (energy >= kAbsoluteGateEnergy)
                    m_blocks.push_back(energy);
            }
        }
    }
    // Decaying states never linger among the slow subnormal numbers.
    for (auto& state : m_state)
        for (double& s : state)
            if (std::fabs(s) < DBL_MIN)
                s = 0.0;
    return kKitOk;
}

float Ebur128Meter::loudness()
{
    if (!m_ready || m_blocks.empty())
        return kSilentLoudness;
    double sum = 0.0;
    for (double e : m_blocks)
        sum += e;
    const double threshold = sum / double(m_blocks.size()) * kRelativeGateFactor;
    double gated = 0.0;
    size_t count = 0;
    for (double e : m_blocks)
        if (e >= threshold) {
            gated += e;
            ++count;
        }
    if (count == 0)
        return kSilentLoudness;
    const double lufs = 10.0 * std::log10(gated / double(count)) - 0.691;
    return std::isfinite(lufs) ? float(lufs) : kSilentLoudness;
}

} // namespace quvara::analysis
