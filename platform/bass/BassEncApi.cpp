// Encoder functions of bassenc.h and bassenc_mp3.h.
#include "platform/bass/bassenc.h"
#include "platform/bass/bassenc_mp3.h"

#include "platform/bass/EncoderTap.h"
#include "platform/bass/Engine.h"

#ifdef QUVARA_HAVE_CODEC
#include "platform/codec/AudioEncoder.h"
#endif

using namespace quvara::bass;

namespace {

#ifdef QUVARA_HAVE_CODEC
quvara::codec::PcmFormat formatOf(const Channel& c)
{
    quvara::codec::PcmFormat f;
    f.sampleRate = c.freq();
    f.channels = c.chans();
    f.isFloat = c.isFloat();
    return f;
}

// Builds the tap, lets `make` create the encoder for it, and installs it.
template<class Make> HENCODE attach(DWORD handle, bool queue, bool autofree, Make&& make)
{
    Engine& e = Engine::instance();
    auto c = e.channel(handle);
    if (!c || c->type() == ChannelType::Record)
        return fail(BASS_ERROR_HANDLE);
    auto* tap = new EncoderTap(c.get(), queue, autofree);
    std::lock_guard lock(e.control);
    const DWORD h = e.add(tap);
    if (!h)
        return 0;
    auto encoder = make(h, c.get());
    if (!encoder) {
        e.handles.kill(h);
        e.handles.waitAndRelease(h);
        delete tap;
        return fail(BASS_ERROR_CREATE);
    }
    tap->setEncoder(std::move(encoder));
    e.insertNode(c.get(), tap);
    return h;
}
#endif

}  // namespace

extern "C" {

HENCODE BASS_Encode_Start(DWORD handle, const char* file, DWORD flags, void* proc, void* user)
{
    if (!file || proc || !(flags & BASS_ENCODE_PCM))
        return fail(BASS_ERROR_ILLPARAM);
#ifdef QUVARA_HAVE_CODEC
    const std::string path(file);
    return attach(handle, flags & BASS_ENCODE_QUEUE, flags & BASS_ENCODE_AUTOFREE, [&](DWORD, Channel* c) {
        return quvara::codec::AudioEncoder::createWav(path, formatOf(*c), flags & BASS_ENCODE_RF64);
    });
#else
    (void)handle, (void)user;
    return fail(BASS_ERROR_NOTAVAIL);
#endif
}

HENCODE BASS_Encode_MP3_Start(DWORD handle, const char* options, DWORD flags, ENCODEPROCEX* proc, void* user)
{
    if (!proc)
        return fail(BASS_ERROR_ILLPARAM);
#ifdef QUVARA_HAVE_CODEC
    const std::string text = options ? options : "";
    return attach(handle, flags & BASS_ENCODE_QUEUE, flags & BASS_ENCODE_AUTOFREE, [&](DWORD h, Channel* c) {
        const DWORD channel = c->handle();
        return quvara::codec::AudioEncoder::createMp3(
            text, formatOf(*c), [h, channel, proc, user](const void* data, int64_t size, int64_t offset) {
                proc(h, channel, data, DWORD(size), QWORD(offset), user);
            });
    });
#else
    (void)handle, (void)options, (void)flags, (void)user;
    return fail(BASS_ERROR_NOTAVAIL);
#endif
}

BOOL BASS_Encode_Stop(DWORD handle)
{
    return stopEncoder(handle, true);
}

BOOL BASS_Encode_StopEx(DWORD handle, BOOL queue)
{
    return stopEncoder(handle, queue);
}

QWORD BASS_Encode_GetCount(DWORD handle, DWORD count)
{
    Engine& e = Engine::instance();
    auto* tap = static_cast<EncoderTap*>(e.handles.acquire(handle, Kind::Encoder));
    if (!tap) {
        setLastError(BASS_ERROR_HANDLE);
        return QWORD(-1);
    }
    QWORD result = QWORD(-1);
    if (count == BASS_ENCODE_COUNT_IN)
        result = tap->countIn();
    else if (count == BASS_ENCODE_COUNT_QUEUE)
        result = tap->countQueued();
    else
        setLastError(BASS_ERROR_ILLPARAM);
    e.handles.release(handle);
    return result;
}

DWORD BASS_Encode_IsActive(DWORD handle)
{
    Engine& e = Engine::instance();
    auto* tap = static_cast<EncoderTap*>(e.handles.acquire(handle, Kind::Encoder));
    if (!tap)
        return BASS_ACTIVE_STOPPED;
    // An encoder whose writes failed (disk full, drive gone) takes no more audio.
    const bool failed = tap->failed();
    e.handles.release(handle);
    return failed ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PLAYING;
}

}  // extern "C"
