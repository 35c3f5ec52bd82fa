#pragma once

// A generated library for the benchmarks: tracks with beat grids and four cues each, written
// straight into a library file through SQLite's C API.

#include <QString>
#include <QStringList>

namespace quvara::bench {

inline constexpr int kGeneratedBeatsPerTrack = 480; // a four-minute track at 120 BPM

// Creates the library's tables in file when missing and adds the tracks.
void generateLibrary(const QString& file, int tracks);

// A library shaped as a real one is: analysed grids of 600-700 beats with decimals, one
// track in ten with a tempo change, an uneven number of cues (some with saved loops and
// analysed sections), and a dozen playlists.
void generateRealisticLibrary(const QString& file, int tracks);

// A library of the files at `paths` (WAV files on this machine), their tags read and nothing
// of them analysed yet.
void generateLibraryOfFiles(const QString& file, const QStringList& paths);

} // namespace quvara::bench
