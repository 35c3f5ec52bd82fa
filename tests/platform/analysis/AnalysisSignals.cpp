/*
 * Synthesises audio in memory and returns it as interleaved floats, with the same sample in every
 * channel of a frame. The click and chord signals are computed frame by frame straight into the
 * output, and the cadence is only a choice of chord table handed to the general progression. The
 * groove works differently: small helpers add drums, bass and chords into one mono buffer at frame
 * offsets, then echo, limiting and a noise floor are applied, and only then is it spread over the
 * channels. Nothing outlives a call, so equal arguments give equal samples.
 */
#include "AnalysisSignals.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace quvara::test {

std::vector<float> clickTrack(const ClickTrack& spec)
{
    const size_t frames = size_t(spec.seconds * spec.sampleRate);
    std::vector<float> out(frames * size_t(spec.channels), 0.0f);
    const double period = 60.0 / spec.bpm;
    const int burst = int(0.02 * spec.sampleRate);
    // The loop ends only when a click would start at or past the last frame, so bpm must be
    // positive for the clicks to advance.
    for (int beat = 0;; ++beat) {
        // Each position comes from the beat index rather than a running sum, so rounding never
        // builds up. At 120 bpm with firstClick 0.1, beat 1 is at 0.6 s, frame 26460 at 44100 Hz.
        const double at = spec.firstClick + beat * period;
        const size_t start = size_t(std::llround(at * spec.sampleRate));
        if (start >= frames)
            break;
        const bool accent = spec.accentBars && beat % 4 == 0;
        const double frequency = accent ? 2000.0 : 1000.0;
        const double amplitude = accent ? 0.9 : 0.45;
        for (int i = 0; i < burst && start + size_t(i) < frames; ++i) {
            const double t = double(i) / spec.sampleRate;
            // The decay reaches exp(-5), about 0.007, at the end of the 20 ms burst, so cutting it
            // there leaves hardly any step.
            const float v = float(amplitude * std::exp(-t * 250.0) * std::sin(2.0 * std::numbers::pi * frequency * t));
            for (int c = 0; c < spec.channels; ++c)
                out[(start + size_t(i)) * size_t(spec.channels) + size_t(c)] = v;
        }
    }
    return out;
}

std::vector<float> progression(int tonic, const std::vector<std::vector<int>>& chords, double secondsPerChord,
    double seconds, int sampleRate, int channels)
{
    const size_t frames = size_t(seconds * sampleRate);
    std::vector<float> out(frames * size_t(channels), 0.0f);
    const double tonicHz = 261.6256 * std::pow(2.0, tonic / 12.0); // from middle C
    // Must come out as at least 1, and chords must not be empty, because both are used as divisors
    // below.
    const size_t chordFrames = size_t(secondsPerChord * sampleRate);
    for (size_t i = 0; i < frames; ++i) {
        const auto& chord = chords[(i / chordFrames) % chords.size()];
        const double t = double(i) / sampleRate;
        const double local = double(i % chordFrames) / sampleRate;
        // Ramps of 20 ms at both ends of a chord (0.02 * 50 = 1). The sines run on t from the
        // start of the signal, so their phase jumps when the chord changes; the envelope is near
        // zero there and hides the jump.
        const double envelope = std::min(1.0, local * 50.0) * std::min(1.0, (secondsPerChord - local) * 50.0);
        double v = 0.0;
        for (int note : chord) {
            const double f = tonicHz * std::pow(2.0, note / 12.0);
            for (int h = 1; h <= 4; ++h)
                v += std::sin(2.0 * std::numbers::pi * f * h * t) / (h * h);
        }
        // The harmonic weights 1, 1/4, 1/9 and 1/16 sum to about 1.42, so a four-note chord stays
        // below 0.08 * 4 * 1.42, about 0.46. Chords with many more notes could pass 1.
        const float sample = float(0.08 * envelope * v);
        for (int c = 0; c < channels; ++c)
            out[i * size_t(channels) + size_t(c)] = sample;
    }
    return out;
}

std::vector<float> cadence(int tonic, bool minor, double secondsPerChord, double seconds, int sampleRate, int channels)
{
    // Semitones above the tonic: I, IV, V7, I (minor: i, iv, V7, i).
    const std::vector<std::vector<int>> major = {{0, 4, 7, 12}, {5, 9, 12, 17}, {7, 11, 14, 17}, {0, 4, 7, 12}};
    // The third chord keeps its 11 in minor too, so both modes share the same dominant and differ
    // only in the other chords.
    const std::vector<std::vector<int>> minorChords = {{0, 3, 7, 12}, {5, 8, 12, 17}, {7, 11, 14, 17}, {0, 3, 7, 12}};
    return progression(tonic, minor ? minorChords : major, secondsPerChord, seconds, sampleRate, channels);
}

namespace {

// A fixed-seed generator, so every run hears the same noise.
class Noise
{
public:
    float next()
    {
        // Unsigned overflow is intended here: the state wraps modulo 2^64.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Takes the high half because the low bits of such a generator repeat after short periods.
        // Read as signed and divided by 2^31, it gives values from -1 to 1.
        return float(int32_t(m_state >> 32)) / 2147483648.0f;
    }

private:
    uint64_t m_state = 0x9E3779B97F4A7C15ULL;
};

constexpr double kTwoPi = 2.0 * std::numbers::pi;

void addKick(std::vector<float>& mono, size_t at, int rate, float gain)
{
    double phase = 0.0;
    for (size_t i = 0; i < size_t(0.25 * rate) && at + i < mono.size(); ++i) {
        const double t = double(i) / rate;
        // The pitch falls from 160 Hz towards 50 Hz, so the phase is summed step by step;
        // multiplying the current frequency by t would bend the sweep.
        phase += kTwoPi * (50.0 + 110.0 * std::exp(-t * 30.0)) / rate;
        mono[at + i] += gain * float(std::exp(-t * 14.0) * std::sin(phase));
    }
}

void addNoiseHit(std::vector<float>& mono, size_t at, int rate, float gain, double decay, bool bright, Noise& noise)
{
    float previous = 0.0f;
    // A hit running past the end is cut short and draws fewer noise values.
    for (size_t i = 0; i < size_t(0.2 * rate) && at + i < mono.size(); ++i) {
        const double t = double(i) / rate;
        const float n = noise.next();
        // A first difference tilts the noise up for the hats.
        const float v = bright ? n - previous : n;
        previous = n;
        mono[at + i] += gain * float(std::exp(-t * decay)) * v;
    }
}

void addTone(std::vector<float>& mono, size_t at, int rate, double hz, double seconds, float gain, double attack)
{
    const size_t length = size_t(seconds * rate);
    for (size_t i = 0; i < length && at + i < mono.size(); ++i) {
        const double t = double(i) / rate;
        // attack must be above zero, since the first frame would otherwise compute 0 / 0. The last
        // factor fades the final 25 ms to silence, so a tone does not end in a click.
        const double envelope = std::min(1.0, t / attack) * std::exp(-t * 3.0) * std::min(1.0, (seconds - t) * 40.0);
        double v = 0.0;
        for (int h = 1; h <= 3; ++h)
            v += std::sin(kTwoPi * hz * h * t) / h;
        mono[at + i] += gain * float(envelope * v);
    }
}

void addChord(std::vector<float>& mono, size_t at, int rate, int root, double seconds, float gain, double attack)
{
    for (int note : {0, 4, 7})
        addTone(mono, at, rate, 261.6256 * std::pow(2.0, (root + note) / 12.0), seconds, gain, attack);
}

} // namespace

std::vector<float> groove(const Groove& spec)
{
    const int rate = spec.sampleRate;
    std::vector<float> mono(size_t(spec.seconds * rate), 0.0f);
    // One generator serves all hits and the final noise floor, so adding, removing or reordering a
    // hit changes the noise in everything drawn after it.
    Noise noise;
    const double beat = 60.0 / spec.bpm;
    // Turns a position in beats, fractions included, into a frame. At 120 bpm with firstBeat 0.25,
    // at(1.5) is 1.0 s, frame 44100 at 44100 Hz.
    const auto at = [&](double beats) { return size_t(std::llround((spec.firstBeat + beats * beat) * rate)); };
    const int roots[] = {0, 5, 7, 3};
    // Only the beat itself is tested against the length; an off-beat may land past the end, where
    // the helpers add nothing.
    for (int b = 0; spec.firstBeat + b * beat < spec.seconds; ++b) {
        const int inBar = spec.style == Groove::Waltz ? b % 3 : b % 4;
        const int bar = spec.style == Groove::Waltz ? b / 3 : b / 4;
        const int root = roots[bar % 4];
        const double bassHz = 55.0 * std::pow(2.0, root / 12.0);
        switch (spec.style) {
        case Groove::FourOnTheFloor:
            addKick(mono, at(b), rate, 0.8f);
            addNoiseHit(mono, at(b + 0.5), rate, 0.35f, 12.0, true, noise);
            addTone(mono, at(b + 0.5), rate, bassHz, beat * 0.4, 0.25f, 0.005);
            if (inBar % 2 == 1)
                addNoiseHit(mono, at(b), rate, 0.3f, 25.0, false, noise);
            break;
        case Groove::BackBeat:
            if (inBar % 2 == 0)
                addKick(mono, at(b), rate, 0.7f);
            else
                addNoiseHit(mono, at(b), rate, 0.6f, 18.0, false, noise);
            addNoiseHit(mono, at(b), rate, 0.12f, 60.0, true, noise);
            addNoiseHit(mono, at(b + 0.5), rate, 0.12f, 60.0, true, noise);
            if (inBar == 0)
                addChord(mono, at(b), rate, root, beat * 4, 0.06f, 0.01);
            break;
        case Groove::Breakbeat:
            if (inBar == 0 || inBar == 2)
                addNoiseHit(mono, at(b), rate, 0.1f, 60.0, true, noise);
            if (inBar == 0)
                addKick(mono, at(b), rate, 0.8f);
            if (inBar == 1) {
                addKick(mono, at(b + 0.5), rate, 0.7f);
                addNoiseHit(mono, at(b), rate, 0.6f, 20.0, false, noise);
            }
            if (inBar == 3)
                addNoiseHit(mono, at(b), rate, 0.6f, 20.0, false, noise);
            for (double q : {0.0, 0.25, 0.5, 0.75})
                addNoiseHit(mono, at(b + q), rate, 0.06f, 80.0, true, noise);
            break;
        case Groove::DrivingEighths:
            addKick(mono, at(b), rate, 0.5f);
            addNoiseHit(mono, at(b + 0.5), rate, 0.7f, 20.0, false, noise);
            if (inBar == 0) {
                addTone(mono, at(b), rate, bassHz, beat * 4, 0.3f, 0.01);
                addChord(mono, at(b), rate, root, beat * 4, 0.08f, 0.01);
            }
            break;
        case Groove::Shuffle:
        case Groove::DrivenShuffle: {
            // The short note two thirds into the beat plays the next beat's chord early.
            const int next = roots[((b + 1) / 4) % 4];
            // The root changes one beat ahead of the bar: for b = 3, (3 + 1) / 4 picks roots[1] =
            // 5, giving about 73.4 Hz.
            const double nextBassHz = 55.0 * std::pow(2.0, next / 12.0);
            const bool driven = spec.style == Groove::DrivenShuffle;
            if (driven || inBar % 2 == 0)
                addKick(mono, at(b), rate, driven ? 0.7f : 0.35f);
            if (inBar % 2 == 1)
                addNoiseHit(mono, at(b), rate, 0.3f, 22.0, false, noise);
            addNoiseHit(mono, at(b), rate, 0.1f, 60.0, true, noise);
            addTone(mono, at(b), rate, bassHz, beat * 0.5, 0.15f, 0.005);
            addTone(mono, at(b + 2.0 / 3.0), rate, nextBassHz, beat * 0.3, driven ? 0.25f : 0.35f, 0.003);
            // A driven chord lasts one beat, up to where the next stab starts; otherwise it stops
            // at about 0.97, just before the next beat.
            addChord(mono, at(b + 2.0 / 3.0), rate, next, beat * (driven ? 1.0 : 0.3), 0.07f, 0.003);
            break;
        }
        case Groove::Waltz:
            if (inBar == 0)
                addTone(mono, at(b), rate, bassHz, beat * 0.9, 0.4f, 0.003);
            else
                addChord(mono, at(b), rate, root, beat * 0.6, 0.05f, 0.004);
            break;
        }
    }
    // A little room: one early reflection and a quiet noise floor.
    const size_t echo = size_t(0.023 * rate);
    // Runs backwards so that mono[i - echo] is still unechoed when read; going forwards would feed
    // echoes into later echoes. A buffer no longer than the delay is left alone.
    for (size_t i = mono.size(); i-- > echo;)
        mono[i] += 0.25f * mono[i - echo];
    // tanh squeezes overlapping hits into -1 to 1, and the noise comes after it, so samples stay
    // within about 1.002 and even the lead-in is not pure silence.
    for (float& v : mono)
        v = std::tanh(v) + 0.002f * noise.next();
    std::vector<float> out(mono.size() * size_t(spec.channels));
    for (size_t i = 0; i < mono.size(); ++i)
        for (int c = 0; c < spec.channels; ++c)
            out[i * size_t(spec.channels) + size_t(c)] = mono[i];
    return out;
}

} // namespace quvara::test
