#include "platform/bass/Device.h"

#include "platform/bass/Engine.h"

#include <portaudio.h>
#include <pthread.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace quvara::bass {

namespace {
std::atomic<THREADSTARTPROC*> g_threadHook{nullptr};

// audio thread (the sound server's callback)
int outputCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user)
{
    static thread_local bool prepared = false;
    if (!prepared) {
        prepareAudioThread();
        prepared = true;
    }
    static_cast<Device*>(user)->renderPeriod(static_cast<float*>(output), int(frames));
    return paContinue;
}

std::atomic<void*> g_threadHookUser{nullptr};
}  // namespace

void setThreadStartHook(THREADSTARTPROC* proc, void* user)
{
    g_threadHookUser.store(user);
    g_threadHook.store(proc);
}

void prepareAudioThread()
{
    if (THREADSTARTPROC* hook = g_threadHook.load())
        hook(g_threadHookUser.load());
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero
    sched_param param{};
    param.sched_priority = std::max(1, sched_get_priority_max(SCHED_FIFO) / 2);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // refused without rights: fine
    markAudioThread();
}

Device::Device(int index, std::string name, std::string driver, Backend backend, int paIndex, int channels)
    : m_index(index),
      m_name(std::move(name)),
      m_driver(std::move(driver)),
      m_backend(backend),
      m_paIndex(paIndex),
      m_maxChannels(channels),
      m_playing(new PlayList)
{
}

Device::~Device()
{
    close();
    for (PlayEntry* e : m_playing.load()->items)
        delete e;
    delete m_playing.load();
    for (auto& r : m_retired)
        delete r.second;
}

DWORD Device::infoFlags() const
{
    return (enabled ? BASS_DEVICE_ENABLED : 0) | (isDefault ? BASS_DEVICE_DEFAULT : 0) |
           (m_open ? BASS_DEVICE_INIT : 0);
}

bool Device::open(int freq, DWORD flags, int periodFrames)
{
    m_freq = freq > 0 ? freq : 44100;
    m_channels = m_maxChannels;
    m_period = periodFrames > 0 ? std::min(periodFrames, 4096) : std::max(64, m_freq / 200);
    m_clockOut.assign(size_t(m_period) * m_channels, 0.0f);
    m_latencyMs = 0;
    if (m_backend == Backend::PortAudio) {
        PaStreamParameters out{};
        out.device = m_paIndex;
        out.channelCount = m_channels;
        out.sampleFormat = paFloat32;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(m_paIndex);
        if (!info)
            return false;
        out.suggestedLatency = info->defaultLowOutputLatency;
        PaStream* stream = nullptr;
        auto openAt = [&](int rate) {
            return Pa_OpenStream(&stream, nullptr, &out, rate, unsigned(m_period), paNoFlag, &outputCallback, this) ==
                   paNoError;
        };
        // A server with a fixed rate (JACK) refuses others: open at its rate, which
        // BASS_GetInfo then reports, so the program makes its streams at that rate.
        if (!openAt(m_freq)) {
            const int fixed = int(info->defaultSampleRate);
            if (fixed <= 0 || fixed == m_freq || !openAt(fixed))
                return false;
            m_freq = fixed;
        }
        if (Pa_StartStream(stream) != paNoError) {
            Pa_CloseStream(stream);
            return false;
        }
        m_stream = stream;
        if (const PaStreamInfo* si = Pa_GetStreamInfo(stream))
            m_latencyMs = int(std::lround(si->outputLatency * 1000.0));
    } else {
        m_capture = NullCapture::open(NullCapture::pathFor(m_index), m_freq, m_channels);
        m_captureLive.store(m_capture.get(), std::memory_order_release);
        m_manual.store(false);
        startClock();
    }
    m_open = true;
    return true;
}

void Device::close()
{
    if (!m_open)
        return;
    if (m_stream) {
        Pa_StopStream(m_stream);
        Pa_CloseStream(m_stream);
        m_stream = nullptr;
    }
    stopClock();
    m_captureLive.store(nullptr, std::memory_order_release);
    m_capture.reset();
    PlayList* old = m_playing.exchange(new PlayList);
    for (PlayEntry* e : old->items)
        delete e;
    delete old;
    m_open = false;
}

PlayEntry* Device::findEntry(const Channel* channel) const
{
    for (PlayEntry* e : m_playing.load()->items)
        if (e->channel == channel)
            return e;
    return nullptr;
}

void Device::retire(Retired* item)
{
    m_retired.emplace_back(m_epoch.load(std::memory_order_seq_cst), item);
    const uint64_t now = m_epoch.load();
    std::erase_if(m_retired, [now](auto& r) {
        if ((r.first & 1) && r.first == now)
            return false;
        delete r.second;
        return true;
    });
}

bool Device::play(Channel* channel)
{
    if (findEntry(channel)) {
        wakeClock();  // a paused stream resumes
        return true;
    }
    auto* entry = new PlayEntry;
    entry->channel = channel;
    entry->resampler.configure(channel->freq(), m_freq, channel->chans(), kBlockFrames);
    entry->block.resize(size_t(kBlockFrames) * channel->chans());
    auto* list = new PlayList(*m_playing.load());
    list->items.push_back(entry);
    retire(m_playing.exchange(list, std::memory_order_seq_cst));
    wakeClock();
    return true;
}

bool Device::stop(Channel* channel)
{
    PlayEntry* entry = findEntry(channel);
    if (!entry)
        return false;
    auto* list = new PlayList(*m_playing.load());
    std::erase(list->items, entry);
    retire(m_playing.exchange(list, std::memory_order_seq_cst));
    retire(entry);
    return true;
}

bool Device::isPlaying(const Channel* channel) const
{
    return findEntry(channel) != nullptr;
}

void Device::waitBlock() const
{
    const uint64_t e = m_epoch.load(std::memory_order_seq_cst);
    if (!(e & 1) || onAudioThread())
        return;
    while (m_epoch.load(std::memory_order_seq_cst) == e)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// audio thread
void Device::renderPeriod(float* out, int frames)
{
    m_epoch.fetch_add(1, std::memory_order_seq_cst);
    const int outChans = m_channels;
    std::fill(out, out + size_t(frames) * outChans, 0.0f);
    const float master = volume.load(std::memory_order_relaxed) *
                         float(Engine::instance().config.gvolStream.load(std::memory_order_relaxed)) / 10000.0f;
    PlayList* list = m_playing.load(std::memory_order_seq_cst);
    for (PlayEntry* entry : list->items) {
        Channel* ch = entry->channel;
        if (ch->paused.load(std::memory_order_relaxed))
            continue;
        const float gain = master * ch->volume.load(std::memory_order_relaxed);
        const int inChans = ch->chans();
        for (int done = 0; done < frames;) {
            const int n = std::min(frames - done, kBlockFrames);
            // A short answer leaves silence in the rest of the period.
            const int got = entry->resampler.passthrough()
                                ? ch->render(entry->block.data(), n)
                                : entry->resampler.process(entry->block.data(), n, &Device::pullStream, entry,
                                                           &entry->ended);
            if (inChans == outChans) {
                // Same layout: one flat pass the compiler vectorises.
                float* y = out + size_t(done) * outChans;
                const float* x = entry->block.data();
                for (int k = 0; k < got * outChans; ++k)
                    y[k] += gain * x[k];
                done += n;
                continue;
            }
            for (int i = 0; i < got; ++i) {
                float* y = out + size_t(done + i) * outChans;
                const float* x = entry->block.data() + size_t(i) * inChans;
                if (inChans == 1) {
                    y[0] += gain * x[0];
                    if (outChans > 1)
                        y[1] += gain * x[0];
                } else {
                    for (int c = 0; c < std::min(inChans, outChans); ++c)
                        y[c] += gain * x[c];
                }
            }
            done += n;
        }
    }
    m_epoch.fetch_add(1, std::memory_order_seq_cst);
    if (NULLTAPPROC* tap = m_tap.load(std::memory_order_acquire))
        tap(DWORD(m_index), out, DWORD(frames), m_tapUser.load(std::memory_order_relaxed));
    if (NullCapture* capture = m_captureLive.load(std::memory_order_acquire))
        capture->push(out, frames);
}

// audio thread: input of a play entry's resampler.
int Device::pullStream(void* context, float* dst, int frames)
{
    auto* entry = static_cast<PlayEntry*>(context);
    const int got = entry->channel->render(dst, frames);
    entry->ended = entry->channel->ended();
    return got;
}

void Device::setTap(NULLTAPPROC* proc, void* user)
{
    m_tapUser.store(user);
    m_tap.store(proc);
    wakeClock();
}

void Device::startClock()
{
    m_stopClock.store(false);
    m_clock = std::thread([this] { clockLoop(); });
}

void Device::stopClock()
{
    if (m_clock.joinable()) {
        m_stopClock.store(true);
        wakeClock();
        m_clock.join();
    }
}

// audio thread: the list is read as a block reads it, so removals wait for the look.
bool Device::idle()
{
    if (m_tap.load(std::memory_order_acquire) || m_captureLive.load(std::memory_order_acquire))
        return false;
    m_epoch.fetch_add(1, std::memory_order_seq_cst);
    bool quiet = true;
    for (const PlayEntry* entry : m_playing.load(std::memory_order_seq_cst)->items)
        quiet = quiet && entry->channel->paused.load(std::memory_order_relaxed);
    m_epoch.fetch_add(1, std::memory_order_seq_cst);
    return quiet;
}

void Device::wakeClock()
{
    m_clockWakes.fetch_add(1, std::memory_order_seq_cst);
    m_clockWakes.notify_all();
}

bool Device::setManual(bool manual)
{
    if (m_backend != Backend::Null || !m_open)
        return false;
    if (manual == m_manual.load())
        return true;
    m_manual.store(manual);
    if (manual)
        stopClock();
    else
        startClock();
    return true;
}

bool Device::renderManual(int frames, float* out)
{
    if (!m_manual.load())
        return false;
    std::vector<float> scratch;
    if (!out) {
        scratch.resize(size_t(frames) * m_channels);
        out = scratch.data();
    }
    renderPeriod(out, frames);
    return true;
}

void Device::clockLoop()
{
    // Named, so that what wakes the process can be told from the device's own periods.
    pthread_setname_np(pthread_self(), "null device");
    prepareAudioThread();
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int64_t framesDone = 0;
    auto seconds = [](const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) * 1e-9; };
    while (!m_stopClock.load(std::memory_order_acquire)) {
        // A period of nothing but silence nobody hears: an output with no stream playing
        // sleeps until one plays, instead of waking every period to render zeros. Its
        // periods are counted afresh from the wake-up, as at the first start.
        const uint32_t wakes = m_clockWakes.load(std::memory_order_seq_cst);
        if (idle()) {
            m_clockWakes.wait(wakes, std::memory_order_seq_cst);
            clock_gettime(CLOCK_MONOTONIC, &start);
            framesDone = 0;
            continue;
        }
        renderPeriod(m_clockOut.data(), m_period);
        framesDone += m_period;
        const double rate = m_clockRate.load() > 0.0 ? m_clockRate.load() : double(m_freq);
        double deadline = seconds(start) + double(framesDone) / rate;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (seconds(now) - deadline > 2.0) {
            // Far behind (a debugger, a stopped process): start counting afresh rather
            // than rush through the missed periods. Shorter stalls are caught up.
            start = now;
            framesDone = 0;
            continue;
        }
        timespec at;
        at.tv_sec = time_t(deadline);
        at.tv_nsec = long((deadline - double(at.tv_sec)) * 1e9);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
}

}  // namespace quvara::bass
