#include "audio/deck/BeatGrid.h"

#include <algorithm>
#include <cmath>

namespace dj::audio::beatgrid {

double acceptedSnapSize(double beats)
{
    if (!(beats > 0.0))
        return 0.0;
    if (beats >= 1.0)
        return 1.0;
    double best = 1.0;
    for (double size : kSnapSizes)
        if (size > 0.0 && std::abs(size - beats) < std::abs(best - beats))
            best = size;
    return best;
}

double nearestAutoLoopSize(double beats)
{
    size_t i = 0;
    while (i + 1 < kAutoLoopSizes.size()
        && std::abs(kAutoLoopSizes[i + 1] - beats) <= std::abs(kAutoLoopSizes[i] - beats))
        ++i;
    return kAutoLoopSizes[i];
}

int autoLoopSizeIndex(double beats)
{
    for (size_t i = 0; i < kAutoLoopSizes.size(); ++i)
        if (kAutoLoopSizes[i] == beats)
            return int(i);
    return -1;
}

double beatOffset(double pos, const QList<BeatInfo>& beats, double L, double tol)
{
    if (beats.isEmpty() || !(L > 0.0))
        return 0.0;
    const double b0 = beats.first().position;
    const double bl = beats.last().position;
    if (pos < b0)
        return std::fmod(pos - b0, L) / L + 1.0;
    if (pos > bl)
        return std::fmod(pos - bl, L) / L;
    for (qsizetype i = 1; i < beats.size(); ++i) {
        if (pos < beats[i].position - tol) {
            const double span = beats[i].position - beats[i - 1].position;
            return span > 0.0 ? std::fmod(pos - beats[i - 1].position, span) / span : 0.0;
        }
    }
    return 0.0;
}

double lengthToBeats(double pos, const QList<BeatInfo>& beats, double L, double tol, double& n, double phase)
{
    const double start = pos;
    const double given = n;
    if (beats.isEmpty())
        return n * L;
    const qsizetype count = beats.size();
    const qsizetype last = count - 1;
    const double b0 = beats.first().position;
    const double bl = beats.last().position;
    auto between = [&](qsizetype i, double m, double f) {
        const auto k = qsizetype(i + qsizetype(m));
        return beats[k].position + (f + phase) * (beats[k + 1].position - beats[k].position) - start;
    };
    if (n > 0.0) {
        if (pos < b0) {
            n -= L > 0.0 ? std::ceil((b0 - pos) / L) : 0.0;
            if (n < 0.0)
                return given * L;
            pos = b0;
        }
        qsizetype i = last;
        for (qsizetype j = 1; j < count; ++j) {
            if (pos < beats[j].position - tol) {
                i = j - 1;
                break;
            }
        }
        if (pos > bl - tol)
            return pos + n * L - start;
        const double m = std::floor(n);
        if (n <= double(count - 2 - i))
            return between(i, m, n - m);
        return bl + (n + phase - double(last - i)) * L - start;
    }
    if (pos > bl) {
        n += L > 0.0 ? std::ceil((pos - bl) / L) : 0.0;
        if (n > 0.0)
            return given * L;
        pos = bl;
    }
    // The beat at or just before the position (within the tolerance), as the forward
    // search takes it: from exactly on a beat, one beat back is the beat before it.
    qsizetype i = 0;
    for (qsizetype j = count - 2; j >= 1; --j) {
        if (beats[j].position - tol <= pos) {
            i = j;
            break;
        }
    }
    if (pos < b0 + tol)
        return pos + n * L - start;
    const double m = std::floor(n);
    if (-n <= double(i) && i + qsizetype(m) + 1 < count)
        return between(i, m, n - m);
    return b0 + (n + phase + double(i)) * L - start;
}

QList<BeatInfo> rebuild(const QList<BeatInfo>& beats, int& downbeat, double bpm, double step, double factor, bool steady)
{
    QList<BeatInfo> out;
    const qsizetype count = beats.size();
    const int d = downbeat;
    auto shifted = [step](BeatInfo b, double tempoFactor) {
        b.position += step;
        b.bpm *= tempoFactor;
        return b;
    };
    if (factor == 0.5) {
        out.reserve(count / 2 + 1);
        int prepended = 0;
        for (qsizetype j = qsizetype(d) - 2; j >= 0; j -= 2) {
            if (j < count) {
                out.prepend(shifted(beats[j], 0.5));
                ++prepended;
            }
        }
        for (qsizetype j = d; j < count; j += 2)
            if (j >= 0)
                out.append(shifted(beats[j], 0.5));
        downbeat = prepended;
        return out;
    }
    if (factor == 2.0) {
        out.reserve(count * 2);
        for (qsizetype j = 0; j < count; ++j) {
            out.append(shifted(beats[j], 2.0));
            if (j + 1 < count) {
                BeatInfo mid = shifted(beats[j], 2.0);
                mid.position = (beats[j].position + beats[j + 1].position) / 2.0 + step;
                out.append(mid);
            }
        }
        downbeat = 2 * d;
        return out;
    }
    // A steady rebuild needs a sane tempo and finite end points; anything else only shifts.
    constexpr double kMaxSteadyBpm = 1000.0;
    const bool sane = count > 0 && bpm > 0.0 && bpm <= kMaxSteadyBpm && std::isfinite(beats.first().position)
        && std::isfinite(beats.last().position) && beats.first().position <= beats.last().position;
    if (!steady || !sane) {
        out.reserve(count);
        for (const BeatInfo& b : beats)
            out.append(shifted(b, 1.0));
        return out;
    }
    const double L = 60.0 / bpm;
    const double b0 = beats.first().position;
    const double bl = beats.last().position;
    double q = 0.0;
    if (d >= 0 && d < count)
        q = beats[d].position;
    else if (d < 0)
        q = b0 + d * L;
    else
        q = bl + double(d - count + 1) * L;
    if (!std::isfinite(q))
        return rebuild(beats, downbeat, bpm, step, factor, false);
    // Grid points are computed from the anchor, never accumulated, so a long grid does not
    // drift; the small margin keeps the old end points that rounding puts a hair outside.
    constexpr double kMargin = 1e-9;
    const auto span = qsizetype(std::max(0.0, (bl - b0) / L)) + 2;
    out.reserve(span);
    auto beatAt = [&](double p) { return BeatInfo {0.0, p + step, bpm, 0.0f}; };
    int prepended = 0;
    for (qsizetype k = 0;; ++k) {
        const double p = q - double(k) * L;
        if (p < -kMargin || p < b0 - kMargin)
            break;
        out.prepend(beatAt(std::max(p, 0.0)));
        ++prepended;
    }
    for (qsizetype k = prepended > 0 ? 1 : 0;; ++k) {
        const double p = q + double(k) * L;
        if (p > bl + kMargin)
            break;
        if (p >= 0.0)
            out.append(beatAt(p));
    }
    downbeat = prepended - 1;
    return out;
}

double previousBeat(const QList<BeatInfo>& beats, double bpm, double firstBeat, bool steady, double t, bool asIndex, int& hint)
{
    if (beats.isEmpty() || !(bpm > 0.0)) {
        hint = -1;
        return -1.0;
    }
    auto regular = [&](double origin) {
        const double L = 60.0 / bpm;
        auto k = int64_t((t - origin) / L);
        if (t < origin)
            k -= 1;
        hint = int(k);
        return asIndex ? double(k) : origin + double(k) * L;
    };
    const qsizetype count = beats.size();
    const bool invalid = hint < 0 || hint >= count;
    if (invalid) {
        hint = 0;
        if (steady)
            return regular(firstBeat);
    }
    if (t < beats.first().position)
        return regular(beats.first().position);
    if (t >= beats.last().position) {
        hint = int(count - 1);
        return regular(beats.last().position);
    }
    const auto contains = [&](qsizetype i) { return beats[i].position <= t && t < beats[i + 1].position; };
    qsizetype found = -1;
    // Played in order: the hint's beat or the next one. After a jump, a binary search whose
    // answer is checked (a list out of order falls back to the scans).
    for (qsizetype i = hint; i + 1 < count && i <= qsizetype(hint) + 1; ++i) {
        if (contains(i)) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        const auto after = std::upper_bound(
            beats.cbegin(), beats.cend(), t, [](double x, const BeatInfo& b) { return x < b.position; });
        const qsizetype i = qsizetype(after - beats.cbegin()) - 1;
        if (i >= 0 && i + 1 < count && contains(i))
            found = i;
    }
    for (qsizetype i = hint; found < 0 && i + 1 < count; ++i) {
        if (contains(i))
            found = i;
    }
    if (found < 0) {
        for (qsizetype i = std::min<qsizetype>(hint, count - 2); i >= 0; --i) {
            if (beats[i].position <= t && t < beats[i + 1].position) {
                found = i;
                break;
            }
        }
    }
    if (found <= 0)
        return regular(firstBeat);
    hint = int(found);
    return asIndex ? double(found) : beats[found].position;
}

double snapToGrid(double c, const QList<BeatInfo>& beats, double snapSize)
{
    if (beats.size() < 2 || !(snapSize > 0.0) || c < beats.first().position || c > beats.last().position)
        return c;
    qsizetype j = 1;
    while (j < beats.size() - 1 && c > beats[j].position)
        ++j;
    const double d = beats[j - 1].position;
    const double f = (beats[j].position - d) * snapSize;
    const int steps = int(1.0 / snapSize);
    for (int k = 1; k <= steps; ++k) {
        const double g = d + k * f;
        if (c <= g) {
            const double before = d + (k - 1) * f;
            return c - before < g - c ? before : g;
        }
    }
    // A snap size that leaves part of the beat uncovered: that part keeps its position.
    return c;
}

int64_t snapToNominalGrid(int64_t frames, double first, double step, bool truncate)
{
    if (!(step > 0.0))
        return frames;
    double q = (double(frames) - first) / step;
    if (!truncate)
        q += double(frames) < first ? -0.5 : 0.5;
    return int64_t(std::trunc(q) * step + first);
}

bool placeOnBeatList(const QList<BeatInfo>& beats, double rate, double snapSize, int& index, int64_t& p)
{
    if (!(snapSize > 0.0) || beats.size() < 2)
        return false;
    const int steps = int(1.0 / snapSize);
    for (qsizetype k = std::max(index, 0); k + 1 < beats.size(); ++k) {
        const auto a = double(int64_t(beats[k].position * rate));
        const auto b = double(int64_t(beats[k + 1].position * rate));
        const double f = (b - a) * snapSize;
        for (int j = 1; j <= steps; ++j) {
            const double h = a + j * f;
            if (double(p) <= h) {
                const double before = a + (j - 1) * f;
                p = int64_t(double(p) - before < h - double(p) ? before : h);
                index = int(k);
                return true;
            }
        }
    }
    return false;
}

} // namespace dj::audio::beatgrid
