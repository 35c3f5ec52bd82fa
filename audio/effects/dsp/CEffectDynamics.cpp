#include "audio/effects/dsp/CEffectDynamics.h"

#include <QMessageBox>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Frames the limiter's detector looks ahead.
constexpr int kLookAheadFrames = 12;

} // namespace

CEffectDynamics::CEffectDynamics(void* context, float sampleRate)
    : m_context(context)
    , m_sampleRate(sampleRate)
{
    clear();
}

float CEffectDynamics::fastDb(float x)
{
    if (!(x > 0.0f))
        return -1000.0f;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const int e = int((bits >> 23) & 0xff);
    const float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u); // in [1, 2)
    return (float(e - 128) + ((-m / 3.0f + 2.0f) * m - 2.0f / 3.0f)) / 3.3125f * 20.0f;
}

float CEffectDynamics::dbToLinear(float db)
{
    return db <= -318.8f ? 0.0f : std::pow(10.0f, db * 0.05f);
}

void CEffectDynamics::edit()
{
    QMessageBox::information(nullptr, QStringLiteral("About"), QStringLiteral("AGC/Compressor/Limiter effect"));
}

void CEffectDynamics::start()
{
    clear();
    m_running = 1;
}

void CEffectDynamics::stop()
{
    m_running = 0;
}

void CEffectDynamics::clear()
{
    m_target = m_previousTarget = m_current = m_step = 1.0;
    m_level = 0.0f;
    m_lastLeft = 0.0f;
    m_hold = 0;
}

void CEffectDynamics::updateMakeUp()
{
    if (m_agcMode)
        return;
    const float b = m_thresholdDb + (0.0f - m_thresholdDb) / m_ratio;
    const float lin = dbToLinear(b);
    m_makeUp = lin > 0.0f ? 1.0f / lin : 0.0f;
}

void CEffectDynamics::applyPreset(int preset)
{
    switch (preset) {
    case kPresetAgc:
        m_agcMode = 1;
        m_inputGainDb = 6.0f;
        m_thresholdDb = -42.0f;
        m_targetLevelDb = -12.0f;
        m_storedValue = 15.0f;
        m_fallMs = 5000.0f;
        m_riseMs = 35000.0f;
        break;
    case kPresetCompressor:
        m_agcMode = 0;
        m_lookAhead = 0;
        m_inputGainDb = 0.0f;
        m_riseMs = 300.0f;
        m_makeUp = 2.5118864f;
        m_thresholdDb = -9.0f;
        m_ratio = 9.0f;
        m_fallMs = 1.0f;
        break;
    case kPresetLimiter:
        m_agcMode = 0;
        m_lookAhead = 1;
        m_inputGainDb = 0.0f;
        m_riseMs = 100.0f;
        m_makeUp = 1.0f;
        m_thresholdDb = -1.5f;
        m_ratio = 500.0f;
        m_fallMs = 0.3f;
        break;
    default:
        return;
    }
    m_inputGain = dbToLinear(m_inputGainDb);
}

void CEffectDynamics::setparam(int code, int value)
{
    // Levels are held where their linear factors stay finite numbers.
    const float v = code >= kInputGain && code <= kTargetLevel && code != kRatio
        ? std::clamp(float(value), -400.0f, 300.0f)
        : float(value);
    switch (code) {
    case kPreset:
        applyPreset(value);
        break;
    case kFallTime:
        m_fallMs = v;
        break;
    case kRiseTime:
        m_riseMs = v;
        break;
    case kInputGain:
        m_inputGainDb = v;
        m_inputGain = v < -318.0f ? 0.0f : std::pow(10.0f, v * 0.05f);
        break;
    case kThreshold:
        m_thresholdDb = v;
        updateMakeUp();
        break;
    case kRatio:
        // A ratio of 0 would divide by zero in the make-up gain; it is taken as 1.
        m_ratio = v > 0.0f ? v : 1.0f;
        updateMakeUp();
        break;
    case kTargetLevel:
        m_targetLevelDb = v;
        break;
    case kStoredValue:
        m_storedValue = v;
        break;
    default:
        break;
    }
}

void CEffectDynamics::moveGain(float left)
{
    if (m_target != m_previousTarget) {
        m_previousTarget = m_target;
        const double timeMs = m_current < m_target ? m_riseMs : m_fallMs;
        const double frames = m_sampleRate / 1000.0 * timeMs;
        // A zero time (or a zero gain to start from) jumps straight to the target.
        m_step = frames > 0.0 && m_current > 0.0 ? std::pow(m_target / m_current, 1.0 / frames) : 0.0;
        if (!(m_step > 0.0) || !std::isfinite(m_step))
            m_current = m_target;
    }
    if (m_current == m_target)
        return;
    m_current *= m_step;
    const bool overshot = (m_step >= 1.0 && m_current > m_target) || (m_step < 1.0 && m_current < m_target);
    const bool falling = m_step < 1.0;
    const bool zeroCrossing = left == 0.0f || (left < 0.0f) != (m_lastLeft < 0.0f);
    if (overshot || (falling && m_fallMs < 5.0f && zeroCrossing))
        m_current = m_target;
}

// audio thread
void CEffectDynamics::process(float (*frames)[2], int count, float)
{
    if (!m_running || !frames || count <= 0)
        return;
    const double targetLevel = dbToLinear(m_targetLevelDb);
    const float holdLimit = 4.0f * m_sampleRate;
    for (int i = 0; i < count; ++i) {
        float left = frames[i][0] * m_inputGain;
        float right = frames[i][1] * m_inputGain;
        if (m_agcMode) {
            m_level = m_level * 0.5f + std::fabs(left + right) * 0.25f;
            m_levelDb = fastDb(m_level);
            if (m_levelDb > m_thresholdDb) {
                m_hold = 0;
                m_target = targetLevel / m_level;
            } else if (float(++m_hold) > holdLimit) {
                m_target = 1.0;
                m_hold = 0;
            }
            if (m_levelDb > m_targetLevelDb)
                m_target = targetLevel / m_level;
            moveGain(left);
            m_lastLeft = left;
            frames[i][0] = float(left * m_current);
            frames[i][1] = float(right * m_current);
        } else {
            float detect;
            if (m_lookAhead) {
                const int j = std::min(i + kLookAheadFrames, count - 1);
                detect = std::fabs(frames[j][0] + frames[j][1]) * m_inputGain * 0.5f;
            } else {
                m_level = m_level * 0.5f + std::fabs(left + right) * 0.25f;
                detect = m_level;
            }
            m_target = 1.0;
            m_levelDb = fastDb(detect);
            if (m_levelDb > m_thresholdDb) {
                const float r = (m_levelDb - m_thresholdDb) / m_ratio + m_thresholdDb;
                m_target = dbToLinear(r) / detect;
            }
            moveGain(left);
            m_lastLeft = left;
            const double g = double(m_makeUp) * m_current;
            frames[i][0] = float(left * g);
            frames[i][1] = float(right * g);
        }
    }
}
