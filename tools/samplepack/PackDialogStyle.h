/*
 * Supplies style-sheet text for the pack dialogs: button and progress-bar rules in the dark
 * colours, and a step that recolours a finished sheet for the light theme and the palette.
 */
#pragma once

// The look shared by the pack dialogs.
#include "core/global_settings.h"

#include <QString>

namespace dj::packstyle {

inline QString themed(QString style)
{
    // The first call returns the converted sheet and the second edits its argument in place, so
    // only the first result is assigned.
    style = global_settings.convertStyleSheetIfLightTheme(style);
    global_settings.convertStyleSheetPalette(style);
    return style;
}

// Push-button rules; `text` is the normal text colour.
inline QString buttonRules(const char* text)
{
    return QStringLiteral(
        "QPushButton {background-color: #191919; border: 1px solid #60b1d6; border-radius: 1px; padding: 6px;"
        " color: %1; font: bold 12px \"roboto\";}"
        "QPushButton:hover {background-color: #2b2b2b; color: #ffffff;}"
        "QPushButton:pressed {background-color: #141414; color: #4C4C4C;}"
        "QPushButton:disabled {border: 1px solid #111111; color: #4C4C4C; background-color: rgba(38, 38, 38, 50%);}")
        .arg(QLatin1String(text));
}

inline const char* progressRules()
{
    return "QProgressBar {border: 1px solid #808080; border-radius: 2px; text-align: center;}"
           "QProgressBar::chunk {background-color: #05B8CC; width: 10px;}";
}

} // namespace dj::packstyle
