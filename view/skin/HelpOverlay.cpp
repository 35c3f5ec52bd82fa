/*
 * Keeps only a flag and a map: the constructor hides the widget, and showing or hiding help
 * afterwards never changes its visibility.
 */
#include "view/skin/HelpOverlay.h"

namespace dj::view {

HelpOverlay::HelpOverlay(QWidget* parent)
    : QWidget(parent)
{
    hide();
}

void HelpOverlay::showHelp(bool, bool)
{
    m_showing = true;
}

void HelpOverlay::hideHelp()
{
    m_showing = false;
}

void HelpOverlay::hideBalloon()
{ }

void HelpOverlay::updateHelp()
{ }

void HelpOverlay::setMap(const QMultiMap<QString, QRect>& map)
{
    m_map = map;
}

} // namespace dj::view
