#pragma once

// Recording into a sampler slot is the recorder's work; the recorder lives above the decks
// and installs itself here. Without one a slot cannot record, and the deck says so.
#include <memory>

namespace dj::audio {

class BassSample3;

class SampleRecorder
{
public:
    virtual ~SampleRecorder() = default;
    // Starts recording what `deckMixer` plays into the slot (the slot is then recording);
    // false when it cannot.
    virtual bool recordSampleStart(BassSample3* slot, unsigned int deckMixer) = 0;
    // Ends the slot's recording: kept as the slot's sample, or thrown away with `abandon`.
    virtual void recordSampleStop(BassSample3* slot, bool abandon) = 0;

    // Engine thread. Replaces the recorder; null removes it.
    static void install(std::shared_ptr<SampleRecorder> recorder);
    // The installed recorder, or null.
    static std::shared_ptr<SampleRecorder> current();
};

} // namespace dj::audio
