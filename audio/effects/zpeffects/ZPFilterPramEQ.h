#pragma once

#include "audio/effects/zpeffects/ZPFilterBase.h"

namespace quvara::fx {
class ParamEq;
}

namespace dj::audio {

using ZPFilterPramEQ_minmax_struct = ZPFilter_minmax_struct;

// One equaliser section of thirteen types with frequency, Q and gain.
class ZPFilterPramEQ : public ZPFilterBase
{
    Q_OBJECT
public:
    ZPFilterPramEQ(float sampleRate, int channels);
    ZPFilterPramEQ(ZPFilterPramEQ& source);
    ~ZPFilterPramEQ() override;

    // audio thread
    int Process(float** in, float** out, int frames) override;
    float GetParam(int param) override;
    int SetBypass(bool bypass) override;
    bool GetBypass() override;
    int Reset() override;
    QString GetFilterName() const override { return QStringLiteral("ParamEQ"); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_ParamEQ; }
    bool SetSampleRate(int rate) override;

    int GetEQType();
    bool GetNoiseAddition();
    // Magnitude response at `hz` in dB, for the response graph.
    double GetResponse(double hz);
    // The response graph's points (Hz, -dB): 1 Hz, then every 10 Hz from 11 below Nyquist.
    QList<QPointF> responseCurve();

protected:
    void applyPaneEdit(const FilterPaneEdit& edit) override
    {
        switch (edit.kind) {
        case FilterPaneEdit::Mode:
            receiveEQTypeChanged(edit.index);
            return;
        case FilterPaneEdit::NoiseAddition:
            receiveNosieAdditionChanged(edit.flag);
            return;
        default:
            ZPFilterBase::applyPaneEdit(edit);
        }
    }

public slots:
    void receiveEQTypeChanged(int index);
    void receiveNosieAdditionChanged(bool on);

protected:
    int setParamLocked(int param, float value) override;
    void saveAttributes(QDomElement& element) override;
    bool loadAttributes(const QDomElement& element) override;
    bool paramSaved(int param) const override;
    QString paramElementName(int param) const override;

private:
    quvara::fx::ParamEq* m_eq = nullptr;
};

} // namespace dj::audio
