#pragma once

// Recordings a crash or a kill left behind still carry "#" where the end time goes. At the
// next start their WAV headers are set to the whole frames on disk and "#" becomes the
// file's modification time, so they look like any finished recording.
#include <QDateTime>
#include <QStringList>

namespace dj::audio {

// The final name of a recording part for an end time: "#" in the file name (never the
// folder) replaced by the time, or by time and date when that name is taken.
QString finishedRecordingName(const QString& path, const QDateTime& end);

// Renames a recording part and its side file; false (nothing moved) when the target exists
// or the rename fails.
bool moveRecordingPart(const QString& from, const QString& to);

// Repairs and renames the interrupted recordings in `folder`; returns their new paths.
// Files that do not parse are left alone (and logged).
QStringList recoverInterruptedRecordings(const QString& folder);

} // namespace dj::audio
