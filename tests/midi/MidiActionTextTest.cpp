/*
 * Checks the text form of a mapped action in both directions: writing one as key=value pairs and
 * parsing such text back. Writing is compared with exact strings, while parsing goes through a
 * helper that starts from recognisable values. The round-trip test joins both halves, so a change
 * to quoting or key order has to suit the writer and the parser together.
 */
#include "midi/MidiActionText.h"

#include <gtest/gtest.h>

namespace {

using namespace dj;

// Holds the parser's outputs, preset to values that show what it touched. Conditions of 7 and a
// takeover of true must be overwritten even when their keys are absent, while the buddy list keeps
// "kept" unless the text has its key.
struct Read
{
    UIActionEnum action = UIActionEnum(0);
    int channel = 0;
    control_value value = control_value(CONTROL_AUTO, 0.0);
    int32_t conditions[4] = {7, 7, 7, 7};
    bool takeover = true;
    QStringList buddies {QStringLiteral("kept")};

    explicit Read(const QString& text)
    {
        EXPECT_TRUE(get_midi_action_from_string(text, action, channel, value, conditions, takeover, buddies));
    }
};

TEST(MidiActionText, WritesThreeKeysForAPlainAction)
{
    ConsoleAction action;
    action.action = UIActionEnum::play_pause;
    action.channel = -1;
    action.value = control_value(CONTROL_SET, 0.0);
    EXPECT_EQ(get_string_from_midi_action(action), QStringLiteral("chann=active  action=play_pause value=\"0\""));

    // A file channel replaces the active-deck channel in the text. Conditions are numbered from 1
    // and those at -1 are left out, so indexes 0 and 2 appear as condition1 and condition3.
    action.fileChannel = 2;
    action.conditions = {0, -1, 1, -1};
    action.takeover = true;
    action.takeoverBuddies = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(get_string_from_midi_action(action),
        QStringLiteral("chann=2  action=play_pause value=\"0\" condition1=\"0\" condition3=\"1\" takeover=\"1\" "
                       "takeover-buddy=\"a;b\""));
}

TEST(MidiActionText, ReadsKeysInAnyOrderWithFallbacks)
{
    const Read none(QStringLiteral("action=PLAY_PAUSE chann=DEFAULT"));
    EXPECT_EQ(none.action, UIActionEnum::play_pause);
    EXPECT_EQ(none.channel, 0);
    EXPECT_EQ(none.value.kind, CONTROL_AUTO); // no "value=": caller's value kept
    EXPECT_EQ(none.conditions[0], -1);
    EXPECT_FALSE(none.takeover);
    EXPECT_EQ(none.buddies, QStringList {QStringLiteral("kept")});

    // The mask is hexadecimal: 5 has bits 0 and 2 set, which gives conditions 1 and 3 the value 1.
    // It overrides the numbered keys, so condition2 stays at -1.
    const Read mask(QStringLiteral("chann=1 action=sync conditions=5 condition2=\"1\""));
    EXPECT_EQ(std::vector<int>(mask.conditions, mask.conditions + 4), (std::vector<int> {1, -1, 1, -1}));
    // Bit 1 selects the second condition, and with bit 31 set as well it gets 0 instead of 1.
    const Read maskHigh(QStringLiteral("action=sync conditions=80000002"));
    EXPECT_EQ(std::vector<int>(maskHigh.conditions, maskHigh.conditions + 4), (std::vector<int> {-1, 0, -1, -1}));
    // A mask of 64 bits does not fit: the numbered keys count.
    const Read wide(QStringLiteral("action=sync conditions=1FFFFFFFFF condition4=\"2\" condition1=\"2147483648\""));
    // 2147483648 is one more than a 32-bit signed integer holds, so condition1 falls back to -1.
    EXPECT_EQ(std::vector<int>(wide.conditions, wide.conditions + 4), (std::vector<int> {-1, -1, -1, 2}));

    // An unknown action still parses and gives action 0. An empty buddy text replaces the list
    // with one empty name, not with an empty list.
    const Read buddies(QStringLiteral("takeover=\"x\" takeover-buddy=\"\" action=nope"));
    EXPECT_EQ(buddies.action, UIActionEnum(0));
    EXPECT_FALSE(buddies.takeover);
    EXPECT_EQ(buddies.buddies, QStringList {QString()});

    // Without a closing quote the value runs to the end of the text.
    const Read unterminated(QStringLiteral("chann=2 action=level value=\"12"));
    EXPECT_EQ(unterminated.channel, 2);
    EXPECT_EQ(unterminated.value.number, 12.0);
}

TEST(MidiActionText, RoundTripsValuesWithBlanksAndConditions)
{
    // The last value looks like keys of its own; it must stay inside the quotes and not change the
    // action or channel.
    const control_value values[] = {
        control_value::string(QStringLiteral("my song.mp3")),
        control_value(CONTROL_INCREMENT, 1.0, true),
        control_value(CONTROL_SET, 0.25),
        control_value(CONTROL_AUTO, 0.0, true),
        control_value::string(QStringLiteral("action=sync chann=3")),
    };
    for (const auto& value : values) {
        ConsoleAction action;
        action.action = UIActionEnum::hot_cue;
        action.channel = 3;
        action.value = value;
        action.conditions = {0, -1, 2, -1};
        // The empty second name has to survive as the part after the final separator.
        action.takeoverBuddies = {QStringLiteral("x y"), QString()};
        const QString text = get_string_from_midi_action(action);
        SCOPED_TRACE(text.toStdString());
        const Read read(text);
        EXPECT_EQ(read.action, UIActionEnum::hot_cue);
        EXPECT_EQ(read.channel, 3);
        EXPECT_EQ(read.value, value);
        EXPECT_EQ(std::vector<int>(read.conditions, read.conditions + 4), (std::vector<int> {0, -1, 2, -1}));
        EXPECT_EQ(read.buddies, action.takeoverBuddies);
    }
    // Older unquoted texts read as before.
    const Read old(QStringLiteral("chann=1 action=pitch_bend value=+1 temporary"));
    EXPECT_EQ(old.value, control_value(CONTROL_INCREMENT, 1.0, true));
}

TEST(MidiActionText, LongBuddyListsAreRead)
{
    QStringList names;
    for (int i = 0; i < 10000; ++i)
        names.append(QString::number(i));
    // The joined list is 48889 characters long: 38890 digits and 9999 separators.
    const Read read(QStringLiteral("action=level takeover-buddy=\"") + names.join(u';') + u'"');
    EXPECT_EQ(read.buddies.size(), 10000);
}

} // namespace
