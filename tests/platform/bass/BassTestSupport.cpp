#include "BassTestSupport.h"

#include <cstdlib>

namespace quvara::bass::test {

namespace {
// Headless: two virtual outputs and one input stand in for sound cards.
const bool g_nullAudio = [] {
    ::setenv("QUVARA_NULL_AUDIO", "outputs:2,inputs:1", 1);
    return true;
}();
}  // namespace

void BassTest::SetUp()
{
    ASSERT_TRUE(g_nullAudio);
    if (!BASS_Init(0, 48000, 0)) {
        ASSERT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    }
    ASSERT_TRUE(BASS_SetDevice(0));
}

DWORD CounterSource::proc(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* self = static_cast<CounterSource*>(user);
    self->calls.fetch_add(1);
    const int ch = self->channels;
    int64_t frames = length / (4 * ch);
    bool end = false;
    int64_t k = self->next.load();
    if (self->endAt >= 0 && k + frames >= self->endAt) {
        frames = std::max<int64_t>(0, self->endAt - k);
        end = true;
    }
    auto* out = static_cast<float*>(buffer);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < ch; ++c)
            out[i * ch + c] = float(k + i + 1) + 0.5f * float(c);
    self->next.store(k + frames);
    return DWORD(frames * 4 * ch) | (end ? BASS_STREAMPROC_END : 0);
}

HSTREAM CounterSource::create(DWORD freq, DWORD flags)
{
    return BASS_StreamCreate(freq, DWORD(channels), flags, &CounterSource::proc, this);
}

DWORD SineSource::proc(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* self = static_cast<SineSource*>(user);
    int64_t frames = length / (4 * self->channels);
    bool end = false;
    if (self->frames >= 0 && self->done + frames >= self->frames) {
        frames = self->frames - self->done;
        end = true;
    }
    auto* out = static_cast<float*>(buffer);
    for (int64_t i = 0; i < frames; ++i) {
        const double t = double(self->done + i) / self->rate;
        const float v = float(self->amplitude * std::sin(2.0 * M_PI * self->frequency * t));
        for (int c = 0; c < self->channels; ++c)
            out[i * self->channels + c] = v;
    }
    self->done += frames;
    return DWORD(frames * 4 * self->channels) | (end ? BASS_STREAMPROC_END : 0);
}

HSTREAM SineSource::create(DWORD flags)
{
    return BASS_StreamCreate(DWORD(rate), DWORD(channels), flags, &SineSource::proc, this);
}

DWORD ConstSource::proc(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* self = static_cast<ConstSource*>(user);
    self->calls.fetch_add(1);
    auto* out = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / 4; ++i)
        out[i] = self->value;
    return length;
}

HSTREAM ConstSource::create(DWORD freq, DWORD flags)
{
    return BASS_StreamCreate(freq, DWORD(channels), flags, &ConstSource::proc, this);
}

std::vector<float> pull(DWORD handle, int frames, int channels)
{
    std::vector<float> out(size_t(frames) * channels);
    const DWORD got = BASS_ChannelGetData(handle, out.data(), DWORD(out.size() * 4) | BASS_DATA_FLOAT);
    out.resize(got == DWORD(-1) ? 0 : got / 4);
    return out;
}

std::vector<float> pullAll(DWORD handle, int channels, int blockFrames)
{
    std::vector<float> all;
    std::vector<float> block(size_t(blockFrames) * channels);
    while (true) {
        const DWORD got = BASS_ChannelGetData(handle, block.data(), DWORD(block.size() * 4) | BASS_DATA_FLOAT);
        if (got == 0 || got == DWORD(-1))
            break;
        all.insert(all.end(), block.begin(), block.begin() + got / 4);
    }
    return all;
}

double thdPlusNoiseDb(const std::vector<float>& x, double frequency, int rate)
{
    // Least squares fit of a*sin + b*cos + c; the residual is everything but the tone.
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) {
        const double w = 2.0 * M_PI * frequency * double(i) / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s, cc += c * c, sc += s * c, xs += x[i] * s, xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    double signal = 0, residual = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 2.0 * M_PI * frequency * double(i) / rate;
        const double fit = a * std::sin(w) + b * std::cos(w);
        signal += fit * fit;
        residual += (x[i] - fit) * (x[i] - fit);
    }
    return 10.0 * std::log10(residual / signal);
}

double levelDb(const std::vector<float>& x, int channels, int channel, double amplitude, int skipFrames)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = size_t(skipFrames) * channels + channel; i < x.size(); i += channels) {
        sum += double(x[i]) * x[i];
        ++count;
    }
    const double rms = std::sqrt(sum / double(count));
    return 20.0 * std::log10(rms / (amplitude / std::sqrt(2.0)));
}

}  // namespace quvara::bass::test
