#pragma once

namespace quvara::platform {

// Routes ALSA's and JACK's own complaints (no sound card, no sequencer, no JACK server) to
// the logging category "quvara.audio.libraries", off by default, instead of standard error.
// The handler is process-wide; the audio and MIDI layers both call this before they touch
// either library. Both are looked up, not linked, so this costs nothing without them.
void quietSoundLibraries();

} // namespace quvara::platform
