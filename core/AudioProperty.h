#pragma once

#include "core/control_value.h"

#include <QList>
#include <QString>

namespace dj {
struct AudioProp;
}

// One engine property (a deck's volume, an equaliser band, an effect parameter ...) in its
// own scale, with the soft-takeover state of the control that drives it.
struct AudioProperty
{
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    double value = 0.0;
    bool takeoverReached = false;
    int lastUIValue = -1; // last refused number of a takeover control, -1 none
    double savedValue = -1.0; // value kept while a temporary press lasts
    bool hasSavedValue = false; // savedValue is meaningful (any number, -1 included)
    QList<double> heldValues; // stack of held values (temporary loop lengths)
    QString text;

    AudioProperty() = default;
    AudioProperty(double min, double max, double def)
        : minimum(min)
        , maximum(max)
        , defaultValue(def)
        , value(def)
    { }

    // New range and default; the value goes back to the default and takeover starts over.
    void reset(double min, double max, double def);
    void resetTakeover();

    // The value on the interface scale, and back: in two halves around the default when
    // the default lies strictly inside the range, linear otherwise.
    int toUIValue(double v) const;
    int uiValue() const { return toUIValue(value); }
    double fromUIValue(double ui) const;
};

namespace dj {

// Linear map of 0 ... UI_MAX onto min ... max; the four-argument form maps the two halves
// of the scale onto min ... mid and mid ... max. Inputs outside the scale are clamped.
double UIValue2AudioValue(double ui, double min, double max);
double UIValue2AudioValue(double ui, double min, double max, double mid);
// The inverses, rounded to the nearest integer of the scale.
int AudioValue2UIValue(double value, double min, double max);
int AudioValue2UIValue(double value, double min, double max, double mid);

// The property's new value for a control value; the caller stores it. Reset gives the
// default, cut the minimum, boost the maximum; increment and decrement move by the
// value's number on the interface scale (by `step` when the number is 0, by 1 when both
// are); set converts the number from the interface scale. With softTakeover and the
// value's takeover flag, a set number applies only within SOFT_TAKEOVER_WINDOW of the
// current value or once it has crossed the current value since the last refused number;
// a value with the takeover flag and the valid flag clear only restarts the takeover.
// A temporary value with the pressed flag remembers the current value; the same value
// with the flag clear brings it back.
double getNewAudioPropertyValue(control_value& cv, AudioProperty* property, double step, bool softTakeover);

} // namespace dj
