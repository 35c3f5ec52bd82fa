#include "DeckTestSupport.h"

#include "platform/bass/bass.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace quvara::deck::test {

namespace {
const bool g_nullAudio = [] {
    ::setenv("QUVARA_NULL_AUDIO", "outputs:2,inputs:1,silent", 1);
    return true;
}();
} // namespace

void DeckTest::SetUp()
{
    ASSERT_TRUE(g_nullAudio);
    if (!BASS_Init(0, kRate, 0)) {
        ASSERT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    }
    BASS_SetDevice(0);
}

QString DeckTest::writeTrack(
    const QString& name, int64_t frames, int channels, const std::function<float(int64_t, int)>& sample, int rate)
{
    std::vector<float> data(size_t(frames * channels));
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[size_t(i * channels + c)] = sample(i, c);
    const QString path = QDir::home().filePath(name);
    quvara::test::WavSpec spec;
    spec.sampleRate = rate;
    spec.channels = channels;
    spec.format = quvara::test::WavFormat::Float32;
    EXPECT_TRUE(quvara::test::writeWav(path, data, spec));
    return path;
}

bool waitDecoded(dj::audio::BassCircularBuffer& buffer)
{
    for (int i = 0; i < 400; ++i) {
        if (buffer.windowDecoded())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace quvara::deck::test
