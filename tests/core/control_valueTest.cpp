#include "core/control_value.h"

#include <gtest/gtest.h>

namespace {

using namespace dj;

control_value make(ControlValueType_enum kind, double number = 0, bool temporary = false)
{
    return control_value(kind, number, temporary);
}

TEST(control_value, DefaultIsAnInvalidAutoValue)
{
    const control_value v;
    EXPECT_EQ(v.kind, CONTROL_AUTO);
    EXPECT_EQ(v.number, 0.0);
    EXPECT_FALSE(v.temporary || v.valid || v.pressed || v.takeover || v.takeoverIgnore);
    EXPECT_TRUE(v.text.isEmpty());
    EXPECT_FALSE(v.extra.isValid());
}

TEST(control_value, TextFormRoundTrips)
{
    control_value range = control_value::range(0.25, 0.75);
    struct Case
    {
        control_value value;
        const char* text;
    };
    const Case cases[] = {
        {make(CONTROL_INCREMENT, 1), "+1"},
        {make(CONTROL_DECREMENT, 1), "-1"},
        {make(CONTROL_SET, 0.5, true), "0.5 temporary"},
        {make(CONTROL_AUTO, 0, true), "auto temporary"},
        {make(CONTROL_RESET), "reset"},
        {make(CONTROL_CUT), "cut"},
        {make(CONTROL_BOOST), "boost"},
        {make(CONTROL_SET, 0), "0"},
        {make(CONTROL_SET, 16383), "16383"},
        {make(CONTROL_DECREMENT, 64, true), "-64 temporary"},
        {range, "range:0.25-0.75"},
        {control_value::range(-0.5, 0.5), "range:-0.5-0.5"},
        {control_value::string("abc"), "abc"},
        {make(CONTROL_TEMPORARY, 0, true), "temporary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(get_string_value_by_value(c.value), QString::fromUtf8(c.text));
        const control_value parsed = get_value_by_string_value(QString::fromUtf8(c.text));
        EXPECT_TRUE(parsed.valid);
        EXPECT_EQ(parsed, c.value);
        EXPECT_EQ(parsed.rangeLow, c.value.rangeLow);
        EXPECT_EQ(parsed.rangeHigh, c.value.rangeHigh);
    }
}

TEST(control_value, ParsingEdgeCases)
{
    const control_value empty = get_value_by_string_value("");
    EXPECT_EQ(empty.kind, CONTROL_SET);
    EXPECT_EQ(empty.number, 0.0);
    EXPECT_TRUE(empty.valid);

    const control_value before = get_value_by_string_value("temporary 1");
    EXPECT_EQ(before, make(CONTROL_SET, 1, true));

    const control_value withNumber = get_value_by_string_value("RESET:3");
    EXPECT_EQ(withNumber.kind, CONTROL_RESET);
    EXPECT_EQ(withNumber.number, 3.0);
    EXPECT_TRUE(withNumber.valid);

    // Known forms that cannot be read are flagged, not guessed.
    for (const char* bad : {"range:x-y", "range:1", "reset:x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(get_value_by_string_value(bad).valid);
    }
    // A word that merely starts like a keyword is a text.
    const control_value word = get_value_by_string_value("automatic");
    EXPECT_EQ(word.kind, CONTROL_STRING);
    EXPECT_EQ(word.text, "automatic");
    EXPECT_EQ(get_value_by_string_value("+").kind, CONTROL_STRING);
    EXPECT_EQ(get_value_by_string_value("nan").kind, CONTROL_STRING);
}

TEST(control_value, NumbersUseSixSignificantDigits)
{
    EXPECT_EQ(get_string_value_by_value(make(CONTROL_SET, 1234567)), "1.23457e+06");
    EXPECT_EQ(get_string_value_by_value(control_value::range(0.12345, 1)), "range:0.123-1");
}

TEST(control_value, EqualityComparesKindNumberOrTextAndTemporaryOnly)
{
    control_value a = make(CONTROL_SET, 5);
    control_value b = a;
    b.pressed = true;
    b.extra = 3;
    EXPECT_EQ(a, b);
    b.temporary = true;
    EXPECT_NE(a, b);
    control_value s1 = control_value::string("x");
    control_value s2 = control_value::string("x");
    s2.number = 9;
    EXPECT_EQ(s1, s2);
}

TEST(control_value, ChannelNames)
{
    struct Case
    {
        const char* name;
        int channel;
    };
    const Case cases[] = {
        {"\"Active\"", -1},
        {"default", 0},
        {"DEFAULT", 0},
        {"3001", 3001},
        {" 2 ", 2},
        {"deck", 0},
        {"", 0},
        {"-1", -1},
        {"1 0 0", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get_channel_id_by_name(QString::fromUtf8(c.name)), c.channel);
    }
    EXPECT_EQ(get_channel_name(-1), "active");
    EXPECT_EQ(get_channel_name(0), "default");
    EXPECT_EQ(get_channel_name(4004), "4004");
    for (int ch : {-1, 0, 1, 4, 1003, 300000})
        EXPECT_EQ(get_channel_id_by_name(get_channel_name(ch)), ch);
}

TEST(control_value, KindsTableHasTenRowsInKindOrder)
{
    const auto table = controlValueTypeTable();
    ASSERT_EQ(table.size(), 10u);
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(static_cast<size_t>(table[i].kind), i);
    EXPECT_STREQ(table[CONTROL_INCREMENT].token, "+");
    EXPECT_STREQ(table[CONTROL_INCREMENT].name, "increment");
    EXPECT_STREQ(table[CONTROL_RANGE].token, "range:");
    EXPECT_STREQ(table[CONTROL_SET].token, "");
}

} // namespace
