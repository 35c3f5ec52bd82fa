#include "platform/codec/WavEncoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quvara::codec {
namespace {

constexpr int64_t kPlainRiffLimit = 0xFFFFFFFFLL;

void putLe(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

// `written` (optional) receives the bytes that reached the file, also on failure.
bool writeAll(int fd, const void* data, size_t size, int64_t offset, int64_t* written = nullptr)
{
    auto* bytes = static_cast<const char*>(data);
    int64_t total = 0;
    while (size > 0) {
        const ssize_t done = offset >= 0 ? ::pwrite(fd, bytes, size, off_t(offset)) : ::write(fd, bytes, size);
        if (done <= 0) {
            if (done < 0 && errno == EINTR)
                continue;
            if (written)
                *written = total;
            return false;
        }
        bytes += done;
        total += done;
        size -= size_t(done);
        if (offset >= 0)
            offset += done;
    }
    if (written)
        *written = total;
    return true;
}

}  // namespace

std::unique_ptr<AudioEncoder> WavEncoder::create(const std::string& utf8Path, const PcmFormat& format, bool rf64)
{
    if (utf8Path.empty() || format.channels < 1 || format.channels > 0xFFFF || format.sampleRate <= 0)
        return nullptr;
    const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<WavEncoder> encoder(new WavEncoder(fd, format, rf64));
    if (!encoder->writeHeader())
        return nullptr;
    return encoder;
}

WavEncoder::WavEncoder(int fd, const PcmFormat& format, bool rf64) : m_fd(fd), m_format(format), m_rf64(rf64) {}

WavEncoder::~WavEncoder()
{
    finish();
    ::close(m_fd);
}

// RIFF: "fmt " (18 bytes for float, with a "fact" chunk) then "data" at byte 36 or 50.
// A file that may pass 4 GiB starts as RIFF with a "JUNK" chunk where "ds64" goes, "data"
// at byte 72 or 86, and turns into RF64 only when it passes 4 GiB: shorter files open in
// every WAV reader and the data never moves.
bool WavEncoder::writeHeader()
{
    const bool isFloat = m_format.isFloat;
    const int bytesPerSample = isFloat ? 4 : 2;
    std::string header = "RIFF";
    putLe(header, 0, 4);  // sizes are filled in by refreshSizes
    header += "WAVE";
    if (m_rf64) {
        header += "JUNK";
        putLe(header, 28, 4);
        putLe(header, 0, 8);  // RIFF size
        putLe(header, 0, 8);  // data size
        putLe(header, 0, 8);  // sample count
        putLe(header, 0, 4);  // no table
    }
    header += "fmt ";
    putLe(header, isFloat ? 18 : 16, 4);
    putLe(header, isFloat ? 3 : 1, 2);
    putLe(header, uint32_t(m_format.channels), 2);
    putLe(header, uint32_t(m_format.sampleRate), 4);
    putLe(header, uint32_t(m_format.sampleRate) * uint32_t(m_format.bytesPerFrame()), 4);
    putLe(header, uint32_t(m_format.bytesPerFrame()), 2);
    putLe(header, uint32_t(bytesPerSample * 8), 2);
    if (isFloat) {
        putLe(header, 0, 2);  // no extension
        header += "fact";
        putLe(header, 4, 4);
        putLe(header, 0, 4);
    }
    header += "data";
    putLe(header, 0, 4);
    m_dataOffset = int64_t(header.size());
    if (!writeAll(m_fd, header.data(), header.size(), 0))
        return false;
    return refreshSizes();
}

bool WavEncoder::refreshSizes()
{
    const int64_t riffSize = m_dataOffset - 8 + m_dataBytes + (m_dataBytes & 1);
    const int64_t frames = m_dataBytes / m_format.bytesPerFrame();
    std::string value;
    auto patch = [&](int64_t offset, uint64_t number, int bytes) {
        value.clear();
        putLe(value, number, bytes);
        return writeAll(m_fd, value.data(), value.size(), offset);
    };
    const int64_t factOffset = m_dataOffset - 8 - 4;  // the fact chunk's frame count
    if (m_rf64 && !m_rf64Now && riffSize > kPlainRiffLimit) {
        if (::pwrite(m_fd, "RF64", 4, 0) != 4 || ::pwrite(m_fd, "ds64", 4, 12) != 4)
            return false;
        m_rf64Now = true;
    }
    if (m_rf64Now) {
        return patch(4, 0xFFFFFFFFu, 4) && patch(20, uint64_t(riffSize), 8) && patch(28, uint64_t(m_dataBytes), 8)
               && patch(36, uint64_t(frames), 8) && patch(m_dataOffset - 4, 0xFFFFFFFFu, 4)
               && (!m_format.isFloat || patch(factOffset, uint64_t(std::min<int64_t>(frames, 0xFFFFFFFF)), 4));
    }
    return patch(4, uint64_t(riffSize), 4) && patch(m_dataOffset - 4, uint64_t(m_dataBytes), 4)
           && (!m_format.isFloat || patch(factOffset, uint64_t(frames), 4));
}

bool WavEncoder::write(const void* pcm, int64_t bytes)
{
    if (m_failed || m_finished)
        return false;
    if (bytes <= 0)
        return true;
    // A plain RIFF file can't describe more than 4 GiB; refusing keeps what is written valid.
    if (!pcm || (!m_rf64 && m_dataOffset + m_dataBytes + bytes > kPlainRiffLimit)) {
        m_failed = true;
        return false;
    }
    int64_t written = 0;
    if (!writeAll(m_fd, pcm, size_t(bytes), m_dataOffset + m_dataBytes, &written)) {
        // Disk full, quota, a drive gone: keep the whole frames that reached the file and a
        // header that says exactly that, as far as the file still lets us.
        const int64_t total = m_dataBytes + written;
        m_dataBytes = total - total % m_format.bytesPerFrame();
        (void)::ftruncate(m_fd, off_t(m_dataOffset + m_dataBytes));
        (void)refreshSizes();
        m_failed = true;
        return false;
    }
    m_dataBytes += bytes;
    const int64_t secondBytes = int64_t(m_format.sampleRate) * m_format.bytesPerFrame();
    if (m_dataBytes - m_refreshedAt >= secondBytes) {
        m_refreshedAt = m_dataBytes;
        if (!refreshSizes())
            m_failed = true;
    }
    return !m_failed;
}

bool WavEncoder::finish()
{
    if (m_finished)
        return !m_failed;
    m_finished = true;
    if (m_failed)
        return false;
    bool ok = true;
    if (m_dataBytes & 1) {
        const char pad = 0;  // chunks are word-aligned
        ok = writeAll(m_fd, &pad, 1, m_dataOffset + m_dataBytes);
    }
    ok = ok && refreshSizes();
    m_failed = !ok;
    return ok;
}

}  // namespace quvara::codec
