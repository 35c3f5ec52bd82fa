#include "platform/bass/UserStream.h"

#include "platform/bass/SampleConvert.h"

namespace quvara::bass {

UserStream::UserStream(int freq, int chans, DWORD flags, int device, STREAMPROC* proc, void* user)
    : Channel(ChannelType::User, freq, chans, flags, device), m_proc(proc), m_user(user)
{
}

bool UserStream::seekFrames(int64_t frame)
{
    if (frame != 0)
        return false;
    // Restart: the proc decides what comes next; consumers pull again.
    position.store(0);
    m_ended.store(false, std::memory_order_release);
    restarts.fetch_add(1);
    return true;
}

// audio thread
int UserStream::produce(float* dst, int frames)
{
    if (m_ended.load(std::memory_order_acquire))
        return 0;
    const int bpf = bytesPerFrame();
    void* target = isFloat() ? static_cast<void*>(dst) : static_cast<void*>(s16Scratch());
    int done = 0;
    // A short answer gets one more call for the rest; 0 means "nothing now".
    for (int call = 0; call < 2 && done < frames; ++call) {
        char* at = static_cast<char*>(target) + size_t(done) * bpf;
        const DWORD r = m_proc(handle(), at, DWORD(frames - done) * bpf, m_user);
        const int n = std::min<int>(int((r & ~BASS_STREAMPROC_END) / bpf), frames - done);
        done += n;
        if (r & BASS_STREAMPROC_END) {
            m_ended.store(true, std::memory_order_release);
            break;
        }
        if (n == 0)
            break;
    }
    if (!isFloat())
        s16ToFloat(s16Scratch(), dst, done * chans());
    return done;
}

}  // namespace quvara::bass
