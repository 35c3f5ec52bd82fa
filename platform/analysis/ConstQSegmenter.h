#pragma once

// The section segmenter with a faster way to its constant-Q features. The library multiplies
// each frame's spectrum by its sparse kernel one cell at a time, scattering into the bins;
// this one keeps each bin's kernel as one dense band of the spectrum and sums it with
// independent vector accumulators (about a fifth of the time). The kernel is made exactly as
// the library makes it, and the features agree with the library's to rounding. At a rate the
// library would decimate itself, the library's own extraction runs. The frames' transform is
// FFTW's (the same bins to rounding, a third of the time). The kernels are made once
// per process for each rate and shape and shared, read only, by every segmenter. Segmenting
// takes the library's steps, with trainHmm and clusterMelt below.

#include <dsp/segmentation/ClusterMeltSegmenter.h>
#include <memory>
#include <utility>
#include <vector>

namespace quvara::analysis {

class RealTransform;

// The library's HMM training (hmm_train: Baum-Welch from the given model, with the library's
// re-estimation and stopping rule), but each iteration's observation likelihoods are worked
// from each feature's and each mean's product with the inverse covariance, computed once,
// rather than per pair through a dozen BLAS calls and two logarithms: the likelihoods were
// most of the section analysis' cost. The transitions' posteriors are summed as they are made,
// not kept per frame. The same model to rounding.
void trainHmm(double** x, int frames, model_t* model);

// The library's clustering of the HMM states' histograms (cluster_melt: deterministic annealing
// with a duration prior, the same schedule, random start and stopping), each soft assignment's
// exponential taken once per update rather than once per histogram bin, and the logarithm of
// a divergence's empty bins taken once. The same assignments: every value is worked as the
// library works it.
void clusterMelt(const double* h, int bins, int count, const double* schedule, int temperatures, int clusters,
    int neighbourhood, int* c);

class ConstQSegmenter final : public ClusterMeltSegmenter
{
public:
    explicit ConstQSegmenter(const ClusterMeltSegmenterParams& params);
    ~ConstQSegmenter() override;
    void initialise(int sampleRate) override;
    void extractFeatures(const double* samples, int count) override;
    using ClusterMeltSegmenter::segment;
    void segment() override;
    const std::vector<std::vector<double>>& extractedFeatures() const { return features; }

private:
    struct Band
    {
        int first = 0; // the first spectrum bin (counted from the top, as the library reads it)
        std::vector<double> re;
        std::vector<double> im;
        // The stretches [begin, end) of whole groups of four taps, from the first, holding a
        // tap that is not zero: a zero tap's product adds nothing to the sums.
        std::vector<std::pair<size_t, size_t>> runs;
    };
    static std::vector<Band> makeBands(int sampleRate, int n, int bins, double q, double lowest, int binsPerOctave,
        ConstantQ& constq);
    std::shared_ptr<const std::vector<Band>> m_bands;
    std::unique_ptr<RealTransform> m_transform;
    std::vector<double> m_real, m_imag;
};

} // namespace quvara::analysis
