#pragma once

// The video-mixing page, built once at start-up with its bottom row and registered for
// category vjing (its construction publishes the stored video-mixing settings).
#include "app/SettingsPagesWiring.h"

namespace dj {
class SettingsVjing;
}

namespace dj::main {

dj::SettingsVjing* buildVjingPage(const ButtonRow& buttons);

} // namespace dj::main
