/*
 * Adds a quality, a hold mode and a bypass flag of its own to the shared component filter. The
 * quality is fixed at construction and decides the component, the type and the name. Pane edits
 * arrive in applyPaneEdit, which sends hold and preset choices to the two slots here and the rest
 * to ZPKitFilter.
 */
#pragma once

#include "audio/effects/zpeffects/ZPKitFilter.h"

#include <atomic>

namespace dj::audio {

using ZPFilterReverb_minmax_struct = ZPFilter_minmax_struct;

// Reverberation in four qualities (types 8-11), with seven room presets and a hold mode.
// The bypass flag is the filter's own.
class ZPFilterReverb : public ZPKitFilter
{
    Q_OBJECT
public:
    ZPFilterReverb(float sampleRate, int channels, int quality);
    ZPFilterReverb(ZPFilterReverb& source);

    QString GetFilterName() const override;
    ZPFilterBaseType_enum GetFilterType() const override;
    int SetBypass(bool bypass) override;
    bool GetBypass() override;
    void SaveConfig(QDomElement& element) override;
    void LoadConfig(const QDomElement& element) override;

    int quality() const { return m_quality; }
    int GetHold();
    void SetHold(int mode);

protected:
    void applyPaneEdit(const FilterPaneEdit& edit) override
    {
        switch (edit.kind) {
        case FilterPaneEdit::Hold:
            receiveHoldChanged(edit.index);
            return;
        case FilterPaneEdit::Preset:
            receiveLoadPreset(edit.index);
            return;
        default:
            ZPKitFilter::applyPaneEdit(edit);
        }
    }

public slots:
    void receiveHoldChanged(int index);
    void receiveLoadPreset(int index);

protected:
    quvara::fx::FxProcessor* makeKit(float rate, int& code) override;
    void copyKitState(const quvara::fx::FxProcessor& from, quvara::fx::FxProcessor& to) override;
    int processLocked(float** in, float** out, int frames) override;

private:
    // Within 0 to 3 and set before makeKit first runs; a component built for a new sample rate
    // gets the same quality.
    int m_quality;
    // Atomic because SetBypass writes it without holding the sound state while the audio thread
    // reads it.
    std::atomic<bool> m_bypass {false};
};

} // namespace dj::audio
