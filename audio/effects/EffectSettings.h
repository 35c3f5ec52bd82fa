#pragma once

#include <QString>

namespace dj::audio {

// The few program settings the effects engine reads, in one place.
// audio thread: masterLimiterOn() is a single relaxed load.
int effectSampleRate();
bool masterLimiterOn();

// Set by the owners of those settings (the settings object and the mixer page).
void setEffectSampleRate(int rate);
void setMasterLimiterOn(bool on);

// Whether configuration files in the user directory replace the built-in ones, and
// whether fx.xml may be written back there.
bool loadConfigFromFiles();
void setLoadConfigFromFiles(bool on);
bool effectConfigWriteAllowed();
void setEffectConfigWriteAllowed(bool on);

// Path of an effects configuration file: the user directory's copy when loading from
// files is allowed and it exists, else the built-in ":/config/<name>".
QString effectConfigPath(const QString& fileName);

}  // namespace dj::audio
