/*
 * Describes the gater's form as a table of three rows, which RowTablePane builds and translates,
 * and replaces the value text of the rate row with the label from the gate's own table.
 */
#include "settings/effects/GaterPane.h"

#include "audio/effects/zpeffects/MFilterGater.h"

#include <QVBoxLayout>

#include <algorithm>

namespace dj::audio {

namespace {

// Marks the text for translation under the pane's name and leaves it a plain literal.
#define GATER_TEXT(text) QT_TRANSLATE_NOOP("gater_settings_pane", text)
constexpr int kGaterSliceParam = 2;
const PaneRowSpec kGaterRows[] = {
    {1, "groupBox", "label", GATER_TEXT("Decay rate in milliseconds")},
    {2, "groupBox_2", "label_7", GATER_TEXT("Ramp in rate in milliseconds")},
    {3, "groupBox_3", "label_9", GATER_TEXT("On/off rate in beats 0...5 = Off--1/2--1/4--1/8--1/16--1/32"),
        RowLabel::GateName},
};
#undef GATER_TEXT

} // namespace

void Ui_gater_settings_pane::setupUi(GaterPane* pane)
{
    pane->resize(394, 380);
    // The count has to match the number of entries in kGaterRows.
    pane->addRows(kGaterRows, 3);
    retranslateUi(pane);
}

void Ui_gater_settings_pane::retranslateUi(GaterPane* pane)
{
    pane->retranslateRows();
}

GaterPane::GaterPane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "gater_settings_pane", parent)
{
}

QString GaterPane::valueText(int param) const
{
    // For another kind of filter the cast gives null and the base class's text is used.
    auto* gater = qobject_cast<MFilterGater*>(&filter());
    if (param != kGaterSliceParam || !gater)
        return RowTablePane::valueText(param);
    // The entry the gate really uses, whatever the row holds.
    return QString::fromLatin1(MFilterGater::kGateTable[std::clamp(gater->rateIndex(), 0, 5)].label);
}

} // namespace dj::audio
