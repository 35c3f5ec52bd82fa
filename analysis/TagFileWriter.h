#pragma once

// How a tag write reaches the disk: both passes run on a copy beside the file, the copy is
// checked (valid for TagLib, the values read back, the audio packets unchanged), flushed and
// renamed over the file in one step. Where no copy can be made beside the file (a read-only
// folder, a file with several hard links) the file is written in place after a backup.
#include "analysis/TagsManagement.h"

namespace dj::audio {

class TagFileWriter
{
public:
    // Private tags and standard fields; a TagsManagement::WriteResult.
    static int write(const TagWriteInfo& info, int formatIndex);
    // Standard fields only, written safely; false when nothing could be written.
    static bool writeStandard(const TagWriteInfo& info, int formatIndex);
    // The standard-field pass on one file, saved in place.
    static bool standardPass(const QString& file, int formatIndex, const TagWriteInfo& info);

    static void setHook(TagsManagement::WriteHook hook);

    // The hidden name a write of `file` uses for its copy, and the pattern that finds copies
    // a crash left behind.
    static QString temporaryPattern(const QString& file);
    // Cleans up after the writes a crash cut short (each write is listed until it is done or
    // undone): removes their hidden copies, and puts back the old contents of files written
    // in place. Run at start, before any write; how many writes it cleaned up after.
    static int recoverInterruptedWrites();
};

} // namespace dj::audio
