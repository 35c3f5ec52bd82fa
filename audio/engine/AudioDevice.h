#pragma once

// One sound card as the program uses it. An output owns an internal mixer, into which the
// output mixers of its elements are plugged, and a system stream that the device plays and
// whose callback pulls that mix with a small drift correction.
//
// Opening and closing happen on the engine or GUI thread. Every successful init is one
// holder of the object, and only the last holder's close takes the device down, so a
// probe or a test output on a card the engine plays never closes it under the engine. The
// layer's devices are counted the same way across objects naming one card. Both counts sit
// behind locks that the system stream's callback, on the device's audio thread, never takes.
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

namespace dj::audio {

enum AudioDeviceTypeEnum : int32_t {
    AUDIO_DEVICE_SYSTEM = 0, // opened through the audio library
    AUDIO_DEVICE_DRIVER1 = 1, // driver kinds this platform does not open
    AUDIO_DEVICE_DRIVER2 = 2,
};

// The name of output device 0, the clocked device that plays to nowhere.
inline constexpr const char* kNoSoundName = "No sound";

class AudioDevice : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWorkBufferBytes = 1536000;
    static constexpr int kHandleListCapacity = 1000;
    static constexpr double kCatchUpRate = 1.01;
    // Decoding, non-stop, float, software: the flags of every output and internal mixer.
    static constexpr uint32_t kMixerFlags = 0x220110;

    AudioDevice();
    AudioDevice(const QString& displayName, const QString& name, const QString& driver, const QString& model,
        AudioDeviceTypeEnum type, int deviceNumber, bool input);
    ~AudioDevice() override;

    // Identity.
    AudioDeviceTypeEnum type() const { return m_type; }
    QString displayName() const { return m_displayName; }
    QString name() const { return m_name; }
    QString driver() const { return m_driver; }
    QString model() const { return m_model; }
    bool isInput() const { return m_input; }
    int deviceNumber() const { return m_deviceNumber; }
    int outputChannels() const { return m_outputChannels; }
    int inputChannels() const { return m_inputChannels; }
    // Channels of the device's direction.
    int channelCount() const { return m_input ? m_inputChannels : m_outputChannels; }
    int sampleRate() const { return m_sampleRate; }
    int callbackCount() const { return m_callbackCount.load(std::memory_order_relaxed); }
    float load() const { return m_load.load(std::memory_order_relaxed); }
    unsigned int internalMixer() const { return m_internalMixer; }
    unsigned int systemStream() const { return m_systemStream; }
    double driftRate() const { return m_rate.load(std::memory_order_relaxed); }
    bool isResampling() const { return m_resampling; }

    void extractInfo();
    static int GetDeviceId(const QString& name, const QString& driver);
    static int GetRecordDeviceId(const QString& name, const QString& driver);
    void setToDefaultOutput();

    bool init(
        int sampleRate, const QString& name, const QString& driver, AudioDeviceTypeEnum type, bool input, bool shared);
    static int InitOutputDevice(int number, bool plain);
    static int InitInputDevice(int number);
    // Gives up one holder from init; the last one closes the device.
    void close();
    // Holders of this object's open device (successful inits not yet closed).
    int holders() const;
    // Objects holding the layer's output (or input) device `number` open.
    static int layerHolders(int number, bool input);
    void setContext();
    void plugIntoAudioDeviceMixer(unsigned int mixer);

    int GetLatency() const { return m_latency; }
    int GetSamplingRate();
    bool CanSampleRate(int) const { return true; }
    // The card's own (nominal) rate, which another program may change; 0 when the card is
    // not listed or is an input.
    int nominalSampleRate() const;
    // Sets the card's nominal rate; false when the card does not let a program set it (it
    // then plays at the rate the program opens it at).
    bool SetSamplingRate(int rate);
    bool isOutputDeviceActive() const;
    bool isSystemDefaultOutput() const;
    bool setDeviceVolume(float volume);
    float getDeviceVolume();

    // Driver kinds of other platforms: fixed results here.
    static bool InitASIODevice(int) { return false; }
    static bool InitWASAPIDevice(int, bool) { return false; }
    static int GetASIODeviceId(const QString&) { return -1; }
    static int GetWASAPIOutputDeviceId(const QString&) { return -1; }
    static int GetWASAPIInputDeviceId(const QString&) { return -1; }
    static int GetFirstAsioDeviceId() { return -1; }
    static const char* GetASIODeviceName(int) { return nullptr; }
    static void create_falkmore_device(int) { }

    // The drift decision: 1.01 once the backlog passes 60 % of the largest request, back
    // to 1.0 only below 20 %.
    static double nextDriftRate(double rate, int64_t backlog, int64_t largestRequest);

    // audio thread: the system stream's callback.
    static uint32_t SystemAudioStreamProc(uint32_t handle, void* buffer, uint32_t length, void* user);

    static QMutex m_init_mutex;

signals:
    void asioDriverReset();

public slots:
    void receiveDeviceStateChanged() { }

private:
    // The output's device number: 0 for the "No sound" device, else by driver and name.
    int outputNumber() const;

    // audio thread
    uint32_t getDataFromInternalMixerAndSendItToAudioDevice(void* buffer, uint32_t length);
    // audio thread: appends up to `frames` frames of the internal mix behind `at` frames.
    int fetchFrames(int at, int frames);
    // audio thread: the largest split backlog feeding this device, in bytes: what its
    // splits hold beyond what it has read.
    int64_t backlog();
    void storeInCache() const;
    void connectNotifier();
    // Takes the device down whatever the holders: the last close and the destructor.
    void closeDevice();

    AudioDeviceTypeEnum m_type = AUDIO_DEVICE_SYSTEM;
    QString m_displayName;
    QString m_name;
    QString m_driver;
    QString m_model;
    int m_deviceNumber = -1;
    bool m_input = false;
    // Built for output 0, the clocked "No sound" device, which the name lookup never
    // offers: the Master of a machine without a sound card.
    bool m_noSound = false;
    int m_inputChannels = 0;
    int m_outputChannels = 0;
    int m_latency = 4410;
    int m_sampleRate = 0;
    std::atomic<int> m_callbackCount {0};

    // Drift state, touched only by the audio callback once the device is open.
    int64_t m_largestRequest = 0;
    int64_t m_smallestRequest = 0x0FFFFFFF;
    std::vector<uint32_t> m_mixerList;
    std::vector<uint32_t> m_splitList;
    int64_t m_largestBacklog = 0;
    std::atomic<double> m_rate {1.0};
    double m_rateTime = 0.0;
    std::vector<float> m_work;
    bool m_resampling = false;
    double m_position = 0.0;
    int m_history = 2; // frames kept at the start of the work buffer

    // Guards opening and closing of this object; never taken by the audio callback.
    mutable QMutex m_openLock;
    int m_holders = 0;
    // This object counts in the layer device's holders (see layerHolders).
    bool m_layerHeld = false;

    unsigned int m_internalMixer = 0;
    unsigned int m_systemStream = 0;
    std::atomic<float> m_load {-1.0f};
};

} // namespace dj::audio

Q_DECLARE_METATYPE(dj::audio::AudioDevice*)
