#pragma once

// The look the track tools share: theme rewrites, the table fonts and the dark push button.
#include "core/global_settings.h"
#include "view/widgets/NameDialogStyle.h"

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

// The dark push button, themed and with the palette applied; extra adds size rules.
inline QString buttonSheet(const char* extra = "")
{
    return namestyle::buttonSheet(extra);
}

} // namespace dj::toolstyle
