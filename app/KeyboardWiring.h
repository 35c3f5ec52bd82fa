#pragma once

#include <functional>

namespace dj {
class SettingsPageBase;
}
namespace dj::view {
class DJMainWindow;
}

namespace dj::main {

// Start-up step 15 (keyboard): the keyboard page is built, which reads the keyboard map (the
// user's keyboard.xml, else the factory file, else the defaults); `prepare` gets it before it
// is registered under the keyboard category; then the window builds its shortcuts, before
// the first key press. Until the settings library is part of the program there is no page:
// the map is read alone and the result is null.
dj::SettingsPageBase* loadKeyboardMap(
    dj::view::DJMainWindow* window, const std::function<void(dj::SettingsPageBase*)>& prepare = {});

// Start-up step 15 (mapping): the catalogue of mappable actions, read once.
void loadMappingCatalogue();

} // namespace dj::main
