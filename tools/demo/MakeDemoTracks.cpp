// Writes the program's two demo tracks and their catalogue into a folder, at build time:
// a drum pattern, a bass line and chords, synthesised from fixed numbers (the same bytes
// on every build) and encoded as MP3. Each runs about two minutes, long enough to match,
// blend and loop them by hand, and ends with drums alone to mix out of.
//   make-demo-tracks <folder>
#include "platform/codec/AudioEncoder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr int kBars = 64;
constexpr int kOutroBars = 8; // drums only

struct Track
{
    const char* file;
    const char* title;
    double bpm;
    int channel;
    double root; // Hz of the bass's root note
};

// A deterministic noise source for the drums.
struct Noise
{
    uint32_t state = 0x2545F491u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state)) / 2147483648.0f;
    }
};

std::vector<float> render(const Track& track)
{
    const double beatSeconds = 60.0 / track.bpm;
    const int64_t frames = int64_t(kBars * 4 * beatSeconds * kRate);
    std::vector<float> pcm(size_t(frames * 2), 0.0f);
    Noise noise;
    // Root, fourth, fifth and minor sixth of the root, one per two bars.
    const double progression[] = {1.0, 4.0 / 3.0, 3.0 / 2.0, 8.0 / 5.0};
    for (int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double beat = t / beatSeconds;
        const double inBeat = (beat - std::floor(beat)) * beatSeconds; // seconds since the beat
        const int beatIndex = int(beat);
        const double inEighth = std::fmod(t, beatSeconds / 2);
        const double chordRoot = track.root * progression[(beatIndex / 8) % 4];
        const double melodic = beatIndex >= (kBars - kOutroBars) * 4 ? 0.0 : 1.0;

        // Kick on every beat: a falling sine with a fast decay.
        const double kick = std::sin(2 * kPi * (50 + 100 * std::exp(-inBeat * 30)) * inBeat) * std::exp(-inBeat * 8);
        // Snare on beats 2 and 4, hat on every eighth.
        const double snare = (beatIndex % 2 == 1) ? noise.next() * std::exp(-inBeat * 18) * 0.5 : 0.0;
        const double hat = noise.next() * std::exp(-inEighth * 60) * 0.15;
        // Bass on the off-beat eighths.
        const double bassEnvelope = inBeat >= beatSeconds / 2 ? std::exp(-(inBeat - beatSeconds / 2) * 6) : 0.0;
        const double bass = std::sin(2 * kPi * chordRoot * t) * bassEnvelope * 0.5 * melodic;
        // Chords: a minor triad two octaves up, held softly.
        double chord = 0;
        for (const double ratio : {1.0, 6.0 / 5.0, 3.0 / 2.0})
            chord += std::sin(2 * kPi * chordRoot * 4 * ratio * t);
        chord *= 0.06 * melodic;

        const double left = 0.55 * kick + snare * 0.9 + hat * 0.6 + bass + chord * 1.2;
        const double right = 0.55 * kick + snare * 0.9 + hat * 1.2 + bass + chord * 0.8;
        pcm[size_t(2 * i)] = float(std::tanh(left));
        pcm[size_t(2 * i + 1)] = float(std::tanh(right));
    }
    return pcm;
}

bool writeMp3(const std::string& path, const std::vector<float>& pcm)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    quvara::codec::PcmFormat format;
    format.sampleRate = kRate;
    auto encoder = quvara::codec::AudioEncoder::createMp3("-b 192", format,
        [&out](const void* data, int64_t size, int64_t) { out.write(static_cast<const char*>(data), size); });
    if (!encoder || !encoder->write(pcm.data(), int64_t(pcm.size() * sizeof(float))) || !encoder->finish())
        return false;
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-tracks <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Track tracks[] = {
        {"Quvara - First Light.mp3", "First Light", 124.0, 1, 55.0},
        {"Quvara - Night Shift.mp3", "Night Shift", 128.0, 2, 49.0},
    };
    std::string catalogue = "<demo>\n";
    for (const Track& track : tracks) {
        if (!writeMp3(folder + "/" + track.file, render(track))) {
            std::fprintf(stderr, "make-demo-tracks: cannot write %s\n", track.file);
            return 1;
        }
        char line[512];
        std::snprintf(line, sizeof line,
            "  <demoItem title=\"%s\" artist=\"Quvara\" path=\"%s\" channel=\"%d\" bpm=\"%.1f\"/>\n", track.title,
            track.file, track.channel, track.bpm);
        catalogue += line;
    }
    catalogue += "</demo>\n";
    std::ofstream xml(folder + "/demo.xml", std::ios::trunc);
    xml << catalogue;
    return xml ? 0 : 1;
}
