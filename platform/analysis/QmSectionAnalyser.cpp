#include "platform/analysis/QmSectionAnalyser.h"

#include "platform/analysis/ConstQSegmenter.h"
#include "platform/analysis/MonoMix.h"
#include "platform/analysis/SharedMono.h"

#include <algorithm>
#include <cmath>

namespace quvara::analysis {

namespace {
// The segmenter's constant-Q features reach up to about 5 kHz: it runs at about 11 kHz,
// fed by our decimator instead of decimating each overlapping window itself.
constexpr int kFeatureRate = kDecimatedMinRate;
// Sections last tens of seconds: features every 0.6 s over windows that do not overlap
// keep boundaries well inside a beat or two while the HMM and the clustering, whose cost
// grows with the number of features, work on a third of what 0.2 s hops would give.
constexpr double kFeatureSeconds = 0.6;
// The HMM's training grows with its number of states (the library's default is 40): with 20
// the boundaries agree with those of 40 states as closely as two trainings of 40 states with
// different seeds agree with each other, at half the training's cost. Coarser features
// instead moved the boundaries well beyond that.
constexpr int kHmmStates = 20;
} // namespace

struct QmSectionAnalyser::State
{
    int channels = 0;
    int sampleRate = 0;
    std::unique_ptr<ConstQSegmenter> segmenter;
    size_t windowSize = 0;
    size_t hopSize = 0;
    size_t featureFrames = 0;
    int featureRate = 0;
    std::shared_ptr<SharedMono> mono;
    long long blocks = 0;
    FrameQueue<double> framer;
    int segmentedTypes = 0; // the section count segmented for, 0 before
};

QmSectionAnalyser::QmSectionAnalyser(std::shared_ptr<SharedMono> mono)
    : m_shared(std::move(mono))
{ }
QmSectionAnalyser::~QmSectionAnalyser() = default;

int QmSectionAnalyser::init(int channels, int sampleRate)
{
    m_state.reset();
    if (channels < 1)
        return kKitBadParameter;
    if (sampleRate < kKitMinSampleRate)
        return kKitBadRate;
    try {
        ClusterMeltSegmenterParams params;
        params.featureType = FEATURE_TYPE_CONSTQ;
        params.hopSize = kFeatureSeconds;
        params.windowSize = kFeatureSeconds;
        // The histograms and the boundary neighbourhood span the same time as with the
        // segmenter's 0.2 s hops.
        params.histogramLength = 5;
        params.neighbourhoodLimit = 7;
        params.nHMMStates = kHmmStates;
        auto state = std::make_unique<State>();
        state->channels = channels;
        state->sampleRate = sampleRate;
        // The pass's shared mix when the factory gave one with these rates, else our own.
        std::shared_ptr<SharedMono> shared = m_shared;
        if (!shared || !shared->setup(sampleRate, kFeatureRate)) {
            shared = std::make_shared<SharedMono>();
            shared->setup(sampleRate, kFeatureRate);
        }
        state->mono = shared;
        shared->wantDecimated();
        state->featureRate = shared->decimator().outputRate();
        state->segmenter = std::make_unique<ConstQSegmenter>(params);
        state->segmenter->initialise(state->featureRate);
        state->windowSize = size_t(std::max(0, state->segmenter->getWindowsize()));
        state->hopSize = size_t(std::max(0, state->segmenter->getHopsize()));
        if (state->windowSize == 0 || state->hopSize == 0)
            return kKitFailed;
        state->framer.setup(state->windowSize, state->hopSize, 8192);
        m_state = std::move(state);
    } catch (...) {
        return kKitFailed;
    }
    return kKitOk;
}

int QmSectionAnalyser::process(const float* const* channels, int frames)
{
    if (!m_state)
        return kKitNotInitialised;
    State& s = *m_state;
    if (frames <= 0)
        return kKitOk;
    try {
        int count = 0;
        const float* mono = s.mono->decimated(s.blocks++, channels, s.channels, frames, &count);
        s.framer.push(mono, count, [&](const double* frame) {
            s.segmenter->extractFeatures(frame, int(s.windowSize));
            ++s.featureFrames;
        });
    } catch (...) {
        return kKitFailed;
    }
    return kKitOk;
}

int QmSectionAnalyser::analyseAhead(int sectionTypes)
{
    if (!m_state)
        return kKitNotInitialised;
    if (sectionTypes < 1)
        return kKitBadParameter;
    State& s = *m_state;
    // The segmenter's histogram and HMM stages need some features to work on.
    if (s.featureFrames < 20)
        return kKitNoResult;
    if (s.segmentedTypes == sectionTypes)
        return kKitOk;
    if (cancelled())
        return kKitCancelled;
    try {
        s.segmenter->segment(sectionTypes);
    } catch (...) {
        return kKitFailed;
    }
    s.segmentedTypes = sectionTypes;
    return kKitOk;
}

int QmSectionAnalyser::analyse(int, bool useBeats, int sectionTypes)
{
    m_sections.clear();
    m_analysed = false;
    const int code = analyseAhead(sectionTypes);
    if (code != kKitOk)
        return code;
    State& s = *m_state;
    // A segmentation made ahead serves one analyse; the next one segments again.
    s.segmentedTypes = 0;
    if (cancelled())
        return kKitCancelled;
    try {
        const Segmentation& segmentation = s.segmenter->getSegmentation();
        for (const Segment& segment : segmentation.segments) {
            double start = double(segment.start) / double(s.featureRate) - s.mono->decimator().delaySeconds();
            if (useBeats && !m_beats.empty()) {
                const auto it = std::lower_bound(m_beats.begin(), m_beats.end(), float(start));
                double best = start, bestGap = 1e9;
                if (it != m_beats.end() && std::abs(*it - start) < bestGap)
                    best = *it, bestGap = std::abs(*it - start);
                if (it != m_beats.begin() && std::abs(*(it - 1) - start) < bestGap)
                    best = *(it - 1);
                start = best;
            }
            if (!std::isfinite(start))
                continue;
            // The first section starts at the track's start, which the decimator's delay
            // would put before it.
            start = std::max(start, 0.0);
            m_sections.push_back({float(start), segment.type});
        }
    } catch (...) {
        return kKitFailed;
    }
    m_analysed = true;
    return kKitOk;
}

int QmSectionAnalyser::result(std::vector<Section>* out)
{
    if (!m_analysed || !out)
        return kKitNoResult;
    *out = m_sections;
    return kKitOk;
}

} // namespace quvara::analysis
