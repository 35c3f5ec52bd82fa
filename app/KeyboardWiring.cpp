/*
 * Fills the global keyboard map and mapping catalogue at start-up.
 */
#include "app/KeyboardWiring.h"

#include "core/global_settings.h"
#include "midi/MappingAction.h"
#include "midi/keyboard/KeyboardMap.h"
#include "view/main/DJMainWindow.h"

namespace dj::main {

void loadKeyboardMap(dj::view::DJMainWindow* window)
{
    // Emptied first, so shortcuts from an earlier load cannot remain beside the new ones.
    global_settings.keyboard_shortcuts.set({});
    if (!keyboard::load(QString()))
        keyboard::addDefaults();
    if (window)
        window->app_settings_changed(SETTINGS_KEYBOARD);
}

void loadMappingCatalogue()
{
    // A filled list is kept, so repeat calls add no duplicates.
    if (globalMappingActionList.isEmpty())
        loadMappingActions();
}

} // namespace dj::main
