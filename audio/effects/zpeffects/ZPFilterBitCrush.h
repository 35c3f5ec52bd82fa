#pragma once

#include "audio/effects/zpeffects/ZPKitFilter.h"

namespace dj::audio {

using ZPFilterBitCrush_minmax_struct = ZPFilter_minmax_struct;

// Lowers the word length and the effective sample rate, and clips or wraps at a threshold.
class ZPFilterBitCrush : public ZPKitFilter
{
    Q_OBJECT
public:
    ZPFilterBitCrush(float sampleRate, int channels);
    ZPFilterBitCrush(ZPFilterBitCrush& source);

    QString GetFilterName() const override { return QStringLiteral("BitCrush"); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_BitCrush; }

protected:
    void applyPaneEdit(const FilterPaneEdit& edit) override
    {
        switch (edit.kind) {
        case FilterPaneEdit::Switch:
            receiveParam4Changed(edit.flag);
            return;
        default:
            ZPKitFilter::applyPaneEdit(edit);
        }
    }

public slots:
    // The wrap-around switch.
    void receiveParam4Changed(bool on);

protected:
    quvara::fx::FxProcessor* makeKit(float rate, int& code) override;
    // Knobs hand the crusher fractional bits and factors: no rounding to whole numbers.
    bool knobRoundsWhole() const override { return false; }
};

} // namespace dj::audio
