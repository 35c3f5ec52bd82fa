/*
 * Checks the identity query, text and SysEx sending, checksum and notation of MidiUtils against a
 * reference backend instead of hardware. The fixture puts one two-way port on that backend; a test
 * sets how the port answers or fails, calls MidiUtils with device indexes or a stream, then reads
 * back requests, writes and open streams. Requests and writes add up within a test, so loops over
 * cases take a difference or clear first.
 */
#include "midi/MidiProtocol.h"
#include "midi/MidiUtils.h"
#include "platform/midi/ReferenceMidiBackend.h"

#include "MidiTestSupport.h"

#include <gtest/gtest.h>

namespace layer = quvara::platform::midi;
using quvara::midi::test::bytesOf;
using quvara::midi::test::waitFor;
using Ref = layer::ReferenceMidiBackend;
using dj::midi::MidiUtils;

namespace {

const layer::PortHandle kPad = layer::makePortHandle(20, 0);

class MidiUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layer::installBackend(ref);
        ref->setPorts({{"Pad", 20, 0, true, true}});
        layer::initialize();
    }
    void TearDown() override { layer::installBackend(nullptr); }

    // The port is listed as separate input and output devices, so its index is looked up by
    // direction; -1 when none matches.
    int index(bool input)
    {
        for (int i = 0; i < layer::countDevices(); ++i) {
            layer::DeviceInfo info;
            if (layer::deviceInfo(i, info) && info.input == input)
                return i;
        }
        return -1;
    }

    // Stays null unless the open sets it, which a caller can check; the caller also closes the
    // stream.
    layer::Stream* openOut()
    {
        layer::Stream* out = nullptr;
        layer::openOutput(&out, index(false), 0, 0);
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so responders, writes and counts do
    // not carry over.
    std::shared_ptr<Ref> ref = std::make_shared<Ref>();
};

const QString kReply = QStringLiteral("F07E000602001722001901000157F7");

} // namespace

TEST_F(MidiUtilsTest, IdentityRequestJoinsSplitRepliesAndRetriesOtherMessages)
{
    ref->setVirtualClock(true);
    struct Case
    {
        const char* name;
        Ref::Responder responder;
        QString reply;
        int requests;
    };
    // Junk before F0 and a reply split over three events.
    std::vector<int32_t> split = {0x0000F87E};
    // Words hold their first byte lowest, so the junk word is 7E then F8, ahead of the F0 where
    // the reply has to begin.
    for (int32_t word : Ref::sysexWords(bytesOf(kReply)))
        split.push_back(word);
    // A complete SysEx with 03 instead of 02 as its fifth byte is no identity reply: it leads to a
    // second request, yet is returned if nothing better comes. Silence also takes two requests but
    // gives an empty string.
    const Case cases[] = {
        {"split with junk before F0", {split, {}, 0, 1}, kReply, 1},
        {"other sub-ids first", {Ref::sysexWords(bytesOf(kReply)), Ref::sysexWords(bytesOf("F07E00060300F7")), 2, 1},
         kReply, 2},
        {"only other sub-ids", {Ref::sysexWords(bytesOf("F07E00060300F7")), {}, 0, 1}, QStringLiteral("F07E00060300F7"),
         2},
        {"silent", {{}, {}, 0, 1}, QString(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref->setResponder(kPad, c.responder);
        const int before = ref->identityRequests(kPad);
        const double start = layer::seconds();
        EXPECT_EQ(MidiUtils::getSysex(index(true), index(false)), c.reply);
        EXPECT_EQ(ref->identityRequests(kPad) - before, c.requests);
        EXPECT_LE(layer::seconds() - start, 4.1) << "at most four attempts of one second";
        // getSysex opens its streams from the indexes, so it has to close them itself after
        // success, retry and silence alike.
        EXPECT_EQ(ref->openStreams(), 0);
    }
    EXPECT_EQ(MidiUtils::getSysex(-1, index(false)), QString());
}

// What a port may send around its identity reply, all in one answer to the first request:
// the reply behind it is still taken, at the first request.
TEST_F(MidiUtilsTest, IdentityReplyIsFoundBehindHostileTraffic)
{
    ref->setVirtualClock(true);
    const std::vector<int32_t> reply = Ref::sysexWords(bytesOf(kReply));
    auto words = [](const QString& hex) { return Ref::sysexWords(bytesOf(hex)); };
    std::vector<int32_t> withRealtime;
    // MIDI allows real-time bytes inside a SysEx, so they follow every word of the reply here and
    // must be dropped without ending it.
    for (int32_t word : reply) {
        withRealtime.push_back(word);
        withRealtime.push_back(0xF8); // clock
        withRealtime.push_back(0xFE); // active sensing
    }
    // 701 bytes in all: F0, 7D, 698 fill bytes and F7. That is beyond the 512 a reply may have, so
    // collecting must recover at the next F0.
    std::vector<uint8_t> oversized = {0xF0, 0x7D};
    oversized.resize(700, 0x11);
    oversized.push_back(0xF7);
    struct Case
    {
        const char* name;
        std::vector<std::vector<int32_t>> parts;
    };
    // What comes first may leave the collector inside an unfinished message, past a complete one
    // that does not match, or outside any. A new F0, or another status byte such as 90, has to end
    // the unfinished one.
    const Case cases[] = {
        {"a truncated SysEx first", {words("F07E000602001722"), reply}},
        {"a reply cut by a note-on", {words("F07E0006"), {0x7F3C90}, reply}},
        {"real-time messages inside the reply", {withRealtime}},
        {"real-time messages before it", {{0xFA, 0xFC, 0xFF}, reply}},
        {"a stray F7 first", {{0xF7}, reply}},
        {"stray data bytes first", {{0x3C, 0x7F3C}, reply}},
        {"another SysEx first", {words("F07E00060300F7"), reply}},
        {"an oversized SysEx first", {Ref::sysexWords(oversized), reply}},
        {"short messages first", {{0x7F3C90, 0x0007B0, 0x000080}, reply}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> answer;
        for (const auto& part : c.parts)
            answer.insert(answer.end(), part.begin(), part.end());
        ref->setResponder(kPad, {answer, {}, 0, 1});
        const int before = ref->identityRequests(kPad);
        EXPECT_EQ(MidiUtils::getSysex(index(true), index(false)), kReply);
        EXPECT_EQ(ref->identityRequests(kPad) - before, 1);
    }
}

TEST_F(MidiUtilsTest, IdentityRequestGivesUpOnAReplyThatNeverEndsOrWhenCancelled)
{
    ref->setVirtualClock(true);
    // Filled up to 2000 bytes with no F7. The result is cut at 512 bytes, two hex digits each,
    // hence 1024 characters.
    std::vector<uint8_t> endless = {0xF0, 0x7E, 0x00, 0x06, 0x02};
    endless.resize(2000, 0x11);
    ref->setResponder(kPad, {Ref::sysexWords(endless), {}, 0, 1});
    EXPECT_EQ(MidiUtils::getSysex(index(true), index(false)).size(), 1024) << "512 bytes at most";

    // Already set before the call, so the flag has to be looked at before the first request goes
    // out.
    std::atomic<bool> cancel {true};
    ref->setResponder(kPad, {});
    const int before = ref->identityRequests(kPad);
    EXPECT_EQ(MidiUtils::getSysex(index(true), index(false), &cancel), QString());
    EXPECT_EQ(ref->identityRequests(kPad) - before, 0);

    ref->failOpen(kPad, true);
    EXPECT_EQ(MidiUtils::getSysex(index(true), index(false)), QString());
    EXPECT_EQ(ref->openStreams(), 0);
}

TEST_F(MidiUtilsTest, TextMessagesAreSentWholeOrNotAtAll)
{
    layer::Stream* out = openOut();
    ASSERT_NE(out, nullptr);
    QString forty = QStringLiteral("F0");
    for (int i = 0; i < 38; ++i)
        forty += QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0'));
    forty += QStringLiteral("F7");

    struct Case
    {
        bool sysex;
        QString text;
        int result;
        std::vector<uint8_t> sent; // SysEx bytes; for short messages the message below
        int32_t message;
    };
    // A space or a non-hex digit refuses the whole text. A SysEx ends at its first F7, so the
    // trailing 0102 of the second one is not sent.
    const Case cases[] = {
        {false, "903C7F", layer::kNoError, {}, 0x7F3C90},
        {false, "B0071234", layer::kNoError, {}, 0x3407B0},
        {false, "903C", layer::kBadData, {}, 0},
        {false, "9G3C7F", layer::kBadData, {}, 0},
        {false, "90 3C7F", layer::kBadData, {}, 0},
        {true, forty, layer::kNoError, bytesOf(forty), 0},
        {true, "F000112233445566F70102", layer::kNoError, bytesOf("F000112233445566F7"), 0},
        {true, "F00011223344556677", layer::kBadData, {}, 0}, // no F7
        {true, "F00011223344556F7", layer::kBadData, {}, 0}, // odd length
        {true, "F000112233445566ZZF7", layer::kBadData, {}, 0},
        {true, "9000112233445566F7", layer::kBadData, {}, 0}, // no F0 first
        {true, "F07E7F0601F7", layer::kBadData, {}, 0}, // shorter than 15 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ref->clearWrites();
        EXPECT_EQ(c.sysex ? MidiUtils::sendSysex(out, c.text) : MidiUtils::sendMIDI(out, c.text), c.result);
        const auto writes = ref->writes();
        // A refused text must leave nothing on the port, so it is checked before any write.
        if (c.result != layer::kNoError) {
            EXPECT_TRUE(writes.empty());
            continue;
        }
        ASSERT_EQ(writes.size(), 1u);
        if (c.sysex)
            EXPECT_EQ(writes[0].bytes, c.sent);
        else
            EXPECT_EQ(writes[0].message, c.message);
    }
    layer::close(out);
}

TEST_F(MidiUtilsTest, MasterSysExGoesInChecksummedChunksFortyMillisecondsApart)
{
    ref->setVirtualClock(true);
    layer::Stream* out = openOut();
    // Four checksum digits and 250 bytes make 254, cut into 122, 122 and 10. Around each chunk
    // stand F0, three manufacturer bytes, 7F and F7: six more, so a full message has 128 bytes.
    const QByteArray payload(250, 'a');
    EXPECT_EQ(MidiUtils::sendMasterSysex(out, payload), layer::kNoError);
    const auto writes = ref->writes();
    ASSERT_EQ(writes.size(), 3u);
    const std::size_t sizes[] = {122, 122, 10};
    QByteArray joined;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& b = writes[i].bytes;
        ASSERT_EQ(b.size(), sizes[i] + 6);
        EXPECT_EQ(b[0], 0xF0);
        EXPECT_TRUE(std::equal(dj::midi::protocol::kManufacturerId.begin(), dj::midi::protocol::kManufacturerId.end(),
                               b.begin() + 1));
        EXPECT_EQ(b[4], 0x7F);
        EXPECT_EQ(b.back(), 0xF7);
        joined.append(reinterpret_cast<const char*>(b.data() + 5), qsizetype(sizes[i]));
        if (i > 0) {
            const double gapMs = (writes[i].seconds - writes[i - 1].seconds) * 1000.0;
            EXPECT_NEAR(gapMs, 40.0, 0.5) << "the layer's clock";
        }
    }
    // The checksum covers the whole payload and stands once, at the front of the first chunk.
    EXPECT_EQ(joined, dj::midi::generateCheckSum(payload).toLatin1() + payload);
    layer::close(out);
}

TEST(MidiUtilsPure, ChecksumNotationAndPacking)
{
    using namespace dj::midi;
    const QString seeds = QStringLiteral("%1%2")
                              .arg(protocol::kChecksumSeedHigh, 2, 16, QLatin1Char('0'))
                              .arg(protocol::kChecksumSeedLow, 2, 16, QLatin1Char('0'));
    // With no bytes to fold in, the seeds come out unchanged, high one first.
    EXPECT_EQ(generateCheckSum({}), seeds);
    // Even bytes fold into the low seed, odd ones into the high seed.
    const int high = protocol::kChecksumSeedHigh ^ 0x02 ^ 0x04;
    // Positions count from 0: 01 and 03 fold to 02 for the low seed, 02 and 04 to 06 for the high
    // one.
    const int low = protocol::kChecksumSeedLow ^ 0x01 ^ 0x03;
    EXPECT_EQ(generateCheckSum(QByteArray("\x01\x02\x03\x04", 4)),
              QStringLiteral("%1").arg(high * 256 + low, 4, 16, QLatin1Char('0')));

    // Notation keeps status and first data byte and leaves out the value, so 90 3C 7F reads 90 3C.
    // A zero second message means no pair; a zero first one gives an empty string.
    EXPECT_EQ(MidiUtils::getMessageNotation(0, 0x7F3C90), QString());
    EXPECT_EQ(MidiUtils::getMessageNotation(0x7F3C90, 0), QStringLiteral("90 3C"));
    EXPECT_EQ(MidiUtils::getMessageNotation(0x0007b0, 0x0027b0), QStringLiteral("B0 07 + B0 27"));
    // Here the status is the highest byte, the reverse of the packed word 0x7F3C90, so the two
    // forms cannot be interchanged.
    EXPECT_EQ(MidiUtils::generateMessage(0x90, 0x3C, 0x7F), 0x903C7F);
}

TEST_F(MidiUtilsTest, TalkoverGoesToTheOutputOnce)
{
    MidiUtils::sendTalkover(-1);
    EXPECT_TRUE(ref->writes().empty());
    MidiUtils::sendTalkover(index(false));
    const auto writes = ref->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes.size(), 15u);
    EXPECT_EQ(writes[0].bytes.front(), 0xF0);
    EXPECT_EQ(writes[0].bytes.back(), 0xF7);
    EXPECT_EQ(ref->openStreams(), 0);
}
