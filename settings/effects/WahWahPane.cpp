/*
 * Describes the wah-wah pane as a table of nine rows and leaves the building to RowTablePane.
 * setupUi lays the table out in two columns and then sets the translated texts from it.
 */
#include "settings/effects/WahWahPane.h"

#include <QVBoxLayout>

namespace dj::audio {

namespace {

// The macro just marks the titles for extraction; RowTablePane::text translates them at run time.
// Its context must therefore equal the form name given to the constructor below.
#define WAH_TEXT(text) QT_TRANSLATE_NOOP("wahwah_settings_panel", text)
const PaneRowSpec kWahRows[] = {
    {1, "groupBox_3", "label_9", WAH_TEXT("Mid frequency")},
    {2, "groupBox", "label", WAH_TEXT("Modulation range")},
    {3, "groupBox_4", "label_13", WAH_TEXT("Modulation frequency ( in Hz)")},
    {4, "groupBox_2", "label_7", WAH_TEXT("Amount of feedback")},
    {5, "groupBox_5", "label_14", WAH_TEXT("Amount of feedforward (modulation output)")},
    {6, "groupBox_7", "label_15", WAH_TEXT("Amount of blend (modulation input)")},
    {7, "groupBox_8", "label_16", WAH_TEXT("Amount of low pass filtering in feedback")},
    {8, "groupBox_9", "label_17", WAH_TEXT("crosschannel amount of processed samples")},
    {9, "groupBox_10", "label_18", WAH_TEXT("Amount of effect")},
};
#undef WAH_TEXT

} // namespace

void Ui_wahwah_settings_panel::setupUi(WahWahPane* pane)
{
    pane->resize(649, 552);
    pane->contentLayout()->setSpacing(0);
    // The 9 must match the number of entries in kWahRows. Rows 6 to 9 go right, above the
    // oscillator controls.
    pane->addColumns(kWahRows, 9, 5, true);
    retranslateUi(pane);
}

void Ui_wahwah_settings_panel::retranslateUi(WahWahPane* pane)
{
    pane->retranslateRows();
}

WahWahPane::WahWahPane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "wahwah_settings_panel", parent)
{
}

} // namespace dj::audio
