#pragma once

// Where the program keeps its files. None of these returns a trailing separator.
#include <QString>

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
QString get_records_directory();       // created
QString get_loop_samples_directory();  // created
QString get_sample_pack_directory();   // not created: callers create it when they write there
QString get_samples_directory();       // start folder of the sample dialogs; not created

// Native separators become "/"; streaming paths ("SOUNDCLOUD://", "TIDAL://",
// "BEATPORT://", matched case-sensitively) pass unchanged.
QString toUniversalSeparators(const QString& path);

// True for a track of a streaming service (prefix matched without regard to case).
bool isTrackOnline(const QString& path);

// The folder of the profile in use when it is not Documents/Quvara, else empty.
QString userDirectoryOverride();
// Points get_user_directory at another folder (empty: back to Documents/Quvara).
void setUserDirectoryOverride(const QString& folder);

}  // namespace dj
