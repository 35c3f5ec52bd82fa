#pragma once

#include <QSplashScreen>

namespace dj::common {

// The start-up splash screen.
class SplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    SplashScreen(QWidget* parent, const QPixmap& pixmap, Qt::WindowFlags flags = {});
};

} // namespace dj::common
