#pragma once

#include "audio/effects/dsp/CEffect.h"

// Automatic gain control (the default mode), compressor and limiter on stereo frames.
class CEffectDynamics : public CEffect
{
public:
    enum Param {
        kPreset = 0,
        kFallTime = 1,
        kRiseTime = 2,
        kInputGain = 3,
        kThreshold = 4,
        kRatio = 5,
        kTargetLevel = 6,
        kStoredValue = 7
    };
    enum Preset { kPresetAgc = 0, kPresetCompressor = 1, kPresetLimiter = 2 };

    CEffectDynamics(void* context, float sampleRate);

    void edit() override;
    void start() override;
    void stop() override;
    void clear() override;
    // audio thread
    void process(float (*frames)[2], int count, float unused) override;
    void setparam(int code, int value) override;

    bool isRunning() const { return m_running != 0; }
    double currentGain() const { return m_current; }

    // Fast approximation of 20 log10(x) for x > 0; a very low value for x <= 0.
    static float fastDb(float x);
    // 10^(dB / 20), 0 for dB <= -318.8.
    static float dbToLinear(float db);

private:
    void applyPreset(int preset);
    void updateMakeUp();
    void moveGain(float left);

    void* m_context;
    unsigned int m_running = 0;
    float m_inputGainDb = 6.0f;
    float m_inputGain = 1.9952623f;
    float m_sampleRate;
    float m_level = 0.0f;
    float m_levelDb = 0.0f;
    float m_lastLeft = 0.0f;
    float m_makeUp = 1.0f;
    float m_thresholdDb = -42.0f;
    float m_ratio = 1.0f;
    float m_fallMs = 5000.0f;
    float m_riseMs = 35000.0f;
    double m_target = 1.0;
    double m_previousTarget = 1.0;
    double m_current = 1.0;
    double m_step = 1.0;
    float m_storedValue = 15.0f;
    float m_targetLevelDb = -12.0f;
    int m_hold = 0;
    unsigned int m_agcMode = 1;
    unsigned int m_lookAhead = 0;
};
