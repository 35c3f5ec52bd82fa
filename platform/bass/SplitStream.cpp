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
    m_identity = int(m_map.size()) == m_group->chans;
    for (size_t c = 0; c < m_map.size(); ++c)
        m_identity = m_identity && m_map[c] == int(c);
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
        // At most two runs: up to the end of the ring, then from its start.
        for (int done = 0; done < got;) {
            const int64_t at = (written + done) % g.capacity;
            const int run = int(std::min<int64_t>(got - done, g.capacity - at));
            std::copy_n(g.block.data() + size_t(done) * g.chans, size_t(run) * g.chans,
                        g.ring.data() + size_t(at) * g.chans);
            done += run;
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
    for (int done = 0; done < n;) {
        const int64_t at = (read + done) % g.capacity;
        const int run = int(std::min<int64_t>(n - done, g.capacity - at));
        const float* from = g.ring.data() + size_t(at) * g.chans;
        float* to = dst + size_t(done) * outChans;
        if (m_identity) {
            std::copy_n(from, size_t(run) * outChans, to);
        } else {
            for (int i = 0; i < run; ++i)
                for (int c = 0; c < outChans; ++c)
                    to[size_t(i) * outChans + c] = from[size_t(i) * g.chans + m_map[c]];
        }
        done += run;
    }
    m_read.store(read + n);
    if (n == 0 && (!g.source || g.sourceEnded))
        m_ended.store(true);
    return n;
}

}  // namespace quvara::bass
