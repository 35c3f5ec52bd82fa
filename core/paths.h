#pragma once

// Where the program keeps its files. None of these returns a trailing separator.
#include <QString>
#include <functional>

namespace dj {

// Documents/Quvara, created when missing. While a throw-away profile is active (store
// mode) this is the profile folder instead.
QString get_user_directory();

// "Demo" under the resource root (false) or under the user folder (true); not created.
QString get_demo_directory(bool inUser);
QString get_democopy_directory();

// Folders of earlier versions under the user folder, kept for the one-time move.
QString get_old_records_directory();
QString get_old_sample_pack_directory();
QString get_old_loop_samples_directory();

// New files live under the Music folder's Quvara folder.
QString get_records_directory(); // created
QString get_loop_samples_directory(); // created
QString get_sample_pack_directory(); // not created: callers create it when they write there
QString get_samples_directory(); // start folder of the sample dialogs; not created

// Native separators become "/"; streaming paths ("SOUNDCLOUD://", "TIDAL://",
// "BEATPORT://", matched case-sensitively) pass unchanged.
QString toUniversalSeparators(const QString& path);

// True for a track of a streaming service (prefix matched without regard to case).
bool isTrackOnline(const QString& path);

// The folder of the profile in use when it is not Documents/Quvara, else empty.
QString userDirectoryOverride();
// Points get_user_directory at another folder (empty: back to Documents/Quvara).
void setUserDirectoryOverride(const QString& folder);

} // namespace dj

namespace dj {

// Breadth-first count of the sub-folders under folder (no symbolic links); after each
// folder found, progress(0, found so far).
int countDirsWithProgress(const QString& folder, const std::function<void(int, int)>& progress);

// Called for every file moveDirTracks moved, so the library can follow it.
using TrackRelocator = std::function<void(const QString& from, const QString& to)>;
void setTrackRelocator(TrackRelocator relocator);

// Moves every file of the tree into the same place under to, never over an existing file
// and without following symbolic links, and tells the relocator about each file actually
// moved. Refuses (false) when to is from itself or lies inside it; true when every file
// moved. Nothing happens when from does not exist.
bool moveDirTracks(const QString& from, const QString& to);

} // namespace dj
