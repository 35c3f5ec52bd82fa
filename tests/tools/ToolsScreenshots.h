#pragma once

// Pictures of the track tools for make screenshots, in the dark and the light theme: each is
// saved to the gallery and checked to hold a drawing in its theme.
#include "core/global_settings.h"
#include "dbase/LoadedLibraryFixture.h"
#include "support/Gallery.h"

#include <QWidget>
#include <cstdio>

namespace quvara::test {

class ToolsScreenshotsFixture : public LoadedLibraryFixture
{
protected:
    void TearDown() override
    {
        dj::global_settings.lightTheme = false;
        LoadedLibraryFixture::TearDown();
    }
    // Saves the widget's picture as "<name>_<theme>" in the theme in force; a widget that
    // would start work when shown (`show` false) is drawn without showing.
    static void shoot(QWidget& widget, const QString& name, bool show = true)
    {
        const bool light = dj::global_settings.isLightTheme();
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        if (show)
            widget.show();
        const QImage image = widget.grab().toImage();
        saveToGallery(image, name + QLatin1Char('_') + theme);
        const double grey = meanGreyLevel(image);
        std::printf("%s %s: mean grey %.1f\n", qPrintable(name), qPrintable(theme), grey);
        EXPECT_GT(grey, 1.0) << "blank " << name.toStdString();
        // Mostly light in the light theme, mostly dark in the dark one.
        EXPECT_EQ(grey > 128.0, light) << name.toStdString() << " in the wrong theme";
        widget.hide();
    }
};

} // namespace quvara::test
