#pragma once

// Whole-or-nothing copies of the library's files: the backups taken before a tool or the
// shutdown changes them, the checks a library file must pass before it is used.
#include <QString>

namespace dj::dbase {

// Copies are written under this suffix and renamed when complete, so a partial file never
// carries the final name.
inline constexpr const char* kPartSuffix = ".part";

bool isSqliteFile(const QString& path);

// A consistent copy of a live SQLite database (write-ahead log included) through VACUUM INTO,
// whole or not at all. The target must not exist.
bool backupDatabase(const QString& source, const QString& target);

// A plain copy, whole or not at all. The target must not exist.
bool copyFileComplete(const QString& source, const QString& target);

// Backs a file up before a tool changes it, into "<user folder>/backup/tools" as
// "<base>_<operation>_<yyyy_MM_dd_HHmmss>.<suffix>", keeping the newest five per operation.
// The backup's path, or empty (with the reason in error) when no complete copy was made.
QString backupForTool(const QString& path, const QString& operation, QString* error = nullptr);

// Backs a library file up beside itself as "<base>.back", else "<base>_1.back", ... (the
// first name not taken). The backup's path, or empty when it failed.
QString backupBeside(const QString& path);

// Whether a file can serve as the library: named "Quvara.db", an SQLite file that passes
// quick_check and has the tracks table. False with the reason otherwise.
bool isUsableLibraryFile(const QString& path, QString* reason);

} // namespace dj::dbase
