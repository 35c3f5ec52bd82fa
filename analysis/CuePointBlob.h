#pragma once

// The binary blob that carries all cue points of a track inside its tags: a version byte,
// then one record per cue in ascending cue number. Written as version 4, read as 1 to 4.
#include "core/AudioRecords.h"

#include <QByteArray>

namespace dj::audio {

inline constexpr quint8 kCueBlobVersion = 4;

// False for an empty map (nothing is written then).
bool EncodeCuePoints(const dj::AudioCueMap& cues, QByteArray* out);

// Adds the decoded cues to `cues`, a later record replacing an earlier one of the same
// number. False on an empty blob, an unknown version or a record cut short; the cues decoded
// before the fault stay in the map. Records with a position that is not a finite, positive
// number are dropped, and a colour outside the pad palette reads as red.
bool DecodeCuePoints(const QByteArray& blob, dj::AudioCueMap* cues);

} // namespace dj::audio
