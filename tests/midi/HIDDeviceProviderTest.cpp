/*
 * Checks how HIDDeviceProvider lends device handles and takes them back, using a reference backend
 * that counts opens and records writes. Each loan by getHIDHandleForDevice is matched by a
 * closeHIDDevice with an equal identity, and the device closes with the last one. The fixture
 * installs the backend before a test and removes it afterwards.
 */
#include "midi/HIDDeviceProvider.h"
#include "platform/hid/ReferenceHidBackend.h"

#include <gtest/gtest.h>

namespace hid = quvara::platform::hid;

namespace {

class HIDDeviceProviderTest : public ::testing::Test
{
protected:
    void SetUp() override { hid::installBackend(ref); }
    void TearDown() override { hid::installBackend(nullptr); }

    static dj::console_id hidId(const QString& name, uint16_t vid = 0x1234, uint16_t pid = 0x0042)
    {
        dj::console_id id;
        id.portNames = {name};
        id.vid = vid;
        id.pid = pid;
        id.hid = true;
        return id;
    }

    std::shared_ptr<hid::ReferenceHidBackend> ref = std::make_shared<hid::ReferenceHidBackend>();
    dj::midi::HIDDeviceProvider provider;
};

} // namespace

TEST_F(HIDDeviceProviderTest, LendsOneCountedHandleToEqualIdentitiesAndClosesOnTheLastGiveBack)
{
    ref->attach({0x1234, 0x0042, L""});
    const dj::console_id first = hidId("Deck Pro MIDI 1");
    // The port name differs but vid and pid are the same, which is enough to share one handle.
    const dj::console_id second = hidId("Deck Pro (other port)");

    auto* a = provider.getHIDHandleForDevice(first);
    auto* b = provider.getHIDHandleForDevice(second);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ref->opens(), 1);

    // The result tells whether this call closed the device: false while the second loan is out,
    // true for the last return, and false again when nothing is lent.
    EXPECT_FALSE(provider.closeHIDDevice(first));
    EXPECT_EQ(ref->openDevices(), 1);
    EXPECT_TRUE(provider.closeHIDDevice(second));
    EXPECT_EQ(ref->openDevices(), 0);
    EXPECT_FALSE(provider.closeHIDDevice(first)) << "nothing is held any more";
}

TEST_F(HIDDeviceProviderTest, MidiIdentitiesAndFailedOpensLeaveNoTrace)
{
    dj::console_id midiOnly = hidId("Keys");
    midiOnly.hid = false;
    EXPECT_EQ(provider.getHIDHandleForDevice(midiOnly), nullptr);
    EXPECT_EQ(ref->opens(), 0) << "hidapi is never asked for a MIDI identity";

    const dj::console_id pad = hidId("Pad");
    EXPECT_EQ(provider.getHIDHandleForDevice(pad), nullptr);
    EXPECT_FALSE(provider.closeHIDDevice(pad));
    ref->attach({0x1234, 0x0042, L""});
    EXPECT_NE(provider.getHIDHandleForDevice(pad), nullptr) << "a later lending tries again";
    // The failed attempt counts as an open too: one without a device, one after attach.
    EXPECT_EQ(ref->opens(), 2);
    EXPECT_TRUE(provider.closeHIDDevice(pad));
}

TEST_F(HIDDeviceProviderTest, ASerialSelectsItsOwnDevice)
{
    ref->attach({0x1234, 0x0042, L"A1"});
    ref->attach({0x1234, 0x0042, L"B2"});
    dj::console_id id = hidId("Pad");
    // Both devices share vid and pid, so only the serial can steer the report to B2.
    id.hidSerial = QStringLiteral("B2");
    auto* handle = provider.getHIDHandleForDevice(id);
    ASSERT_NE(handle, nullptr);
    const uint8_t report[] = {0x01, 0x02};
    hid::write(handle, report, 2);
    EXPECT_EQ(ref->writes({0x1234, 0x0042, L"B2"}).size(), 1u);
    EXPECT_TRUE(ref->writes({0x1234, 0x0042, L"A1"}).empty());
    provider.closeHIDDevice(id);
}
