/*
 * Builds a filter's settings page and keeps its controls and the filter in step. build creates the
 * frame, lets the subclass add its rows through buildForm, copies the filter's state into the
 * controls and connects them last. From then on a control change travels through edit to the
 * filter, and the value labels are read back from the filter rather than from the slider. Rows
 * carry 1-based numbers while the filter's parameters count from 0, so code crossing that border
 * subtracts one. A tempo-synced row is a special case throughout: its slider moves over note
 * indices instead of parameter values.
 */
#include "settings/effects/FilterSettingsPane.h"

#include "audio/effects/zpeffects/ZPKitFilter.h"
#include "core/global_settings.h"
#include "settings/effects/EffectsStyle.h"
#include "settings/effects/FloatTripleSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

namespace dj::audio {

// Creates no controls yet: buildForm is pure virtual and cannot be reached from a base
// constructor, so build must run on the finished object.
FilterSettingsPane::FilterSettingsPane(ZPFilterBase& filter, const QString& formName, QWidget* parent)
    : QWidget(parent)
    , m_filter(filter)
    , m_formName(formName)
{ }

FilterSettingsPane::~FilterSettingsPane() = default;

// Searches by the row's own number, not its position, and returns null when no row has it;
// fillKnobChoices relies on that to skip mappings without a row.
FilterSettingsPane::ParamRow* FilterSettingsPane::row(int number)
{
    for (ParamRow& r : m_rows) {
        if (r.number == number)
            return &r;
    }
    return nullptr;
}

void FilterSettingsPane::build()
{
    // A second run would add another frame and connect the existing controls twice.
    if (m_built)
        return;
    m_built = true;
    setStyleSheet(themedEffectsStyleSheet(true) + FloatTripleSlider::rowStyleSheet());
    buildFrame();
    buildForm();
    if (standardBottom()) {
        m_contentLayout->addLayout(makeResetLine());
        m_contentLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }
    // A pane without the standard bottom may not have made the button in buildForm, yet the code
    // below and connectControls both dereference it.
    if (!m_resetButton)
        makeResetLine();
    // Index 0 is "NA"; fillKnobChoices later touches only the rows that have a mapping, so the
    // others keep this choice.
    for (ParamRow& r : m_rows)
        r.knobChoice->setCurrentIndex(0);
    // Runs after buildForm because it converts the row frames one by one, and a row added later
    // would be missed.
    if (dj::global_settings.isLightTheme()) {
        dj::global_settings.convertWidgetToLightTheme(m_enabledBox);
        for (ParamRow& r : m_rows)
            dj::global_settings.convertWidgetToLightTheme(r.frame);
    }
    // Hidden but still connected, so a click triggered from code through resetButton() sends the
    // Reset edit.
    m_resetButton->hide();

    // Everything is filled before anything is connected, so filling changes nothing.
    m_enabledBox->setChecked(!m_filter.GetBypass());
    // Asked only after buildForm, since the default answer depends on whether addLfoTypeControl
    // was called there.
    const bool minMax = rowsUseMinMax();
    for (ParamRow& r : m_rows) {
        if (minMax) {
            r.slider->returnInt(isTempoRow(r.number - 1));
            r.slider->enableMinMax(true);
        }
        fillRow(r);
    }
    // These settings exist only on a ZPKitFilter; with another filter the common controls keep
    // their initial state unless fillExtras sets them. The combo boxes take the filter's numbers
    // directly as item indices.
    if (auto* kit = qobject_cast<ZPKitFilter*>(&m_filter)) {
        if (m_lfoType)
            m_lfoType->setCurrentIndex(kit->GetLfoType());
        if (m_phase)
            m_phase->setCurrentIndex(kit->GetLfoPhaseBetweenChannels());
        if (m_noise)
            m_noise->setChecked(kit->GetAddDenormalNoise());
        for (ParamRow& r : m_rows) {
            if (r.useBpm)
                r.useBpm->setChecked(kit->useBpm());
        }
    }
    fillExtras();
    fillKnobChoices();
    connectControls();
    connectExtras();
}

void FilterSettingsPane::buildFrame()
{
    setObjectName(m_formName);
    setWindowTitle(QStringLiteral("Form"));
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_enabledBox = new QGroupBox(QStringLiteral("Enabled"), this);
    m_enabledBox->setObjectName(QStringLiteral("_filterEnabledGroupBox"));
    m_enabledBox->setCheckable(true);
    m_enabledBox->setStyleSheet(filterGroupBoxStyleSheet());
    m_verticalLayout->addWidget(m_enabledBox);
    m_horizontalLayout2 = new QHBoxLayout(m_enabledBox);
    m_horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_contentLayout = new QVBoxLayout();
    m_contentLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    const QMargins margins = m_contentLayout->contentsMargins();
    m_contentLayout->setContentsMargins(margins.left(), margins.top(), margins.right(), 0);
    m_horizontalLayout2->addLayout(m_contentLayout);
}

// Creates the button as well as the line and stores it in m_resetButton, which is how build knows
// that the pane has already placed one. The caller has to put the returned layout somewhere.
QHBoxLayout* FilterSettingsPane::makeResetLine()
{
    auto* line = new QHBoxLayout();
    line->setObjectName(QStringLiteral("horizontalLayout_4"));
    line->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_resetButton = new QPushButton(QStringLiteral("Reset filter"), m_enabledBox);
    m_resetButton->setObjectName(QStringLiteral("_resetFilterPushButton"));
    m_resetButton->setMinimumWidth(133);
    line->addWidget(m_resetButton);
    return line;
}

// Makes the widgets with placeholder content; fillRow supplies the real values later in build. A
// pane that wants its own slider range sets ownRange, rangeMin and rangeMax on the returned
// reference inside buildForm, before that fill happens.
FilterSettingsPane::ParamRow& FilterSettingsPane::addParamRow(
    int number, const QString& title, QBoxLayout* into, bool useBpm)
{
    ParamRow r;
    r.number = number;
    const int ordinal = int(m_rows.size()) + 1;
    r.frame = new QGroupBox(title, m_enabledBox);
    // Frame and label names follow the order of adding, not the parameter number: the second row
    // gets "groupBox_2" and "label_7", whatever its number, while the slider, value label and
    // combo box are named by number.
    r.frame->setObjectName(ordinal == 1 ? QStringLiteral("groupBox") : QStringLiteral("groupBox_%1").arg(ordinal));
    r.frame->setStyleSheet(filterGroupBoxStyleSheet());
    auto* rowLayout = new QVBoxLayout(r.frame);
    auto* sliderLine = new QHBoxLayout();
    const QMargins m = sliderLine->contentsMargins();
    sliderLine->setContentsMargins(m.left(), m.top(), 9, 4);
    r.slider = new FloatTripleSlider(r.frame);
    r.slider->setObjectName(QStringLiteral("_param%1HorizontalSlider").arg(number));
    r.slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sliderLine->addWidget(r.slider);
    r.valueLabel = new QLabel(QStringLiteral("100"), r.frame);
    r.valueLabel->setObjectName(QStringLiteral("_param%1ValueLabel").arg(number));
    r.valueLabel->setMinimumWidth(40);
    sliderLine->addWidget(r.valueLabel);
    rowLayout->addLayout(sliderLine);
    auto* knobLine = new QHBoxLayout();
    if (useBpm) {
        r.useBpm = new QCheckBox(QStringLiteral("Use BPM"), r.frame);
        r.useBpm->setObjectName(QStringLiteral("_useBpmCheckBox"));
        r.useBpm->setLayoutDirection(Qt::RightToLeft);
        r.useBpm->setChecked(true);
        knobLine->addWidget(r.useBpm);
    }
    r.knobLabel = new QLabel(knobLabelText(), r.frame);
    r.knobLabel->setObjectName(ordinal == 1 ? QStringLiteral("label") : QStringLiteral("label_%1").arg(ordinal + 5));
    knobLine->addWidget(r.knobLabel, 1);
    r.knobChoice = new QComboBox(r.frame);
    r.knobChoice->setObjectName(QStringLiteral("_param%1UIDComboBox").arg(number));
    r.knobChoice->addItems({QStringLiteral("NA"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
        QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")});
    knobLine->addWidget(r.knobChoice);
    rowLayout->addLayout(knobLine);
    (into ? into : m_contentLayout)->addWidget(r.frame);
    // A deque keeps references to its elements valid across push_back, which a vector would not,
    // so panes may hold on to earlier rows.
    m_rows.push_back(r);
    return m_rows.back();
}

// Also switches rows of a kit filter to minimum and maximum handles, because rowsUseMinMax checks
// m_lfoType.
QComboBox* FilterSettingsPane::addLfoTypeControl(QBoxLayout* into)
{
    auto* line = new QHBoxLayout();
    line->setContentsMargins(0, 0, line->contentsMargins().right(), line->contentsMargins().bottom());
    auto* label = new QLabel(QStringLiteral("Lfo type:"), m_enabledBox);
    label->setObjectName(QStringLiteral("label_2"));
    m_lfoType = new QComboBox(m_enabledBox);
    m_lfoType->setObjectName(QStringLiteral("_lfoTypeComboBox"));
    // The item order is part of the contract with the filter: the index is what gets filled in and
    // sent back, so reordering the texts would select other oscillators.
    m_lfoType->addItems({QStringLiteral("Sinusoidal oscillator"), QStringLiteral("Saw oscillator"),
        QStringLiteral("Triangular oscillator"), QStringLiteral("No oscillator")});
    label->setBuddy(m_lfoType);
    line->addWidget(label);
    line->addWidget(m_lfoType);
    (into ? into : m_contentLayout)->addLayout(line);
    return m_lfoType;
}

QComboBox* FilterSettingsPane::addPhaseControl(QBoxLayout* into, int maximumWidth)
{
    auto* line = new QHBoxLayout();
    line->setContentsMargins(0, 0, line->contentsMargins().right(), line->contentsMargins().bottom());
    auto* label = new QLabel(QStringLiteral("Phase difference between channels"), m_enabledBox);
    label->setObjectName(QStringLiteral("label_3"));
    m_phase = new QComboBox(m_enabledBox);
    m_phase->setObjectName(QStringLiteral("_phaseDifferenceComboBox"));
    // The filter receives the index, not the degrees: "180" is sent as 2.
    m_phase->addItems({QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("270")});
    m_phase->setMaximumWidth(maximumWidth);
    line->addWidget(label, 1);
    line->addWidget(m_phase);
    (into ? into : m_contentLayout)->addLayout(line);
    return m_phase;
}

QCheckBox* FilterSettingsPane::addNoiseControl(QBoxLayout* into)
{
    m_noise = new QCheckBox(QStringLiteral("Enable noise addition to avoid denormals"), m_enabledBox);
    m_noise->setObjectName(QStringLiteral("_enableNosieAdditionCheckBox"));
    (into ? into : m_contentLayout)->addWidget(m_noise);
    return m_noise;
}

bool FilterSettingsPane::rowsUseMinMax() const
{
    auto* kit = qobject_cast<ZPKitFilter*>(&m_filter);
    return kit && kit->kit() && m_lfoType;
}

// Takes the 0-based parameter. A row counts as tempo-synced only while the filter's BPM mode is on
// and its note table is not empty, so the answer can change after a "Use BPM" click.
bool FilterSettingsPane::isTempoRow(int param) const
{
    auto* kit = qobject_cast<ZPKitFilter*>(&m_filter);
    return kit && kit->useBpm() && param == kit->tempoRow() && kit->noteCount() > 0;
}

QString FilterSettingsPane::valueText(int param) const
{
    if (isTempoRow(param)) {
        auto* kit = qobject_cast<ZPKitFilter*>(&m_filter);
        // Keeps the lookup inside the table: with 8 notes, an index of 9 reads entry 7. isTempoRow
        // has already ensured at least one note, so the upper bound is never negative.
        const int index = std::clamp(kit->noteIndex(), 0, kit->noteCount() - 1);
        return QString::fromLatin1(kit->noteTable()[index].name);
    }
    return QString::number(double(m_filter.GetParam(param)), 'f', 2);
}

// Sets the slider's outer range, its minimum and maximum handles, value and curve from the filter,
// then the label. A row whose number has no matching parameter is left untouched.
void FilterSettingsPane::fillRow(ParamRow& r)
{
    const int param = r.number - 1;
    const std::vector<ZPFilter_minmax_struct> ranges = m_filter.ranges();
    if (param < 0 || param >= int(ranges.size()))
        return;
    const ZPFilter_minmax_struct& current = ranges[size_t(param)];
    if (isTempoRow(param)) {
        auto* kit = qobject_cast<ZPKitFilter*>(&m_filter);
        // The scale here is the note table: 8 notes give a slider from 0 to 7, with the value
        // being the note index.
        r.slider->setValues(0.0f, float(kit->noteCount() - 1), current.min, current.max, float(kit->noteIndex()),
            m_filter.curve(param));
    } else {
        float lo = r.rangeMin;
        float hi = r.rangeMax;
        if (!r.ownRange) {
            const ZPFilter_minmax_struct builtIn = m_filter.builtInRange(param);
            // A built-in range may run downwards; 1000 to 20 becomes lo 20 and hi 1000, as the
            // slider gets its lower end first.
            lo = std::min(builtIn.min, builtIn.max);
            hi = std::max(builtIn.min, builtIn.max);
        }
        r.slider->setValues(lo, hi, current.min, current.max, m_filter.GetParam(param), m_filter.curve(param));
    }
    r.valueLabel->setText(valueText(param));
}

void FilterSettingsPane::refillRows()
{
    const bool minMax = rowsUseMinMax();
    for (ParamRow& r : m_rows) {
        // Integer stepping is set again before the fill because a row may just have become
        // tempo-synced or stopped being so.
        if (minMax)
            r.slider->returnInt(isTempoRow(r.number - 1));
        fillRow(r);
    }
}

// The filter counts knobs from 0 and the combo box from 1, with 0 for "NA". If knob index 1 maps
// parameter number 3, row 3 shows "2". When several knobs map the same row, the highest one is
// shown.
void FilterSettingsPane::fillKnobChoices()
{
    for (int knob = 1; knob <= 6; ++knob) {
        for (int number : m_filter.getParamMapingsForFilter(knob - 1)) {
            if (ParamRow* r = row(number))
                r->knobChoice->setCurrentIndex(knob);
        }
    }
}

void FilterSettingsPane::connectControls()
{
    connect(m_enabledBox, &QGroupBox::toggled, this,
        [this](bool on) { edit(FilterPaneEdit::withFlag(FilterPaneEdit::Enable, on)); });
    connect(m_resetButton, &QPushButton::clicked, this,
        [this] { edit(FilterPaneEdit::withFlag(FilterPaneEdit::Reset, true)); });
    // The handlers capture the parameter and label by value, not the loop's row reference.
    for (ParamRow& r : m_rows) {
        const int param = r.number - 1;
        QLabel* label = r.valueLabel;
        connect(r.slider, &FloatTripleSlider::signalChangeValue, this,
            [this, param, label](float value, float min, float max, int, QList<QPointF> points) {
                // The edit goes first, because valueText reads the filter and would otherwise show
                // the previous value. The last argument is the value cut to a whole number, so 2.7
                // is passed as 2.
                edit(FilterPaneEdit::param(param, value, min, max, points, int(value)));
                label->setText(valueText(param));
            });
        connect(r.knobChoice, &QComboBox::currentIndexChanged, this,
            [this, param](int index) { edit(FilterPaneEdit::withIndex(FilterPaneEdit::Mapping, index, param)); });
        if (r.useBpm) {
            // clicked fires for user clicks but not for setChecked. The edit must precede
            // refillRows, which asks the filter whether BPM mode is on to choose between note
            // indices and plain values.
            connect(r.useBpm, &QCheckBox::clicked, this, [this](bool on) {
                edit(FilterPaneEdit::withFlag(FilterPaneEdit::UseBpm, on));
                refillRows();
            });
        }
    }
    // The common controls are optional, and a pointer stays null when buildForm did not add its
    // control.
    if (m_lfoType) {
        connect(m_lfoType, &QComboBox::currentIndexChanged, this,
            [this](int index) { edit(FilterPaneEdit::withIndex(FilterPaneEdit::LfoType, index)); });
    }
    if (m_phase) {
        connect(m_phase, &QComboBox::currentIndexChanged, this,
            [this](int index) { edit(FilterPaneEdit::withIndex(FilterPaneEdit::PhaseOffset, index)); });
    }
    if (m_noise) {
        connect(m_noise, &QCheckBox::toggled, this,
            [this](bool on) { edit(FilterPaneEdit::withFlag(FilterPaneEdit::NoiseAddition, on)); });
    }
}

} // namespace dj::audio
