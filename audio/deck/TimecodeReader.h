#pragma once

// Turns the stereo carrier of a timecode record into a playback speed per sample: the
// speed follows from the time between zero crossings of the left channel against the
// carrier's nominal frequency, the direction from the sign of the right channel at those
// crossings. 1 = nominal speed, negative = backwards, 0 = stopped (signal below the
// threshold).
//
// prepareToPlay and setType run on the deck thread; processBlock on the audio thread, where
// it allocates nothing as long as blocks stay within the block size given to prepareToPlay.
#include "audio/deck/TurntableFilter.h"

#include <vector>

class TimecodeReader
{
public:
    enum VinylType : int { None = 0, Type1, Type2, Type3, Type4, Type5, Type6, Type7 };

    struct Event
    {
        double sample;
        float speed;
        float level;
    };

    TimecodeReader();

    void prepareToPlay(double sampleRate, int blockSize);
    void setType(VinylType type);
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setThresholdDb(float db) { m_thresholdDb = db; }
    void setInputGainDb(float db) { m_inputGainDb = db; }
    void rebuildFilters(float q);
    void rebuildControlFilter(float amount);

    // Analyses and filters one block in place (left = channels[0], right = channels[1]).
    void processBlock(float** channels, int count);
    const std::vector<float>& getFreqArray() const { return m_frequencyArray; }
    const std::vector<Event>& events() const { return m_events; }

    // Carrier of a vinyl type in Hz; negative reverses the sense of direction, 0 = none.
    static float carrierFor(int type);

private:
    void buildFreqArray(int count);

    std::vector<float> m_frequencyArray;
    std::vector<Event> m_events;
    float m_lastSpeed = 0.0f;
    float m_previousSample = 0.0f;
    std::vector<float> m_levelRing;
    int m_levelRingSize = 32;
    int m_levelRingIndex = 0;
    int m_sampleRate = 0;
    float m_speedEstimate = 0.0f;
    float m_samplesSinceCrossing = 0.0f;
    float m_thresholdDb = -30.0f;
    float m_inputGainDb = 0.0f;
    int m_vinylType = None;
    float m_carrierHz = 0.0f;
    bool m_preFilterEnabled = true;
    TurntableFilter m_lowPassLeft, m_lowPassRight, m_highPassLeft, m_highPassRight;
    bool m_bandPassEnabled = true;
    TurntableFilter m_bandPassLeft, m_bandPassRight;
    float m_bandPassQ = 0.70710677f;
    bool m_controlFilterEnabled = true;
    TurntableFilter m_controlFilter;
    float m_controlCutoffHz = 10.0f;
    float m_unusedCutoffHz = 50.0f;
    bool m_enabled = true;
};
