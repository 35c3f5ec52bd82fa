/*
 * Builds a preset line and nine rows for the chorus and flanger, and rereads the filter whenever
 * one choice may affect several controls. A chosen preset is sent as an edit and followed by
 * updateUi, which refreshes the bypass box, the rows and the oscillator controls. The tempo
 * checkbox of the rate row takes the same way back through updateUi.
 */
#include "settings/effects/ChorusFlangerPane.h"

#include "audio/effects/zpeffects/ZPKitFilter.h"
#include "settings/effects/FloatTripleSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

#define CHORUS_TEXT(text) QT_TRANSLATE_NOOP("chorusflanger_settings_pane", text)
// Row numbers start at 1 and filter indexes at 0, so this row reads curve 1.
constexpr int kChorusRateRow = 2;
const PaneRowSpec kChorusRows[] = {
    {1, "groupBox_3", "label_9", CHORUS_TEXT("Modulation range peak to peak that is added to delay")},
    {kChorusRateRow, "groupBox", "label", CHORUS_TEXT("Modulation frequency (Hz)")},
    {3, "groupBox_4", "label_13", CHORUS_TEXT("Delay (seconds)")},
    {4, "groupBox_2", "label_7", CHORUS_TEXT("Amount of feedback")},
    {5, "groupBox_5", "label_14", CHORUS_TEXT("Amount of feedforward (modulation output)")},
    {6, "groupBox_7", "label_15", CHORUS_TEXT("Amount of blend (modulation input)")},
    {7, "groupBox_8", "label_16", CHORUS_TEXT("Amount of low pass filtering in feedback")},
    {8, "groupBox_9", "label_17", CHORUS_TEXT("Amount of cross feedback between channels")},
    {9, "groupBox_10", "label_18", CHORUS_TEXT("Amount of effect (this is closely related to blend)")},
};
const char* const kChorusPresets[] = {CHORUS_TEXT("default chorus"), CHORUS_TEXT("white chorus (feedback)"),
    CHORUS_TEXT("flanger"), CHORUS_TEXT("flanger (feedback)"), CHORUS_TEXT("vibrato")};
#undef CHORUS_TEXT

} // namespace

void Ui_chorusflanger_settings_pane::setupUi(ChorusFlangerPane* pane)
{
    pane->resize(649, 552);
    // The 5 has to match kChorusPresets and the loop in retranslateUi, because setItemText does
    // nothing for an item that does not exist.
    _loadPresetComboBox = pane->addPresetLine(label_4, 5);
    pane->addColumns(kChorusRows, 9, 5, true, kChorusRateRow);
    retranslateUi(pane);
}

void Ui_chorusflanger_settings_pane::retranslateUi(ChorusFlangerPane* pane)
{
    pane->retranslateRows();
    label_4->setText(pane->text("Load preset"));
    // Changing item texts keeps the current index, so retranslating does not count as choosing a
    // preset.
    for (int i = 0; i < 5; ++i)
        _loadPresetComboBox->setItemText(i, pane->text(kChorusPresets[i]));
}

ChorusFlangerPane::ChorusFlangerPane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "chorusflanger_settings_pane", parent)
{
}

void ChorusFlangerPane::fillFixedTempoRow()
{
    // The tempo-locked rate is always shown as the whole note table from its first note,
    // whatever index and range the filter holds.
    auto* kit = qobject_cast<ZPKitFilter*>(&filter());
    // Without a tempo lock the row keeps what the normal fill gave it. The count test also stops
    // an empty note table from giving a last index of -1.
    if (!kit || !kit->useBpm() || kit->noteCount() <= 0)
        return;
    // Twelve notes give a last index of 11, so the row spans 0 to 11.
    const float last = float(kit->noteCount() - 1);
    row(kChorusRateRow)->slider->setValues(0.0f, last, 0.0f, last, 0.0f, filter().curve(kChorusRateRow - 1));
}

void ChorusFlangerPane::fillExtras()
{
    fillFixedTempoRow();
}

void ChorusFlangerPane::updateUi()
{
    enabledBox()->setChecked(!filter().GetBypass());
    // The rows are refilled first, because fillFixedTempoRow replaces what the refill shows for a
    // tempo-locked rate.
    refillRows();
    fillFixedTempoRow();
    if (auto* kit = qobject_cast<ZPKitFilter*>(&filter())) {
        lfoTypeComboBox()->setCurrentIndex(kit->GetLfoType());
        phaseComboBox()->setCurrentIndex(kit->GetLfoPhaseBetweenChannels());
        noiseCheckBox()->setChecked(kit->GetAddDenormalNoise());
    }
}

void ChorusFlangerPane::connectOwn()
{
    // The preset choice is not read from the filter: it shows what was last chosen here.
    connect(m_ui._loadPresetComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports -1 when nothing is selected, which is not a preset.
        if (index < 0)
            return;
        edit(FilterPaneEdit::withIndex(FilterPaneEdit::Preset, index));
        updateUi();
    });
    // clicked does not fire on setChecked, so a refill that sets this box cannot start updateUi
    // again. The pointer is null in a row without a tempo checkbox.
    if (QCheckBox* useBpm = row(kChorusRateRow)->useBpm)
        connect(useBpm, &QCheckBox::clicked, this, [this] { updateUi(); });
}

} // namespace dj::audio
