/*
 * Edits a one-band equaliser and plots its response. The form stacks the type combo box, the
 * graph, three parameter rows, a noise control and the reset line. Choosing a type sends an edit
 * to the filter, then refills the rows, marks those the type ignores and redraws, in that order,
 * because the later steps read back what the edit changed. Slider changes just redraw the graph.
 * The hooks cast the filter to ZPFilterPramEQ and do nothing with it when it is of another class.
 */
#include "settings/effects/ParamEqPane.h"

#include "audio/effects/zpeffects/ZPFilterPramEQ.h"
#include "platform/fx/ParamEq.h"
#include "settings/effects/EqualizerGraphWidget.h"
#include "settings/effects/FloatTripleSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace dj::audio {

namespace {

#define EQ_TEXT(text) QT_TRANSLATE_NOOP("parameq_settings_pane", text)
// These numbers tie the table below to markUnusedRows, which looks the rows up by them.
constexpr int kEqQRow = 2;
constexpr int kEqGainRow = 3;
const PaneRowSpec kEqRows[] = {
    {1, "groupBox_3", "label_9", EQ_TEXT("Frequency in Hz, CutOff or Mid")},
    {kEqQRow, "groupBox", "label", EQ_TEXT("Q")},
    {kEqGainRow, "groupBox_4", "label_13", EQ_TEXT("Amplification in dB")},
};
// The position in this list is the type number passed to the filter and to usesQ and usesGain, so
// entries can't be reordered or inserted on their own.
const char* const kEqTypes[] = {
    EQ_TEXT("first order low pass (6dB/oct), parameters: f_c"),
    EQ_TEXT("second order low pass (12dB/oct), parameters: f_c, Q (Resonance)"),
    EQ_TEXT("first order high pass (6dB/oct), parameters: f_c"),
    EQ_TEXT("second order high pass (12dB/oct), parameters: f_c, Q (Resonance)"),
    EQ_TEXT("second order band pass, parameters: f_c, Q"),
    EQ_TEXT("first order low shelving, parameters: f_c, Gain"),
    EQ_TEXT("second order low shelving, parameters: f_c, Q, Gain"),
    EQ_TEXT("first order high shelving, parameters: f_c, Gain"),
    EQ_TEXT("second order high shelving, parameters: f_c, Q, Gain"),
    EQ_TEXT("second order peak, parameters: f_c, Q, Gain"),
    EQ_TEXT("second order notch, parameters: f_c, Q"),
    EQ_TEXT("first order all pass, parameters: f_c"),
    EQ_TEXT("second order all pass, parameters: f_c, Q"),
};
#undef EQ_TEXT
// Derived from the array, currently 13, so the combo box size, its visible items and the text loop
// follow the list.
constexpr int kEqTypeCount = int(sizeof(kEqTypes) / sizeof(kEqTypes[0]));

} // namespace

void Ui_parameq_settings_pane::setupUi(ParamEqPane* pane)
{
    pane->resize(445, 434);
    QVBoxLayout* content = pane->contentLayout();
    auto* typeLine = new QHBoxLayout();
    typeLine->setObjectName(QStringLiteral("horizontalLayout"));
    _eqTypeComboBox = pane->addLabelledCombo(typeLine, label_2, "label_2", "_eqTypeComboBox", kEqTypeCount);
    _eqTypeComboBox->setMaxVisibleItems(kEqTypeCount);
    typeLine->setStretchFactor(_eqTypeComboBox, 1);
    content->addLayout(typeLine);

    _graphWidget = new EqualizerGraphWidget(pane->enabledBox());
    _graphWidget->setObjectName(QStringLiteral("_graphWidget"));
    _graphWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _graphWidget->setMinimumHeight(50);
    content->addWidget(_graphWidget, 1);

    pane->addRows(kEqRows, 3);
    // Tightens each row to leave height for the graph: top and bottom margins become 2, while left
    // and right stay as they were.
    for (const auto& row : pane->rows()) {
        QLayout* lines = row.frame->layout();
        lines->setSpacing(3);
        const QMargins m = lines->contentsMargins();
        lines->setContentsMargins(m.left(), 2, m.right(), 2);
    }
    pane->addNoiseControl();
    // No closing spacer: the graph takes the spare height.
    content->addLayout(pane->makeResetLine());
    retranslateUi(pane);
}

void Ui_parameq_settings_pane::retranslateUi(ParamEqPane* pane)
{
    pane->retranslateRows();
    label_2->setText(pane->text("EQ type:"));
    for (int i = 0; i < kEqTypeCount; ++i)
        _eqTypeComboBox->setItemText(i, pane->text(kEqTypes[i]));
}

ParamEqPane::ParamEqPane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "parameq_settings_pane", parent)
{
}

// Starts the path at the first finite point and joins each later finite one with a line. A skipped
// point leaves no gap: (20, 0), (50, NaN), (100, 3) gives one line from (20, 0) to (100, 3). With
// no finite points the path is empty.
QPainterPath ParamEqPane::responsePath(const QList<QPointF>& points)
{
    QPainterPath path;
    bool started = false;
    for (const QPointF& p : points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        if (started) {
            path.lineTo(p);
        } else {
            path.moveTo(p);
            started = true;
        }
    }
    return path;
}

void ParamEqPane::fillExtras()
{
    auto* eq = qobject_cast<ZPFilterPramEQ*>(&filter());
    if (!eq)
        return;
    m_ui._eqTypeComboBox->setCurrentIndex(eq->GetEQType());
    noiseCheckBox()->setChecked(eq->GetNoiseAddition());
    markUnusedRows();
}

// Disables the Q and gain sliders the current type ignores and writes "N/A" as their value. For a
// type with Q but no gain, row 2 stays enabled and row 3 is greyed. A used row's label isn't
// rewritten here, so after a type change refillRows must run first to replace an old "N/A" with
// the number.
void ParamEqPane::markUnusedRows()
{
    auto* eq = qobject_cast<ZPFilterPramEQ*>(&filter());
    if (!eq)
        return;
    const int type = eq->GetEQType();
    const bool used[] = {quvara::fx::ParamEq::usesQ(type), quvara::fx::ParamEq::usesGain(type)};
    const int numbers[] = {kEqQRow, kEqGainRow};
    for (int i = 0; i < 2; ++i) {
        ParamRow* r = row(numbers[i]);
        // An unused row keeps its values and its knob choice.
        r->slider->setEnabled(used[i]);
        if (!used[i])
            r->valueLabel->setText(QCoreApplication::translate("dj::audio::ZPFilterPramEQ", "N/A"));
    }
}

void ParamEqPane::redrawGraph()
{
    // Always from the effect list's filter, here on the GUI thread: never from a deck's copy.
    auto* eq = qobject_cast<ZPFilterPramEQ*>(&filter());
    if (!eq)
        return;
    m_ui._graphWidget->drawGraphFrom([eq] { return std::pair(responsePath(eq->responseCurve()), eq->GetParam(0)); });
}

void ParamEqPane::connectOwn()
{
    connect(m_ui._eqTypeComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // QComboBox reports -1 when nothing is selected, which is no valid type.
        if (index < 0)
            return;
        edit(FilterPaneEdit::withIndex(FilterPaneEdit::Mode, index));
        refillRows();
        markUnusedRows();
        redrawGraph();
    });
    for (const ParamRow& r : rows())
        connect(r.slider, &FloatTripleSlider::signalChangeValue, this, [this] { redrawGraph(); });
    // Draws the first curve, since no signal has triggered a redraw yet.
    redrawGraph();
}

} // namespace dj::audio
