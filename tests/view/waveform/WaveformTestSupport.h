#pragma once

// Shared by the waveform tests: the beat-grid scene (a 100 s track, position 10 s, a
// 120 BPM grid from 0.25 s, zoom 0.002100655 s per column) and pixel helpers.
#include "view/waveform/WaveformState.h"

#include <QGuiApplication>
#include <QImage>

#include <vector>

namespace waveform_test {

inline constexpr double kTrackSeconds = 100.0;
inline constexpr double kZoom = 0.002100655;

// The chunk a reader at the default zoom reports from the track start: 262,144 columns.
inline double chunkEnd()
{
    return dj::view::WaveformState::kColumns * kZoom / kTrackSeconds;
}

inline void beatGridScene(dj::view::WaveformState& state)
{
    state.textureUpdated(0.0, chunkEnd());
    state.setBeatInfo(0.25 / kTrackSeconds, 0.5 / kTrackSeconds);
    state.setPositionForTrack(10.0 / kTrackSeconds, 10.0, 10.0 / kTrackSeconds);
}

// The OpenGL tests run under Xvfb (the quvara_view_waveform_gl entry) and skip on the
// offscreen platform; under Xvfb in CI a missing context fails them.
inline bool openGLMustRun()
{
    return qEnvironmentVariable("CI") == QLatin1String("true")
        && QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Centres of the runs of columns in row y whose pixel passes the test.
template<typename Pred> std::vector<double> runCentres(const QImage& image, int y, Pred match)
{
    std::vector<double> centres;
    int start = -1;
    for (int x = 0; x <= image.width(); ++x) {
        const bool hit = x < image.width() && match(image.pixel(x, y));
        if (hit && start < 0)
            start = x;
        if (!hit && start >= 0) {
            centres.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

} // namespace waveform_test
