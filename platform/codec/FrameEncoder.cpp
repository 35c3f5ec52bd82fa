#include "platform/codec/FrameEncoder.h"

#include <algorithm>

namespace quvara::codec {

bool FrameEncoder::write(const void* pcm, int64_t bytes)
{
    if (m_failed || m_finished)
        return false;
    if (bytes <= 0)
        return true;
    if (!pcm)
        return false;
    const int64_t frameBytes = m_format.bytesPerFrame();
    auto* in = static_cast<const uint8_t*>(pcm);
    if (!m_partial.empty()) {
        const int64_t take = std::min<int64_t>(frameBytes - int64_t(m_partial.size()), bytes);
        m_partial.insert(m_partial.end(), in, in + take);
        in += take;
        bytes -= take;
        if (int64_t(m_partial.size()) < frameBytes)
            return true;
        if (!encode(m_partial.data(), 1))
            m_failed = true;
        m_partial.clear();
    }
    const int64_t frames = bytes / frameBytes;
    if (!m_failed && frames > 0 && !encode(in, frames))
        m_failed = true;
    m_partial.assign(in + frames * frameBytes, in + bytes);
    return !m_failed;
}

bool FrameEncoder::finish()
{
    if (m_finished)
        return !m_failed;
    m_finished = true;
    if (!m_failed && !flush())
        m_failed = true;
    return !m_failed;
}

void FrameEncoder::deliver(const void* data, int64_t size)
{
    if (size <= 0)
        return;
    if (m_sink)
        m_sink(data, size, m_delivered);
    m_delivered += size;
}

}  // namespace quvara::codec
