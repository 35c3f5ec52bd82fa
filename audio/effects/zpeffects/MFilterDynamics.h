/*
 * Holds the settings and the measuring state of an RMS dynamics filter. Mode and channel link can
 * be set directly or through the base class hooks applyMode and applyLink, which lead to the same
 * setters. Numbered parameters arrive through setParamLocked, and Process works from the one
 * FilterParams object that all of these change.
 */
#pragma once

#include "audio/effects/zpeffects/DynamicsFilterBase.h"

#include <array>
#include <vector>

namespace dj::audio {

// The program's own RMS compressor / limiter, per channel (or on the loudest channel when
// linked). Created by type number only.
class MFilterDynamics : public DynamicsFilterBase
{
    Q_OBJECT
public:
    // Ring of one channel's last 128 squared samples. `position` marks the oldest entry, the next
    // to be replaced, and `sum` follows the ring's total, so an entry and the sum have to change
    // together.
    struct RmsWindow
    {
        static constexpr int kLength = 128;
        std::array<float, kLength> squares {};
        unsigned position = 0;
        int length = kLength;
        float sum = 0.0f;
    };

    // Attack, release, gain and threshold are stored twice, as the set value and as the factor the
    // frame loop uses. Code that writes one must update the other, or the sound no longer matches
    // what GetParam reports.
    class FilterParams
    {
    public:
        virtual ~FilterParams() = default;
        virtual int getMode() const { return mode; }
        void setup(int rate, int channelCount);

        int sampleRate = 44100;
        int channels = 2;
        int mode = 0;
        float attackTime = 0.00001f;
        float attackCoef = 0.0f;
        float releaseTime = 0.001f;
        float releaseCoef = 0.0f;
        float gain = 0.0f;
        float gainFactor = 1.0f;
        float threshold = -10.0f;
        float thresholdLevel = 0.3162278f;
        float ratio = 1.0f;
        bool bypass = false;
        bool channelLink = false;
        // One entry per channel, resized in setup together with the windows; Process uses the same
        // index for both.
        std::vector<float> envelopes;
        std::vector<RmsWindow> windows;
    };

    MFilterDynamics(float sampleRate, int channels);
    MFilterDynamics(MFilterDynamics& source);

    // audio thread
    int Process(float** in, float** out, int frames) override;
    float GetParam(int param) override;
    int SetBypass(bool bypass) override;
    bool GetBypass() override;
    int Reset() override;
    QString GetFilterName() const override { return QString(); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_MDynamics; }
    bool SetSampleRate(int rate) override;

    int GetMode() const { return currentMode(); }
    // Handed to the processing thread, which reads them with the sound state held.
    void SetMode(int mode);
    bool GetChannelLink() const { return currentLink(); }
    void SetChannelLink(bool on);

protected:
    int setParamLocked(int param, float value) override;
    int currentMode() const override;
    bool currentLink() const override;
    void applyMode(int mode) override { SetMode(mode); }
    void applyLink(bool on) override { SetChannelLink(on); }

private:
    FilterParams m_params;
};

} // namespace dj::audio
