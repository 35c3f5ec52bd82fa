#include "platform/analysis/QmBeatTracker.h"

#include "platform/analysis/MonoMix.h"
#include "platform/analysis/SharedMono.h"

#include <algorithm>
#include <cmath>
#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/DownBeat.h>
#include <dsp/tempotracking/TempoTrackV2.h>

namespace quvara::analysis {

namespace {

constexpr double kHopSeconds = 0.01161;
// The onset function and the bar analysis look at the mono mix brought down to about
// 11 kHz: clicks and drums keep their attack there, at a sixteenth of the cost.
constexpr int kDetectionRate = kDecimatedMinRate;
// Onset-function frames between a value's index and the onset it reacts to: the function's
// first two values are dropped before tracking, and each value looks at a window starting
// one hop before the onset it peaks on. Calibrated on click tracks.
constexpr double kOnsetLagFrames = 2.5;
// A doubled tempo is taken when the onset function between the tracked beats is at least
// this strong relative to the beats themselves (an even pulse tracked at half speed).
constexpr double kMidBeatRatio = 0.75;

struct TrackedBeat
{
    double seconds;
    bool down;
};

double medianInterval(const std::vector<TrackedBeat>& beats)
{
    std::vector<double> gaps;
    gaps.reserve(beats.size());
    for (size_t i = 1; i < beats.size(); ++i)
        gaps.push_back(beats[i].seconds - beats[i - 1].seconds);
    if (gaps.empty())
        return 0.0;
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

// The beats with one inserted half-way between each neighbouring pair.
std::vector<TrackedBeat> doubled(const std::vector<TrackedBeat>& beats)
{
    std::vector<TrackedBeat> out;
    out.reserve(beats.size() * 2);
    for (size_t i = 0; i < beats.size(); ++i) {
        out.push_back(beats[i]);
        if (i + 1 < beats.size())
            out.push_back({(beats[i].seconds + beats[i + 1].seconds) * 0.5, false});
    }
    return out;
}

} // namespace

struct QmBeatTracker::State
{
    int sampleRate = 0; // of the input
    int rate = 0; // of the decimated mono mix the detection runs on
    int channels = 0;
    int step = 0;
    int frameLength = 0;
    int decimation = 1;
    int beatsPerBar = 4;
    float minBpm = 60.0f;
    float maxBpm = 240.0f;
    int64_t frames = 0;
    std::unique_ptr<DetectionFunction> onsets;
    std::unique_ptr<DownBeat> downBeat;
    std::shared_ptr<SharedMono> mono;
    long long blocks = 0;
    bool barsApart = false; // the bars come through processBars
    long long barBlocks = 0;
    FrameQueue<double> onsetFrames;
    FrameQueue<float> decimationFrames;
    std::vector<double> dfValues;
};

QmBeatTracker::QmBeatTracker(std::shared_ptr<SharedMono> mono)
    : m_shared(std::move(mono))
{ }
QmBeatTracker::~QmBeatTracker() = default;

int QmBeatTracker::init(
    int channels, int blockFrames, const std::vector<int>& beatsPerBar, int sampleRate, float minBpm, float maxBpm)
{
    m_state.reset();
    if (sampleRate < kKitMinSampleRate)
        return kKitBadRate;
    if (channels < 1 || blockFrames < 1)
        return kKitBadParameter;
    auto state = std::make_unique<State>();
    state->sampleRate = sampleRate;
    state->channels = channels;
    // The pass's shared mix when the factory gave one with these rates, else our own.
    std::shared_ptr<SharedMono> shared = m_shared;
    if (!shared || !shared->setup(sampleRate, kDetectionRate)) {
        shared = std::make_shared<SharedMono>();
        shared->setup(sampleRate, kDetectionRate);
    }
    state->mono = shared;
    shared->wantDecimated();
    const int rate = shared->decimator().outputRate();
    state->rate = rate;
    // DownBeat decimates the full-rate mix itself, to about 2.7 kHz: its spectra of the bars
    // depend on its own filter. It wants a hop (in input samples) that is a multiple of
    // its factor.
    int factor = 1;
    while (factor < 64 && sampleRate / (factor * 2) >= 2700)
        factor *= 2;
    state->decimation = factor;
    const int stepMultiple = std::max(1, factor / shared->decimator().factor());
    state->step = std::max(stepMultiple, int(rate * kHopSeconds) / stepMultiple * stepMultiple);
    state->frameLength = state->step * 2;
    m_state = std::move(state);
    const int code = setParameters(beatsPerBar, minBpm, maxBpm);
    if (code != kKitOk) {
        m_state.reset();
        return code;
    }
    try {
        DFConfig config {};
        config.stepSize = unsigned(m_state->step);
        config.frameLength = unsigned(m_state->frameLength);
        config.DFType = DF_COMPLEXSD;
        config.dbRise = 3.0;
        config.adaptiveWhitening = false;
        config.whiteningRelaxCoeff = -1.0;
        config.whiteningFloor = -1.0;
        m_state->onsets = std::make_unique<DetectionFunction>(config);
        m_state->downBeat = std::make_unique<DownBeat>(
            float(sampleRate), size_t(factor), size_t(m_state->step * m_state->mono->decimator().factor()));
        m_state->downBeat->setBeatsPerBar(m_state->beatsPerBar);
        m_state->onsetFrames.setup(size_t(m_state->frameLength), size_t(m_state->step), size_t(blockFrames));
        const auto downBeatStep = size_t(m_state->step * m_state->mono->decimator().factor());
        m_state->decimationFrames.setup(downBeatStep, downBeatStep, size_t(blockFrames));
    } catch (...) {
        m_state.reset();
        return kKitFailed;
    }
    return kKitOk;
}

int QmBeatTracker::setParameters(const std::vector<int>& beatsPerBar, float minBpm, float maxBpm)
{
    if (!m_state)
        return kKitNotInitialised;
    if (!(minBpm >= kKitMinBpm) || !(maxBpm <= kKitMaxBpm) || !(minBpm < maxBpm))
        return kKitBadParameter;
    for (int bpb : beatsPerBar)
        if (bpb < 1 || bpb > 10)
            return kKitBadParameter;
    m_state->minBpm = minBpm;
    m_state->maxBpm = maxBpm;
    if (!beatsPerBar.empty()) {
        m_state->beatsPerBar = beatsPerBar.front();
        if (m_state->downBeat)
            m_state->downBeat->setBeatsPerBar(m_state->beatsPerBar);
    }
    return kKitOk;
}

int QmBeatTracker::process(const float* const* channels, int frames)
{
    if (!m_state)
        return kKitNotInitialised;
    State& s = *m_state;
    if (frames <= 0)
        return kKitOk;
    try {
        int count = 0;
        const float* mono = s.mono->decimated(s.blocks, channels, s.channels, frames, &count);
        s.onsetFrames.push(
            mono, count, [&](const double* frame) { s.dfValues.push_back(s.onsets->processTimeDomain(frame)); });
        if (!s.barsApart)
            pushBars(s, s.mono->mono(s.blocks, channels, s.channels, frames), frames);
        ++s.blocks;
    } catch (...) {
        return kKitFailed;
    }
    s.frames += frames;
    return kKitOk;
}

void QmBeatTracker::pushBars(State& s, const float* mono, int frames)
{
    s.decimationFrames.push(mono, frames, [&](const float* block) { s.downBeat->pushAudioBlock(block); });
}

bool QmBeatTracker::splitBars()
{
    if (!m_state || m_state->blocks > 0)
        return false;
    m_state->barsApart = true;
    return true;
}

int QmBeatTracker::processBars(const float* const* channels, int frames)
{
    if (!m_state)
        return kKitNotInitialised;
    State& s = *m_state;
    if (!s.barsApart || frames <= 0)
        return kKitOk;
    try {
        pushBars(s, s.mono->mono(s.barBlocks, channels, s.channels, frames), frames);
        ++s.barBlocks;
    } catch (...) {
        return kKitFailed;
    }
    return kKitOk;
}

void QmBeatTracker::setEndOfInput(bool)
{ }

int QmBeatTracker::analyse(bool linear)
{
    m_beats.clear();
    m_tempo = 0.0f;
    if (!m_state)
        return kKitNotInitialised;
    State& s = *m_state;
    m_meter = s.beatsPerBar;
    if (s.dfValues.size() < 8)
        return kKitNoResult;
    std::vector<double> df(s.dfValues.begin() + 2, s.dfValues.end());
    double strongest = 0.0;
    for (double& v : df) {
        if (!std::isfinite(v))
            v = 0.0;
        strongest = std::max(strongest, v);
    }
    // Silence has no beats, whatever a tracker with a tempo prior would make of it.
    if (!(strongest > 1e-9))
        return kKitNoResult;
    std::vector<double> dfBeats;
    std::vector<int> downbeats;
    // Each stage takes a good part of a second on an hour of music: a stop is seen between.
    if (cancelled())
        return kKitCancelled;
    try {
        TempoTrackV2 tracker(float(s.rate), size_t(s.step));
        // The tracker fills a period per onset value into a list of that size.
        std::vector<double> periods(df.size(), 0.0), tempi;
        tracker.calculateBeatPeriod(df, periods, tempi);
        if (cancelled())
            return kKitCancelled;
        tracker.calculateBeats(df, periods, dfBeats);
        if (cancelled())
            return kKitCancelled;
        if (dfBeats.size() >= 2) {
            size_t length = 0;
            const float* decimated = s.downBeat->getBufferedAudio(length);
            s.downBeat->findDownBeats(decimated, length, dfBeats, downbeats);
        }
    } catch (...) {
        return kKitFailed;
    }
    if (cancelled())
        return kKitCancelled;
    if (dfBeats.size() < 2)
        return kKitNoResult;

    const double secondsPerDf = double(s.step) / double(s.rate);
    // Onset-function frames are late by the decimator's delay.
    const double lagFrames = kOnsetLagFrames - s.mono->decimator().delaySeconds() / secondsPerDf;
    std::vector<TrackedBeat> beats;
    beats.reserve(dfBeats.size() * 2);
    for (double b : dfBeats)
        beats.push_back({(b + lagFrames) * secondsPerDf, false});
    for (int d : downbeats)
        if (d >= 0 && size_t(d) < beats.size())
            beats[size_t(d)].down = true;

    // Onset strength near a time, for the octave decision.
    const auto strengthAt = [&](double seconds) {
        const long centre = std::lround(seconds / secondsPerDf - lagFrames);
        double best = 0.0;
        for (long i = centre - 1; i <= centre + 1; ++i)
            if (i >= 0 && size_t(i) < df.size())
                best = std::max(best, df[size_t(i)]);
        return best;
    };
    // An even pulse tracked at half speed shows as onsets half-way between the beats.
    if (60.0 / medianInterval(beats) * 2.0 <= s.maxBpm) {
        double onBeat = 0.0, between = 0.0;
        for (size_t i = 1; i < beats.size(); ++i) {
            onBeat += strengthAt(beats[i].seconds);
            between += strengthAt((beats[i - 1].seconds + beats[i].seconds) * 0.5);
        }
        if (onBeat > 0.0 && between >= kMidBeatRatio * onBeat)
            beats = doubled(beats);
    }
    // Octave folding into the tempo range.
    for (int guard = 0; guard < 8 && beats.size() >= 2; ++guard) {
        const double bpm = 60.0 / medianInterval(beats);
        if (bpm > s.maxBpm && beats.size() >= 3) {
            size_t parity = 0;
            for (size_t i = 0; i < beats.size(); ++i)
                if (beats[i].down) {
                    parity = i % 2;
                    break;
                }
            std::vector<TrackedBeat> halved;
            for (size_t i = parity; i < beats.size(); i += 2)
                halved.push_back(beats[i]);
            beats.swap(halved);
        } else if (bpm < s.minBpm) {
            beats = doubled(beats);
        } else {
            break;
        }
    }
    if (beats.size() < 2)
        return kKitNoResult;

    // Each beat moves to the onset peak nearest to it, between hops.
    for (TrackedBeat& beat : beats) {
        const long centre = std::lround(beat.seconds / secondsPerDf - lagFrames);
        long peak = -1;
        for (long i = centre - 2; i <= centre + 2; ++i)
            if (i >= 1 && size_t(i) + 1 < df.size() && (peak < 0 || df[size_t(i)] > df[size_t(peak)]))
                peak = i;
        if (peak < 0 || !(df[size_t(peak)] > 0.0))
            continue;
        const double before = df[size_t(peak - 1)], at = df[size_t(peak)], after = df[size_t(peak + 1)];
        const double curvature = before - 2.0 * at + after;
        const double offset = curvature < 0.0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
        beat.seconds = (double(peak) + offset + lagFrames) * secondsPerDf;
    }

    const int bpb = std::max(1, s.beatsPerBar);
    const double duration = double(s.frames) / double(s.sampleRate);
    if (linear) {
        // Least squares of beat time against beat number.
        const double gap = medianInterval(beats);
        std::vector<long> index(beats.size());
        // Beat positions are quantised to the onset hop, so gaps alternate around the true
        // period: number each beat from its neighbour, not from the first beat.
        index[0] = 0;
        for (size_t i = 1; i < beats.size(); ++i)
            index[i] = index[i - 1] + std::max(1L, std::lround((beats[i].seconds - beats[i - 1].seconds) / gap));
        // A second fit leaves out the beats the tracker put off the pulse.
        double period = gap, phase = beats[0].seconds;
        for (int round = 0; round < 2; ++round) {
            double n = 0, sk = 0, st = 0, skk = 0, skt = 0;
            for (size_t i = 0; i < beats.size(); ++i) {
                const double k = double(index[i]), t = beats[i].seconds;
                if (round > 0 && std::abs(t - (phase + k * period)) > 0.1 * period)
                    continue;
                n += 1, sk += k, st += t, skk += k * k, skt += k * t;
            }
            const double denominator = n * skk - sk * sk;
            if (!(denominator > 0.0))
                return kKitNoResult;
            period = (n * skt - sk * st) / denominator;
            phase = (st - period * sk) / n;
            if (!std::isfinite(period) || !std::isfinite(phase) || !(period > 0.0))
                return kKitNoResult;
        }
        std::vector<int> votes(size_t(bpb), 0);
        bool anyDown = false;
        for (size_t i = 0; i < beats.size(); ++i)
            if (beats[i].down) {
                ++votes[size_t(((index[i] % bpb) + bpb) % bpb)];
                anyDown = true;
            }
        const long downPhase = long(std::max_element(votes.begin(), votes.end()) - votes.begin());
        const long first = long(std::ceil(-phase / period - 1e-9));
        for (long k = first;; ++k) {
            const double t = phase + double(k) * period;
            if (t >= duration || m_beats.size() > 1000000)
                break;
            const int position = anyDown ? int((((k - downPhase) % bpb) + bpb) % bpb) + 1 : 0;
            m_beats.push_back({float(t), position, 0});
        }
        m_tempo = float(60.0 / period);
    } else {
        size_t firstDown = beats.size();
        for (size_t i = 0; i < beats.size(); ++i)
            if (beats[i].down) {
                firstDown = i;
                break;
            }
        for (size_t i = 0; i < beats.size(); ++i) {
            if (beats[i].seconds < 0.0)
                continue;
            const int position
                = firstDown < beats.size() ? int(((long(i) - long(firstDown)) % bpb + bpb) % bpb) + 1 : 0;
            m_beats.push_back({float(beats[i].seconds), position, 0});
        }
        if (m_beats.size() >= 2)
            m_tempo
                = float(60.0 * double(m_beats.size() - 1) / double(m_beats.back().seconds - m_beats.front().seconds));
    }
    if (m_beats.size() < 2 || !std::isfinite(m_tempo) || !(m_tempo > 0.0f)) {
        m_beats.clear();
        m_tempo = 0.0f;
        return kKitNoResult;
    }
    return kKitOk;
}

} // namespace quvara::analysis
