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

// Moves a damaged library file out of the way, to "<base>_damaged_<yyyy_MM_dd_HHmmss>.<suffix>"
// in its folder, with its log and shared-memory files, so a new file can take its name and
// the old one stays for recovery. The new path, or empty when it could not be moved.
QString setDamagedFileAside(const QString& file);

// The newest of the shutdown's backups of a library file ("<user folder>/backup/
// <base>_back_<yyyy_MM_dd>.<suffix>") that can serve as the library; empty when none can.
QString newestLibraryBackup(const QString& file);

// Asks the next start to put a backup in place of the library file before opening it (the
// file then in use is set aside as "<base>_replaced_<stamp>.<suffix>"). False when the
// request could not be written.
bool requestRestore(const QString& file, const QString& backup);
// Carries out a restore asked for by requestRestore; to be called before the file is opened.
// True when the backup now stands under the file's name.
bool applyRequestedRestore(const QString& file);

// Whether a file can serve as the library: named "Quvara.db", an SQLite file that passes
// quick_check and has the tracks table. False with the reason otherwise.
bool isUsableLibraryFile(const QString& path, QString* reason);

} // namespace dj::dbase
