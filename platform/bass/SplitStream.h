#pragma once

#include "platform/bass/Channel.h"

#include <memory>

namespace quvara::bass {

// The shared ring of one split source. Whichever split runs dry pulls the source once
// into the ring, under the group's lock, and every split reads the same sequence from it.
struct SplitGroup
{
    SplitGroup(Channel* source, int seconds);

    PiMutex mutex;
    Channel* source;  // null once the source is freed (set under `mutex`)
    int chans;
    int64_t capacity;  // frames
    std::vector<float> ring;
    std::atomic<int64_t> written{0};  // frames ever written
    bool sourceEnded = false;
    std::vector<float> block;
    std::vector<class SplitStream*> splits;  // control threads
};

class SplitStream : public Channel
{
public:
    SplitStream(std::shared_ptr<SplitGroup> group, DWORD flags, std::vector<int> map, int device);
    const std::shared_ptr<SplitGroup>& group() const { return m_group; }
    int64_t availableFrames() const;
    void reset();

protected:
    int produce(float* dst, int frames) override;

private:
    std::shared_ptr<SplitGroup> m_group;
    std::vector<int> m_map;  // output channel -> source channel
    bool m_identity = false;  // the map keeps every source channel in place
    std::atomic<int64_t> m_read;
};

}  // namespace quvara::bass
