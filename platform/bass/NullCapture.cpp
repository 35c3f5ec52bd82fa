#include "platform/bass/NullCapture.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace quvara::bass {

namespace {

void put16(unsigned char* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

std::string NullCapture::pathFor(int index)
{
    const char* folder = std::getenv("QUVARA_NULL_CAPTURE");
    if (!folder || !*folder)
        return {};
    return std::string(folder) + "/null-output-" + std::to_string(index) + ".wav";
}

std::unique_ptr<NullCapture> NullCapture::open(const std::string& path, int framesPerSecond, int channels)
{
    if (path.empty() || framesPerSecond <= 0 || channels <= 0)
        return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return nullptr;
    return std::unique_ptr<NullCapture>(new NullCapture(file, framesPerSecond, channels));
}

NullCapture::NullCapture(std::FILE* file, int framesPerSecond, int channels)
    : m_file(file),
      m_framesPerSecond(framesPerSecond),
      m_channels(channels),
      m_ring(std::bit_ceil(size_t(kRingSeconds * framesPerSecond * channels))),
      m_mask(m_ring.size() - 1)
{
    writeHeader();
    m_writer = std::thread([this] { writerLoop(); });
}

NullCapture::~NullCapture()
{
    m_stop.store(true, std::memory_order_release);
    m_writer.join();
    drain();
    std::fclose(m_file);
}

// audio thread
void NullCapture::push(const float* interleaved, int frames)
{
    const size_t samples = size_t(frames) * size_t(m_channels);
    const uint64_t written = m_written.load(std::memory_order_relaxed);
    const uint64_t read = m_read.load(std::memory_order_acquire);
    if (written - read + samples > m_ring.size()) {
        m_dropped.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    const size_t at = size_t(written) & m_mask;
    const size_t first = std::min(samples, m_ring.size() - at);
    std::memcpy(m_ring.data() + at, interleaved, first * sizeof(float));
    std::memcpy(m_ring.data(), interleaved + first, (samples - first) * sizeof(float));
    m_written.store(written + samples, std::memory_order_release);
}

void NullCapture::writerLoop()
{
    while (!m_stop.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kWriteIntervalMs));
        drain();
    }
}

void NullCapture::drain()
{
    const uint64_t written = m_written.load(std::memory_order_acquire);
    uint64_t read = m_read.load(std::memory_order_relaxed);
    if (written == read)
        return;
    while (read < written) {
        const size_t at = size_t(read) & m_mask;
        const size_t count = std::min(size_t(written - read), m_ring.size() - at);
        std::fseek(m_file, 0, SEEK_END);
        std::fwrite(m_ring.data() + at, sizeof(float), count, m_file);
        read += count;
        m_dataBytes += count * sizeof(float);
    }
    m_read.store(read, std::memory_order_release);
    writeHeader();
    std::fflush(m_file);
}

// A float WAV whose sizes cover what has been written so far.
void NullCapture::writeHeader()
{
    unsigned char header[44] = {};
    const uint32_t data = uint32_t(std::min<uint64_t>(m_dataBytes, UINT32_MAX - 36));
    const uint16_t blockAlign = uint16_t(m_channels * sizeof(float));
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, 36 + data);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 3);  // IEEE float
    put16(header + 22, uint16_t(m_channels));
    put32(header + 24, uint32_t(m_framesPerSecond));
    put32(header + 28, uint32_t(m_framesPerSecond) * blockAlign);
    put16(header + 32, blockAlign);
    put16(header + 34, 32);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, data);
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, m_file);
}

}  // namespace quvara::bass
