#include "platform/midi/MidiBackend.h"
#include "platform/midi/PortMidiBackend.h"
#include "platform/midi/ReferenceMidiBackend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <unistd.h>

namespace midi = quvara::platform::midi;
using Ref = midi::ReferenceMidiBackend;

namespace {

class MidiLayer : public ::testing::Test
{
protected:
    void SetUp() override { midi::installBackend(ref); }
    void TearDown() override { midi::installBackend(nullptr); }

    int indexOf(midi::PortHandle handle, bool input)
    {
        for (int i = 0; i < midi::countDevices(); ++i) {
            midi::DeviceInfo info;
            if (midi::deviceInfo(i, info) && info.handle == handle && info.input == input)
                return i;
        }
        return -1;
    }

    std::shared_ptr<Ref> ref = std::make_shared<Ref>();
};

} // namespace

TEST_F(MidiLayer, SysExIsSentUpToItsFirstF7AndMalformedMessagesNotAtAll)
{
    ref->setPorts({{"Pad", 20, 0}});
    midi::Stream* out = nullptr;
    ASSERT_EQ(midi::openOutput(&out, indexOf(midi::makePortHandle(20, 0), false), 0, 0), midi::kNoError);

    struct Case
    {
        std::vector<uint8_t> bytes;
        int result;
        std::vector<uint8_t> sent;
    };
    const Case cases[] = {
        {{0xF0, 0x01, 0xF7, 0x55, 0xF7}, midi::kNoError, {0xF0, 0x01, 0xF7}},
        {{0xF0, 0x01, 0x02}, midi::kBadData, {}},
        {{0x90, 0x3C, 0xF7}, midi::kBadData, {}},
        {{}, midi::kBadData, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ref->clearWrites();
        EXPECT_EQ(midi::writeSysEx(out, 0, c.bytes), c.result);
        const auto writes = ref->writes();
        if (c.sent.empty()) {
            EXPECT_TRUE(writes.empty());
        } else {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].bytes, c.sent);
        }
    }
    midi::close(out);
}

TEST_F(MidiLayer, DevicesCarryTheirPortHandleAndChangesShowOnlyAfterReinitialising)
{
    ref->setPorts({{"Pad", 20, 0, true, true}, {"Keys", 24, 0, true, false}});
    EXPECT_TRUE(midi::needsUpdate()) << "nothing was seen before the first initialisation";
    ASSERT_EQ(midi::initialize(), midi::kNoError);
    EXPECT_FALSE(midi::needsUpdate());
    ASSERT_EQ(midi::countDevices(), 3);
    midi::DeviceInfo info;
    ASSERT_TRUE(midi::deviceInfo(2, info));
    EXPECT_EQ(info.name, "Keys");
    EXPECT_TRUE(info.input);
    EXPECT_EQ(info.handle, midi::makePortHandle(24, 0));
    EXPECT_FALSE(midi::deviceInfo(3, info));

    ref->setPorts({{"Pad", 20, 0, true, true}});
    EXPECT_TRUE(midi::needsUpdate());
    EXPECT_EQ(midi::countDevices(), 3) << "the device table stays until terminate";
    midi::terminate();
    EXPECT_EQ(midi::countDevices(), 2);
    EXPECT_FALSE(midi::needsUpdate());
}

TEST_F(MidiLayer, CallsFromManyThreadsNeverOverlapInTheBackend)
{
    ref->setPorts({{"Pad", 20, 0}});
    const midi::PortHandle pad = midi::makePortHandle(20, 0);
    midi::Stream* in = nullptr;
    midi::Stream* out = nullptr;
    ASSERT_EQ(midi::openInput(&in, indexOf(pad, true), 512), midi::kNoError);
    ASSERT_EQ(midi::openOutput(&out, indexOf(pad, false), 0, 0), midi::kNoError);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0) {
                    midi::writeShort(out, 0, 0x7F3C90);
                } else {
                    midi::Event e;
                    midi::read(in, &e, 1);
                    midi::needsUpdate();
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ref->overlaps(), 0);
    EXPECT_EQ(ref->writes().size(), 6000u);
    midi::close(in);
    midi::close(out);
}

TEST(MidiPairing, PortMidiDevicesPairWithSequencerPortsByDirectionNameAndOccurrence)
{
    using Port = midi::SequencerPort;
    const std::vector<Port> ports = {{20, 0, "Pad", true, true}, {24, 0, "Pad", true, true}, {28, 1, "Out", false, true}};
    bool ok = false;
    const auto handles = midi::PortMidiBackend::pairHandles(
        {{false, "Pad"}, {true, "Pad"}, {false, "Pad"}, {true, "Pad"}, {false, "Out"}}, ports, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(handles, (std::vector<midi::PortHandle> {midi::makePortHandle(20, 0), midi::makePortHandle(20, 0),
                                                       midi::makePortHandle(24, 0), midi::makePortHandle(24, 0),
                                                       midi::makePortHandle(28, 1)}));

    // A port that came between the two walks: the set counts as changed.
    midi::PortMidiBackend::pairHandles({{false, "Pad"}, {true, "Pad"}}, ports, ok);
    EXPECT_FALSE(ok);
    midi::PortMidiBackend::pairHandles({{false, "Gone"}}, {{20, 0, "Pad", false, true}}, ok);
    EXPECT_FALSE(ok);
}

TEST(MidiPairing, ThePortDigestChangesWithNamesOrderAddressesAndDirections)
{
    using Port = midi::SequencerPort;
    const std::vector<Port> two = {{20, 0, "Pad", true, true}, {24, 0, "Keys", true, false}};
    struct Case
    {
        const char* what;
        std::vector<Port> before;
        std::vector<Port> after;
        bool changed;
    };
    const Case cases[] = {
        {"none, then none", {}, {}, false},
        {"the same ports", two, two, false},
        {"none, then one", {}, {{20, 0, "Pad", true, true}}, true},
        {"unplugged", two, {two[0]}, true},
        {"renamed", two, {{20, 0, "Pad", true, true}, {24, 0, "Keys 2", true, false}}, true},
        {"reordered", two, {two[1], two[0]}, true},
        {"the split between two names moved", {{20, 0, "Pa", true, true}, {24, 0, "dKeys", true, false}},
         {{20, 0, "Pad", true, true}, {24, 0, "Keys", true, false}}, true},
        {"re-addressed client", two, {{20, 0, "Pad", true, true}, {25, 0, "Keys", true, false}}, true},
        {"re-addressed port", two, {{20, 1, "Pad", true, true}, {24, 0, "Keys", true, false}}, true},
        {"client above 255", {{20, 0, "Pad", true, true}}, {{276, 0, "Pad", true, true}}, true},
        {"direction", two, {{20, 0, "Pad", true, false}, {24, 0, "Keys", true, false}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = midi::PortChangeTest::digestOf(c.before);
        EXPECT_EQ(before.size(), 16u);
        EXPECT_EQ(before != midi::PortChangeTest::digestOf(c.after), c.changed);
    }
}

namespace {

// A sequencer whose ports and announcements the test sets between polls.
class ScriptedSequencer final : public midi::Sequencer
{
public:
    bool open() override { return present; }
    std::vector<midi::SequencerPort> ports() override { return current; }
    int takeAnnouncements() override { return std::exchange(announced, 0); }

    bool present = true;
    std::vector<midi::SequencerPort> current;
    int announced = 0;
};

} // namespace

TEST(PortChangeTest, APollSeesChangedPortsAndAnnouncementsUntilTheNextBaseline)
{
    const midi::SequencerPort pad {20, 0, "Pad", true, true};
    const midi::SequencerPort keys {24, 0, "Keys", true, false};
    struct Case
    {
        const char* what;
        std::vector<midi::SequencerPort> before;
        std::vector<midi::SequencerPort> after;
        int announcements; // between the two polls
        bool changed;
    };
    const Case cases[] = {
        {"no ports before and after", {}, {}, 0, false},
        {"nothing happened", {pad, keys}, {pad, keys}, 0, false},
        {"a port plugged in", {pad}, {pad, keys}, 2, true},
        {"a port plugged in, its announcements missed", {pad}, {pad, keys}, 0, true},
        {"renamed", {pad}, {{20, 0, "Pad 2", true, true}}, 0, true},
        {"reordered", {pad, keys}, {keys, pad}, 0, true},
        {"removed and added back under the same name and address", {pad, keys}, {pad, keys}, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSequencer sequencer;
        midi::PortChangeTest test(sequencer);
        EXPECT_TRUE(test.changed()) << "no baseline yet";
        sequencer.current = c.before;
        sequencer.announced = 3; // what came before the baseline is not counted
        EXPECT_EQ(midi::PortChangeTest::digestOf(test.takeBaseline()), midi::PortChangeTest::digestOf(c.before));
        EXPECT_FALSE(test.changed());
        sequencer.current = c.after;
        sequencer.announced = c.announcements;
        EXPECT_EQ(test.changed(), c.changed);
        EXPECT_EQ(test.changed(), c.changed) << "a change holds until the layer initialises again";
        test.takeBaseline();
        EXPECT_FALSE(test.changed());
    }

    // Without a sequencer the baseline is that of no ports: no change at any poll.
    ScriptedSequencer absent;
    absent.present = false;
    absent.announced = 5;
    midi::PortChangeTest test(absent);
    EXPECT_TRUE(test.takeBaseline().empty());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(test.changed());
}

TEST(RealMidiBackend, WithoutASequencerDeviceItsDeviceChangeTestSettles)
{
    auto sequencer = std::make_unique<ScriptedSequencer>();
    sequencer->present = false;
    midi::installBackend(std::make_shared<midi::PortMidiBackend>(std::move(sequencer)));
    EXPECT_TRUE(midi::needsUpdate());
    EXPECT_EQ(midi::initialize(), midi::kNoError);
    EXPECT_EQ(midi::countDevices(), 0);
    EXPECT_FALSE(midi::needsUpdate());
    EXPECT_FALSE(midi::needsUpdate());
    midi::terminate();
    midi::installBackend(nullptr);
}

// The build and CI machines have no sequencer device; the real backend must then find no
// ports, report no change after its first enumeration and print nothing.
TEST(RealMidiBackend, WithoutASequencerFindsNothingAndStaysQuiet)
{
    if (::access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has a sequencer device";
    midi::installBackend(nullptr);
    std::fflush(stderr);
    char path[] = "/tmp/quvara-midi-stderr-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    const int saved = ::dup(2);
    ::dup2(file, 2);

    const bool changedBefore = midi::needsUpdate();
    const int initResult = midi::initialize();
    const int devices = midi::countDevices();
    bool changedAfter = false;
    for (int i = 0; i < 10; ++i)
        changedAfter = changedAfter || midi::needsUpdate();
    midi::terminate();

    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream captured(path);
    std::stringstream text;
    text << captured.rdbuf();
    std::remove(path);

    EXPECT_TRUE(changedBefore);
    EXPECT_EQ(initResult, midi::kNoError);
    EXPECT_EQ(devices, 0);
    EXPECT_FALSE(changedAfter);
    EXPECT_EQ(text.str(), "");
}
