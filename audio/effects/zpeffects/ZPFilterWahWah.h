#pragma once

#include "audio/effects/zpeffects/ZPKitFilter.h"

namespace dj::audio {

using ZPFilterWahWah_minmax_struct = ZPFilter_minmax_struct;

// A band pass swept by a free-running oscillator around a mid frequency.
class ZPFilterWahWah : public ZPKitFilter
{
    Q_OBJECT
public:
    ZPFilterWahWah(float sampleRate, int channels);
    ZPFilterWahWah(ZPFilterWahWah& source);

    QString GetFilterName() const override { return QStringLiteral("WahWah"); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_WahWah; }

protected:
    quvara::fx::FxProcessor* makeKit(float rate, int& code) override;
};

} // namespace dj::audio
