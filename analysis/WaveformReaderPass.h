#pragma once

// The waveform reader's computing state, shared by its full-mix and stem rows.
#include "analysis/WaveformReaderThread.h"

#include <QQueue>

#include <array>
#include <cstdint>
#include <vector>

// Carried from row to row within one computing pass.
struct WaveformReaderThread::Pass
{
    float lastSample = 0.0f;
    double bandSums[3] = {0.0, 0.0, 0.0};
    QQueue<double> bandQueues[3];
    QQueue<unsigned short> minimumQueue;
    QQueue<unsigned short> maximumQueue;
};

// The stem side of an open track: its work buffers (sized once when the track opens) and
// the geometry of the current pass.
struct WaveformReaderThread::StemRun
{
    QString path;
    BASS_CHANNELINFO info {};
    int channels = 1;
    int bytesPerFrame = 4;
    int64_t totalFrames = 0;
    // Of the current pass.
    double framesPerColumn = 1.0;
    int64_t windowStart = 0;
    // The separation's progress at the last stem rows: nothing new, nothing to compute.
    int64_t lastSeparated = -2;
    int lastCompleted = -1;
    std::array<std::vector<float>, 4> work;
    std::vector<float> stereo;
};
