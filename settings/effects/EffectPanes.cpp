#include "settings/effects/EffectPanes.h"

#include "settings/effects/FilterSettingsPane.h"

namespace dj::audio {

void installEffectSettingsPanes()
{
    // One registerFilterPane<PaneClass>(type) line per filter type with a pane.
}

} // namespace dj::audio
