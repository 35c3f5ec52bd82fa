#include "platform/analysis/ConstQSegmenter.h"

#include "platform/analysis/MonoMix.h"
#include "platform/analysis/RealTransform.h"

#include <algorithm>
#include <base/Window.h>
#include <cmath>
#include <mutex>
#include <dsp/chromagram/ConstantQ.h>
#include <dsp/transforms/FFT.h>
#include <utility>

namespace quvara::analysis {

namespace {

// The library's kernel threshold for the segmenter's features.
constexpr double kKernelThreshold = 0.0054;

using Pair = double __attribute__((vector_size(16)));

Pair loadPair(const double* p)
{
    return loadVector<Pair>(p);
}

} // namespace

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
    static std::mutex lock;
    static std::vector<std::pair<Key, std::shared_ptr<const std::vector<Band>>>> made;
    const Key key {sampleRate, n, bins, q, lowest, int(nbins)};
    {
        // Made under the lock: a segmenter wanting another kernel waits a few milliseconds.
        const std::lock_guard<std::mutex> hold(lock);
        auto found = std::find_if(made.begin(), made.end(), [&key](const auto& entry) { return entry.first == key; });
        if (found == made.end())
            found = made.emplace(made.end(), key,
                std::make_shared<const std::vector<Band>>(makeBands(sampleRate, n, bins, q, lowest, int(nbins), *constq)));
        m_bands = found->second;
    }
    m_transform = std::make_unique<RealTransform>(n);
    m_frame.assign(size_t(n), 0.0);
    m_real.assign(size_t(n), 0.0);
    m_imag.assign(size_t(n), 0.0);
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
    // Frames overlapping by half; at least one per window, no incomplete one after it.
    for (int origin = 0; origin <= count; origin += n / 2) {
        if (origin > 0 && origin + n >= count)
            break;
        for (int i = 0; i < n; ++i)
            m_frame[size_t(i)] = origin + i < count ? samples[origin + i] : 0.0;
        for (int i = 0; i < n / 2; ++i)
            std::swap(m_frame[size_t(i)], m_frame[size_t(i + n / 2)]);
        window->cut(m_frame.data());
        // The bands are read from the top: the conjugate half too.
        m_transform->forward(m_frame.data(), m_real.data(), m_imag.data(), true);
        const std::vector<Band>& bands = *m_bands;
        for (size_t k = 0; k < bands.size() && k < cq.size(); ++k) {
            const Band& band = bands[k];
            const double* kr = band.re.data();
            const double* ki = band.im.data();
            const double* xr = m_real.data() + band.first;
            const double* xi = m_imag.data() + band.first;
            const size_t length = band.re.size();
            Pair re0 = {0.0, 0.0}, im0 = {0.0, 0.0}, re1 = {0.0, 0.0}, im1 = {0.0, 0.0};
            size_t j = 0;
            for (; j + 4 <= length; j += 4) {
                Pair a = loadPair(kr + j), b = loadPair(ki + j), x = loadPair(xr + j), y = loadPair(xi + j);
                re0 += a * x - b * y;
                im0 += a * y + b * x;
                a = loadPair(kr + j + 2), b = loadPair(ki + j + 2), x = loadPair(xr + j + 2), y = loadPair(xi + j + 2);
                re1 += a * x - b * y;
                im1 += a * y + b * x;
            }
            double re = (re0[0] + re0[1]) + (re1[0] + re1[1]);
            double im = (im0[0] + im0[1]) + (im1[0] + im1[1]);
            for (; j < length; ++j) {
                re += kr[j] * xr[j] - ki[j] * xi[j];
                im += kr[j] * xi[j] + ki[j] * xr[j];
            }
            cq[k] += std::sqrt(re * re + im * im);
        }
        ++frames;
    }
    for (double& value : cq)
        value /= frames;
    features.push_back(std::move(cq));
}

} // namespace quvara::analysis
