#include "platform/bass/RecordChannel.h"

#include "platform/bass/Device.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace quvara::bass {

namespace {
int captureCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* user)
{
    static_cast<RecordChannel*>(user)->captured(static_cast<const float*>(input), frames);
    return paContinue;
}
}  // namespace

InputDevice::InputDevice(int index, std::string name, std::string driver, Backend backend, int paIndex, int channels,
                         bool tone)
    : m_index(index),
      m_name(std::move(name)),
      m_driver(std::move(driver)),
      m_backend(backend),
      m_paIndex(paIndex),
      m_channels(channels),
      m_tone(tone)
{
}

RecordChannel::RecordChannel(InputDevice* input, int freq, int chans, DWORD flags, int periodMs, RECORDPROC* proc,
                             void* user)
    : Channel(ChannelType::Record, freq, chans, (flags & 0xffff) | BASS_SAMPLE_FLOAT, input->index()),
      m_input(input),
      m_periodFrames(std::max(1, freq * std::clamp(periodMs, 5, 1000) / 1000)),
      m_proc(proc),
      m_user(user)
{
    m_block.resize(size_t(m_periodFrames) * chans);
    m_ring.resize(size_t(freq) * chans);  // one second of capture
    m_state.store((flags & BASS_RECORD_PAUSE) ? BASS_ACTIVE_PAUSED : BASS_ACTIVE_PLAYING);
}

RecordChannel::~RecordChannel()
{
    stopRecording();
}

bool RecordChannel::start()
{
    if (m_input->backend() == InputDevice::Backend::PortAudio) {
        PaStreamParameters in{};
        in.device = m_input->paIndex();
        in.channelCount = chans();
        in.sampleFormat = paFloat32;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(in.device);
        if (!info)
            return false;
        in.suggestedLatency = info->defaultLowInputLatency;
        if (Pa_OpenStream(&m_stream, &in, nullptr, freq(), paFramesPerBufferUnspecified, paNoFlag, &captureCallback,
                          this) != paNoError) {
            m_stream = nullptr;
            return false;
        }
        if (Pa_StartStream(m_stream) != paNoError) {
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
            return false;
        }
    }
    m_thread = std::thread([this] { loop(); });
    return true;
}

bool RecordChannel::play(bool restart)
{
    if (m_state.load() == BASS_ACTIVE_STOPPED)
        return false;
    if (restart)
        m_dropPending.store(true);
    m_state.store(BASS_ACTIVE_PLAYING);
    return true;
}

bool RecordChannel::pause()
{
    if (m_state.load() == BASS_ACTIVE_STOPPED)
        return false;
    m_state.store(BASS_ACTIVE_PAUSED);
    return true;
}

void RecordChannel::stopRecording()
{
    m_quit.store(true);
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    else if (m_thread.joinable())
        m_thread.detach();
    if (m_stream) {
        Pa_StopStream(m_stream);
        Pa_CloseStream(m_stream);
        m_stream = nullptr;
    }
    m_state.store(BASS_ACTIVE_STOPPED);
}

DWORD RecordChannel::state() const
{
    return DWORD(m_state.load());
}

// audio thread
void RecordChannel::captured(const float* in, unsigned long frames)
{
    const int ch = chans();
    const int64_t cap = int64_t(m_ring.size()) / ch;
    int64_t w = m_written.load(std::memory_order_relaxed);
    for (unsigned long i = 0; in && i < frames; ++i, ++w)
        std::copy_n(in + i * ch, ch, m_ring.data() + size_t(w % cap) * ch);
    m_written.store(w, std::memory_order_release);
}

void RecordChannel::loop()
{
    prepareAudioThread();
    const int ch = chans();
    const double periodSec = double(m_periodFrames) / double(freq());
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int64_t periods = 0;
    while (!m_quit.load(std::memory_order_acquire)) {
        ++periods;
        const double deadline = double(start.tv_sec) + double(start.tv_nsec) * 1e-9 + double(periods) * periodSec;
        timespec at;
        at.tv_sec = time_t(deadline);
        at.tv_nsec = long((deadline - double(at.tv_sec)) * 1e9);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        if (m_quit.load(std::memory_order_acquire))
            break;
        const bool pa = m_input->backend() == InputDevice::Backend::PortAudio;
        if (m_dropPending.exchange(false))
            m_read.store(m_written.load());
        const int state = m_state.load();
        if (state != BASS_ACTIVE_PLAYING) {
            m_read.store(m_written.load());  // nothing captured while paused is delivered
            continue;
        }
        const float gain = m_input->masterVolume.load() * m_input->micVolume.load();
        int blocks = 1;
        if (pa) {
            const int64_t cap = int64_t(m_ring.size()) / ch;
            const int64_t avail = std::min(m_written.load(std::memory_order_acquire) - m_read.load(), cap);
            blocks = int(avail / m_periodFrames);
        }
        for (int b = 0; b < blocks; ++b) {
            if (pa) {
                const int64_t cap = int64_t(m_ring.size()) / ch;
                int64_t r = m_read.load();
                for (int i = 0; i < m_periodFrames; ++i, ++r)
                    std::copy_n(m_ring.data() + size_t(r % cap) * ch, ch, m_block.data() + size_t(i) * ch);
                m_read.store(r);
            } else {
                const double step = 2.0 * M_PI * 1000.0 / double(freq());
                for (int i = 0; i < m_periodFrames; ++i) {
                    const float v = m_input->tone() ? float(0.25 * std::sin(m_phase)) : 0.0f;
                    m_phase = std::fmod(m_phase + step, 2.0 * M_PI);
                    for (int c = 0; c < ch; ++c)
                        m_block[size_t(i) * ch + c] = v;
                }
            }
            for (float& v : m_block)
                v *= gain;
            if (!m_proc(handle(), m_block.data(), DWORD(m_block.size() * sizeof(float)), m_user)) {
                m_state.store(BASS_ACTIVE_STOPPED);
                m_quit.store(true);
                break;
            }
        }
    }
}

}  // namespace quvara::bass
