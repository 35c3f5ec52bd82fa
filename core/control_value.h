#pragma once

#include "core/Enums.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <span>

namespace dj {

// The value that travels with every action. Sliders and knobs send kind set with a number
// on the interface scale 0 ... UI_MAX.
struct control_value
{
    ControlValueType_enum kind = CONTROL_AUTO;
    double number = 0.0;
    bool temporary = false;
    bool valid = false;
    bool pressed = false; // set on the press of a momentary control, clear on its release
    bool takeover = false;
    QString text;
    double rangeLow = 0.0; // a range value matches v when rangeLow < v <= rangeHigh
    double rangeHigh = 0.0;
    uint8_t takeoverIgnore = 0;
    QVariant extra; // repeat interval (ms), velocity, model index, path, cell info ...

    control_value() = default;
    explicit control_value(ControlValueType_enum k, double n = 0.0, bool temp = false)
        : kind(k)
        , number(n)
        , temporary(temp)
        , valid(true)
    { }

    static control_value set(double n) { return control_value(CONTROL_SET, n); }
    static control_value string(const QString& t)
    {
        control_value v(CONTROL_STRING);
        v.text = t;
        return v;
    }
    static control_value range(double low, double high)
    {
        control_value v(CONTROL_RANGE);
        v.rangeLow = low;
        v.rangeHigh = high;
        return v;
    }

    bool rangeContains(double v) const { return rangeLow < v && v <= rangeHigh; }

    // Kinds equal, then the texts (string kind) or the numbers, then the temporary flags.
    friend bool operator==(const control_value& a, const control_value& b)
    {
        if (a.kind != b.kind || a.temporary != b.temporary)
            return false;
        return a.kind == CONTROL_STRING ? a.text == b.text : a.number == b.number;
    }
};

// One row of the value-kinds table: the token of the text form, the kind's name and help.
struct ControlValueTypeRow
{
    ControlValueType_enum kind;
    const char* token;
    const char* name;
    const char* help;
};
std::span<const ControlValueTypeRow> controlValueTypeTable();

// Text form of a value: "reset", "auto", "cut", "boost"; "+n", "-n"; "n"; the text of a
// string; "range:low-high"; followed by " temporary" for a temporary value.
QString get_string_value_by_value(const control_value& value);

// The inverse. "temporary" may stand before or after the value; an empty text is set 0;
// text of no known form is a string value. The valid flag is cleared for a text that
// starts like a known form but cannot be read (e.g. "range:x", "reset:y").
control_value get_value_by_string_value(const QString& text);

// Channel names of mapping files and descriptors.
// "default" (0), "active" (-1), otherwise the decimal number.
QString get_channel_name(int channel);
// Blanks and double quotes removed; "active" -1, "default" 0 (any case); else the
// decimal number; 0 when the text is not one.
int get_channel_id_by_name(const QString& name);

// A pad's velocity on the interface scale 0 ... UI_MAX, carried to the engine in a value's
// extra. hasVelocity is clear when the pad gives none (a toggle input).
struct velocity_data
{
    bool hasVelocity = false;
    int velocity = 0;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::control_value)
Q_DECLARE_METATYPE(dj::velocity_data)
