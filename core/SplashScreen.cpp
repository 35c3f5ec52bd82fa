#include "core/SplashScreen.h"

namespace dj::common {

SplashScreen::SplashScreen(QWidget* parent, const QPixmap& pixmap, Qt::WindowFlags flags)
    : QSplashScreen(pixmap, flags)
{
    if (parent)
        setParent(parent, windowFlags());
}

} // namespace dj::common
