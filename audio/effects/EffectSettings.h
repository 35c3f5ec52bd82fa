#pragma once

#include <QString>

namespace dj::audio {

// The program settings the effects engine reads, in one place.
// The program's output sample rate (frames per second).
int effectSampleRate();
// audio thread: the mixer's master-limiter switch, one relaxed load.
bool masterLimiterOn();
// Whether fx.xml may be written back to the user directory at shutdown.
bool effectConfigWriteAllowed();
// Path of an effects configuration file: the user directory's copy when configuration
// files are loaded from there and it exists, else the built-in ":/config/<name>".
QString effectConfigPath(const QString& fileName);

} // namespace dj::audio
