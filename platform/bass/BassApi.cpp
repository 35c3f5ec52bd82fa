// The core functions of bass.h on this folder's engine.
#include "platform/bass/bass.h"

#include "platform/bass/Device.h"
#include "platform/bass/DspNodes.h"
#include "platform/bass/Engine.h"
#include "platform/bass/FileStream.h"
#include "platform/bass/MixerStream.h"
#include "platform/bass/PushStream.h"
#include "platform/bass/RecordChannel.h"
#include "platform/bass/UserStream.h"
#include "platform/bass/bass_ext.h"
#include "platform/bass/bass_fx.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>

using namespace quvara::bass;

namespace {

Engine& engine()
{
    return Engine::instance();
}

// Gives a sync its place in the handle table and nothing more: the type, procedure and user value
// sit in the channel's SyncList, under the same handle.
class SyncObject : public Object
{
public:
    SyncObject() : Object(Kind::Sync) {}
};

// Null covers both a current device that does not exist and one that is closed, so callers answer
// BASS_ERROR_INIT for either.
Device* currentOpenDevice()
{
    Device* d = engine().output(engine().currentDevice());
    return d && d->isOpen() ? d : nullptr;
}

InputDevice* currentOpenInput()
{
    InputDevice* d = engine().input(engine().currentRecordDevice());
    return d && d->open ? d : nullptr;
}

// The device a new channel belongs to: decoding channels need no open device.
bool deviceForNewChannel(DWORD flags, int* device)
{
    const int current = engine().currentDevice();
    // With no current device the number is negative, and a decoding channel is then filed under
    // device 0.
    if (flags & BASS_STREAM_DECODE) {
        *device = std::max(current, 0);
        return true;
    }
    Device* d = engine().output(current);
    if (!d || !d->isOpen())
        return fail(BASS_ERROR_INIT);
    *device = current;
    return true;
}

// Both ends of each range are allowed and 0 is refused, which is why BASS_RecordStart puts the
// device's defaults in place of zeros before it asks.
bool validFormat(DWORD freq, DWORD chans)
{
    return freq >= 1000 && freq <= 768000 && chans >= 1 && chans <= DWORD(kMaxChannels);
}

// Installs a chain node made by `make` on a channel (DSP, FX).
template<class Make> DWORD attachNode(DWORD handle, Make&& make)
{
    Engine& e = engine();
    auto c = e.channel(handle);
    if (!c || c->type() == ChannelType::Record)
        return fail(BASS_ERROR_HANDLE);
    // Held from the making of the node to its insertion, so no other control call comes between
    // the two.
    std::lock_guard lock(e.control);
    DspNode* node = make(c.get());
    const DWORD h = e.add(node);
    // The node enters the chain only once it has a handle; otherwise it would run with no way for
    // the caller to remove it.
    if (h)
        e.insertNode(c.get(), node);
    return h;
}

BOOL detachNode(DWORD handle, DWORD node, Kind kind)
{
    auto c = engine().channel(handle);
    if (!c)
        return fail(BASS_ERROR_HANDLE);
    // The kind goes along with the handle: BASS_ChannelRemoveDSP asks for Kind::Dsp,
    // BASS_ChannelRemoveFX for Kind::Fx.
    return engine().removeNode(handle, node, kind);
}

// Runs `f` on a built-in effect under the control mutex.
template<class F> BOOL withFx(HFX handle, F&& f)
{
    Engine& e = engine();
    std::lock_guard lock(e.control);
    // The static_cast relies on acquire being asked for Kind::Fx. From here on the handle is held
    // and needs its release on each path.
    auto* fx = static_cast<FxNode*>(e.handles.acquire(handle, Kind::Fx));
    if (!fx)
        return fail(BASS_ERROR_HANDLE);
    const bool ok = f(fx);
    // Released before the result is looked at, so refused parameters do not leave the handle held.
    e.handles.release(handle);
    return ok ? TRUE : fail(BASS_ERROR_ILLPARAM);
}

// Runs `f` on any chain node (user DSP, built-in FX, encoder tap) under the control mutex.
template<class F> BOOL withNode(DWORD handle, F&& f)
{
    Engine& e = engine();
    std::lock_guard lock(e.control);
    Object* o = e.handles.acquireAny(handle);
    if (!o)
        return fail(BASS_ERROR_HANDLE);
    // acquireAny takes a handle of any kind, so the type is tested at run time. A handle that is
    // no chain node has been acquired all the same and is released before the error.
    auto* node = dynamic_cast<DspNode*>(o);
    if (!node) {
        e.handles.release(handle);
        return fail(BASS_ERROR_HANDLE);
    }
    f(node);
    e.handles.release(handle);
    return TRUE;
}

// Output and input devices describe themselves the same way.
template<class D> BOOL describeDevice(const D* d, DWORD flags, BASS_DEVICEINFO* info)
{
    if (!d)
        return fail(BASS_ERROR_DEVICE);
    if (!info)
        return fail(BASS_ERROR_ILLPARAM);
    // The caller gets pointers to characters, not copies, and must not free them.
    info->name = d->name().c_str();
    info->driver = d->driver().c_str();
    info->flags = flags;
    return TRUE;
}

std::atomic<RATECHANGEPROC*> g_rateNotify{nullptr};
std::atomic<void*> g_rateNotifyUser{nullptr};

void setNominalRate(Device& d, int rate)
{
    // The exchange stores and compares in one step, so setting 48000 twice calls the procedure
    // once. The procedure runs on the calling thread: BASS_Init comes here with the control mutex
    // held, BASS_SetDeviceNominalRate without it.
    if (d.nominalRate.exchange(rate) == rate)
        return;
    if (RATECHANGEPROC* proc = g_rateNotify.load())
        proc(DWORD(d.index()), DWORD(rate), g_rateNotifyUser.load());
}

// Takes the control mutex itself, and its callers come without it. A result of 0 means the channel
// got no handle.
DWORD registerChannel(Channel* c)
{
    std::lock_guard lock(engine().control);
    return engine().add(c);
}

}  // namespace

extern "C" {

BOOL BASS_Init(int device, DWORD freq, DWORD flags)
{
    Engine& e = engine();
    auto& outs = e.outputs();
    // -1 asks for the default output: the last one flagged as such, or device 1 if none is, or 0
    // if the list has no second entry.
    if (device == -1) {
        device = outs.size() > 1 ? 1 : 0;
        for (auto& d : outs)
            if (d->isDefault)
                device = d->index();
    }
    Device* d = e.output(device);
    if (!d || !d->enabled)
        return fail(BASS_ERROR_DEVICE);
    std::lock_guard lock(e.control);
    // Tested under the mutex, so that two threads initialising the same device cannot both find it
    // closed and open it.
    if (d->isOpen())
        return fail(BASS_ERROR_ALREADY);
    if (!d->open(int(freq), flags, int(e.config.devicePeriod.load())))
        return fail(BASS_ERROR_DRIVER);
    d->opens.fetch_add(1);
    // Takes the rate the device reports once open, not the requested freq. A rate change is thus
    // announced before the device becomes the current one.
    setNominalRate(*d, d->freq());
    e.lastInitDevice.store(device);
    e.setCurrentDevice(device);
    return TRUE;
}

BOOL BASS_Free()
{
    Engine& e = engine();
    // Only the current device can be freed; another one has to be selected with BASS_SetDevice
    // first.
    const int device = e.currentDevice();
    Device* d = e.output(device);
    if (!d || !d->isOpen())
        return fail(BASS_ERROR_INIT);
    e.freeDevice(device);
    return TRUE;
}

BOOL BASS_SetDevice(DWORD device)
{
    Device* d = engine().output(int(device));
    if (!d)
        return fail(BASS_ERROR_DEVICE);
    // A device may still be closed after it was made current, which is why the functions that use
    // the current device test isOpen again.
    if (!d->isOpen())
        return fail(BASS_ERROR_INIT);
    engine().setCurrentDevice(int(device));
    return TRUE;
}

DWORD BASS_GetDevice()
{
    const int d = engine().currentDevice();
    if (d < 0) {
        setLastError(BASS_ERROR_INIT);
        // 0 is a real device number, so the error value is 0xffffffff.
        return DWORD(-1);
    }
    return DWORD(d);
}

BOOL BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info)
{
    const Device* d = engine().output(int(device));
    // The flags are worked out before describeDevice tests d, so a missing device needs its own
    // guard here.
    return describeDevice(d, d ? d->infoFlags() : 0, info);
}

BOOL BASS_GetInfo(BASS_INFO* info)
{
    Device* d = currentOpenDevice();
    if (!d)
        return fail(BASS_ERROR_INIT);
    if (!info)
        return fail(BASS_ERROR_ILLPARAM);
    *info = BASS_INFO{};
    info->speakers = DWORD(d->channels());
    info->freq = DWORD(d->freq());
    info->latency = DWORD(d->latencyMs());
    // One period in milliseconds, rounded up: 512 frames at 44100 Hz last 11.6 ms, and (512000 +
    // 44099) / 44100 gives 12.
    info->minbuf = DWORD((d->period() * 1000 + d->freq() - 1) / d->freq());
    // An open device runs at one rate, so the range shrinks to that rate.
    info->minrate = info->maxrate = info->freq;
    return TRUE;
}

BOOL BASS_SetConfig(DWORD option, DWORD value)
{
    Config& c = engine().config;
    switch (option) {
    case BASS_CONFIG_BUFFER:
        c.buffer.store(value);
        return TRUE;
    case BASS_CONFIG_UPDATEPERIOD:
        c.updatePeriod.store(value);
        return TRUE;
    case BASS_CONFIG_GVOL_SAMPLE:
        // The two global volumes stop at 10000, so 12000 is stored as 10000; the buffer and update
        // period above are stored as given.
        c.gvolSample.store(std::min<DWORD>(value, 10000));
        return TRUE;
    case BASS_CONFIG_GVOL_STREAM:
        c.gvolStream.store(std::min<DWORD>(value, 10000));
        return TRUE;
    case BASS_CONFIG_DEVICE_PERIOD:
        // BASS_Init reads this when it opens a device; the call here does nothing to a device that
        // is already open.
        c.devicePeriod.store(std::min<DWORD>(value, 4096));
        return TRUE;
    default:
        return fail(BASS_ERROR_ILLTYPE);
    }
}

DWORD BASS_GetConfig(DWORD option)
{
    Config& c = engine().config;
    switch (option) {
    case BASS_CONFIG_BUFFER:
        return c.buffer.load();
    case BASS_CONFIG_UPDATEPERIOD:
        return c.updatePeriod.load();
    case BASS_CONFIG_GVOL_SAMPLE:
        return c.gvolSample.load();
    case BASS_CONFIG_GVOL_STREAM:
        return c.gvolStream.load();
    case BASS_CONFIG_DEVICE_PERIOD:
        return c.devicePeriod.load();
    default:
        setLastError(BASS_ERROR_ILLTYPE);
        // Settings can be 0, so the error value is DWORD(-1) and the last error is set.
        return DWORD(-1);
    }
}

BOOL BASS_SetVolume(float volume)
{
    Device* d = currentOpenDevice();
    if (!d)
        return fail(BASS_ERROR_INIT);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(volume >= 0.0f && volume <= 1.0f))
        return fail(BASS_ERROR_ILLPARAM);
    d->volume.store(volume);
    return TRUE;
}

float BASS_GetVolume()
{
    Device* d = currentOpenDevice();
    if (!d) {
        setLastError(BASS_ERROR_INIT);
        // Lies outside the 0 to 1 range of real volumes, so the caller can tell it apart.
        return -1.0f;
    }
    return d->volume.load();
}

int BASS_ErrorGetCode()
{
    return lastError();
}

BOOL BASS_RecordGetDeviceInfo(DWORD device, BASS_DEVICEINFO* info)
{
    const InputDevice* d = engine().input(int(device));
    const DWORD flags =
        d ? BASS_DEVICE_ENABLED | (d->isDefault ? BASS_DEVICE_DEFAULT : 0) | (d->open ? BASS_DEVICE_INIT : 0) : 0;
    return describeDevice(d, flags, info);
}

BOOL BASS_RecordInit(int device)
{
    Engine& e = engine();
    // -1 takes the last input flagged as default, or input 0 if none is.
    if (device == -1) {
        device = 0;
        for (auto& d : e.inputs())
            if (d->isDefault)
                device = d->index();
    }
    InputDevice* d = e.input(device);
    if (!d)
        return fail(BASS_ERROR_DEVICE);
    std::lock_guard lock(e.control);
    if (d->open)
        return fail(BASS_ERROR_ALREADY);
    // Only marks the input as in use: the stream itself starts with each channel of
    // BASS_RecordStart.
    d->open = true;
    e.lastRecordDevice.store(device);
    e.setCurrentRecordDevice(device);
    return TRUE;
}

BOOL BASS_RecordSetDevice(DWORD device)
{
    InputDevice* d = engine().input(int(device));
    if (!d)
        return fail(BASS_ERROR_DEVICE);
    if (!d->open)
        return fail(BASS_ERROR_INIT);
    engine().setCurrentRecordDevice(int(device));
    return TRUE;
}

BOOL BASS_RecordFree()
{
    Engine& e = engine();
    InputDevice* d = currentOpenInput();
    if (!d)
        return fail(BASS_ERROR_INIT);
    // The handles are gathered first and freed after the walk, since freeing a channel while
    // forEachLive runs would change the table under it. The mutex is let go before the freeChannel
    // calls.
    std::vector<DWORD> owned;
    {
        std::lock_guard lock(e.control);
        e.handles.forEachLive([&](Object* o) {
            if (o->kind() == Kind::Record && static_cast<RecordChannel*>(o)->input() == d)
                owned.push_back(o->handle());
        });
    }
    for (DWORD h : owned)
        e.freeChannel(h);
    std::lock_guard lock(e.control);
    // Cleared last, after the channels gathered above have been freed.
    d->open = false;
    return TRUE;
}

BOOL BASS_RecordGetInfo(BASS_RECORDINFO* info)
{
    InputDevice* d = currentOpenInput();
    if (!d)
        return fail(BASS_ERROR_INIT);
    if (!info)
        return fail(BASS_ERROR_ILLPARAM);
    *info = BASS_RECORDINFO{};
    // The channel count sits in the top byte: 2 channels give 0x02000000.
    info->formats = DWORD(d->channels()) << 24;
    info->inputs = 1;
    info->freq = DWORD(d->defaultRate);
    return TRUE;
}

DWORD BASS_RecordGetInput(int input, float* volume)
{
    InputDevice* d = currentOpenInput();
    if (!d) {
        setLastError(BASS_ERROR_INIT);
        return DWORD(-1);
    }
    // -1 addresses the master level and 0 the one input. The master answers 0 on success, so
    // failures answer DWORD(-1).
    if (input == -1) {
        if (volume)
            *volume = d->masterVolume.load();
        return 0;
    }
    if (input != 0) {
        setLastError(BASS_ERROR_ILLPARAM);
        return DWORD(-1);
    }
    if (volume)
        *volume = d->micVolume.load();
    return BASS_INPUT_TYPE_MIC;
}

BOOL BASS_RecordSetInput(int input, DWORD flags, float volume)
{
    InputDevice* d = currentOpenInput();
    if (!d)
        return fail(BASS_ERROR_INIT);
    if (input != -1 && input != 0)
        return fail(BASS_ERROR_ILLPARAM);
    // A negative volume leaves the level as it is and the call still succeeds; 1.5 is stored as 1.
    if (volume >= 0.0f) {
        const float v = std::min(volume, 1.0f);
        (input == -1 ? d->masterVolume : d->micVolume).store(v);
    }
    return TRUE;
}

HRECORD BASS_RecordStart(DWORD freq, DWORD chans, DWORD flags, RECORDPROC* proc, void* user)
{
    InputDevice* d = currentOpenInput();
    if (!d)
        return fail(BASS_ERROR_INIT);
    if (freq == 0)
        freq = DWORD(d->defaultRate);
    if (chans == 0)
        chans = DWORD(d->channels());
    if (!validFormat(freq, chans) || !proc)
        return fail(BASS_ERROR_FORMAT);
    // The upper 16 bits of flags carry the callback period in milliseconds, and 0 there means 100.
    // Flags of 0x000A0000 give 10 ms.
    const int periodMs = (flags >> 16) ? int(flags >> 16) : 100;
    auto* rec = new RecordChannel(d, int(freq), int(chans), flags, periodMs, proc, user);
    const DWORD h = registerChannel(rec);
    if (!h)
        return 0;
    // Registered before it starts, so the channel has its handle by the time recording runs. After
    // a failed start it is freed through that handle, not deleted directly, because the engine's
    // table already knows it.
    if (!rec->start()) {
        engine().freeChannel(h);
        return fail(BASS_ERROR_DRIVER);
    }
    return h;
}

HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user)
{
    if (!validFormat(freq, chans))
        return fail(BASS_ERROR_FORMAT);
    if (!proc)
        return fail(BASS_ERROR_ILLPARAM);
    int device = 0;
    if (!deviceForNewChannel(flags, &device))
        return 0;
    Channel* c;
    // STREAMPROC_PUSH is a marker that is only compared, never called: a push stream gets its data
    // from BASS_StreamPutData, a user stream from its procedure.
    if (proc == STREAMPROC_PUSH)
        c = new PushStream(int(freq), int(chans), flags, device);
    else
        c = new UserStream(int(freq), int(chans), flags, device, proc, user);
    return registerChannel(c);
}

DWORD BASS_StreamPutData(HSTREAM handle, const void* buffer, DWORD length)
{
    auto push = engine().channel<PushStream>(handle);
    if (!push) {
        setLastError(BASS_ERROR_HANDLE);
        return DWORD(-1);
    }
    // A null buffer is accepted with length 0, where there is nothing to read; the answer is then
    // still the count that put gives.
    if (length && !buffer) {
        setLastError(BASS_ERROR_ILLPARAM);
        return DWORD(-1);
    }
    const int64_t queued = push->put(buffer, length);
    if (queued < 0) {
        setLastError(BASS_ERROR_MEM);
        return DWORD(-1);
    }
    // Capped one below 0xffffffff, the error value, so a very long queue cannot be taken for a
    // failure.
    return DWORD(std::min<int64_t>(queued, 0xfffffffe));
}

BOOL BASS_StreamFree(HSTREAM handle)
{
    return engine().freeChannel(handle);
}

QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode)
{
    auto file = engine().channel<FileStream>(handle);
    if (!file) {
        setLastError(BASS_ERROR_HANDLE);
        return QWORD(-1);
    }
    // Only the file's end can be asked for, and a negative size means that it is not known.
    if (mode != BASS_FILEPOS_END || file->fileSize() < 0) {
        setLastError(BASS_ERROR_NOTAVAIL);
        return QWORD(-1);
    }
    return QWORD(file->fileSize());
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    auto c = engine().channel(handle);
    if (!c)
        return fail(BASS_ERROR_HANDLE);
    // Recording channels keep their own running state, so they are dealt with before the decode
    // and output device tests, which do not concern them.
    if (auto* rec = dynamic_cast<RecordChannel*>(c.get()))
        return rec->play(restart) ? TRUE : fail(BASS_ERROR_START);
    if (c->isDecode())
        return fail(BASS_ERROR_DECODE);
    Device* d = engine().output(c->device());
    if (!d || !d->isOpen())
        return fail(BASS_ERROR_INIT);
    // The result is not looked at: the channel is started whether or not it could go back to the
    // beginning.
    if (restart)
        c->seekFrames(0);
    std::lock_guard lock(engine().control);
    // Clearing `paused` is also how a paused channel resumes. Both flags are set before the device
    // gets the channel, so its first block already finds it playing.
    c->paused.store(false);
    c->playing.store(true);
    d->play(c.get());
    return TRUE;
}

BOOL BASS_ChannelPause(DWORD handle)
{
    auto c = engine().channel(handle);
    if (!c)
        return fail(BASS_ERROR_HANDLE);
    if (auto* rec = dynamic_cast<RecordChannel*>(c.get()))
        return rec->pause() ? TRUE : fail(BASS_ERROR_NOPLAY);
    if (c->isDecode())
        return fail(BASS_ERROR_DECODE);
    if (!c->playing.load())
        return fail(BASS_ERROR_NOPLAY);
    // `playing` stays true, and BASS_ChannelIsActive reads the pair as paused. Pausing a paused
    // channel succeeds and changes nothing.
    c->paused.store(true);
    return TRUE;
}

BOOL BASS_ChannelStop(DWORD handle)
{
    auto c = engine().channel(handle);
    if (!c)
        return fail(BASS_ERROR_HANDLE);
    if (auto* rec = dynamic_cast<RecordChannel*>(c.get())) {
        rec->stopRecording();
        return TRUE;
    }
    if (c->isDecode())
        return fail(BASS_ERROR_DECODE);
    Device* d = engine().output(c->device());
    {
        std::lock_guard lock(engine().control);
        c->playing.store(false);
        if (d)
            d->stop(c.get());
    }
    // Done after the control mutex is released, so waiting for the device does not hold up other
    // control calls.
    if (d)
        d->waitBlock();
    return TRUE;
}

DWORD BASS_ChannelIsActive(DWORD handle)
{
    auto c = engine().channel(handle);
    if (!c) {
        setLastError(BASS_ERROR_HANDLE);
        // An unknown handle looks like a stopped channel; only the last error tells them apart.
        return BASS_ACTIVE_STOPPED;
    }
    if (auto* rec = dynamic_cast<RecordChannel*>(c.get()))
        return rec->state();
    // A decoding channel is refused by BASS_ChannelPlay, so its `playing` flag says nothing. It
    // counts as playing until its source has ended.
    if (c->isDecode())
        return c->ended() ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PLAYING;
    if (!c->playing.load())
        return BASS_ACTIVE_STOPPED;
    return c->paused.load() ? BASS_ACTIVE_PAUSED : BASS_ACTIVE_PLAYING;
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length)
{
    auto c = engine().channel(handle);
    if (!c || c->type() == ChannelType::Record) {
        setLastError(BASS_ERROR_HANDLE);
        return DWORD(-1);
    }
    // Data can be pulled only from decoding channels; one that plays on a device is read by that
    // device.
    if (!c->isDecode()) {
        setLastError(BASS_ERROR_NOTAVAIL);
        return DWORD(-1);
    }
    if (!buffer) {
        setLastError(BASS_ERROR_ILLPARAM);
        return DWORD(-1);
    }
    return c->getData(buffer, length);
}

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info)
{
    auto c = engine().channel(handle);
    if (!c)
        return fail(BASS_ERROR_HANDLE);
    if (!info)
        return fail(BASS_ERROR_ILLPARAM);
    *info = BASS_CHANNELINFO{};
    info->freq = DWORD(c->freq());
    info->chans = DWORD(c->chans());
    info->flags = c->flags() | (c->nonstop() ? 0x20000u : 0u);
    info->origres = c->isFloat() ? 32 : 16;
    return TRUE;
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    auto c = engine().channel(handle);
    if (!c) {
        setLastError(BASS_ERROR_HANDLE);
        return QWORD(-1);
    }
    const int64_t frames = c->lengthFrames();
    // A negative frame count means the length is not known, as distinct from 0, an empty channel.
    if (mode != BASS_POS_BYTE || frames < 0) {
        setLastError(BASS_ERROR_NOTAVAIL);
        return QWORD(-1);
    }
    return QWORD(frames) * QWORD(c->bytesPerFrame());
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    auto c = engine().channel(handle);
    if (!c) {
        setLastError(BASS_ERROR_HANDLE);
        return QWORD(-1);
    }
    if (mode != BASS_POS_BYTE) {
        setLastError(BASS_ERROR_NOTAVAIL);
        return QWORD(-1);
    }
    // Positions are kept in frames and turned into bytes only at this interface: with 16-bit
    // stereo, 4 bytes a frame, frame 44100 is byte 176400.
    return QWORD(c->position.load()) * QWORD(c->bytesPerFrame());
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode)
{
    auto c = engine().channel(handle);
    if (!c)
        return fail(BASS_ERROR_HANDLE);
    if (mode != BASS_POS_BYTE)
        return fail(BASS_ERROR_NOTAVAIL);
    // Rounds down to a whole frame: with 8-byte frames, byte 20 becomes frame 2.
    const int64_t frame = int64_t(pos / QWORD(c->bytesPerFrame()));
    const int64_t length = c->lengthFrames();
    // The very end is a valid position. With an unknown length this test is skipped and seekFrames
    // decides alone.
    if (length >= 0 && frame > length)
        return fail(BASS_ERROR_POSITION);
    if (!c->seekFrames(frame))
        return fail(BASS_ERROR_POSITION);
    return TRUE;
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos)
{
    auto c = engine().channel(handle);
    if (!c) {
        setLastError(BASS_ERROR_HANDLE);
        return -1.0;
    }
    // Divided as double, so parts of a second survive: 88200 bytes of 16-bit stereo at 44100 Hz
    // are 88200 / 176400 = 0.5 s.
    return double(pos) / (double(c->freq()) * c->bytesPerFrame());
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos)
{
    auto c = engine().channel(handle);
    if (!c) {
        setLastError(BASS_ERROR_HANDLE);
        return QWORD(-1);
    }
    // The negated test refuses NaN along with negative times; turning either into an unsigned
    // count would be undefined.
    if (!(pos >= 0.0)) {
        setLastError(BASS_ERROR_ILLPARAM);
        return QWORD(-1);
    }
    // Whole frames; the small bias keeps 0.1 s from landing one frame short.
    const QWORD frames = QWORD(std::floor(pos * c->freq() + 1e-6));
    // A multiple of the frame size in every case: 0.1 s of 16-bit stereo at 44100 Hz is 4410
    // frames, or 17640 bytes.
    return frames * QWORD(c->bytesPerFrame());
}

BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value)
{
    auto c = engine().channel(handle);
    if (!c)
        return fail(BASS_ERROR_HANDLE);
    if (!value)
        return fail(BASS_ERROR_ILLPARAM);
    switch (attrib) {
    case BASS_ATTRIB_FREQ:
        *value = float(c->freq());
        return TRUE;
    case BASS_ATTRIB_VOL:
        *value = c->volume.load();
        return TRUE;
    case BASS_ATTRIB_NOBUFFER:
        *value = c->noBuffer.load() ? 1.0f : 0.0f;
        return TRUE;
    case BASS_ATTRIB_CPU:
        *value = c->cpu.load();
        return TRUE;
    case BASS_ATTRIB_VOLDSP: {
        // The node is made by BASS_ChannelSetAttribute under this same mutex, so the pointer is
        // read under it too. Without a node the gain is 1, as nothing alters the signal.
        std::lock_guard lock(engine().control);
        *value = c->volDsp ? c->volDsp->target.load() : 1.0f;
        return TRUE;
    }
    case BASS_ATTRIB_VOLDSP_PRIORITY: {
        std::lock_guard lock(engine().control);
        *value = float(c->volDspPriority);
        return TRUE;
    }
    default:
        return fail(BASS_ERROR_ILLTYPE);
    }
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value)
{
    Engine& e = engine();
    auto c = e.channel(handle);
    if (!c)
        return fail(BASS_ERROR_HANDLE);
    // The std::max calls below would let NaN and infinity through, and from there they would reach
    // the audio.
    if (!std::isfinite(value))
        return fail(BASS_ERROR_ILLPARAM);
    switch (attrib) {
    case BASS_ATTRIB_VOL:
        // Negative volumes become 0, but there is no upper limit: values above 1 amplify.
        c->volume.store(std::max(value, 0.0f));
        return TRUE;
    case BASS_ATTRIB_NOBUFFER:
        c->noBuffer.store(value != 0.0f);
        return TRUE;
    case BASS_ATTRIB_VOLDSP: {
        std::lock_guard lock(e.control);
        // The volume node is made at the first use and kept; later calls only move its target and
        // leave the chain alone.
        if (!c->volDsp) {
            auto* node = new VolDspNode(c.get(), c->volDspPriority);
            if (!e.add(node))
                return FALSE;
            c->volDsp = node;
            // Set before the node is inserted, so the first block that runs through it already
            // aims at the requested gain.
            node->target.store(std::max(value, 0.0f));
            e.insertNode(c.get(), node);
        } else {
            c->volDsp->target.store(std::max(value, 0.0f));
        }
        return TRUE;
    }
    case BASS_ATTRIB_VOLDSP_PRIORITY: {
        std::lock_guard lock(e.control);
        // Kept on the channel even when there is no volume node yet, so one made later starts with
        // this priority.
        c->volDspPriority = int(value);
        if (c->volDsp) {
            c->volDsp->setPriority(int(value));
            // A chain already published may be in use by a rendering thread, so it is not altered
            // in place: a new copy is published after the node has its new priority.
            c->publishChain(new DspChain(*c->chain()));
        }
        return TRUE;
    }
    // These two can be read but not set, which is a different error from an attribute that is not
    // known at all.
    case BASS_ATTRIB_FREQ:
    case BASS_ATTRIB_CPU:
        return fail(BASS_ERROR_NOTAVAIL);
    default:
        return fail(BASS_ERROR_ILLTYPE);
    }
}

HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority)
{
    if (!proc)
        return fail(BASS_ERROR_ILLPARAM);
    return attachNode(handle, [&](Channel* c) { return new UserDsp(c, priority, proc, user); });
}

BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp)
{
    return detachNode(handle, dsp, Kind::Dsp);
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD, SYNCPROC* proc, void* user)
{
    Engine& e = engine();
    auto c = e.channel(handle);
    if (!c)
        return fail(BASS_ERROR_HANDLE);
    if (type != BASS_SYNC_STALL)
        return fail(BASS_ERROR_ILLTYPE);
    std::lock_guard lock(e.control);
    // The unique_ptr owns the object until the channel takes it over below, so a failed insert
    // frees it on return.
    auto object = std::make_unique<SyncObject>();
    const DWORD h = e.handles.insert(object.get());
    if (!h)
        return fail(BASS_ERROR_MEM);
    // The published list may be read while a block renders, so the entry is added to a copy that
    // then takes its place. The entry carries the handle by which BASS_ChannelRemoveSync finds it.
    auto* list = new SyncList(*c->syncList());
    list->syncs.push_back(SyncEntry{h, type, proc, user});
    c->publishSyncs(list);
    c->syncObjects.push_back(std::move(object));
    return h;
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync)
{
    Engine& e = engine();
    auto c = e.channel(handle);
    if (!c)
        return fail(BASS_ERROR_HANDLE);
    {
        std::lock_guard lock(e.control);
        auto* list = new SyncList(*c->syncList());
        const size_t before = list->syncs.size();
        std::erase_if(list->syncs, [sync](const SyncEntry& s) { return s.handle == sync; });
        // The size test comes first, so a sync that belongs to another channel is not killed. On
        // failure the copy was never published and is still ours to delete.
        if (list->syncs.size() == before || !e.handles.kill(sync)) {
            delete list;
            return fail(BASS_ERROR_HANDLE);
        }
        c->publishSyncs(list);
    }
    // Both waits come after the mutex is released. The first is for a block that may still use the
    // old list, the second for holders of the handle; only then is the sync let go.
    c->waitBlock();
    e.handles.waitAndRelease(sync);
    return TRUE;
}

BOOL BASS_ChannelLock(DWORD handle, BOOL lock)
{
    auto c = engine().channel(handle);
    if (!c)
        return fail(BASS_ERROR_HANDLE);
    // The mutex stays locked after the return, which holds the channel's rendering until the
    // matching call with `lock` false. The calls must come in pairs on one thread.
    if (lock)
        c->renderMutex().lock();
    else
        c->renderMutex().unlock();
    return TRUE;
}

HFX BASS_ChannelSetFX(DWORD handle, DWORD type, int priority)
{
    if (type != BASS_FX_BFX_BQF && type != BASS_FX_BFX_PEAKEQ)
        return fail(BASS_ERROR_ILLTYPE);
    return attachNode(handle, [&](Channel* c) { return new FxNode(c, type, priority); });
}

BOOL BASS_ChannelRemoveFX(DWORD handle, HFX fx)
{
    return detachNode(handle, fx, Kind::Fx);
}

BOOL BASS_FXSetParameters(HFX handle, const void* params)
{
    return withFx(handle, [&](FxNode* fx) { return fx->setParameters(params); });
}

BOOL BASS_FXGetParameters(HFX handle, void* params)
{
    // Null params make the lambda answer false, which withFx turns into BASS_ERROR_ILLPARAM.
    return withFx(handle, [&](FxNode* fx) { return params && fx->getParameters(params); });
}

BOOL BASS_FXSetPriority(DWORD handle, int priority)
{
    // Goes through withNode and not withFx, so user DSPs can be moved as well as built-in effects.
    // The priority is set before the chain is copied, so the copy is made from nodes that already
    // have it.
    return withNode(handle, [priority](DspNode* node) {
        node->setPriority(priority);
        node->owner()->publishChain(new DspChain(*node->owner()->chain()));
    });
}

BOOL BASS_FXSetBypass(DWORD handle, BOOL bypass)
{
    return withNode(handle, [bypass](DspNode* node) {
        // An unchanged state publishes no new chain, and the call still counts as a success.
        if (node->bypassed() == bool(bypass))
            return;
        node->setBypassed(bypass);
        node->owner()->publishChain(new DspChain(*node->owner()->chain()));
    });
}

BOOL BASS_NullSetManual(DWORD device, BOOL manual)
{
    Device* d = engine().output(int(device));
    if (!d || d->backend() != Device::Backend::Null)
        return fail(BASS_ERROR_DEVICE);
    return d->setManual(manual) ? TRUE : fail(BASS_ERROR_INIT);
}

BOOL BASS_NullRender(DWORD device, DWORD frames, float* out)
{
    Device* d = engine().output(int(device));
    if (!d || !d->isOpen())
        return fail(BASS_ERROR_DEVICE);
    return d->renderManual(int(frames), out) ? TRUE : fail(BASS_ERROR_NOTAVAIL);
}

BOOL BASS_NullSetClockRate(DWORD device, double framesPerSecond)
{
    Device* d = engine().output(int(device));
    if (!d || d->backend() != Device::Backend::Null)
        return fail(BASS_ERROR_DEVICE);
    d->setClockRate(framesPerSecond);
    return TRUE;
}

BOOL BASS_NullSetTap(DWORD device, NULLTAPPROC* proc, void* user)
{
    Device* d = engine().output(int(device));
    if (!d)
        return fail(BASS_ERROR_DEVICE);
    // Unlike the other BASS_Null functions, this works on an output of any backend, open or not.
    d->setTap(proc, user);
    return TRUE;
}

BOOL BASS_SetThreadStartHook(THREADSTARTPROC* proc, void* user)
{
    setThreadStartHook(proc, user);
    return TRUE;
}

DWORD BASS_GetDeviceOpenCount(DWORD device)
{
    const Device* d = engine().output(int(device));
    if (!d) {
        setLastError(BASS_ERROR_DEVICE);
        return 0;
    }
    // BASS_Init adds one for each successful open. A device that was never opened gives 0 like an
    // unknown one, but without the error.
    return d->opens.load();
}

DWORD BASS_GetDeviceNominalRate(DWORD device)
{
    const Device* d = engine().output(int(device));
    if (!d) {
        setLastError(BASS_ERROR_DEVICE);
        return 0;
    }
    // A rate recorded by setNominalRate comes first, then PortAudio's default for the device, and
    // 44100 when neither is known.
    if (const int rate = d->nominalRate.load(); rate > 0)
        return DWORD(rate);
    if (d->backend() == Device::Backend::PortAudio)
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(d->paIndex()); info && info->defaultSampleRate > 0)
            return DWORD(info->defaultSampleRate);
    return 44100;
}

BOOL BASS_SetDeviceNominalRate(DWORD device, DWORD rate)
{
    Device* d = engine().output(int(device));
    if (!d)
        return fail(BASS_ERROR_DEVICE);
    // Only the Null outputs other than device 0 can have their rate changed from here; the change
    // reaches the notify procedure as one on BASS_Init does.
    if (d->backend() != Device::Backend::Null || d->index() == 0)
        return fail(BASS_ERROR_NOTAVAIL);
    if (rate != 44100 && rate != 48000 && rate != 88200 && rate != 96000)
        return fail(BASS_ERROR_FORMAT);
    setNominalRate(*d, int(rate));
    return TRUE;
}

BOOL BASS_SetRateChangeNotify(RATECHANGEPROC* proc, void* user)
{
    // The user value is stored before the procedure, and setNominalRate loads them the other way
    // round, so a thread that sees the new procedure does not call it with the user value from
    // before.
    g_rateNotifyUser.store(user);
    g_rateNotify.store(proc);
    return TRUE;
}

QWORD BASS_GetReentryCount(void)
{
    return QWORD(renderReentries());
}

DWORD BASS_NullGetPeriod(DWORD device)
{
    Device* d = engine().output(int(device));
    if (!d || !d->isOpen()) {
        setLastError(BASS_ERROR_DEVICE);
        return 0;
    }
    return DWORD(d->period());
}

}  // extern "C"

namespace {

// In ascending order, which the answer of portAudioRates keeps, since it probes from the first to
// the last.
constexpr DWORD kProbeRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

bool isJackDriver(const std::string& driver)
{
    // Searching backwards from position 0 can match only there, which makes this a test for the
    // prefix.
    return driver.rfind("jack:", 0) == 0;
}

// The "hw:N" card of an ALSA device name ("HDA Intel PCH: ALC3246 Analog (hw:0,0)").
int alsaCard(const std::string& name)
{
    const size_t at = name.find("hw:");
    if (at == std::string::npos)
        return -1;
    // The character after "hw:" must be a digit, so "hw:PCH" gives -1. A name that ends in "hw:"
    // reads the closing null and gives -1 as well.
    const char* digits = name.c_str() + at + 3;
    if (*digits < '0' || *digits > '9')
        return -1;
    // Stops at the first character that is no digit: "hw:1,3" gives card 1 and the device number
    // is ignored.
    return std::atoi(digits);
}

DWORD portAudioRates(int paIndex, bool input, int channels, bool jack, DWORD* rates, DWORD max)
{
    DWORD count = 0;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(paIndex);
    if (!info)
        return 0;
    // A JACK server runs all its clients at one rate, so there is nothing to probe: the default
    // rate is the whole answer.
    if (jack) {
        if (max > 0)
            rates[count++] = DWORD(info->defaultSampleRate);
        return count;
    }
    PaStreamParameters p {};
    p.device = paIndex;
    // Asks for one or two channels: a device with 32 is probed with 2, and one that reports 0 with
    // 1, since PortAudio takes no stream of 0 channels.
    p.channelCount = std::max(1, std::min(channels, 2));
    p.sampleFormat = paFloat32;
    p.suggestedLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    for (DWORD rate : kProbeRates) {
        if (count >= max)
            break;
        // One direction is probed at a time; PortAudio takes null for the side that is not used.
        if (Pa_IsFormatSupported(input ? &p : nullptr, input ? nullptr : &p, double(rate)) == paFormatIsSupported)
            rates[count++] = rate;
    }
    return count;
}

DWORD withOpenRate(DWORD* rates, DWORD count, DWORD max, int openRate)
{
    // The running rate is added only if it is known, not yet listed and there is room. With 44100
    // and 48000 listed and the device open at 32000, the sort gives 32000, 44100, 48000; a full
    // array is left as it is.
    if (openRate <= 0 || std::find(rates, rates + count, DWORD(openRate)) != rates + count || count >= max)
        return count;
    rates[count++] = DWORD(openRate);
    std::sort(rates, rates + count);
    return count;
}

}  // namespace

extern "C" {

DWORD BASS_GetDeviceRates(DWORD device, BOOL input, DWORD* rates, DWORD max)
{
    // A null array gives 0, so the call cannot be used to ask how much room is needed; the result
    // is the number of entries written, at most `max`.
    if (!rates)
        return 0;
    if (input) {
        const InputDevice* d = engine().input(int(device));
        if (!d)
            return 0;
        if (d->backend() == InputDevice::Backend::Null) {
            DWORD count = 0;
            for (DWORD rate : {44100u, 48000u, 88200u, 96000u})
                if (count < max)
                    rates[count++] = rate;
            return count;
        }
        return portAudioRates(d->paIndex(), true, d->channels(), isJackDriver(d->driver()), rates, max);
    }
    const Device* d = engine().output(int(device));
    if (!d)
        return 0;
    DWORD count = 0;
    if (d->backend() == Device::Backend::Null) {
        for (DWORD rate : {44100u, 48000u, 88200u, 96000u})
            if (count < max)
                rates[count++] = rate;
    } else {
        count = portAudioRates(d->paIndex(), false, d->channels(), isJackDriver(d->driver()), rates, max);
    }
    // A device in use may refuse the probe for the very rate it runs at, so that rate is added
    // afterwards. A closed device passes 0, which adds nothing.
    return withOpenRate(rates, count, max, d->isOpen() ? d->freq() : 0);
}

// Gives inputs and outputs numbers that can be compared, so that a caller can tell whether two
// devices share a card. -1 means unknown and is also the answer for output 0.
int BASS_GetDeviceCard(DWORD device, BOOL input)
{
    std::string name;
    std::string driver;
    bool null = false;
    int index = -1;
    if (input) {
        const InputDevice* d = engine().input(int(device));
        if (!d)
            return -1;
        name = d->name();
        driver = d->driver();
        null = d->backend() == InputDevice::Backend::Null;
        index = d->index() + 1; // Null input N sits on the card of Null output N
    } else {
        const Device* d = engine().output(int(device));
        if (!d || int(device) == 0)
            return -1;
        name = d->name();
        driver = d->driver();
        null = d->backend() == Device::Backend::Null;
        index = d->index();
    }
    // Null devices have no card in their names, so their numbers serve: Null input 0 and Null
    // output 1 both give 1.
    if (null)
        return index;
    // JACK devices all count as card 0, and their names are not searched for "hw:".
    if (isJackDriver(driver))
        return 0;
    return alsaCard(name);
}

}  // extern "C"
