#include "platform/bass/Engine.h"

#include "platform/bass/Device.h"
#include "platform/bass/DspNodes.h"
#include "platform/bass/EncoderTap.h"
#include "platform/bass/MixerStream.h"
#include "platform/bass/RecordChannel.h"
#include "platform/bass/SplitStream.h"
#include "platform/system/SoundLibraryMessages.h"

#include <portaudio.h>

#include <QLoggingCategory>
#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace quvara::bass {

namespace {

thread_local int t_error = BASS_OK;
thread_local int t_device = -1;
thread_local int t_recordDevice = -1;

struct NullAudioSettings
{
    bool enabled = false;
    int outputs = 0;
    int inputs = 0;
    bool tone = true;
    // Channel counts of outputs 1, 2, ... and of inputs 1, 2, ...; the last one given
    // holds for the devices after it.
    std::vector<int> outputChannels {2};
    std::vector<int> inputChannels {2};
};

std::vector<int> parseChannelCounts(const std::string& text)
{
    std::vector<int> counts;
    size_t at = 0;
    while (at <= text.size() && counts.size() < 16) {
        const size_t slash = std::min(text.find('/', at), text.size());
        counts.push_back(std::clamp(std::atoi(text.c_str() + at), 1, 32));
        at = slash + 1;
    }
    return counts;
}

int channelsOf(const std::vector<int>& counts, int index)
{
    return counts[std::min(size_t(index), counts.size() - 1)];
}

// QUVARA_NULL_AUDIO=outputs:2,inputs:1[,silent][,channels:4/2][,inputchannels:1] lists
// virtual null devices in place of the sound cards, for headless machines.
NullAudioSettings nullAudioSettings()
{
    NullAudioSettings s;
    const char* env = std::getenv("QUVARA_NULL_AUDIO");
    if (!env || !*env)
        return s;
    s.enabled = true;
    std::string text(env);
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const size_t colon = item.find(':');
        const std::string key = item.substr(0, colon);
        const int value = colon == std::string::npos ? 0 : std::atoi(item.c_str() + colon + 1);
        if (key == "outputs")
            s.outputs = std::clamp(value, 0, 16);
        else if (key == "inputs")
            s.inputs = std::clamp(value, 0, 16);
        else if (key == "silent")
            s.tone = false;
        else if (key == "channels" && colon != std::string::npos)
            s.outputChannels = parseChannelCounts(item.substr(colon + 1));
        else if (key == "inputchannels" && colon != std::string::npos)
            s.inputChannels = parseChannelCounts(item.substr(colon + 1));
        at = comma + 1;
    }
    return s;
}

bool isPluginDevice(const std::string& name)
{
    for (const char* plug : {"default", "sysdefault", "pulse", "pipewire", "jack", "dmix", "dsnoop"})
        if (name == plug || name.rfind(std::string(plug) + ":", 0) == 0)
            return true;
    return false;
}

}  // namespace

void setLastError(int code)
{
    t_error = code;
}

int lastError()
{
    return t_error;
}

Engine& Engine::instance()
{
    static Engine engine;
    return engine;
}

Engine::Engine() = default;

Engine::~Engine()
{
    std::vector<RecordChannel*> running;
    {
        std::lock_guard lock(control);
        handles.forEachLive([&](Object* o) {
            if (o->kind() == Kind::Record)
                running.push_back(static_cast<RecordChannel*>(o));
        });
    }
    for (RecordChannel* r : running)
        r->stopRecording();
}

void Engine::enumerate()
{
    std::call_once(m_enumerated, [this] {
        m_outputs.push_back(std::make_unique<Device>(0, "No sound", "", Device::Backend::Null, -1, 2));
        const NullAudioSettings nulls = nullAudioSettings();
        if (nulls.enabled) {
            for (int i = 1; i <= nulls.outputs; ++i)
                m_outputs.push_back(std::make_unique<Device>(i, "Null output " + std::to_string(i),
                                                             "null:output" + std::to_string(i),
                                                             Device::Backend::Null, -1,
                                                             channelsOf(nulls.outputChannels, i - 1)));
            if (m_outputs.size() > 1)
                m_outputs[1]->isDefault = true;
            for (int i = 0; i < nulls.inputs; ++i)
                m_inputs.push_back(std::make_unique<InputDevice>(i, "Null input " + std::to_string(i + 1),
                                                                 "null:input" + std::to_string(i + 1),
                                                                 InputDevice::Backend::Null, -1,
                                                                 channelsOf(nulls.inputChannels, i), nulls.tone));
            if (!m_inputs.empty())
                m_inputs[0]->isDefault = true;
            return;
        }
        quvara::platform::quietSoundLibraries();
        if (Pa_Initialize() != paNoError)
            return;
        const char* hostEnv = std::getenv("QUVARA_AUDIO_HOSTAPI");
        const bool jack = hostEnv && std::strcmp(hostEnv, "jack") == 0;
        const PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(jack ? paJACK : paALSA);
        if (api < 0)
            return;
        const PaHostApiInfo* apiInfo = Pa_GetHostApiInfo(api);
        const std::string prefix = jack ? "jack:" : "alsa:";
        for (int i = 0; i < apiInfo->deviceCount; ++i) {
            const PaDeviceIndex dev = Pa_HostApiDeviceIndexToDeviceIndex(api, i);
            const PaDeviceInfo* info = Pa_GetDeviceInfo(dev);
            if (!info)
                continue;
            const std::string name = info->name;
            if (info->maxOutputChannels > 0) {
                const int chans = isPluginDevice(name) ? 2 : std::min(info->maxOutputChannels, 32);
                auto d = std::make_unique<Device>(int(m_outputs.size()), name, prefix + name,
                                                  Device::Backend::PortAudio, dev, chans);
                d->isDefault = dev == apiInfo->defaultOutputDevice;
                m_outputs.push_back(std::move(d));
            }
            if (info->maxInputChannels > 0) {
                const int chans = isPluginDevice(name) ? 2 : std::min(info->maxInputChannels, 32);
                auto in = std::make_unique<InputDevice>(int(m_inputs.size()), name, prefix + name,
                                                        InputDevice::Backend::PortAudio, dev, chans, false);
                in->isDefault = dev == apiInfo->defaultInputDevice;
                in->defaultRate = int(info->defaultSampleRate);
                m_inputs.push_back(std::move(in));
            }
        }
    });
}

std::vector<std::unique_ptr<Device>>& Engine::outputs()
{
    enumerate();
    return m_outputs;
}

std::vector<std::unique_ptr<InputDevice>>& Engine::inputs()
{
    enumerate();
    return m_inputs;
}

Device* Engine::output(int index)
{
    auto& list = outputs();
    return index >= 0 && index < int(list.size()) ? list[size_t(index)].get() : nullptr;
}

InputDevice* Engine::input(int index)
{
    auto& list = inputs();
    return index >= 0 && index < int(list.size()) ? list[size_t(index)].get() : nullptr;
}

int Engine::currentDevice() const
{
    return t_device >= 0 ? t_device : lastInitDevice.load();
}

void Engine::setCurrentDevice(int device)
{
    t_device = device;
}

int Engine::currentRecordDevice() const
{
    return t_recordDevice >= 0 ? t_recordDevice : lastRecordDevice.load();
}

void Engine::setCurrentRecordDevice(int device)
{
    t_recordDevice = device;
}

DWORD Engine::add(Object* object)
{
    const DWORD h = handles.insert(object);
    if (!h) {
        delete object;
        setLastError(BASS_ERROR_MEM);
    }
    return h;
}

void Engine::insertNode(Channel* channel, DspNode* node)
{
    auto* chain = new DspChain(*channel->chain());
    chain->nodes.push_back(node);
    channel->publishChain(chain);
}

bool Engine::removeNode(DWORD channelHandle, DWORD nodeHandle, Kind kind)
{
    DspNode* node = nullptr;
    Channel* owner = nullptr;
    {
        std::lock_guard lock(control);
        auto* o = static_cast<DspNode*>(handles.acquire(nodeHandle, kind));
        if (!o)
            return fail(BASS_ERROR_HANDLE);
        handles.release(nodeHandle);
        if (channelHandle && o->owner()->handle() != channelHandle)
            return fail(BASS_ERROR_HANDLE);
        // A channel being freed takes its nodes with it; the reference keeps the owner
        // alive until the node is retired into it.
        if (!handles.acquireAny(o->owner()->handle()))
            return fail(BASS_ERROR_HANDLE);
        if (!handles.kill(nodeHandle)) {
            handles.release(o->owner()->handle());
            return fail(BASS_ERROR_HANDLE);
        }
        node = o;
        owner = o->owner();
        node->markRemoved();
        auto* chain = new DspChain(*owner->chain());
        std::erase(chain->nodes, node);
        owner->publishChain(chain);
        if (static_cast<DspNode*>(owner->volDsp) == node)
            owner->volDsp = nullptr;
    }
    // No call of this node after we return; from inside its own callback, no wait.
    if (!renderingOnThisThread(owner))
        while (node->inCall())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    handles.waitAndRelease(nodeHandle);
    std::lock_guard lock(control);
    owner->retire(node);
    handles.release(owner->handle());
    return true;
}

bool Engine::freeChannel(DWORD handle)
{
    Channel* c = nullptr;
    MixerStream* mixer = nullptr;
    Device* device = nullptr;
    std::shared_ptr<SplitGroup> sourceGroup;
    std::vector<DWORD> nodeHandles;
    std::vector<EncoderTap*> encoders;
    {
        std::lock_guard lock(control);
        // Blocks last at most tens of milliseconds; a second later nothing can hold them.
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_graveyard.begin(); it != m_graveyard.end();) {
            Channel* g = it->channel;
            if (now - it->since > std::chrono::seconds(1) && !handles.referenced(g->handle()) &&
                g->renderMutex().try_lock()) {
                g->renderMutex().unlock();
                handles.waitAndRelease(g->handle());
                delete g;
                it = m_graveyard.erase(it);
            } else {
                ++it;
            }
        }
        auto* o = handles.acquireAny(handle);
        if (!o || (o->kind() != Kind::Stream && o->kind() != Kind::Record)) {
            if (o)
                handles.release(handle);
            return fail(BASS_ERROR_HANDLE);
        }
        handles.release(handle);
        if (!handles.kill(handle))
            return fail(BASS_ERROR_HANDLE);
        c = static_cast<Channel*>(o);
        mixer = c->mixer.load();
        // A reference keeps the mixer alive while we wait for its block below.
        if (mixer && handles.acquireAny(mixer->handle()))
            mixer->unlink(c);
        else
            mixer = nullptr;
        if (auto* asMixer = dynamic_cast<MixerStream*>(c))
            for (MixerSource* s : asMixer->sources())
                s->source->mixer.store(nullptr);
        if (auto* split = dynamic_cast<SplitStream*>(c))
            std::erase(split->group()->splits, split);
        sourceGroup = c->splitGroup;
        if (Device* d = output(c->device()); d && d->isPlaying(c)) {
            d->stop(c);
            device = d;
        }
        for (DspNode* n : c->chain()->nodes) {
            if (n->kind() == Kind::Encoder)
                encoders.push_back(static_cast<EncoderTap*>(n));
            if (handles.kill(n->handle()))
                nodeHandles.push_back(n->handle());
            n->markRemoved();
        }
        for (const SyncEntry& s : c->syncList()->syncs)
            if (handles.kill(s.handle))
                nodeHandles.push_back(s.handle);
    }
    // Freeing a channel finalises its encoders' files.
    for (EncoderTap* tap : encoders)
        tap->finish();
    // Freed from a callback of this channel or of its mixer: the block in progress may
    // still read it, so it is deleted later instead of now.
    const bool inside = renderingOnThisThread(c) || (mixer && renderingOnThisThread(mixer));
    if (mixer) {
        mixer->waitBlock();
        handles.release(mixer->handle());
    }
    if (device)
        device->waitBlock();
    if (sourceGroup) {
        if (!inside)
            sourceGroup->mutex.lock();
        sourceGroup->source = nullptr;
        if (!inside)
            sourceGroup->mutex.unlock();
    }
    if (auto* rec = dynamic_cast<RecordChannel*>(c))
        rec->stopRecording();
    for (DWORD h : nodeHandles)
        handles.waitAndRelease(h);
    if (inside) {
        std::lock_guard lock(control);
        m_graveyard.push_back({c, std::chrono::steady_clock::now()});
        return true;
    }
    handles.waitAndRelease(handle);
    c->renderMutex().lock();
    c->renderMutex().unlock();
    delete c;
    return true;
}

void Engine::freeDevice(int device)
{
    std::vector<DWORD> owned;
    {
        std::lock_guard lock(control);
        handles.forEachLive([&](Object* o) {
            if (o->kind() == Kind::Stream || o->kind() == Kind::Record) {
                auto* c = static_cast<Channel*>(o);
                if (c->device() == device && c->type() != ChannelType::Record)
                    owned.push_back(c->handle());
            }
        });
    }
    for (DWORD h : owned)
        freeChannel(h);
    // Not under the control mutex: the clock thread's callbacks may be waiting for it.
    if (Device* d = output(device))
        d->close();
}

}  // namespace quvara::bass
