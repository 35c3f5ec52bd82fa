#pragma once

namespace dj {

// An object whose queued calls drive something other than a window (a controller's lights,
// a file writer) carries this property set to true: the main window's repaint tick is not
// woken by its calls, so an idle window stays idle while the engine keeps reporting to it.
inline constexpr const char* kQuietReceiverProperty = "quvara_quiet_receiver";

} // namespace dj
