#pragma once

// Bounds on what the readers of foreign files accept. Every reader takes them from here, so a
// test lowers one to meet it with a small file.
#include <QtGlobal>

namespace dj::dbase {

struct ImportLimits
{
    qint64 maxXmlFileBytes = qint64(1) << 30; // iTunes and rekordbox files
    int maxElementDepth = 256;
    int maxNodeNesting = 64; // rekordbox NODE elements
    qint64 maxTracks = 2'000'000; // per file
    qsizetype maxValueChars = 64 * 1024; // one key, string or attribute
    int maxPlaylistParentDepth = 64; // iTunes parent chains
    qint64 maxCrateBytes = qint64(64) << 20;
    qsizetype maxCratePathUnits = 32'768;
    qint64 maxTagBytes = qint64(64) << 20; // ID3 tags read for Serato markers
    qint64 maxMarkersBytes = qint64(1) << 20; // one Markers2 object
    qint64 maxCoverBytes = qint64(20) << 20;
    qint64 maxLookupBytes = qint64(1) << 20;
    int maxPicturePixels = 10'000; // per side
    int maxRedirects = 5;
    int imageTimeoutMs = 2'000;
    int lookupTimeoutMs = 10'000;

    // The limits in force; tests change them and put them back with reset().
    static ImportLimits& current();
    static void reset();
};

} // namespace dj::dbase
