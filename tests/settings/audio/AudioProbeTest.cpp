// The page's probe and the picker's test outputs open mixers on the GUI thread, on cards
// the engine may be playing: closing them must leave the engine's device and mixers alone,
// also while the engine re-opens its outputs on its own thread. Its own suite, so that it
// has an engine of its own (release() is final).
#include "AudioPageFixture.h"

#include "app/MainController.h"
#include "audio/control/BassControl.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioMixer.h"
#include "platform/bass/bass.h"

#include <QSignalSpy>
#include <QTest>

namespace quvara::settings::test {

using dj::audio::AudioElement;
using dj::audio::BassControl;
using dj::audio::settings_audio;

namespace {

class AudioProbeTest : public AudioPageTest
{ };

// The device's system stream keeps being called: it plays on.
bool playsOn(const dj::audio::AudioDevice& device)
{
    const int before = device.callbackCount();
    for (int waited = 0; waited < 5000 && device.callbackCount() < before + 3; waited += 10)
        QTest::qWait(10);
    return device.callbackCount() >= before + 3;
}

struct EngineOutput
{
    QSharedPointer<dj::audio::AudioDevice> device;
    unsigned int mixer = 0;
};

EngineOutput engineMaster(BassControl* engine)
{
    EngineOutput out;
    engine->invokeAndWait([engine, &out] {
        const auto mixers = engine->outputMixers();
        if (!mixers.isEmpty()) {
            out.device = mixers.front()->element().device;
            out.mixer = mixers.front()->handle();
        }
    });
    return out;
}

bool channelExists(unsigned int handle)
{
    BASS_CHANNELINFO info {};
    return BASS_ChannelGetInfo(handle, &info) != FALSE;
}

} // namespace

TEST_F(AudioProbeTest, ProbesAndTestOutputsNeverCloseTheEnginesCard)
{
    dj::audio::setAudioDeviceSource(nullptr);
    settings_audio::clearDevices();
    settings_audio* page = makePage();
    BassControl* engine = BassControl::getInstance();
    ASSERT_TRUE(engine);
    auto elements = dj::main::MainController::withNoDeviceFallback(page->getElements(false, false));
    ASSERT_FALSE(elements.empty());
    ASSERT_EQ(elements[0].device->name(), "Null output 1");
    engine->invokeAndWait([engine, &elements] { engine->setElements(elements); });
    engine->initAndWait(0);
    QObject::connect(page, &settings_audio::settings_audio_changed, engine,
        [engine](std::vector<AudioElement> list) { engine->applyOutputsSettings(std::move(list)); });

    const EngineOutput master = engineMaster(engine);
    ASSERT_TRUE(master.device);
    ASSERT_TRUE(playsOn(*master.device));

    // The probe shares the engine's mixer handle; a mono test output on the engine's card
    // has a mixer of its own plugged into the card's mix. Both come and go on this thread.
    AudioElement mono = elements[0];
    mono.mono = true;
    mono.monoType = 2;
    mono.channel = 1;
    const struct
    {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"probe", [page] { EXPECT_FALSE(page->getElements(false, true).empty()); }},
        {"own mixer on the card",
            [engine, mono] {
                dj::audio::AudioMixer* mixer = engine->getOutputMixerForAudioElement(44100, mono);
                ASSERT_TRUE(mixer);
                EXPECT_TRUE(mixer->ownsStream());
                delete mixer;
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        EXPECT_EQ(master.device->deviceNumber(), 1);
        EXPECT_NE(master.device->systemStream(), 0u);
        EXPECT_TRUE(channelExists(master.mixer)) << "the engine's mixer is not freed";
        EXPECT_EQ(master.device->holders(), 1);
        EXPECT_TRUE(playsOn(*master.device));
    }

    // Probes while the engine re-opens its outputs on its own thread: each apply sends the
    // routing, and the next probe meets the engine taking the card down or up again.
    QSignalSpy applied(engine, &BassControl::outputsSettingsApplied);
    constexpr int kRounds = 20;
    for (int n = 0; n < kRounds; ++n) {
        page->applySettingsOverride();
        for (int p = 0; p < 5; ++p)
            page->getElements(false, true);
    }
    for (int waited = 0; waited < 20000 && applied.count() < kRounds; waited += 20)
        QTest::qWait(20);
    ASSERT_EQ(applied.count(), kRounds);
    const EngineOutput after = engineMaster(engine);
    ASSERT_TRUE(after.device);
    EXPECT_EQ(after.device->holders(), 1) << "every probe gave its hold back";
    EXPECT_EQ(dj::audio::AudioDevice::layerHolders(1, false), 1);
    EXPECT_TRUE(channelExists(after.mixer));
    EXPECT_TRUE(playsOn(*after.device));

    dj::settings_manager::release();
    BassControl::release();
}

} // namespace quvara::settings::test
