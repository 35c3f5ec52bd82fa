/*
 * Supplies the style sheets of the effect settings in two layers. Three fixed sheets are built
 * once and handed out by reference, the same whatever the theme. The themed functions work on a
 * copy, turn it light when the light theme is on and, where wanted, run the palette conversion
 * over it. Their results are snapshots, so after a theme change a caller has to fetch the text and
 * set it again.
 */
#include "settings/effects/EffectsStyle.h"

#include "core/ConstantsTables.h"
#include "core/global_settings.h"

namespace dj::audio {

// Holds the general rules, grouped by widget class. Qt's type selectors also match subclasses, so
// the QSlider rules reach a CustomSlider as well. Set on a parent widget, the sheet applies to its
// children too.
const QString& effectsWidgetStyleSheet()
{
    // The static is built on the first call, and the language makes that happen once even if
    // threads race for it. QStringLiteral needs plain literals, so no runtime value can be spliced
    // in. Neighbouring pieces are joined with nothing between them, so a piece that breaks off
    // inside a rule has to keep its trailing space where the next word needs one.
    static const QString sheet = QStringLiteral(
        // QComboBox
        "QComboBox { border: 1px solid #363636; padding: 1px 5px 1px 5px; "
        "background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, stop:0 #212121, stop:1 #121212); "
        "color: #ffffff; }\n"
        "QComboBox::drop-down { width: 12px; border: 0px; }\n"
        "QComboBox::down-arrow { image: url(:/settings/res/settings/arrow_open.svg); }\n"
        "QComboBox QAbstractItemView { border: 2px solid #414141; background: transparent; "
        "alternate-background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2B292A, stop:1 #0D0F0E); "
        "selection-background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1f1c1e, stop:1 #b3b3b3); "
        "color: #ffffff; }\n"
        "QComboBox QScrollBar:vertical { width: 14px; border-image: url(:/browser/scroll_bgnd.svg); }\n"
        "QComboBox QScrollBar::handle:vertical { min-height: 6px; border-image: url(:/browser/scroll_thumb.svg); }\n"
        "QComboBox QScrollBar::add-line:vertical, QComboBox QScrollBar::sub-line:vertical { height: 10px; "
        "background: none; }\n"
        "QComboBox QScrollBar::up-arrow:vertical, QComboBox QScrollBar::down-arrow:vertical { background: none; }\n"
        // QSpinBox
        "QSpinBox { background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, stop:0 #212121, "
        "stop:1 #121212); color: #ffffff; }\n"
        "QSpinBox:disabled { background: #8C8C8C; color: #BFBFBF; border: 1px solid #595959; }\n"
        // QListWidget
        "QListWidget { border: 2px solid #333333; "
        "alternate-background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #302C2D, stop:1 #101010); "
        "font-weight: bold; color: #ffffff; }\n"
        "QListWidget QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1c1a1e, "
        "stop:1 #499eb5); margin-left: 5px; margin-right: 5px; }\n"
        "QListWidget::item { margin-left: 10px; margin-right: 10px; }\n"
        "QListWidget::item:hover, QListWidget::item:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
        "stop:0 #1f1c1e, stop:1 #b3b3b3); }\n"
        "QListWidget QScrollBar:vertical { width: 14px; border-image: url(:/browser/scroll_bgnd.svg); }\n"
        "QListWidget QScrollBar::handle:vertical { min-height: 6px; border-image: url(:/browser/scroll_thumb.svg); }\n"
        "QListWidget QScrollBar:horizontal { height: 14px; border-image: url(:/browser/h_scroll_bgnd.svg); }\n"
        "QListWidget QScrollBar::handle:horizontal { min-width: 6px; "
        "border-image: url(:/browser/h_scroll_thumb.svg); }\n"
        // QSlider
        "QSlider { margin-top: 3px; }\n"
        "QSlider::groove:horizontal { background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, "
        "stop:0 #777873, stop:1 #43463d); }\n"
        "QSlider::handle:horizontal { background: #82E8FF; width: 18px; border-radius: 3px; }\n"
        "QSlider::add-page:horizontal { background: transparent; border: 1px solid #333333; height: 4px; }\n"
        "QSlider::sub-page:horizontal:disabled, QSlider::add-page:horizontal:disabled { background: transparent; "
        "border-color: #999999; }\n"
        "QSlider::handle:horizontal:disabled { background: #82E8FF; border-radius: 4px; }\n"
        // FilterTabWidget
        "FilterTabWidget::pane { background: transparent; border: 2px solid #333333; }\n"
        "FilterTabWidget::tab-bar { border-top: 1px solid #333333; }\n"
        "QTabBar::tab { background: transparent; color: #ffffff; }\n"
        "QTabBar::tab:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1c1a1e, "
        "stop:1 #499eb5); }\n"
        // QPushButton
        "QPushButton { background-color: #191919; border: 1px solid #60b1d6; border-radius: 1px; padding: 6px; "
        "color: #b3b3b3; font-family: \"roboto\"; font-weight: bold; font-size: 12px; }\n"
        "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }\n"
        "QPushButton:pressed { background-color: #141414; color: #4C4C4C; }\n"
        "QPushButton:disabled { border-color: #111111; color: #4C4C4C; background-color: rgba(38, 38, 38, 50%); }\n"
        "QPushButton::menu-indicator { background: transparent; }\n"
        // QLineEdit
        "QLineEdit { background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, stop:0 #212121, "
        "stop:1 #121212); color: #b3b3b3; selection-color: #ffffff; selection-background-color: #60b1d6; "
        "border: 1px solid #333333; font-family: \"Roboto Bold\"; font-size: 11px; }\n"
        "QLineEdit QMenu::item { color: #ffffff; }\n"
        "QLineEdit QMenu::item:disabled { color: #a9a9a9; }\n"
        // QLabel, QCheckBox
        "QLabel { font-family: \"roboto\"; font-size: 13px; color: #b3b3b3; }\n"
        "QCheckBox { color: #b3b3b3; font-family: \"Roboto Bold\"; font-size: 11px; }\n"
        "QCheckBox::indicator { width: 15px; height: 15px; }\n"
        "QCheckBox::indicator:unchecked { image: url(:/sampler/checkbox_normal_settings.png); }\n"
        "QCheckBox::indicator:checked { image: url(:/sampler/checkbox_selected_settings.png); }\n");
    // The reference stays valid until static objects are destroyed at exit. A caller that wants to
    // alter the text has to copy it first, as lightThemed does.
    return sheet;
}

// Covers checkable group boxes. Their tick box is a subcontrol of QGroupBox, which the QCheckBox
// rules do not reach, so the same two images and the 15 pixel size are repeated here.
const QString& filterGroupBoxStyleSheet()
{
    // The title is placed in the margin area, and the top margin of 2ex is what leaves room for it
    // above the border.
    static const QString sheet = QStringLiteral(
        "QGroupBox { border: 2px solid #333333; font-weight: bold; color: #ffffff; margin-top: 2ex; }\n"
        "QGroupBox::title { subcontrol-origin: margin; padding: 0 3px; background-color: transparent; }\n"
        "QGroupBox::indicator { width: 15px; height: 15px; }\n"
        "QGroupBox::indicator:unchecked { image: url(:/sampler/checkbox_normal_settings.png); }\n"
        "QGroupBox::indicator:checked { image: url(:/sampler/checkbox_selected_settings.png); }\n");
    return sheet;
}

// Makes the groove and the page after the handle transparent, so what lies behind a row's sliders
// stays visible and mainly the handles are drawn. The selectors name the enclosing
// FloatTripleSlider, which makes them more specific than the plain QSlider rules when both stand
// in one sheet. The negative margin lets a handle reach 2 pixels past the groove above and below.
const QString& rowSliderStyleSheet()
{
    // Scoped to the rows, so one sheet on a pane styles every row's handles.
    static const QString sheet = QStringLiteral(
        "FloatTripleSlider QSlider::handle:horizontal { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
        "stop:0 #d4d4d4, stop:1 #afafaf); border: 1px solid #5c5c5c; width: 18px; margin: -2px 0; "
        "border-radius: 3px; }\n"
        "FloatTripleSlider QSlider::groove:horizontal { background: transparent; border: 0px; }\n"
        "FloatTripleSlider QSlider::add-page:horizontal { background: transparent; border: 0px; }\n"
        "FloatTripleSlider QSlider::handle:horizontal:disabled { background: qlineargradient(x1:0, y1:0, x2:1, "
        "y2:1, stop:0 #b4b4b4, stop:1 #8f8f8f); border: 1px solid #5c5c5c; width: 18px; margin: -2px 0; "
        "border-radius: 3px; }\n"
        "FloatTripleSlider QSlider::add-page:horizontal:disabled, "
        "FloatTripleSlider QSlider::sub-page:horizontal:disabled { background: transparent; }\n");
    return sheet;
}

// Gives back the sheet as it came unless the light theme is on. The theme is looked up on each
// call and nothing is cached.
QString lightThemed(const QString& sheet)
{
    // The conversion rewrites its argument in place, so it must work on a copy; otherwise the
    // shared static sheets would change for later callers. QString shares its data until one side
    // is modified, so without a conversion the copy costs next to nothing.
    QString text = sheet;
    if (dj::global_settings.isLightTheme())
        dj::global_settings.convertStyleSheetToLightTheme(text);
    return text;
}

// Themes the general sheet, with the palette step left to the caller's choice.
QString themedEffectsStyleSheet(bool palette)
{
    QString text = lightThemed(effectsWidgetStyleSheet());
    // Runs after the light conversion, so it sees the colours of the theme in use. In the other
    // order it would be given the unconverted ones under the light theme.
    if (palette)
        dj::global_settings.convertStyleSheetPalette(text);
    return text;
}

// Starts from the shared dj::pushButtonStyleSheet, not from the QPushButton rules above, and
// applies the palette step every time. DeckEffectWidget sets the result directly on its buttons,
// where a widget's own sheet takes precedence over rules inherited from a parent.
QString themedButtonStyleSheet()
{
    QString text = lightThemed(dj::pushButtonStyleSheet());
    dj::global_settings.convertStyleSheetPalette(text);
    return text;
}

} // namespace dj::audio
