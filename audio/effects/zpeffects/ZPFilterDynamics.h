/*
 * Declares a chain filter that owns one DynamicsProcessor and answers the virtual hooks of
 * DynamicsFilterBase with that processor's parameters, mode and channel link.
 */
#pragma once

#include "audio/effects/zpeffects/DynamicsFilterBase.h"

namespace quvara::fx {
class DynamicsProcessor;
}

namespace dj::audio {

// Compressor, limiter, expander or noise gate with channel link and look-ahead. Acts only
// while the mixer's master-limiter option is on.
class ZPFilterDynamics : public DynamicsFilterBase
{
    Q_OBJECT
public:
    ZPFilterDynamics(float sampleRate, int channels);
    ZPFilterDynamics(ZPFilterDynamics& source);
    ~ZPFilterDynamics() override;

    // audio thread
    int Process(float** in, float** out, int frames) override;
    float GetParam(int param) override;
    int SetBypass(bool bypass) override;
    bool GetBypass() override;
    int Reset() override;
    QString GetFilterName() const override { return QStringLiteral("Dynamics"); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_Dynamics; }
    bool SetSampleRate(int rate) override;

    int GetMode();
    bool GetChannelLink();
    void SetMode(int mode);
    void SetChannelLink(bool on);

protected:
    // Goes straight to the processor without soundEdit, so the caller must already have entered
    // the sound side.
    int setParamLocked(int param, float value) override;
    int currentMode() const override;
    bool currentLink() const override;
    void applyMode(int mode) override { SetMode(mode); }
    void applyLink(bool on) override { SetChannelLink(on); }

private:
    // Owned: created in the constructors, replaced by SetSampleRate and destroyed in the
    // destructor. Null if creation failed.
    quvara::fx::DynamicsProcessor* m_dyn = nullptr;
};

} // namespace dj::audio
