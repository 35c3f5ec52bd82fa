/*
 * Lays out the gain control's settings from a fixed table of five rows. The pane passes itself to
 * setupUi, which builds the rows, renames the widgets of the last two and finally sets the texts.
 * Nothing here reads or writes the filter directly; the pane only hands it to RowTablePane.
 */
#include "settings/effects/AgcPane.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "settings/effects/FloatTripleSlider.h"

namespace dj::audio {

namespace {

#define AGC_TEXT(text) QT_TRANSLATE_NOOP("agc_settings_pane", text)
// Numbered as the filter numbers its parameters (1-5); the form's own row numbers skip 4.
const PaneRowSpec kAgcRows[] = {
    {1, "groupBox_3", "label_9", AGC_TEXT("Gain(dB)")},
    {2, "groupBox", "label", AGC_TEXT("Threshold(dB)")},
    {3, "groupBox_4", "label_13", AGC_TEXT("Target(dB)")},
    {4, "groupBox_5", "label_14", AGC_TEXT("Attack(ms)")},
    {5, "groupBox_7", "label_15", AGC_TEXT("Release(ms)")},
};
#undef AGC_TEXT

} // namespace

void Ui_agc_settings_pane::setupUi(AgcPane* pane)
{
    pane->resize(583, 493);
    pane->addColumns(kAgcRows, 5, 3, false);
    // The attack and release rows are rows 5 and 6 of the form.
    for (int number : {5, 4}) {
        // The rows have to be built by now, because the result of row() is used without a null
        // test.
        const auto* row = pane->row(number);
        // Row 4 becomes _param5 and row 5 becomes _param6, so a lookup by object name has to use
        // the form's number.
        const int formNumber = number + 1;
        row->slider->setObjectName(QStringLiteral("_param%1HorizontalSlider").arg(formNumber));
        row->valueLabel->setObjectName(QStringLiteral("_param%1ValueLabel").arg(formNumber));
        row->knobChoice->setObjectName(QStringLiteral("_param%1UIDComboBox").arg(formNumber));
    }
    retranslateUi(pane);
}

void Ui_agc_settings_pane::retranslateUi(AgcPane* pane)
{
    pane->retranslateRows();
}

AgcPane::AgcPane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "agc_settings_pane", parent)
{
}

} // namespace dj::audio
