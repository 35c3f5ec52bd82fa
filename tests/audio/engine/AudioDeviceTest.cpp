#include "EngineTestSupport.h"
#include "audio/engine/FDJManager.h"
#include "audio/engine/SplitterManager.h"
#include "support/WavFixture.h"

#include <QThread>
#include <cmath>

using namespace dj::audio;
using namespace quvara::engine::test;

namespace {
class AudioDeviceTest : public OutputTest
{
};
} // namespace

TEST_F(AudioDeviceTest, FindsDevicesByDriverElseByName)
{
    struct Case
    {
        const char* name;
        const char* driver;
        int id;
    };
    const Case cases[] = {
        {"Null output 2", "", 2},
        {"Null output 1", "null:output2", 2}, // a driver decides, whatever the name
        {"Null output 1", "null:nothing", -1},
        {"No sound", "", -1}, // the no-sound device is never an output choice
        {"Unknown", "", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioDevice::GetDeviceId(c.name, c.driver), c.id) << c.name << " / " << c.driver;
    EXPECT_EQ(AudioDevice::GetRecordDeviceId("Null input 1", ""), 0);

    // The system's default output: the first null output here.
    EXPECT_TRUE(nullOutput(1)->isSystemDefaultOutput());
    EXPECT_FALSE(nullOutput(2)->isSystemDefaultOutput());
    AudioDevice device;
    EXPECT_EQ(device.deviceNumber(), -1);
    device.setToDefaultOutput();
    EXPECT_EQ(device.name(), "Null output 1");
    EXPECT_EQ(device.driver(), "null:output1");
    EXPECT_EQ(device.outputChannels(), 2);
}

TEST_F(AudioDeviceTest, DescribesDevicesOnceThroughTheCache)
{
    FDJManager::instance().clear();
    auto device = nullOutput(3);
    EXPECT_EQ(device->outputChannels(), 2);
    EXPECT_EQ(device->deviceNumber(), -1); // described, then closed again
    const auto cached = FDJManager::instance().get_device_cached(0, false, "NULL OUTPUT 3", "");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->outputChannels, 2);
    // By driver, ignoring case; a driver that differs finds nothing even with the same name.
    EXPECT_TRUE(FDJManager::instance().get_device_cached(0, false, "x", "NULL:OUTPUT3"));
    EXPECT_FALSE(FDJManager::instance().get_device_cached(0, false, "Null output 3", "null:output9"));
    EXPECT_FALSE(FDJManager::instance().get_device_cached(0, true, "Null output 3", ""));
    FDJManager::instance().cache_device(0, false, "Silent", "", "", 0, 0, 100); // no channels: ignored
    EXPECT_FALSE(FDJManager::instance().get_device_cached(0, false, "Silent", ""));
}

TEST_F(AudioDeviceTest, OpensSharesAndRefusesOtherDriverKinds)
{
    auto device = nullOutput(1);
    ASSERT_TRUE(device->init(kRate, device->name(), device->driver(), AUDIO_DEVICE_SYSTEM, false, false));
    EXPECT_EQ(device->deviceNumber(), 1);
    EXPECT_NE(device->internalMixer(), 0u);
    EXPECT_NE(device->systemStream(), 0u);
    EXPECT_TRUE(device->isOutputDeviceActive());
    EXPECT_EQ(device->GetSamplingRate(), kRate);

    // A second object on the open device succeeds through "already open".
    auto second = nullOutput(1);
    EXPECT_TRUE(second->init(kRate, second->name(), second->driver(), AUDIO_DEVICE_SYSTEM, false, false));
    EXPECT_TRUE(second->init(kRate, second->name(), second->driver(), AUDIO_DEVICE_SYSTEM, false, true));

    auto other = nullOutput(2);
    EXPECT_FALSE(other->init(kRate, other->name(), other->driver(), AUDIO_DEVICE_DRIVER1, false, false));
    EXPECT_FALSE(other->init(kRate, other->name(), other->driver(), AUDIO_DEVICE_DRIVER2, false, false));

    AudioDevice unplugged("Gone", "Gone", "", "", AUDIO_DEVICE_SYSTEM, -1, false);
    EXPECT_EQ(unplugged.GetSamplingRate(), 44100);
    EXPECT_FALSE(unplugged.init(kRate, "Gone", "", AUDIO_DEVICE_SYSTEM, false, false));
    EXPECT_FALSE(unplugged.isOutputDeviceActive());

    device->close();
    EXPECT_EQ(device->deviceNumber(), -1);
    EXPECT_EQ(device->callbackCount(), 0);
    EXPECT_EQ(device->internalMixer(), 0u);
}

TEST_F(AudioDeviceTest, DeviceVolumeIsClamped)
{
    auto device = nullOutput(2);
    ASSERT_TRUE(device->init(kRate, device->name(), device->driver(), AUDIO_DEVICE_SYSTEM, false, false));
    struct Case
    {
        float set;
        float read;
    };
    for (const Case c : {Case {1.5f, 1.0f}, Case {-0.2f, 0.0f}, Case {0.4f, 0.4f}}) {
        EXPECT_TRUE(device->setDeviceVolume(c.set));
        EXPECT_FLOAT_EQ(device->getDeviceVolume(), c.read);
    }
    device->setDeviceVolume(1.0f); // the layer keeps a device's volume for the process
    device->close();

    // An input sets its microphone input's level and leaves the master input alone.
    AudioDevice input("Null input 1", "Null input 1", "", "", AUDIO_DEVICE_SYSTEM, -1, true);
    EXPECT_EQ(input.inputChannels(), 2);
    ASSERT_TRUE(input.init(kRate, input.name(), input.driver(), AUDIO_DEVICE_SYSTEM, true, false));
    EXPECT_TRUE(input.setDeviceVolume(0.3f));
    EXPECT_FLOAT_EQ(input.getDeviceVolume(), 0.3f);
    float master = -1;
    BASS_RecordGetInput(-1, &master);
    EXPECT_FLOAT_EQ(master, 1.0f);
    input.setDeviceVolume(1.0f);
    input.close();
    device->close();
    EXPECT_FLOAT_EQ(device->getDeviceVolume(), -1.0f);
}

TEST_F(AudioDeviceTest, CountsCallbacksAndPassesTheMixThrough)
{
    float gain = 1.0f;
    const auto master = openOutput(AUDIO_ELEMENT_MASTER, 1, &gain);
    ASSERT_TRUE(master);
    FunctionSource tone {[](int64_t frame, int) { return 0.3f * float(std::sin(frame * 2 * M_PI * 1000.0 / kRate)); }};
    const HSTREAM source = tone.create();
    SplitterManager splits;
    splits.CreateSplitters(source, 0, {master.get()}, AUDIO_ELEMENT_DECK1);
    ASSERT_TRUE(splits.PlaySplitters());
    const auto out = render(1, kRate);
    EXPECT_GE(master->element().device->callbackCount(), 1);
    EXPECT_NEAR(quvara::test::peak(out, 2, 0), 0.3, 0.01);
    EXPECT_GE(master->element().device->load(), 0.0f);
    splits.DestroySplitters();
    BASS_StreamFree(source);
}

// The device's own audio thread renders while the engine thread opens and closes the
// output again and again: closing waits out the running callback and nothing is touched
// after it is freed.
TEST_F(AudioDeviceTest, ClosingWhileTheDeviceRendersIsSafe)
{
    float gain = 1.0f;
    FunctionSource tone {[](int64_t frame, int) { return 0.1f * float(std::sin(frame * 0.03)); }};
    const HSTREAM source = tone.create();
    for (int round = 0; round < 20; ++round) {
        auto master = openOutput(AUDIO_ELEMENT_MASTER, 3, &gain, false);
        ASSERT_TRUE(master);
        const auto device = master->element().device;
        ASSERT_TRUE(BASS_NullSetClockRate(3, kRate * 20.0)); // a fast real-time clock
        SplitterManager splits;
        splits.CreateSplitters(source, 0, {master.get()}, AUDIO_ELEMENT_DECK1);
        splits.PlaySplitters();
        for (int wait = 0; wait < 500 && device->callbackCount() < 3; ++wait)
            QThread::msleep(1);
        ASSERT_GE(device->callbackCount(), 3); // surely rendering
        if (round % 2)
            master.reset(); // destroyed while rendering
        else
            master->close();
        splits.DestroySplitters();
    }
    BASS_StreamFree(source);
    BASS_NullSetClockRate(3, 0);
}
