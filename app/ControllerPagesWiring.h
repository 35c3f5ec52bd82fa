#pragma once

// The controller settings pages and the in-app mapping mode in the program: the Controllers
// and Mapping pages registered under their categories with their button rows, the output
// either reports (a controller's own sound card) to the audio page, the keyboard
// page's value dialog, the browser panel's maker of
// "MIDI MAPPER", and a refused mapping mode to the window's alert. The program's start-up
// and the end-to-end tests of mapping go through this one function.
#include <functional>

namespace dj {
class settings_mapping;
class settings_panel;
}
namespace dj::midi {
class ControllerSettings;
}
namespace dj::view {
class DJMainWindow;
}

namespace dj::main {

dj::settings_mapping* buildControllerPages(dj::midi::ControllerSettings* controllers, dj::view::DJMainWindow* window,
    const std::function<void(dj::settings_panel*)>& buttons = {});

} // namespace dj::main
