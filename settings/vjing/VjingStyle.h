#pragma once

// The looks the video-mixing page's parts share.
#include <QString>

namespace dj::vjing_style {

// A style text for the theme in force; with palette, also for the colour palette.
QString sheet(QString text, bool palette);
// The download progress fill: the accent at half opacity ("#7fRRGGBB").
QString progressColour();

} // namespace dj::vjing_style
