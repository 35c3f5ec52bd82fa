#pragma once

// WAV writer: 16-bit PCM (format 1) or 32-bit IEEE float (format 3), plain RIFF or RF64.
// The header is complete from the first byte; its sizes are rewritten at least once per
// second of audio and at finish, so a crash leaves a file that reads up to the last refresh.

#include "platform/codec/AudioEncoder.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quvara::codec {

class WavEncoder final : public AudioEncoder
{
public:
    static std::unique_ptr<AudioEncoder> create(const std::string& utf8Path, const PcmFormat& format, bool rf64);
    ~WavEncoder() override;

    bool write(const void* pcm, int64_t bytes) override;
    bool finish() override;

private:
    WavEncoder(int fd, const PcmFormat& format, bool rf64);
    bool writeHeader();
    bool refreshSizes();

    int m_fd;
    PcmFormat m_format;
    bool m_rf64;                 // may grow past 4 GiB: room for "ds64" is reserved
    bool m_rf64Now = false;      // the header has become RF64
    int64_t m_dataOffset = 0;    // first byte of the sample data
    int64_t m_dataBytes = 0;
    int64_t m_refreshedAt = 0;   // data bytes at the last size refresh
    bool m_failed = false;
    bool m_finished = false;
};

}  // namespace quvara::codec
