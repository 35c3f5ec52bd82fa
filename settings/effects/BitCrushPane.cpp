/*
 * Builds the bit crusher's form: three table rows with an overflow checkbox below them. The
 * checkbox is filled from its own filter parameter, and a toggle goes back as a Switch edit
 * instead of a row value.
 */
#include "settings/effects/BitCrushPane.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

#define CRUSH_TEXT(text) QT_TRANSLATE_NOOP("bitcrush_settings_pane", text)
const PaneRowSpec kCrushRows[] = {
    {1, "groupBox", "label", CRUSH_TEXT("Output bit depth")},
    {2, "groupBox_2", "label_7", CRUSH_TEXT("Downsample factor")},
    {3, "groupBox_3", "label_9", CRUSH_TEXT("Clipping threshold in dB")},
};
#undef CRUSH_TEXT
constexpr int kCrushWrapParam = 3;

} // namespace

void Ui_bitcrush_settings_pane::setupUi(BitCrushPane* pane)
{
    pane->resize(394, 380);
    pane->addRows(kCrushRows, 3);
    _overflowCheckBox = new QCheckBox(pane->enabledBox());
    _overflowCheckBox->setObjectName(QStringLiteral("_overflowCheckBox"));
    pane->contentLayout()->addWidget(_overflowCheckBox);
    // Has to follow the creation of the checkbox, since retranslateUi sets its text through the
    // pointer.
    retranslateUi(pane);
}

void Ui_bitcrush_settings_pane::retranslateUi(BitCrushPane* pane)
{
    pane->retranslateRows();
    _overflowCheckBox->setText(pane->text("Enable overflow of values above clipping threshold"));
}

BitCrushPane::BitCrushPane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "bitcrush_settings_pane", parent)
{
}

void BitCrushPane::fillExtras()
{
    // Only an exact 0 leaves the box unticked; 0.5 ticks it just as 1 does.
    m_ui._overflowCheckBox->setChecked(filter().GetParam(kCrushWrapParam) != 0.0f);
}

void BitCrushPane::connectOwn()
{
    // toggled also fires when setChecked changes the state from code, not only on a click.
    connect(m_ui._overflowCheckBox, &QCheckBox::toggled, this,
        [this](bool on) { edit(FilterPaneEdit::withFlag(FilterPaneEdit::Switch, on)); });
}

} // namespace dj::audio
