#pragma once

#include "platform/bass/Channel.h"

#include <functional>
#include <memory>

namespace quvara::codec {
class AudioDecoder;
}

namespace quvara::bass {

// A decoded file, memory block or user-procedure source. Decodes on the pulling thread.
class FileStream : public Channel
{
public:
    FileStream(std::unique_ptr<codec::AudioDecoder> decoder, int freq, int chans, DWORD flags, int device,
               int64_t fileSize, std::function<void()> onClose);
    ~FileStream() override;
    int64_t lengthFrames() const override;
    bool seekFrames(int64_t frame) override;
    int64_t fileSize() const { return m_fileSize; }
    int maxPullFrames() const override { return 16384; }

protected:
    int produce(float* dst, int frames) override;

private:
    std::unique_ptr<codec::AudioDecoder> m_decoder;
    int64_t m_fileSize;
    std::function<void()> m_onClose;
};

}  // namespace quvara::bass
