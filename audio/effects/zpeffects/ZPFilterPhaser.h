#pragma once

#include "audio/effects/zpeffects/ZPKitFilter.h"

namespace dj::audio {

using ZPFilterPhaser_minmax_struct = ZPFilter_minmax_struct;

// A chain of up to ten phasing stages swept by an oscillator whose rate may follow the deck
// tempo. The ninth parameter is the stage count.
class ZPFilterPhaser : public ZPKitFilter
{
    Q_OBJECT
public:
    ZPFilterPhaser(float sampleRate, int channels);
    ZPFilterPhaser(ZPFilterPhaser& source);

    QString GetFilterName() const override { return QStringLiteral("Phaser"); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_Phaser; }
    float GetParam(int param) override;
    void changeParam(
        int param, float value, float min, float max, int beatIndex, const QList<QPointF>& points) override;

    int GetNumOfStages();
    void SetNumOfStages(int stages);

protected:
    quvara::fx::FxProcessor* makeKit(float rate, int& code) override;
    void copyKitState(const quvara::fx::FxProcessor& from, quvara::fx::FxProcessor& to) override;
    int applyKnobLocked(int param, int knobPosition) override;
    void saveAttributes(QDomElement& element) override;
    bool loadAttributes(const QDomElement& element) override;
    bool paramLoaded(int param, const QDomElement& element) const override;
};

} // namespace dj::audio
