/*
 * Builds a filter pane's parameter rows from spec tables and supplies their translated texts and
 * value labels. A pane's form passes its table to addColumns or addRows; the base pane makes the
 * row, which is then renamed as its spec says. The specs are remembered, so that valueText and
 * retranslateRows can later find a row's format and title by its number. Until connectExtras has
 * run, a tempo-locked row is labelled with a plain number, and afterwards with the base class's
 * text.
 */
#include "settings/effects/RowTablePane.h"

#include "audio/effects/zpeffects/ZPKitFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dj::audio {

// The form name is also kept as a bare pointer for the translation context, so it must outlive the
// pane, as a string literal does.
RowTablePane::RowTablePane(ZPFilterBase& filter, const char* formName, QWidget* parent)
    : FilterSettingsPane(filter, QLatin1String(formName), parent)
    , m_context(formName)
{
}

QString RowTablePane::text(const char* source) const
{
    return QCoreApplication::translate(m_context, source);
}

QString RowTablePane::noteName(const NoteLength* notes, int count, int index)
{
    // This check has to come before the clamp: with a count of 0 the upper bound would be -1,
    // below the lower one, which std::clamp does not allow.
    if (!notes || count <= 0)
        return QString();
    return QString::fromLatin1(notes[std::clamp(index, 0, count - 1)].name);
}

QString RowTablePane::orderName(float order)
{
    static const char* const kOrders[] = {"6dB", "12dB", "18dB", "24dB"};
    // NaN and infinity become order 0, since casting them to int is undefined. The clamp keeps the
    // index within the four names: 2.7 gives 2, "18dB", and 9.0 gives 3, "24dB".
    const float whole = std::isfinite(order) ? std::floor(std::clamp(order, 0.0f, 3.0f)) : 0.0f;
    return QString::fromLatin1(kOrders[int(whole)]);
}

const PaneRowSpec* RowTablePane::specFor(int param) const
{
    for (const PaneRowSpec* spec : m_specs) {
        // Parameters count from 0 and table numbers from 1, so param 4 finds the spec numbered 5.
        // Null means that no such row was added from a table.
        if (spec->number == param + 1)
            return spec;
    }
    return nullptr;
}

QString RowTablePane::valueText(int param) const
{
    auto* kit = qobject_cast<ZPKitFilter*>(&filter());
    // The tempo lock takes precedence over the table's format, but only while the kit filter has
    // BPM on and has notes to name.
    const bool tempoRow = kit && kit->useBpm() && param == kit->tempoRow() && kit->noteCount() > 0;
    const float value = filter().GetParam(param);
    if (tempoRow && !m_connected)
        return QString::number(double(value), 'f', 2);
    const PaneRowSpec* spec = specFor(param);
    if (!tempoRow && spec) {
        switch (spec->label) {
        case RowLabel::Whole:
            // A reading of 3.6 is written as "4"; NaN and infinity are written as 0 because qRound
            // cannot convert them.
            return QString::number(std::isfinite(value) ? qRound(value) : 0);
        case RowLabel::OrderName:
            return orderName(value);
        case RowLabel::GateName:
        case RowLabel::TwoDecimals:
            break;
        }
    }
    return FilterSettingsPane::valueText(param);
}

void RowTablePane::addRows(const PaneRowSpec* specs, int count, QBoxLayout* into, int bpmRow)
{
    for (int i = 0; i < count; ++i) {
        const PaneRowSpec& spec = specs[i];
        // Row numbers start at 1, so the default bpmRow of 0 matches no row and none gets "Use
        // BPM".
        ParamRow& row = addParamRow(spec.number, text(spec.title), into, spec.number == bpmRow);
        row.frame->setObjectName(QLatin1String(spec.frameName));
        row.knobLabel->setObjectName(QLatin1String(spec.knobLabelName));
        // The entry's address is kept, not a copy, so the table must live at least as long as the
        // pane.
        m_specs.append(&spec);
    }
}

void RowTablePane::addColumns(const PaneRowSpec* specs, int count, int left, bool lfo, int bpmRow, int phaseWidth)
{
    auto* columns = new QHBoxLayout();
    columns->setObjectName(QStringLiteral("horizontalLayout_5"));
    columns->setSpacing(9);
    auto* leftColumn = new QVBoxLayout();
    leftColumn->setObjectName(QStringLiteral("verticalLayout_13"));
    leftColumn->setSpacing(3);
    auto* rightColumn = new QVBoxLayout();
    rightColumn->setObjectName(QStringLiteral("verticalLayout_12"));
    rightColumn->setSpacing(3);
    columns->addLayout(leftColumn);
    columns->addLayout(rightColumn);
    contentLayout()->addLayout(columns);
    // With 9 rows and `left` 5, rows 1 to 5 go left and 6 to 9 right. The max keeps the right-hand
    // count from going negative.
    addRows(specs, std::min(left, count), leftColumn, bpmRow);
    addRows(specs + left, std::max(count - left, 0), rightColumn, bpmRow);
    leftColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    if (lfo) {
        addLfoTypeControl(rightColumn);
        addPhaseControl(rightColumn, phaseWidth);
        addNoiseControl(rightColumn);
    }
    // This spacer has to follow the oscillator controls: it takes the spare height, which keeps
    // the column packed at the top.
    rightColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void RowTablePane::retranslateRows()
{
    setWindowTitle(text("Form"));
    enabledBox()->setTitle(text("Enabled"));
    static const char* const kKnobs[] = {"NA", "1", "2", "3", "4", "5", "6"};
    for (const ParamRow& row : rows()) {
        // A row without a spec keeps the title it was built with; its other texts are still set.
        if (const PaneRowSpec* spec = specFor(row.number - 1))
            row.frame->setTitle(text(spec->title));
        row.knobLabel->setText(text("Effect unique ID"));
        for (int i = 0; i < row.knobChoice->count() && i < 7; ++i)
            row.knobChoice->setItemText(i, text(kKnobs[i]));
        if (row.useBpm)
            row.useBpm->setText(text("Use BPM"));
    }
    if (QComboBox* lfo = lfoTypeComboBox()) {
        static const char* const kShapes[] = {
            "Sinusoidal oscillator", "Saw oscillator", "Triangular oscillator", "No oscillator"};
        for (int i = 0; i < lfo->count() && i < 4; ++i)
            lfo->setItemText(i, text(kShapes[i]));
    }
    if (QCheckBox* noise = noiseCheckBox())
        noise->setText(text("Enable noise addition to avoid denormals"));
    if (QPushButton* reset = resetButton())
        reset->setText(text("Reset filter"));
}

QComboBox* RowTablePane::addLabelledCombo(
    QBoxLayout* line, QLabel*& label, const char* labelName, const char* comboName, int items, int minWidth)
{
    label = new QLabel(enabledBox());
    label->setObjectName(QLatin1String(labelName));
    line->addWidget(label);
    auto* combo = new QComboBox(enabledBox());
    combo->setObjectName(QLatin1String(comboName));
    if (minWidth > 0)
        combo->setMinimumWidth(minWidth);
    // The entries are added blank just to fix their number; the caller sets their texts by index.
    for (int i = 0; i < items; ++i)
        combo->addItem(QString());
    label->setBuddy(combo);
    line->addWidget(combo);
    return combo;
}

QComboBox* RowTablePane::addPresetLine(QLabel*& label, int items)
{
    auto* line = new QHBoxLayout();
    line->setObjectName(QStringLiteral("horizontalLayout_11"));
    const QMargins m = line->contentsMargins();
    line->setContentsMargins(9, 9, m.right(), m.bottom());
    line->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    QComboBox* combo = addLabelledCombo(line, label, "label_4", "_loadPresetComboBox", items, 160);
    line->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The line is appended, so it ends up at the top only if this runs before the rows are added.
    contentLayout()->addLayout(line);
    return combo;
}

void RowTablePane::connectExtras()
{
    // Set before connectOwn, so that an override already finds connected() true.
    m_connected = true;
    connectOwn();
}

} // namespace dj::audio
