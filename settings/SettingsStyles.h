#pragma once

// Looks shared by the settings pages (each already rewritten for the light theme when it is
// in force, except where noted).
#include <QString>

class QWidget;

namespace dj::settings_styles {

inline constexpr const char* kCheckBoxImage = ":/settings/res/settings/check_box.svg";

// The pages' scroll area: dark scroll bars, #262626 widgets, no border. Without the two
// trailing rules it styles the pages' list popups.
QString scrollArea(bool withTrailingRules = true);
QString slider();
QString separatorLine();
// Row labels: grey, with the given left margin.
QString label(int leftMargin);
// The standard push button with the OK/Default width, palette-converted.
QString okButton();

} // namespace dj::settings_styles
