#include "audio/engine/AudioDevice.h"

#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/AudioDeviceNotifier.h"
#include "audio/engine/FDJManager.h"
#include "core/GetSeconds.h"
#include "core/ProfileProbe.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_ext.h"
#include "platform/bass/bassmix.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace dj::audio {

QMutex AudioDevice::m_init_mutex;

namespace {
static_assert(
    AudioDevice::kMixerFlags == (BASS_STREAM_DECODE | BASS_MIXER_NONSTOP | BASS_SAMPLE_FLOAT | BASS_SAMPLE_SOFTWARE));
constexpr int kDefaultRate = 44100;
constexpr int kDefaultLatency = 4410;
constexpr int kUpdatePeriodMs = 5;

bool deviceInfo(int number, bool input, BASS_DEVICEINFO& info)
{
    return number >= 0
        && (input ? BASS_RecordGetDeviceInfo(DWORD(number), &info) : BASS_GetDeviceInfo(DWORD(number), &info));
}

int findDevice(const QString& name, const QString& driver, bool input)
{
    BASS_DEVICEINFO info;
    for (int n = input ? 0 : 1; deviceInfo(n, input, info); ++n) {
        if (!(info.flags & BASS_DEVICE_ENABLED))
            continue;
        if (!driver.isEmpty() ? QString::fromUtf8(info.driver) == driver : QString::fromUtf8(info.name) == name)
            return n;
    }
    return -1;
}

// audio thread: two stereo frames at once, lanes (first left, first right, second left,
// second right); `x0` and `x1` are the six-frame windows of the two.
inline __attribute__((always_inline)) void interpolateStereoPair(
    const float* x0, const float* x1, float fraction0, float fraction1, float* y)
{
    WaveDouble4 v[6];
    for (int k = 0; k < 6; ++k) {
        WaveFloat4 frames;
        std::memcpy(&frames, x0 + 2 * k, 2 * sizeof(float));
        std::memcpy(reinterpret_cast<float*>(&frames) + 2, x1 + 2 * k, 2 * sizeof(float));
        v[k] = __builtin_convertvector(frames, WaveDouble4);
    }
    const WaveFloat4 fraction = {fraction0, fraction0, fraction1, fraction1};
    const WaveFloat4 out = waveInterpolate<WaveDouble4, WaveFloat4, WaveFloat4>(fraction, v);
    std::memcpy(y, &out, sizeof out);
}

// audio thread: `frames` output frames from `work`, stepping `rate` input frames per output
// frame from `position`. Built twice, the wider vectors used where the processor has them.
__attribute__((target_clones("avx", "default"))) void interpolateFrames(
    const float* work, float* out, int frames, int channels, double position, double rate)
{
    int i = 0;
    if (channels == 2) {
        for (; i + 1 < frames; i += 2) {
            position += rate;
            const int base0 = int(position);
            const float fraction0 = float(position - base0);
            position += rate;
            const int base1 = int(position);
            const float fraction1 = float(position - base1);
            interpolateStereoPair(
                work + size_t(base0) * 2, work + size_t(base1) * 2, fraction0, fraction1, out + size_t(i) * 2);
        }
    }
    for (; i < frames; ++i) {
        position += rate;
        const int base = int(position);
        const float fraction = float(position - base);
        const float* x = work + size_t(base) * channels;
        float* y = out + size_t(i) * channels;
        for (int c = 0; c < channels; ++c) {
            const float v[6] = {x[c], x[channels + c], x[2 * channels + c], x[3 * channels + c], x[4 * channels + c],
                x[5 * channels + c]};
            y[c] = wave_interpolator(fraction, v);
        }
    }
}

// Objects holding each layer device open, by device number; under m_init_mutex.
QHash<int, int>& layerHolds(bool input)
{
    static QHash<int, int> outputs;
    static QHash<int, int> inputs;
    return input ? inputs : outputs;
}

// Under m_init_mutex.
void freeLayerDevice(int number, bool input)
{
    if (input) {
        BASS_RecordSetDevice(DWORD(number));
        BASS_RecordFree();
    } else {
        BASS_SetDevice(DWORD(number));
        BASS_Free();
    }
}

// A device opened only to read its properties is freed again unless an object holds it
// by now (another thread may have opened it meanwhile through "already open").
void freeIfUnheld(int number, bool input)
{
    QMutexLocker lock(&AudioDevice::m_init_mutex);
    if (layerHolds(input).value(number) == 0)
        freeLayerDevice(number, input);
}

void holdLayer(int number, bool input)
{
    QMutexLocker lock(&AudioDevice::m_init_mutex);
    ++layerHolds(input)[number];
}

// The last holder frees the layer's device.
void releaseLayer(int number, bool input)
{
    QMutexLocker lock(&AudioDevice::m_init_mutex);
    auto& holds = layerHolds(input);
    const auto it = holds.find(number);
    if (it == holds.end())
        return;
    if (--it.value() > 0)
        return;
    holds.erase(it);
    freeLayerDevice(number, input);
}

int latencyFrames(const BASS_INFO& info)
{
    const int rate = info.freq ? int(info.freq) : kDefaultRate;
    return int(int64_t(rate) * info.latency / 1000);
}
} // namespace

AudioDevice::AudioDevice()
    : m_mixerList(kHandleListCapacity)
    , m_splitList(kHandleListCapacity)
    , m_work(kWorkBufferBytes / sizeof(float), 0.0f)
{
    FDJManager::instance();
    connectNotifier();
}

AudioDevice::AudioDevice(const QString& displayName, const QString& name, const QString& driver, const QString& model,
    AudioDeviceTypeEnum type, int deviceNumber, bool input)
    : m_type(type)
    , m_displayName(displayName)
    , m_name(name)
    , m_driver(driver)
    , m_model(model)
    , m_deviceNumber(deviceNumber)
    , m_input(input)
    , m_noSound(!input && deviceNumber == 0 && driver.isEmpty() && name == QLatin1String(kNoSoundName))
    , m_mixerList(kHandleListCapacity)
    , m_splitList(kHandleListCapacity)
    , m_work(kWorkBufferBytes / sizeof(float), 0.0f)
{
    if (m_type == AUDIO_DEVICE_DRIVER2 && !m_input && findDevice(m_name, {}, false) >= 0)
        m_type = AUDIO_DEVICE_SYSTEM;
    connectNotifier();
    if (const auto cached = FDJManager::instance().get_device_cached(m_type, m_input, m_name, m_driver)) {
        m_outputChannels = cached->outputChannels;
        m_inputChannels = cached->inputChannels;
        m_latency = cached->latency;
    } else {
        extractInfo();
        storeInCache();
    }
}

AudioDevice::~AudioDevice()
{
    QMutexLocker open(&m_openLock);
    closeDevice();
}

void AudioDevice::connectNotifier()
{
    if (auto* notifier = AudioDeviceNotifier::instance())
        connect(notifier, &AudioDeviceNotifier::deviceStateChanged, this, &AudioDevice::receiveDeviceStateChanged,
            Qt::QueuedConnection);
}

void AudioDevice::storeInCache() const
{
    FDJManager::instance().cache_device(
        m_type, m_input, m_name, m_driver, m_model, m_outputChannels, m_inputChannels, m_latency);
}

int AudioDevice::GetDeviceId(const QString& name, const QString& driver)
{
    return findDevice(name, driver, false);
}

int AudioDevice::GetRecordDeviceId(const QString& name, const QString& driver)
{
    return findDevice(name, driver, true);
}

int AudioDevice::nominalSampleRate() const
{
    if (m_type != AUDIO_DEVICE_SYSTEM || m_input)
        return 0;
    const int number = GetDeviceId(m_name, m_driver);
    return number >= 0 ? int(BASS_GetDeviceNominalRate(DWORD(number))) : 0;
}

bool AudioDevice::SetSamplingRate(int rate)
{
    if (m_type != AUDIO_DEVICE_SYSTEM || m_input || rate <= 0)
        return false;
    const int number = GetDeviceId(m_name, m_driver);
    return number >= 0 && BASS_SetDeviceNominalRate(DWORD(number), DWORD(rate));
}

void AudioDevice::extractInfo()
{
    if (m_type != AUDIO_DEVICE_SYSTEM)
        return;
    if (m_input) {
        const int number = GetRecordDeviceId(m_name, m_driver);
        if (number < 0)
            return;
        const int opened = InitInputDevice(number);
        if (!opened)
            return;
        BASS_RECORDINFO info {};
        if (BASS_RecordGetInfo(&info))
            m_inputChannels = int(info.formats >> 24);
        if (opened == 1)
            freeIfUnheld(number, true);
        return;
    }
    const int number = outputNumber();
    if (number < 0)
        return;
    const int opened = InitOutputDevice(number, false);
    if (!opened)
        return;
    BASS_INFO info {};
    if (BASS_GetInfo(&info)) {
        m_outputChannels = int(info.speakers);
        m_latency = latencyFrames(info);
    } else {
        m_latency = kDefaultLatency;
    }
    if (opened == 1)
        freeIfUnheld(number, false);
}

int AudioDevice::outputNumber() const
{
    return m_noSound && m_driver.isEmpty() && m_name == QLatin1String(kNoSoundName) ? 0 : GetDeviceId(m_name, m_driver);
}

void AudioDevice::setToDefaultOutput()
{
    BASS_DEVICEINFO info;
    int found = -1;
    QString name;
    QString driver;
    for (int n = 1; BASS_GetDeviceInfo(DWORD(n), &info); ++n) {
        if ((info.flags & (BASS_DEVICE_ENABLED | BASS_DEVICE_DEFAULT)) == (BASS_DEVICE_ENABLED | BASS_DEVICE_DEFAULT)) {
            found = n;
            name = QString::fromUtf8(info.name);
            driver = QString::fromUtf8(info.driver);
        }
    }
    m_deviceNumber = -1;
    if (found < 0)
        return;
    m_type = AUDIO_DEVICE_SYSTEM;
    m_input = false;
    m_name = name;
    m_driver = driver;
    extractInfo();
}

int AudioDevice::InitOutputDevice(int number, bool plain)
{
    QMutexLocker lock(&m_init_mutex);
    BASS_DEVICEINFO info;
    if (!BASS_GetDeviceInfo(DWORD(number), &info) || !(info.flags & BASS_DEVICE_ENABLED))
        return 0;
    const int rate = global_settings.sound.get().sampleRate;
    if (BASS_Init(number, DWORD(rate), plain ? 0 : BASS_DEVICE_LATENCY)) {
        BASS_SetDevice(DWORD(number));
        return 1;
    }
    if (BASS_ErrorGetCode() == BASS_ERROR_ALREADY) {
        BASS_SetDevice(DWORD(number));
        return 2;
    }
    return 0;
}

int AudioDevice::InitInputDevice(int number)
{
    QMutexLocker lock(&m_init_mutex);
    BASS_DEVICEINFO info;
    if (!BASS_RecordGetDeviceInfo(DWORD(number), &info) || !(info.flags & BASS_DEVICE_ENABLED))
        return 0;
    if (BASS_RecordInit(number)) {
        BASS_RecordSetDevice(DWORD(number));
        return 1;
    }
    if (BASS_ErrorGetCode() == BASS_ERROR_ALREADY) {
        BASS_RecordSetDevice(DWORD(number));
        return 2;
    }
    return 0;
}

bool AudioDevice::init(
    int sampleRate, const QString& name, const QString& driver, AudioDeviceTypeEnum type, bool input, bool shared)
{
    QMutexLocker open(&m_openLock);
    // Open already: one more holder of what is open.
    if (m_holders > 0) {
        ++m_holders;
        return true;
    }
    m_name = name;
    m_driver = driver;
    m_type = type;
    m_input = input;
    m_sampleRate = sampleRate;
    m_load.store(-1.0f);
    if (type != AUDIO_DEVICE_SYSTEM)
        return false;

    bool result = false;
    if (input) {
        m_deviceNumber = GetRecordDeviceId(name, driver);
        result = m_deviceNumber >= 0 && (shared || InitInputDevice(m_deviceNumber) != 0);
        if (!result)
            return false;
        BASS_RECORDINFO info {};
        if (BASS_RecordGetInfo(&info))
            m_inputChannels = int(info.formats >> 24);
        holdLayer(m_deviceNumber, true);
        m_layerHeld = true;
        m_holders = 1;
        return true;
    }

    m_deviceNumber = outputNumber();
    if (m_deviceNumber < 0)
        return false;
    // The period in frames is the layer's setting for devices opened after it.
    const int frames = global_settings.sound.get().latency;
    if (frames > 0)
        BASS_SetConfig(BASS_CONFIG_DEVICE_PERIOD, DWORD(frames));
    result = shared || InitOutputDevice(m_deviceNumber, false) != 0;
    if (!result)
        return false;
    holdLayer(m_deviceNumber, false);
    m_layerHeld = true;
    m_holders = 1;

    BASS_SetDevice(DWORD(m_deviceNumber));
    BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, kUpdatePeriodMs);
    BASS_INFO info {};
    if (BASS_GetInfo(&info)) {
        BASS_SetConfig(BASS_CONFIG_BUFFER, kUpdatePeriodMs + info.minbuf + 20);
        m_outputChannels = int(info.speakers);
    }

    if (!m_internalMixer && m_outputChannels > 0) {
        // The mix is a decoding stream on the no-sound device, pulled by the system stream.
        BASS_SetDevice(0);
        m_internalMixer = BASS_Mixer_StreamCreate(DWORD(sampleRate), DWORD(m_outputChannels), kMixerFlags);
        BASS_SetDevice(DWORD(m_deviceNumber));
        m_largestRequest = 0;
        m_smallestRequest = 0x0FFFFFFF;
        m_largestBacklog = 0;
        m_rate.store(1.0);
        m_resampling = false;
        m_position = 0.0;
        m_history = 2;
        std::fill(m_work.begin(), m_work.end(), 0.0f);
        m_systemStream
            = BASS_StreamCreate(DWORD(sampleRate), DWORD(m_outputChannels), BASS_SAMPLE_FLOAT | BASS_SAMPLE_SOFTWARE,
                reinterpret_cast<STREAMPROC*>(&AudioDevice::SystemAudioStreamProc), this);
        if (!BASS_ChannelSetAttribute(m_systemStream, BASS_ATTRIB_NOBUFFER, 1.0f))
            PrintBassError("init", "audiodevice", __LINE__);
        BASS_ChannelPlay(m_systemStream, FALSE);
    }
    return result;
}

void AudioDevice::close()
{
    QMutexLocker open(&m_openLock);
    if (m_holders > 1) {
        --m_holders;
        return;
    }
    closeDevice();
}

int AudioDevice::holders() const
{
    QMutexLocker open(&m_openLock);
    return m_holders;
}

int AudioDevice::layerHolders(int number, bool input)
{
    QMutexLocker lock(&m_init_mutex);
    return layerHolds(input).value(number);
}

void AudioDevice::closeDevice()
{
    m_holders = 0;
    if (m_deviceNumber < 0)
        return;
    if (m_input) {
        if (m_layerHeld)
            releaseLayer(m_deviceNumber, true);
    } else if (m_type == AUDIO_DEVICE_SYSTEM) {
        BASS_SetDevice(DWORD(m_deviceNumber));
        // The system stream first: freeing it waits out a running callback, which reads
        // the internal mixer and this object's drift state.
        if (m_systemStream)
            BASS_StreamFree(m_systemStream);
        m_systemStream = 0;
        if (m_internalMixer)
            BASS_StreamFree(m_internalMixer);
        m_internalMixer = 0;
        // An object that never opened the device (its number came with it) leaves the
        // layer's device to those that did.
        if (m_layerHeld)
            releaseLayer(m_deviceNumber, false);
    }
    m_layerHeld = false;
    m_deviceNumber = -1;
    m_callbackCount.store(0);
}

void AudioDevice::setContext()
{
    if (m_deviceNumber < 0 || m_type != AUDIO_DEVICE_SYSTEM)
        return;
    if (m_input)
        BASS_RecordSetDevice(DWORD(m_deviceNumber));
    else
        BASS_SetDevice(DWORD(m_deviceNumber));
}

void AudioDevice::plugIntoAudioDeviceMixer(unsigned int mixer)
{
    if (!BASS_Mixer_StreamAddChannel(m_internalMixer, mixer, BASS_MIXER_CHAN_BUFFER))
        PrintBassError("plugIntoAudioDeviceMixer", "audiodevice", __LINE__);
}

int AudioDevice::GetSamplingRate()
{
    if (m_type != AUDIO_DEVICE_SYSTEM)
        return kDefaultRate;
    int rate = 0;
    if (m_input) {
        const int number = GetRecordDeviceId(m_name, m_driver);
        const int opened = number >= 0 ? InitInputDevice(number) : 0;
        BASS_RECORDINFO info {};
        if (opened && BASS_RecordGetInfo(&info))
            rate = int(info.freq);
        if (opened == 1)
            freeIfUnheld(number, true);
    } else {
        const int number = GetDeviceId(m_name, m_driver);
        const int opened = number >= 0 ? InitOutputDevice(number, true) : 0;
        BASS_INFO info {};
        if (opened && BASS_GetInfo(&info))
            rate = int(info.freq);
        if (opened == 1)
            freeIfUnheld(number, false);
    }
    return rate > 0 ? rate : kDefaultRate;
}

bool AudioDevice::isOutputDeviceActive() const
{
    return m_deviceNumber >= 0 && m_type == AUDIO_DEVICE_SYSTEM && GetDeviceId(m_name, m_driver) >= 0;
}

bool AudioDevice::isSystemDefaultOutput() const
{
    if (m_type != AUDIO_DEVICE_SYSTEM)
        return false;
    const int number = GetDeviceId(m_name, m_driver);
    BASS_DEVICEINFO info;
    return number >= 0 && BASS_GetDeviceInfo(DWORD(number), &info) && (info.flags & BASS_DEVICE_DEFAULT);
}

namespace {
// The first recording input of the microphone type, or -1.
int microphoneInput()
{
    for (int i = 0;; ++i) {
        const DWORD flags = BASS_RecordGetInput(i, nullptr);
        if (flags == DWORD(-1))
            return -1;
        if ((flags & BASS_INPUT_TYPE_MASK) == BASS_INPUT_TYPE_MIC)
            return i;
    }
}
} // namespace

bool AudioDevice::setDeviceVolume(float volume)
{
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_type != AUDIO_DEVICE_SYSTEM || m_deviceNumber < 0)
        return false;
    if (!m_input) {
        BASS_SetDevice(DWORD(m_deviceNumber));
        return BASS_SetVolume(volume);
    }
    BASS_RecordSetDevice(DWORD(m_deviceNumber));
    const int mic = microphoneInput();
    if (mic >= 0 && BASS_RecordSetInput(mic, 0, volume))
        return true;
    return BASS_RecordSetInput(-1, 0, volume);
}

float AudioDevice::getDeviceVolume()
{
    if (m_type != AUDIO_DEVICE_SYSTEM || m_deviceNumber < 0)
        return -1.0f;
    if (!m_input) {
        BASS_SetDevice(DWORD(m_deviceNumber));
        const float volume = BASS_GetVolume();
        if (volume < 0.0f)
            PrintBassError("getDeviceVolume", "audiodevice", __LINE__);
        return volume;
    }
    BASS_RecordSetDevice(DWORD(m_deviceNumber));
    float volume = -1.0f;
    const int mic = microphoneInput();
    if (mic >= 0 && BASS_RecordGetInput(mic, &volume) != DWORD(-1))
        return volume;
    if (BASS_RecordGetInput(-1, &volume) != DWORD(-1))
        return volume;
    PrintBassError("getDeviceVolume", "audiodevice", __LINE__);
    return -1.0f;
}

double AudioDevice::nextDriftRate(double rate, int64_t backlog, int64_t largestRequest)
{
    if (rate == 1.0 && double(backlog) > 0.6 * double(largestRequest))
        return kCatchUpRate;
    if (rate > 1.0 && double(backlog) < 0.2 * double(largestRequest))
        return 1.0;
    return rate;
}

// audio thread
uint32_t AudioDevice::SystemAudioStreamProc(uint32_t, void* buffer, uint32_t length, void* user)
{
    auto* self = static_cast<AudioDevice*>(user);
    if (!self || self->m_sampleRate <= 0 || self->m_outputChannels <= 0)
        return 0;
    auto& probe = SummaryProfileProbe::instance();
    probe.setAvailableTime(double(length) / (double(self->m_sampleRate) * self->m_outputChannels * 4));
    const uint32_t produced = self->getDataFromInternalMixerAndSendItToAudioDevice(buffer, length);
    self->m_callbackCount.fetch_add(1, std::memory_order_relaxed);
    probe.generateSummary();
    self->m_load.store(probe.load(), std::memory_order_relaxed);
    return produced;
}

// audio thread
int64_t AudioDevice::backlog()
{
    int64_t largest = 0;
    DWORD mixers = BASS_Mixer_StreamGetChannels(m_internalMixer, m_mixerList.data(), DWORD(m_mixerList.size()));
    if (mixers == DWORD(-1))
        return 0;
    mixers = std::min<DWORD>(mixers, DWORD(m_mixerList.size()));
    for (DWORD m = 0; m < mixers; ++m) {
        DWORD splits = BASS_Mixer_StreamGetChannels(m_mixerList[m], m_splitList.data(), DWORD(m_splitList.size()));
        if (splits == DWORD(-1))
            continue;
        splits = std::min<DWORD>(splits, DWORD(m_splitList.size()));
        for (DWORD s = 0; s < splits; ++s) {
            const DWORD available = BASS_Split_StreamGetAvailable(m_splitList[s]);
            if (available != DWORD(-1))
                largest = std::max<int64_t>(largest, available);
        }
    }
    return largest;
}

// audio thread
int AudioDevice::fetchFrames(int at, int frames)
{
    const int channels = m_outputChannels;
    const int capacity = int(m_work.size()) / channels;
    frames = std::min(frames, capacity - at);
    if (frames <= 0)
        return 0;
    const DWORD got = BASS_ChannelGetData(
        m_internalMixer, m_work.data() + size_t(at) * channels, DWORD(frames) * DWORD(channels) * 4);
    if (got == DWORD(-1))
        return 0;
    return int(got / (DWORD(channels) * 4));
}

// audio thread
uint32_t AudioDevice::getDataFromInternalMixerAndSendItToAudioDevice(void* buffer, uint32_t length)
{
    const int channels = m_outputChannels;
    const int frameBytes = channels * 4;
    m_largestRequest = std::max<int64_t>(m_largestRequest, length);
    m_smallestRequest = std::min<int64_t>(m_smallestRequest, length);

    // Room for the history and the extra frames the interpolator may need.
    const int capacity = int(m_work.size()) / channels;
    const int requested = std::min(int(length) / frameBytes, capacity - 16);
    int available = m_history + fetchFrames(m_history, requested);
    const int n = available - m_history;
    // The backlog is what the splits still hold once this block is taken. Measured before
    // the pull, every output but the one that happened to pull its sources first would
    // count the block it is about to read as lag, and all of them would run at 1.01.
    const int64_t b = backlog();

    double rate = m_rate.load(std::memory_order_relaxed);
    const double next = nextDriftRate(rate, b, m_largestRequest);
    if (next != rate) {
        if (next > rate) {
            m_rateTime = GetSeconds();
            if (!m_resampling) {
                // Start interpolating: two frames of history before the new data, as the
                // copy path left them, and four more frames behind it.
                available += fetchFrames(available, 4);
                m_resampling = true;
                m_position = -1.0;
            }
        }
        rate = next;
        m_rate.store(rate, std::memory_order_relaxed);
    }

    auto* out = static_cast<float*>(buffer);
    if (m_resampling) {
        // The positions first: where the block ends decides how much more of the mix it
        // needs, fetched in one pull (a pull per frame would run the whole graph each time).
        // The interpolation then runs over frames whose input is all there.
        double position = m_position;
        for (int i = 0; i < n; ++i)
            position += rate;
        const int needed = n > 0 ? int(position) + 6 : 0;
        if (needed > available)
            available += fetchFrames(available, needed - available);
        int ready = n;
        if (needed > available) {
            // The mix ran dry (only when a fetch failed): silence from the first frame
            // whose input is missing.
            position = m_position;
            for (int i = 0; i < n; ++i) {
                position += rate;
                if (int(position) + 6 > available) {
                    std::fill(out + size_t(i) * channels, out + size_t(n) * channels, 0.0f);
                    position = std::max(0.0, double(available - 6));
                    ready = i;
                    break;
                }
            }
        }
        interpolateFrames(m_work.data(), out, ready, channels, m_position, rate);
        const int base = std::max(0, int(position));
        std::memmove(m_work.data(), m_work.data() + size_t(base) * channels, size_t(6) * channels * sizeof(float));
        m_position = position - base;
        m_history = 6;
    } else {
        std::memcpy(out, m_work.data() + size_t(m_history) * channels, size_t(n) * frameBytes);
        // The last two frames stay as history.
        std::memmove(
            m_work.data(), m_work.data() + size_t(available - 2) * channels, size_t(2) * channels * sizeof(float));
        m_history = 2;
    }
    m_largestBacklog = std::max(m_largestBacklog, b);
    return uint32_t(n) * uint32_t(frameBytes);
}

} // namespace dj::audio
