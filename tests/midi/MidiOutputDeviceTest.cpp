#include "core/global_settings.h"
#include "midi/MidiController.h"
#include "midi/MidiOutputDevice.h"
#include "platform/midi/ReferenceMidiBackend.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace layer = quvara::platform::midi;
using Ref = layer::ReferenceMidiBackend;
using dj::midi::MidiController;
using dj::midi::MidiOutputDevice;

namespace {

dj::ConsoleAction lit(dj::UIActionEnum action, int channel, const QString& pattern, bool note, int min = 0,
                      int max = 0x7F)
{
    dj::ConsoleAction a;
    a.action = action;
    a.channel = channel;
    dj::OutputConsoleMessage out;
    out.type = dj::CONSOLE_MESSAGE_TOGGLE;
    out.min = min;
    out.max = max;
    out.note = note;
    out.message = dj::MidiMessageParser(pattern);
    a.control.outputs = {out};
    return a;
}

class OutputDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layer::installBackend(ref);
        ref->setVirtualClock(true);
        ref->setPorts({{"Pad", 20, 0}});
        MidiController* runtime = MidiController::getInstance();
        QSignalSpy updated(runtime, &MidiController::portmidiUpdated);
        ASSERT_TRUE(runtime->update_port_midi_if_needed());
        ASSERT_TRUE(updated.wait(10000));
        id = runtime->enum_midi_device_names().value(0).id;
        ref->clearWrites();
    }
    void TearDown() override
    {
        device.reset();
        MidiController::release();
        dj::global_settings.controllerLists.set({});
        layer::installBackend(nullptr);
    }

    std::vector<int32_t> written()
    {
        std::vector<int32_t> messages;
        for (const auto& w : ref->writes())
            messages.push_back(w.message);
        ref->clearWrites();
        return messages;
    }

    std::shared_ptr<Ref> ref = std::make_shared<Ref>();
    dj::console_id id;
    std::unique_ptr<MidiOutputDevice> device;
};

} // namespace

TEST_F(OutputDevice, ValuesGoThroughTheCacheOutputByOutput)
{
    device = std::make_unique<MidiOutputDevice>(id, 0, QStringList {}, QStringList {}, false);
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
    device = std::make_unique<MidiOutputDevice>(id, 0, QStringList {}, QStringList {}, false);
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
