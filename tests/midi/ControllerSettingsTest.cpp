/*
 * Drives controller discovery from stored settings through to a running MIDI connection, with a
 * reference backend standing in for the hardware. The first test needs no devices and checks the
 * text forms in which settings are kept. The fixture tests plug in ports, build a
 * ControllerSettings, wait until it has published its findings in dj::global_settings, and then
 * check those lists or drive MidiController. These globals and the MidiController singleton
 * outlive a test, so the fixture clears them on both sides. Discovery finishes after the
 * constructor returns, so results are polled with waitFor before they are read.
 */
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "midi/ControllerSettings.h"
#include "midi/MidiController.h"
#include "midi/MidiInputThread.h"
#include "midi/MidiDeviceFile.h"
#include "platform/midi/ReferenceMidiBackend.h"

#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

namespace layer = quvara::platform::midi;
using quvara::midi::test::bytesOf;
using quvara::midi::test::waitFor;
using Ref = layer::ReferenceMidiBackend;
using dj::midi::ControllerSettings;
using dj::midi::MidiController;

TEST(ControllerSettingsKeys, ActiveDevicesMapPairsAndKeyTexts)
{
    QList<QPair<QString, bool>> active;
    // An entry without a semicolon is dropped, so C vanishes, while an entry with an unknown flag
    // stays and counts as off, so D;x becomes D and false. Writing the list back therefore gives
    // D;0, not the text that was read.
    ControllerSettings::readActiveDevices(QStringLiteral("A;1|B;0|C|D;x"), active);
    ASSERT_EQ(active.size(), 3);
    EXPECT_EQ(active[0], qMakePair(QStringLiteral("A"), true));
    EXPECT_EQ(active[1], qMakePair(QStringLiteral("B"), false));
    EXPECT_EQ(active[2], qMakePair(QStringLiteral("D"), false));
    EXPECT_EQ(ControllerSettings::writeActiveDevices(active), QStringLiteral("A;1|B;0|D;0"));

    dj::console_id pad;
    pad.portNames = {QStringLiteral("My Pad MIDI 1")};
    const QString path = QStringLiteral("/home/dj/My Maps/pad & co.djm");
    const QString stored = ControllerSettings::writeMapPairs({{pad, path}});
    // The path holds blanks and an ampersand, yet none may show up in the stored text, nor may a
    // semicolon. The reading below must still return the exact path.
    EXPECT_FALSE(stored.contains(' ') || stored.contains('&') || stored.contains(';')) << stored.toStdString();
    const auto pairs = ControllerSettings::readMapPairs(stored);
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].first.portNames, pad.portNames);
    EXPECT_EQ(pairs[0].second, path);
    // %ZZ is not a hexadecimal escape and %C3%28 does not decode to valid UTF-8, so each entry is
    // dropped and no half-read pair appears.
    EXPECT_TRUE(ControllerSettings::readMapPairs(QStringLiteral("%ZZbroken|%C3%28")).isEmpty());

    struct Case
    {
        const char* text;
        bool ok;
        uint16_t vid;
        bool hid, known;
    };
    // The number after the name is read as hexadecimal, so 1f gives 0x1f, and 10000 is one more
    // than a uint16_t can hold. In rows that must fail, the last three values are fillers that are
    // not compared.
    const Case cases[] = {
        {"A@B&1f&0&&0&1", true, 0x1f, false, true},
        {"A&10000&0&", false, 0, false, false},
        {"A&1&2", false, 0, false, false},
        {"A&zz&0&", false, 0, false, false},
        {"Pad&abc&def&F07E&1&0", true, 0xabc, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dj::console_id id;
        EXPECT_EQ(dj::get_console_id_from_string(QString::fromLatin1(c.text), id), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(id.vid, c.vid);
        EXPECT_EQ(id.hid, c.hid);
        EXPECT_EQ(id.known, c.known);
    }
}

// A controller whose user mapping names its port is found, put in use, loaded and driven.
class ControllerInUse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The backend has to be in place before a test builds ControllerSettings, because its
        // search for devices goes through the installed backend.
        layer::installBackend(ref);
        ref->setVirtualClock(true);
        dj::global_settings.controllers.set({});
        dj::global_settings.activeDevices.set({});
        dj::global_settings.controllerLists.set({});
        // The mapping names the port that the first test plugs in. The other tests use other port
        // names, so this file does not match their devices by name.
        ASSERT_TRUE(quvara::midi::test::writeUserMapping(QStringLiteral(QUVARA_MIDI_FACTORY "/Generic MIDI.djm"),
            QStringLiteral("Quvara Test Pad"), QStringLiteral("Test Pad.djm")));
    }
    void TearDown() override
    {
        // The order matters: the settings object and the runtime go first, then the globals they
        // publish to are emptied, and the backend is removed last, when its users are gone.
        settings.reset();
        MidiController::release();
        dj::global_settings.controllers.set({});
        dj::global_settings.activeDevices.set({});
        dj::global_settings.controllerLists.set({});
        layer::installBackend(nullptr);
    }

    // Keeps the order of inUse(), which lets a test compare by position.
    std::vector<dj::console_id> inUseIds() const
    {
        std::vector<dj::console_id> ids;
        for (const auto& entry : settings->inUse())
            ids.push_back(entry.id);
        return ids;
    }

    // Ownership is shared with the installed backend, so a test can go on changing ports and
    // reading writes through this pointer.
    std::shared_ptr<Ref> ref = std::make_shared<Ref>();
    std::unique_ptr<ControllerSettings> settings;
};

TEST_F(ControllerInUse, AMappedControllerConnectsAndItsButtonsReachTheEngine)
{
    ref->setPorts({{"Quvara Test Pad", 20, 0}, {"Unmapped Keys", 24, 0}});
    settings = std::make_unique<ControllerSettings>();
    // The spy attaches after the constructor has run, so the greeting it counts is one emitted
    // during the wait below. Moving the spy behind the wait would miss it.
    QSignalSpy greeted(settings.get(), &ControllerSettings::consoleConnected);
    // Both controllers are published, mapped or not; only the known flag tells them apart.
    ASSERT_TRUE(waitFor([&] { return dj::global_settings.controllers.get().size() == 2; }));

    const auto controllers = dj::global_settings.controllers.get();
    EXPECT_TRUE(controllers[0].known) << "its mapping file declares it";
    EXPECT_FALSE(controllers[1].known);
    ASSERT_EQ(greeted.size(), 1);
    EXPECT_EQ(greeted[0][0].toString(), QStringLiteral("Quvara Test Pad"));
    EXPECT_TRUE(MidiController::getInstance()->getIsActive(controllers[0]));
    EXPECT_FALSE(MidiController::getInstance()->getIsActive(controllers[1]));
    {
        auto lists = dj::global_settings.controllerLists.get();
        EXPECT_FALSE(dj::valueForConsole(lists.mappedActions, controllers[0]).isEmpty());
        EXPECT_TRUE(dj::valueForConsole(lists.mappedActions, controllers[1]).isEmpty());
    }

    MidiController* runtime = MidiController::getInstance();
    runtime->Init();
    EXPECT_EQ(runtime->inputCount(), 1) << "only the mapped controller";
    EXPECT_EQ(runtime->outputCount(), 1);
    // value(0) yields null while the list is still empty, so polling may begin before the thread
    // exists.
    ASSERT_TRUE(waitFor([&] { return runtime->inputThreads().value(0) && runtime->inputThreads()[0]->isRunning(); }));

    QSignalSpy actions(runtime, &MidiController::send_midi_action);
    ref->setVirtualClock(false);
    // Play 1 is note 0B on MIDI channel 1; the input opens 200 ms after its thread starts.
    ASSERT_TRUE(waitFor([&] {
        // The status is in the lowest byte, then the note, then the velocity: 0x7F0B90 is 90, 0B,
        // 7F. It is sent again on each poll, because a message sent before the input is open may
        // not arrive.
        ref->injectMessage(layer::makePortHandle(20, 0), 0x7F0B90);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return !actions.isEmpty();
    }));
    // Repeated sending may have produced several actions, so only the first is examined. Its
    // second argument is the deck.
    EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::play_pause);
    EXPECT_EQ(actions[0][1].toInt(), 1);

    // The engine says deck 1 plays: the play LED lights, once.
    ref->clearWrites();
    runtime->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(int(dj::AUDIO_PLAY_STATE_PLAYING)));
    // The same state reported again must not cause a second write, hence exactly one write below.
    runtime->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(int(dj::AUDIO_PLAY_STATE_PLAYING)));
    auto writes = ref->writes();
    ASSERT_EQ(writes.size(), 1u);
    // The low two bytes are status and note, the same pair that the button sends. The velocity is
    // tested apart because a note-on with velocity zero means note-off in MIDI.
    EXPECT_EQ(writes[0].message & 0xFFFF, 0x0B90);
    EXPECT_NE(writes[0].message & 0xFF0000, 0) << "note-on";

    // An unrelated device comes: the controller keeps its mapping and stays connected.
    ref->setVirtualClock(true);
    // setPorts takes the whole list of ports, so those that stay plugged in are named again.
    ref->setPorts({{"Quvara Test Pad", 20, 0}, {"Unmapped Keys", 24, 0}, {"Other", 28, 0, true, false}});
    runtime->receiveMIDIDevChanged();
    // Both conditions must hold in the same poll: the new device has been listed and the mapped
    // input is connected.
    ASSERT_TRUE(waitFor([&] { return runtime->enum_midi_device_names().size() == 3 && runtime->inputCount() == 1; }));
    {
        auto lists = dj::global_settings.controllerLists.get();
        EXPECT_FALSE(dj::valueForConsole(lists.mappedActions, controllers[0]).isEmpty());
    }
    EXPECT_EQ(greeted.size(), 1) << "greeted once";

    // Unplugged: it loses its mapped actions and its connection.
    ref->setPorts({{"Unmapped Keys", 24, 0}});
    runtime->receiveMIDIDevChanged();
    ASSERT_TRUE(waitFor([&] { return runtime->enum_midi_device_names().size() == 1; }));
    // The connection is waited for separately, since the list of names may shrink before the input
    // is closed.
    ASSERT_TRUE(waitFor([&] { return runtime->inputCount() == 0; }));
    auto lists = dj::global_settings.controllerLists.get();
    EXPECT_TRUE(dj::valueForConsole(lists.mappedActions, controllers[0]).isEmpty());
}

TEST_F(ControllerInUse, OfFiveControllersTheFirstFourAreInUse)
{
    std::vector<Ref::Port> ports;
    for (int i = 0; i < 5; ++i)
        ports.push_back({"Keys " + std::to_string(i + 1), 30 + i, 0});
    ref->setPorts(ports);
    settings = std::make_unique<ControllerSettings>();
    // Waiting for all five names first shows that the fifth controller was seen and left out, not
    // merely found too late.
    ASSERT_TRUE(waitFor([&] { return MidiController::getInstance()->enum_midi_device_names().size() == 5; }));
    ASSERT_TRUE(waitFor([&] { return dj::global_settings.controllers.get().size() == 4; }));
    const auto ids = inUseIds();
    ASSERT_EQ(ids.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ids[size_t(i)].portNames.value(0), QStringLiteral("Keys %1").arg(i + 1));
}

// The file is found by the controller's identity reply, not its port name; its ids and deck
// layout then decide how the controller is driven.
TEST_F(ControllerInUse, AMappingFoundByIdentityGivesItsIdsAndDeckLayout)
{
    const QString reply = QStringLiteral("F07E000602001722001901000157F7");
    // The mapping is stored under a port name that no device has, which leaves the identity reply
    // as the link. The edits add the ids and decks="3,4" to the header and put a decks element
    // before the picture.
    ASSERT_TRUE(quvara::midi::test::writeUserMapping(QStringLiteral(QUVARA_MIDI_FACTORY "/Generic MIDI.djm"),
        QStringLiteral("Some Other Name"), QStringLiteral("By Identity.djm"),
        {{"hw-in-mix-on=\"\"", "sysex=\"" + reply.toLatin1() + "\" vid=\"1a2b\" pid=\"3c\" hid=\"1\" decks=\"3,4\" hw-in-mix-on=\"\""},
         {"<picture>", "<decks hasMotorJog=\"true\" maxPitchRange=\"8\" hasDualUsb=\"1\"/>\n <picture>"}}));
    const layer::PortHandle port = layer::makePortHandle(40, 0);
    ref->setPorts({{"Anonymous Pad", 40, 0}});
    // The responder is set before ControllerSettings is built, so the device can already answer
    // when the search asks for its identity. The answer is made from the same text as the sysex
    // attribute.
    ref->setResponder(port, {Ref::sysexWords(bytesOf(reply)), {}, 0, 1});
    // Start values differ from those in the mapping, so a setting that was never applied shows:
    // 100 must become 8, and both flags must turn true.
    dj::global_settings.motorJog.store(false);
    dj::global_settings.dualUsb.store(false);
    dj::global_settings.maxPitchRange.store(100);

    settings = std::make_unique<ControllerSettings>();
    ASSERT_TRUE(waitFor([&] { return dj::global_settings.controllers.get().size() == 1; }));
    const dj::console_id id = dj::global_settings.controllers.get()[0];
    // The results are copied and the globals put back before the checks, so that a failing ASSERT
    // below cannot leave changed values for later tests.
    const bool motorJog = dj::global_settings.motorJog.load();
    const bool dualUsb = dj::global_settings.dualUsb.load();
    const int pitchRange = dj::global_settings.maxPitchRange.load();
    const dj::DeviceState state = dj::global_settings.deviceState(id);
    dj::global_settings.motorJog.store(false);
    dj::global_settings.dualUsb.store(false);
    dj::global_settings.maxPitchRange.store(100);

    EXPECT_EQ(id.portNames.value(0), QStringLiteral("Anonymous Pad"));
    EXPECT_EQ(id.vid, 0x1a2b);
    EXPECT_EQ(id.pid, 0x3c);
    EXPECT_TRUE(id.hid);
    ASSERT_EQ(settings->inUse().size(), 1);
    EXPECT_TRUE(settings->inUse()[0].path.endsWith(QStringLiteral("By Identity.djm")))
        << settings->inUse()[0].path.toStdString();
    EXPECT_TRUE(motorJog);
    EXPECT_TRUE(dualUsb);
    EXPECT_EQ(pitchRange, 8);
    EXPECT_TRUE(state.motorJog);
    // The header's decks="3,4" becomes deck1 = 3 and deck2 = 4 for this device.
    EXPECT_EQ(state.deck1, 3);
    EXPECT_EQ(state.deck2, 4);
    {
        auto lists = dj::global_settings.controllerLists.get();
        EXPECT_FALSE(dj::valueForConsole(lists.mappedActions, id).isEmpty()) << "its actions are published";
    }
}
