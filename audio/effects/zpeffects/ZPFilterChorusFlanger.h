#pragma once

#include "audio/effects/zpeffects/ZPKitFilter.h"

namespace dj::audio {

using ZPFilterChorusFlanger_minmax_struct = ZPFilter_minmax_struct;

// Chorus, flanger and vibrato: a short delay swept by an oscillator whose rate may follow the
// deck tempo as a note length.
class ZPFilterChorusFlanger : public ZPKitFilter
{
    Q_OBJECT
public:
    ZPFilterChorusFlanger(float sampleRate, int channels);
    ZPFilterChorusFlanger(ZPFilterChorusFlanger& source);

    QString GetFilterName() const override { return QStringLiteral("ChorusFlanger"); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_ChorusFlanger; }

protected:
    void applyPaneEdit(const FilterPaneEdit& edit) override
    {
        switch (edit.kind) {
        case FilterPaneEdit::Preset:
            receiveLoadPreset(edit.index);
            return;
        default:
            ZPKitFilter::applyPaneEdit(edit);
        }
    }

public slots:
    void receiveLoadPreset(int index);

protected:
    quvara::fx::FxProcessor* makeKit(float rate, int& code) override;
};

} // namespace dj::audio
