#pragma once

#include <QString>

namespace dj::audio {

// A decoding stream of a track for the analysis pass or the waveform reader; 0 on failure.
// Tracks of the streaming services ("SOUNDCLOUD://", "TIDAL://") are decoded from memory.
unsigned int openAnalysisStream(const QString& path, unsigned int flags);

} // namespace dj::audio
