#pragma once

// The look of the small dialogs (new names, renames, the cue name, the track tools): the dark
// push button and the theme rewrites.
#include "core/global_settings.h"

#include <QString>

namespace dj::namestyle {

// The dark push button; size holds extra rules for it ("height: 20px; width: 75px;").
inline QString buttonSheet(const char* size = "")
{
    QString sheet = global_settings.convertStyleSheetIfLightTheme(
        QStringLiteral("QPushButton { background-color: #191919; border-style: solid; border-width: 1px; "
                       "border-radius: 1px; border-color: #60b1d6; padding: 6px; color: #b3b3b3; "
                       "font-family: \"roboto\"; font-weight: bold; font-size: 12px; %1}"
                       "QPushButton:hover { background-color: #2b2b2b; color: #ffffff;}"
                       "QPushButton:pressed { background-color: #141414; color: #4C4C4C;}"
                       "QPushButton:disabled { border-color: #111111; color: #4C4C4C; "
                       "background-color: rgba(38, 38, 38, 50%);}"
                       "QPushButton::menu-indicator{background: transparent;}")
            .arg(QLatin1String(size)));
    global_settings.convertStyleSheetPalette(sheet);
    return sheet;
}

// A sheet with only the light-theme rewrite.
inline QString themed(const char* sheet)
{
    return global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(sheet));
}

// A sheet with the light-theme rewrite, then the palette.
inline QString themedWithPalette(const QString& sheet)
{
    QString text = global_settings.convertStyleSheetIfLightTheme(sheet);
    global_settings.convertStyleSheetPalette(text);
    return text;
}

} // namespace dj::namestyle
