#pragma once

#include "audio/effects/zpeffects/ZPFilterBase.h"

namespace dj::audio {

using ZPFilterDynamics_minmax_struct = ZPFilter_minmax_struct;
using MFilterDynamics_minmax_struct = ZPFilter_minmax_struct;

// Default ranges of the six dynamics parameters (threshold, ratio, attack, release, gain,
// look-ahead), shared by both dynamics filters.
extern const ZPFilterDynamics_minmax_struct kDynamicsDefaultRows[6];

// The ratio takes no part in the limiter (1) and noise-gate (3) modes.
inline bool dynamicsRatioUnused(int mode)
{
    return mode == 1 || mode == 3;
}

// What the two dynamics filters share in their filter element: "mode" and "channel-link",
// and the ratio left out in the modes that do not use it.
class DynamicsFilterBase : public ZPFilterBase
{
    Q_OBJECT
public:
    int mode() const { return currentMode(); }
    bool channelLink() const { return currentLink(); }

public slots:
    // The pane's mode and channel link; each class applies them under its filter lock.
    void receiveOperationModeChanged(int index);
    void receiveChannelLinkChanged(bool on);

protected:
    virtual int currentMode() const = 0;
    virtual bool currentLink() const = 0;
    virtual void applyMode(int mode) = 0;
    virtual void applyLink(bool on) = 0;

    void applyPaneEdit(const FilterPaneEdit& edit) override
    {
        if (edit.kind == FilterPaneEdit::Mode && edit.index != -1)
            applyMode(edit.index);
        else if (edit.kind == FilterPaneEdit::ChannelLink)
            applyLink(edit.flag);
        else
            ZPFilterBase::applyPaneEdit(edit);
    }

    void saveAttributes(QDomElement& element) override;
    bool loadAttributes(const QDomElement& element) override;
    bool paramSaved(int param) const override;
    bool paramLoaded(int param, const QDomElement& element) const override;
};

} // namespace dj::audio
