#pragma once

namespace dj::view {
class DJMainWindow;
}

namespace dj::main {

// Start-up step 15 (keyboard): the keyboard map is read (the user's keyboard.xml, else the
// factory file, else the defaults) and the window's shortcuts are built from it before
// the first key press.
void loadKeyboardMap(dj::view::DJMainWindow* window);

// Start-up step 15 (mapping): the catalogue of mappable actions, read once.
void loadMappingCatalogue();

} // namespace dj::main
