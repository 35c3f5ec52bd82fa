#pragma once

#include <QString>

class QWidget;

namespace dj::audio {

// The one style sheet of the effects pages: panes, the page, the value pop-up and the
// fine-adjust window.
const QString& effectsWidgetStyleSheet();
// The frame of every pane's "Enabled" box and parameter rows.
const QString& filterGroupBoxStyleSheet();
// The row slider's handle sheet, scoped to the rows: set once on whatever holds them.
const QString& rowSliderStyleSheet();

// The effects sheet as the theme wants it: rewritten for the light theme when that is in
// force, and through the palette conversion when `palette` is set.
QString themedEffectsStyleSheet(bool palette);
// A sheet rewritten for the light theme when it is in force.
QString lightThemed(const QString& sheet);
// The settings button sheet, light-themed and palette-converted.
QString themedButtonStyleSheet();

} // namespace dj::audio
