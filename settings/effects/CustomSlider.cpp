/*
 * Carries a float on top of QSlider's integer positions. Code sets a value through setNewValue,
 * which keeps the exact float and moves the handle; a user's move reaches newValue, which works
 * the float out from the position. m_programmatic tells the two apart, so a value set by code is
 * not rounded to a step. With limits on, positions outside them are pushed back and each limit
 * supplies its own float.
 */
#include "settings/effects/CustomSlider.h"

#include <QMouseEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

CustomSlider::CustomSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_value(float(value()))
    , m_position(float(value()))
    , m_rangeMin(float(minimum()))
    , m_rangeMax(float(maximum()))
    , m_lowerLimit(float(minimum()))
    , m_upperLimit(float(maximum()))
{
    connect(this, &QSlider::valueChanged, this, &CustomSlider::newValue);
}

int CustomSlider::toPosition(double x)
{
    if (std::isnan(x))
        return 0;
    // The clamp is done in double, which holds both int limits exactly; converting a larger double
    // to int would be undefined.
    return int(std::clamp(std::trunc(x), double(INT_MIN), double(INT_MAX)));
}

void CustomSlider::setNewValue(float v)
{
    // A value that is not a number counts as the range minimum.
    if (!std::isfinite(v))
        v = m_rangeMin;
    // Halves round up, so 2.5 becomes 3 and -2.5 becomes -2. The clamp comes afterwards, so in a
    // range of 0 to 2.4 an input of 2.6 ends at 2.4.
    if (m_integer)
        v = std::floor(v + 0.5f);
    v = std::clamp(v, m_rangeMin, m_rangeMax);
    int position = minimum();
    // An empty float range would divide by zero, so the handle then goes to the minimum.
    if (m_rangeMax != m_rangeMin) {
        // With positions 0 to 99 and a range of 0 to 1, 0.5 gives floor(49.5 + 0.5) = 50. The
        // 64-bit difference cannot overflow, however far apart the int ends lie.
        position = toPosition(std::floor(double(minimum())
            + double(int64_t(maximum()) - minimum()) * (v - m_rangeMin) / (m_rangeMax - m_rangeMin) + 0.5));
    }
    m_value = v;
    // setValue emits nothing when the position stays the same, so the float is announced here. The
    // flag must stay clear on this path, or the next user move would pass for one made by code.
    if (position == value()) {
        emit floatValueChanged(v);
        return;
    }
    m_programmatic = true;
    setValue(position);
}

void CustomSlider::newValue(int p)
{
    // A position outside the limits is only sent back; the call for the limit position itself
    // stores and announces the float.
    if (m_limited) {
        if (float(p) < m_lowerLimit) {
            setValue(toPosition(m_lowerLimit));
            return;
        }
        if (float(p) > m_upperLimit) {
            setValue(toPosition(m_upperLimit));
            return;
        }
    }
    m_position = float(p);
    if (m_programmatic) {
        m_programmatic = false;
    } else if (maximum() != minimum()) {
        // Position 33 of 0 to 99 over a range of 0 to 3 gives 1.0.
        m_value = m_rangeMin
            + (m_rangeMax - m_rangeMin) * float(int64_t(p) - minimum()) / float(int64_t(maximum()) - minimum());
    } else {
        m_value = m_rangeMin;
    }
    // On a limit the limit's exact float wins over the step's value, and over one just set by
    // setNewValue. If both limits share a position, the lower one is used.
    if (m_limited) {
        if (float(p) == m_lowerLimit)
            m_value = m_lowerLimitValue;
        else if (float(p) == m_upperLimit)
            m_value = m_upperLimitValue;
    }
    if (QWidget* row = parentWidget())
        row->repaint();
    emit floatValueChanged(m_value);
}

// Takes the ends in either order. The handle does not move and nothing is emitted, so setNewValue
// has to follow to bring position and float together.
void CustomSlider::setFloatRange(float a, float b)
{
    if (!std::isfinite(a))
        a = 0.0f;
    if (!std::isfinite(b))
        b = a;
    m_rangeMin = std::min(a, b);
    m_rangeMax = std::max(a, b);
    m_value = m_rangeMin;
}

// The first pair are positions and the second the floats they stand for, each pair sorted by
// itself. A handle already outside stays there until its next change.
void CustomSlider::setLimit(float min, float max, float minFloat, float maxFloat)
{
    m_lowerLimit = std::min(min, max);
    m_upperLimit = std::max(min, max);
    m_lowerLimitValue = std::min(minFloat, maxFloat);
    m_upperLimitValue = std::max(minFloat, maxFloat);
    update();
}

void CustomSlider::sliderChange(QAbstractSlider::SliderChange change)
{
    // QAbstractSlider calls this from setValue before it emits valueChanged, so the position is
    // corrected before listeners hear of it.
    if (change == QAbstractSlider::SliderValueChange && m_limited) {
        if (float(value()) < m_lowerLimit)
            setValue(toPosition(m_lowerLimit));
        else if (float(value()) > m_upperLimit)
            setValue(toPosition(m_upperLimit));
        QSlider::sliderChange(change);
        return;
    }
    QSlider::sliderChange(change);
}

void CustomSlider::mouseMoveEvent(QMouseEvent* event)
{
    // A handle pushed against its stop reports the exact end value, not the nearest step.
    if (isSliderDown()) {
        if (m_limited) {
            if (float(value()) == m_lowerLimit) {
                m_value = m_lowerLimitValue;
                emit floatValueChanged(m_value);
            } else if (float(value()) == m_upperLimit) {
                m_value = m_upperLimitValue;
                emit floatValueChanged(m_value);
            }
        } else if (value() == minimum()) {
            m_value = m_rangeMin;
            emit floatValueChanged(m_value);
        } else if (value() == maximum()) {
            m_value = m_rangeMax;
            emit floatValueChanged(m_value);
        }
    }
    // QSlider moves the handle only now, so the tests above see the position from before this
    // event.
    QSlider::mouseMoveEvent(event);
}
