#pragma once

// The arithmetic of a deck's beat grid, free of any deck state: phase inside a beat, the
// time to a point some beats away, rebuilding a list (shift, halve, double, steady), the
// beat at or before a position, snapping to beat subdivisions and the automatic loop
// sizes. None of it allocates except the functions that build a new list.
#include "core/AudioRecords.h"

#include <QList>
#include <array>
#include <cstdint>

namespace dj::audio::beatgrid {

// Waveform zoom levels 0-7: a grid nudge scales with the zoom (level 0 is the unit).
inline constexpr std::array<double, 8> kZoomValues {
    0.000525164, 0.001050328, 0.002100655, 0.00420131, 0.00840262, 0.016805241, 0.025207861, 0.033610481};

// Automatic loop sizes in beats, 1/32 to 64.
inline constexpr std::array<double, 12> kAutoLoopSizes {
    0.03125, 0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0};

// The snap sizes a deck accepts (0 is off); any other size takes the nearest of these.
inline constexpr std::array<double, 7> kSnapSizes {0.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125};
double acceptedSnapSize(double beats);

// The automatic size nearest to `beats` (a tie goes to the larger).
double nearestAutoLoopSize(double beats);
// The index of an automatic size (exact match), -1 for other lengths.
int autoLoopSizeIndex(double beats);

// Phase (0 … 1, or above 1 before the list) of `seconds` inside its beat.
double beatOffset(double seconds, const QList<BeatInfo>& beats, double beatSeconds, double tolerance);

// Seconds from `seconds` to the point `count` beats away at `phase` inside its beat,
// following a variable grid and the nominal beat length outside it. `count` is adjusted
// for the beats spent reaching the list.
double lengthToBeats(double seconds, const QList<BeatInfo>& beats, double beatSeconds, double tolerance,
    double& count, double phase);

// A new beat list from `beats`: every beat shifted by `shiftSeconds`; factor 0.5 keeps
// every other beat around the downbeat, factor 2 adds the midpoints, other factors keep
// the beats (a steady grid is rebuilt at `bpm` around the downbeat). `downbeat` takes the
// new downbeat index.
QList<BeatInfo> rebuild(const QList<BeatInfo>& beats, int& downbeat, double bpm, double shiftSeconds,
    double factor, bool steady);

// The beat at or before `seconds` as a time or (asIndex) an index; -1 without a grid.
// `hint` is the caller's current beat index: the search starts there and it receives the
// index found (counted from the origin of the regular grid outside the list).
double previousBeat(const QList<BeatInfo>& beats, double bpm, double firstBeat, bool steady, double seconds,
    bool asIndex, int& hint);

// `seconds` snapped to the nearest subdivision of the beat list (snapSize beats per step,
// the later point on a tie); unchanged outside the list, without one or at size 0.
double snapToGrid(double seconds, const QList<BeatInfo>& beats, double snapSize);

// A frame position snapped to the nominal grid from `firstFrame` in steps of `stepFrames`
// (rounded, or truncated toward the grid origin).
int64_t snapToNominalGrid(int64_t frames, double firstFrame, double stepFrames, bool truncate);

// A loop end on the beat list: the nearest subdivision at or after the interval that holds
// `frames`, searching from beat `index` (which follows the search). False when no
// subdivision of the list reaches the position.
bool placeOnBeatList(const QList<BeatInfo>& beats, double sampleRate, double snapSize, int& index, int64_t& frames);

} // namespace dj::audio::beatgrid
