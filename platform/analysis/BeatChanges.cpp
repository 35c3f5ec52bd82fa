#include "platform/analysis/BeatChanges.h"

#include "platform/analysis/MonoMix.h"
#include "platform/analysis/RealTransform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <dsp/tempotracking/DownBeat.h>
#include <maths/MathUtilities.h>
#include <optional>
#include <stdexcept>
#include <thread>

namespace quvara::analysis {

namespace {
// The fewest beats worth a stretch of their own.
constexpr std::size_t kBeatsPerPart = 64;

// The stretches a list of beats is cut into.
std::size_t stretches(int parts, const std::vector<double>& beats)
{
    const std::size_t segments = beats.empty() ? 0 : beats.size() - 1;
    return std::min<std::size_t>(std::size_t(std::max(1, parts)), segments / kBeatsPerPart);
}

using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));

// The adaptive threshold of bins `from` to `to` (excluded), whose neighbourhoods (bins i - 8 to
// i + 7) all lie in the magnitudes: a vector of bins at a time, each lane adding its
// neighbours in the order one bin alone adds them (the same bits). Returns the first bin left.
template<typename V>
inline __attribute__((always_inline)) std::size_t thresholdedOf(
    const double* magnitude, std::size_t from, std::size_t to, double* spectrum)
{
    constexpr std::size_t kLanes = sizeof(V) / sizeof(double);
    std::size_t i = from;
    for (; i + kLanes <= to; i += kLanes) {
        V sum = V {};
        for (std::size_t k = 0; k < 16; ++k)
            sum += loadVector<V>(magnitude + i - 8 + k);
        const V value = loadVector<V>(magnitude + i) - sum / 16.0;
        storeVector(spectrum + i, value < 0.0 ? V {} : value);
    }
    return i;
}

__attribute__((target("avx"))) std::size_t thresholdedWide(
    const double* magnitude, std::size_t from, std::size_t to, double* spectrum)
{
    return thresholdedOf<Quad>(magnitude, from, to, spectrum);
}

std::size_t thresholded(const double* magnitude, std::size_t from, std::size_t to, double* spectrum)
{
    return hasWideVectors() ? thresholdedWide(magnitude, from, to, spectrum)
                            : thresholdedOf<Pair>(magnitude, from, to, spectrum);
}

// DownBeat's beat spectra and the Jensen-Shannon divergence between neighbours, worked as it
// works them (the same window, transform, magnitudes, adaptive threshold and divergence), but
// only over the low bins the divergence reads (a quarter of the spectrum, 512 bins at most)
// and with each beat length's window made once.
class BeatSpectra
{
public:
    BeatSpectra(float rate, std::size_t step)
        : m_step(step)
        , m_size(std::size_t(MathUtilities::nextPowerOfTwo(int(rate * 1.3))))
        , m_fft(int(m_size))
    {
        const std::size_t half = m_size / 2;
        m_used = std::min<std::size_t>(512, half / 4);
        // The threshold of bin i averages bins i - 8 to i + 7.
        m_magnitude.resize(std::min(half, m_used + 7));
        m_spectrum.resize(m_used);
        m_last.resize(m_used);
        m_terms.resize(m_used);
        m_lastTerms.resize(m_used);
        m_half = half;
    }

    std::vector<double> changes(const float* audio, std::size_t length, const std::vector<double>& beats)
    {
        std::vector<double> out;
        if (length == 0)
            return out;
        for (std::size_t i = 0; i + 1 < beats.size(); ++i) {
            const auto start = std::size_t(beats[i] * double(m_step));
            auto end = std::size_t(beats[i + 1] * double(m_step));
            end = std::max(start, std::min(end, length - 1));
            spectrum(audio + start, end - start);
            if (i > 0)
                out.push_back(divergence(i > 1));
            std::swap(m_last, m_spectrum);
            std::swap(m_lastTerms, m_terms);
        }
        return out;
    }

private:
    // The library's constants: its divergence's offset, and its 2π, whose literal is off in
    // the sixteenth digit (the windows are the same to the bit).
    static constexpr double kEps = 2.2204e-016;
    static constexpr double kTwoPi = 2.0 * 3.14159265358979232846;

    const std::vector<double>& window(std::size_t length)
    {
        for (const auto& w : m_windows)
            if (w.first == length && !w.second.empty())
                return w.second;
        auto& slot = m_windows[m_nextWindow];
        m_nextWindow = (m_nextWindow + 1) % m_windows.size();
        slot.first = length;
        slot.second.resize(std::min(length, m_size));
        for (std::size_t j = 0; j < slot.second.size(); ++j)
            slot.second[j] = 0.5 * (1.0 - std::cos(kTwoPi * (double(j) / double(length))));
        return slot.second;
    }

    void spectrum(const float* beat, std::size_t length)
    {
        const std::vector<double>& w = window(length);
        const std::size_t n = w.size();
        // The frame is made in the transform's input, which the transform leaves as it is:
        // only the values an earlier, longer frame left past this one's end are zeroed.
        double* frame = m_fft.input();
        for (std::size_t j = 0; j < n; ++j)
            frame[j] = beat[j] * w[j];
        std::fill(frame + n, frame + std::max(n, m_written), 0.0);
        m_written = n;
        // The magnitudes of the bins the threshold reads, straight from the transform.
        m_fft.forwardMagnitudes(m_magnitude.data(), int(m_magnitude.size()));
        const int last = int(m_half) - 1;
        const auto threshold = [&](std::size_t i) {
            const int first = std::max(0, int(i) - 8);
            const int end = std::min(last, int(i) + 7);
            double sum = 0.0;
            for (int k = first; k <= end; ++k)
                sum += m_magnitude[std::size_t(k)];
            const double value = m_magnitude[i] - sum / double(end - first + 1);
            m_spectrum[i] = value < 0.0 ? 0.0 : value;
        };
        // The bins whose whole neighbourhood is in the magnitudes in vectors, the rest alone.
        const std::size_t from = std::min<std::size_t>(8, m_used);
        const std::size_t room = std::min(m_magnitude.size(), m_half);
        const std::size_t to = std::max(from, std::min(m_used, room > 7 ? room - 7 : 0));
        for (std::size_t i = 0; i < from; ++i)
            threshold(i);
        for (std::size_t i = thresholded(m_magnitude.data(), from, to, m_spectrum.data()); i < m_used; ++i)
            threshold(i);
    }

    // With `lastTerms`, the last spectrum's own terms are those its divergence from the one
    // before left (the same values: the same spectrum, sum and operations), a third of the
    // logarithms. The bins the threshold left at zero share their values too (a spectrum's
    // term, and the mean's where both spectra are zero): each is worked once.
    double divergence(bool lastTerms)
    {
        double sumNew = 0.0, sumOld = 0.0;
        for (std::size_t i = 0; i < m_used; ++i) {
            sumNew += m_spectrum[i] + kEps;
            sumOld += m_last[i] + kEps;
        }
        double sd = 0.0;
        std::optional<double> zeroTerm, zeroMean;
        for (std::size_t i = 0; i < m_used; ++i) {
            double a = (m_last[i] + kEps) / sumOld, b = (m_spectrum[i] + kEps) / sumNew;
            if (b == 0.0)
                b = 1.0;
            if (a == 0.0)
                a = 1.0;
            const double m = 0.5 * a + 0.5 * b;
            const auto once = [](std::optional<double>& kept, bool shared, auto make) {
                if (!shared)
                    return make();
                if (!kept)
                    kept = make();
                return *kept;
            };
            const double termM = once(zeroMean, m_last[i] == 0.0 && m_spectrum[i] == 0.0, [m] { return -m * std::log(m); });
            const double termA = lastTerms ? m_lastTerms[i] : 0.5 * (a * std::log(a));
            m_terms[i] = once(zeroTerm, m_spectrum[i] == 0.0, [b] { return 0.5 * (b * std::log(b)); });
            sd = sd + termM + termA + m_terms[i];
        }
        return sd;
    }

    std::size_t m_step;
    std::size_t m_size;
    std::size_t m_half = 0;
    std::size_t m_used = 0;
    RealTransform m_fft;
    // The transform input's values from 0 that may not be zero (all of them before the first).
    std::size_t m_written = m_size;
    std::vector<double> m_magnitude, m_spectrum, m_last;
    // Each spectrum's 0.5 b log b terms, as its divergence from the one before made them.
    std::vector<double> m_terms, m_lastTerms;
    // A steady grid's beats take two lengths in turn.
    std::array<std::pair<std::size_t, std::vector<double>>, 4> m_windows;
    std::size_t m_nextWindow = 0;
};

} // namespace

std::vector<double> beatChanges(DownBeat& whole, float rate, std::size_t step, int parts, const std::vector<double>& beats)
{
    std::size_t length = 0;
    const float* audio = whole.getBufferedAudio(length);
    const std::size_t segments = beats.empty() ? 0 : beats.size() - 1;
    const std::size_t count = stretches(parts, beats);
    if (count <= 1)
        return BeatSpectra(rate, step).changes(audio, length, beats);
    std::vector<std::vector<double>> found(count);
    enum : char { Done, Threw, OtherCount };
    std::vector<char> outcome(count, Done);
    const auto run = [&](std::size_t part) {
        try {
            const std::size_t from = segments * part / count;
            const std::size_t to = segments * (part + 1) / count;
            // From the beat before the stretch: the change across its first beat.
            const std::size_t start = part == 0 ? 0 : from - 1;
            const std::vector<double> stretch(beats.begin() + long(start), beats.begin() + long(to) + 1);
            found[part] = BeatSpectra(rate, step).changes(audio, length, stretch);
            // One value per beat but the first and the last, else the stretches do not join.
            outcome[part] = found[part].size() + 2 == stretch.size() ? Done : OtherCount;
        } catch (...) {
            outcome[part] = Threw;
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (std::size_t part = 1; part < count; ++part)
            helpers.emplace_back(run, part);
    } catch (...) {
        // No more threads to be had: the rest here.
        for (std::size_t part = helpers.size() + 1; part < count; ++part)
            run(part);
    }
    run(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (std::find(outcome.begin(), outcome.end(), Threw) != outcome.end())
        throw std::runtime_error("beat spectral differences");
    if (std::find(outcome.begin(), outcome.end(), OtherCount) != outcome.end())
        return BeatSpectra(rate, step).changes(audio, length, beats);
    std::vector<double> all;
    for (const auto& part : found)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<int> downbeatsOf(
    DownBeat& whole, float rate, std::size_t step, int parts, const std::vector<double>& beats, int beatsPerBar)
{
    whole.setBeatsPerBar(beatsPerBar);
    std::vector<int> downbeats;
    // As DownBeat decides: value i is the change across beat i + 1, averaged per place.
    const std::vector<double> changes = beatChanges(whole, rate, step, parts, beats);
    const int places = beatsPerBar > 0 ? beatsPerBar : 4;
    std::vector<double> candidates(std::size_t(places), 0.0);
    for (int place = 0; place < places; ++place) {
        int count = 0;
        for (int i = place - 1; i < int(changes.size()); i += places) {
            if (i < 0)
                continue;
            candidates[std::size_t(place)] += changes[std::size_t(i)] / places;
            ++count;
        }
        if (count > 0)
            candidates[std::size_t(place)] /= count;
    }
    for (int i = MathUtilities::getMax(candidates); i < int(beats.size()); i += places)
        downbeats.push_back(i);
    return downbeats;
}

} // namespace quvara::analysis
