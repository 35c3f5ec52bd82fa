#pragma once

// The notes a mono signal holds, frame by frame, as the twelve pitch classes: its magnitude
// spectrum on a scale of thirds of a semitone (C1 to C7) is taken apart into notes, each a
// fundamental with its partials, by non-negative least squares. A chromagram hears a note's
// third partial as a note a fifth above it, so a key's dominant, filled in by the tonic
// key's partials, can pass for the key; here the partials go back to the notes they belong
// to.

#include "platform/analysis/MonoMix.h"
#include "platform/analysis/RealTransform.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace quvara::analysis {

// A frame's pitch classes count for the key only as far as they stand above this share of
// the frame's mean level: the spread of every note's partials, the drums and the reverb lie
// under all twelve alike.
inline constexpr double kBackground = 0.8;

// Adds to `salient` what of a frame's twelve pitch-class levels stands above kBackground
// times their mean.
inline void addStandingOut(std::array<double, 12>& salient, const std::array<double, 12>& levels)
{
    double mean = 0.0;
    for (double v : levels)
        mean += v / 12.0;
    for (std::size_t k = 0; k < 12; ++k)
        salient[k] += std::max(0.0, levels[k] - kBackground * mean);
}

// min |A x - y| over x >= 0, given A'A (n x n, row by row) and A'y: Lawson and Hanson's
// active set method, on the normal equations. The answer is the only one where A has
// independent columns. Every buffer is the solver's own, sized once.
class NonNegativeLeastSquares
{
public:
    explicit NonNegativeLeastSquares(std::vector<double> gram);
    // x gets n values. At most `columns` of them are other than 0: the solver stops
    // once that many columns have come into its set.
    void solve(const double* aty, double* x, int columns);

private:
    // z over the passive set (the rest 0) from the passive rows and columns of the Gram
    // matrix; false when they are not positive definite.
    bool solvePassive(const double* aty);
    // Takes the columns `drop` names out of the passive set.
    void leave(const std::function<bool(int)>& drop);
    int m_n = 0;
    std::vector<double> m_gram;
    // Each column's entries other than 0, (row, value): the notes' columns overlap few others.
    std::vector<std::vector<std::pair<int, double>>> m_columns;
    std::vector<char> m_passive, m_excluded;
    std::vector<int> m_set;
    std::vector<double> m_z, m_w, m_chol, m_rhs;
    // Rows of m_chol that hold the factor of the set's first columns.
    size_t m_factored = 0;
};

class NoteSalience
{
public:
    // The notes' range (MIDI numbers) and the scale's steps per semitone.
    static constexpr int kLowestNote = 24, kHighestNote = 96, kStepsPerSemitone = 3;
    // rate: the signal's rate, at least 4,500 Hz so that the highest note's band is in it.
    explicit NoteSalience(double rate);
    ~NoteSalience();
    NoteSalience(const NoteSalience&) = delete;
    NoteSalience& operator=(const NoteSalience&) = delete;

    void push(const float* samples, int count);
    // Per pitch class, from C, over all frames so far: what of each frame's notes stood
    // out of that frame (addStandingOut).
    const std::array<double, 12>& salient() const { return m_salient; }

private:
    void frame(const double* samples);
    struct Band
    {
        int firstBin = 0;
        std::vector<double> weights;
    };
    double m_rate = 0.0;
    int m_frameSize = 0;
    std::vector<double> m_window;
    std::unique_ptr<RealTransform> m_transform;
    std::vector<double> m_magnitude;
    // The spectrum's bands, a third of a semitone apart, each a triangle over the bins.
    std::vector<Band> m_bands;
    std::vector<double> m_scale;
    // Each note's partials on the scale: (step, weight) pairs.
    std::vector<std::vector<std::pair<int, double>>> m_partials;
    std::unique_ptr<NonNegativeLeastSquares> m_solver;
    std::vector<double> m_aty, m_notes;
    FrameQueue<double> m_framer;
    std::array<double, 12> m_salient {};
};

} // namespace quvara::analysis
