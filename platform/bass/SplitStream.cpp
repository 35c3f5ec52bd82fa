#include "platform/bass/SplitStream.h"

#include <algorithm>
#include <mutex>

namespace quvara::bass {

SplitGroup::SplitGroup(Channel* src, int seconds)
    : source(src),
      chans(src->chans()),
      capacity(int64_t(src->freq()) * seconds),
      ring(size_t(capacity) * src->chans()),
      block(size_t(kBlockFrames) * src->chans())
{
}

SplitStream::SplitStream(std::shared_ptr<SplitGroup> group, DWORD flags, std::vector<int> map, int device)
    : Channel(ChannelType::Split, group->source->freq(), int(map.size()),
              (flags | BASS_STREAM_DECODE) | (group->source->flags() & BASS_SAMPLE_FLOAT), device),
      m_group(std::move(group)),
      m_map(std::move(map)),
      m_read(m_group->written.load())
{
}

int64_t SplitStream::availableFrames() const
{
    return std::min(m_group->written.load() - m_read.load(), m_group->capacity);
}

void SplitStream::reset()
{
    m_read.store(m_group->written.load());
}

// audio thread
int SplitStream::produce(float* dst, int frames)
{
    SplitGroup& g = *m_group;
    std::lock_guard lock(g.mutex);
    int64_t written = g.written.load();
    int64_t read = m_read.load();
    if (written - read > g.capacity)
        read = written - g.capacity;  // fell behind: the oldest data is gone
    while (written - read < frames && g.source && !g.sourceEnded) {
        const int want = int(std::min<int64_t>(frames - (written - read), kBlockFrames));
        const int got = g.source->render(g.block.data(), want);
        for (int i = 0; i < got; ++i) {
            float* slot = g.ring.data() + size_t((written + i) % g.capacity) * g.chans;
            std::copy_n(g.block.data() + size_t(i) * g.chans, g.chans, slot);
        }
        written += got;
        g.written.store(written);
        if (got < want) {
            if (g.source->ended())
                g.sourceEnded = true;
            break;
        }
    }
    const int n = int(std::min<int64_t>(frames, written - read));
    const int outChans = chans();
    for (int i = 0; i < n; ++i) {
        const float* slot = g.ring.data() + size_t((read + i) % g.capacity) * g.chans;
        for (int c = 0; c < outChans; ++c)
            dst[size_t(i) * outChans + c] = slot[m_map[c]];
    }
    m_read.store(read + n);
    if (n == 0 && (!g.source || g.sourceEnded))
        m_ended.store(true);
    return n;
}

}  // namespace quvara::bass
