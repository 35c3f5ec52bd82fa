/*
 * Builds a mode line, six rows and a channel link box, and enables the ratio row only in modes
 * that use a ratio. fillExtras reads the mode and the link from the filter and then sets up the
 * ratio row. A mode chosen by the user is sent as an edit first and then ends in the same
 * setUpRatioRow, so the filter's mode decides what the row shows.
 */
#include "settings/effects/DynamicsPane.h"

#include "audio/effects/zpeffects/DynamicsFilterBase.h"
#include "settings/effects/FloatTripleSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

#define DYN_TEXT(text) QT_TRANSLATE_NOOP("dynamics_settings_pane", text)
constexpr int kDynamicsRatioRow = 2;
const PaneRowSpec kDynamicsRows[] = {
    {1, "groupBox_3", "label_9", DYN_TEXT("Operation threshold in dB")},
    {kDynamicsRatioRow, "groupBox", "label", DYN_TEXT("Ration of dynamic processing")},
    {3, "groupBox_4", "label_13", DYN_TEXT("Attack time(seconds)")},
    {4, "groupBox_2", "label_7", DYN_TEXT("Release time(seconds)")},
    {5, "groupBox_5", "label_14", DYN_TEXT("Post processing gain in dB")},
    {6, "groupBox_7", "label_15", DYN_TEXT("Look ahead time(seconds)")},
};
// The place in this list is the mode number: the combo index is sent as the mode and mode() is
// used as the index, so Expander is 2. Reordering the texts would mislabel the modes.
const char* const kDynamicsModes[] = {
    DYN_TEXT("Compressor"), DYN_TEXT("Limiter"), DYN_TEXT("Expander"), DYN_TEXT("Noise gate")};
#undef DYN_TEXT

} // namespace

void Ui_dynamics_settings_pane::setupUi(DynamicsPane* pane)
{
    pane->resize(546, 425);
    QVBoxLayout* content = pane->contentLayout();
    auto* modeLine = new QHBoxLayout();
    modeLine->setObjectName(QStringLiteral("horizontalLayout_3"));
    const QMargins m = modeLine->contentsMargins();
    // Only the left and right margins are set to 22; top and bottom keep what the layout already
    // had.
    modeLine->setContentsMargins(22, m.top(), 22, m.bottom());
    _operationModeComboBox = pane->addLabelledCombo(modeLine, label_2, "label_2", "_operationModeComboBox", 4);
    modeLine->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    content->addLayout(modeLine);
    content->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    pane->addColumns(kDynamicsRows, 6, 3, false);
    _enableChannelLinkCheckBox = new QCheckBox(pane->enabledBox());
    _enableChannelLinkCheckBox->setObjectName(QStringLiteral("_enableChannelLinkCheckBox"));
    content->addWidget(_enableChannelLinkCheckBox);
    retranslateUi(pane);
}

void Ui_dynamics_settings_pane::retranslateUi(DynamicsPane* pane)
{
    pane->retranslateRows();
    label_2->setText(pane->text("Operation mode:"));
    // The 4 matches both kDynamicsModes and the item count given to addLabelledCombo in setupUi.
    for (int i = 0; i < 4; ++i)
        _operationModeComboBox->setItemText(i, pane->text(kDynamicsModes[i]));
    _enableChannelLinkCheckBox->setText(pane->text("Enable channel link"));
}

DynamicsPane::DynamicsPane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "dynamics_settings_pane", parent)
{
}

void DynamicsPane::fillExtras()
{
    auto* dynamics = qobject_cast<DynamicsFilterBase*>(&filter());
    // With a filter of another class the mode, the link and the ratio row stay as they are.
    if (!dynamics)
        return;
    m_ui._operationModeComboBox->setCurrentIndex(dynamics->mode());
    m_ui._enableChannelLinkCheckBox->setChecked(dynamics->channelLink());
    setUpRatioRow();
}

// Expects a DynamicsFilterBase behind the pane and a ratio row already built. It can run any
// number of times, as it only sets the slider's enabled state and the value text.
void DynamicsPane::setUpRatioRow()
{
    auto* dynamics = qobject_cast<DynamicsFilterBase*>(&filter());
    ParamRow* ratio = row(kDynamicsRatioRow);
    const bool used = !dynamicsRatioUnused(dynamics->mode());
    // The row keeps its values and its knob choice while the mode does not use it.
    ratio->slider->setEnabled(used);
    // N/A is translated in the filter class's context, not in the pane's.
    if (!used)
        ratio->valueLabel->setText(QCoreApplication::translate("dj::audio::DynamicsFilterBase", "N/A"));
    else
        ratio->valueLabel->setText(valueText(kDynamicsRatioRow - 1));
}

void DynamicsPane::connectOwn()
{
    connect(m_ui._operationModeComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        // Sent before setUpRatioRow, which reads the mode back from the filter and not from the
        // combo box.
        edit(FilterPaneEdit::withIndex(FilterPaneEdit::Mode, index));
        // A ratio row coming back into use shows the filter's values again.
        if (!dynamicsRatioUnused(index) && !row(kDynamicsRatioRow)->slider->isEnabled())
            refillRows();
        // Comes after the refill, since the check above relies on the slider still being disabled
        // from the old mode. Going from Limiter to Compressor refills the rows and then enables
        // the slider; going from Compressor to Expander refills nothing.
        setUpRatioRow();
    });
    connect(m_ui._enableChannelLinkCheckBox, &QCheckBox::toggled, this,
        [this](bool on) { edit(FilterPaneEdit::withFlag(FilterPaneEdit::ChannelLink, on)); });
}

} // namespace dj::audio
