// File, memory and user-procedure streams through the codec layer.
#include "BassTestSupport.h"

#include "platform/codec/CodecFixtures.h"
#include "support/TestHome.h"

#include <QDir>

#include <fstream>
#include <random>
#include <thread>

namespace quvara::bass::test {

namespace {

constexpr DWORD kAnalysisFlags = 0x80220100;  // UNICODE | DECODE | PRESCAN | FLOAT
constexpr DWORD kFloatDecode = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;

class FileStreamTest : public BassTest
{
protected:
    std::string dir()
    {
        if (m_dir.empty()) {
            m_dir = QDir::tempPath().toStdString() + "/quvara-bass-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
            QDir().mkpath(QString::fromStdString(m_dir));
        }
        return m_dir;
    }
    void TearDown() override
    {
        if (!m_dir.empty())
            QDir(QString::fromStdString(m_dir)).removeRecursively();
    }
    std::string m_dir;
};

std::vector<int16_t> ramp(int frames)
{
    std::vector<int16_t> v(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        v[size_t(i) * 2] = int16_t(i - 5000);
        v[size_t(i) * 2 + 1] = int16_t(5000 - i);
    }
    return v;
}

std::wstring wide(const std::string& utf8)
{
    return QString::fromStdString(utf8).toStdWString();
}

std::vector<char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

}  // namespace

TEST_F(FileStreamTest, RampWavDecodesExactlyInBlocks)
{
    const std::string path = dir() + "/ramp.wav";
    ASSERT_TRUE(quvara::test::writeWavS16(path, ramp(10001), 44100, 2));
    const std::wstring wpath = wide(path);
    const HSTREAM s = BASS_StreamCreateFile(FALSE, wpath.c_str(), 0, 0, kAnalysisFlags);
    ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO info;
    ASSERT_TRUE(BASS_ChannelGetInfo(s, &info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_TRUE(info.flags & BASS_SAMPLE_FLOAT);
    EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), 80008u);
    std::vector<float> block(4096 * 2);
    std::vector<DWORD> sizes;
    int frame = 0;
    bool exact = true;
    while (true) {
        const DWORD got = BASS_ChannelGetData(s, block.data(), DWORD(block.size() * 4));
        sizes.push_back(got);
        if (got == DWORD(-1))
            break;
        for (DWORD i = 0; i < got / 8; ++i, ++frame)
            exact = exact && block[i * 2] == float(frame - 5000) / 32768.0f &&
                    block[i * 2 + 1] == float(5000 - frame) / 32768.0f;
    }
    EXPECT_EQ(sizes, (std::vector<DWORD>{4096 * 8, 4096 * 8, 1809 * 8, DWORD(-1)}));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    EXPECT_TRUE(exact);
    // Large pulls reach the chain in blocks of at most 2048 frames, covering every frame.
    struct Blocks
    {
        DWORD largest = 0, total = 0;
        static void dsp(HDSP, DWORD, void*, DWORD length, void* user)
        {
            auto* self = static_cast<Blocks*>(user);
            self->largest = std::max(self->largest, length / 8);
            self->total += length / 8;
        }
    };
    Blocks blocks;
    BASS_ChannelSetDSP(s, &Blocks::dsp, &blocks, 0);
    ASSERT_TRUE(BASS_ChannelSetPosition(s, 0, BASS_POS_BYTE));
    std::vector<float> all(10001 * 2);
    EXPECT_EQ(BASS_ChannelGetData(s, all.data(), DWORD(all.size() * 4)), 80008u);
    EXPECT_EQ(blocks.total, 10001u);
    EXPECT_EQ(blocks.largest, 2048u);
    QWORD size = BASS_StreamGetFilePosition(s, BASS_FILEPOS_END);
    EXPECT_EQ(size, QWORD(44 + 10001 * 4));
    EXPECT_TRUE(BASS_StreamFree(s));
}

TEST_F(FileStreamTest, SeeksAreSampleExactInEveryFormat)
{
    struct Case
    {
        const char* name;
        quvara::test::EncodeSpec spec;
    };
    const std::vector<Case> cases = {
        {"wav", {"wav", "pcm_s16le"}},          {"aiff", {"aiff", "pcm_s16be"}},
        {"flac", {"flac", "flac"}},             {"mp3", {"mp3", "libmp3lame", 128000}},
        {"mp3", {"mp3", "libmp3lame", 0, 2}},   {"ogg", {"ogg", "libvorbis"}},
        {"m4a", {"ipod", "aac", 128000}},
    };
    const int frames = 44100;
    const auto signal = quvara::test::chirp(frames, 44100, 2);
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n));
        const std::string path = dir() + "/seek" + std::to_string(n) + "." + c.name;
        ASSERT_TRUE(quvara::test::encodeFile(path, signal, 44100, 2, c.spec));
        const HSTREAM s = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kFloatDecode);
        ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
        const QWORD length = BASS_ChannelGetLength(s, BASS_POS_BYTE);
        ASSERT_NE(length, QWORD(-1));
        const auto linear = pullAll(s, 2, 4096);
        ASSERT_EQ(QWORD(linear.size() * 4), length);
        const int64_t total = int64_t(length / 8);
        for (const int64_t at : {int64_t(0), int64_t(1), int64_t(4095), total / 2, total - 1}) {
            ASSERT_TRUE(BASS_ChannelSetPosition(s, QWORD(at) * 8, BASS_POS_BYTE)) << at;
            const auto got = pull(s, 1024, 2);
            const size_t expect = size_t(std::min<int64_t>(1024, total - at)) * 2;
            ASSERT_EQ(got.size(), expect) << at;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), linear.begin() + at * 2)) << "at " << at;
        }
        // An unaligned byte position reads from the frame below.
        ASSERT_TRUE(BASS_ChannelSetPosition(s, 4095 * 8 + 5, BASS_POS_BYTE));
        EXPECT_EQ(pull(s, 1, 2)[0], linear[4095 * 2]);
        ASSERT_TRUE(BASS_ChannelSetPosition(s, length, BASS_POS_BYTE));
        float buf[2];
        EXPECT_EQ(BASS_ChannelGetData(s, buf, sizeof(buf)), DWORD(-1));
        EXPECT_FALSE(BASS_ChannelSetPosition(s, length + 8, BASS_POS_BYTE));
        EXPECT_TRUE(BASS_StreamFree(s));
    }
}

TEST_F(FileStreamTest, SeekProbeFindsTheLengthWithoutAPrescan)
{
    const std::string path = dir() + "/probe.mp3";
    ASSERT_TRUE(quvara::test::encodeFile(path, quvara::test::chirp(30000, 44100, 2), 44100, 2,
                                         {"mp3", "libmp3lame", 0, 2}));
    const HSTREAM exact = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kFloatDecode);
    const QWORD length = BASS_ChannelGetLength(exact, BASS_POS_BYTE);
    BASS_StreamFree(exact);
    // The program probes by seeking when no length is known: the largest position that
    // SetPosition accepts is the length.
    const HSTREAM s = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    ASSERT_NE(s, 0u);
    QWORD low = 0, high = QWORD(1) << 32;
    while (high - low > 8) {
        const QWORD mid = (low + high) / 2 / 8 * 8;
        if (BASS_ChannelSetPosition(s, mid, BASS_POS_BYTE))
            low = mid;
        else
            high = mid;
    }
    EXPECT_EQ(low, length);
    BASS_StreamFree(s);
}

TEST_F(FileStreamTest, FlagVariants)
{
    const std::string path = dir() + "/ramp.wav";
    ASSERT_TRUE(quvara::test::writeWavS16(path, ramp(1000), 44100, 2));
    // Mono is the mean of the channels.
    const HSTREAM mono = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kFloatDecode | BASS_SAMPLE_MONO);
    BASS_CHANNELINFO info;
    ASSERT_TRUE(BASS_ChannelGetInfo(mono, &info));
    EXPECT_EQ(info.chans, 1u);
    EXPECT_EQ(BASS_ChannelGetLength(mono, BASS_POS_BYTE), 4000u);
    auto m = pull(mono, 10, 1);
    EXPECT_FLOAT_EQ(m[3], 0.0f);  // (i - 5000 + 5000 - i) / 2
    BASS_StreamFree(mono);
    // 16-bit output, and float on request.
    const HSTREAM s16 = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_STREAM_PRESCAN);
    ASSERT_TRUE(BASS_ChannelGetInfo(s16, &info));
    EXPECT_EQ(info.flags & BASS_SAMPLE_FLOAT, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(s16, BASS_POS_BYTE), 4000u);
    int16_t raw[4];
    ASSERT_EQ(BASS_ChannelGetData(s16, raw, sizeof(raw)), sizeof(raw));
    EXPECT_EQ(raw[0], -5000);
    EXPECT_EQ(raw[3], 4999);
    float f[2];
    ASSERT_EQ(BASS_ChannelGetData(s16, f, sizeof(f) | BASS_DATA_FLOAT), sizeof(f));
    EXPECT_EQ(f[0], -4998.0f / 32768.0f);
    BASS_StreamFree(s16);
    // A wide path, a non-ASCII name and a 3-channel file.
    const std::string odd = dir() + "/Grüße – ürün.wav";
    ASSERT_TRUE(quvara::test::writeWavS16(odd, std::vector<int16_t>(300, 7), 48000, 3));
    const std::wstring wodd = wide(odd);
    const HSTREAM a = BASS_StreamCreateFile(FALSE, odd.c_str(), 0, 0, kFloatDecode);
    const HSTREAM b = BASS_StreamCreateFile(FALSE, wodd.c_str(), 0, 0, kFloatDecode | BASS_UNICODE);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(BASS_ChannelGetInfo(a, &info));
    EXPECT_EQ(info.chans, 3u);
    EXPECT_EQ(pull(a, 100, 3), pull(b, 100, 3));
    BASS_StreamFree(a);
    BASS_StreamFree(b);
}

TEST_F(FileStreamTest, MemoryAndUserProcedureSources)
{
    const std::string path = dir() + "/ramp.wav";
    ASSERT_TRUE(quvara::test::writeWavS16(path, ramp(30000), 44100, 2));
    const std::vector<char> bytes = readAll(path);
    const HSTREAM file = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kFloatDecode);
    const HSTREAM mem = BASS_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), kFloatDecode);
    ASSERT_NE(mem, 0u);
    EXPECT_EQ(pullAll(file, 2), pullAll(mem, 2));
    EXPECT_EQ(BASS_StreamGetFilePosition(mem, BASS_FILEPOS_END), QWORD(bytes.size()));
    BASS_StreamFree(file);
    BASS_StreamFree(mem);

    struct Source
    {
        const std::vector<char>* data;
        int64_t pos = 0;
        DWORD endValue;  // what read returns at the end: -1 or 0
        int closes = 0;
        std::thread::id readThread;
        static void close(void* u) { ++static_cast<Source*>(u)->closes; }
        static QWORD length(void* u) { return static_cast<Source*>(u)->data->size(); }
        static DWORD read(void* buf, DWORD len, void* u)
        {
            auto* s = static_cast<Source*>(u);
            s->readThread = std::this_thread::get_id();
            const int64_t n = std::min<int64_t>(len, int64_t(s->data->size()) - s->pos);
            if (n <= 0)
                return s->endValue;
            std::memcpy(buf, s->data->data() + s->pos, size_t(n));
            s->pos += n;
            return DWORD(n);
        }
        static BOOL seek(QWORD offset, void* u)
        {
            auto* s = static_cast<Source*>(u);
            if (offset >= s->data->size())
                return FALSE;
            s->pos = int64_t(offset);
            return TRUE;
        }
    };
    const BASS_FILEPROCS procs{&Source::close, &Source::length, &Source::read, &Source::seek};
    for (const DWORD endValue : {DWORD(-1), DWORD(0)}) {
        SCOPED_TRACE(int(endValue));
        Source source{&bytes, 0, endValue, 0, {}};
        const HSTREAM s = BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, kFloatDecode, &procs, &source);
        ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
        EXPECT_EQ(BASS_StreamGetFilePosition(s, BASS_FILEPOS_END), QWORD(bytes.size()));
        source.readThread = {};
        std::thread([&] { EXPECT_EQ(pullAll(s, 2).size(), 60000u); }).join();
        EXPECT_NE(source.readThread, std::this_thread::get_id());
        EXPECT_EQ(source.closes, 0);
        EXPECT_TRUE(BASS_StreamFree(s));
        EXPECT_EQ(source.closes, 1);
    }
    // Garbage: creation fails, and close still runs exactly once.
    const std::vector<char> garbage(5000, 'x');
    Source bad{&garbage, 0, DWORD(-1), 0, {}};
    EXPECT_EQ(BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, kFloatDecode, &procs, &bad), 0u);
    EXPECT_NE(BASS_ErrorGetCode(), BASS_OK);
    EXPECT_EQ(bad.closes, 1);
}

TEST_F(FileStreamTest, BadInputFailsWithTheRightError)
{
    const std::string good = dir() + "/good.wav";
    ASSERT_TRUE(quvara::test::writeWavS16(good, ramp(2000), 44100, 2));
    const auto bytes = readAll(good);
    auto write = [&](const std::string& name, const std::vector<char>& data) {
        std::ofstream(dir() + "/" + name, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        return dir() + "/" + name;
    };
    struct Case
    {
        std::string path;
        int error;
    };
    const std::vector<Case> cases = {
        {dir() + "/missing.wav", BASS_ERROR_FILEOPEN},
        {dir(), BASS_ERROR_FILEOPEN},
        {write("empty.wav", {}), BASS_ERROR_FILEFORM},
        {write("garbage.wav", std::vector<char>(4000, '\x5a')), BASS_ERROR_FILEFORM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, c.path.c_str(), 0, 0, kFloatDecode), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), c.error);
    }
    // A truncated file opens and decodes what is there, or fails cleanly.
    const std::string cut = write("cut.wav", std::vector<char>(bytes.begin(), bytes.begin() + 1000));
    const HSTREAM s = BASS_StreamCreateFile(FALSE, cut.c_str(), 0, 0, kFloatDecode);
    if (s) {
        EXPECT_LE(pullAll(s, 2).size(), size_t(2000 * 2));
        BASS_StreamFree(s);
    }
    // Seeded mutations of a valid file in memory: never a crash or a hang.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        std::vector<char> mutated = bytes;
        const int flips = 1 + int(random() % 16);
        for (int i = 0; i < flips; ++i)
            mutated[random() % mutated.size()] = char(random());
        mutated.resize(1 + random() % mutated.size());
        const HSTREAM m = BASS_StreamCreateFile(TRUE, mutated.data(), 0, mutated.size(), kFloatDecode);
        if (m) {
            pullAll(m, 2);
            BASS_StreamFree(m);
        }
    }
}

TEST_F(FileStreamTest, FileStreamThroughAResamplingMixer)
{
    const std::string path = dir() + "/sine.flac";
    const auto sine = quvara::test::chirp(44100, 44100, 2);
    ASSERT_TRUE(quvara::test::encodeFile(path, sine, 44100, 2, {"flac", "flac"}));
    const HSTREAM s = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kFloatDecode);
    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, s, 0xC00000));
    EXPECT_NEAR(double(pullAll(mixer, 2).size() / 2), 48000.0, 2.0);
    BASS_StreamFree(s);
    BASS_StreamFree(mixer);
}

}  // namespace quvara::bass::test
