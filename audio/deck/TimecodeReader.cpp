#include "audio/deck/TimecodeReader.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kButterworthQ = 0.70710677f;
constexpr float kTwoPiTimes100 = 628.31854f; // π · 200: the 200 Hz high-pass uses tan(this / fs)
constexpr float kCarriers[] = {0.0f, 1225.0f, -2000.0f, -3000.0f, 1225.0f, -1000.0f, 1225.0f, 3000.0f};
} // namespace

TimecodeReader::TimecodeReader()
    : m_levelRing(32, 0.0f)
{ }

float TimecodeReader::carrierFor(int type)
{
    return type >= 0 && type <= 7 ? kCarriers[type] : 0.0f;
}

void TimecodeReader::prepareToPlay(double sampleRate, int blockSize)
{
    m_sampleRate = sampleRate == 0.0 ? 44100 : int(sampleRate);
    // Room for the audio thread: one event per sample at most.
    const auto capacity = size_t(std::max(blockSize, 4096));
    m_frequencyArray.reserve(capacity);
    m_events.reserve(capacity);
    m_controlFilter.makeLowPass(float(m_sampleRate), m_controlCutoffHz, kButterworthQ);
    m_controlFilter.clear();
    rebuildFilters(m_bandPassQ);
}

void TimecodeReader::setType(VinylType type)
{
    if (type == None) {
        m_enabled = false;
        m_carrierHz = 0.0f;
    } else {
        m_enabled = true;
        m_vinylType = type;
        m_carrierHz = carrierFor(type);
    }
    rebuildFilters(m_bandPassQ);
}

void TimecodeReader::rebuildFilters(float q)
{
    if (m_sampleRate == 0 || m_carrierHz == 0.0f)
        return;
    m_bandPassQ = q;
    const float rate = float(m_sampleRate);
    const float carrier = std::fabs(m_carrierHz);
    const float lowPass = std::min(carrier * 32.0f, rate / 2.0f);
    for (auto* filter : {&m_bandPassLeft, &m_bandPassRight})
        filter->makeBandPass(rate, carrier, q);
    for (auto* filter : {&m_lowPassLeft, &m_lowPassRight})
        filter->makeLowPass(rate, lowPass, kButterworthQ);
    for (auto* filter : {&m_highPassLeft, &m_highPassRight})
        filter->makeHighPassFromTan(std::tan(double(kTwoPiTimes100) / rate), 1.0);
    for (auto* filter :
        {&m_bandPassLeft, &m_bandPassRight, &m_lowPassLeft, &m_lowPassRight, &m_highPassLeft, &m_highPassRight})
        filter->clear();
}

void TimecodeReader::rebuildControlFilter(float amount)
{
    if (m_sampleRate == 0)
        return;
    const float rate = float(m_sampleRate);
    const float cutoff = std::max(std::min(m_controlCutoffHz, rate / 2.0f), 1.0f / rate);
    m_controlFilter.makeLowPass(rate, cutoff, (2.0f - amount * 1.5f / 100.0f) * kButterworthQ);
    m_controlFilter.clear();
}

void TimecodeReader::processBlock(float** channels, int count)
{
    if (m_sampleRate == 0 || m_carrierHz == 0.0f || !m_enabled || m_vinylType == None || count <= 0)
        return;
    float* left = channels[0];
    float* right = channels[1];

    const float threshold = m_thresholdDb > -100.0f ? std::pow(10.0f, m_thresholdDb * 0.05f) : 0.0f;
    m_events.clear();
    if (m_preFilterEnabled) {
        m_lowPassLeft.processSamples(left, count);
        m_highPassLeft.processSamples(left, count);
        m_lowPassRight.processSamples(right, count);
        m_highPassRight.processSamples(right, count);
    }
    if (m_bandPassEnabled) {
        m_bandPassLeft.processSamples(left, count);
        m_bandPassRight.processSamples(right, count);
    }
    const float gain = m_inputGainDb > -100.0f ? std::pow(10.0f, m_inputGainDb * 0.05f) : 0.0f;

    for (int j = 0; j < count; ++j) {
        float sum = 0.0f;
        for (float v : m_levelRing)
            sum += v;
        const float level = std::sqrt(sum / float(m_levelRingSize));
        const float x = left[j] * gain;
        m_levelRing[size_t(m_levelRingIndex)] = x * x;
        m_levelRingIndex = (m_levelRingIndex + 1) % m_levelRingSize;

        const float p = m_previousSample;
        if ((p >= 0.0f && x < 0.0f) || (p <= 0.0f && x > 0.0f)) {
            const float frac = std::fabs(p) / (std::fabs(x) + std::fabs(p));
            float estimate = float(m_sampleRate) / (2.0f * (m_samplesSinceCrossing + frac)) / m_carrierHz;
            const bool glitch = std::fabs(estimate - 1.0f) > std::fabs(m_speedEstimate - 1.0f) && level > threshold
                && std::fabs(estimate) >= 5.0f;
            m_samplesSinceCrossing = 1.0f - frac;
            if (!glitch) {
                m_speedEstimate = estimate;
                if (level > threshold) {
                    const float r = right[j] * gain;
                    const bool forward = x < p ? r > 0.0f : r < 0.0f;
                    if (!forward) {
                        estimate = -estimate;
                        m_speedEstimate = -m_speedEstimate;
                    }
                    if (m_events.size() < m_events.capacity())
                        m_events.push_back({double(j), estimate, level});
                } else if (estimate != 0.0f) {
                    m_speedEstimate = 0.0f;
                    if (m_events.size() < m_events.capacity())
                        m_events.push_back({double(j), 0.0f, level});
                }
            }
        } else {
            m_samplesSinceCrossing += 1.0f;
        }
        m_previousSample = x;
    }

    buildFreqArray(count);
    if (m_controlFilterEnabled)
        m_controlFilter.processSamples(m_frequencyArray.data(), int(m_frequencyArray.size()));
}

void TimecodeReader::buildFreqArray(int count)
{
    // Within the capacity reserved by prepareToPlay this does not allocate.
    m_frequencyArray.resize(size_t(count));
    size_t next = 0;
    double fromIndex = 0.0;
    float fromSpeed = m_lastSpeed;
    float value = m_lastSpeed;
    for (int i = 0; i < count; ++i) {
        if (next < m_events.size()) {
            const Event& e = m_events[next];
            if (e.sample <= double(i)) {
                value = e.speed;
                fromIndex = e.sample;
                fromSpeed = e.speed;
                ++next;
            } else {
                const double t = (double(i) - fromIndex) / (e.sample - fromIndex);
                value = float(fromSpeed + (e.speed - fromSpeed) * t);
            }
        }
        value = std::clamp(value, -16.0f, 16.0f);
        if (std::fabs(value - 1.0f) <= 0.001f)
            value = 1.0f;
        m_frequencyArray[size_t(i)] = value;
        m_lastSpeed = value;
    }
}
