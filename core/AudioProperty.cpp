#include "core/AudioProperty.h"

#include "core/Constants.h"

#include <algorithm>
#include <cmath>

void AudioProperty::reset(double min, double max, double def)
{
    minimum = min;
    maximum = max;
    defaultValue = def;
    value = def;
    resetTakeover();
}

void AudioProperty::resetTakeover()
{
    takeoverReached = false;
    lastUIValue = -1;
}

namespace {

bool centredOnDefault(const AudioProperty& p)
{
    return p.defaultValue > std::min(p.minimum, p.maximum) && p.defaultValue < std::max(p.minimum, p.maximum);
}

} // namespace

int AudioProperty::toUIValue(double v) const
{
    return centredOnDefault(*this) ? dj::AudioValue2UIValue(v, minimum, maximum, defaultValue)
                                   : dj::AudioValue2UIValue(v, minimum, maximum);
}

double AudioProperty::fromUIValue(double ui) const
{
    return centredOnDefault(*this) ? dj::UIValue2AudioValue(ui, minimum, maximum, defaultValue)
                                   : dj::UIValue2AudioValue(ui, minimum, maximum);
}

namespace dj {

namespace {

double clampUI(double ui)
{
    if (!std::isfinite(ui))
        return 0.0;
    return std::clamp(ui, 0.0, double(UI_MAX));
}

int roundUI(double ui)
{
    return static_cast<int>(std::lround(clampUI(ui)));
}

// Where v lies between a and b, 0 ... 1; 0 for an empty span.
double fraction(double v, double a, double b)
{
    if (a == b || !std::isfinite(v))
        return 0.0;
    return std::clamp((v - a) / (b - a), 0.0, 1.0);
}

} // namespace

double UIValue2AudioValue(double ui, double min, double max)
{
    return min + (max - min) * clampUI(ui) / UI_MAX;
}

double UIValue2AudioValue(double ui, double min, double max, double mid)
{
    ui = clampUI(ui);
    if (ui <= UI_MID)
        return min + (mid - min) * ui / UI_MID;
    return mid + (max - mid) * (ui - UI_MID) / (UI_MAX - UI_MID);
}

int AudioValue2UIValue(double value, double min, double max)
{
    return roundUI(fraction(value, min, max) * UI_MAX);
}

int AudioValue2UIValue(double value, double min, double max, double mid)
{
    const bool lowerHalf = min <= max ? value <= mid : value >= mid;
    if (lowerHalf)
        return roundUI(fraction(value, min, mid) * UI_MID);
    return roundUI(UI_MID + fraction(value, mid, max) * (UI_MAX - UI_MID));
}

namespace {

double clampToRange(const AudioProperty& p, double v)
{
    return std::clamp(v, std::min(p.minimum, p.maximum), std::max(p.minimum, p.maximum));
}

// A set number under soft takeover: picked up near the current value, or once the control
// has passed over it since the last refused number.
double takeOver(AudioProperty& p, double ui)
{
    const double current = p.uiValue();
    const double last = p.lastUIValue;
    const bool near = std::abs(ui - current) <= SOFT_TAKEOVER_WINDOW;
    const bool crossed = p.lastUIValue >= 0 && ((last < current && ui >= current) || (last > current && ui <= current));
    if (near || crossed) {
        p.takeoverReached = true;
        p.lastUIValue = -1;
        return p.fromUIValue(ui);
    }
    p.takeoverReached = false;
    p.lastUIValue = roundUI(ui);
    return p.value;
}

} // namespace

double getNewAudioPropertyValue(control_value& cv, AudioProperty* property, double step, bool softTakeover)
{
    if (!property)
        return 0.0;
    AudioProperty& p = *property;
    const bool takeover = softTakeover && cv.takeover && !cv.takeoverIgnore;

    if (cv.takeover && !cv.valid) {
        p.resetTakeover();
        return p.value;
    }
    if (cv.temporary && !cv.pressed && p.hasSavedValue) {
        // Release of a temporary press: back to where the control was before it.
        p.hasSavedValue = false;
        return p.savedValue;
    }
    if (cv.temporary && cv.pressed && !p.hasSavedValue) {
        p.savedValue = p.value;
        p.hasSavedValue = true;
    }

    switch (cv.kind) {
    case CONTROL_RESET:
        p.resetTakeover();
        return p.defaultValue;
    case CONTROL_CUT:
        p.resetTakeover();
        return p.minimum;
    case CONTROL_BOOST:
        p.resetTakeover();
        return p.maximum;
    case CONTROL_INCREMENT:
    case CONTROL_DECREMENT: {
        double delta = cv.number != 0.0 ? std::abs(cv.number) : (step > 0.0 ? step : 1.0);
        if (cv.kind == CONTROL_DECREMENT)
            delta = -delta;
        p.resetTakeover();
        return clampToRange(p, p.fromUIValue(p.uiValue() + delta));
    }
    case CONTROL_SET:
        if (takeover)
            return takeOver(p, clampUI(cv.number));
        p.resetTakeover();
        return p.fromUIValue(cv.number);
    default:
        return p.value;
    }
}

} // namespace dj
