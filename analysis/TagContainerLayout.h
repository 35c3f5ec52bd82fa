#pragma once

// Checks that the structure of a container fits its file before a tag write rewrites it.
// TagLib's save copies boxes and objects by the sizes their headers claim: a damaged size
// makes it write gigabytes, so such a file is refused before anything is written.
#include <QString>

namespace dj::audio {

class TagContainerLayout
{
public:
    // MP4: every box of the tree the tag writer walks lies inside its parent and the file.
    static bool mp4Fits(const QString& path);
    // ASF: the header object and its objects (and those of its extension) tile their
    // parents, and each top-level object lies inside the file.
    static bool asfFits(const QString& path);
    // WAV (RIFF, little-endian sizes) and AIFF (FORM, big-endian): every chunk lies inside
    // the file. A data chunk that claims 2 GB in a small file would have the new tag chunk
    // placed, and the file's size written, from that claim.
    static bool riffFits(const QString& path, bool bigEndian);
    // The check for a writer format index; formats without one pass.
    static bool fits(const QString& path, int formatIndex);
    // False when the file's first bytes are those of another known format than the writer
    // format index (the name's) gives, such as MP3 audio under a .wav name; contents that
    // read as no known format pass, for the checks above to judge.
    static bool holdsItsFormat(const QString& path, int formatIndex);
};

} // namespace dj::audio
