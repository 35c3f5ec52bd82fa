#include "OutputDeviceFixture.h"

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

    device->setMidiOutWithValue(0.5f, knob, dj::CONSOLE_MESSAGE_TOGGLE);
    device->setMidiOutWithValue(1.0f, knob, dj::CONSOLE_MESSAGE_TOGGLE);
    device->setMidiOutWithValue(1.0f, knob, dj::CONSOLE_MESSAGE_TOGGLE);
    EXPECT_EQ(written(), (std::vector<int32_t> {0x3F07B0, 0x7F07B0})) << "63 for 0.5, 127 for 1.0, no repeat";

    device->setChecked(true, note);
    device->setChecked(false, note);
    EXPECT_EQ(written(), (std::vector<int32_t> {0x7F0B90, 0x000B80})) << "note-on, then note-off at velocity 0";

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        device->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(c.state));
        EXPECT_EQ(written(), c.sent);
    }
    device->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 2, QVariant(0));
    EXPECT_TRUE(written().empty()) << "another deck";
}
