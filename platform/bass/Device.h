#pragma once

#include "platform/bass/Channel.h"
#include "platform/bass/NullCapture.h"
#include "platform/bass/Resampler.h"
#include "platform/bass/bass_ext.h"

#include <atomic>
#include <string>
#include <thread>

typedef void PaStream;

namespace quvara::bass {

// A stream playing on a device; streams at another rate than the device's are resampled.
struct PlayEntry : Retired
{
    Channel* channel = nullptr;
    Resampler resampler;
    std::vector<float> block;
    bool ended = false;
};

struct PlayList : Retired
{
    std::vector<PlayEntry*> items;  // owned by the device, retired on removal
};

// An output device: the "No sound" device 0, a virtual null output, or a PortAudio
// output. Null devices are driven by their own clock thread with absolute deadlines, or
// by the caller in manual mode.
class Device
{
public:
    enum class Backend { Null, PortAudio };

    Device(int index, std::string name, std::string driver, Backend backend, int paIndex, int channels);
    ~Device();

    int index() const { return m_index; }
    const std::string& name() const { return m_name; }
    const std::string& driver() const { return m_driver; }
    DWORD infoFlags() const;
    bool isDefault = false;
    bool enabled = true;
    Backend backend() const { return m_backend; }
    int paIndex() const { return m_paIndex; }

    // Control thread, under the control mutex.
    bool open(int freq, DWORD flags, int periodFrames);
    void close();
    bool isOpen() const { return m_open; }
    int freq() const { return m_freq; }
    int channels() const { return m_channels; }
    int period() const { return m_period; }
    int latencyMs() const { return m_latencyMs; }
    bool play(Channel* channel);
    bool stop(Channel* channel);  // unpublishes; the caller then waits with waitBlock()
    bool isPlaying(const Channel* channel) const;
    void waitBlock() const;

    std::atomic<float> volume{1.0f};
    std::atomic<DWORD> opens{0};  // successful opens since the process started
    std::atomic<int> nominalRate{0};  // the card's rate: its last open or set; 0 = not yet known

    // Null devices.
    bool setManual(bool manual);
    bool renderManual(int frames, float* out);
    void setClockRate(double framesPerSecond) { m_clockRate.store(framesPerSecond); }
    void setTap(NULLTAPPROC* proc, void* user);

    // audio thread: renders every playing stream into `out` (interleaved, device channels).
    void renderPeriod(float* out, int frames);

private:
    static int pullStream(void* context, float* dst, int frames);
    void clockLoop();
    void startClock();
    void stopClock();
    // Nothing for the clock to do: no stream that is not paused, no tap, no capture.
    bool idle();
    void wakeClock();

    int m_index;
    std::string m_name;
    std::string m_driver;
    Backend m_backend;
    int m_paIndex;
    int m_maxChannels;
    bool m_open = false;
    int m_freq = 44100;
    int m_channels = 2;
    int m_period = 256;
    int m_latencyMs = 0;
    std::atomic<PlayList*> m_playing;
    std::atomic<uint64_t> m_epoch{0};
    void retire(Retired* item);
    PlayEntry* findEntry(const Channel* channel) const;
    std::vector<std::pair<uint64_t, Retired*>> m_retired;
    std::vector<float> m_mix;
    std::vector<float> m_clockOut;
    std::thread m_clock;
    std::atomic<bool> m_stopClock{false};
    std::atomic<uint32_t> m_clockWakes{0};  // bumped by whatever may end an idle spell
    std::atomic<bool> m_manual{false};
    std::atomic<double> m_clockRate{0.0};
    std::atomic<NULLTAPPROC*> m_tap{nullptr};
    std::atomic<void*> m_tapUser{nullptr};
    std::unique_ptr<NullCapture> m_capture;  // QUVARA_NULL_CAPTURE: what this null output plays
    std::atomic<NullCapture*> m_captureLive{nullptr};
    PaStream* m_stream = nullptr;
};

// Audio-thread set-up: flush denormals to zero, real-time priority where allowed.
void prepareAudioThread();
void setThreadStartHook(THREADSTARTPROC* proc, void* user);

}  // namespace quvara::bass
