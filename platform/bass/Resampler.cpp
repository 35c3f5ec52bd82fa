#include "platform/bass/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace quvara::bass {

namespace {

double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

constexpr int kMaxPhases = 8192;
constexpr double kStopbandDb = 100.0;
constexpr double kTransition = 0.05;  // cycles per sample at the lower rate

}  // namespace

void Resampler::configure(int inRate, int outRate, int channels, int maxOutFrames)
{
    m_in = inRate;
    m_out = outRate;
    m_channels = channels;
    if (inRate == outRate) {
        m_taps = 0;
        return;
    }
    const int64_t g = std::gcd(int64_t(inRate), int64_t(outRate));
    m_step = inRate / g;
    m_phases = outRate / g;
    if (m_phases > kMaxPhases) {
        // Rates with no small common fraction: keep the ratio within 1e-4.
        m_step = std::llround(double(m_step) * kMaxPhases / double(m_phases));
        m_phases = kMaxPhases;
    }
    const double ratio = double(outRate) / double(inRate);
    const double scale = std::min(1.0, ratio);  // cutoff relative to the input rate
    const double cutoff = (0.5 - kTransition / 2.0) * scale;
    const double beta = 0.1102 * (kStopbandDb - 8.7);
    int taps = int(std::ceil((kStopbandDb - 7.95) / (14.36 * kTransition * scale)));
    taps = (taps + 1) & ~1;
    m_taps = taps;
    m_table.assign(size_t(m_phases) * taps, 0.0f);
    const double i0beta = besselI0(beta);
    const int half = taps / 2;
    std::vector<double> row(taps);
    for (int64_t p = 0; p < m_phases; ++p) {
        const double frac = double(p) / double(m_phases);
        double sum = 0.0;
        for (int j = 0; j < taps; ++j) {
            // Tap j reads input (ipos - half + 1 + j); its distance from the output time:
            const double x = double(j - half + 1) - frac;
            const double w = x / double(half);
            const double win = std::fabs(w) >= 1.0 ? 0.0 : besselI0(beta * std::sqrt(1.0 - w * w)) / i0beta;
            const double arg = 2.0 * cutoff * x;
            const double sinc = std::fabs(arg) < 1e-12 ? 1.0 : std::sin(M_PI * arg) / (M_PI * arg);
            row[j] = 2.0 * cutoff * sinc * win;
            sum += row[j];
        }
        for (int j = 0; j < taps; ++j)
            m_table[size_t(p) * taps + j] = float(row[j] / sum);
    }
    const int maxIn = int(std::ceil(double(maxOutFrames) * inRate / outRate)) + 2;
    m_bufCapacity = taps + 2 * maxIn + 64;
    m_buf.assign(size_t(m_bufCapacity) * channels, 0.0f);
    reset();
}

void Resampler::reset()
{
    if (m_taps == 0) {
        m_inEnded = false;
        return;
    }
    // Zeros before the first input frame, so the first output lands on input frame 0.
    const int lead = m_taps / 2 - 1;
    std::fill(m_buf.begin(), m_buf.begin() + size_t(lead) * m_channels, 0.0f);
    m_bufStart = -lead;
    m_bufFrames = lead;
    m_ipos = 0;
    m_phase = 0;
    m_inEnded = false;
    m_inTotal = 0;
    m_outCount = 0;
    m_outTotal = INT64_MAX;
}

// audio thread
int Resampler::process(float* out, int frames, PullFn pull, void* context, bool* inputEnded)
{
    const int half = m_taps / 2;
    const int ch = m_channels;
    int produced = 0;
    // Drop history no longer needed, so the whole look-ahead of this block fits.
    const int64_t keepFrom = m_ipos - half + 1;
    if (keepFrom > m_bufStart) {
        const int drop = int(std::min<int64_t>(keepFrom - m_bufStart, m_bufFrames));
        std::memmove(m_buf.data(), m_buf.data() + size_t(drop) * ch, size_t(m_bufFrames - drop) * ch * sizeof(float));
        m_bufFrames -= drop;
        m_bufStart += drop;
    }
    // Input needed for the last output of this block.
    const int64_t lastPos = m_ipos + (m_phase + int64_t(frames - 1) * m_step) / m_phases;
    int64_t need = lastPos + half + 1 - (m_bufStart + m_bufFrames);
    while (need > 0 && !m_inEnded) {
        const int room = m_bufCapacity - m_bufFrames;
        const int ask = int(std::min<int64_t>(need, std::min(room, 2048)));
        if (ask <= 0)
            break;
        const int got = pull(context, m_buf.data() + size_t(m_bufFrames) * ch, ask);
        if (got < 0 || (got == 0 && inputEnded && *inputEnded)) {
            m_inEnded = true;
            m_outTotal = (m_inTotal * m_out + m_in - 1) / m_in;
            break;
        }
        m_bufFrames += got;
        m_inTotal += got;
        need -= got;
        if (got < ask) {
            if (inputEnded && *inputEnded) {
                m_inEnded = true;
                m_outTotal = (m_inTotal * m_out + m_in - 1) / m_in;
            }
            break;
        }
    }
    if (m_inEnded && need > 0) {
        const int room = m_bufCapacity - m_bufFrames;
        const int zeros = int(std::min<int64_t>(need, room));
        std::fill(m_buf.begin() + size_t(m_bufFrames) * ch, m_buf.begin() + size_t(m_bufFrames + zeros) * ch, 0.0f);
        m_bufFrames += zeros;
    }
    const int64_t have = m_bufStart + m_bufFrames;
    while (produced < frames && m_outCount < m_outTotal && m_ipos + half < have) {
        const float* h = m_table.data() + size_t(m_phase) * m_taps;
        const float* x = m_buf.data() + size_t(m_ipos - half + 1 - m_bufStart) * ch;
        float* o = out + size_t(produced) * ch;
        if (ch == 2) {
            float l = 0.0f, r = 0.0f;
            for (int j = 0; j < m_taps; ++j) {
                l += h[j] * x[2 * j];
                r += h[j] * x[2 * j + 1];
            }
            o[0] = l;
            o[1] = r;
        } else {
            for (int c = 0; c < ch; ++c) {
                float acc = 0.0f;
                for (int j = 0; j < m_taps; ++j)
                    acc += h[j] * x[size_t(j) * ch + c];
                o[c] = acc;
            }
        }
        ++produced;
        ++m_outCount;
        m_phase += m_step;
        m_ipos += m_phase / m_phases;
        m_phase %= m_phases;
    }
    return produced;
}

}  // namespace quvara::bass
