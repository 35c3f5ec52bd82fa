#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quvara::bass {

// Writes what a null output plays to a 32-bit float WAV file, for tests that listen to the
// running program. The clock thread only copies its period into a ring sized up front; a
// writer thread of its own drains the ring to the file and keeps the header's sizes true,
// so the file can be read while it grows.
class NullCapture
{
public:
    static constexpr double kRingSeconds = 4.0;
    static constexpr int kWriteIntervalMs = 20;

    // The capture file of null device `index` in the folder QUVARA_NULL_CAPTURE names;
    // empty when the variable is unset.
    static std::string pathFor(int index);
    // nullptr when the file cannot be created.
    static std::unique_ptr<NullCapture> open(const std::string& path, int framesPerSecond, int channels);

    ~NullCapture();  // drains what is left and closes the file

    // audio thread: copies the block, or drops it whole (counted) when the ring is full.
    void push(const float* interleaved, int frames);

    int64_t droppedFrames() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    NullCapture(std::FILE* file, int framesPerSecond, int channels);
    void writerLoop();
    void drain();
    void writeHeader();

    std::FILE* m_file;
    int m_framesPerSecond;
    int m_channels;
    std::vector<float> m_ring;  // power-of-two samples
    size_t m_mask;
    std::atomic<uint64_t> m_written{0};  // samples the clock thread has put in
    std::atomic<uint64_t> m_read{0};     // samples the writer has taken out
    std::atomic<int64_t> m_dropped{0};
    std::atomic<bool> m_stop{false};
    uint64_t m_dataBytes = 0;
    std::thread m_writer;
};

}  // namespace quvara::bass
