#include "EngineTestSupport.h"

#include "core/global_settings.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quvara::engine::test {

namespace {
const bool g_nullAudio = [] {
    // A child run may ask for other devices (the input's tone, for one).
    const char* forced = std::getenv("QUVARA_TEST_NULL_AUDIO");
    ::setenv("QUVARA_NULL_AUDIO", forced && *forced ? forced : "outputs:3,inputs:1,silent", 1);
    return true;
}();
} // namespace

void OutputTest::SetUp()
{
    ASSERT_TRUE(g_nullAudio);
    auto sound = dj::global_settings.sound.get();
    sound.sampleRate = kRate;
    sound.latency = -1;
    dj::global_settings.sound.set(sound);
    if (!BASS_Init(0, kRate, 0)) {
        ASSERT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    }
}

void OutputTest::TearDown()
{
    BASS_SetDevice(0);
}

QSharedPointer<dj::audio::AudioDevice> OutputTest::nullOutput(int n)
{
    const QString name = QString("Null output %1").arg(n);
    return QSharedPointer<dj::audio::AudioDevice>::create(
        name, name, QString("null:output%1").arg(n), QString(), dj::audio::AUDIO_DEVICE_SYSTEM, -1, false);
}

QSharedPointer<dj::audio::AudioDevice> OutputTest::nullInput(int n)
{
    const QString name = QString("Null input %1").arg(n);
    return QSharedPointer<dj::audio::AudioDevice>::create(
        name, name, QString("null:input%1").arg(n), QString(), dj::audio::AUDIO_DEVICE_SYSTEM, -1, true);
}

DirectTimeShift::DirectTimeShift()
{
    dj::global_settings.record.update([](dj::cfg_record& r) {
        r.directMode = true;
        r.bufferSizeMb = 16;
    });
}

DirectTimeShift::~DirectTimeShift()
{
    dj::global_settings.record.update([](dj::cfg_record& r) { r = dj::cfg_record {}; });
}

PacedOutput::PacedOutput(std::function<std::vector<float>(int frames)> render)
    : m_render(std::move(render))
{
}

void PacedOutput::renderDue(int64_t upTo, int64_t measureFrom, float& peak)
{
    const int64_t due = std::min<int64_t>(m_clock.elapsed() * kRate / 1000, upTo);
    if (due <= m_rendered)
        return;
    const std::vector<float> out = m_render(int(due - m_rendered));
    const int64_t first = m_rendered;
    m_rendered = due;
    const size_t channels = out.size() / size_t(due - first);
    for (size_t i = size_t(std::max<int64_t>(measureFrom - first, 0)) * channels; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
}

float PacedOutput::peak(double seconds, double from)
{
    if (!m_clock.isValid())
        m_clock.start();
    float unmeasured = 0.0f;
    renderDue(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(), unmeasured);
    const int64_t start = m_rendered;
    const int64_t end = start + int64_t(seconds * kRate);
    const int64_t measured = start + int64_t(seconds * from * kRate);
    float peak = 0.0f;
    while (m_rendered < end) {
        QThread::msleep(10);
        renderDue(end, measured, peak);
    }
    return peak;
}

float pacedPeak(double seconds, double from, const std::function<std::vector<float>(int frames)>& render)
{
    return PacedOutput(render).peak(seconds, from);
}

std::unique_ptr<dj::audio::AudioMixer> OutputTest::openOutput(
    dj::audio::AudioElementType type, int n, float* gain, bool offline)
{
    dj::audio::AudioElement element;
    element.type = type;
    element.device = nullOutput(n);
    auto mixer = std::make_unique<dj::audio::AudioMixer>(element);
    if (!mixer->init(kRate, 0, gain, type == dj::audio::AUDIO_ELEMENT_MASTER, false))
        return nullptr;
    if (offline && !BASS_NullSetManual(DWORD(n), TRUE))
        return nullptr;
    return mixer;
}

std::vector<float> OutputTest::render(int n, int frames, int channels)
{
    std::vector<float> out(size_t(frames) * size_t(channels), 0.0f);
    EXPECT_TRUE(BASS_NullRender(DWORD(n), DWORD(frames), out.data()));
    return out;
}

HSTREAM FunctionSource::create(int rate)
{
    BASS_SetDevice(0);
    return BASS_StreamCreate(
        DWORD(rate), DWORD(channels), BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &FunctionSource::proc, this);
}

DWORD FunctionSource::proc(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* self = static_cast<FunctionSource*>(user);
    const int channels = self->channels;
    const int64_t frames = length / (4 * channels);
    const int64_t first = self->next.fetch_add(frames);
    auto* out = static_cast<float*>(buffer);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = self->sample(first + i, c);
    return DWORD(frames * 4 * channels);
}

int firstSoundingFrame(const std::vector<float>& interleaved, int channels, int channel)
{
    for (size_t i = size_t(channel); i < interleaved.size(); i += size_t(channels))
        if (interleaved[i] != 0.0f)
            return int(i / size_t(channels));
    return -1;
}

} // namespace quvara::engine::test
