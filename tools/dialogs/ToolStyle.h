#pragma once

// The look the track tools share: theme rewrites, the table fonts and the dark push button.
#include "core/global_settings.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace dj::toolstyle {

inline QString lightIfNeeded(QString sheet)
{
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    return sheet;
}

inline QColor themed(QColor colour)
{
    if (global_settings.isLightTheme())
        global_settings.convertColorToLightTheme(colour);
    return colour;
}

// Table headers and labels.
inline QFont headerFont()
{
    QFont font(QStringLiteral("Roboto Bold"));
    font.setPixelSize(11);
    font.setLetterSpacing(QFont::PercentageSpacing, 125);
    return font;
}

// Table values and their editors.
inline QFont valueFont()
{
    QFont font(QStringLiteral("Open Sans"));
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::PercentageSpacing, 125);
    return font;
}

// The dark push button, themed and with the palette applied.
inline QString buttonSheet(const char* extra = "")
{
    QString sheet = lightIfNeeded(QStringLiteral(
        "QPushButton {background-color: #191919; border: 1px solid #60b1d6; border-radius: 1px; padding: 6px;"
        " font: bold 12px \"roboto\"; color: #b3b3b3; %1}"
        "QPushButton:hover {background-color: #2b2b2b; color: #ffffff;}"
        "QPushButton:pressed {background-color: #141414; color: #4C4C4C;}"
        "QPushButton:disabled {border: 1px solid #111111; color: #4C4C4C; background-color: rgba(38, 38, 38, 50%);}")
            .arg(QLatin1String(extra)));
    global_settings.convertStyleSheetPalette(sheet);
    return sheet;
}

} // namespace dj::toolstyle
