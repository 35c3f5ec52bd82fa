#pragma once

namespace dj::audio {

// Registers the settings pane of every filter type that has one with the filters' pane
// registry. The application calls it once at start-up, before the engine is made.
void installEffectSettingsPanes();

} // namespace dj::audio
