#pragma once

#include "audio/effects/zpeffects/ZPFilterBase.h"

namespace quvara::fx {
class DynamicsProcessor;
}

namespace dj::audio {

using ZPFilterDynamics_minmax_struct = ZPFilter_minmax_struct;

// Default ranges of the six dynamics parameters (threshold, ratio, attack, release, gain,
// look-ahead); the program's own compressor filter uses the same rows.
extern const ZPFilterDynamics_minmax_struct kDynamicsDefaultRows[6];

// Compressor, limiter, expander or noise gate with channel link and look-ahead. Acts only
// while the mixer's master-limiter option is on.
class ZPFilterDynamics : public ZPFilterBase
{
    Q_OBJECT
public:
    ZPFilterDynamics(float sampleRate, int channels);
    ZPFilterDynamics(ZPFilterDynamics& source);
    ~ZPFilterDynamics() override;

    // audio thread
    int Process(float** in, float** out, int frames) override;
    float GetParam(int param) override;
    void SaveConfig(QDomElement& element) override;
    void LoadConfig(const QDomElement& element) override;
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

public slots:
    void receiveOperationModeChanged(int index);
    void receiveChannelLinkChanged(bool on);

protected:
    int setParamLocked(int param, float value) override;
    bool paramInConfig(int param) const override;

private:
    quvara::fx::DynamicsProcessor* m_dyn = nullptr;
    // The mode the element being loaded names (0 when it names none), deciding param2.
    int m_loadingMode = -1;
};

}  // namespace dj::audio
