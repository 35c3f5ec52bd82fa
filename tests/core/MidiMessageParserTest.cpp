#include "core/MidiMessageParser.h"

#include <gtest/gtest.h>

namespace {

using dj::MidiMessageParser;

struct PatternCase
{
    const char* text;
    uint32_t message;
    uint32_t compareMask;
    uint32_t valueMask;
    uint32_t channelMask;
    int channel; // -2: left as it was (-1 for a fresh parser)
    int channelOffset;
    int offset;
};

TEST(MidiMessageParser, WorkedPatternsGiveTheirMasks)
{
    const PatternCase cases[] = {
        {"B0 10 {value}", 0x0010B0, 0xFF00FFFF, 0xFF0000, 0, 0, -1, 16},
        {"B0 10 7F", 0x7F10B0, 0xFF00FFFF, 0xFF0000, 0, 0, -1, 16},
        {"E0 {value} {value}", 0x0000E0, 0xFF0000FF, 0xFFFF00, 0, 0, -1, 8},
        {"B0 {value} 7F", 0x7F00B0, 0xFFFF00FF, 0x00FF00, 0, 0, -1, 8},
        {"9{channel} 3C {value}", 0x003C90, 0xFF00FFF0, 0xFF0000, 0xF, -1, -1, 0},
        {"B{channel1}7F{value}", 0x007FB0, 0xFF00FFF0, 0xFF0000, 0xF, -1, 0, 0},
        {"B{channel2} 10 {value}", 0x0010B0, 0xFF00FFF0, 0xFF0000, 0xF, -1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MidiMessageParser p(QString::fromLatin1(c.text));
        EXPECT_TRUE(p.isValid());
        EXPECT_EQ(uint32_t(p.message), c.message);
        EXPECT_EQ(p.compareMask, c.compareMask);
        EXPECT_EQ(p.valueMask, c.valueMask);
        EXPECT_EQ(p.channelMask, c.channelMask);
        EXPECT_EQ(p.channel, c.channel);
        EXPECT_EQ(p.channelOffset, c.channelOffset);
        EXPECT_EQ(p.getOffset(), c.offset);
        EXPECT_EQ(p.text, QString::fromLatin1(c.text));
    }
}

TEST(MidiMessageParser, Validity)
{
    EXPECT_TRUE(MidiMessageParser(QStringLiteral("b0 10 {VALUE}")).isValid());
    for (const char* bad : {"B0 10", "B? 10 {value}", "B{channelx} 10 {value}", "B{channel2 10 00", "", "B0 10 20 30"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(MidiMessageParser(QString::fromLatin1(bad)).isValid());
        EXPECT_EQ(MidiMessageParser(QString::fromLatin1(bad)).match(0x7F10B0, 0), -1);
    }
}

struct MatchCase
{
    const char* pattern;
    uint32_t received; // text order, as written
    int deviceChannel;
    int expected;
};

TEST(MidiMessageParser, MatchExtractsTheValueField)
{
    const MatchCase cases[] = {
        {"B0 10 {value}", 0xB0107F, 0, 127},
        {"B0 10 {value}", 0xB0107F, 5, 127}, // the fixed channel is the status byte's
        {"B0 10 {value}", 0xB0107F, -1, 127},
        {"B0 10 {value}", 0xB11040, 1, -1}, // status compared
        {"B0 10 7F", 0xB01000, 0, 0},
        {"E0 {value} {value}", 0xE02040, 0, 0x4020},
        {"B{channel2} 10 {value}", 0xB21040, 1, 0x40},
        {"B{channel2} 10 {value}", 0xB21040, 127, 0x40},
        {"B{channel2} 10 {value}", 0xB21040, 0, -1},
        // An unnumbered channel placeholder yields the value byte on any channel, so a
        // note-off is not read as a press.
        {"9{channel} 3C {value}", 0x903C00, 0, 0},
        {"9{channel} 3C {value}", 0x913C7F, 0, 127},
        {"9{channel} 3C {value}", 0x9F3C40, 3, 0x40},
        {"9{channel} 3C {value}", 0x913D7F, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " / " << std::hex << c.received << " ch " << std::dec
                                        << c.deviceChannel);
        MidiMessageParser p(QString::fromLatin1(c.pattern));
        EXPECT_EQ(p.match(int(dj::midi_endian_reverse(c.received)), c.deviceChannel), c.expected);
    }
}

TEST(MidiMessageParser, LearnedCodesAndValuePlaceholder)
{
    MidiMessageParser learned(0x1F);
    EXPECT_EQ(learned.text, QStringLiteral("00 00 1f"));
    EXPECT_EQ(learned.compareMask, 0xFF00FFFFu);

    MidiMessageParser note(0x903C7F);
    EXPECT_EQ(note.text, QStringLiteral("90 3c 7f"));
    EXPECT_EQ(note.channel, 0);
    EXPECT_EQ(note.match(0x003C90, -1), 0);

    MidiMessageParser wide(0x12345678);
    EXPECT_EQ(wide.text, QStringLiteral("12345678"));
    EXPECT_EQ(wide.message, 0x12345678);

    MidiMessageParser withZero(QStringLiteral("B0 10 00"));
    withZero.addMIDIVALUEtoMessageString();
    EXPECT_EQ(withZero.text, QStringLiteral("B0 10 {value}"));
    MidiMessageParser withValue(QStringLiteral("B0 10 7F"));
    withValue.addMIDIVALUEtoMessageString();
    EXPECT_EQ(withValue.text, QStringLiteral("B0 10 7F"));

    EXPECT_EQ(dj::midi_endian_reverse(0x11223344u), 0x11443322u);
    EXPECT_EQ(dj::midi_endian_reverse(dj::midi_endian_reverse(0xA1B2C3D4u)), 0xA1B2C3D4u);
}

TEST(MidiMessageParser, EqualityIgnoresCaseOfTextAndChannelOffset)
{
    MidiMessageParser a(QStringLiteral("b0 10 {value}"));
    MidiMessageParser b(QStringLiteral("B0 10 {VALUE}"));
    EXPECT_EQ(a, b);
    b.channelOffset = 4;
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == MidiMessageParser(QStringLiteral("B0 11 {value}")));
}

} // namespace
