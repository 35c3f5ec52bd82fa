/*
 * Builds the style sheet texts for the settings pages and passes each through the theme conversion
 * in global_settings. The functions keep no state and return plain strings, so a sheet reflects
 * the theme at the time of the call; after a theme change the caller has to fetch and set it
 * again.
 */
#include "settings/SettingsStyles.h"

#include "core/ConstantsTables.h"
#include "core/global_settings.h"

namespace dj::settings_styles {

// The 10px margins above and below the bar leave room for the two 10px line buttons, which are
// placed in the margin by their subcontrol-origin.
QString scrollArea(bool withTrailingRules)
{
    QString sheet = QStringLiteral(
        "QScrollBar:vertical {background-color: #000000; margin: 10px 0px 10px 0px; width: 11px;}"
        "QScrollBar::handle:vertical {width: 11px; background-color: #262626; border: 1px solid #000000; "
        "border-right: 0px;}"
        "QScrollBar::add-line:vertical {background-color: #000000; height: 10px; subcontrol-position: bottom; "
        "subcontrol-origin: margin;}"
        "QScrollBar::sub-line:vertical {background-color: #000000; height: 10px; subcontrol-position: top; "
        "subcontrol-origin: margin;}"
        "QScrollBar::up-arrow:vertical {width: 12px; height: 12px; image: url(:/browser/scroll_top_arrow.svg);}"
        "QScrollBar::down-arrow:vertical {width: 12px; height: 12px; "
        "image: url(:/browser/scroll_bottom_arrow.svg);}"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {background-color: none;}");
    // The QWidget rule also matches the descendants of the widget that gets the sheet, hence the
    // switch to leave it out.
    if (withTrailingRules)
        sheet += QStringLiteral("QWidget {background: #262626;}QScrollArea {border: none;}");
    return global_settings.convertStyleSheetIfLightTheme(sheet);
}

// The negative margin lets the handle stand out of the thin groove: 2px of groove plus 5px above
// and below gives its 12px height.
QString slider()
{
    return global_settings.convertStyleSheetIfLightTheme(QStringLiteral(
        "QSlider::groove:horizontal {background: #000000; height: 2px; margin: 0px 4px;}"
        "QSlider::handle:horizontal {background: #ffffff; width: 5px; height: 12px; margin: -5px 0; border: none;}"
        "QSlider::handle:horizontal:hover {width: 4px; height: 10px; border-top: 1px solid #408096; "
        "border-right: 1px solid #408096;}"
        "QSlider::handle:horizontal:pressed {width: 4px; height: 10px; border-top: 1px solid #60b1d6; "
        "border-right: 1px solid #60b1d6;}"
        "QSlider::handle:horizontal:disabled {background: #9c9c9c;}"
        "QSlider::sub-page:horizontal {background: rgb(204, 204, 204);}"
        "QSlider::add-page:horizontal {background: #000000;}"));
}

// Equal minimum and maximum heights keep a layout from stretching the line.
QString separatorLine()
{
    return global_settings.convertStyleSheetIfLightTheme(
        QStringLiteral("QFrame {background: #000000; border-top: 1px solid #333333; border-bottom: 1px solid "
                       "#333333; max-height: 4px; min-height: 4px;}"));
}

QString label(int leftMargin)
{
    // A leftMargin of 25 yields "margin-left: 25px;".
    return global_settings.convertStyleSheetIfLightTheme(
        QStringLiteral("QLabel {color: #b3b3b3; margin-left: %1px;}").arg(leftMargin));
}

QString okButton()
{
    // The width rule is appended after the standard button rules, so it wins over an equally
    // specific min-width there.
    QString sheet = global_settings.convertStyleSheetIfLightTheme(
        pushButtonStyleSheet() + QStringLiteral("QPushButton {min-width: 90px;}"));
    // Works on the local string in place, after the theme conversion.
    global_settings.convertStyleSheetPalette(sheet);
    return sheet;
}

} // namespace dj::settings_styles
