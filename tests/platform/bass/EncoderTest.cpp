// Encoders attached to channels: WAV/RF64 files and MP3 through a callback.
#include "BassTestSupport.h"

#include "platform/bass/bassenc.h"
#include "platform/bass/bassenc_mp3.h"

#include <QDir>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <fstream>

namespace quvara::bass::test {

namespace {

class EncoderTest : public BassTest
{
protected:
    void SetUp() override
    {
        BassTest::SetUp();
        m_dir = QDir::tempPath().toStdString() + "/quvara-bassenc-" + std::to_string(::getpid());
        QDir().mkpath(QString::fromStdString(m_dir));
    }
    void TearDown() override { QDir(QString::fromStdString(m_dir)).removeRecursively(); }
    std::string m_dir;
};

std::vector<unsigned char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<unsigned char> bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

uint32_t u32(const std::vector<unsigned char>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Offset of a chunk id in a RIFF file, or 0.
size_t findChunk(const std::vector<unsigned char>& b, const char* id)
{
    for (size_t at = 12; at + 8 <= b.size();) {
        if (std::memcmp(b.data() + at, id, 4) == 0)
            return at;
        at += 8 + u32(b, at + 4) + (u32(b, at + 4) & 1);
    }
    return 0;
}

}  // namespace

TEST_F(EncoderTest, WavWritersTable)
{
    struct Case
    {
        const char* name;
        DWORD streamFlags;
        DWORD encodeFlags;
        bool rf64;
        int format;
    };
    const std::vector<Case> cases = {
        {"float queued", BASS_SAMPLE_FLOAT, BASS_ENCODE_PCM | BASS_ENCODE_QUEUE, false, 3},
        {"float rf64", BASS_SAMPLE_FLOAT, BASS_ENCODE_PCM | BASS_ENCODE_QUEUE | BASS_ENCODE_RF64, true, 3},
        {"s16 direct", 0, BASS_ENCODE_PCM, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SineSource sine;
        sine.rate = 44100;
        sine.channels = 2;
        sine.frequency = 440;
        const HSTREAM s = BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE | c.streamFlags, &SineSource::proc, &sine);
        // The sine source writes floats; a 16-bit stream takes the same proc as raw words,
        // which is just as good a signal for a round trip.
        const std::string path = m_dir + "/" + c.name + ".wav";
        const HENCODE enc = BASS_Encode_Start(s, path.c_str(), c.encodeFlags, nullptr, nullptr);
        ASSERT_NE(enc, 0u) << BASS_ErrorGetCode();
        const int bytesPerFrame = (c.streamFlags & BASS_SAMPLE_FLOAT) ? 8 : 4;
        std::vector<char> pulled;
        std::vector<char> block(4410 * bytesPerFrame);
        for (int i = 0; i < 100; ++i) {  // ten seconds
            const DWORD got = BASS_ChannelGetData(s, block.data(), DWORD(block.size()));
            ASSERT_EQ(got, block.size());
            pulled.insert(pulled.end(), block.begin(), block.end());
        }
        EXPECT_EQ(BASS_Encode_GetCount(enc, BASS_ENCODE_COUNT_IN), QWORD(pulled.size()));
        if (!(c.encodeFlags & BASS_ENCODE_QUEUE)) {
            EXPECT_EQ(BASS_Encode_GetCount(enc, BASS_ENCODE_COUNT_QUEUE), 0u);
        }
        ASSERT_TRUE(BASS_Encode_StopEx(enc, TRUE));
        EXPECT_EQ(BASS_Encode_GetCount(enc, BASS_ENCODE_COUNT_IN), QWORD(-1));
        const auto file = readAll(path);
        ASSERT_GT(file.size(), 64u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
        const size_t fmt = findChunk(file, "fmt ");
        ASSERT_NE(fmt, 0u);
        EXPECT_EQ(file[fmt + 8], c.format);
        const size_t data = findChunk(file, "data");
        ASSERT_NE(data, 0u);
        if (c.rf64) {
            EXPECT_NE(findChunk(file, "JUNK"), 0u); // room for "ds64" once it passes 4 GiB
        } else {
            EXPECT_EQ(data % 2, 0u);
            EXPECT_LE(data, 58u);
            EXPECT_EQ(u32(file, data + 4), pulled.size());
        }
        EXPECT_EQ(file.size() - (data + 8), pulled.size());
        // Decoding the file gives the pulled samples back.
        const HSTREAM back = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0,
                                                   BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | c.streamFlags);
        ASSERT_NE(back, 0u) << BASS_ErrorGetCode();
        std::vector<char> decoded(pulled.size());
        EXPECT_EQ(BASS_ChannelGetData(back, decoded.data(), DWORD(decoded.size())), DWORD(pulled.size()));
        EXPECT_TRUE(decoded == pulled);
        BASS_StreamFree(back);
        BASS_StreamFree(s);
    }
}

// A recorder sees a full disk through the encoder's state: failed writes stop it.
TEST_F(EncoderTest, EncoderWhoseWritesFailedIsNoLongerActive)
{
    SineSource sine;
    sine.rate = 44100;
    sine.channels = 2;
    sine.frequency = 440;
    const HSTREAM s = BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &SineSource::proc, &sine);
    const std::string path = m_dir + "/full.wav";
    const HENCODE enc = BASS_Encode_Start(s, path.c_str(), BASS_ENCODE_PCM, nullptr, nullptr);
    ASSERT_NE(enc, 0u);
    std::vector<char> block(4410 * 8);
    ASSERT_EQ(BASS_ChannelGetData(s, block.data(), DWORD(block.size())), block.size());
    EXPECT_EQ(BASS_Encode_IsActive(enc), DWORD(BASS_ACTIVE_PLAYING));

    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = 40000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    for (int i = 0; i < 4; ++i)
        BASS_ChannelGetData(s, block.data(), DWORD(block.size()));
    const DWORD state = BASS_Encode_IsActive(enc);
    const QWORD counted = BASS_Encode_GetCount(enc, BASS_ENCODE_COUNT_IN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(state, DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_NE(counted, QWORD(-1)); // still answers
    BASS_Encode_Stop(enc);
    BASS_StreamFree(s);
}

TEST_F(EncoderTest, QueuedEncoderPulledOfflineLosesNothing)
{
    // Far more than the queue holds, pulled as fast as the machine allows.
    CounterSource counter;
    const HSTREAM s = counter.create(48000);
    const std::string path = m_dir + "/fast.wav";
    const HENCODE enc = BASS_Encode_Start(s, path.c_str(), BASS_ENCODE_PCM | BASS_ENCODE_QUEUE, nullptr, nullptr);
    ASSERT_NE(enc, 0u);
    std::vector<float> block(48000 * 2);
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(BASS_ChannelGetData(s, block.data(), DWORD(block.size() * 4)), block.size() * 4);
    ASSERT_TRUE(BASS_Encode_StopEx(enc, TRUE));
    const auto file = readAll(path);
    const size_t data = findChunk(file, "data");
    ASSERT_NE(data, 0u);
    EXPECT_EQ(file.size() - (data + 8), size_t(25) * 48000 * 8);
    float last;
    std::memcpy(&last, file.data() + file.size() - 8, 4);
    EXPECT_EQ(last, 25.0f * 48000);
    BASS_StreamFree(s);
}

TEST_F(EncoderTest, FreeingTheChannelFinalisesItsEncoder)
{
    CounterSource counter;
    const HSTREAM s = counter.create(48000);
    const std::string path = m_dir + "/freed.wav";
    const HENCODE enc = BASS_Encode_Start(s, path.c_str(), BASS_ENCODE_PCM | BASS_ENCODE_QUEUE, nullptr, nullptr);
    pull(s, 4800, 2);
    ASSERT_TRUE(BASS_StreamFree(s));
    EXPECT_EQ(BASS_Encode_GetCount(enc, BASS_ENCODE_COUNT_IN), QWORD(-1));
    const auto file = readAll(path);
    const size_t data = findChunk(file, "data");
    ASSERT_NE(data, 0u);
    EXPECT_EQ(u32(file, data + 4), 4800u * 8);
    EXPECT_FALSE(BASS_Encode_Start(s, path.c_str(), BASS_ENCODE_PCM, nullptr, nullptr));
}

TEST_F(EncoderTest, Mp3OutputComesInOrderWithATag)
{
    struct Sink
    {
        std::vector<unsigned char> bytes;
        bool ordered = true;
        int calls = 0;
        static void proc(HENCODE, DWORD, const void* data, DWORD length, QWORD offset, void* user)
        {
            auto* self = static_cast<Sink*>(user);
            self->ordered = self->ordered && offset == self->bytes.size();
            const auto* p = static_cast<const unsigned char*>(data);
            self->bytes.insert(self->bytes.end(), p, p + length);
            ++self->calls;
        }
    };
    struct Case
    {
        const char* options;
        bool cbr;
    };
    for (const Case& c : {Case{"--freeformat -b 128 -B 128 --add-id3v2", true},
                          Case{"--freeformat -V 0 --add-id3v2", false}}) {
        SCOPED_TRACE(c.options);
        SineSource sine;
        sine.rate = 44100;
        sine.channels = 2;
        const HSTREAM s = sine.create();
        Sink sink;
        const HENCODE enc = BASS_Encode_MP3_Start(s, c.options, BASS_ENCODE_AUTOFREE, &Sink::proc, &sink);
        ASSERT_NE(enc, 0u) << BASS_ErrorGetCode();
        const int seconds = 5;
        pull(s, 44100 * seconds, 2);
        EXPECT_EQ(BASS_Encode_GetCount(enc, BASS_ENCODE_COUNT_QUEUE), 0u);
        EXPECT_EQ(BASS_Encode_GetCount(enc, BASS_ENCODE_COUNT_IN), QWORD(44100) * seconds * 8);
        ASSERT_TRUE(BASS_Encode_Stop(enc));
        EXPECT_TRUE(sink.ordered);
        ASSERT_GT(sink.bytes.size(), 3u);
        EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.begin() + 3), "ID3");
        if (c.cbr) {
            EXPECT_NEAR(double(sink.bytes.size()), 128000.0 / 8 * seconds, 128000.0 / 8 * 0.1);
        }
        const HSTREAM back = BASS_StreamCreateFile(TRUE, sink.bytes.data(), 0, sink.bytes.size(),
                                                   BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT);
        ASSERT_NE(back, 0u) << BASS_ErrorGetCode();
        const double frames = double(BASS_ChannelGetLength(back, BASS_POS_BYTE) / 8);
        EXPECT_NEAR(frames, 44100.0 * seconds, 1152 + 576 + 529);
        BASS_StreamFree(back);
        BASS_StreamFree(s);
    }
    // AUTOFREE: the encoder goes with its channel and never calls back after.
    SineSource sine;
    const HSTREAM s = sine.create();
    Sink sink;
    const HENCODE enc = BASS_Encode_MP3_Start(s, "-b 128 -B 128", BASS_ENCODE_AUTOFREE, &Sink::proc, &sink);
    ASSERT_NE(enc, 0u);
    pull(s, 44100, 1);
    ASSERT_TRUE(BASS_StreamFree(s));
    const int calls = sink.calls;
    EXPECT_EQ(BASS_Encode_GetCount(enc, BASS_ENCODE_COUNT_IN), QWORD(-1));
    EXPECT_FALSE(BASS_Encode_Stop(enc));
    EXPECT_EQ(sink.calls, calls);
}

}  // namespace quvara::bass::test
