// File, memory and user-procedure streams, decoded by the codec layer.
#include "platform/bass/bass.h"

#include "platform/bass/Engine.h"
#include "platform/bass/FileStream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <string>

#ifdef QUVARA_HAVE_CODEC
#include "platform/codec/AudioDecoder.h"
#endif

using namespace quvara::bass;

namespace {

constexpr DWORD kKeptFlags = BASS_SAMPLE_FLOAT | BASS_SAMPLE_MONO | BASS_STREAM_DECODE | BASS_STREAM_PRESCAN;

std::string utf8FromWide(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text) {
        const uint32_t c = uint32_t(*text);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

#ifdef QUVARA_HAVE_CODEC
int errorFor(quvara::codec::DecodeError error)
{
    using quvara::codec::DecodeError;
    switch (error) {
    case DecodeError::FileOpen:
        return BASS_ERROR_FILEOPEN;
    case DecodeError::FileFormat:
        return BASS_ERROR_FILEFORM;
    case DecodeError::Codec:
        return BASS_ERROR_CODEC;
    case DecodeError::Memory:
        return BASS_ERROR_MEM;
    default:
        return BASS_ERROR_UNKNOWN;
    }
}

quvara::codec::DecoderOptions optionsFor(DWORD flags)
{
    quvara::codec::DecoderOptions o;
    o.format = quvara::codec::SampleFormat::Float32;  // 16-bit output is converted at the edge
    o.mono = flags & BASS_SAMPLE_MONO;
    o.prescan = flags & BASS_STREAM_PRESCAN;
    return o;
}

HSTREAM finishCreate(std::unique_ptr<quvara::codec::AudioDecoder> decoder, quvara::codec::DecodeError error,
                     DWORD flags, int device, int64_t fileSize, std::function<void()> onClose)
{
    if (!decoder) {
        if (onClose)
            onClose();
        setLastError(errorFor(error));
        return 0;
    }
    const auto& info = decoder->info();
    if (info.sampleRate <= 0 || info.channels <= 0 || info.channels > kMaxChannels) {
        if (onClose)
            onClose();
        setLastError(BASS_ERROR_FORMAT);
        return 0;
    }
    auto* stream = new FileStream(std::move(decoder), info.sampleRate, info.channels, flags & kKeptFlags, device,
                                  fileSize, std::move(onClose));
    Engine& e = Engine::instance();
    std::lock_guard lock(e.control);
    return e.add(stream);
}
#endif

bool deviceFor(DWORD flags, int* device)
{
    Engine& e = Engine::instance();
    const int current = e.currentDevice();
    *device = std::max(current, 0);
    return true;
}

}  // namespace

extern "C" {

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags)
{
    if (!file)
        return fail(BASS_ERROR_ILLPARAM);
    int device = 0;
    deviceFor(flags, &device);
#ifdef QUVARA_HAVE_CODEC
    using namespace quvara::codec;
    DecodeError error = DecodeError::None;
    if (mem) {
        if (length == 0)
            return fail(BASS_ERROR_ILLPARAM);
        auto decoder = AudioDecoder::openMemory(static_cast<const char*>(file) + offset, int64_t(length),
                                                optionsFor(flags), &error);
        return finishCreate(std::move(decoder), error, flags, device, int64_t(length), {});
    }
    const std::string path = (flags & BASS_UNICODE) ? utf8FromWide(static_cast<const wchar_t*>(file))
                                                    : std::string(static_cast<const char*>(file));
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(BASS_ERROR_FILEOPEN);
    auto decoder = AudioDecoder::openFile(path, int64_t(offset), int64_t(length), optionsFor(flags), &error);
    const int64_t size = length ? int64_t(length) : int64_t(st.st_size) - int64_t(offset);
    return finishCreate(std::move(decoder), error, flags, device, size, {});
#else
    (void)mem, (void)offset, (void)length, (void)utf8FromWide;
    return fail(BASS_ERROR_NOTAVAIL);
#endif
}

HSTREAM BASS_StreamCreateFileUser(DWORD system, DWORD flags, const BASS_FILEPROCS* procs, void* user)
{
    if (!procs || !procs->read || !procs->close)
        return fail(BASS_ERROR_ILLPARAM);
    // The user data belongs to the stream from here on: close runs exactly once.
    std::function<void()> onClose = [procs = *procs, user] { procs.close(user); };
    if (system != STREAMFILE_NOBUFFER) {
        onClose();
        return fail(BASS_ERROR_ILLPARAM);
    }
    int device = 0;
    deviceFor(flags, &device);
#ifdef QUVARA_HAVE_CODEC
    using namespace quvara::codec;
    const BASS_FILEPROCS p = *procs;
    const int64_t size = p.length ? int64_t(p.length(user)) : -1;
    ByteSource source;
    source.read = [p, user](void* buffer, int64_t n) -> int64_t {
        const DWORD got = p.read(buffer, DWORD(std::min<int64_t>(n, 0x7fffffff)), user);
        if (got == DWORD(-1) || int32_t(got) < 0)
            return -1;
        return int64_t(got);
    };
    source.seek = [p, user](int64_t offset) -> bool { return p.seek && p.seek(QWORD(offset), user); };
    source.length = [size]() -> int64_t { return size; };
    DecodeError error = DecodeError::None;
    auto decoder = AudioDecoder::openSource(std::move(source), optionsFor(flags), &error);
    return finishCreate(std::move(decoder), error, flags, device, size, std::move(onClose));
#else
    onClose();
    return fail(BASS_ERROR_NOTAVAIL);
#endif
}

}  // extern "C"
