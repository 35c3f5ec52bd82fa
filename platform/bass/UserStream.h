#pragma once

#include "platform/bass/Channel.h"

namespace quvara::bass {

// A stream whose data comes from a STREAMPROC, asked for whole frames.
class UserStream : public Channel
{
public:
    UserStream(int freq, int chans, DWORD flags, int device, STREAMPROC* proc, void* user);
    bool seekFrames(int64_t frame) override;

protected:
    int produce(float* dst, int frames) override;

private:
    STREAMPROC* m_proc;
    void* m_user;
};

}  // namespace quvara::bass
