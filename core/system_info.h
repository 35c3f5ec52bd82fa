#pragma once

// Small services that ask the platform.
#include <QString>

class QWidget;

namespace dj {

// "Quvara/6.8.1 (Other OS; <os> <major>.<minor>; <width>x<height>; <locale> )" with the
// primary screen's available size and the system locale name.
QString get_user_agent();

// 72 divided by the primary screen's logical vertical DPI; 1 without a screen.
double getDpiYRatio();

// Microphone permission. Linux has no per-application permission: granted at once.
void askAudioInputPermissions();
bool checkHasAudioInputPermission();

} // namespace dj

// Window level: above 0 keeps the widget's window above the others, 0 or less makes it a
// normal window again.
void setLevel(QWidget* widget, long level);
