/*
 * Builds style sheets and label palettes from the theme in force at the moment of the call. The
 * button sheet and the label sheet both pass through the same light-theme step, and the button
 * sheet then has its palette colours converted as well. Results are plain snapshots, so after a
 * theme change the callers have to ask again.
 */
#include "browser/LibraryPanelStyle.h"

#include "core/global_settings.h"

#include <QLabel>
#include <QPalette>

namespace dj::view {

QString themedSheet(QString sheet)
{
    // The parameter is a copy that the conversion rewrites in place; outside the light theme the
    // sheet comes back unchanged.
    if (dj::app_settings::instance().isLightTheme())
        dj::app_settings::instance().convertStyleSheetToLightTheme(sheet);
    return sheet;
}

QString panelButtonSheet()
{
    QString sheet = themedSheet(QStringLiteral(
        "QPushButton { background-color: #191919; border-style: solid; border-width: 1px; border-radius: 1px;  "
        "border-color: #60b1d6; padding: 6px; color: #b3b3b3; font-family: \"roboto\"; font-weight: bold; "
        "font-size: 12px;}QPushButton:hover { background-color: #2b2b2b; color: #ffffff;}QPushButton:pressed { "
        "background-color: #141414; color: #4C4C4C;}QPushButton:disabled { border-color: #111111; color: #4C4C4C; "
        "background-color: rgba(38, 38, 38, 50%);}QPushButton::menu-indicator{background: transparent;}"));
    dj::app_settings::instance().convertStyleSheetPalette(sheet);
    return sheet;
}

void stylePanelLabel(QLabel* label)
{
    const QColor text = dj::app_settings::instance().isLightTheme() ? Qt::black : Qt::white;
    QPalette palette = label->palette();
    // Disabled is set along with the other groups, so the palette gives a disabled label no greyed
    // text. Starting from the label's own palette keeps the roles not named here.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::BrightText, QPalette::HighlightedText})
            palette.setColor(group, role, text);
        for (const auto role : {QPalette::Midlight, QPalette::Dark, QPalette::Mid})
            palette.setColor(group, role, Qt::transparent);
    }
    label->setPalette(palette);
    label->setStyleSheet(themedSheet(QStringLiteral("QLabel {font-family: \"roboto\"; font-size: 13px;color: #b3b3b3;}")));
}

} // namespace dj::view
