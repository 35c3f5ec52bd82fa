/*
 * Walks a widget tree depth first to hand its skin elements a channel, and supplies a separator
 * line and a colour converted to the theme in force at the time of the call.
 */
#include "view/main/skin/channel_walk.h"

#include "core/global_settings.h"
#include "view/skin/DJWidget.h"

namespace dj::view {

void assignChannel(QWidget* root, int channel)
{
    if (!root)
        return;
    // Direct children are enough because the recursion covers deeper levels; a full search would
    // visit those widgets repeatedly.
    const auto children = root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        assignChannel(child, channel);
    if (auto* element = qobject_cast<DJWidget*>(root))
        element->setChannel(channel);
}

QFrame* verticalLine(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QColor themed(const char* darkColour)
{
    QColor colour(QString::fromLatin1(darkColour));
    if (global_settings.isLightTheme())
        global_settings.convertColorToLightTheme(colour);
    return colour;
}

} // namespace dj::view
