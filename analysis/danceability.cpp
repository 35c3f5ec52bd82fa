#include "analysis/danceability.h"

#include "audio/effects/dsp/CStdMemBuffer.h"
#include "platform/analysis/MonoMix.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

namespace dj::audio {

namespace {
constexpr unsigned kFifoBytes = 32768;
constexpr int kScratchFrames = 4096;

// Running sums of a profile, its squares and its index-weighted values: the residual of the
// least-squares line through any stretch of it then costs a few operations instead of two
// passes over the stretch. The sums are kept in extended precision so that the differences
// of large running sums keep the digits a short window's residual needs.
class ProfileSums
{
public:
    explicit ProfileSums(const QList<double>& profile)
        : m_sum(size_t(profile.size()) + 1)
        , m_squares(size_t(profile.size()) + 1)
        , m_weighted(size_t(profile.size()) + 1)
    {
        for (qsizetype j = 0; j < profile.size(); ++j) {
            const long double y = profile[j];
            m_sum[size_t(j) + 1] = m_sum[size_t(j)] + y;
            m_squares[size_t(j) + 1] = m_squares[size_t(j)] + y * y;
            m_weighted[size_t(j) + 1] = m_weighted[size_t(j)] + (long double)(j)*y;
        }
    }

    // The same figure as residualError(profile, first, end).
    double residual(int first, int end) const
    {
        const int m = end - first;
        if (m < 2)
            return 0.0;
        const long double sy = m_sum[size_t(end)] - m_sum[size_t(first)];
        const long double syy = m_squares[size_t(end)] - m_squares[size_t(first)];
        // Sum of i * y with i counted from the window's start.
        const long double siy = (m_weighted[size_t(end)] - m_weighted[size_t(first)]) - (long double)(first)*sy;
        const long double mm = m;
        const long double sxx = mm * (mm * mm - 1.0L) / 12.0L;
        const long double sxy = siy - (mm - 1.0L) * 0.5L * sy;
        const long double centred = syy - sy * sy / mm;
        return double((centred - sxy * sxy / sxx) / mm);
    }

private:
    std::vector<long double> m_sum, m_squares, m_weighted;
};
} // namespace

double mean(const QList<double>& list, int first, int end)
{
    if (end <= first)
        return 0.0;
    double sum = 0.0;
    for (int i = first; i < end; ++i)
        sum += list[i];
    return sum / double(end - first);
}

double mean(const float* data, int count)
{
    if (count <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += data[i];
    return sum / double(count);
}

double stddev(const QList<double>& list, int first, int end)
{
    if (end - first < 2)
        return 0.0;
    const double m = mean(list, first, end);
    double sum = 0.0;
    for (int i = first; i < end; ++i)
        sum += (list[i] - m) * (list[i] - m);
    return std::sqrt(sum / double(end - first - 1));
}

double stddev(const float* data, int count)
{
    if (count < 2)
        return 0.0;
    const double m = mean(data, count);
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (data[i] - m) * (data[i] - m);
    return std::sqrt(sum / double(count - 1));
}

double residualError(const QList<double>& list, int first, int end)
{
    const int m = end - first;
    if (m < 2)
        return 0.0;
    const double xMean = (m - 1) * 0.5;
    const double yMean = mean(list, first, end);
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int i = 0; i < m; ++i) {
        const double dx = i - xMean, dy = list[first + i] - yMean;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    return (syy - sxy * sxy / sxx) / m;
}

namespace {
// The deviations of N windows of `count` samples laid end to end, side by side: each the same
// operations in the same order as stddev alone (the same bits), the windows' additions
// overlapping instead of each waiting for the one before.
template<int N> void deviationsOf(const float* windows, int count, double* out)
{
    double sum[N] = {};
    for (int i = 0; i < count; ++i)
        for (int w = 0; w < N; ++w)
            sum[w] += windows[size_t(w) * size_t(count) + size_t(i)];
    double m[N], squares[N] = {};
    for (int w = 0; w < N; ++w)
        m[w] = sum[w] / double(count);
    for (int i = 0; i < count; ++i)
        for (int w = 0; w < N; ++w) {
            const float x = windows[size_t(w) * size_t(count) + size_t(i)];
            squares[w] += (x - m[w]) * (x - m[w]);
        }
    for (int w = 0; w < N; ++w)
        out[w] = std::sqrt(squares[w] / double(count - 1));
}

#if defined(__SSE2__)
using Pair = double __attribute__((vector_size(16)));

// Four windows as above, their samples read four at a time from each window and turned so
// that a vector holds one sample of every window: two vectors of sums add each window's
// samples in their order, as alone.
template<> void deviationsOf<4>(const float* windows, int count, double* out)
{
    const auto row = [&](int w) { return windows + size_t(w) * size_t(count); };
    // Samples i to i + 3 of the four windows, as four vectors of one sample of each window.
    const auto turned = [&](int i, __m128 (&r)[4]) {
        r[0] = _mm_loadu_ps(row(0) + i);
        r[1] = _mm_loadu_ps(row(1) + i);
        r[2] = _mm_loadu_ps(row(2) + i);
        r[3] = _mm_loadu_ps(row(3) + i);
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    };
    const auto low = [](__m128 x) { return Pair(_mm_cvtps_pd(x)); };
    const auto high = [](__m128 x) { return Pair(_mm_cvtps_pd(_mm_movehl_ps(x, x))); };
    Pair sum01 = {0.0, 0.0}, sum23 = {0.0, 0.0};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128 r[4];
        turned(i, r);
        for (const __m128 x : r) {
            sum01 += low(x);
            sum23 += high(x);
        }
    }
    double sum[4] = {sum01[0], sum01[1], sum23[0], sum23[1]};
    for (int j = i; j < count; ++j)
        for (int w = 0; w < 4; ++w)
            sum[w] += row(w)[j];
    double m[4];
    for (int w = 0; w < 4; ++w)
        m[w] = sum[w] / double(count);
    const Pair m01 = {m[0], m[1]}, m23 = {m[2], m[3]};
    Pair squares01 = {0.0, 0.0}, squares23 = {0.0, 0.0};
    for (i = 0; i + 4 <= count; i += 4) {
        __m128 r[4];
        turned(i, r);
        for (const __m128 x : r) {
            const Pair d01 = low(x) - m01, d23 = high(x) - m23;
            squares01 += d01 * d01;
            squares23 += d23 * d23;
        }
    }
    double squares[4] = {squares01[0], squares01[1], squares23[0], squares23[1]};
    for (int j = i; j < count; ++j)
        for (int w = 0; w < 4; ++w) {
            const float x = row(w)[j];
            squares[w] += (x - m[w]) * (x - m[w]);
        }
    for (int w = 0; w < 4; ++w)
        out[w] = std::sqrt(squares[w] / double(count - 1));
}
#endif
} // namespace

Danceability::Danceability(int sampleRate)
    : m_window(int(sampleRate * 0.01))
    , m_fifo(std::make_unique<CStdMemBuffer>(kFifoBytes))
{
    m_scratch.resize(kScratchFrames);
    m_windowSamples.resize(qMax(m_window, 1));
}

Danceability::~Danceability() = default;

void Danceability::collect(const float* interleaved, int frames, int channels)
{
    if (m_window < 2 || channels < 1)
        return;
    for (int done = 0; done < frames;) {
        const int n = qMin(frames - done, kScratchFrames);
        // Without a branch per sample (the first channel only, as always).
        float* scratch = m_scratch.data();
        const float* first = interleaved + size_t(done) * size_t(channels);
        for (int i = 0; i < n; ++i)
            scratch[i] = quvara::analysis::finiteOrZero(first[size_t(i) * size_t(channels)]);
        m_fifo->putBlock(m_scratch.constData(), unsigned(n) * sizeof(float));
        const unsigned windowBytes = unsigned(m_window) * sizeof(float);
        const auto windows = qsizetype(m_fifo->getUsed() / windowBytes);
        if (m_windowSamples.size() < windows * m_window)
            m_windowSamples.resize(windows * m_window);
        for (qsizetype w = 0; w < windows; ++w)
            m_fifo->getBlock(m_windowSamples.data() + w * m_window, windowBytes);
        qsizetype w = 0;
        double values[4];
        for (; w + 4 <= windows; w += 4) {
            deviationsOf<4>(m_windowSamples.constData() + w * m_window, m_window, values);
            m_deviations.append(values[0]);
            m_deviations.append(values[1]);
            m_deviations.append(values[2]);
            m_deviations.append(values[3]);
        }
        for (; w < windows; ++w) {
            deviationsOf<1>(m_windowSamples.constData() + w * m_window, m_window, values);
            m_deviations.append(values[0]);
        }
        done += n;
    }
}

float Danceability::fromDeviations(QList<double> values, const std::function<bool()>& cancelled)
{
    const int n = int(values.size());
    if (n < 2)
        return 0.0f;
    // The profile: the running sum of the deviations from their mean.
    const double m = mean(values, 0, n);
    double running = 0.0;
    for (double& v : values) {
        running += v - m;
        v = running;
    }
    QList<int> lengths;
    for (double tau = 310.0; tau <= 8800.0; tau *= 1.1)
        lengths.append(int(tau / 10.0));

    const ProfileSums sums(values);
    QList<double> fluctuation;
    QList<int> used;
    for (int s : lengths) {
        if (s > n)
            break;
        if (cancelled && cancelled())
            return 0.0f;
        const int step = qMax(1, s / 50);
        double f = 0.0;
        if (s != n) {
            double sum = 0.0;
            for (int start = 0; start < n - s; start += step)
                sum += sums.residual(start, start + s);
            f = std::sqrt(sum / (double(n - s) / step));
        }
        fluctuation.append(f);
        used.append(s);
    }
    const int k = int(used.size());
    if (k < 2)
        return 0.0f;
    double slopes = 0.0;
    for (int i = 0; i < k - 1; ++i) {
        if (fluctuation[i + 1] == 0.0 || fluctuation[i] == 0.0)
            return 0.0f;
        slopes += std::log10(fluctuation[i + 1] / fluctuation[i]) / std::log10((used[i + 1] + 3.0) / (used[i] + 3.0));
    }
    const double meanSlope = slopes / (k - 1);
    if (!(meanSlope > 0.0) || !std::isfinite(meanSlope))
        return 0.0f;
    return float(1.0 / meanSlope);
}

} // namespace dj::audio
