/*
 * Looks the page up afresh on each call and yields null when none is registered or it lacks this
 * interface.
 */
#include "view/streaming/StreamingAccountsView.h"

#include "core/SettingsCategory_enum.h"
#include "core/SettingsWindowBase.h"
#include "core/settings_manager.h"

namespace dj::view {

StreamingAccountsView* StreamingAccountsView::find()
{
    return dynamic_cast<StreamingAccountsView*>(settings_manager::instance()->getSettingsPannel(SETTINGS_CONNECT));
}

} // namespace dj::view
