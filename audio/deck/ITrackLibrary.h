#pragma once

// What a deck asks of the track library when it opens a track: the stored information of
// a path (tags, beat grid, cues, gain). The library database implements it; a deck without
// one takes what it needs from the file itself.
#include "core/AudioRecords.h"

#include <QString>

namespace dj::audio {

class ITrackLibrary
{
public:
    virtual ~ITrackLibrary() = default;
    // False when the library knows nothing of the path.
    virtual bool GetMediaInfo(const QString& path, dj::AUDIOTrackInfo& info) = 0;
};

} // namespace dj::audio
