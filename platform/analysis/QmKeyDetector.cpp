#include "platform/analysis/QmKeyDetector.h"

#include "platform/analysis/MonoMix.h"
#include "platform/analysis/SharedMono.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <dsp/keydetection/GetKeyMode.h>
#include <dsp/rateconversion/Decimator.h>

namespace quvara::analysis {

namespace {
// Below this mean square the track is taken as silent: no key.
constexpr double kSilentMeanSquare = 1e-8;
// Chroma frames (about 0.75 s each) averaged before a frame's key, and the median over the
// frame keys. Short, so that the frame keys follow the harmony and the histogram over the
// whole track does the averaging: long windows let a subdominant chord outvote the tonic.
constexpr double kChromaAverage = 4.0;
constexpr double kMedianFrames = 4.0;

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
} // namespace

// GetKeyMode brings its input down by a fixed factor with a filter of its own before the
// chromagram, which cost more than the chromagram itself. This one takes its frames already
// at that lower rate, made from the pass's shared decimated mix by a few more half-band
// stages: its own filter is swapped for the library's pass-through of factor 1.
class PredecimatedKeyMode final : public GetKeyMode
{
public:
    using GetKeyMode::GetKeyMode;
    int factor() const { return int(m_DecimationFactor); }
    size_t frameSize() const { return m_ChromaFrameSize; }
    size_t hopSize() const { return m_ChromaHopSize; }
    void takeDecimatedFrames()
    {
        delete m_Decimator;
        m_Decimator = nullptr;
        m_Decimator = new Decimator(m_ChromaFrameSize, 1);
        m_predecimated = true;
    }
    bool predecimated() const { return m_predecimated; }
    // Back to the state of a new one: its averaging and median windows are empty again. The
    // chromagram keeps no state between frames, only its kernel.
    void restart()
    {
        m_bufferindex = 0;
        m_ChromaBufferFilling = 0;
        m_MedianBufferFilling = 0;
        std::memset(m_ChromaBuffer, 0, sizeof(double) * m_BPO * m_ChromaBuffersize);
        std::memset(m_MedianFilterBuffer, 0, sizeof(int) * m_MedianWinsize);
        std::memset(m_SortedBuffer, 0, sizeof(int) * m_MedianWinsize);
        m_Decimator->resetFilter();
    }

private:
    bool m_predecimated = false;
};

namespace {
// GetKeyMode correlates each frame's chroma with the library's one pair of key profiles by
// turning those tables in place, a full turn per frame: two frames at once on two passes
// leave them turned, and every key found after that, on any pass, is off by the turn. So
// one frame at a time in the whole process.
std::mutex& keyProfilesLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// GetKeyMode makes its chromagram's kernel on its first frame, a good part of the key's cost
// on a track of a few minutes: key modes that took their frames predecimated are restarted
// and kept, a few per rate, for the next tracks.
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
    long long blocks = 0;
    FrameQueue<double> framer;
    std::array<int, 25> votes {}; // GetKeyMode's keys 1-24 (majors from C, then minors)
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
        state->blockSize = state->keyMode->getBlockSize();
        state->hopSize = state->keyMode->getHopSize();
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
                state->blockSize = state->keyMode->frameSize();
                state->hopSize = state->keyMode->hopSize();
            } else {
                state->toKeyRate.reset();
            }
        }
        // A kept key mode takes predecimated frames; one that must decimate itself starts new.
        if (!state->toKeyRate && state->keyMode->predecimated()) {
            state->keyMode = std::make_unique<PredecimatedKeyMode>(sampleRate, 440.0f, kChromaAverage, kMedianFrames);
            state->blockSize = state->keyMode->getBlockSize();
            state->hopSize = state->keyMode->getHopSize();
        }
        if (state->blockSize == 0 || state->hopSize == 0)
            return kKitFailed;
        state->framer.setup(state->blockSize, state->hopSize, 8192);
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
        int count = frames;
        if (s.toKeyRate) {
            const float* shared = s.mono->decimated(index, channels, s.channels, frames, &count);
            mono = s.toKeyRate->decimate(shared, count, &count);
        }
        s.framer.push(mono, count, [&](const double* frame) {
            // GetKeyMode takes a mutable pointer but only reads the frame.
            const std::lock_guard<std::mutex> hold(keyProfilesLock());
            const int key = s.keyMode->process(const_cast<double*>(frame));
            if (key >= 1 && key <= 24)
                ++s.votes[size_t(key)];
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
    int total = 0, best = 0, second = 0;
    for (int k = 1; k <= 24; ++k) {
        total += s.votes[size_t(k)];
        if (s.votes[size_t(k)] > s.votes[size_t(best)]) {
            second = best;
            best = k;
        } else if (k != best && s.votes[size_t(k)] > s.votes[size_t(second)]) {
            second = k;
        }
    }
    if (total == 0 || best == 0)
        return kKitNoResult;
    out->tonic = (best - 1) % 12;
    out->mode = best > 12 ? 1 : 0;
    out->keyStrength = float(s.votes[size_t(best)]) / float(total);
    out->margin = float(s.votes[size_t(best)] - (second ? s.votes[size_t(second)] : 0)) / float(total);
    return kKitOk;
}

} // namespace quvara::analysis
