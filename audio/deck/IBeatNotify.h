#pragma once

namespace dj::audio {

// What the scratcher tells about beats crossed while rendering. Called on the audio thread:
// implementations must not block or allocate. index -1 is an idle tick of a stopped deck.
class IBeatNotify
{
public:
    virtual ~IBeatNotify() = default;
    virtual void receiveBeatFromTrack(int index, double when) = 0;
};

} // namespace dj::audio
