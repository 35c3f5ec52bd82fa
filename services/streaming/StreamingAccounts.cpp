/*
 * Finds the page registered under SETTINGS_CONNECT; the cast gives null when it does not implement
 * this interface.
 */
#include "services/streaming/StreamingAccounts.h"

#include "core/SettingsCategory_enum.h"
#include "core/SettingsWindowBase.h"
#include "core/settings_manager.h"

namespace dj::streaming {

StreamingAccounts* StreamingAccounts::find()
{
    return dynamic_cast<StreamingAccounts*>(settings_manager::instance()->getSettingsPannel(SETTINGS_CONNECT));
}

} // namespace dj::streaming
