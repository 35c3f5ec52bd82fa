/*
 * Returns the page already registered for its category, or else builds one, adds its row if a row
 * function is given, and registers it.
 */
#include "app/VjingPageWiring.h"

#include "core/settings_manager.h"
#include "settings/vjing/SettingsVjing.h"

namespace dj::main {

dj::SettingsVjing* buildVjingPage(const ButtonRow& buttons)
{
    auto* settings = dj::settings_manager::instance();
    if (auto* page = qobject_cast<dj::SettingsVjing*>(settings->getSettingsPannel(dj::SETTINGS_VJING)))
        return page;
    auto* page = new dj::SettingsVjing;
    if (buttons)
        buttons(page);
    settings->register_settings_panel(dj::SETTINGS_VJING, page);
    return page;
}

} // namespace dj::main
