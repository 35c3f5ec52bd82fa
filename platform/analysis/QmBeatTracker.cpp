#include "platform/analysis/QmBeatTracker.h"

#include "platform/analysis/BeatChanges.h"
#include "platform/analysis/ComplexOnsets.h"
#include "platform/analysis/MonoMix.h"
#include "platform/analysis/SharedMono.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <dsp/tempotracking/DownBeat.h>
#include <dsp/tempotracking/TempoTrackV2.h>
#include <future>
#include <immintrin.h>
#include <optional>
#include <utility>

namespace quvara::analysis {

namespace {

constexpr double kHopSeconds = 0.01161;
// The onset function looks at the mono mix brought down to about 11 kHz: clicks and drums
// keep their attack there, at a sixteenth of the cost.
constexpr int kDetectionRate = kDecimatedMinRate;
// The bar analysis takes that mix down twice more, to about 2.7 kHz: bass, chords and drums
// below about 1 kHz show the bars. DownBeat's spectra span 1.3 s: at twice the rate they
// cost twice as much at the end of the track, for no bar placed differently.
constexpr int kBarRate = 2700;
// Onset-function frames between a value's index and the onset it reacts to: the function's
// first two values are dropped before tracking, and each value looks at a window starting
// one hop before the onset it peaks on. Calibrated on click tracks.
constexpr double kOnsetLagFrames = 2.5;
// The attacks are timed on the energy of the decimated mix in frames of this many samples
// (about 5.8 ms), a quarter of the onset function's window.
constexpr int kAttackHop = 64;
// How far the attacks are looked for before and after the onset function's phase: its
// peak lags the start of a note by the note's attack, and leads it seldom.
constexpr double kAttackBefore = 0.045;
constexpr double kAttackAfter = 0.010;
// Levels this far below the loudest (hundredths of a dB) count as silence.
constexpr int kAttackRange = 6000;
// A doubled tempo is taken when the onset function between the tracked beats is at least
// this strong relative to the beats themselves (an even pulse tracked at half speed).
constexpr double kMidBeatRatio = 0.75;

// How far from a proposed period the grid fit searches, as a fraction of it.
constexpr double kPeriodSearch = 0.04;
// Two proposed periods closer than this are one.
constexpr double kSamePeriod = 0.02;
// The autocorrelation's period replaces the tracker's only with a clearly sharper comb.
constexpr double kOtherPeriodMargin = 1.05;
// A period at 3:2 or 4:3 of the chosen one replaces it whenever both combs favour it, however
// slightly: a dotted figure taken for the pulse seldom loses on both.
constexpr double kOtherMetreMargin = 1.0;
// Three beats taken as two (a triple metre's beats heard in dotted pairs): the faster pulse
// at 3:2 wins while its comb keeps this much of the chosen one's sharpness, broadband and
// over the bands. Its comb is nearly as sharp where it is the beat, and loses a quarter or
// more where it only subdivides one.
constexpr double kFasterTripleBroad = 0.9;
constexpr double kFasterTripleBands = 0.8;
// Swung pairs: the grid moves to onsets a third of a beat later when they have this much of
// the grid's own strength and the rest of the beat, away from both, less than this.
constexpr double kSwungPair = 0.8;
constexpr double kSwungRest = 0.5;
// Music is swung where onsets a third or two thirds of a beat from the grid's have this much
// of their strength, and those half-way less than this share of theirs.
constexpr double kSwungNote = 0.5;
constexpr double kSwungHalfWay = 0.5;
// The grid moves by half a beat when the sound changes this much more at its half-beats
// than at its beats: the geometric mean of the two ratios, over all the beats and at the
// place in the bar where it changes most.
constexpr double kOffBeatChange = 1.065;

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

// Where a peak lies between its neighbours, in samples from the middle one (-0.5 to 0.5).
double parabolicOffset(double before, double at, double after)
{
    const double curvature = before - 2.0 * at + after;
    return curvature < 0.0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
}

// Where onset-function frame k lies in the track.
struct Timeline
{
    double secondsPerDf;
    double lagFrames;
    double seconds(double k) const { return (k + lagFrames) * secondsPerDf; }
    double frame(double seconds) const { return seconds / secondsPerDf - lagFrames; }
};

void scaleToMeanOne(std::vector<double>& v)
{
    double sum = 0.0;
    for (double x : v)
        sum += x;
    const double mean = sum / double(std::max<size_t>(1, v.size()));
    if (mean > 1e-12)
        for (double& x : v)
            x /= mean;
}

// The onset strength of a track folded onto one beat period: the phase where most of it
// lands, and how sharply it stands out of the rest.
struct Comb
{
    double period = 0.0;
    double phase = 0.0; // seconds, the time of beat 0
    double sharpness = 0.0;
};

using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));

// Four folds in the lanes of 256-bit vectors, each lane's phase stepped, binned and wrapped
// with the operations of the scalar fold below (the same bits).
__attribute__((target("avx"))) void foldFourWide(
    const std::vector<double>& strength, const double* start, const double* steps, const int* bins, double* const* h)
{
    __m256d x = _mm256_loadu_pd(start);
    const __m256d step = _mm256_loadu_pd(steps);
    const __m256d width = _mm256_set_pd(double(bins[3]), double(bins[2]), double(bins[1]), double(bins[0]));
    const __m128i last = _mm_set_epi32(bins[3] - 1, bins[2] - 1, bins[1] - 1, bins[0] - 1);
    const __m256d one = _mm256_set1_pd(1.0);
    alignas(16) std::int32_t at[4];
    for (double v : strength) {
        const __m128i bin = _mm256_cvttpd_epi32(_mm256_mul_pd(x, width));
        _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_min_epi32(_mm_max_epi32(bin, _mm_setzero_si128()), last));
        h[0][at[0]] += v;
        h[1][at[1]] += v;
        h[2][at[2]] += v;
        h[3][at[3]] += v;
        x = _mm256_add_pd(x, step);
        // A lane wraps once a period: a branch keeps the wrap out of the chain of steps.
        const __m256d wraps = _mm256_cmp_pd(x, one, _CMP_GE_OQ);
        if (__builtin_expect(_mm256_movemask_pd(wraps) != 0, 0))
            x = _mm256_blendv_pd(x, _mm256_sub_pd(x, _mm256_floor_pd(x)), wraps);
    }
}

// The circular histograms of strength over the phase within each of N periods, bins[c]
// wide, in one pass: each the sums a fold onto its period alone makes, in the same order.
// Folds side by side overlap their serial phase updates.
template<int N>
void foldOnto(const std::vector<double>& strength, const Timeline& timeline, const double* periods, const int* bins,
    std::vector<double>* out)
{
    std::array<double, N> x {}, step {};
    std::array<double*, N> h {};
    for (int c = 0; c < N; ++c) {
        out[c].assign(size_t(bins[c]), 0.0);
        h[size_t(c)] = out[c].data();
        step[size_t(c)] = timeline.secondsPerDf / periods[c];
        x[size_t(c)] = timeline.seconds(0) / periods[c];
        x[size_t(c)] -= std::floor(x[size_t(c)]);
    }
    if constexpr (N == 4) {
        if (hasWideVectors()) {
            foldFourWide(strength, x.data(), step.data(), bins, h.data());
            return;
        }
    }
    for (double v : strength)
        for (int c = 0; c < N; ++c) {
            const auto i = size_t(c);
            const int bin = int(x[i] * bins[c]);
            h[i][size_t(std::clamp(bin, 0, bins[c] - 1))] += v;
            x[i] += step[i];
            if (x[i] >= 1.0)
                x[i] -= std::floor(x[i]);
        }
}

std::vector<double> smoothed(const std::vector<double>& h, int smoothing)
{
    const int bins = int(h.size());
    std::vector<double> out(h.size(), 0.0);
    for (int i = 0; i < bins; ++i)
        for (int d = -smoothing; d <= smoothing; ++d)
            out[size_t(i)] += double(smoothing + 1 - std::abs(d)) * h[size_t(((i + d) % bins + bins) % bins)];
    return out;
}

// The circular histogram of strength over the phase within `period`, `bins` wide, smoothed.
std::vector<double> phaseHistogram(
    const std::vector<double>& strength, const Timeline& timeline, double period, int bins, int smoothing)
{
    std::vector<double> h;
    foldOnto<1>(strength, timeline, &period, &bins, &h);
    return smoothed(h, smoothing);
}

// The peak of a circular histogram within `window` bins of `centre` (all of it when
// negative), with its place between bins.
double histogramPeak(const std::vector<double>& h, int centre, int window, double* value)
{
    const int bins = int(h.size());
    int best = -1;
    const int from = window < 0 ? 0 : centre - window, to = window < 0 ? bins - 1 : centre + window;
    for (int i = from; i <= to; ++i) {
        const int b = ((i % bins) + bins) % bins;
        if (best < 0 || h[size_t(b)] > h[size_t(best)])
            best = b;
    }
    const double at = h[size_t(best)];
    if (value)
        *value = at;
    return double(best) + parabolicOffset(h[size_t((best + bins - 1) % bins)], at, h[size_t((best + 1) % bins)]);
}

int combBins(const Timeline& timeline, double period)
{
    return std::max(16, int(std::lround(2.0 * period / timeline.secondsPerDf)));
}

// The comb of a period from its fold.
Comb combOf(const std::vector<double>& fold, double period)
{
    const std::vector<double> h = smoothed(fold, 1);
    const int bins = int(h.size());
    double peak = 0.0, sum = 0.0;
    const double bin = histogramPeak(h, 0, -1, &peak);
    for (double v : h)
        sum += v;
    Comb c;
    c.period = period;
    c.phase = (bin + 0.5) / double(bins) * period;
    c.sharpness = sum > 0.0 ? peak * double(bins) / sum : 0.0;
    return c;
}

Comb combAt(const std::vector<double>& strength, const Timeline& timeline, double period)
{
    const int bins = combBins(timeline, period);
    std::vector<double> fold;
    foldOnto<1>(strength, timeline, &period, &bins, &fold);
    return combOf(fold, period);
}

// The combs of several periods, four folds to a pass.
std::vector<Comb> combsAt(const std::vector<double>& strength, const Timeline& timeline, const std::vector<double>& periods)
{
    constexpr int kSideBySide = 4;
    std::vector<Comb> out;
    out.reserve(periods.size());
    std::array<std::vector<double>, kSideBySide> folds;
    std::array<int, kSideBySide> bins {};
    size_t i = 0;
    for (; i + kSideBySide <= periods.size(); i += kSideBySide) {
        for (int c = 0; c < kSideBySide; ++c)
            bins[size_t(c)] = combBins(timeline, periods[i + size_t(c)]);
        foldOnto<kSideBySide>(strength, timeline, periods.data() + i, bins.data(), folds.data());
        for (int c = 0; c < kSideBySide; ++c)
            out.push_back(combOf(folds[size_t(c)], periods[i + size_t(c)]));
    }
    for (; i < periods.size(); ++i)
        out.push_back(combAt(strength, timeline, periods[i]));
    return out;
}

// The sharpest comb near `period`: a coarse search, then a fine one around its best.
// The search stays inside the tempo range.
Comb fitComb(const std::vector<double>& strength, const Timeline& timeline, double period, float minBpm, float maxBpm)
{
    Comb best;
    if (!(period > 0.0))
        return best;
    const double shortest = 60.0 / maxBpm, longest = 60.0 / minBpm;
    double centre = period;
    for (const auto& [span, count] : {std::pair {kPeriodSearch, 80}, {kPeriodSearch / 40.0, 40}}) {
        const Comb start = best;
        std::vector<double> candidates;
        for (int i = -count; i <= count; ++i) {
            const double candidate = centre * (1.0 + span * double(i) / double(count));
            if (!(candidate < shortest || candidate > longest))
                candidates.push_back(candidate);
        }
        for (const Comb& c : combsAt(strength, timeline, candidates))
            if (c.sharpness > best.sharpness)
                best = c;
        if (best.sharpness <= start.sharpness)
            break;
        centre = best.period;
    }
    return best;
}

// The beat period the onset autocorrelation favours in the range, its multiples weighing in.
double autocorrelationPeriod(const std::vector<double>& strength, const Timeline& timeline, float minBpm, float maxBpm)
{
    const double h = timeline.secondsPerDf;
    const int shortest = std::max(2, int(std::floor(60.0 / maxBpm / h)));
    const int longest = int(std::ceil(60.0 / minBpm / h));
    const size_t n = strength.size();
    if (n < size_t(4 * longest))
        return 0.0;
    double mean = 0.0;
    for (double v : strength)
        mean += v;
    mean /= double(n);
    std::vector<double> centred(n);
    for (size_t i = 0; i < n; ++i)
        centred[i] = strength[i] - mean;
    std::vector<double> r(size_t(2 * longest + 2), 0.0);
    for (size_t lag = 1; lag < r.size(); ++lag) {
        double sum = 0.0;
        for (size_t i = lag; i < n; ++i)
            sum += centred[i] * centred[i - lag];
        r[lag] = sum / double(n - lag);
    }
    std::vector<double> score(r.size(), 0.0);
    for (int lag = shortest; lag <= longest; ++lag)
        score[size_t(lag)] = r[size_t(lag)] + 0.5 * r[size_t(2 * lag)];
    int best = shortest;
    for (int lag = shortest; lag <= longest; ++lag)
        if (score[size_t(lag)] > score[size_t(best)])
            best = lag;
    const double offset = best > shortest && best < longest
        ? parabolicOffset(score[size_t(best - 1)], score[size_t(best)], score[size_t(best + 1)])
        : 0.0;
    return (double(best) + offset) * h;
}

double foldedPeriod(double period, float minBpm, float maxBpm)
{
    for (int guard = 0; guard < 8 && period > 0.0; ++guard) {
        if (60.0 / period > maxBpm)
            period *= 2.0;
        else if (60.0 / period < minBpm)
            period /= 2.0;
        else
            break;
    }
    return period;
}

// The phase where the broadband onsets peak, near the phase found.
double refinePhase(const std::vector<double>& df, const Timeline& timeline, double period, double phase)
{
    const int bins = std::max(32, int(std::lround(4.0 * period / timeline.secondsPerDf)));
    const std::vector<double> h = phaseHistogram(df, timeline, period, bins, 2);
    const int centre = int(std::floor(phase / period * bins));
    const double bin = histogramPeak(h, centre, bins / 8, nullptr);
    double refined = (bin + 0.5) / double(bins) * period;
    refined -= std::floor(refined / period) * period;
    return refined;
}

// Each beat moves to the onset peak nearest to it, between hops.
void snapToPeaks(const std::vector<double>& df, const Timeline& timeline, std::vector<TrackedBeat>& beats)
{
    for (TrackedBeat& beat : beats) {
        const long centre = std::lround(timeline.frame(beat.seconds));
        long peak = -1;
        for (long i = centre - 2; i <= centre + 2; ++i)
            if (i >= 1 && size_t(i) + 1 < df.size() && (peak < 0 || df[size_t(i)] > df[size_t(peak)]))
                peak = i;
        if (peak < 0 || !(df[size_t(peak)] > 0.0))
            continue;
        const double offset = parabolicOffset(df[size_t(peak - 1)], df[size_t(peak)], df[size_t(peak + 1)]);
        beat.seconds = timeline.seconds(double(peak) + offset);
    }
}

// Runs `work` on a helper thread when helpers are allowed (and a thread is to be had), else
// where its result is asked for.
template<typename Work> auto alongside(bool helpers, Work&& work)
{
    return std::async(helpers ? std::launch::async | std::launch::deferred : std::launch::deferred,
        std::forward<Work>(work));
}

// Where a pass's single track may use helper threads, the bar analysis' spectra are made in
// this many stretches at most.
constexpr int kBarParts = 4;

// DownBeat's bar analyses, on one stretch of its buffered audio or cut up.
struct BarAnalysis
{
    DownBeat& whole; // holds the buffered audio
    float rate = 0.0f; // DownBeat's construction, for the helpers' own
    size_t step = 0;
    int parts = 1;

    std::vector<double> changes(const std::vector<double>& beats) const
    {
        return beatChanges(whole, rate, step, parts, beats);
    }
    std::vector<int> downbeats(const std::vector<double>& beats, int beatsPerBar) const
    {
        return downbeatsOf(whole, rate, step, parts, beats, beatsPerBar);
    }
};

// How much more the spectrum changes across a grid's half-beats than across its beats:
// DownBeat's beat spectral difference on the grid at twice the density. Two views vote, as
// one geometric mean: the change summed over every beat and half-beat, and the largest
// change at one place in the bar (where the harmony moves on, the bar line: a beat) over
// the largest at a half-beat.
double offBeatChangeRatio(
    const BarAnalysis& bars, const Timeline& timeline, double period, double phase, double duration, int beatsPerBar)
{
    std::vector<double> halves;
    for (double t = phase - std::floor(phase / period) * period; t < duration; t += period * 0.5)
        halves.push_back(timeline.frame(t));
    const size_t places = size_t(2 * std::max(1, beatsPerBar));
    if (halves.size() < std::max<size_t>(8, 2 * places))
        return 0.0;
    const std::vector<double> change = bars.changes(halves);
    // Value i is the change across half-beat i + 1: from the region before it to the one after.
    std::vector<double> byPlace(places, 0.0);
    for (size_t i = 0; i < change.size(); ++i)
        byPlace[(i + 1) % places] += std::isfinite(change[i]) ? change[i] : 0.0;
    double onBeats = 0.0, offBeats = 0.0, onBar = 0.0, offBar = 0.0;
    for (size_t k = 0; k < places; ++k) {
        const bool off = k % 2 != 0;
        (off ? offBeats : onBeats) += byPlace[k];
        double& most = off ? offBar : onBar;
        most = std::max(most, byPlace[k]);
    }
    if (!(onBeats > 0.0) || !(onBar > 0.0))
        return 0.0;
    return std::sqrt(offBeats / onBeats * (offBar / onBar));
}

// The broadband onsets folded onto the period, seen from the grid's phase.
class BeatShape
{
public:
    BeatShape(const std::vector<double>& df, const Timeline& timeline, double period, double phase)
        : m_bins(std::max(48, int(std::lround(4.0 * period / timeline.secondsPerDf))))
        , m_h(phaseHistogram(df, timeline, period, m_bins, 2))
        , m_own(int(std::floor(phase / period * m_bins)))
    {
        m_atGrid = most(m_own, std::max(1, m_bins / 48));
        m_onTop = m_atGrid > 0.0 && m_atGrid >= *std::max_element(m_h.begin(), m_h.end());
    }
    // Whether the grid stands on the strongest onsets.
    bool onTop() const { return m_onTop; }
    // The strongest onsets within `window` of `share` of a beat after the grid's, relative to those.
    double later(double share, double window) const
    {
        return m_atGrid > 0.0
            ? most(m_own + int(std::lround(share * m_bins)), int(std::lround(window * m_bins))) / m_atGrid
            : 0.0;
    }
    // The mean of the onsets a tenth of a beat or more from the grid's and from `share` of a
    // beat after them, relative to the grid's.
    double restApart(double share) const
    {
        const int other = int(wrap(m_own + int(std::lround(share * m_bins))));
        const int own = int(wrap(m_own));
        double rest = 0.0;
        int count = 0;
        for (int i = 0; i < m_bins; ++i) {
            const auto apart = [&](int centre) {
                const int d = std::abs(i - centre);
                return std::min(d, m_bins - d) > m_bins / 10;
            };
            if (apart(own) && apart(other)) {
                rest += m_h[size_t(i)];
                ++count;
            }
        }
        return count > 0 && m_atGrid > 0.0 ? rest / count / m_atGrid : 1.0;
    }

private:
    size_t wrap(int i) const { return size_t(((i % m_bins) + m_bins) % m_bins); }
    double most(int centre, int window) const
    {
        double m = 0.0;
        for (int i = centre - window; i <= centre + window; ++i)
            m = std::max(m, m_h[wrap(i)]);
        return m;
    }
    int m_bins;
    std::vector<double> m_h;
    int m_own;
    double m_atGrid = 0.0;
    bool m_onTop = false;
};

// Swung pairs (a long note then a short one, two thirds and one third of the beat) put two
// onsets in each beat, the beat's on the long note: seen from either, clear onsets a third
// or two thirds of a beat on, and half-way less than half as many. Its half-beats are no
// place of the music: the harmony anticipated on the short notes changes across them.
bool swung(const BeatShape& shape)
{
    const double shortNote = std::max(shape.later(1.0 / 3.0, 0.05), shape.later(2.0 / 3.0, 0.05));
    return shortNote >= kSwungNote && shape.later(0.5, 1.0 / 24.0) < kSwungHalfWay * shortNote;
}

// Where the bass and chords play the short note of swung pairs, ahead of the beat, its
// onsets can be the stronger. When the grid stands on the strongest onsets, the only others
// nearly as strong come a third of a beat later and little sounds in the rest of the beat,
// the grid is on the short notes: the beat is that third later. Otherwise the phase stays.
double swungPhase(
    const BeatShape& shape, const std::vector<double>& df, const Timeline& timeline, double period, double phase)
{
    if (!shape.onTop() || shape.later(1.0 / 3.0, 0.05) < kSwungPair || shape.restApart(1.0 / 3.0) > kSwungRest)
        return phase;
    return refinePhase(df, timeline, period, phase + period / 3.0);
}

// The phase where the notes on the grid start: the rise of log energy from frame to frame,
// folded onto the period over the whole track, at its peak near the onset function's phase.
// The onset function peaks where the spectrum has changed most, later than the start of a
// note whose attack is not instant. `levels[j]` is the level in hundredths of a dB of the
// `hop` samples from j * hop, at `rate`, `delay` seconds after the input.
double attackPhase(const std::vector<int16_t>& levels, int hop, int rate, double delay, double period, double phase)
{
    const double framing = double(hop) / double(rate);
    const int bins = std::max(16, int(std::lround(2.0 * period / framing)));
    if (levels.size() < 4 * size_t(bins))
        return phase;
    const int loudest = *std::max_element(levels.begin(), levels.end());
    // Frames more than 60 dB below the loudest moment rise out of nothing.
    const int floor = loudest - kAttackRange;
    constexpr double kNatural = 2.302585092994046 / 1000.0; // hundredths of a dB to the energy's natural log
    std::vector<double> h(size_t(bins), 0.0);
    double previous = double(std::max(floor, int(levels[0]))) * kNatural;
    for (size_t j = 1; j < levels.size(); ++j) {
        const double level = double(std::max(floor, int(levels[j]))) * kNatural;
        const double rise = level - previous;
        previous = level;
        if (!(rise > 0.0))
            continue;
        // A rise into frame j is timed at the frame's start: an instant attack lands later in
        // it, a slower one peaks a frame or two on.
        const double t = double(j) * framing - delay;
        double x = t / period;
        x -= std::floor(x);
        h[size_t(std::clamp(int(x * bins), 0, bins - 1))] += rise;
    }
    const int from = int(std::floor((phase - kAttackBefore) / period * bins));
    const int to = int(std::ceil((phase + kAttackAfter) / period * bins));
    double value = 0.0;
    const double bin = histogramPeak(h, (from + to) / 2, (to - from) / 2, &value);
    if (!(value > 0.0))
        return phase;
    double refined = (bin + 0.5) / double(bins) * period;
    // The same beat as the phase given, not one a period away.
    refined += std::round((phase - refined) / period) * period;
    return refined;
}

// The library's adaptive threshold: each value less the mean of its neighbourhood (8 before,
// 7 after), floored at zero.
void adaptiveThreshold(std::vector<double>& data)
{
    const int size = int(data.size());
    std::vector<double> smoothed(data.size());
    for (int i = 0; i < size; ++i) {
        const int first = std::max(0, i - 8);
        const int last = std::min(size - 1, i + 7);
        double sum = 0.0;
        for (int k = first; k <= last; ++k)
            sum += data[size_t(k)];
        smoothed[size_t(i)] = sum / (last - first + 1);
    }
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] -= smoothed[i];
        if (data[i] < 0.0)
            data[i] = 0.0;
    }
}

// The onset autocorrelation of one frame at every lag, each lag's sum in the library's order:
// sixteen lags side by side, a lag to a lane of a few vectors of sums, so that the additions
// overlap instead of waiting on each other (each lane's operations are those of its lag alone).
template<typename V>
inline __attribute__((always_inline)) void frameAutocorrelationOf(const double* x, int n, double* acf)
{
    constexpr int kSideBySide = 16;
    constexpr int kLanes = int(sizeof(V) / sizeof(double));
    constexpr int kSums = kSideBySide / kLanes;
    int lag = 0;
    for (; lag + kSideBySide <= n; lag += kSideBySide) {
        V sums[kSums] = {};
        const int common = n - (lag + kSideBySide - 1);
        for (int i = 0; i < common; ++i) {
            const V xi = V {} + x[i];
            for (int s = 0; s < kSums; ++s)
                sums[s] += xi * loadVector<V>(x + i + lag + s * kLanes);
        }
        double sum[kSideBySide];
        for (int s = 0; s < kSums; ++s)
            storeVector(sum + s * kLanes, sums[s]);
        for (int c = 0; c < kSideBySide; ++c) {
            for (int i = common; i < n - (lag + c); ++i)
                sum[c] += x[i] * x[i + lag + c];
            acf[lag + c] = sum[c] / (n - (lag + c));
        }
    }
    for (; lag < n; ++lag) {
        double sum = 0.0;
        for (int i = 0; i < n - lag; ++i)
            sum += x[i] * x[i + lag];
        acf[lag] = sum / (n - lag);
    }
}

__attribute__((target("avx"))) void frameAutocorrelationWide(const double* x, int n, double* acf)
{
    frameAutocorrelationOf<Quad>(x, n, acf);
}

void frameAutocorrelation(const double* x, int n, double* acf)
{
    if (hasWideVectors())
        frameAutocorrelationWide(x, n, acf);
    else
        frameAutocorrelationOf<Pair>(x, n, acf);
}

} // namespace

void beatPeriods(const std::vector<double>& df, std::vector<double>& periods)
{
    constexpr int kPeriods = 128;
    constexpr int kWindow = 512;
    constexpr int kStep = 128;
    constexpr double kEps = 0.0000008;
    // The Rayleigh weighting over periods for the prior of 120 BPM (its magic number for the
    // onset rate taken in whole frames, as the library does).
    const double rayparam = double(60 * 44100 / 512) / 120.0;
    std::vector<double> wv(kPeriods);
    for (int i = 0; i < kPeriods; ++i)
        wv[size_t(i)] = (double(i) / std::pow(rayparam, 2.)) * std::exp((-1. * std::pow(-double(i), 2.)) / (2. * std::pow(rayparam, 2.)));
    // The comb filter bank's output per window of onsets.
    std::vector<std::vector<double>> rcfmat;
    std::vector<double> frame(kWindow), acf(kWindow);
    const int length = int(df.size());
    for (int origin = 0; origin + kWindow < length; origin += kStep) {
        std::copy_n(df.begin() + origin, kWindow, frame.begin());
        adaptiveThreshold(frame);
        frameAutocorrelation(frame.data(), kWindow, acf.data());
        std::vector<double> rcf(kPeriods, 0.0);
        for (int i = 2; i < kPeriods; ++i)
            for (int a = 1; a <= 4; ++a)
                for (int b = 1 - a; b <= a - 1; ++b)
                    rcf[size_t(i - 1)] += (acf[size_t(a * i + b - 1)] * wv[size_t(i - 1)]) / (2. * a - 1.);
        adaptiveThreshold(rcf);
        double rcfsum = 0.;
        for (double& v : rcf) {
            v += kEps;
            rcfsum += v;
        }
        for (double& v : rcf)
            v /= (rcfsum + kEps);
        rcfmat.push_back(std::move(rcf));
    }

    // Viterbi decoding of the best path of periods through the windows: Gaussians on the
    // transition matrix's diagonal (slow tempo changes), very short and long periods barred.
    const int windows = int(rcfmat.size());
    if (windows < 2)
        return;
    std::vector<std::vector<double>> tmat(kPeriods, std::vector<double>(kPeriods, 0.0));
    const double sigma = 8.;
    for (int i = 20; i < kPeriods - 20; ++i)
        for (int j = 20; j < kPeriods - 20; ++j)
            tmat[size_t(i)][size_t(j)] = std::exp((-1. * std::pow((j - double(i)), 2.)) / (2. * std::pow(sigma, 2.)));
    std::vector<std::vector<double>> delta(size_t(windows), std::vector<double>(kPeriods, 0.0));
    std::vector<std::vector<int>> psi(size_t(windows), std::vector<int>(kPeriods, 0));
    const auto normalise = [&](std::vector<double>& column) {
        double sum = 0.;
        for (double v : column)
            sum += v;
        for (double& v : column)
            v /= (sum + kEps);
    };
    for (int j = 0; j < kPeriods; ++j)
        delta[0][size_t(j)] = wv[size_t(j)] * rcfmat[0][size_t(j)];
    normalise(delta[0]);
    for (int t = 1; t < windows; ++t) {
        const std::vector<double>& before = delta[size_t(t - 1)];
        for (int j = 0; j < kPeriods; ++j) {
            // The first strictly largest product, from zero.
            const std::vector<double>& weights = tmat[size_t(j)];
            double best = 0.;
            int index = 0;
            for (int i = 0; i < kPeriods; ++i) {
                const double v = before[size_t(i)] * weights[size_t(i)];
                if (best < v) {
                    best = v;
                    index = i;
                }
            }
            delta[size_t(t)][size_t(j)] = best * rcfmat[size_t(t)][size_t(j)];
            psi[size_t(t)][size_t(j)] = index;
        }
        normalise(delta[size_t(t)]);
    }
    std::vector<int> best(static_cast<size_t>(windows), 0);
    {
        double largest = 0.;
        int index = 0;
        for (int i = 0; i < kPeriods; ++i)
            if (largest < delta[size_t(windows - 1)][size_t(i)]) {
                largest = delta[size_t(windows - 1)][size_t(i)];
                index = i;
            }
        best[size_t(windows - 1)] = index;
    }
    for (int t = windows - 2; t > 0; --t)
        best[size_t(t)] = psi[size_t(t + 1)][size_t(best[size_t(t + 1)])];
    best[0] = psi[1][size_t(best[1])];
    // Each window's period for its step of onsets, the last one's to the end.
    size_t last = 0;
    for (int t = 0; t < windows; ++t)
        for (int j = 0; j < kStep; ++j) {
            last = size_t(t * kStep + j);
            if (last < periods.size())
                periods[last] = best[size_t(t)];
        }
    for (size_t i = last; i < periods.size(); ++i)
        periods[i] = periods[last];
}

void trackBeats(const std::vector<double>& df, const std::vector<double>& periods, std::vector<double>& beats)
{
    if (df.empty() || periods.empty())
        return;
    constexpr double kAlpha = 0.9;
    constexpr double kTightness = 4.0;
    const int length = int(df.size());
    std::vector<double> cumscore(size_t(length), 0.0);
    std::vector<int> backlink(size_t(length), -1);
    // The weights of the last periods seen: the path comes back to a few values.
    struct Weights
    {
        double period;
        std::vector<double> values;
    };
    std::vector<Weights> known;
    const auto weightsOf = [&known](double period) -> const std::vector<double>& {
        for (const Weights& w : known)
            if (w.period == period || (std::isnan(w.period) && std::isnan(period)))
                return w.values;
        const int low = int(-2 * period);
        const int high = int(std::round(-0.5 * period));
        std::vector<double> values(size_t(std::max(0, high - low + 1)));
        for (size_t j = 0; j < values.size(); ++j) {
            const double mu = period;
            values[j] = std::exp(-0.5 * std::pow(kTightness * std::log((std::round(2 * mu) - double(j)) / mu), 2));
        }
        if (known.size() >= 16)
            known.erase(known.begin());
        known.push_back({period, std::move(values)});
        return known.back().values;
    };
    for (int i = 0; i < length && size_t(i) < periods.size(); ++i) {
        const int low = int(-2 * periods[size_t(i)]);
        const std::vector<double>& weights = weightsOf(periods[size_t(i)]);
        // The largest candidate (none below zero, the first of equals), as the library finds it.
        double best = 0.0;
        int at = 0;
        for (size_t j = 0; j < weights.size(); ++j) {
            const int index = i + low + int(j);
            const double candidate = index >= 0 ? weights[j] * cumscore[size_t(index)] : 0.0;
            if (best < candidate) {
                best = candidate;
                at = int(j);
            }
        }
        cumscore[size_t(i)] = kAlpha * best + (1. - kAlpha) * df[size_t(i)];
        backlink[size_t(i)] = i + low + at;
    }
    // The last beat: the strongest point of the last period.
    const int from = std::max(0, int(length - periods.back()));
    int strongestAt = 0;
    double strongest = 0.0;
    for (int i = from; i < length; ++i)
        if (strongest < cumscore[size_t(i)]) {
            strongest = cumscore[size_t(i)];
            strongestAt = i - from;
        }
    const int startpoint = std::min(int(strongestAt + length - periods.back()), length - 1);
    std::vector<int> found {startpoint};
    while (found.back() >= 0 && backlink[size_t(found.back())] > 0) {
        const int b = found.back();
        if (backlink[size_t(b)] == b)
            break;
        found.push_back(backlink[size_t(b)]);
    }
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        beats.push_back(double(*it));
}

// The spectral flux of a few bands, an octave or two wide each, per onset-function frame:
// each instrument register votes on its own, so loud off-beat chords in one band do not
// outweigh the bass and drums in the others.
class QmBandOnsets
{
public:
    static constexpr size_t kBands = 6;
    void setup(int rate, int frameLength)
    {
        constexpr double kEdges[kBands + 1] = {30, 160, 320, 640, 1280, 2560, 5200};
        const double binHz = double(rate) / double(frameLength);
        for (size_t b = 0; b <= kBands; ++b)
            m_edges[b] = std::clamp(int(std::lround(kEdges[b] / binHz)), 1, frameLength / 2);
    }
    // One frame's bins, as the onset function transformed them (Hann-windowed).
    void push(const double* re, const double* im)
    {
        for (size_t b = 0; b < kBands; ++b) {
            double e = 0.0;
            for (int k = m_edges[b]; k < m_edges[b + 1]; ++k)
                e += re[k] * re[k] + im[k] * im[k];
            m_energy.push_back(float(e));
        }
    }
    // The sum over the bands of each band's rise of log energy from frame to frame, each
    // scaled to a mean of one; from frame `from` on, `count` values.
    std::vector<double> votes(size_t from, size_t count) const
    {
        float loudest = 0.0f;
        for (float e : m_energy)
            loudest = std::max(loudest, e);
        // Bands more than 60 dB below the loudest moment rise out of nothing.
        const double floor = std::max(1e-12, double(loudest) * 1e-6);
        const size_t frames = m_energy.size() / kBands;
        std::vector<double> sum(count, 0.0), band(count);
        for (size_t b = 0; b < kBands; ++b) {
            std::fill(band.begin(), band.end(), 0.0);
            for (size_t k = 0; k < count; ++k) {
                const size_t j = from + k;
                if (j == 0 || j >= frames)
                    continue;
                band[k] = std::max(
                    0.0, std::log(floor + m_energy[j * kBands + b]) - std::log(floor + m_energy[(j - 1) * kBands + b]));
            }
            scaleToMeanOne(band);
            for (size_t k = 0; k < count; ++k)
                sum[k] += band[k];
        }
        return sum;
    }

private:
    std::array<int, kBands + 1> m_edges {};
    std::vector<float> m_energy; // kBands values per frame
};

struct QmBeatTracker::State
{
    int sampleRate = 0; // of the input
    int rate = 0; // of the decimated mono mix the detection runs on
    int channels = 0;
    int step = 0;
    int frameLength = 0;
    int beatsPerBar = 4;
    float minBpm = 60.0f;
    float maxBpm = 240.0f;
    int64_t frames = 0;
    std::unique_ptr<ComplexOnsets> onsets;
    std::unique_ptr<DownBeat> downBeat;
    float downBeatRate = 0.0f;
    size_t downBeatStep = 0;
    std::shared_ptr<SharedMono> mono;
    MonoDecimator barDecimator; // from the shared decimated mix to the bar analysis' rate
    long long blocks = 0;
    bool barsApart = false; // the bars come through processBars
    long long barBlocks = 0;
    FrameQueue<double> onsetFrames;
    FrameQueue<float> decimationFrames;
    std::vector<double> dfValues;
    QmBandOnsets bands;
    // The level of the decimated mix per kAttackHop samples (hundredths of a dB), for the
    // attacks' timing: two bytes for every 5.8 ms, 1.2 MB an hour.
    std::vector<int16_t> attackLevels;
    double attackSum = 0.0;
    int attackCount = 0;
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
    // DownBeat takes its audio as we give it (no decimation of its own): one onset hop of
    // the bar mix per onset value, so the hop is a multiple of the bar decimator's factor.
    state->barDecimator.setup(rate, kBarRate);
    const int stepMultiple = state->barDecimator.factor();
    state->step = std::max(stepMultiple, int(rate * kHopSeconds) / stepMultiple * stepMultiple);
    state->frameLength = state->step * 2;
    m_state = std::move(state);
    const int code = setParameters(beatsPerBar, minBpm, maxBpm);
    if (code != kKitOk) {
        m_state.reset();
        return code;
    }
    try {
        m_state->onsets = std::make_unique<ComplexOnsets>(m_state->frameLength);
        m_state->bands.setup(rate, m_state->frameLength);
        const auto downBeatStep = size_t(m_state->step / m_state->barDecimator.factor());
        m_state->downBeatRate = float(m_state->barDecimator.outputRate());
        m_state->downBeatStep = downBeatStep;
        m_state->downBeat = std::make_unique<DownBeat>(m_state->downBeatRate, 1, downBeatStep);
        m_state->downBeat->setBeatsPerBar(m_state->beatsPerBar);
        m_state->onsetFrames.setup(size_t(m_state->frameLength), size_t(m_state->step), size_t(blockFrames));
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
            mono, count, [&](const double* frame) {
                s.dfValues.push_back(s.onsets->process(frame));
                s.bands.push(s.onsets->real(), s.onsets->imag());
            });
        if (!s.barsApart) {
            pushLevels(s, mono, count);
            pushBars(s, mono, count);
        }
        ++s.blocks;
    } catch (...) {
        return kKitFailed;
    }
    s.frames += frames;
    return kKitOk;
}

void QmBeatTracker::pushLevels(State& s, const float* decimated, int frames)
{
    for (int i = 0; i < frames; ++i) {
        const double v = finiteOrZero(decimated[i]);
        s.attackSum += v * v;
        if (++s.attackCount == kAttackHop) {
            s.attackLevels.push_back(
                int16_t(std::clamp(std::lround(1000.0 * std::log10(s.attackSum + 1e-30)), -30000L, 30000L)));
            s.attackSum = 0.0;
            s.attackCount = 0;
        }
    }
}

void QmBeatTracker::pushBars(State& s, const float* decimated, int frames)
{
    int count = 0;
    const float* bars = s.barDecimator.decimate(decimated, frames, &count);
    s.decimationFrames.push(bars, count, [&](const float* block) { s.downBeat->pushAudioBlock(block); });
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
        int count = 0;
        const float* mono = s.mono->decimated(s.barBlocks, channels, s.channels, frames, &count);
        pushLevels(s, mono, count);
        pushBars(s, mono, count);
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
    // Each stage takes a good part of a second on an hour of music: a stop is seen between.
    if (cancelled())
        return kKitCancelled;
    // The tracker fills a period per onset value (in onset frames) into a list of that size.
    std::vector<double> periods(df.size(), 0.0);
    try {
        beatPeriods(df, periods);
        if (cancelled())
            return kKitCancelled;
        trackBeats(df, periods, dfBeats);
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
    std::vector<double> strength = df;
    scaleToMeanOne(strength);
    std::vector<TrackedBeat> beats;
    beats.reserve(dfBeats.size() * 2);
    for (double b : dfBeats)
        beats.push_back({(b + lagFrames) * secondsPerDf, false});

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
            std::vector<TrackedBeat> halved;
            for (size_t i = 0; i < beats.size(); i += 2)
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

    const double duration = double(s.frames) / double(s.sampleRate);
    const Timeline timeline {secondsPerDf, lagFrames};
    // The steady grid: period and phase that line up the most onset strength over the whole
    // track. The tracker's period and the onset autocorrelation's each propose one; where
    // they differ, the sharper comb wins.
    // Where the pass runs this track alone, independent combs are fitted on helpers.
    const bool helpers = s.barsApart;
    const double trackedPeriod = medianInterval(beats);
    auto otherComb = alongside(helpers, [&]() -> std::optional<Comb> {
        const double otherPeriod = foldedPeriod(autocorrelationPeriod(strength, timeline, s.minBpm, s.maxBpm),
            s.minBpm, s.maxBpm);
        // Octaves stay the tracker's and the folding's to decide: a comb of twice the period
        // is as sharp as the beat's, sharper where the bars are accented.
        const double octaves = otherPeriod > 0.0 ? std::log2(otherPeriod / trackedPeriod) : 0.0;
        if (otherPeriod > 0.0 && std::abs(octaves - std::round(octaves)) > std::log2(1.0 + kSamePeriod))
            return fitComb(strength, timeline, otherPeriod, s.minBpm, s.maxBpm);
        return std::nullopt;
    });
    Comb best = fitComb(strength, timeline, trackedPeriod, s.minBpm, s.maxBpm);
    if (const std::optional<Comb> other = otherComb.get(); other && other->sharpness > best.sharpness * kOtherPeriodMargin)
        best = *other;
    if (!(best.period > 0.0) || !std::isfinite(best.phase))
        return kKitNoResult;
    // A grid a third or a quarter off the beat (dotted or triplet figures taken for the
    // pulse) is as plausible to the tracker as the true one; the beat's comb is the sharper
    // both over the broadband onsets and over the bands voting apart, or nearly so for a
    // faster pulse of three beats to our two.
    {
        constexpr std::array<double, 2> kRatios {2.0 / 3.0, 3.0 / 4.0};
        const auto metreComb = [&](double ratio) {
            return fitComb(strength, timeline, foldedPeriod(best.period * ratio, s.minBpm, s.maxBpm), s.minBpm, s.maxBpm);
        };
        auto second = alongside(helpers, [&] { return metreComb(kRatios[1]); });
        const std::vector<double> bands = s.bands.votes(s.dfValues.size() - df.size(), df.size());
        const double bandSharpness = combAt(bands, timeline, best.period).sharpness;
        const std::array<Comb, 2> combs {metreComb(kRatios[0]), second.get()};
        Comb chosen = best;
        double margin = kOtherMetreMargin;
        for (size_t i = 0; i < kRatios.size(); ++i) {
            const double ratio = kRatios[i];
            const Comb& c = combs[i];
            const double broadGain = c.sharpness / best.sharpness;
            const double bandGain = bandSharpness > 0.0 ? combAt(bands, timeline, c.period).sharpness / bandSharpness : 0.0;
            const bool fasterTriple = ratio < 0.7 && c.period < best.period && broadGain >= kFasterTripleBroad
                && bandGain >= kFasterTripleBands && chosen.period == best.period;
            if (c.period > 0.0 && ((broadGain >= kOtherMetreMargin && bandGain >= margin) || fasterTriple)) {
                chosen = c;
                margin = bandGain;
            }
        }
        best = chosen;
    }
    // The exact phase from the broadband onsets alone: their lag is the calibrated one.
    best.phase = refinePhase(df, timeline, best.period, best.phase);
    const int bpb = std::max(1, s.beatsPerBar);
    if (cancelled())
        return kKitCancelled;
    // With the bars apart the pass runs this track alone: the bar analyses' spectra may take
    // helpers.
    const BarAnalysis bars {*s.downBeat, s.downBeatRate, s.downBeatStep, s.barsApart ? kBarParts : 1};
    // The onsets alone cannot tell a beat from its off-beat where a snare or off-beat chords
    // outweigh the kick and bass; the harmony can: it changes on the beats. Swung music has
    // no off-beat half-way; its short notes may stand where the beat should be instead.
    try {
        const BeatShape shape(df, timeline, best.period, best.phase);
        if (!swung(shape)
            && offBeatChangeRatio(bars, timeline, best.period, best.phase, duration, bpb) > kOffBeatChange)
            best.phase = refinePhase(df, timeline, best.period, best.phase + best.period * 0.5);
        else
            best.phase = swungPhase(shape, df, timeline, best.period, best.phase);
    } catch (...) {
        return kKitFailed;
    }
    // The grid's beats (or the tracked ones) in onset frames, for DownBeat's bar analysis.
    const auto downPhaseOf = [&](const std::vector<double>& seconds) {
        std::vector<double> frames;
        frames.reserve(seconds.size());
        for (double t : seconds)
            frames.push_back(timeline.frame(t));
        const std::vector<int> downbeats = bars.downbeats(frames, s.beatsPerBar);
        std::vector<int> votes(size_t(bpb), 0);
        for (int d : downbeats)
            if (d >= 0 && size_t(d) < seconds.size())
                ++votes[size_t(std::lround((seconds[size_t(d)] - best.phase) / best.period) % bpb + bpb) % size_t(bpb)];
        return long(std::max_element(votes.begin(), votes.end()) - votes.begin());
    };
    if (cancelled())
        return kKitCancelled;

    // The beats given out stand where the notes on them start; the bar analysis and the
    // pulse checks keep the onset function's timing, which they were made on.
    const double attackShift
        = attackPhase(s.attackLevels, kAttackHop, s.rate, s.mono->decimator().delaySeconds(), best.period, best.phase)
        - best.phase;
    if (linear) {
        const long first = long(std::ceil(-best.phase / best.period - 1e-9));
        std::vector<double> grid;
        for (long k = first; best.phase + double(k) * best.period < duration && grid.size() <= 1000000; ++k)
            grid.push_back(best.phase + double(k) * best.period);
        long downPhase = 0;
        try {
            downPhase = downPhaseOf(grid);
        } catch (...) {
            return kKitFailed;
        }
        for (long k = first;; ++k) {
            const double t = best.phase + double(k) * best.period + attackShift;
            if (t >= duration || m_beats.size() > 1000000)
                break;
            if (t < 0.0)
                continue;
            const long inBar = (((k - downPhase) % bpb) + bpb) % bpb;
            m_beats.push_back({float(t), int(inBar) + 1, 0});
        }
        m_tempo = float(60.0 / best.period);
    } else {
        // Where the steady grid took another pulse than the tracker's (a 3:2 or 4:3 vote,
        // the autocorrelation's), the beats are tracked again along the tracker's tempo
        // path scaled to the grid's period: the changes of tempo stay, the pulse is the grid's.
        if (std::abs(trackedPeriod / best.period - 1.0) > kSamePeriod) {
            std::vector<double> path;
            for (double p : periods)
                if (p > 0.0)
                    path.push_back(p);
            if (!path.empty()) {
                std::nth_element(path.begin(), path.begin() + long(path.size() / 2), path.end());
                const double scale = best.period / (path[path.size() / 2] * secondsPerDf);
                for (double& p : periods)
                    p *= scale;
                std::vector<double> again;
                try {
                    trackBeats(df, periods, again);
                } catch (...) {
                    return kKitFailed;
                }
                if (cancelled())
                    return kKitCancelled;
                if (again.size() >= 2) {
                    beats.clear();
                    for (double b : again)
                        beats.push_back({timeline.seconds(b), false});
                }
            }
        }
        // The tracked beats as they come, each moved to the onset peak nearest to it; the
        // steady grid's phase decides which pulse they are on.
        snapToPeaks(df, timeline, beats);
        if (!beats.empty()) {
            const double off = std::remainder(beats[beats.size() / 2].seconds - best.phase, best.period);
            if (std::abs(off) > best.period * 0.25 && beats.size() >= 2) {
                // Tracked on another pulse (the off-beat, or the short notes of swung pairs):
                // each beat moves by the same share of the gap beside it, so that the
                // tracked changes of tempo stay.
                const double share = -off / best.period;
                std::vector<TrackedBeat> shifted;
                for (size_t i = 0; i + 1 < beats.size(); ++i) {
                    const double gap = beats[i + 1].seconds - beats[i].seconds;
                    shifted.push_back({(share > 0.0 ? beats[i].seconds : beats[i + 1].seconds) + share * gap, false});
                }
                beats.swap(shifted);
            }
        }
        // Where the tracker lost the beat (a quiet stretch), the gap is filled at the grid's
        // period: a tracked grid never thins out below the tempo range.
        {
            std::vector<TrackedBeat> filled;
            filled.reserve(beats.size());
            for (size_t i = 0; i < beats.size(); ++i) {
                if (i > 0) {
                    const double gap = beats[i].seconds - beats[i - 1].seconds;
                    const long missing = gap > 1.5 * best.period ? std::lround(gap / best.period) - 1 : 0;
                    for (long k = 1; k <= missing && filled.size() <= 1000000; ++k)
                        filled.push_back({beats[i - 1].seconds + gap * double(k) / double(missing + 1), false});
                }
                filled.push_back(beats[i]);
            }
            beats.swap(filled);
        }
        std::vector<double> tracked;
        for (const TrackedBeat& beat : beats)
            if (beat.seconds >= 0.0 && beat.seconds < duration)
                tracked.push_back(beat.seconds);
        long downPhase = 0;
        try {
            downPhase = downPhaseOf(tracked);
        } catch (...) {
            return kKitFailed;
        }
        // The tracked beats move as one, so that they stand on the notes' starts as the
        // steady grid does: by the attacks' phase less their own typical place on the grid.
        std::vector<double> places;
        places.reserve(beats.size());
        for (const TrackedBeat& beat : beats)
            places.push_back(std::remainder(beat.seconds - best.phase, best.period));
        double shift = attackShift;
        if (!places.empty()) {
            std::nth_element(places.begin(), places.begin() + long(places.size() / 2), places.end());
            shift -= places[places.size() / 2];
        }
        for (const TrackedBeat& beat : beats) {
            const double t = beat.seconds + shift;
            if (beat.seconds < 0.0 || beat.seconds >= duration || t < 0.0 || t >= duration)
                continue;
            const long k = std::lround((beat.seconds - best.phase) / best.period);
            const long inBar = (((k - downPhase) % bpb) + bpb) % bpb;
            m_beats.push_back({float(t), int(inBar) + 1, 0});
        }
        // The tempo most of the track keeps: a stretch the tracker lost or doubled does not
        // move it, as it moves the mean.
        if (m_beats.size() >= 2) {
            std::vector<TrackedBeat> given;
            given.reserve(m_beats.size());
            for (const Beat& b : m_beats)
                given.push_back({double(b.seconds), false});
            m_tempo = float(60.0 / medianInterval(given));
        }
    }
    if (m_beats.size() < 2 || !std::isfinite(m_tempo) || !(m_tempo > 0.0f)) {
        m_beats.clear();
        m_tempo = 0.0f;
        return kKitNoResult;
    }
    return kKitOk;
}

} // namespace quvara::analysis
