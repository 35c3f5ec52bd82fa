#pragma once

// Test signals for the analysis kits: click tracks and chord cadences as interleaved floats.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quvara::test {

struct ClickTrack
{
    double bpm = 120.0;
    double seconds = 60.0;
    double firstClick = 0.1; // seconds
    int sampleRate = 44100;
    int channels = 2;
    bool accentBars = false; // every fourth click louder and at 2 kHz, from the first
};

// Short decaying 1 kHz bursts on every beat.
std::vector<float> clickTrack(const ClickTrack& spec);

// Harmonic tones: each chord (semitones above the tonic, 0 = C) in turn, secondsPerChord
// each, the progression repeated to fill seconds.
std::vector<float> progression(int tonic, const std::vector<std::vector<int>>& chords, double secondsPerChord,
    double seconds, int sampleRate, int channels = 2);

// Harmonic tones: the cadence I-IV-V7-I of the key with the given tonic (0 = C) and mode,
// secondsPerChord each, repeated to fill seconds.
std::vector<float> cadence(int tonic, bool minor, double secondsPerChord, double seconds, int sampleRate,
    int channels = 2);

// A short piece of music made from drums, bass and chords on a steady tempo, for the tests
// that need more than clicks: beats whose strongest onsets may fall between them.
struct Groove
{
    enum Style {
        FourOnTheFloor, // kick on every beat, open hat and bass on the off-beats, clap on 2 and 4
        BackBeat, // kick on 1 and 3, a loud snare on 2 and 4, eighth-note hats, a chord per bar
        Breakbeat, // kick on 1 and the and of 2, snare on 2 and 4, sixteenth hats
        Waltz, // three beats to the bar: bass on 1, chords on 2 and 3
        DrivingEighths, // kick on the beats, a louder snare on every off-beat, a new chord and bass each bar
        Shuffle, // swung pairs: drums on the beats, louder bass and chord stabs on the short notes ahead of them
        DrivenShuffle, // the same with a kick on every beat, the loudest onsets, and a chord held from each stab
    };
    Style style = FourOnTheFloor;
    double bpm = 120.0;
    double seconds = 20.0;
    double firstBeat = 0.25; // seconds
    int sampleRate = 44100;
    int channels = 2;
};

std::vector<float> groove(const Groove& spec);

// Planar views of an interleaved buffer, fed to a kit in blocks of blockFrames.
template <typename Kit>
int feedPlanar(Kit& kit, const std::vector<float>& interleaved, int channels, int blockFrames = 4096)
{
    const std::size_t frames = interleaved.size() / std::size_t(channels);
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(blockFrames)));
    std::vector<const float*> pointers;
    for (auto& plane : planes)
        pointers.push_back(plane.data());
    for (std::size_t start = 0; start < frames; start += std::size_t(blockFrames)) {
        const int n = int(std::min(std::size_t(blockFrames), frames - start));
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                planes[std::size_t(c)][std::size_t(i)] = interleaved[(start + std::size_t(i)) * std::size_t(channels) + std::size_t(c)];
        if (const int code = kit.process(pointers.data(), n))
            return code;
    }
    return 0;
}

} // namespace quvara::test
