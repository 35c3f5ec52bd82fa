/*
 * Checks what an output device sends: short MIDI messages through a repeat cache, and whole HID
 * reports built from single bits. The MIDI tests share the fixture's device, and written() hands
 * over what was sent since its last call, so the expectations depend on the order of the steps. A
 * short message is packed with its status in the low byte, then the first and the second data
 * byte, so B0 07 3F reads 0x3F07B0. The HID test swaps in a reference backend and compares the
 * reports that reach it.
 */
#include "OutputDeviceFixture.h"
#include "platform/hid/ReferenceHidBackend.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using dj::midi::MidiOutputDevice;
using quvara::midi::test::OutputDevice;
using quvara::midi::test::lit;

TEST_F(OutputDevice, ValuesGoThroughTheCacheOutputByOutput)
{
    device = std::make_unique<MidiOutputDevice>(id, 0, QStringList {}, QStringList {}, dj::ConsoleColorTable {}, false);
    ASSERT_TRUE(device->isOpen());
    dj::ConsoleAction knob = lit(dj::UIActionEnum::level, 1, "B0 07 {value}", false);
    dj::ConsoleAction note = lit(dj::UIActionEnum::play_pause, 1, "90 0B 7F", true);
    // Two actions share one LED: what the other changed is written again.
    dj::ConsoleAction shared = lit(dj::UIActionEnum::sync, 1, "B0 07 {value}", false);

    // The value is scaled to 0-127 and cut: 0.5 * 127 = 63.5 goes out as 0x3F. The third call
    // repeats 127 and sends nothing.
    device->setMidiOutWithValue(0.5f, knob, dj::CONSOLE_MESSAGE_TOGGLE);
    device->setMidiOutWithValue(1.0f, knob, dj::CONSOLE_MESSAGE_TOGGLE);
    device->setMidiOutWithValue(1.0f, knob, dj::CONSOLE_MESSAGE_TOGGLE);
    EXPECT_EQ(written(), (std::vector<int32_t> {0x3F07B0, 0x7F07B0})) << "63 for 0.5, 127 for 1.0, no repeat";

    device->setChecked(true, note);
    device->setChecked(false, note);
    EXPECT_EQ(written(), (std::vector<int32_t> {0x7F0B90, 0x000B80})) << "note-on, then note-off at velocity 0";

    // Both actions write B0 07. A cache kept per action would take the last 1.0 for a repeat of
    // what knob sent earlier and leave the LED dark.
    device->setMidiOutWithValue(0.0f, shared, dj::CONSOLE_MESSAGE_TOGGLE);
    device->setMidiOutWithValue(1.0f, knob, dj::CONSOLE_MESSAGE_TOGGLE);
    EXPECT_EQ(written(), (std::vector<int32_t> {0x0007B0, 0x7F07B0}));

    device->clearCache();
    device->setMidiOutWithValue(1.0f, knob, dj::CONSOLE_MESSAGE_TOGGLE);
    EXPECT_EQ(written().size(), 1u) << "a cleared cache sends again";

    device->update_all_controls();
    EXPECT_EQ(written(), (std::vector<int32_t> {0x7F7FB0}));
}

TEST_F(OutputDevice, PlayStatesLightThePlayButton)
{
    // The mapping must be in the settings before the device is built, since the constructor
    // already sends the lights-off message for it.
    dj::global_settings.controllerLists.update([&](dj::ControllerLists& lists) {
        lists.mappedActions = {{id, {lit(dj::UIActionEnum::play_pause, 1, "90 0B 7F", true)}}};
    });
    device = std::make_unique<MidiOutputDevice>(id, 0, QStringList {}, QStringList {}, dj::ConsoleColorTable {}, false);
    EXPECT_EQ(written(), std::vector<int32_t> {0x000B80}) << "a new device starts with the deck's lights off";
    struct Case
    {
        int state;
        std::vector<int32_t> sent;
    };
    // 4 ends lit after a dark moment, 5 ends dark after a flash, 0 lights, 1 darkens.
    const Case cases[] = {
        {4, {0x000B80, 0x7F0B90}},
        {5, {0x000B80, 0x7F0B90, 0x000B80}},
        {0, {0x7F0B90}},
        {1, {0x000B80}},
    };
    // The rows share one device, so their order matters. State 4 sends its leading note-off
    // although the light is already dark, so that message is not dropped as a repeat.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        device->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(c.state));
        EXPECT_EQ(written(), c.sent);
    }
    device->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 2, QVariant(0));
    EXPECT_TRUE(written().empty()) << "another deck";
}

// Bit n lives in byte n / 8 at bit n % 8, counted from the lowest. Offset 12 is byte 1, bit 4, so
// clearing it turns 0xF0 into 0xE0; offset 24 is the first one outside three bytes.
TEST(SetHIDValue, SetsAndClearsOneBitAndNothingElse)
{
    struct Case
    {
        const char* what;
        int bitOffset;
        int bitLength;
        int value;
        bool changed;
        std::vector<uint8_t> after;
    };
    // Every case starts from {0x01, 0xF0, 0x0F}.
    const Case cases[] = {
        {"sets bit 1 of byte 1", 9, 1, 1, true, {0x01, 0xF2, 0x0F}},
        {"any non-zero value sets", 9, 1, 127, true, {0x01, 0xF2, 0x0F}},
        {"zero clears", 12, 1, 0, true, {0x01, 0xE0, 0x0F}},
        {"last bit of the report", 23, 1, 1, true, {0x01, 0xF0, 0x8F}},
        {"a 2-bit field is never written", 9, 2, 3, false, {0x01, 0xF0, 0x0F}},
        {"no length", 9, 0, 1, false, {0x01, 0xF0, 0x0F}},
        {"past the report", 24, 1, 1, false, {0x01, 0xF0, 0x0F}},
        {"negative offset", -1, 1, 1, false, {0x01, 0xF0, 0x0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> report {0x01, 0xF0, 0x0F};
        EXPECT_EQ(dj::midi::setHIDValue(report.data(), int(report.size()), c.bitOffset, c.bitLength, c.value), c.changed);
        EXPECT_EQ(report, c.after);
    }
    EXPECT_FALSE(dj::midi::setHIDValue(nullptr, 3, 9, 1, 1));
}

TEST_F(OutputDevice, AHidControllersLedsGoOutAsWholeReportsThroughTheHidBackend)
{
    namespace hid = quvara::platform::hid;
    auto hidRef = std::make_shared<hid::ReferenceHidBackend>();
    // The backend has to be in place before the device is built, because the device opens its
    // handle while it is constructed.
    hid::installBackend(hidRef);
    hidRef->attach({0x1234, 0x0042, L""});
    dj::console_id pad;
    pad.portNames = {QStringLiteral("Pad HID")};
    pad.hid = true;
    pad.vid = 0x1234;
    pad.pid = 0x0042;
    // Builds an action with one HID output in report 1, four bytes long. The report ID is byte 0
    // of those four, so offset 9 is mask 0x02 of the byte after it.
    auto led = [](dj::UIActionEnum action, int bitOffset, int bitLength) {
        dj::ConsoleAction a;
        a.action = action;
        a.channel = 1;
        a.control.name = QStringLiteral("led %1").arg(bitOffset);
        dj::OutputConsoleMessage out;
        out.type = dj::CONSOLE_MESSAGE_TOGGLE;
        out.hidMessage.setReportID(1);
        out.hidMessage.setReportLength(4);
        out.hidMessage.setBitOffeset(bitOffset);
        out.hidMessage.setBitLength(bitLength);
        a.control.outputs = {out};
        return a;
    };
    dj::ConsoleAction sync = led(dj::UIActionEnum::sync, 9, 1);
    dj::ConsoleAction cue = led(dj::UIActionEnum::headphone_cue, 10, 1);
    dj::ConsoleAction wide = led(dj::UIActionEnum::level, 16, 2);
    dj::global_settings.controllerLists.update([&](dj::ControllerLists& lists) {
        lists.mappedActions = {{pad, {sync, cue, wide}}};
    });
    device = std::make_unique<MidiOutputDevice>(pad, 0, QStringList {}, QStringList {}, dj::ConsoleColorTable {}, false);
    ASSERT_TRUE(device->isOpen());
    const hid::ReferenceHidBackend::Ids ids {0x1234, 0x0042, L""};
    // Construction may already write reports, so the comparison below starts from this count.
    const auto before = hidRef->writes(ids).size();

    device->setChecked(true, sync);
    device->setMidiOutWithValue(1.0f, cue, dj::CONSOLE_MESSAGE_TOGGLE);
    // The report keeps the state of both LEDs: clearing sync takes 0x06 to 0x04 and leaves cue
    // lit.
    device->setMidiOutWithValue(0.5f, sync, dj::CONSOLE_MESSAGE_TOGGLE);
    device->setMidiOutWithValue(1.0f, wide, dj::CONSOLE_MESSAGE_TOGGLE);
    const auto writes = hidRef->writes(ids);
    const std::vector<std::vector<uint8_t>> expected {
        {0x01, 0x02, 0x00, 0x00},
        {0x01, 0x06, 0x00, 0x00},
        {0x01, 0x04, 0x00, 0x00}, // 0.5 is below a lit LED
    };
    // Guards the iterator arithmetic below, which would run past the end if there were fewer
    // writes than before.
    ASSERT_GE(writes.size(), before);
    EXPECT_EQ(std::vector<std::vector<uint8_t>>(writes.begin() + std::ptrdiff_t(before), writes.end()), expected)
        << "the 2-bit field sends nothing";
    EXPECT_TRUE(written().empty()) << "nothing goes to the MIDI port";

    // The device goes before the backend is removed, so its handle is closed while the backend
    // that opened it is still installed.
    device.reset();
    EXPECT_EQ(hidRef->openDevices(), 0) << "the device gives its handle back";
    hid::installBackend(nullptr);
}
