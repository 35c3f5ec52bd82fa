/*
 * Re-themes the descendants of a widget in place, style sheets first and SVG buttons after, and
 * does nothing for a null widget.
 */
#include "view/widgets/invertWidget.h"

#include "core/global_settings.h"
#include "view/widgets/SvgButton.h"

#include <QWidget>

namespace dj::view {

void invertWidget(QWidget* widget)
{
    if (!widget)
        return;
    const auto descendants = widget->findChildren<QWidget*>();
    for (QWidget* child : descendants) {
        QString sheet = child->styleSheet();
        if (!sheet.isEmpty()) {
            // Setting a sheet makes Qt restyle the child and its own children, so an unchanged one
            // is not set again.
            const QString before = sheet;
            global_settings.convertStyleSheetToLightTheme(sheet);
            if (sheet != before)
                child->setStyleSheet(sheet);
        }
        if (auto* button = qobject_cast<SvgButton*>(child))
            button->updateMode();
    }
}

} // namespace dj::view
