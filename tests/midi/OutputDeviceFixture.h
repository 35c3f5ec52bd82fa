/*
 * Runs a real MidiOutputDevice through the controller runtime without hardware. enumerate()
 * installs the backend and scans its ports, which yields the id that makeDevice() files the mapped
 * actions under and opens the device with; written() then hands over what the device sent. The
 * runtime and dj::global_settings are shared by the whole process, so TearDown has to clear both.
 */
#pragma once

// A controller output device on the reference MIDI backend: one enumerated two-way port
// (two with `twoPorts`), its writes captured in order.
#include "core/global_settings.h"
#include "midi/MidiController.h"
#include "midi/MidiOutputDevice.h"
#include "platform/midi/ReferenceMidiBackend.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace quvara::midi::test {

namespace layer = quvara::platform::midi;
using Ref = layer::ReferenceMidiBackend;
using dj::midi::MidiController;
using dj::midi::MidiOutputDevice;

inline dj::OutputConsoleMessage output(const QString& pattern, dj::ConsoleMessageType_enum type, int min = 0,
                                       int max = 0x7F)
{
    dj::OutputConsoleMessage out;
    out.type = type;
    out.min = min;
    out.max = max;
    out.message = dj::MidiMessageParser(pattern);
    return out;
}

// An action with one MIDI output of the given type on a pattern such as "90 0B 7F".
inline dj::ConsoleAction lit(dj::UIActionEnum action, int channel, const QString& pattern, bool note, int min = 0,
                             int max = 0x7F, dj::ConsoleMessageType_enum type = dj::CONSOLE_MESSAGE_TOGGLE)
{
    dj::ConsoleAction a;
    a.action = action;
    a.channel = channel;
    a.control.name = QStringLiteral("%1 %2").arg(pattern).arg(int(action));
    // output() has no parameter for the note flag, so it is set on the result before the message
    // joins the control.
    dj::OutputConsoleMessage out = output(pattern, type, min, max);
    out.note = note;
    a.control.outputs = {out};
    return a;
}

class OutputDevice : public ::testing::Test
{
protected:
    void SetUp() override { enumerate(false); }
    void enumerate(bool twoPorts)
    {
        layer::installBackend(ref);
        ref->setVirtualClock(true);
        if (twoPorts)
            ref->setPorts({{"Pad", 20, 0}, {"Other Pad", 21, 0}});
        else
            ref->setPorts({{"Pad", 20, 0}});
        MidiController* runtime = MidiController::getInstance();
        // The spy is connected before the scan starts; wait() then runs the event loop, for ten
        // seconds at most, until the signal arrives.
        QSignalSpy updated(runtime, &MidiController::portmidiUpdated);
        ASSERT_TRUE(runtime->update_port_midi_if_needed());
        ASSERT_TRUE(updated.wait(10000));
        // value(0) gives a default id instead of reading out of range when no device is listed.
        id = runtime->enum_midi_device_names().value(0).id;
        ref->clearWrites();
    }
    void TearDown() override
    {
        // The device goes first, while the runtime, the lists and the backend it was made with are
        // still there.
        device.reset();
        MidiController::release();
        dj::global_settings.controllerLists.set({});
        layer::installBackend(nullptr);
    }

    // A device for `id` with these mapped actions; the writes of its start are dropped.
    void makeDevice(const QList<dj::ConsoleAction>& actions, const dj::ConsoleColorTable& colors = {},
                    bool master = false)
    {
        // The old device is gone before the lists change, and the new actions are in place before
        // the next constructor runs.
        device.reset();
        dj::global_settings.controllerLists.update([&](dj::ControllerLists& lists) {
            lists.mappedActions = {{id, actions}};
        });
        device = std::make_unique<MidiOutputDevice>(id, 0, QStringList {}, QStringList {}, colors, master);
        ASSERT_TRUE(device->isOpen());
        ref->clearWrites();
    }

    // Drains the record: SysEx writes are left out of the result but cleared too, so the next call
    // returns just newer messages.
    std::vector<int32_t> written()
    {
        std::vector<int32_t> messages;
        for (const auto& w : ref->writes())
            if (!w.sysex)
                messages.push_back(w.message);
        ref->clearWrites();
        return messages;
    }

    std::shared_ptr<Ref> ref = std::make_shared<Ref>();
    dj::console_id id;
    std::unique_ptr<MidiOutputDevice> device;
};

} // namespace quvara::midi::test
