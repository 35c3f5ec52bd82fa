#pragma once

// The style rules of the streaming windows: the light-theme rewrite, then, for the accent
// colours, the alternate palette.
#include "core/global_settings.h"

#include <QString>

namespace dj::view {

inline QString streamingStyleSheet(QString sheet, bool palette)
{
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    if (palette)
        global_settings.convertStyleSheetPalette(sheet);
    return sheet;
}

} // namespace dj::view
