// The real MIDI backend against a real ALSA sequencer: the test plays the controller with a
// sequencer client of its own (skipped where the sequencer device is missing).
#include "platform/midi/MidiBackend.h"
#include "SequencerClient.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <cstdint>
#include <vector>

namespace midi = quvara::platform::midi;

namespace {

constexpr const char* kPortName = "Quvara Seq Pad";

using quvara::test::waitUntil;

template<typename F> bool waitFor(F&& done, int ms = 3000)
{
    return waitUntil(done, ms);
}

class MidiSeq : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QUVARA_REQUIRE_SEQUENCER();
        ASSERT_TRUE(m_pad.open("Quvara Seq Test", kPortName));
        m_seq = m_pad.seq();
        m_client = m_pad.client();
        m_port = m_pad.port();
        midi::installBackend(midi::makeRealBackend());
    }

    void TearDown() override
    {
        if (!m_seq)
            return;
        midi::terminate();
        midi::installBackend(nullptr);
    }

    void plug()
    {
        ASSERT_TRUE(m_pad.plug());
        m_port = m_pad.port();
    }
    void unplug() { m_pad.unplug(); }

    int indexOf(bool input)
    {
        for (int i = 0; i < midi::countDevices(); ++i) {
            midi::DeviceInfo info;
            if (midi::deviceInfo(i, info) && info.name == kPortName && info.input == input)
                return i;
        }
        return -1;
    }

    void send(snd_seq_event_t& event) { m_pad.send(event); }
    // The next event the program sent to our port, or nullptr.
    snd_seq_event_t* received(int ms = 3000) { return m_pad.received(ms); }

    quvara::test::SequencerClient m_pad;
    snd_seq_t* m_seq = nullptr;
    int m_client = -1;
    int m_port = -1;
};

} // namespace

TEST_F(MidiSeq, TheDuplexPortIsOneInputAndOneOutputWithItsSequencerAddress)
{
    ASSERT_EQ(midi::initialize(), midi::kNoError);
    const int in = indexOf(true);
    const int out = indexOf(false);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    midi::DeviceInfo input;
    midi::DeviceInfo output;
    ASSERT_TRUE(midi::deviceInfo(in, input));
    ASSERT_TRUE(midi::deviceInfo(out, output));
    EXPECT_EQ(input.handle, midi::makePortHandle(m_client, m_port));
    EXPECT_EQ(output.handle, input.handle) << "both directions of one port share a handle";
    EXPECT_FALSE(midi::needsUpdate());
}

TEST_F(MidiSeq, ShortMessagesAndSysExTravelBothWays)
{
    ASSERT_EQ(midi::initialize(), midi::kNoError);
    midi::Stream* in = nullptr;
    midi::Stream* out = nullptr;
    ASSERT_EQ(midi::openInput(&in, indexOf(true), 512), midi::kNoError);
    ASSERT_EQ(midi::openOutput(&out, indexOf(false), 64, 0), midi::kNoError);

    snd_seq_event_t note;
    snd_seq_ev_clear(&note);
    snd_seq_ev_set_noteon(&note, 0, 0x3C, 0x7F);
    send(note);
    midi::Event event;
    ASSERT_TRUE(waitFor([&] { return midi::poll(in) == midi::kGotData && midi::read(in, &event, 1) == 1; }));
    EXPECT_EQ(event.message & 0xFFFFFF, 0x7F3C90);

    ASSERT_EQ(midi::writeShort(out, 0, 0x403C90), midi::kNoError);
    snd_seq_event_t* got = received();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(got->data.note.note, 0x3C);
    EXPECT_EQ(got->data.note.velocity, 0x40);

    // The identity request goes out whole; a reply comes back as SysEx words.
    const std::vector<uint8_t> request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    ASSERT_EQ(midi::writeSysEx(out, 0, request), midi::kNoError);
    got = received();
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->type, SND_SEQ_EVENT_SYSEX);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(got->data.ext.ptr),
                                   static_cast<uint8_t*>(got->data.ext.ptr) + got->data.ext.len),
              request);

    std::vector<uint8_t> reply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x17, 0x22, 0x00, 0x19, 0x01, 0x00, 0x01, 0x57, 0xF7};
    snd_seq_event_t sysex;
    snd_seq_ev_clear(&sysex);
    snd_seq_ev_set_sysex(&sysex, reply.size(), reply.data());
    send(sysex);
    std::vector<uint8_t> heard;
    ASSERT_TRUE(waitFor([&] {
        while (midi::read(in, &event, 1) == 1)
            for (int k = 0; k < 4 && (heard.empty() || heard.back() != 0xF7); ++k)
                heard.push_back(uint8_t(uint32_t(event.message) >> (8 * k)));
        return !heard.empty() && heard.back() == 0xF7;
    }));
    EXPECT_EQ(heard, reply);
    midi::close(out);
    midi::close(in);
}

TEST_F(MidiSeq, UnpluggingAndAQuickReplugUnderTheSameAddressAreChanges)
{
    ASSERT_EQ(midi::initialize(), midi::kNoError);
    ASSERT_GE(indexOf(true), 0);
    EXPECT_FALSE(midi::needsUpdate());

    // Gone and back between two polls, under the same name and address.
    unplug();
    plug();
    EXPECT_TRUE(midi::needsUpdate());
    midi::terminate();
    ASSERT_EQ(midi::initialize(), midi::kNoError);
    EXPECT_FALSE(midi::needsUpdate()) << "the new baseline holds the port again";

    unplug();
    EXPECT_TRUE(midi::needsUpdate());
    midi::terminate();
    ASSERT_EQ(midi::initialize(), midi::kNoError);
    EXPECT_EQ(indexOf(true), -1);
    EXPECT_FALSE(midi::needsUpdate());
}
