#include "platform/analysis/QmKeyDetector.h"

#include "platform/analysis/MonoMix.h"
#include "platform/analysis/NoteSalience.h"
#include "platform/analysis/RealTransform.h"
#include "platform/analysis/SharedMono.h"

#include <algorithm>
#include <array>
#include <base/Window.h>
#include <cmath>
#include <dsp/chromagram/Chromagram.h>
#include <dsp/keydetection/GetKeyMode.h>
#include <dsp/rateconversion/Decimator.h>
#include <mutex>

namespace quvara::analysis {

namespace {
// Below this mean square the track is taken as silent: no key.
constexpr double kSilentMeanSquare = 1e-8;
// Below this spread of the track's twelve pitch-class levels (standard deviation over mean)
// the track has no tonal centre to speak of (noise). Music lies at 0.13 and above.
constexpr double kTonalSpread = 0.08;
// GetKeyMode's averaging and median windows (seconds, frames): only its key step uses them.
constexpr double kChromaAverage = 1.0;
constexpr double kMedianFrames = 1.0;
// The notes are read at this rate or above: the highest note's band lies below half of it.
constexpr int kNoteMinRate = 4500;
// Krumhansl and Kessler's probe-tone ratings of the twelve degrees, from the tonic.
constexpr std::array<double, 12> kMajorRatings = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorRatings = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

// The ratings as a chromagram hears them: every note also sounds in its partials, the
// second and fourth on its own pitch class, the third a fifth above it, each partial at
// kPartialLevel of the one below. Without them a key's dominant, whose notes the tonic
// key's partials fill in, is taken for it.
constexpr double kPartialLevel = 0.4;
constexpr std::array<double, 12> heard(const std::array<double, 12>& ratings)
{
    constexpr int partialClass[4] = {0, 0, 7, 0};
    std::array<double, 12> out {};
    for (int degree = 0; degree < 12; ++degree) {
        double level = 1.0;
        for (int partial : partialClass) {
            out[size_t((degree + partial) % 12)] += ratings[size_t(degree)] * level;
            level *= kPartialLevel;
        }
    }
    return out;
}
constexpr std::array<double, 12> kMajorProfile = heard(kMajorRatings);
constexpr std::array<double, 12> kMinorProfile = heard(kMinorRatings);

double sumOfSquares(const float* x, int n)
{
    // Four running sums, so that the additions overlap.
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            s[k] += double(x[i + k]) * x[i + k];
    for (; i < n; ++i)
        s[0] += double(x[i]) * x[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// Pearson correlation of the pitch-class levels, read from `tonic` on, with a profile.
double correlation(const std::array<double, 12>& levels, int tonic, const std::array<double, 12>& profile)
{
    double meanLevel = 0.0, meanProfile = 0.0;
    for (size_t k = 0; k < 12; ++k) {
        meanLevel += levels[k];
        meanProfile += profile[k];
    }
    meanLevel /= 12.0;
    meanProfile /= 12.0;
    double cross = 0.0, levelSquares = 0.0, profileSquares = 0.0;
    for (size_t k = 0; k < 12; ++k) {
        const double a = levels[(k + size_t(tonic)) % 12] - meanLevel;
        const double b = profile[k] - meanProfile;
        cross += a * b;
        levelSquares += a * a;
        profileSquares += b * b;
    }
    const double scale = std::sqrt(levelSquares * profileSquares);
    return scale > 0.0 ? cross / scale : -1.0;
}
} // namespace

// The chromagram of Queen Mary's GetKeyMode, set up as GetKeyMode sets it up; its key step
// is left out: it correlates each frame with the library's one pair of key profiles by
// turning those tables in place, so two passes at once leave them turned and every key found
// after is off by the turn. GetKeyMode also brings its input down by a fixed factor with a
// filter of its own, which cost more than the chromagram itself: this one takes its frames
// already at that lower rate, made from the pass's shared decimated mix by a few more
// half-band stages, its own filter swapped for the library's pass-through of factor 1.
class PredecimatedKeyMode final : public GetKeyMode
{
public:
    using GetKeyMode::GetKeyMode;
    int factor() const { return int(m_DecimationFactor); }
    void takeDecimatedFrames()
    {
        delete m_Decimator;
        m_Decimator = nullptr;
        m_Decimator = new Decimator(m_ChromaFrameSize, 1);
        m_predecimated = true;
    }
    bool predecimated() const { return m_predecimated; }
    unsigned bins() const { return m_BPO; }
    // The chromagram the key reads: magnitudes (the library's own scales every frame to its
    // loudest bin, so that a quiet frame would weigh as much as a loud one), from an octave
    // below GetKeyMode's lowest C, where the bass lines lie. Frames of frameFrames() at the
    // input's rate, hopFrames() apart. Everything it touches is this mode's.
    void setUpChroma()
    {
        if (m_magnitudes)
            return;
        ChromaConfig config = m_ChromaConfig;
        config.normalise = MathUtilities::NormaliseNone;
        config.min /= 2.0;
        m_magnitudes = std::make_unique<Chromagram>(config);
        m_inputFactor = m_predecimated ? 1 : m_DecimationFactor;
        m_frameDecimator = std::make_unique<Decimator>(m_magnitudes->getFrameSize() * m_inputFactor, m_inputFactor);
        m_decimated.assign(m_magnitudes->getFrameSize(), 0.0);
        const int size = int(m_magnitudes->getFrameSize());
        m_window = std::make_unique<Window<double>>(HammingWindow, size);
        m_transform = std::make_unique<RealTransform>(size);
        m_re.assign(size_t(size), 0.0);
        m_im.assign(size_t(size), 0.0);
    }
    size_t frameFrames() const { return m_magnitudes ? m_magnitudes->getFrameSize() * m_inputFactor : 0; }
    size_t hopFrames() const { return m_magnitudes ? m_magnitudes->getHopSize() * m_inputFactor : 0; }
    // One frame's chroma, m_BPO bins from the lowest C, the first centred on it. The frame
    // is windowed as the chromagram windows it, and its spectrum comes from our transform,
    // in a good third less time than the library's own: the bins are the same to rounding.
    const double* chroma(const double* frame)
    {
        m_frameDecimator->process(frame, m_decimated.data());
        m_window->cut(m_decimated.data());
        m_transform->forward(m_decimated.data(), m_re.data(), m_im.data(), true);
        return m_magnitudes->process(m_re.data(), m_im.data());
    }
    // Back to the state of a new one. The chromagram keeps no state between frames, only
    // its kernel.
    void restart()
    {
        if (m_frameDecimator)
            m_frameDecimator->resetFilter();
    }

private:
    bool m_predecimated = false;
    unsigned m_inputFactor = 1;
    std::unique_ptr<Chromagram> m_magnitudes;
    std::unique_ptr<Decimator> m_frameDecimator;
    std::vector<double> m_decimated;
    std::unique_ptr<Window<double>> m_window;
    std::unique_ptr<RealTransform> m_transform;
    std::vector<double> m_re, m_im;
};

namespace {
// The chromagram makes its kernel on its first frame, a good part of the key's cost on a
// track of a few minutes: key modes that took their frames predecimated are restarted and
// kept, a few per rate, for the next tracks.
constexpr size_t kKeptKeyModes = 4;
struct KeptKeyModes
{
    std::mutex lock;
    std::vector<std::pair<int, std::unique_ptr<PredecimatedKeyMode>>> modes;
};

// Never destroyed: a detector that goes while the process ends may still give its mode back.
KeptKeyModes& kept()
{
    static auto* modes = new KeptKeyModes;
    return *modes;
}

std::unique_ptr<PredecimatedKeyMode> keptKeyMode(int sampleRate)
{
    KeptKeyModes& k = kept();
    const std::lock_guard<std::mutex> hold(k.lock);
    const auto found
        = std::find_if(k.modes.begin(), k.modes.end(), [&](const auto& entry) { return entry.first == sampleRate; });
    if (found == k.modes.end())
        return nullptr;
    std::unique_ptr<PredecimatedKeyMode> mode = std::move(found->second);
    k.modes.erase(found);
    return mode;
}

void keepKeyMode(int sampleRate, std::unique_ptr<PredecimatedKeyMode> mode)
{
    if (!mode || !mode->predecimated())
        return;
    mode->restart();
    KeptKeyModes& k = kept();
    const std::lock_guard<std::mutex> hold(k.lock);
    if (k.modes.size() < kKeptKeyModes)
        k.modes.emplace_back(sampleRate, std::move(mode));
}
} // namespace

struct QmKeyDetector::State
{
    ~State() { keepKeyMode(sampleRate, std::move(keyMode)); }
    int channels = 0;
    int sampleRate = 0;
    std::unique_ptr<PredecimatedKeyMode> keyMode;
    size_t blockSize = 0;
    size_t hopSize = 0;
    std::shared_ptr<SharedMono> mono;
    // Set when the frames come from the shared decimated mix: the further stages to the
    // key's rate.
    std::unique_ptr<MonoDecimator> toKeyRate;
    // The notes' levels, and the shared mix brought down for them where the key's rate is
    // too low.
    bool notesAtKeyRate = false;
    MonoDecimator toNoteRate;
    std::unique_ptr<NoteSalience> notes;
    long long blocks = 0;
    FrameQueue<double> framer;
    // Over the whole track, per pitch class: the magnitudes, and what of them stood out
    // of each frame's background.
    std::array<double, 12> levels {};
    std::array<double, 12> salient {};
    double sumSquares = 0.0;
    int64_t frames = 0;
};

QmKeyDetector::QmKeyDetector(std::shared_ptr<SharedMono> mono)
    : m_shared(std::move(mono))
{ }
QmKeyDetector::~QmKeyDetector() = default;

int QmKeyDetector::init(int channels, int sampleRate)
{
    m_state.reset();
    if (channels < 1)
        return kKitBadParameter;
    if (sampleRate < kKitMinSampleRate)
        return kKitBadRate;
    try {
        auto state = std::make_unique<State>();
        state->channels = channels;
        state->sampleRate = sampleRate;
        // The pass's shared mix when the factory gave one, else our own.
        state->mono = m_shared;
        if (!state->mono || !state->mono->setup(sampleRate, kDecimatedMinRate)) {
            state->mono = std::make_shared<SharedMono>();
            state->mono->setup(sampleRate, kDecimatedMinRate);
        }
        state->keyMode = keptKeyMode(sampleRate);
        if (!state->keyMode)
            state->keyMode = std::make_unique<PredecimatedKeyMode>(sampleRate, 440.0f, kChromaAverage, kMedianFrames);
        // The key's rate is the input's divided by a power of two at least as large as the
        // shared mix's factor in every case but the highest rates, which keep the full mix.
        const int keyFactor = state->keyMode->factor();
        const int sharedFactor = state->mono->decimator().factor();
        if (keyFactor >= sharedFactor && keyFactor % sharedFactor == 0 && (keyFactor & (keyFactor - 1)) == 0) {
            const int sharedRate = state->mono->decimator().outputRate();
            state->toKeyRate = std::make_unique<MonoDecimator>();
            state->toKeyRate->setup(sharedRate, sharedRate / (keyFactor / sharedFactor));
            if (sharedFactor * state->toKeyRate->factor() == keyFactor) {
                state->mono->wantDecimated();
                state->keyMode->takeDecimatedFrames();
            } else {
                state->toKeyRate.reset();
            }
        }
        // A kept key mode takes predecimated frames; one that must decimate itself starts new.
        if (!state->toKeyRate && state->keyMode->predecimated()) {
            state->keyMode = std::make_unique<PredecimatedKeyMode>(sampleRate, 440.0f, kChromaAverage, kMedianFrames);
        }
        state->keyMode->setUpChroma();
        // The notes read the key's rate where it is high enough, else the shared mix brought
        // down on their own.
        state->mono->wantDecimated();
        const MonoDecimator& shared = state->mono->decimator();
        int noteFactor = keyFactor;
        state->notesAtKeyRate = state->toKeyRate && sampleRate / keyFactor >= kNoteMinRate;
        if (!state->notesAtKeyRate) {
            state->toNoteRate.setup(shared.outputRate(), kNoteMinRate);
            noteFactor = shared.factor() * state->toNoteRate.factor();
        }
        state->notes = std::make_unique<NoteSalience>(double(sampleRate) / double(noteFactor));
        state->blockSize = state->keyMode->frameFrames();
        state->hopSize = state->keyMode->hopFrames();
        if (state->blockSize == 0 || state->hopSize == 0)
            return kKitFailed;
        state->framer.setup(state->blockSize, state->hopSize, 8192);
        if (state->keyMode->bins() % 12 != 0)
            return kKitFailed;
        m_state = std::move(state);
    } catch (...) {
        return kKitFailed;
    }
    return kKitOk;
}

int QmKeyDetector::process(const float* const* channels, int frames)
{
    if (!m_state)
        return kKitNotInitialised;
    State& s = *m_state;
    if (frames <= 0)
        return kKitOk;
    try {
        const long long index = s.blocks++;
        const float* mono = s.mono->mono(index, channels, s.channels, frames);
        s.sumSquares += sumOfSquares(mono, frames);
        s.frames += frames;
        int count = frames, sharedCount = 0;
        const float* shared = s.mono->decimated(index, channels, s.channels, frames, &sharedCount);
        if (s.toKeyRate)
            mono = s.toKeyRate->decimate(shared, sharedCount, &count);
        if (s.notesAtKeyRate) {
            s.notes->push(mono, count);
        } else {
            int noteCount = 0;
            const float* notes = s.toNoteRate.decimate(shared, sharedCount, &noteCount);
            s.notes->push(notes, noteCount);
        }
        s.framer.push(mono, count, [&](const double* frame) {
            const double* bins = s.keyMode->chroma(frame);
            // Each semitone's bins are centred on it, the first on the lowest C.
            const size_t perOctave = s.keyMode->bins(), perSemitone = perOctave / 12;
            std::array<double, 12> frameLevels {};
            for (size_t bin = 0; bin < perOctave; ++bin)
                if (std::isfinite(bins[bin]) && bins[bin] > 0.0)
                    frameLevels[(bin + perSemitone / 2) / perSemitone % 12] += bins[bin];
            for (size_t k = 0; k < 12; ++k)
                s.levels[k] += frameLevels[k];
            addStandingOut(s.salient, frameLevels);
        });
    } catch (...) {
        return kKitFailed;
    }
    return kKitOk;
}

int QmKeyDetector::result(int index, Result* out)
{
    if (!m_state)
        return kKitNotInitialised;
    if (index != 0 || !out)
        return kKitBadParameter;
    const State& s = *m_state;
    if (s.frames == 0 || s.sumSquares / double(s.frames) < kSilentMeanSquare)
        return kKitNoResult;
    const std::array<double, 12>& levels = s.levels;
    double mean = 0.0;
    for (double v : levels)
        mean += v / 12.0;
    double variance = 0.0;
    for (double v : levels)
        variance += (v - mean) * (v - mean) / 12.0;
    if (!(mean > 0.0) || std::sqrt(variance) / mean < kTonalSpread)
        return kKitNoResult;
    // Both views of the track, the chromagram's and the notes', have their say alike: each
    // key's score is the mean of its two correlations. The notes have their partials in them
    // already, so they are read against the ratings themselves.
    const std::array<double, 12>& notes = s.notes->salient();
    double best = -2.0, second = -2.0;
    for (int tonic = 0; tonic < 12; ++tonic)
        for (int minor = 0; minor < 2; ++minor) {
            const double chromagram = correlation(s.salient, tonic, minor ? kMinorProfile : kMajorProfile);
            if (chromagram <= -1.0)
                return kKitNoResult;
            const double r = 0.5 * (chromagram + correlation(notes, tonic, minor ? kMinorRatings : kMajorRatings));
            if (r > best) {
                second = best;
                best = r;
                out->tonic = tonic;
                out->mode = minor;
            } else if (r > second) {
                second = r;
            }
        }
    out->keyStrength = float(best);
    out->margin = float(best - second);
    return kKitOk;
}

} // namespace quvara::analysis
