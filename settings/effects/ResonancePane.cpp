/*
 * Builds a five-row form from a table and labels it; the pane adds no fill or connect step of its
 * own, so everything beyond the layout is left to RowTablePane.
 */
#include "settings/effects/ResonancePane.h"

#include <QVBoxLayout>

namespace dj::audio {

namespace {

#define RESONANCE_TEXT(text) QT_TRANSLATE_NOOP("resonancelp_settings_pane", text)
// The last row asks for OrderName, so its value is shown as a name instead of a plain number.
const PaneRowSpec kResonanceRows[] = {
    {1, "groupBox_3", "label_9", RESONANCE_TEXT("Modulation between the CutOff and the Depth(Hz)")},
    {2, "groupBox", "label", RESONANCE_TEXT("Modulation frequency(Hz)")},
    {3, "groupBox_4", "label_13", RESONANCE_TEXT("Cut-off frequency(Hz)")},
    {4, "groupBox_2", "label_7", RESONANCE_TEXT("Filter resonance at cutoff")},
    {5, "groupBox_5", "label_8", RESONANCE_TEXT("Filter order"), RowLabel::OrderName},
};
#undef RESONANCE_TEXT

} // namespace

void Ui_resonancelp_settings_pane::setupUi(ResonancePane* pane)
{
    pane->resize(673, 446);
    pane->contentLayout()->setSpacing(0);
    // The 5 is the length of kResonanceRows; change both together.
    pane->addColumns(kResonanceRows, 5, 3, true, 2);
    retranslateUi(pane);
}

void Ui_resonancelp_settings_pane::retranslateUi(ResonancePane* pane)
{
    pane->retranslateRows();
}

ResonancePane::ResonancePane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "resonancelp_settings_pane", parent)
{
}

} // namespace dj::audio
