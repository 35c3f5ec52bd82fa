#pragma once

// The settings pages the application builds at start-up, registered with the settings store,
// and their connections to the engine. The program's start-up and the tests of the wired
// window go through these functions.
#include <functional>

namespace dj {
class settings_panel;
class settings_general_ui;
class settings_mixer_ui;
class settingsDeck;
class settings_browser;
} // namespace dj
namespace dj::audio {
class BassControl;
class settings_record_ui;
}
namespace dj::view {
class DJMainWindow;
}

namespace dj::main {

struct SettingsPages
{
    dj::settings_general_ui* general = nullptr;
    dj::settingsDeck* deck = nullptr;
    dj::settings_mixer_ui* mixer = nullptr;
    dj::audio::settings_record_ui* record = nullptr;
    dj::settings_browser* browser = nullptr;
};

// The browser page (14), registered at once: built before the skin, because its first
// opening publishes the library file and the imports the rest of the start-up reads.
dj::settings_browser* buildBrowserPage();

// Gives a page its bottom row (info label and OK); grouped pages get theirs on the group.
using ButtonRow = std::function<void(dj::settings_panel* page)>;

// The general, deck and recording pages in groups (11, 12, 9), the mixer page (13) and the
// browser page (14, built here unless it was already), each with its row; the general page's
// theme switch and the browser page's display mode reach the window, and the browser's
// rekordbox import and export reach the browser page.
SettingsPages buildSettingsPages(const ButtonRow& buttons, dj::view::DJMainWindow* window);

// The mixer page's record to the engine (sent once now), the engine's effect list to the
// page, and a controller's curve-mode change back to the page. Null: the page lets go of
// the effect list before the engine goes.
void connectMixerPage(dj::audio::BassControl* engine);

} // namespace dj::main
