/*
 * Lays out nine phaser parameters in columns from a table and keeps the stage count slider on
 * whole numbers. That setting is applied when the pane is filled and again after each click on the
 * tempo check box of row 2.
 */
#include "settings/effects/PhaserPane.h"

#include "settings/effects/FloatTripleSlider.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

#define PHASER_TEXT(text) QT_TRANSLATE_NOOP("phaser_settings_pane", text)
// Names the row that both hooks look up; it must match the number used in the table.
constexpr int kPhaserStagesRow = 9;
const PaneRowSpec kPhaserRows[] = {
    {1, "groupBox_3", "label_9", PHASER_TEXT("Modulation range")},
    {2, "groupBox", "label", PHASER_TEXT("Modulation frequency (Hz)")},
    {3, "groupBox_4", "label_13", PHASER_TEXT("Amount of feedback")},
    {4, "groupBox_2", "label_7", PHASER_TEXT("Amount of feedforward (modulation output)")},
    {5, "groupBox_5", "label_14", PHASER_TEXT("Amount of blend (modulation input)")},
    {6, "groupBox_7", "label_15", PHASER_TEXT("Low pass amount in feedback")},
    {7, "groupBox_8", "label_16", PHASER_TEXT("Crosschannel amount of processed samples")},
    {8, "groupBox_9", "label_17", PHASER_TEXT("Amount of effect(Wetness)")},
    {kPhaserStagesRow, "groupBox_10", "label_18", PHASER_TEXT("Number of phaser stages"), RowLabel::Whole},
};
#undef PHASER_TEXT

} // namespace

void Ui_phaser_settings_pane::setupUi(PhaserPane* pane)
{
    pane->resize(567, 522);
    // The 9 is the length of kPhaserRows and has to change with it.
    pane->addColumns(kPhaserRows, 9, 5, true, 2, 45);
    retranslateUi(pane);
}

void Ui_phaser_settings_pane::retranslateUi(PhaserPane* pane)
{
    pane->retranslateRows();
}

PhaserPane::PhaserPane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "phaser_settings_pane", parent)
{
}

void PhaserPane::fillExtras()
{
    row(kPhaserStagesRow)->slider->returnInt(true);
}

void PhaserPane::connectOwn()
{
    // A "Use BPM" refill sets every row's stepping again; the stages stay whole.
    if (QCheckBox* useBpm = row(2)->useBpm) {
        // Qt runs slots in the order they were connected, so this one has to be connected after
        // the refill it corrects. The clicked signal comes from user action, not from setChecked.
        connect(useBpm, &QCheckBox::clicked, this, [this] { row(kPhaserStagesRow)->slider->returnInt(true); });
    }
}

} // namespace dj::audio
