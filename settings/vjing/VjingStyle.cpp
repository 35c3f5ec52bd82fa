/*
 * Reads the global theme and palette settings on each call, so texts already returned do not
 * follow later changes.
 */
#include "settings/vjing/VjingStyle.h"

#include "core/global_settings.h"

namespace dj::vjing_style {

QString sheet(QString text, bool palette)
{
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(text);
    if (palette)
        global_settings.convertStyleSheetPalette(text);
    return text;
}

QString progressColour()
{
    QString accent = global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff");
    // Qt reads #AARRGGBB, so "#00a4ff" becomes "#7f00a4ff".
    return accent.replace(QLatin1Char('#'), QLatin1String("#7f"));
}

} // namespace dj::vjing_style
