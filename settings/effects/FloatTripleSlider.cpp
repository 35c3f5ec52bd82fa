/*
 * Keeps one parameter row consistent: three stacked handles, one reported value and a pop-up that
 * follows the handle being held. A move of an edge handle goes through edgeChanged, which pulls
 * the value into the new span and sends out the new limits; a move of the value handle goes
 * through setPopUpVal, which clamps and reports it. m_rowValue remembers the row's value so that a
 * change is not reported twice, and m_flags gathers what changed until signalChangeValue carries
 * it out. Until setValues has filled the row and set m_setUp, moves of the handles are not
 * reported.
 */
#include "settings/effects/FloatTripleSlider.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/effects/CustomSlider.h"
#include "settings/effects/EffectsStyle.h"
#include "settings/effects/IntermediatePointsWidget.h"
#include "settings/effects/SinglePopUp.h"
#include "view/widgets/ModalDialogManager.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalMapper>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Handles count in whole positions, so a continuous range is cut into this many; spread evenly, a
// range of 0 to 5 moves by 0.0005 a step.
constexpr int kSteps = 10000;

} // namespace

FloatTripleSlider::FloatTripleSlider(QWidget* parent)
    : QWidget(parent)
{
    // Qt no longer clears the row before a repaint, so paintEvent has to fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (auto* store = dj::settings_manager::instance())
        m_settingsWindow = store->settingsWindow();
    setupUi();

    // Every row's minimum and maximum handles move the one pop-up's spin box.
    connect(this, &FloatTripleSlider::signalChangeThePopUp, this, [](float v, float lo, float hi) {
        if (SinglePopUp* p = SinglePopUp::existing())
            p->updateCursor(v, lo, hi);
    });
    for (CustomSlider* s : {m_minSlider, m_maxSlider}) {
        connect(s, &CustomSlider::floatValueChanged, this, [](float v) {
            // existing() and not popUp(): a value set while there is no pop-up must not create
            // one.
            if (SinglePopUp* p = SinglePopUp::existing())
                p->updateVal(v);
        });
    }
    connect(m_button, &QPushButton::clicked, this, &FloatTripleSlider::showIntervalWindow);
    m_valSlider->setLimited(true);
    connect(this, &FloatTripleSlider::updateValLimit, m_valSlider, &CustomSlider::setLimit);
    for (CustomSlider* s : {m_minSlider, m_maxSlider, m_valSlider}) {
        s->setRange(0, kSteps);
        s->setPageStep(10);
    }
    // Slots run in the order of their connection, so an edge's new number reaches the pop-up above
    // before edgeChanged moves or reopens it.
    connect(m_minSlider, &CustomSlider::floatValueChanged, this, &FloatTripleSlider::setPopUpMin);
    connect(m_maxSlider, &CustomSlider::floatValueChanged, this, &FloatTripleSlider::setPopUpMax);
    connect(m_valSlider, &CustomSlider::floatValueChanged, this, &FloatTripleSlider::setPopUpVal);
    m_mapper = new QSignalMapper(this);
    m_mapper->setMapping(m_minSlider, 0);
    m_mapper->setMapping(m_maxSlider, 1);
    m_mapper->setMapping(m_valSlider, 2);
    // sliderPressed has no argument, so the mapper turns the three handles into 0, 1 and 2. This
    // brings up the pop-up on a press that does not move the handle.
    for (CustomSlider* s : {m_minSlider, m_maxSlider, m_valSlider})
        connect(s, &QSlider::sliderPressed, m_mapper, qOverload<>(&QSignalMapper::map));
    connect(m_mapper, &QSignalMapper::mappedInt, this, &FloatTripleSlider::popUpOn);
    // The handles' and the button's sheet comes from what holds the rows (the pane): a sheet
    // per row would cost each row a style of its own.
}

// Rebuilds the sheet when the theme differs from the one it was made for. The two settings form a
// key from 0 to 3, such as 3 for light with the alternate palette; the initial -1 matches none of
// them and forces the first build. The returned reference is to the cached string, so its content
// changes when a later call finds another theme.
const QString& FloatTripleSlider::rowStyleSheet()
{
    static QString sheet;
    static int madeFor = -1;
    const int theme = (dj::global_settings.isLightTheme() ? 1 : 0) | (dj::global_settings.isAlternatePalette() ? 2 : 0);
    if (theme != madeFor) {
        sheet = dj::audio::lightThemed(dj::audio::rowSliderStyleSheet());
        madeFor = theme;
    }
    return sheet;
}

FloatTripleSlider::~FloatTripleSlider() = default;

void FloatTripleSlider::setupUi()
{
    setObjectName(QStringLiteral("FloatTripleSlider"));
    setWindowTitle(QStringLiteral("Form"));
    resize(442, 26);
    m_horizontalLayout = new QHBoxLayout(this);
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_verticalLayout = new QVBoxLayout();
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto makeSlider = [this](const char* name) {
        auto* s = new CustomSlider(this);
        s->setObjectName(QLatin1String(name));
        s->setOrientation(Qt::Horizontal);
        s->setMaximumHeight(8);
        m_verticalLayout->addWidget(s);
        return s;
    };
    m_minSlider = makeSlider("_minFloatSlider");
    m_maxSlider = makeSlider("_maxFloatSlider");
    m_valSlider = makeSlider("_valFloatSlider");
    // The inner layout was made without a parent and gets its owner here.
    m_horizontalLayout->addLayout(m_verticalLayout);
    m_button = new QPushButton(QStringLiteral("I"), this);
    m_button->setObjectName(QStringLiteral("button_intervals"));
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_button->setMaximumSize(30, 30);
    m_horizontalLayout->addWidget(m_button);
}

// Sets the scale first, then the edges, then the value's limits and the value after them, since
// each step bounds the next. A range minimum that is not finite becomes 0 and such a maximum
// becomes the minimum, which gives a range of zero width.
void FloatTripleSlider::setValues(
    float rangeMin, float rangeMax, float min, float max, float value, QList<QPointF> points)
{
    if (!std::isfinite(rangeMin))
        rangeMin = 0.0f;
    if (!std::isfinite(rangeMax))
        rangeMax = rangeMin;
    // Whole steps use one position per unit, so a range of 0 to 5 gets the positions 0 to 5. The
    // ends are ordered because setRange takes the lower one first, while the float range may run
    // backwards.
    if (m_integer) {
        const int lo = CustomSlider::toPosition(std::min(rangeMin, rangeMax));
        const int hi = CustomSlider::toPosition(std::max(rangeMin, rangeMax));
        for (CustomSlider* s : {m_minSlider, m_maxSlider, m_valSlider})
            s->setRange(lo, hi);
    }
    for (CustomSlider* s : {m_minSlider, m_maxSlider, m_valSlider})
        s->setFloatRange(rangeMin, rangeMax);
    m_minSlider->setNewValue(min);
    m_maxSlider->setNewValue(max);
    // The handles may keep their values on a new scale (a switch between whole and continuous
    // steps): the value's limits follow their positions before the value is set.
    emit updateValLimit(
        float(m_minSlider->value()), float(m_maxSlider->value()), m_minSlider->getValue(), m_maxSlider->getValue());
    m_valSlider->setNewValue(value);
    // Set after the handles are filled, so that the moves of the first fill are not reported as
    // changes.
    m_setUp = true;
    m_points = std::move(points);
}

// Switches the handles between 10000 fine positions and one position per whole unit. m_integer is
// kept as well, because a later setValues with another range has to choose its positions the same
// way.
void FloatTripleSlider::returnInt(bool on)
{
    m_integer = on;
    if (!on) {
        for (CustomSlider* s : {m_minSlider, m_maxSlider, m_valSlider}) {
            s->setIntegerMode(false);
            s->setRange(0, kSteps);
            s->setPageStep(10);
        }
        return;
    }
    const float lo = m_valSlider->minRangeValue();
    const float hi = m_valSlider->maxRangeValue();
    // Positions that already equal the range need no new scale. A row on 0 to 10000 with a range
    // of 0 to 5 differs at the top and is rescaled to 0 to 5.
    if (lo != float(m_valSlider->minimum()) || hi != float(m_valSlider->maximum())) {
        // Read before setRange, which can pull a position into its new bounds and so lose the
        // value.
        const float min = m_minSlider->getValue();
        const float max = m_maxSlider->getValue();
        const float val = m_valSlider->getValue();
        for (CustomSlider* s : {m_minSlider, m_maxSlider, m_valSlider})
            s->setRange(CustomSlider::toPosition(lo), CustomSlider::toPosition(hi));
        // The fraction is dropped towards zero: 3.7 becomes 3 and -3.7 becomes -3.
        m_minSlider->setNewValue(std::trunc(min));
        m_maxSlider->setNewValue(std::trunc(max));
        m_valSlider->setNewValue(std::trunc(val));
    }
    for (CustomSlider* s : {m_minSlider, m_maxSlider, m_valSlider}) {
        s->setIntegerMode(true);
        s->setPageStep(1);
    }
}

void FloatTripleSlider::enableMinMax(bool on)
{
    m_minSlider->setEnabled(on);
    m_maxSlider->setEnabled(on);
}

bool FloatTripleSlider::anySliderDown() const
{
    return m_minSlider->isSliderDown() || m_maxSlider->isSliderDown() || m_valSlider->isSliderDown();
}

// The minimum handle may stand above the maximum, and std::clamp is undefined when its lower bound
// is the greater one, so the ends are ordered first. With the minimum at 80 and the maximum at 20,
// a value of 90 gives 80.
float FloatTripleSlider::clampToSpan(float value) const
{
    const float a = m_minSlider->getValue();
    const float b = m_maxSlider->getValue();
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

QWidget* FloatTripleSlider::popUpHost() const
{
    // The QPointer turns null when the settings window is destroyed; the row's own top-level
    // window then takes its place.
    if (m_settingsWindow)
        return m_settingsWindow;
    return window();
}

SinglePopUp* FloatTripleSlider::popUp()
{
    return SinglePopUp::instanceFor(popUpHost());
}

// Shared path of both edges. last is the member that remembers this edge's value, so a press
// without a move skips the report and the limits but still places or opens the pop-up.
void FloatTripleSlider::edgeChanged(CustomSlider* slider, float value, float& last, int bit, const QString& role)
{
    if (value != last) {
        last = value;
        m_flags |= bit;
        setLimitCursorValue(m_valSlider->getValue());
        emit updateValLimit(
            float(m_minSlider->value()), float(m_maxSlider->value()), m_minSlider->getValue(), m_maxSlider->getValue());
    }
    placePopUp(slider, value);
    SinglePopUp* p = SinglePopUp::existing();
    // The pop-up already shows this handle, and moving it above was enough.
    if (p && p->isVisible() && m_popUpRole == role && p->target() == slider)
        return;
    // A change made by code, with no handle held, must not bring up the pop-up.
    if (!m_setUp || !anySliderDown())
        return;
    openPopUp(slider, role, value);
}

void FloatTripleSlider::setPopUpMin(float value)
{
    edgeChanged(m_minSlider, value, m_minValue, MinimumChanged, QStringLiteral("Min"));
}

void FloatTripleSlider::setPopUpMax(float value)
{
    edgeChanged(m_maxSlider, value, m_maxValue, MaximumChanged, QStringLiteral("Max"));
}

// Fits the value to a span that has just changed. Inside the span the edge's move is reported
// here. Outside it the handle is moved and the report is left to setPopUpVal: with the value at 30
// and the minimum raised to 40, m_rowValue stays 30, the handle goes to 40, and its signal is
// reported with flags 3, minimum and value together.
void FloatTripleSlider::setLimitCursorValue(float value)
{
    m_rowValue = value;
    const float c = clampToSpan(value);
    if (c != value) {
        m_valSlider->setNewValue(c);
        return;
    }
    if (m_setUp) {
        emit signalChangeValue(c, m_minSlider->getValue(), m_maxSlider->getValue(), m_flags, m_points);
        // Clears the edge bits alone, so a pending ValueChanged bit stays for the next report.
        m_flags &= ~(MinimumChanged | MaximumChanged);
    }
}

// Takes a move of the value handle, reports it and lets the pop-up follow. A value equal to
// m_rowValue is already known and causes no signal.
void FloatTripleSlider::setPopUpVal(float value)
{
    // The handle answers a correction with the value it could take: rounded to a whole step,
    // or held at a limit that lags the span. That answer is not corrected again: on a row
    // whose span the handle cannot reach the two would go back and forth for ever.
    if (m_correctingValue)
        return;
    const float clamped = clampToSpan(value);
    if (clamped != value) {
        m_correctingValue = true;
        m_valSlider->setNewValue(clamped);
        m_correctingValue = false;
        value = clamped;
    }
    const float min = m_minSlider->getValue();
    const float max = m_maxSlider->getValue();
    if (value != m_rowValue && m_setUp) {
        m_flags |= ValueChanged;
        emit signalChangeValue(value, min, max, m_flags, m_points);
        m_flags = 0;
    }
    // While an edge is held the pop-up belongs to that edge, and the value it pushes along must
    // not take it over.
    if (m_minSlider->isSliderDown() || m_maxSlider->isSliderDown())
        return;
    if (value == m_rowValue)
        return;
    emit signalChangeThePopUp(value, min, max);
    m_rowValue = value;
    showPopUpVal(value);
}

void FloatTripleSlider::showPopUpVal(float value)
{
    placePopUp(m_valSlider, value);
    SinglePopUp* p = SinglePopUp::existing();
    if (p && p->isVisible() && m_popUpRole == QLatin1String("Center") && p->target() == m_valSlider)
        return;
    if (m_setUp && anySliderDown())
        openPopUp(m_valSlider, QStringLiteral("Center"), value);
}

void FloatTripleSlider::popUpOn(int which)
{
    if (which == 0)
        setPopUpMin(m_minSlider->getValue());
    else if (which == 1)
        setPopUpMax(m_maxSlider->getValue());
    else
        showPopUpVal(m_valSlider->getValue());
}

// Sets the value from code, clamped to the span. A value that is not finite, or one that changes
// nothing after clamping, is ignored.
void FloatTripleSlider::setCursorValue(float value)
{
    if (!std::isfinite(value))
        return;
    const float c = clampToSpan(value);
    if (c == m_rowValue)
        return;
    // Stored before the handle moves: when the handle answers with the same value, setPopUpVal
    // finds it equal to m_rowValue and does not report it again.
    m_rowValue = c;
    m_flags |= ValueChanged;
    emit signalChangeValue(c, m_minSlider->getValue(), m_maxSlider->getValue(), m_flags, m_points);
    m_flags = 0;
    m_valSlider->setNewValue(c);
}

void FloatTripleSlider::openPopUp(CustomSlider* slider, const QString& role, float value)
{
    m_popUpRole = role;
    // Makes the pop-up if there is none yet, which placePopUp does not do.
    SinglePopUp* p = popUp();
    placePopUp(slider, value);
    p->showPopUp(slider, role, value, m_integer);
    p->raise();
}

// Puts the pop-up above the row, in the coordinates of its host. It gives up when the pop-up has
// another parent, since move() counts from the parent's corner and these numbers would be wrong
// there.
void FloatTripleSlider::placePopUp(CustomSlider* slider, float value)
{
    SinglePopUp* p = SinglePopUp::existing();
    QWidget* host = popUpHost();
    if (!p || !host || p->parentWidget() != host)
        return;
    const QPoint origin = host->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
    const float lo = slider->minRangeValue();
    const float hi = slider->maxRangeValue();
    int x = origin.x() - 20;
    // A range of zero width would divide by zero and keeps the row's left end. Otherwise, with the
    // row at 100, a width of 400 and the value 25 on 0 to 100, x is 100 + 100 - 20 = 180.
    if (hi != lo)
        x = CustomSlider::toPosition(float(origin.x()) + float(slider->width()) * (value - lo) / (hi - lo) - 20.0f);
    p->move(x, origin.y() - p->height());
}

void FloatTripleSlider::showIntervalWindow()
{
    // The straight line from 0 to 1 stands for a row without a curve. It is stored before the
    // editor opens, so it stays even if the editor is cancelled.
    if (m_points.isEmpty())
        m_points = {QPointF(0.0, 0.0), QPointF(1.0, 1.0)};
    auto* editor = new IntermediatePointsWidget(this, m_points, m_minSlider->getValue(), m_maxSlider->getValue());
    connect(editor, &IntermediatePointsWidget::pointsSaved, this, &FloatTripleSlider::intervalWindowResults);
    ModalDialogManager::instance()->addDialog(editor);
}

void FloatTripleSlider::intervalWindowResults(QList<QPointF> points)
{
    m_points = std::move(points);
    // No flag bit stands for the curve: a receiver has to take the points from the argument, even
    // when the flags are 0.
    emit signalChangeValue(m_rowValue, m_minSlider->getValue(), m_maxSlider->getValue(), m_flags, m_points);
}

void FloatTripleSlider::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QColor back(0x59, 0x59, 0x59);
    QColor band(0x90, 0xee, 0x90);
    QColor reversed(0x8e, 0xe5, 0xb7);
    if (dj::global_settings.isLightTheme()) {
        dj::global_settings.convertColorToLightTheme(back);
        dj::global_settings.convertColorToLightTheme(band);
        dj::global_settings.convertColorToLightTheme(reversed);
    }
    painter.fillRect(rect(), back);
    const int minPos = QStyle::sliderPositionFromValue(
        m_minSlider->minimum(), m_minSlider->maximum(), m_minSlider->value(), width());
    const int maxPos = QStyle::sliderPositionFromValue(
        m_maxSlider->minimum(), m_maxSlider->maximum(), m_maxSlider->value(), width());
    const bool ordered = minPos <= maxPos;
    const int left = ordered ? minPos : maxPos;
    const int right = ordered ? maxPos : minPos;
    // The line below is as thick as the row is high and would cover it whole; the clip cuts it to
    // the span. In a row 400 pixels wide, handles at 2500 and 7500 of 10000 leave the band from
    // 100 to 300.
    painter.setClipRect(QRect(left, 0, right - left, height()));
    painter.setPen(QPen(ordered ? band : reversed, height()));
    painter.drawLine(QPointF(0, height() / 2.0), QPointF(width(), height() / 2.0));
    painter.end();
    QWidget::paintEvent(event);
}
