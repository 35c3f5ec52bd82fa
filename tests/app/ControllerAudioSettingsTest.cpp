// A controller with its own sound card as the audio settings meet it: enumerated by the
// controller runtime on the reference MIDI backend, its mapping declaring four channels and
// a hardware volume, all wired by the program's own functions.
#include "../midi/MidiTestSupport.h"
#include "../settings/audio/AudioPageFixture.h"

#include "app/ControllerPagesWiring.h"
#include "app/ControllerWiring.h"
#include "core/global_settings.h"
#include "midi/ControllerSettings.h"
#include "midi/MidiController.h"
#include "platform/midi/ReferenceMidiBackend.h"
#include "settings/audio/EasyStart.h"
#include "settings/audio/MasterOutComboBox.h"
#include "settings/controllers/settings_hardware_control.h"
#include "settings/controllers/settings_mapping.h"
#include "settings/settings_about.h"

#include <QSignalSpy>

using quvara::midi::test::waitFor;
using quvara::settings::test::installCards;

namespace {

namespace layer = quvara::platform::midi;
using Ref = layer::ReferenceMidiBackend;
using dj::midi::MidiController;

QStringList itemTexts(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

int padChannels()
{
    const auto controllers = dj::audio::connectedControllers();
    return controllers.size() == 1 ? controllers[0].soundcardChannels : -1;
}

class ControllerAudioSettings : public quvara::settings::test::AudioPageTest
{
protected:
    void SetUp() override
    {
        AudioPageTest::SetUp();
        dj::global_settings.controllers.set({});
        dj::global_settings.activeDevices.set({});
        dj::global_settings.controllerLists.set({});
        layer::installBackend(ref);
        ref->setVirtualClock(true); // identity requests nobody answers take no real time
        ref->setPorts({{"Quvara Test Pad", 20, 0}});
        writeMapping();
        m_source = installCards({{"Laptop", "laptop", 2, 0, "0", true}, {"Quvara Test Pad Audio", "pad", 4, 0, "1"},
            {"USB Card", "usb", 2, 0, "2"}});
        page = makePage();
        EasyStart::_nextStage = {};
        // Show steps 15 and 16, as the program takes them.
        settings.reset(dj::main::createControllerSettings());
        dj::main::wireControllersToEngine(nullptr);
    }
    void TearDown() override
    {
        // The program's order: the runtime, then the settings pages, then the controllers.
        MidiController::release();
        AudioPageTest::TearDown();
        settings.reset();
        dj::audio::setControllerProvider(nullptr);
        dj::global_settings.controllers.set({});
        dj::global_settings.activeDevices.set({});
        dj::global_settings.controllerLists.set({});
        layer::installBackend(nullptr);
    }
    // The factory template for the pad's port, with a four-channel card that has its own
    // volume.
    static void writeMapping()
    {
        ASSERT_TRUE(quvara::midi::test::writeUserMapping(QStringLiteral(QUVARA_MIDI_FACTORY "/Generic MIDI.djm"),
            QStringLiteral("Quvara Test Pad"), QStringLiteral("Quvara Test Pad.djm"),
            {{"<soundcard channels=\"0\" volume=\"false\"", "<soundcard channels=\"4\" volume=\"true\""}}));
    }

    std::shared_ptr<Ref> ref = std::make_shared<Ref>();
    std::unique_ptr<dj::midi::ControllerSettings> settings;
    dj::audio::settings_audio* page = nullptr;
    QWidget window;
};

} // namespace

TEST_F(ControllerAudioSettings, TheConnectedControllersCardIsSeenByThePickerTheResetAndTheWizard)
{
    ASSERT_TRUE(waitFor([] { return padChannels() == 4; })) << "enumerated, with its mapping's card";
    const dj::console_id pad = dj::audio::connectedControllers().front();
    EXPECT_EQ(pad.portNames.value(0), "Quvara Test Pad");
    EXPECT_TRUE(pad.soundcardVolume);

    page->open_settings();
    ASSERT_TRUE(page->getMasterCombobox());
    EXPECT_EQ(itemTexts(page->getMasterCombobox()), QStringList({"Off", "USB Card"}))
        << "the controller's card carries the main output already";

    // RESET AUDIO SETTINGS puts the main output on the controller's card.
    EXPECT_EQ(EasyStart::getControllerOutput(), 1);
    ASSERT_TRUE(dj::settings_about::resetAudioHook());
    dj::settings_about::resetAudioHook()();
    EXPECT_EQ(page->currentOutputName(), "Quvara Test Pad Audio");

    // The wizard asks about the controller's output, not the computer's card.
    window.resize(1400, 900);
    {
        EasyStart wizard(&window);
        wizard.reload(false, false);
        EXPECT_EQ(wizard.GetStage(), 1);
    }

    // Unplugged: no controller, and its card is offered again.
    ref->setPorts({});
    MidiController::getInstance()->receiveMIDIDevChanged();
    ASSERT_TRUE(waitFor([] { return dj::audio::connectedControllers().isEmpty(); }));
    EXPECT_EQ(EasyStart::getControllerOutput(), -1);
    ASSERT_TRUE(page->getMasterCombobox());
    page->getMasterCombobox()->populateBox(0);
    EXPECT_EQ(itemTexts(page->getMasterCombobox()), QStringList({"Off", "Quvara Test Pad Audio", "USB Card"}));
    {
        EasyStart wizard(&window);
        wizard.reload(false, false);
        EXPECT_EQ(wizard.GetStage(), 8) << "the computer's card";
    }

    // Asked once the runtime went (at shutdown): none, and no new runtime.
    MidiController::release();
    EXPECT_TRUE(dj::audio::connectedControllers().isEmpty());
    EXPECT_FALSE(MidiController::exists());
}

TEST_F(ControllerAudioSettings, AnOutputTheControllerPagesReportBecomesTheDefaultOutput)
{
    dj::main::buildControllerPages(settings.get(), nullptr);
    auto* store = dj::settings_manager::instance();
    auto* hardware = qobject_cast<dj::settings_hardware_control*>(store->getSettingsPannel(dj::SETTINGS_MIDI));
    auto* mapping = qobject_cast<dj::settings_mapping*>(store->getSettingsPannel(dj::SETTINGS_MAPPING));
    ASSERT_TRUE(hardware && mapping);
    QSignalSpy sent(page, &dj::audio::settings_audio::settings_audio_changed);

    hardware->setOutput("Quvara Test Pad Audio;pad;0");
    EXPECT_EQ(page->currentOutputIndex(), 1);
    EXPECT_EQ(get("default-output"), "Quvara Test Pad Audio;pad;0");
    ASSERT_EQ(sent.size(), 1);
    const auto elements = sent.front().front().value<std::vector<dj::audio::AudioElement>>();
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements.front().device->name(), "Quvara Test Pad Audio");

    emit mapping->updateOutput("USB Card;usb;0");
    EXPECT_EQ(page->currentOutputIndex(), 2);
    EXPECT_EQ(sent.size(), 2);
}
