#pragma once

// The effects settings page the application builds at start-up: the filter panes' makers
// (before the engine is made) and the page over the engine's effect list. The program's
// start-up and the tests of the wired program go through these functions.
namespace dj::audio {
class BassControl;
class settings_effects;
} // namespace dj::audio

namespace dj::main {

// Fills the filters' pane registry (once).
void installEffectPanes();

// The Effects page (category effects, 3) over the engine's effect list, registered with the
// settings store; the page brings its own OK/Cancel line. Null without an engine.
dj::audio::settings_effects* buildEffectsPage(dj::audio::BassControl* engine);

} // namespace dj::main
