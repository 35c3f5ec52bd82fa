#pragma once

class QWidget;

namespace dj::view {

// Flips an existing widget tree to the theme now in force: every descendant's style sheet
// goes through the light-theme rewrite (set only when it changes), and every SVG button
// reloads its images. The widget itself is left alone.
void invertWidget(QWidget* widget);

} // namespace dj::view
