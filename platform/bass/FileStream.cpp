#include "platform/bass/FileStream.h"

#include "platform/codec/AudioDecoder.h"

#include <mutex>

namespace quvara::bass {

FileStream::FileStream(std::unique_ptr<codec::AudioDecoder> decoder, int freq, int chans, DWORD flags, int device,
                       int64_t fileSize, std::function<void()> onClose)
    : Channel(ChannelType::File, freq, chans, flags, device),
      m_decoder(std::move(decoder)),
      m_fileSize(fileSize),
      m_onClose(std::move(onClose))
{
}

FileStream::~FileStream()
{
    m_decoder.reset();
    if (m_onClose)
        m_onClose();
}

int64_t FileStream::lengthFrames() const
{
    return m_decoder->info().lengthFrames;
}

bool FileStream::seekFrames(int64_t frame)
{
    std::lock_guard lock(renderMutex());
    if (!m_decoder->seek(frame))
        return false;
    position.store(frame);
    m_ended.store(false);
    restarts.fetch_add(1);
    return true;
}

// pulling thread
int FileStream::produce(float* dst, int frames)
{
    if (m_ended.load(std::memory_order_relaxed))
        return 0;
    int done = 0;
    while (done < frames) {
        const int64_t got = m_decoder->read(dst + size_t(done) * chans(), frames - done);
        if (got <= 0) {
            m_ended.store(true);
            break;
        }
        done += int(got);
    }
    return done;
}

}  // namespace quvara::bass
