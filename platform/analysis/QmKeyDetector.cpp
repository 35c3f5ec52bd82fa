#include "platform/analysis/QmKeyDetector.h"

#include "platform/analysis/MonoMix.h"
#include "platform/analysis/SharedMono.h"

#include <dsp/keydetection/GetKeyMode.h>

#include <algorithm>
#include <array>

namespace quvara::analysis {

namespace {
// Below this mean square the track is taken as silent: no key.
constexpr double kSilentMeanSquare = 1e-8;
// Chroma frames (about 0.75 s each) averaged before a frame's key, and the median over the
// frame keys. Short, so that the frame keys follow the harmony and the histogram over the
// whole track does the averaging: long windows let a subdominant chord outvote the tonic.
constexpr double kChromaAverage = 4.0;
constexpr double kMedianFrames = 4.0;
} // namespace

struct QmKeyDetector::State
{
    int channels = 0;
    std::unique_ptr<GetKeyMode> keyMode;
    size_t blockSize = 0;
    size_t hopSize = 0;
    std::shared_ptr<SharedMono> mono;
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
        // The pass's shared mix when the factory gave one, else our own.
        state->mono = m_shared;
        if (!state->mono || !state->mono->setup(sampleRate, kDecimatedMinRate)) {
            state->mono = std::make_shared<SharedMono>();
            state->mono->setup(sampleRate, kDecimatedMinRate);
        }
        state->keyMode = std::make_unique<GetKeyMode>(sampleRate, 440.0f, kChromaAverage, kMedianFrames);
        state->blockSize = state->keyMode->getBlockSize();
        state->hopSize = state->keyMode->getHopSize();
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
        const float* mono = s.mono->mono(s.blocks++, channels, s.channels, frames);
        for (int i = 0; i < frames; ++i)
            s.sumSquares += double(mono[i]) * mono[i];
        s.frames += frames;
        s.framer.push(mono, frames, [&](const double* frame) {
            // GetKeyMode takes a mutable pointer but only reads the frame.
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
