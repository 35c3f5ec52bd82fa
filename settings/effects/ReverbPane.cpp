/*
 * Edits a reverb filter through a room preset combo box, twelve parameter rows in columns and a
 * hold mode combo box that shares its line with the reset button. Choosing a room sends a Preset
 * edit, after which the pane reads the enabled state, the rows and the hold mode back from the
 * filter. Choosing a hold mode sends a Hold edit and refreshes nothing else.
 */
#include "settings/effects/ReverbPane.h"

#include "audio/effects/zpeffects/ZPFilterReverb.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

#define REVERB_TEXT(text) QT_TRANSLATE_NOOP("reverb_settings_pane", text)
const PaneRowSpec kReverbRows[] = {
    {1, "groupBox_3", "label_9", REVERB_TEXT("Wetness(dry when 0 to wet when 1)")},
    {2, "groupBox", "label", REVERB_TEXT("Predelay(seconds)")},
    {3, "groupBox_4", "label_13", REVERB_TEXT("Bass boost(dB)")},
    {4, "groupBox_2", "label_7", REVERB_TEXT("Low pass cutoff frequency")},
    {5, "groupBox_5", "label_14", REVERB_TEXT("Amount of low pass filtering(percents)")},
    {6, "groupBox_7", "label_15", REVERB_TEXT("Reverberation time(seconds)")},
    {7, "groupBox_8", "label_16", REVERB_TEXT("Amount of ER/LR gain")},
    {8, "groupBox_9", "label_17", REVERB_TEXT("Amount of the early reflections(dB)")},
    {9, "groupBox_10", "label_18", REVERB_TEXT("Amount of the late reverberation(dB)")},
    {10, "groupBox_11", "label_19", REVERB_TEXT("Liveness of the reverberation tail(percent)")},
    {11, "groupBox_12", "label_20", REVERB_TEXT("Diffusion of the reverberation tail(percent)")},
    {12, "groupBox_13", "label_21", REVERB_TEXT("Steepness of the reverberation tail(percent)")},
};
// The index in this list is sent as the preset number, so the order is part of the meaning. The
// count 7 is repeated in setupUi and retranslateUi.
const char* const kReverbRooms[] = {REVERB_TEXT("Medium sized concert hall"), REVERB_TEXT("Large concert hall"),
    REVERB_TEXT("Rich plate"), REVERB_TEXT("Large cathedral"), REVERB_TEXT("Small room"),
    REVERB_TEXT("Alternative room 1"), REVERB_TEXT("Alternative room 2")};
// Ordered by hold value: index 0 is "On" and 1 is "Off", matching what GetHold returns and what
// the Hold edit sends.
const char* const kReverbHolds[] = {REVERB_TEXT("On"), REVERB_TEXT("Off"), REVERB_TEXT("Accumulate")};
const char* const kReverbHoldTip = REVERB_TEXT(
    "<html><head/><body><p>experimental/effect function: if hold is set to _HOLD_ON, the current reverberation "
    "tail is repeated until the function is called with parameter _HOLD_OFF.</p><p> The sound color will change "
    "dependent of fLPAmount.</p><p> If eHold is set to _HOLD_ACCUMULATE, the reverb tail will accumulate with the "
    "new input signal  (THIS COULD LEAD TO CLIPPING VERY FAST!)</p></body></html>");
#undef REVERB_TEXT

} // namespace

void Ui_reverb_settings_pane::setupUi(ReverbPane* pane)
{
    pane->resize(583, 493);
    _loadPresetComboBox = pane->addPresetLine(label_4, 7);

    pane->addColumns(kReverbRows, 12, 6, false);

    // The hold line ends with the reset button, in place of the common reset line.
    QHBoxLayout* bottom = pane->makeResetLine();
    auto* hold = new QHBoxLayout();
    _holdComboBox = pane->addLabelledCombo(hold, label_5, "label_5", "_holdComboBox", 3);
    // Position 0 puts the hold controls ahead of what makeResetLine has already placed on the
    // line.
    bottom->insertLayout(0, hold);
    pane->contentLayout()->addLayout(bottom);
    pane->contentLayout()->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Has to come last, because it dereferences the labels and combo boxes created above.
    retranslateUi(pane);
}

void Ui_reverb_settings_pane::retranslateUi(ReverbPane* pane)
{
    pane->retranslateRows();
    label_4->setText(pane->text("Load preset"));
    for (int i = 0; i < 7; ++i)
        _loadPresetComboBox->setItemText(i, pane->text(kReverbRooms[i]));
    label_5->setText(pane->text("Hold reverb(experimental):"));
    for (int i = 0; i < 3; ++i)
        _holdComboBox->setItemText(i, pane->text(kReverbHolds[i]));
    _holdComboBox->setToolTip(pane->text(kReverbHoldTip));
}

ReverbPane::ReverbPane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "reverb_settings_pane", parent)
{
}

// Shows the filter's hold mode, and is also called after a preset is loaded. A filter of another
// class leaves the combo box untouched.
void ReverbPane::fillExtras()
{
    if (auto* reverb = qobject_cast<ZPFilterReverb*>(&filter()))
        m_ui._holdComboBox->setCurrentIndex(reverb->GetHold());
}

void ReverbPane::connectOwn()
{
    // The room choice is not read from the filter: it keeps the last room chosen here.
    connect(m_ui._loadPresetComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        // The edit must come first, as the next three calls show the state it leaves in the
        // filter.
        edit(FilterPaneEdit::withIndex(FilterPaneEdit::Preset, index));
        // Bypass is the inverse of the box: a bypassed filter shows as unchecked.
        enabledBox()->setChecked(!filter().GetBypass());
        refillRows();
        // If the hold mode differs from the one shown, this changes the combo box and so fires the
        // handler below. Going from index 1 to 0, for example, sends a Hold edit with 0, the value
        // just read from the filter.
        fillExtras();
    });
    connect(m_ui._holdComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            edit(FilterPaneEdit::withIndex(FilterPaneEdit::Hold, index));
    });
}

} // namespace dj::audio
