#include "app/KeyboardWiring.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "midi/MappingAction.h"
#include "midi/keyboard/KeyboardMap.h"
#include "view/main/DJMainWindow.h"

// The keyboard page lives in the settings library, which comes with the settings window.
#if __has_include("settings/settings_panel.h")
#include "settings/settings_keyboard_control.h"
#define QUVARA_KEYBOARD_PAGE 1
#endif

namespace dj::main {

dj::SettingsPageBase* loadKeyboardMap(
    dj::view::DJMainWindow* window, const std::function<void(dj::SettingsPageBase*)>& prepare)
{
    dj::SettingsPageBase* page = nullptr;
#ifdef QUVARA_KEYBOARD_PAGE
    page = new settings_keyboard_control();
    if (prepare)
        prepare(page);
    settings_manager::instance()->register_settings_panel(SETTINGS_KEYBOARD, page);
#else
    global_settings.keyboard_shortcuts.set({});
    if (!keyboard::load(QString()))
        keyboard::addDefaults();
#endif
    if (window)
        window->app_settings_changed(SETTINGS_KEYBOARD);
    return page;
}

void loadMappingCatalogue()
{
    if (globalMappingActionList.isEmpty())
        loadMappingActions();
}

} // namespace dj::main
