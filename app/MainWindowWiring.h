#pragma once

// The one place where the main window meets the engine and the library. The program's
// start-up and every test of the wired window build it through these functions, so a test
// sees exactly the connections a person's clicks go through.
#include "core/DecksConfig.h"

namespace dj::audio {
class BassControl;
}
namespace dj::dbase {
class FPlaylistDatabase;
}
namespace dj::view {
class DJMainWindow;
}

namespace dj::main {

// The main window on the skin's hub, with the services the skin asks of the layers above
// it (help overlay, overview drawing, covers, drop checks).
dj::view::DJMainWindow* createMainWindow();

// After the library has loaded: every skin element connected to the hub (once), the start
// screen and the browser.
void initMainWindow(dj::view::DJMainWindow* window);

// The window's actions to the engine, the engine's state and errors back, the waveforms'
// position source, the library's analysis state, and the stored deck layout. Safe to call
// again on the same window and engine: no connection is made twice. A null engine or
// library leaves its side unwired.
void wireMainWindow(dj::view::DJMainWindow* window, dj::audio::BassControl* engine,
    dj::dbase::FPlaylistDatabase* library, const DecksConfig& decks);

// Before the engine goes: the waveforms and the layouts stop asking it.
void unwireEngine();

} // namespace dj::main
