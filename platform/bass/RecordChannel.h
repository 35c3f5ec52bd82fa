#pragma once

#include "platform/bass/Channel.h"

#include <atomic>
#include <string>
#include <thread>

typedef void PaStream;

namespace quvara::bass {

// A capture device: a virtual null input (silence or a tone) or a PortAudio input. Levels
// are software gains: input 0 (the microphone) and the master (-1).
class InputDevice
{
public:
    enum class Backend { Null, PortAudio };

    InputDevice(int index, std::string name, std::string driver, Backend backend, int paIndex, int channels,
                bool tone);
    int index() const { return m_index; }
    const std::string& name() const { return m_name; }
    const std::string& driver() const { return m_driver; }
    Backend backend() const { return m_backend; }
    int paIndex() const { return m_paIndex; }
    int channels() const { return m_channels; }
    bool tone() const { return m_tone; }
    bool isDefault = false;
    bool open = false;
    int defaultRate = 48000;

    std::atomic<float> masterVolume{1.0f};
    std::atomic<float> micVolume{1.0f};

private:
    int m_index;
    std::string m_name;
    std::string m_driver;
    Backend m_backend;
    int m_paIndex;
    int m_channels;
    bool m_tone;
};

// A recording: delivers captured float frames to its RECORDPROC from its own thread,
// about every `period` ms, while playing.
class RecordChannel : public Channel
{
public:
    RecordChannel(InputDevice* input, int freq, int chans, DWORD flags, int periodMs, RECORDPROC* proc, void* user);
    ~RecordChannel() override;

    bool start();                // opens capture and starts the thread
    bool play(bool restart);
    bool pause();
    void stopRecording();        // joins the thread; no callback after it returns
    DWORD state() const;
    InputDevice* input() const { return m_input; }
    // audio thread (the sound server's capture callback): only copies into the ring.
    void captured(const float* frames, unsigned long count);

protected:
    int produce(float*, int) override { return 0; }

private:
    void loop();

    InputDevice* m_input;
    int m_periodFrames;
    RECORDPROC* m_proc;
    void* m_user;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_state{0};  // BASS_ACTIVE_*
    std::atomic<bool> m_dropPending{false};
    std::vector<float> m_block;
    // Capture ring (PortAudio callback -> record thread).
    std::vector<float> m_ring;
    std::atomic<int64_t> m_written{0};
    std::atomic<int64_t> m_read{0};
    double m_phase = 0.0;
    PaStream* m_stream = nullptr;
};

}  // namespace quvara::bass
