#include "platform/analysis/NoteSalience.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace quvara::analysis {

NonNegativeLeastSquares::NonNegativeLeastSquares(std::vector<double> gram)
    : m_n(int(std::lround(std::sqrt(double(gram.size())))))
    , m_gram(std::move(gram))
    , m_passive(size_t(m_n), 0)
    , m_excluded(size_t(m_n), 0)
    , m_z(size_t(m_n))
    , m_w(size_t(m_n))
    , m_chol(size_t(m_n) * size_t(m_n))
    , m_rhs(size_t(m_n))
{
    m_set.reserve(size_t(m_n));
    m_columns.resize(size_t(m_n));
    for (int c = 0; c < m_n; ++c)
        for (int r = 0; r < m_n; ++r)
            if (const double g = m_gram[size_t(r) * size_t(m_n) + size_t(c)]; g != 0.0)
                m_columns[size_t(c)].emplace_back(r, g);
}

bool NonNegativeLeastSquares::solvePassive(const double* aty)
{
    const size_t n = size_t(m_n), p = m_set.size();
    // The Cholesky factor L of the passive block, row by row in the set's order. A row
    // depends only on the columns before it, so rows kept from the last solve stay right.
    for (size_t r = m_factored; r < p; ++r) {
        const double* gramRow = m_gram.data() + size_t(m_set[r]) * n;
        double* row = m_chol.data() + r * n;
        for (size_t c = 0; c <= r; ++c) {
            const double* other = m_chol.data() + c * n;
            double sum = gramRow[m_set[c]];
            for (size_t k = 0; k < c; ++k)
                sum -= row[k] * other[k];
            if (c < r) {
                row[c] = sum / other[c];
            } else {
                if (!(sum > 0.0))
                    return false;
                row[c] = std::sqrt(sum);
            }
        }
        m_factored = r + 1;
    }
    // L L' z = A'y over the set.
    for (size_t r = 0; r < p; ++r) {
        const double* row = m_chol.data() + r * n;
        double sum = aty[m_set[r]];
        for (size_t k = 0; k < r; ++k)
            sum -= row[k] * m_rhs[k];
        m_rhs[r] = sum / row[r];
    }
    for (size_t r = p; r-- > 0;) {
        double sum = m_rhs[r];
        for (size_t k = r + 1; k < p; ++k)
            sum -= m_chol[k * n + r] * m_rhs[k];
        m_rhs[r] = sum / m_chol[r * n + r];
    }
    for (size_t r = 0; r < p; ++r)
        m_z[size_t(m_set[r])] = m_rhs[r];
    return true;
}

void NonNegativeLeastSquares::leave(const std::function<bool(int)>& drop)
{
    size_t kept = 0;
    for (size_t r = 0; r < m_set.size(); ++r) {
        const int i = m_set[r];
        if (drop(i)) {
            m_passive[size_t(i)] = 0;
            m_factored = std::min(m_factored, kept);
        } else {
            m_set[kept++] = i;
        }
    }
    m_set.resize(kept);
}

void NonNegativeLeastSquares::solve(const double* aty, double* x, int columns)
{
    const size_t n = size_t(m_n);
    std::fill(x, x + n, 0.0);
    std::fill(m_passive.begin(), m_passive.end(), 0);
    std::fill(m_excluded.begin(), m_excluded.end(), 0);
    m_set.clear();
    m_factored = 0;
    double largest = 0.0;
    for (size_t i = 0; i < n; ++i)
        largest = std::max(largest, std::fabs(aty[i]));
    if (!(largest > 0.0) || !std::isfinite(largest))
        return;
    // A gradient this small against the right-hand side's is rounding.
    const double tolerance = 1e-11 * largest;
    std::copy(aty, aty + n, m_w.begin());
    for (int outer = 0; outer < 3 * m_n; ++outer) {
        int entering = -1;
        double steepest = tolerance;
        for (size_t i = 0; i < n; ++i)
            if (!m_passive[i] && !m_excluded[i] && m_w[i] > steepest) {
                steepest = m_w[i];
                entering = int(i);
            }
        if (entering < 0 || int(m_set.size()) >= columns)
            break;
        m_passive[size_t(entering)] = 1;
        m_set.push_back(entering);
        for (int inner = 0; inner <= m_n && !m_set.empty(); ++inner) {
            if (!solvePassive(aty)) {
                // The newest column depends on the others (to rounding): leave it out, for good.
                leave([&](int i) { return i == entering; });
                m_excluded[size_t(entering)] = 1;
                break;
            }
            double step = 1.0;
            int leaving = -1;
            for (int i : m_set)
                if (m_z[size_t(i)] <= 0.0) {
                    const double t = x[i] / (x[i] - m_z[size_t(i)]);
                    if (t < step) {
                        step = t;
                        leaving = i;
                    }
                }
            if (leaving < 0) {
                for (int i : m_set)
                    x[i] = m_z[size_t(i)];
                break;
            }
            // Move towards z until the first passive value reaches 0, and drop what did.
            for (int i : m_set)
                x[i] += step * (m_z[size_t(i)] - x[i]);
            x[leaving] = 0.0;
            leave([&](int i) {
                if (x[i] > 0.0)
                    return false;
                x[i] = 0.0;
                return true;
            });
        }
        // The gradient A'y - A'A x, over the Gram matrix's entries other than 0.
        std::copy(aty, aty + n, m_w.begin());
        for (int c : m_set)
            for (const auto& [r, g] : m_columns[size_t(c)])
                m_w[size_t(r)] -= g * x[c];
    }
}

namespace {
constexpr int kNotes = NoteSalience::kHighestNote - NoteSalience::kLowestNote + 1;
constexpr int kSteps = kNotes * NoteSalience::kStepsPerSemitone;
// Each note is heard as its first eight partials, each at this share of the one below.
constexpr int kPartials = 8;
constexpr double kPartialDecay = 0.7;
// A frame seldom holds more notes than this. The solver takes them in the order they explain
// the frame best; what it would add after them only fits the drums' and the noise's share.
constexpr int kNotesAtOnce = 16;

// The scale's step j lies at this note (MIDI number, in semitones).
double stepNote(int step)
{
    return NoteSalience::kLowestNote + double(step) / NoteSalience::kStepsPerSemitone;
}

// A triangle a step wide on either side of its centre, on the scale of semitones.
double triangle(double distance)
{
    return std::max(0.0, 1.0 - std::fabs(distance) * NoteSalience::kStepsPerSemitone);
}

int frameSizeFor(double rate)
{
    // Frames of at least 0.6 s: the lowest notes lie about 2 Hz apart.
    int size = 1024;
    while (size < 0.6 * rate)
        size *= 2;
    return size;
}
} // namespace

NoteSalience::NoteSalience(double rate)
    : m_rate(rate)
    , m_frameSize(frameSizeFor(rate))
    , m_window(size_t(m_frameSize))
    , m_transform(std::make_unique<RealTransform>(m_frameSize))
{
    for (int i = 0; i < m_frameSize; ++i)
        m_window[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (m_frameSize - 1));
    // Each step's band over the spectrum's bins: those within a step of its centre.
    const int bins = m_frameSize / 2 + 1;
    std::vector<double> binNotes(size_t(bins), -1e9);
    for (int bin = 1; bin < bins; ++bin)
        binNotes[size_t(bin)] = 69.0 + 12.0 * std::log2(bin * m_rate / m_frameSize / 440.0);
    m_bands.resize(kSteps);
    int highestBin = 0;
    for (int step = 0; step < kSteps; ++step) {
        Band& band = m_bands[size_t(step)];
        const double centre = stepNote(step), reach = 1.0 / kStepsPerSemitone;
        const auto first = std::upper_bound(binNotes.begin(), binNotes.end(), centre - reach);
        const auto last = std::lower_bound(first, binNotes.end(), centre + reach);
        band.firstBin = int(first - binNotes.begin());
        for (auto it = first; it != last; ++it)
            band.weights.push_back(triangle(*it - centre));
        if (last != first)
            highestBin = std::max(highestBin, int(last - binNotes.begin()) - 1);
    }
    m_magnitude.assign(size_t(highestBin + 1), 0.0);
    m_scale.assign(kSteps, 0.0);
    // The notes' partials on the scale, and the Gram matrix of those columns.
    m_partials.resize(kNotes);
    std::vector<double> columns(size_t(kNotes) * kSteps, 0.0);
    for (int note = 0; note < kNotes; ++note) {
        double level = 1.0;
        for (int partial = 1; partial <= kPartials; ++partial, level *= kPartialDecay) {
            const double at = kLowestNote + note + 12.0 * std::log2(double(partial));
            const int nearest = int(std::lround((at - kLowestNote) * kStepsPerSemitone));
            for (int step = std::max(0, nearest - 1); step <= std::min(kSteps - 1, nearest + 1); ++step)
                columns[size_t(note) * kSteps + size_t(step)] += level * triangle(stepNote(step) - at);
        }
        for (int step = 0; step < kSteps; ++step)
            if (const double w = columns[size_t(note) * kSteps + size_t(step)]; w > 0.0)
                m_partials[size_t(note)].emplace_back(step, w);
    }
    std::vector<double> gram(size_t(kNotes) * kNotes, 0.0);
    for (int a = 0; a < kNotes; ++a)
        for (int b = 0; b < kNotes; ++b) {
            double sum = 0.0;
            for (int step = 0; step < kSteps; ++step)
                sum += columns[size_t(a) * kSteps + size_t(step)] * columns[size_t(b) * kSteps + size_t(step)];
            gram[size_t(a) * kNotes + size_t(b)] = sum;
        }
    m_solver = std::make_unique<NonNegativeLeastSquares>(std::move(gram));
    m_aty.assign(kNotes, 0.0);
    m_notes.assign(kNotes, 0.0);
    m_framer.setup(size_t(m_frameSize), size_t(m_frameSize / 2), 8192);
}

NoteSalience::~NoteSalience() = default;

void NoteSalience::push(const float* samples, int count)
{
    m_framer.push(samples, count, [this](const double* f) { frame(f); });
}

void NoteSalience::frame(const double* samples)
{
    double* in = m_transform->input();
    for (int i = 0; i < m_frameSize; ++i)
        in[i] = samples[i] * m_window[size_t(i)];
    m_transform->forwardMagnitudes(m_magnitude.data(), int(m_magnitude.size()));
    for (int step = 0; step < kSteps; ++step) {
        const Band& band = m_bands[size_t(step)];
        double sum = 0.0;
        for (size_t k = 0; k < band.weights.size(); ++k)
            sum += band.weights[k] * m_magnitude[size_t(band.firstBin) + k];
        m_scale[size_t(step)] = sum;
    }
    for (int note = 0; note < kNotes; ++note) {
        double sum = 0.0;
        for (const auto& [step, w] : m_partials[size_t(note)])
            sum += w * m_scale[size_t(step)];
        m_aty[size_t(note)] = sum;
    }
    m_solver->solve(m_aty.data(), m_notes.data(), kNotesAtOnce);
    std::array<double, 12> classes {};
    for (int note = 0; note < kNotes; ++note)
        classes[size_t((kLowestNote + note) % 12)] += m_notes[size_t(note)];
    addStandingOut(m_salient, classes);
}

} // namespace quvara::analysis
