#pragma once

// The look the library panels share: their push buttons and their text labels.
#include <QString>

class QLabel;
class QWidget;

namespace dj::view {

// A style sheet rewritten for the light theme when it is in force.
QString themedSheet(QString sheet);
// The push-button sheet, themed and in the palette in force.
QString panelButtonSheet();
// White text (black in the light theme) on a transparent ground, in the panels' font.
void stylePanelLabel(QLabel* label);

} // namespace dj::view
