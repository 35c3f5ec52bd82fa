/*
 * Builds and runs the settings form for a loop roll filter: three parameter rows from a table,
 * plus a line holding the cross-fade curve combo box. The form class creates the widgets and then
 * labels them, while the pane's hooks copy the filter's fade type into the combo box and send a
 * new choice back as a Mode edit. The position in kRollFades serves as the fade type in both
 * directions.
 */
#include "settings/effects/LoopRollPane.h"

#include "audio/effects/zpeffects/ZPFilterLoopRoll.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

#define ROLL_TEXT(text) QT_TRANSLATE_NOOP("looproll_settings_panel", text)
const PaneRowSpec kRollRows[] = {
    {1, "groupBox", "label", ROLL_TEXT("Loop length as multiple of one beat")},
    {2, "groupBox_2", "label_7", ROLL_TEXT("Crossfade length in milliseconds at loop endpoint")},
    {3, "groupBox_3", "label_9", ROLL_TEXT("mixing ratio between looped and non looped stream")},
};
// Order matters here: retranslateUi puts entry i at combo index i, and that index is what gets
// stored in the filter.
const char* const kRollFades[] = {ROLL_TEXT("Linear"), ROLL_TEXT("Square Root"), ROLL_TEXT("Fade Cosine")};
#undef ROLL_TEXT

} // namespace

void Ui_looproll_settings_panel::setupUi(LoopRollPane* pane)
{
    pane->resize(394, 380);
    pane->addRows(kRollRows, 3);
    auto* fadeLine = new QHBoxLayout();
    fadeLine->setObjectName(QStringLiteral("horizontalLayout_5"));
    const QMargins m = fadeLine->contentsMargins();
    // Clears just the top margin and keeps the other three from the style.
    fadeLine->setContentsMargins(m.left(), 0, m.right(), m.bottom());
    _fadeTypeComboBox = pane->addLabelledCombo(fadeLine, label_4, "label_4", "_fadeTypeComboBox", 3, 160);
    fadeLine->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pane->contentLayout()->addLayout(fadeLine);
    retranslateUi(pane);
}

void Ui_looproll_settings_panel::retranslateUi(LoopRollPane* pane)
{
    pane->retranslateRows();
    label_4->setText(pane->text("Fade curves"));
    for (int i = 0; i < 3; ++i)
        _fadeTypeComboBox->setItemText(i, pane->text(kRollFades[i]));
    // Selects the first curve whatever the filter holds, so the filter's own type shows only once
    // fillExtras has run after this.
    _fadeTypeComboBox->setCurrentIndex(0);
}

LoopRollPane::LoopRollPane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "looproll_settings_panel", parent)
{
}

void LoopRollPane::fillExtras()
{
    if (auto* roll = qobject_cast<ZPFilterLoopRoll*>(&filter()))
        m_ui._fadeTypeComboBox->setCurrentIndex(roll->GetFadeType());
}

void LoopRollPane::connectOwn()
{
    connect(m_ui._fadeTypeComboBox, &QComboBox::currentIndexChanged, this,
        [this](int index) { edit(FilterPaneEdit::withIndex(FilterPaneEdit::Mode, index)); });
}

} // namespace dj::audio
