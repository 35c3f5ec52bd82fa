/*
 * Joins the plain help overlay with a Help object made for the same hub. Showing, hiding and
 * setting the map run the base class first and then Help, while balloon and update calls go to
 * Help alone. Once install has run, SkinServices makes this overlay for windows that are a GUIView
 * and the plain one for others.
 */
#include "view/main/MainHelpOverlay.h"

#include "view/skin/GUIView.h"
#include "view/skin/SkinServices.h"
#include "view/widgets/Help.h"

namespace dj::view {

MainHelpOverlay::MainHelpOverlay(GUIView* hub)
    : HelpOverlay(hub)
    , m_hub(hub)
    , m_help(new Help(hub))
{
    // Help can be destroyed before the overlay; clearing the pointer is what the null tests below
    // rely on.
    connect(m_help, &QObject::destroyed, this, [this] { m_help = nullptr; });
}

void MainHelpOverlay::install()
{
    SkinServices::instance().makeHelpOverlay = [](QWidget* window) -> HelpOverlay* {
        if (auto* hub = qobject_cast<GUIView*>(window))
            return new MainHelpOverlay(hub);
        return new HelpOverlay(window);
    };
}

void MainHelpOverlay::showHelp(bool selectCurrent, bool notification)
{
    HelpOverlay::showHelp(selectCurrent, notification);
    if (!m_help)
        return;
    // The hub's notification texts are built lazily; the general help text comes from it.
    m_help->setGeneralHelp(m_hub->getHelp());
    m_help->showHelp(selectCurrent, notification);
}

void MainHelpOverlay::hideHelp()
{
    HelpOverlay::hideHelp();
    if (m_help)
        m_help->hideHelp();
}

bool MainHelpOverlay::isShowingHelp() const
{
    return m_help ? !m_help->isHidden() : HelpOverlay::isShowingHelp();
}

void MainHelpOverlay::hideBalloon()
{
    if (m_help)
        m_help->hideBalloon();
}

void MainHelpOverlay::updateHelp()
{
    if (m_help)
        m_help->updateHelp();
}

void MainHelpOverlay::setMap(const QMultiMap<QString, QRect>& map)
{
    HelpOverlay::setMap(map);
    if (m_help)
        m_help->setMap(map);
}

} // namespace dj::view
