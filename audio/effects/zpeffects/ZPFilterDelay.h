#pragma once

#include "audio/effects/zpeffects/ZPKitFilter.h"

#include <atomic>
#include <vector>

namespace dj::audio {

using ZPFilterDelay_minmax_struct = ZPFilter_minmax_struct;

// The longest delay time the tempo lock sets, in seconds: what the delay line holds.
extern std::atomic<float> g_actual_max_delay;

// Stereo echo with an oscillator on the delay time. Tempo-locked, the time follows a note
// length; a change of time fades the echo out to the dry input, switches, and fades it in.
class ZPFilterDelay : public ZPKitFilter
{
    Q_OBJECT
public:
    ZPFilterDelay(float sampleRate, int channels);
    ZPFilterDelay(ZPFilterDelay& source);

    QString GetFilterName() const override { return QStringLiteral("Delay"); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_Delay; }
    bool SetSampleRate(int rate) override;

    // Frames of one half of a transition, and how far the current one has gone.
    int transitionLength() const
    {
        settleSound();
        return m_transitionLength;
    }
    int transitionPosition() const
    {
        settleSound();
        return m_transitionPosition;
    }
    // The process-wide transition duration in ms (150 until the setting says otherwise).
    static int transitionDurationMs();
    // One frame of the transition mix: out = a + b - a*b with a = dry*g, b = wet*(1 - g).
    static float transitionMix(float dry, float wet, float g);

protected:
    quvara::fx::FxProcessor* makeKit(float rate, int& code) override;
    int processLocked(float** in, float** out, int frames) override;
    void beforeBlockLocked() override { }
    float lockedValue(int note) const override;

private:
    int processPiece(float** in, float** out, int frames);
    void mixFrames(float** out, int from, int count, int position, int step);

    int m_transitionPosition = 0;
    int m_transitionLength = 0;
    std::vector<float> m_dry[2];
    int m_dryCapacity = 0;
};

} // namespace dj::audio
