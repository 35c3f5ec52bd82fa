#pragma once

// A deck for the benchmarks: its play buffer and scratcher (with the real stretcher) on five
// seconds of generated music, rendered block by block as the mixer would.

#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/Scratcher.h"
#include "platform/bass/bass.h"
#include "FloatWav.h"

#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace quvara::bench {

using dj::audio::BassCircularBuffer;
using dj::audio::PositionStruct;
using dj::audio::Scratcher;

inline constexpr int kRate = 44100;
// Short enough to sit wholly in the decode window, so decoding is done before timing.
inline constexpr int kSeconds = 5;
inline constexpr int kBlock = 512;

// Five seconds of something like music: a bass line, a chord and noise bursts on the beat.
inline std::vector<float> music()
{
    std::vector<float> p(size_t(kRate) * kSeconds * 2);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < kRate * kSeconds; ++i) {
        const double t = double(i) / kRate;
        const double tone = 0.3 * std::sin(2 * std::numbers::pi * 55.0 * t)
            + 0.1 * std::sin(2 * std::numbers::pi * 440.0 * t) + 0.1 * std::sin(2 * std::numbers::pi * 554.4 * t);
        const float hit = float(std::exp(-std::fmod(t, 0.5) * 40.0)) * 0.3f * noise(rng);
        p[size_t(2 * i)] = float(tone) + hit;
        p[size_t(2 * i + 1)] = float(0.8 * tone) + hit;
    }
    return p;
}

// A float WAV of music(), written once per process.
inline const QString& trackPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath("music.wav");
        writeFloatWav(file, music(), kRate);
        return file;
    }();
    return path;
}

inline void initAudio()
{
    static const bool ready = [] {
        ::setenv("QUVARA_NULL_AUDIO", "outputs:1,silent", 1);
        return BASS_Init(0, kRate, 0) || BASS_ErrorGetCode() == BASS_ERROR_ALREADY;
    }();
    (void)ready;
}

// One deck: its play buffer and scratcher, loaded and decoded, ready to play from 0.
struct BenchDeck
{
    QList<int> noRamp;
    int deckNumber = 1;
    PositionStruct position;
    BassCircularBuffer buffer {noRamp, deckNumber};
    Scratcher scratcher {&position};
    std::vector<float> out = std::vector<float>(kBlock * 2);

    explicit BenchDeck(double tempo)
    {
        initAudio();
        buffer.loadTrack(trackPath(), 0);
        buffer.setRampSettings(0, 640, true);
        scratcher.load();
        scratcher.initElastique(2, buffer.sampleRate());
        buffer.setFastBufferSize(scratcher.stretcherMaxFrames());
        scratcher.setDefaultPlayBackRate(buffer.sampleRate());
        scratcher.setBeatInfo(dj::AUDIOBPMResults {}, buffer.sampleRate());
        scratcher.setTempo(tempo);
        for (int i = 0; i < 400 && !buffer.windowDecoded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        scratcher.play();
    }

    // One block of kBlock frames, as one mixer period; starts again at the end of the track.
    void renderBlock()
    {
        const unsigned got = Scratcher::WriteScratchStream(&buffer, out.data(), kBlock * 8, &scratcher);
        if (got < unsigned(kBlock * 8))
            scratcher.requestPosition(0);
    }

    // Plays the whole track from the start, block by block; returns frames delivered.
    int64_t playThrough()
    {
        scratcher.requestPosition(0);
        int64_t delivered = 0;
        const int64_t frames = int64_t(kSeconds) * kRate;
        while (delivered < frames) {
            const unsigned got = Scratcher::WriteScratchStream(&buffer, out.data(), kBlock * 8, &scratcher);
            delivered += got / 8;
            if (got == 0)
                break;
        }
        return delivered;
    }
};

} // namespace quvara::bench
