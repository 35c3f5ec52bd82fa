/*
 * Registers the filter panes once and builds the effects page on first request, with the settings
 * manager keeping the page for later calls.
 */
#include "app/EffectsPageWiring.h"

#include "audio/control/BassControl.h"
#include "core/settings_manager.h"
#include "settings/effects/EffectPanes.h"
#include "settings/effects/settings_effects.h"

namespace dj::main {

void installEffectPanes()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    dj::audio::installEffectSettingsPanes();
}

dj::audio::settings_effects* buildEffectsPage(dj::audio::BassControl* engine)
{
    if (!engine || !engine->effectConfig())
        return nullptr;
    auto* settings = dj::settings_manager::instance();
    // A page already registered is returned whatever engine is passed, so it stays on the effect
    // list it was built with.
    if (auto* page = qobject_cast<dj::audio::settings_effects*>(settings->getSettingsPannel(dj::SETTINGS_EFFECTS)))
        return page;
    auto* page = new dj::audio::settings_effects(engine->effectConfig());
    settings->register_settings_panel(dj::SETTINGS_EFFECTS, page);
    return page;
}

} // namespace dj::main
