#pragma once

// A generated library for the benchmarks: tracks with beat grids and four cues each, written
// straight into a library file through SQLite's C API.

#include <QString>

namespace quvara::bench {

inline constexpr int kGeneratedBeatsPerTrack = 480; // a four-minute track at 120 BPM

// Creates the library's tables in file when missing and adds the tracks.
void generateLibrary(const QString& file, int tracks);

} // namespace quvara::bench
