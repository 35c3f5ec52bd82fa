#pragma once

// The frame the suggestion panel and the preparation list share: a 300-pixel panel with a
// title row (title, one button of its own, the options toggle), the list's place, and the
// options area that the toggle swaps for the list.
#include <QSize>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;
class SvgButton;

namespace dj {

struct MixPanelNames
{
    const char* titleLayout;
    int titleSpacing;
    const char* button;
    QSize buttonSize;
    const char* listLayout;
    const char* settingsLayout;
};

struct MixPanelForm
{
    QVBoxLayout* layout = nullptr;
    QLabel* title = nullptr;
    SvgButton* button = nullptr;
    SvgButton* options = nullptr;
    QVBoxLayout* listLayout = nullptr;
    QWidget* settings = nullptr;
    QVBoxLayout* settingsLayout = nullptr;
};

// Builds the frame into the panel; the options area starts hidden and empty.
MixPanelForm buildMixPanelForm(QWidget* panel, const MixPanelNames& names);
// One row of the options area: the label at the left, the control at the right.
void addOptionRow(QVBoxLayout* settings, QLabel* label, QWidget* control);

} // namespace dj
