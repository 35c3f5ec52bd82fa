#pragma once

// A stereo 32-bit float WAV of interleaved samples, written by hand for the deck benchmarks.
#include <QString>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace quvara::bench {

inline bool writeFloatWav(const QString& path, const std::vector<float>& samples, int rate)
{
    FILE* f = std::fopen(path.toUtf8().constData(), "wb");
    if (!f)
        return false;
    const auto put32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    const auto put16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = uint32_t(samples.size() * 4);
    std::fwrite("RIFF", 1, 4, f);
    put32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(3); // IEEE float
    put16(2);
    put32(uint32_t(rate));
    put32(uint32_t(rate) * 8);
    put16(8);
    put16(32);
    std::fwrite("data", 1, 4, f);
    put32(bytes);
    std::fwrite(samples.data(), 4, samples.size(), f);
    return std::fclose(f) == 0;
}

} // namespace quvara::bench
