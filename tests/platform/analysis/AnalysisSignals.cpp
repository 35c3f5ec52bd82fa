#include "AnalysisSignals.h"

#include <cmath>
#include <numbers>

namespace quvara::test {

std::vector<float> clickTrack(const ClickTrack& spec)
{
    const size_t frames = size_t(spec.seconds * spec.sampleRate);
    std::vector<float> out(frames * size_t(spec.channels), 0.0f);
    const double period = 60.0 / spec.bpm;
    const int burst = int(0.02 * spec.sampleRate);
    for (int beat = 0;; ++beat) {
        const double at = spec.firstClick + beat * period;
        const size_t start = size_t(std::llround(at * spec.sampleRate));
        if (start >= frames)
            break;
        const bool accent = spec.accentBars && beat % 4 == 0;
        const double frequency = accent ? 2000.0 : 1000.0;
        const double amplitude = accent ? 0.9 : 0.45;
        for (int i = 0; i < burst && start + size_t(i) < frames; ++i) {
            const double t = double(i) / spec.sampleRate;
            const float v = float(amplitude * std::exp(-t * 250.0) * std::sin(2.0 * std::numbers::pi * frequency * t));
            for (int c = 0; c < spec.channels; ++c)
                out[(start + size_t(i)) * size_t(spec.channels) + size_t(c)] = v;
        }
    }
    return out;
}

std::vector<float> cadence(int tonic, bool minor, double secondsPerChord, double seconds, int sampleRate, int channels)
{
    // Semitones above the tonic: I, IV, V7, I (minor: i, iv, V7, i).
    const std::vector<std::vector<int>> major = {{0, 4, 7, 12}, {5, 9, 12, 17}, {7, 11, 14, 17}, {0, 4, 7, 12}};
    const std::vector<std::vector<int>> minorChords = {{0, 3, 7, 12}, {5, 8, 12, 17}, {7, 11, 14, 17}, {0, 3, 7, 12}};
    const auto& chords = minor ? minorChords : major;
    const size_t frames = size_t(seconds * sampleRate);
    std::vector<float> out(frames * size_t(channels), 0.0f);
    const double tonicHz = 261.6256 * std::pow(2.0, tonic / 12.0); // from middle C
    const size_t chordFrames = size_t(secondsPerChord * sampleRate);
    for (size_t i = 0; i < frames; ++i) {
        const auto& chord = chords[(i / chordFrames) % chords.size()];
        const double t = double(i) / sampleRate;
        const double local = double(i % chordFrames) / sampleRate;
        const double envelope = std::min(1.0, local * 50.0) * std::min(1.0, (secondsPerChord - local) * 50.0);
        double v = 0.0;
        for (int note : chord) {
            const double f = tonicHz * std::pow(2.0, note / 12.0);
            for (int h = 1; h <= 4; ++h)
                v += std::sin(2.0 * std::numbers::pi * f * h * t) / (h * h);
        }
        const float sample = float(0.08 * envelope * v);
        for (int c = 0; c < channels; ++c)
            out[i * size_t(channels) + size_t(c)] = sample;
    }
    return out;
}

} // namespace quvara::test
