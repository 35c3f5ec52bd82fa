// Mixer and splitter functions of bassmix.h.
#include "platform/bass/bassmix.h"

#include "platform/bass/Engine.h"
#include "platform/bass/MixerStream.h"
#include "platform/bass/SplitStream.h"

#include <algorithm>

using namespace quvara::bass;

namespace {

constexpr int kSplitRingSeconds = 2;
constexpr DWORD kChangeableFlags =
    BASS_MIXER_CHAN_PAUSE | BASS_MIXER_CHAN_NORAMPIN | BASS_MIXER_CHAN_DOWNMIX | BASS_MIXER_CHAN_BUFFER;

Engine& engine()
{
    return Engine::instance();
}

}  // namespace

extern "C" {

HSTREAM BASS_Mixer_StreamCreate(DWORD freq, DWORD chans, DWORD flags)
{
    if (freq < 1000 || freq > 768000 || chans < 1 || chans > DWORD(kMaxChannels))
        return fail(BASS_ERROR_FORMAT);
    Engine& e = engine();
    int device = std::max(e.currentDevice(), 0);
    if (!(flags & BASS_STREAM_DECODE)) {
        if (Device* d = e.output(device); !d)
            return fail(BASS_ERROR_INIT);
    }
    auto* mixer = new MixerStream(int(freq), int(chans), flags | BASS_SAMPLE_FLOAT, device);
    std::lock_guard lock(e.control);
    return e.add(mixer);
}

BOOL BASS_Mixer_StreamAddChannel(HSTREAM handle, DWORD channel, DWORD flags)
{
    Engine& e = engine();
    auto mixer = e.channel<MixerStream>(handle);
    if (!mixer)
        return fail(BASS_ERROR_HANDLE);
    auto source = e.channel(channel);
    if (!source || source->type() == ChannelType::Record || source.get() == mixer.get())
        return fail(BASS_ERROR_HANDLE);
    if (!source->isDecode())
        return fail(BASS_ERROR_DECODE);
    std::lock_guard lock(e.control);
    if (source->mixer.load())
        return fail(BASS_ERROR_ALREADY);
    return mixer->add(source.get(), flags) ? TRUE : fail(BASS_ERROR_MEM);
}

BOOL BASS_Mixer_ChannelRemove(DWORD handle)
{
    Engine& e = engine();
    auto source = e.channel(handle);
    if (!source)
        return fail(BASS_ERROR_HANDLE);
    MixerStream* mixer = nullptr;
    {
        std::lock_guard lock(e.control);
        mixer = source->mixer.load();
        // The reference keeps the mixer alive until its block has been waited out.
        if (!mixer || !e.handles.acquireAny(mixer->handle()))
            return fail(BASS_ERROR_NOTAVAIL);
        mixer->unlink(source.get());
    }
    mixer->waitBlock();
    e.handles.release(mixer->handle());
    return TRUE;
}

DWORD BASS_Mixer_ChannelFlags(DWORD handle, DWORD flags, DWORD mask)
{
    Engine& e = engine();
    auto source = e.channel(handle);
    if (!source) {
        setLastError(BASS_ERROR_HANDLE);
        return DWORD(-1);
    }
    std::lock_guard lock(e.control);
    MixerStream* mixer = source->mixer.load();
    MixerSource* item = mixer ? mixer->find(source.get()) : nullptr;
    if (!item) {
        setLastError(BASS_ERROR_NOTAVAIL);
        return DWORD(-1);
    }
    mask &= kChangeableFlags;
    const DWORD now = (item->flags.load() & ~mask) | (flags & mask);
    item->flags.store(now, std::memory_order_release);
    return now;
}

BOOL BASS_Mixer_ChannelSetMatrix(DWORD handle, const void* matrix)
{
    Engine& e = engine();
    auto source = e.channel(handle);
    if (!source)
        return fail(BASS_ERROR_HANDLE);
    std::lock_guard lock(e.control);
    MixerStream* mixer = source->mixer.load();
    if (!mixer)
        return fail(BASS_ERROR_NOTAVAIL);
    return mixer->setMatrix(source.get(), static_cast<const float*>(matrix)) ? TRUE : fail(BASS_ERROR_NOTAVAIL);
}

HSTREAM BASS_Mixer_ChannelGetMixer(DWORD handle)
{
    auto source = engine().channel(handle);
    if (!source)
        return fail(BASS_ERROR_HANDLE);
    std::lock_guard lock(engine().control);
    MixerStream* mixer = source->mixer.load();
    return mixer ? mixer->handle() : fail(BASS_ERROR_NOTAVAIL);
}

DWORD BASS_Mixer_StreamGetChannels(DWORD handle, DWORD* channels, DWORD count)
{
    auto mixer = engine().channel<MixerStream>(handle);
    if (!mixer) {
        setLastError(BASS_ERROR_HANDLE);
        return DWORD(-1);
    }
    return mixer->listSources(channels, count);
}

HSTREAM BASS_Split_StreamCreate(DWORD channel, DWORD flags, const int* chanmap)
{
    Engine& e = engine();
    auto source = e.channel(channel);
    if (!source || source->type() == ChannelType::Record)
        return fail(BASS_ERROR_HANDLE);
    if (!source->isDecode())
        return fail(BASS_ERROR_DECODE);
    std::vector<int> map;
    if (chanmap) {
        for (int i = 0; chanmap[i] != -1; ++i) {
            if (chanmap[i] < 0 || chanmap[i] >= source->chans() || i >= kMaxChannels)
                return fail(BASS_ERROR_ILLPARAM);
            map.push_back(chanmap[i]);
        }
        if (map.empty())
            return fail(BASS_ERROR_ILLPARAM);
    } else {
        for (int c = 0; c < source->chans(); ++c)
            map.push_back(c);
    }
    std::lock_guard lock(e.control);
    if (!source->splitGroup)
        source->splitGroup = std::make_shared<SplitGroup>(source.get(), kSplitRingSeconds);
    auto* split = new SplitStream(source->splitGroup, flags, std::move(map), std::max(e.currentDevice(), 0));
    const DWORD h = e.add(split);
    if (h)
        source->splitGroup->splits.push_back(split);
    return h;
}

DWORD BASS_Split_StreamGetSource(DWORD handle)
{
    Engine& e = engine();
    auto split = e.channel<SplitStream>(handle);
    if (!split)
        return fail(BASS_ERROR_HANDLE);
    std::lock_guard lock(e.control);
    Channel* source = split->group()->source;
    return source ? source->handle() : fail(BASS_ERROR_NOTAVAIL);
}

DWORD BASS_Split_StreamGetAvailable(DWORD handle)
{
    auto split = engine().channel<SplitStream>(handle);
    if (!split) {
        setLastError(BASS_ERROR_HANDLE);
        return DWORD(-1);
    }
    return DWORD(split->availableFrames() * split->bytesPerFrame());
}

BOOL BASS_Split_StreamReset(DWORD handle)
{
    auto split = engine().channel<SplitStream>(handle);
    if (!split)
        return fail(BASS_ERROR_HANDLE);
    split->reset();
    return TRUE;
}

}  // extern "C"
