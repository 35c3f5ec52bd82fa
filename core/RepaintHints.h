#pragma once

namespace dj {

// The main window's repaint tick; the visuals window keeps the same pace on its own.
inline constexpr int kRepaintTickMs = 16;

// An object whose queued calls or timer events drive something other than a window (a
// controller's lights, a file writer, a periodic check that repaints by itself when it finds
// a change) carries this property set to true: the main window's repaint tick is not woken
// by them, so an idle window stays idle while the engine keeps reporting to it.
inline constexpr const char* kQuietReceiverProperty = "quvara_quiet_receiver";

// A timer that paces its own drawing (the waveforms' frame clock, the visuals window's own
// tick) carries this property set to true: its firing alone does not wake the main window's
// repaint tick.
inline constexpr const char* kPacingTimerProperty = "quvara_pacing_timer";

} // namespace dj
