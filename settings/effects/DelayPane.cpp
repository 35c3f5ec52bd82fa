/*
 * Describes the delay's settings as a table of nine rows and leaves filling and editing them to
 * RowTablePane. Its setup lays the rows out and then sets their texts.
 */
#include "settings/effects/DelayPane.h"

#include <QVBoxLayout>

namespace dj::audio {

namespace {

// QT_TRANSLATE_NOOP only marks a text for extraction and leaves it untranslated. Its context is
// the same string the constructor passes to RowTablePane.
#define DELAY_TEXT(text) QT_TRANSLATE_NOOP("delay_settings_pane", text)
const PaneRowSpec kDelayRows[] = {
    {1, "groupBox_3", "label_9", DELAY_TEXT("Modulation range in relation to current delay")},
    {2, "groupBox", "label", DELAY_TEXT("Modulation frequency (Hz)")},
    {3, "groupBox_4", "label_13", DELAY_TEXT("Mean delay (seconds)")},
    {4, "groupBox_2", "label_7", DELAY_TEXT("Amount of feedback")},
    {5, "groupBox_5", "label_14", DELAY_TEXT("Amount of dry")},
    {6, "groupBox_7", "label_15", DELAY_TEXT("Amount of wet")},
    {7, "groupBox_8", "label_16", DELAY_TEXT("Low pass amount in feedback")},
    {8, "groupBox_9", "label_17", DELAY_TEXT("Amount of cross feedback between channels")},
    {9, "groupBox_10", "label_18", DELAY_TEXT("Amount of wetness(this is closely related to blend)")},
};
#undef DELAY_TEXT

} // namespace

void Ui_delay_settings_pane::setupUi(DelayPane* pane)
{
    pane->resize(611, 524);
    // The 9 has to follow the table's length. The final 3 picks the mean delay as the row that can
    // lock to the tempo.
    pane->addColumns(kDelayRows, 9, 5, true, 3);
    retranslateUi(pane);
}

void Ui_delay_settings_pane::retranslateUi(DelayPane* pane)
{
    pane->retranslateRows();
}

DelayPane::DelayPane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "delay_settings_pane", parent)
{
}

} // namespace dj::audio
