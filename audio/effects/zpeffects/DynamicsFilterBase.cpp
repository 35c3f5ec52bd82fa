/*
 * Saves and restores the mode and channel link of a dynamics filter as element attributes, passes
 * pane changes on to the derived class through virtual hooks, and decides from the mode whether
 * the ratio parameter is stored.
 */
#include "audio/effects/zpeffects/DynamicsFilterBase.h"

namespace dj::audio {

const ZPFilterDynamics_minmax_struct kDynamicsDefaultRows[6] = {
    {0, 0.0f, -60.0f, -120.0f, false},
    {1, 1.0f, 50.0f, 100.0f, false},
    {2, 0.00001f, 0.049995f, 0.1f, false},
    {3, 0.001f, 1.9995f, 4.0f, false},
    {4, -80.0f, 0.0f, 80.0f, false},
    {5, 0.0f, 0.005f, 0.01f, false},
};

void DynamicsFilterBase::saveAttributes(QDomElement& element)
{
    element.setAttribute(QStringLiteral("mode"), currentMode());
    element.setAttribute(QStringLiteral("channel-link"), currentLink() ? 1 : 0);
}

bool DynamicsFilterBase::loadAttributes(const QDomElement& element)
{
    bool ok = false;
    // An absent or non-numeric attribute fails toInt, so the filter keeps its current link, and
    // likewise its current mode below.
    const int link = element.attribute(QStringLiteral("channel-link")).toInt(&ok);
    if (ok)
        applyLink(link != 0);
    const int mode = element.attribute(QStringLiteral("mode")).toInt(&ok);
    if (ok)
        applyMode(mode);
    return true;
}

void DynamicsFilterBase::receiveOperationModeChanged(int index)
{
    // An index of -1, as a selector without a selection gives, leaves the mode alone.
    if (index != -1)
        applyMode(index);
}

void DynamicsFilterBase::receiveChannelLinkChanged(bool on)
{
    applyLink(on);
}

bool DynamicsFilterBase::paramSaved(int param) const
{
    // Parameter 1 is the ratio: mode 3 skips it, mode 0 saves it.
    return param != 1 || !dynamicsRatioUnused(currentMode());
}

bool DynamicsFilterBase::paramLoaded(int param, const QDomElement& element) const
{
    // The mode the element names decides; a missing or unreadable one counts as 0.
    return param != 1 || !dynamicsRatioUnused(element.attribute(QStringLiteral("mode")).toInt());
}

} // namespace dj::audio
