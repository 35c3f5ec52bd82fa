/*
 * Feeds the MIDI monitor from both sides: packed words given to receive_midi_input() must appear
 * as hex lines, and hex typed into its field must leave through send_RAW_midi_message. A message
 * is packed with the status in the lowest byte and the data bytes above it, so 90 3c 7f is
 * 0x7F3C90.
 */
#include "core/MetaTypes.h"
#include "midi/MidiController.h"
#include "settings/controllers/midiDebugWidget.h"

#include <gtest/gtest.h>

#include "PadMappingSupport.h"

#include <QTextDocument>
#include <QTextEdit>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Fills in a port name and nothing else; two ids made from the same name count as the same device
// for the monitor.
dj::console_id device(const char* name)
{
    dj::console_id id;
    id.portNames = {QString::fromLatin1(name)};
    return id;
}

} // namespace

TEST(MidiDebugWidget, ListsTheLastTenMessagesOfItsDeviceOnly)
{
    dj::registerCoreMetaTypes();
    dj::midiDebugWidget monitor(device("Quvara Test Pad"));
    monitor.receive_midi_input(device("Quvara Test Pad"), 0x7F3C90, 1000);
    ASSERT_EQ(monitor.lines().size(), 1);
    // The time stamp is printed in hex as well: 1000 becomes 3e8.
    EXPECT_EQ(monitor.lines().first(), QStringLiteral("90\t3c\t7f\t3e8"));
    EXPECT_EQ(monitor.logText(), QStringLiteral("STATUS\tDATA1\tDATA2\tTIMESTAMP\n90\t3c\t7f\t3e8\n"));
    monitor.receive_midi_input(device("Another"), 0x7F3C90, 1001);
    EXPECT_EQ(monitor.lines().size(), 1) << "another device changes nothing";
    // Ten more messages push out the first one. With i = 2 the word is 0x050290, listed as 90 02
    // 05 2; i = 11 ends the list with 90 0b 05 b.
    for (int i = 2; i <= 11; ++i)
        monitor.receive_midi_input(device("Quvara Test Pad"), 0x050090 | i << 8, i);
    ASSERT_EQ(monitor.lines().size(), 10);
    EXPECT_EQ(monitor.lines().first(), QStringLiteral("90\t02\t05\t2"));
    EXPECT_EQ(monitor.lines().last(), QStringLiteral("90\t0b\t05\tb"));
    monitor.UpdateList();
    QTextEdit* log = monitor.findChild<QTextEdit*>("_logTextEdit");
    EXPECT_EQ(log->toPlainText(), monitor.logText());
    // Rewritten in place many times over, the log holds the same text and keeps nothing of
    // what it replaced.
    const int blocks = log->document()->blockCount();
    for (int i = 12; i < 300; ++i) {
        // The remainder keeps the data byte within seven bits: 128 wraps to 00.
        monitor.receive_midi_input(device("Quvara Test Pad"), 0x050090 | (i % 128) << 8, i);
        monitor.UpdateList();
    }
    EXPECT_EQ(log->toPlainText(), monitor.logText());
    EXPECT_EQ(log->document()->blockCount(), blocks);
    EXPECT_FALSE(log->document()->isUndoAvailable());
    quvara::controllers::test::renderBothThemes(QStringLiteral("midi_monitor"), [] {
        auto shown = std::make_unique<dj::midiDebugWidget>(device("Quvara Test Pad"));
        for (int i = 1; i <= 5; ++i)
            shown->receive_midi_input(device("Quvara Test Pad"), 0x7F0090 | (0x3B + i) << 8, 1000 * i);
        shown->UpdateList();
        shown->resize(328, 247);
        return shown;
    });
    dj::midi::MidiController::release();
}

TEST(MidiDebugWidget, TypedPairsGetTheirBlanksAndSendOnlyAFullMessage)
{
    dj::registerCoreMetaTypes();
    dj::midiDebugWidget monitor(device("Quvara Test Pad"));
    QSignalSpy sent(&monitor, &dj::midiDebugWidget::send_RAW_midi_message);
    QStringList shown;
    QObject::connect(monitor.input(), &QLineEdit::textChanged, [&](const QString& t) { shown << t; });
    QTest::keyClicks(monitor.input(), QStringLiteral("903c40"));
    // The blank arrives together with the digit that opens the next pair, so no text ending in a
    // blank is ever announced.
    EXPECT_EQ(shown, (QStringList {"9", "90", "90 3", "90 3c", "90 3c 4", "90 3c 40"}));
    EXPECT_TRUE(monitor.sendButton()->isEnabled());
    QTest::keyClicks(monitor.input(), QStringLiteral("1 g"));
    EXPECT_EQ(monitor.input()->text(), QStringLiteral("90 3c 40")) << "a ninth character, a blank, a non-digit";
    monitor.sendButton()->click();
    ASSERT_EQ(sent.size(), 1);
    // The second signal argument is the packed word: 90 3c 40 as typed gives 0x403C90.
    EXPECT_EQ(sent[0][1].toInt(), 0x403C90);
    EXPECT_TRUE(monitor.input()->text().isEmpty());
    EXPECT_FALSE(monitor.sendButton()->isEnabled());
    dj::midi::MidiController::release();
}
