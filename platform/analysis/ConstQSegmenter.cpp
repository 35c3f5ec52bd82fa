#include "platform/analysis/ConstQSegmenter.h"

#include "platform/analysis/MonoMix.h"
#include "platform/analysis/RealTransform.h"

#include <algorithm>
#include <base/Window.h>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <dsp/chromagram/ConstantQ.h>
#include <dsp/mfcc/MFCC.h>
#include <dsp/rateconversion/Decimator.h>
#include <dsp/segmentation/cluster_segmenter.h>
#include <dsp/transforms/FFT.h>
#include <utility>

namespace quvara::analysis {

namespace {

// The library's kernel threshold for the segmenter's features.
constexpr double kKernelThreshold = 0.0054;

using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));

// The magnitudes of one band's kernel applied to the bins of F frames side by side (the
// kernel read once for all): four products at a time, each of four sums taking every fourth
// product (in one vector, or two of half the width); the four sums are added in pairs after
// and the rest one at a time. Each frame's sums are their own, in the order of a frame alone:
// the frames only fill the time each sum's chain of additions leaves.
template<typename V, int F>
inline __attribute__((always_inline)) void bandMagnitudesOf(const double* kr, const double* ki,
    const double* const* xr, const double* const* xi, size_t length, const std::pair<size_t, size_t>* runs,
    size_t runCount, double* out)
{
    constexpr size_t kLanes = sizeof(V) / sizeof(double);
    constexpr size_t kSums = 4 / kLanes;
    V re4[F][kSums] = {}, im4[F][kSums] = {};
    // The groups of zero taps are left out: their products, zeros of either sign, would leave
    // every sum as it is (the bins are finite).
    for (size_t r = 0; r < runCount; ++r)
        for (size_t j = runs[r].first; j < runs[r].second; j += 4)
            for (size_t s = 0; s < kSums; ++s) {
                const size_t at = j + s * kLanes;
                const V a = loadVector<V>(kr + at), b = loadVector<V>(ki + at);
                for (int f = 0; f < F; ++f) {
                    const V x = loadVector<V>(xr[f] + at), y = loadVector<V>(xi[f] + at);
                    re4[f][s] += a * x - b * y;
                    im4[f][s] += a * y + b * x;
                }
            }
    for (int f = 0; f < F; ++f) {
        double sumRe[4], sumIm[4];
        for (size_t s = 0; s < kSums; ++s)
            for (size_t l = 0; l < kLanes; ++l) {
                sumRe[s * kLanes + l] = re4[f][s][l];
                sumIm[s * kLanes + l] = im4[f][s][l];
            }
        double re = (sumRe[0] + sumRe[1]) + (sumRe[2] + sumRe[3]);
        double im = (sumIm[0] + sumIm[1]) + (sumIm[2] + sumIm[3]);
        for (size_t j = length / 4 * 4; j < length; ++j) {
            re += kr[j] * xr[f][j] - ki[j] * xi[f][j];
            im += kr[j] * xi[f][j] + ki[j] * xr[f][j];
        }
        out[f] = std::sqrt(re * re + im * im);
    }
}

template<int F>
__attribute__((target("avx"))) void bandMagnitudesWide(const double* kr, const double* ki, const double* const* xr,
    const double* const* xi, size_t length, const std::pair<size_t, size_t>* runs, size_t runCount, double* out)
{
    bandMagnitudesOf<Quad, F>(kr, ki, xr, xi, length, runs, runCount, out);
}

template<int F>
void bandMagnitudesOfCount(const double* kr, const double* ki, const double* const* xr, const double* const* xi,
    size_t length, const std::vector<std::pair<size_t, size_t>>& runs, double* out)
{
    if (hasWideVectors())
        bandMagnitudesWide<F>(kr, ki, xr, xi, length, runs.data(), runs.size(), out);
    else
        bandMagnitudesOf<Pair, F>(kr, ki, xr, xi, length, runs.data(), runs.size(), out);
}

// The spectra whose bands are summed together: the pass's feature windows hold five frames.
constexpr int kSpectraAtOnce = 5;

// The magnitudes of `frames` spectra (1 to kSpectraAtOnce).
void bandMagnitudes(int frames, const double* kr, const double* ki, const double* const* xr, const double* const* xi,
    size_t length, const std::vector<std::pair<size_t, size_t>>& runs, double* out)
{
    switch (frames) {
    case 1:
        return bandMagnitudesOfCount<1>(kr, ki, xr, xi, length, runs, out);
    case 2:
        return bandMagnitudesOfCount<2>(kr, ki, xr, xi, length, runs, out);
    case 3:
        return bandMagnitudesOfCount<3>(kr, ki, xr, xi, length, runs, out);
    case 4:
        return bandMagnitudesOfCount<4>(kr, ki, xr, xi, length, runs, out);
    default:
        return bandMagnitudesOfCount<5>(kr, ki, xr, xi, length, runs, out);
    }
}

// The library's constants of its constant-Q segmentation: principal components kept, the
// features' scale before training, the clustering's inverse temperatures.
constexpr int kComponents = 20;
constexpr double kTrainingScale = 10.0;
constexpr int kTemperatures = 20;
constexpr double kFirstTemperature = 100.0;
constexpr double kTemperatureStep = 0.7;

// Rows of a matrix kept in one block, with the row pointers the library's C functions take.
struct Rows
{
    std::vector<double> values;
    std::vector<double*> rows;
    Rows(size_t count, size_t width)
        : values(count * width, 0.0)
        , rows(count)
    {
        for (size_t i = 0; i < count; ++i)
            rows[i] = values.data() + i * width;
    }
};

// out[k] += scale * in[k] for n values: a step of n sums at once, each taking its terms in the
// order it would alone (the loop vectorises; the sums are the same).
inline __attribute__((always_inline)) void addScaled(
    double* __restrict out, const double* __restrict in, double scale, size_t n)
{
    for (size_t k = 0; k < n; ++k)
        out[k] += scale * in[k];
}

// The transpose of an n x n matrix given by its rows.
inline __attribute__((always_inline)) void transpose(const double* const* in, size_t n, Rows& out)
{
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            out.rows[j][i] = in[i][j];
}

// The library's re-estimation (baum_welch) of the transitions, initial probabilities, means and
// tied covariance from the posteriors, but the covariance from the features' outer products
// (`outer`, the same each time) and each state's posterior-weighted sum of features: the
// posteriors of each frame sum to one, so the sum over states and frames of
// gamma (x - mu)(x - mu)' is outer - sum_j (s_j mu_j' + mu_j s_j') + sum_j g_j mu_j mu_j', with
// the means before this re-estimation, as the library takes them. The library worked it as a
// matrix product of every frame for every state.
inline __attribute__((always_inline)) void reestimate(
    model_t& model, double** x, int frames, const Rows& transitions, double** gamma, const Rows& outer)
{
    const auto count = size_t(frames), states = size_t(model.N), size = size_t(model.L);
    std::vector<double> sumGamma(states, 0.0);
    for (size_t t = 0; t + 1 < count; ++t)
        for (size_t i = 0; i < states; ++i)
            sumGamma[i] += gamma[t][i];
    for (size_t i = 0; i < states; ++i)
        for (size_t j = 0; j < states; ++j) {
            double& a = model.a[i][j];
            a = 0.0;
            if (sumGamma[i] == 0.0)
                continue;
            a = transitions.rows[i][j] / sumGamma[i];
        }
    for (size_t i = 0; i < states; ++i)
        sumGamma[i] += gamma[count - 1][i];
    for (size_t i = 0; i < states; ++i)
        model.p0[i] = gamma[0][i];
    // Each state's sums over the frames, a frame at a time across the features.
    Rows weighted(states, size);
    for (size_t t = 0; t < count; ++t)
        for (size_t j = 0; j < states; ++j)
            addScaled(weighted.rows[j], x[t], gamma[t][j], size);
    for (size_t d = 0; d < size; ++d)
        for (size_t e = 0; e < size; ++e) {
            double scatter = outer.rows[d][e];
            for (size_t j = 0; j < states; ++j) {
                const double* mu = model.mu[j];
                const double* s = weighted.rows[j];
                scatter += -(s[d] * mu[e] + mu[d] * s[e]) + sumGamma[j] * mu[d] * mu[e];
            }
            model.cov[d][e] = scatter / double(frames);
        }
    for (size_t j = 0; j < states; ++j)
        for (size_t d = 0; d < size; ++d)
            model.mu[j][d] = weighted.rows[j][d] / sumGamma[j];
}

// The library's scaled forward-backward pass (forward_backwards), worked as it works it, but each
// transition's posteriors are summed over the frames as they are made (in the frames' order,
// as the re-estimation sums them) instead of kept for every frame: an hour's track kept 19 MB
// of them. The sums over states are made for every state at once, a term at a time.
struct ForwardBackward
{
    // The transitions' posteriors of this many frames are made at once.
    static constexpr size_t kFramesAtOnce = 4;
    Rows alpha, beta, scratch, transitions, turned;
    std::vector<double> c;
    ForwardBackward(size_t count, size_t states)
        : alpha(count, states)
        , beta(count, states)
        , scratch(kFramesAtOnce * states, states)
        , transitions(states, states)
        , turned(states, states)
        , c(count)
    { }

    __attribute__((always_inline)) void run(
        const model_t& model, const Rows& b, Rows& gamma, double& loglik, double& loglik1, double& loglik2, int iter)
    {
        const size_t count = c.size(), n = size_t(model.N);
        double** a = model.a;
        c[0] = 0;
        for (size_t i = 0; i < n; ++i) {
            alpha.rows[0][i] = model.p0[i] * b.rows[0][i];
            c[0] += alpha.rows[0][i];
        }
        c[0] = 1 / c[0];
        for (size_t i = 0; i < n; ++i)
            alpha.rows[0][i] *= c[0];
        loglik1 = loglik;
        loglik = -std::log(c[0]);
        // The library takes the second iteration's likelihood here, of the first frame alone.
        if (iter == 2)
            loglik2 = loglik;
        for (size_t t = 1; t < count; ++t) {
            double* v = alpha.rows[t];
            std::fill(v, v + n, 0.0);
            for (size_t i = 0; i < n; ++i)
                addScaled(v, a[i], alpha.rows[t - 1][i], n);
            c[t] = 0;
            for (size_t j = 0; j < n; ++j) {
                v[j] *= b.rows[t][j];
                c[t] += v[j];
            }
            c[t] = 1 / c[t];
            for (size_t j = 0; j < n; ++j)
                alpha.rows[t][j] *= c[t];
            loglik -= std::log(c[t]);
        }
        for (size_t i = 0; i < n; ++i)
            beta.rows[count - 1][i] = 1;
        // The transitions into each state, for the sums over the states after.
        transpose(a, n, turned);
        for (size_t t = count - 1;; --t) {
            for (size_t i = 0; i < n; ++i)
                beta.rows[t][i] *= c[t];
            if (t == 0)
                break;
            double* v = beta.rows[t - 1];
            std::fill(v, v + n, 0.0);
            for (size_t j = 0; j < n; ++j) {
                const double* into = turned.rows[j];
                const double bj = b.rows[t][j], betaj = beta.rows[t][j];
                for (size_t i = 0; i < n; ++i)
                    v[i] += into[i] * bj * betaj;
            }
        }
        for (size_t t = 0; t < count; ++t) {
            double tot = 0;
            for (size_t i = 0; i < n; ++i) {
                gamma.rows[t][i] = alpha.rows[t][i] * beta.rows[t][i];
                tot += gamma.rows[t][i];
            }
            for (size_t i = 0; i < n; ++i)
                gamma.rows[t][i] /= tot;
        }
        for (double* row : transitions.rows)
            std::fill(row, row + n, 0.0);
        // A few frames at a time: each frame's total is its own sum in its own order, the
        // frames' sums made side by side rather than each addition waiting for the one before;
        // the frames' shares are then added in the frames' order.
        const size_t cells = n * n;
        for (size_t first = 0; first + 1 < count; first += kFramesAtOnce) {
            const size_t frames = std::min(kFramesAtOnce, count - 1 - first);
            for (size_t f = 0; f < frames; ++f) {
                const size_t t = first + f;
                const double* bt = b.rows[t + 1];
                const double* betat = beta.rows[t + 1];
                double* block = scratch.values.data() + f * cells;
                for (size_t i = 0; i < n; ++i) {
                    const double alphai = alpha.rows[t][i];
                    const double* ai = a[i];
                    double* out = block + i * n;
                    for (size_t j = 0; j < n; ++j)
                        out[j] = alphai * ai[j] * bt[j] * betat[j];
                }
            }
            const double* blocks = scratch.values.data();
            double tot[kFramesAtOnce] = {};
            if (frames == kFramesAtOnce) {
                for (size_t k = 0; k < cells; ++k)
                    for (size_t f = 0; f < kFramesAtOnce; ++f)
                        tot[f] += blocks[f * cells + k];
            } else {
                for (size_t f = 0; f < frames; ++f)
                    for (size_t k = 0; k < cells; ++k)
                        tot[f] += blocks[f * cells + k];
            }
            double* sums = transitions.values.data();
            for (size_t f = 0; f < frames; ++f)
                for (size_t k = 0; k < cells; ++k)
                    sums[k] += blocks[f * cells + k] / tot[f];
        }
    }
};

// The library's Jensen-Shannon divergence of two histograms (kldist). A term whose other side
// is zero is its side times log 2 exactly (x / (x / 2) is 2), so the logarithm is taken once,
// not per empty bin: a histogram of a few frames' states has most bins empty.
double divergence(const double* a, const double* b, size_t n, double log2)
{
    double d = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double x = a[i], y = b[i];
        const double q = (x + y) / 2.0;
        if (!(q > 0))
            continue;
        if (x > 0)
            d += x * (y > 0 ? std::log(x / q) : log2);
        if (y > 0)
            d += y * (x > 0 ? std::log(y / q) : log2);
    }
    return d;
}

} // namespace

namespace {

inline __attribute__((always_inline)) void clusterMeltOf(const double* h, int bins, int count, const double* schedule,
    int temperatures, int clusters, int neighbourhood, int* c)
{
    constexpr double kLambda = 0.02;
    const int limit = neighbourhood > 0 ? neighbourhood : 20;
    const auto m = size_t(bins), n = size_t(count), k = size_t(clusters);
    const double log2 = std::log(2.0);
    Rows cl(k, m), lp(n, k), weights(n, k), exponents(n, k);
    std::vector<int> nc(n * k), old(n), inWindow(k + 1);
    // A frame's histogram is often its predecessor's: such a frame takes the first one's
    // divergences from the clusters (the same values) instead of working them again.
    std::vector<size_t> same(n);
    for (size_t i = 0; i < n; ++i)
        same[i] = i > 0 && std::equal(h + i * m, h + i * m + m, h + (i - 1) * m) ? same[i - 1] : i;
    for (size_t i = 0; i < k; ++i) {
        double sum = 0.0;
        for (size_t j = 0; j < m; ++j) {
            cl.rows[i][j] = rand();
            sum += cl.rows[i][j] * cl.rows[i][j];
        }
        sum = std::sqrt(sum);
        for (size_t j = 0; j < m; ++j)
            cl.rows[i][j] /= sum;
    }
    std::fill(c, c + n, 1);
    for (int a = 0; a < temperatures; ++a) {
        const double beta = schedule[a];
        const int iterations = a == 0 ? 20 : 5;
        for (int it = 0; it < iterations; ++it) {
            for (size_t i = 0; i < n; ++i) {
                old[i] = c[i];
                double sum = 0.0;
                const int b0 = std::max(0, int(i) - limit);
                const int b1 = std::min(int(n) - 1, int(i) + limit);
                double* exponent = exponents.rows[i];
                if (same[i] != i)
                    std::copy_n(exponents.rows[same[i]], k, exponent);
                else
                    for (size_t j = 0; j < k; ++j)
                        exponent[j] = -beta * divergence(cl.rows[j], h + i * m, m, log2);
                // The neighbourhood's frames in each cluster, counted once for all clusters.
                std::fill(inWindow.begin(), inWindow.end(), 0);
                for (int b = b0; b <= b1; ++b)
                    if (c[b] >= 1 && c[b] <= int(k))
                        ++inWindow[size_t(c[b])];
                for (size_t j = 0; j < k; ++j) {
                    lp.rows[i][j] = exponent[j];
                    nc[i * k + j] = b1 - b0 + 1 - inWindow[j + 1];
                    sum += std::exp(lp.rows[i][j]);
                }
                const double logsumexp = std::log(sum);
                for (size_t j = 0; j < k; ++j)
                    lp.rows[i][j] -= logsumexp + kLambda * nc[i * k + j];
            }
            for (size_t i = 0; i < n; ++i) {
                double best = lp.rows[i][0];
                c[i] = 1;
                for (size_t j = 1; j < k; ++j)
                    if (lp.rows[i][j] > best) {
                        best = lp.rows[i][j];
                        c[i] = int(j) + 1;
                    }
            }
            if (std::equal(old.begin(), old.end(), c))
                break;
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < k; ++j)
                    weights.rows[i][j] = std::exp(lp.rows[i][j]);
            // Each bin's weighted sum over the frames in their order, every bin at once.
            for (size_t j = 0; j < k; ++j) {
                double* centre = cl.rows[j];
                std::fill(centre, centre + m, 0.0);
                for (size_t i = 0; i < n; ++i)
                    addScaled(centre, h + i * m, weights.rows[i][j], m);
                double sum = 0.0;
                for (size_t i = 0; i < n; ++i)
                    sum += weights.rows[i][j];
                for (size_t b = 0; b < m; ++b)
                    cl.rows[j][b] /= sum;
            }
        }
    }
}

// The clustering built for 256-bit vectors: the same operations in the same order.
__attribute__((target("avx"))) void clusterMeltWide(const double* h, int bins, int count, const double* schedule,
    int temperatures, int clusters, int neighbourhood, int* c)
{
    clusterMeltOf(h, bins, count, schedule, temperatures, clusters, neighbourhood, c);
}

} // namespace

void clusterMelt(const double* h, int bins, int count, const double* schedule, int temperatures, int clusters,
    int neighbourhood, int* c)
{
    if (hasWideVectors())
        clusterMeltWide(h, bins, count, schedule, temperatures, clusters, neighbourhood, c);
    else
        clusterMeltOf(h, bins, count, schedule, temperatures, clusters, neighbourhood, c);
}

} // namespace quvara::analysis

// The HMM's covariance inverse and determinant, as qm-dsp's own invert() makes them (the same
// ATLAS factorisation and inverse, the determinant's product taken in the library's order, so
// every value is the library's), but without its leak: the library's keeps the pivot array
// of every call, some twenty calls a track, which a library analysed again and again piled
// up by tens of megabytes a pass. Defined under the library's own name, it also takes the
// library's place for the library's callers (its Viterbi decoding).
extern "C" {
int clapack_dgetrf(int order, int m, int n, double* a, int lda, int* ipiv);
int clapack_dgetri(int order, int n, double* a, int lda, const int* ipiv);

void invert(double** cov, int L, double** icov, double* detcov)
{
    constexpr int kColumnMajor = 102;
    const auto size = size_t(L);
    std::vector<double> a(size * size);
    for (size_t j = 0; j < size; ++j)
        for (size_t i = 0; i < size; ++i)
            a[j * size + i] = cov[i][j];
    std::vector<int> pivots(size);
    clapack_dgetrf(kColumnMajor, L, L, a.data(), L, pivots.data());
    // The library multiplies the diagonal in two lanes (even and odd rows) from ten rows up.
    const size_t step = size + 1;
    double det = 1.0;
    size_t from = 0;
    if (L >= 10) {
        double even = 1.0, odd = 1.0;
        for (size_t k = 0; k + 1 < size; k += 2) {
            even *= a[k * step];
            odd *= a[(k + 1) * step];
        }
        det = even * odd;
        from = size & ~size_t(1);
    }
    for (size_t i = from; i < size; ++i)
        det *= a[i * step];
    *detcov = std::fabs(det);
    clapack_dgetri(kColumnMajor, L, a.data(), L, pivots.data());
    for (size_t j = 0; j < size; ++j)
        for (size_t i = 0; i < size; ++i)
            icov[i][j] = a[j * size + i];
}
}

namespace quvara::analysis {

namespace {

// A feature's or a mean's product with the inverse covariance (its transpose's columns
// summed for every row at once), and their quadratic form.
inline __attribute__((always_inline)) double inverseProducts(
    const Rows& icovTurned, const double* v, double* out, size_t size)
{
    std::fill(out, out + size, 0.0);
    for (size_t c = 0; c < size; ++c)
        addScaled(out, icovTurned.rows[c], v[c], size);
    double form = 0.0;
    for (size_t r = 0; r < size; ++r)
        form += v[r] * out[r];
    return form;
}

inline __attribute__((always_inline)) void trainHmmOf(double** x, int frames, model_t* model)
{
    const int n = model->N;
    const int l = model->L;
    const auto count = size_t(frames), states = size_t(n), size = size_t(l);
    Rows gamma(count, states), b(count, states), icov(size, size), icovTurned(size, size), muTurned(size, states);
    ForwardBackward posteriors(count, states);
    // Each feature's and each mean's product with the inverse covariance, and their
    // quadratic forms: the exponent of each pair is then one dot product. The products'
    // sums are made for every row at once, a column at a time (from the turned inverse).
    Rows xa(count, size), ma(states, size);
    std::vector<double> xax(count), mam(states), cross(states);
    // The features' sum of outer products, the same in every re-estimation.
    Rows outer(size, size);
    for (size_t t = 0; t < count; ++t)
        for (size_t d = 0; d < size; ++d)
            for (size_t e = 0; e < size; ++e)
                outer.rows[d][e] += x[t][d] * x[t][e];
    const double thresh = 0.0001;
    const int iterations = 50;
    int iter = 0;
    double loglik = 0.0, loglik1 = 0.0, loglik2 = 0.0;
    bool foundNan = false;
    while (iter < iterations && !foundNan && !(iter > 1 && (loglik - loglik1) < thresh * (loglik1 - loglik2))) {
        ++iter;
        double detcov = 0.0;
        invert(model->cov, l, icov.rows.data(), &detcov);
        const double constant = double(l) * std::log(2 * PI) + std::log(detcov);
        for (size_t r = 0; r < size; ++r)
            for (size_t c = 0; c < size; ++c)
                icovTurned.rows[c][r] = icov.rows[r][c];
        for (size_t t = 0; t < count; ++t)
            xax[t] = inverseProducts(icovTurned, x[t], xa.rows[t], size);
        for (size_t i = 0; i < states; ++i)
            mam[i] = inverseProducts(icovTurned, model->mu[i], ma.rows[i], size);
        for (size_t i = 0; i < states; ++i)
            for (size_t r = 0; r < size; ++r)
                muTurned.rows[r][i] = model->mu[i][r];
        for (size_t t = 0; t < count; ++t) {
            const double* p = xa.rows[t];
            std::fill(cross.begin(), cross.end(), 0.0);
            for (size_t r = 0; r < size; ++r)
                addScaled(cross.data(), muTurned.rows[r], p[r], states);
            for (size_t i = 0; i < states; ++i) {
                // (x - mu)' A (x - mu) with A symmetric.
                const double form = xax[t] - 2.0 * cross[i] + mam[i];
                b.rows[t][i] = std::exp(-0.5 * (form + constant));
            }
        }
        posteriors.run(*model, b, gamma, loglik, loglik1, loglik2, iter);
        if (std::isnan(loglik)) {
            foundNan = true;
            continue;
        }
        reestimate(*model, x, frames, posteriors.transitions, gamma.rows.data(), outer);
    }
}

// The training built for 256-bit vectors: its loops are element by element (no sum is split
// across lanes) and no multiply-add is fused, so each value is the narrow build's.
__attribute__((target("avx"))) void trainHmmWide(double** x, int frames, model_t* model)
{
    trainHmmOf(x, frames, model);
}

} // namespace

void trainHmm(double** x, int frames, model_t* model)
{
    if (hasWideVectors())
        trainHmmWide(x, frames, model);
    else
        trainHmmOf(x, frames, model);
}

ConstQSegmenter::ConstQSegmenter(const ClusterMeltSegmenterParams& params)
    : ClusterMeltSegmenter(params)
{ }

ConstQSegmenter::~ConstQSegmenter() = default;

void ConstQSegmenter::initialise(int sampleRate)
{
    ClusterMeltSegmenter::initialise(sampleRate);
    m_bands.reset();
    m_transform.reset();
    if (featureType != FEATURE_TYPE_CONSTQ || !constq || decimator)
        return;
    const int n = constq->getfftlength();
    const int bins = constq->getK();
    const double q = constq->getQ();
    const double lowest = double(fmin);
    // Each track made the same kernel anew: a few per cent of a short track's analysis.
    struct Key
    {
        int sampleRate, n, bins;
        double q, lowest;
        int binsPerOctave;
        bool operator==(const Key&) const = default;
    };
    // A kernel per sample rate met; more than kKeptKernels rates let the oldest go (a
    // segmenter still using it keeps its own share).
    constexpr size_t kKeptKernels = 8;
    static std::mutex lock;
    static std::vector<std::pair<Key, std::shared_ptr<const std::vector<Band>>>> made;
    const Key key {sampleRate, n, bins, q, lowest, int(nbins)};
    {
        // Made under the lock: a segmenter wanting another kernel waits a few milliseconds.
        const std::lock_guard<std::mutex> hold(lock);
        auto found = std::find_if(made.begin(), made.end(), [&key](const auto& entry) { return entry.first == key; });
        if (found == made.end() && made.size() >= kKeptKernels) {
            made.erase(made.begin());
            found = made.end();
        }
        if (found == made.end())
            found = made.emplace(made.end(), key,
                std::make_shared<const std::vector<Band>>(makeBands(sampleRate, n, bins, q, lowest, int(nbins), *constq)));
        m_bands = found->second;
    }
    m_transform = std::make_unique<RealTransform>(n);
    // A few frames' spectra, one after the other.
    m_real.assign(size_t(kSpectraAtOnce) * size_t(n), 0.0);
    m_imag.assign(size_t(kSpectraAtOnce) * size_t(n), 0.0);
}

std::vector<ConstQSegmenter::Band> ConstQSegmenter::makeBands(
    int sampleRate, int n, int bins, double q, double lowest, int binsPerOctave, ConstantQ& constq)
{
    // The temporal kernel of each bin, a Hamming-windowed complex tone centred in the frame,
    // taken to the spectrum, thresholded and conjugated, as the library does.
    const auto size = size_t(n);
    std::vector<double> windowRe(size), windowIm(size), spectrumRe(size), spectrumIm(size);
    FFT transform(n);
    std::vector<Band> out(static_cast<size_t>(bins));
    for (int k = bins; k--;) {
        std::fill(windowRe.begin(), windowRe.end(), 0.0);
        std::fill(windowIm.begin(), windowIm.end(), 0.0);
        const auto length = unsigned(
            int(std::ceil(q * double(sampleRate) / (lowest * std::pow(2.0, double(k) / double(binsPerOctave))))));
        const unsigned origin = unsigned(n) / 2 - length / 2;
        for (unsigned i = 0; i < length; ++i) {
            const double angle = 2 * PI * q * i / length;
            const double magnitude = constq.hamming(int(length), int(i)) / length;
            windowRe[origin + i] = magnitude * std::cos(angle);
            windowIm[origin + i] = magnitude * std::sin(angle);
        }
        for (int i = 0; i < n / 2; ++i) {
            std::swap(windowRe[size_t(i)], windowRe[size_t(i + n / 2)]);
            std::swap(windowIm[size_t(i)], windowIm[size_t(i + n / 2)]);
        }
        transform.process(false, windowRe.data(), windowIm.data(), spectrumRe.data(), spectrumIm.data());
        Band& band = out[size_t(k)];
        int low = n, high = -1;
        for (int j = 0; j < n; ++j)
            if (spectrumRe[size_t(j)] * spectrumRe[size_t(j)] + spectrumIm[size_t(j)] * spectrumIm[size_t(j)]
                > kKernelThreshold * kKernelThreshold) {
                low = std::min(low, n - j - 1);
                high = std::max(high, n - j - 1);
            }
        if (high < low)
            continue;
        band.first = low;
        band.re.assign(size_t(high - low + 1), 0.0);
        band.im.assign(size_t(high - low + 1), 0.0);
        for (int j = 0; j < n; ++j) {
            const double re = spectrumRe[size_t(j)], im = spectrumIm[size_t(j)];
            if (re * re + im * im <= kKernelThreshold * kKernelThreshold)
                continue;
            band.re[size_t(n - j - 1 - low)] = re / n;
            band.im[size_t(n - j - 1 - low)] = -im / n;
        }
        for (size_t group = 0; group + 4 <= band.re.size(); group += 4) {
            bool zero = true;
            for (size_t i = group; i < group + 4; ++i)
                zero = zero && band.re[i] == 0.0 && band.im[i] == 0.0;
            if (zero)
                continue;
            if (!band.runs.empty() && band.runs.back().second == group)
                band.runs.back().second = group + 4;
            else
                band.runs.emplace_back(group, group + 4);
        }
    }
    return out;
}

void ConstQSegmenter::extractFeatures(const double* samples, int count)
{
    if (!m_bands || m_bands->empty() || !m_transform || count < getWindowsize()) {
        ClusterMeltSegmenter::extractFeatures(samples, count);
        return;
    }
    const int n = constq->getfftlength();
    if (!window || window->getSize() != n) {
        delete window;
        window = nullptr;
        window = new Window<double>(HammingWindow, n);
    }
    std::vector<double> cq(size_t(ncoeff), 0.0);
    int frames = 0;
    // The frames' spectra are taken a few at a time and their bands summed together; each
    // band's sum still takes the frames in order.
    const auto addBands = [&](int pending) {
        const std::vector<Band>& bands = *m_bands;
        for (size_t k = 0; k < bands.size() && k < cq.size(); ++k) {
            const Band& band = bands[k];
            const auto first = size_t(band.first);
            const double* re[kSpectraAtOnce];
            const double* im[kSpectraAtOnce];
            for (int f = 0; f < kSpectraAtOnce; ++f) {
                re[f] = m_real.data() + size_t(f) * size_t(n) + first;
                im[f] = m_imag.data() + size_t(f) * size_t(n) + first;
            }
            double magnitudes[kSpectraAtOnce];
            bandMagnitudes(pending, band.re.data(), band.im.data(), re, im, band.re.size(), band.runs, magnitudes);
            for (int f = 0; f < pending; ++f)
                cq[k] += magnitudes[f];
        }
    };
    // Frames overlapping by half; at least one per window, no incomplete one after it.
    // Each frame is made in the transform's own input.
    double* frame = m_transform->input();
    int pending = 0;
    for (int origin = 0; origin <= count; origin += n / 2) {
        if (origin > 0 && origin + n >= count)
            break;
        for (int i = 0; i < n; ++i)
            frame[i] = origin + i < count ? samples[origin + i] : 0.0;
        for (int i = 0; i < n / 2; ++i)
            std::swap(frame[i], frame[i + n / 2]);
        window->cut(frame);
        // The bands are read from the top: the conjugate half too.
        const size_t at = size_t(pending) * size_t(n);
        m_transform->forward(frame, m_real.data() + at, m_imag.data() + at, true);
        if (++pending == kSpectraAtOnce) {
            addBands(pending);
            pending = 0;
        }
        ++frames;
    }
    if (pending > 0)
        addBands(pending);
    for (double& value : cq)
        value /= frames;
    features.push_back(std::move(cq));
}

// The library's segmentation of constant-Q features (normalised, projected on their principal
// components, an HMM's states decoded and their histograms clustered), with the training and
// the clustering above.
void ConstQSegmenter::segment()
{
    if (featureType != FEATURE_TYPE_CONSTQ || features.empty() || ncoeff < kComponents) {
        ClusterMeltSegmenter::segment();
        return;
    }
    delete constq;
    constq = nullptr;
    delete mfcc;
    mfcc = nullptr;
    delete decimator;
    decimator = nullptr;
    const int frames = int(features.size());
    const auto count = size_t(frames);
    // Room for the normalised envelope after the coefficients.
    Rows x(count, size_t(ncoeff) + 1);
    for (size_t t = 0; t < count; ++t)
        std::copy_n(features[t].begin(), std::min(features[t].size(), size_t(ncoeff)), x.rows[t]);
    mpeg7_constq(x.rows.data(), frames, ncoeff);
    pca_project(x.rows.data(), frames, ncoeff, kComponents);
    const int length = kComponents + 1;
    for (size_t t = 0; t < count; ++t) {
        x.rows[t][kComponents] = x.rows[t][ncoeff];
        for (int d = 0; d < length; ++d)
            x.rows[t][d] *= kTrainingScale;
    }
    std::vector<int> states(count, 0);
    model_t* hmm = hmm_init(x.rows.data(), frames, length, nHMMStates);
    trainHmm(x.rows.data(), frames, hmm);
    viterbi_decode(x.rows.data(), frames, hmm, states.data());
    hmm_close(hmm);
    std::vector<double> histograms(count * size_t(nHMMStates), 0.0);
    create_histograms(states.data(), frames, nHMMStates, histogramLength, histograms.data());
    std::vector<double> temperatures(kTemperatures, kFirstTemperature);
    for (size_t i = 1; i < temperatures.size(); ++i)
        temperatures[i] = kTemperatureStep * temperatures[i - 1];
    clusterMelt(histograms.data(), nHMMStates, frames, temperatures.data(), kTemperatures, nclusters,
        neighbourhoodLimit, states.data());
    makeSegmentation(states.data(), frames);
    clear();
}

} // namespace quvara::analysis
