#pragma once

// The streaming clients joined to the program: registered with the library (the browser's
// nodes, lists and menus), installed as the stream opener's byte source, connected to each
// deck's fetches and to the engine's session, and the window's stop-analysis button. Made
// before the library loads; removed after the engine has closed its decks.
namespace dj::audio {
class BassControl;
}

namespace dj::main {

void installStreamingServices(dj::audio::BassControl* engine);
// The main window's SoundCloud Go+ overlay and TIDAL sign-in popup; before the window is made.
void installStreamingWindows();
void removeStreamingServices();

} // namespace dj::main
