#pragma once

namespace dj {

// An object whose queued calls or timer events drive something other than a window (a
// controller's lights, a file writer, a periodic check that repaints by itself when it finds
// a change) carries this property set to true: the main window's repaint tick is not woken
// by them, so an idle window stays idle while the engine keeps reporting to it.
inline constexpr const char* kQuietReceiverProperty = "quvara_quiet_receiver";

} // namespace dj
