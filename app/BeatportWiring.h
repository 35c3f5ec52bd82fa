#pragma once

// The Beatport service joined to the program: the manager registered with the library (the
// browser's nodes, lists and menus) before the library loads, the browser's "Connect" node,
// the accounts page registered under the connect category, and their removal at shutdown.
#include <functional>

namespace dj {
class settings_panel;
}
namespace dj::audio {
class BassControl;
}

namespace dj::main {

// Before the library loads (GUI thread); makes the manager on first use, opens
// "BEATPORT://" paths to the stream opener and joins the decks' fetches to it.
void installBeatportService(dj::audio::BassControl* engine);
// The accounts page with its bottom row, registered once.
void buildAccountsPage(const std::function<void(dj::settings_panel*)>& buttons);
// After the engine has closed its decks.
void removeBeatportService();

} // namespace dj::main
