#include "support/WavFixture.h"

#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quvara::test {
namespace {

void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

}  // namespace

bool writeWav(const QString& path, const std::vector<float>& interleaved, const WavSpec& spec)
{
    const bool isFloat = spec.format == WavFormat::Float32;
    const quint16 bytesPerSample = isFloat ? 4 : 2;
    const quint32 dataBytes = quint32(interleaved.size()) * bytesPerSample;

    QByteArray out;
    out.reserve(int(dataBytes) + 64);
    out.append("RIFF");
    put32(out, 4 + (8 + 16) + (isFloat ? 12 : 0) + 8 + dataBytes);
    out.append("WAVE");
    out.append("fmt ");
    put32(out, 16);
    put16(out, isFloat ? 3 : 1);
    put16(out, quint16(spec.channels));
    put32(out, quint32(spec.sampleRate));
    put32(out, quint32(spec.sampleRate) * spec.channels * bytesPerSample);
    put16(out, quint16(spec.channels * bytesPerSample));
    put16(out, quint16(bytesPerSample * 8));
    if (isFloat) {  // non-PCM formats carry a fact chunk with the frame count
        out.append("fact");
        put32(out, 4);
        put32(out, quint32(interleaved.size() / spec.channels));
    }
    out.append("data");
    put32(out, dataBytes);
    for (float s : interleaved) {
        if (isFloat) {
            quint32 bits;
            std::memcpy(&bits, &s, 4);
            put32(out, bits);
        } else {
            const float c = std::clamp(s, -1.0f, 1.0f);
            put16(out, quint16(qint16(std::lrint(c * 32767.0f))));
        }
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(out);
    return file.commit();
}

std::vector<float> sine(double frequency, double seconds, double amplitude, int sampleRate, int channels)
{
    const auto frames = size_t(std::llround(seconds * sampleRate));
    std::vector<float> out(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const float v = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / sampleRate));
        std::fill_n(out.begin() + i * channels, channels, v);
    }
    return out;
}

std::vector<float> clicks(double bpm, double seconds, double amplitude, int sampleRate, int channels)
{
    const auto frames = size_t(std::llround(seconds * sampleRate));
    std::vector<float> out(frames * channels, 0.0f);
    const double framesPerBeat = 60.0 * sampleRate / bpm;
    for (double f = 0; f < double(frames); f += framesPerBeat) {
        const auto i = size_t(std::llround(f));
        if (i < frames)
            std::fill_n(out.begin() + i * channels, channels, float(amplitude));
    }
    return out;
}

bool writeSine(const QString& path, double frequency, double seconds, double amplitude, const WavSpec& spec)
{
    return writeWav(path, sine(frequency, seconds, amplitude, spec.sampleRate, spec.channels), spec);
}

bool writeSilence(const QString& path, double seconds, const WavSpec& spec)
{
    return writeWav(path, std::vector<float>(size_t(std::llround(seconds * spec.sampleRate)) * spec.channels), spec);
}

bool writeClicks(const QString& path, double bpm, double seconds, double amplitude, const WavSpec& spec)
{
    return writeWav(path, clicks(bpm, seconds, amplitude, spec.sampleRate, spec.channels), spec);
}

bool writeStereoDistinct(const QString& path, double leftFrequency, double rightFrequency, double seconds,
                         double amplitude, const WavSpec& spec)
{
    WavSpec stereo = spec;
    stereo.channels = 2;
    const auto left = sine(leftFrequency, seconds, amplitude, spec.sampleRate, 1);
    const auto right = sine(rightFrequency, seconds, amplitude, spec.sampleRate, 1);
    std::vector<float> out(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return writeWav(path, out, stereo);
}

double rms(const std::vector<float>& interleaved, int channels, int channel)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = size_t(channel); i < interleaved.size(); i += channels, ++n)
        sum += double(interleaved[i]) * interleaved[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

double peak(const std::vector<float>& interleaved, int channels, int channel)
{
    double p = 0;
    for (size_t i = size_t(channel); i < interleaved.size(); i += channels)
        p = std::max(p, double(std::fabs(interleaved[i])));
    return p;
}

double zeroCrossingFrequency(const std::vector<float>& interleaved, int channels, int channel, int sampleRate)
{
    // Interpolated crossing times of the first and last upward crossing.
    double first = -1, last = -1;
    int count = 0;
    const size_t frames = interleaved.size() / channels;
    for (size_t f = 1; f < frames; ++f) {
        const float a = interleaved[(f - 1) * channels + channel];
        const float b = interleaved[f * channels + channel];
        if (a < 0.0f && b >= 0.0f) {
            const double t = double(f - 1) + double(-a) / double(b - a);
            if (first < 0)
                first = t;
            last = t;
            ++count;
        }
    }
    if (count < 2)
        return 0.0;
    return double(count - 1) * sampleRate / (last - first);
}

}  // namespace quvara::test
