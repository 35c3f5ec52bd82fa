#pragma once

#include <cstdint>

// The interface value scale: every slider, knob and position travels as an integer
// 0 ... UI_MAX, UI_MID being the middle (centre detent of a knob, pitch zero).
inline constexpr int UI_MAX = 32766;
inline constexpr int UI_MID = 16383;

namespace dj {

// Exit code (and "close" action number) that asks main to start the program again.
inline constexpr int RESTART_EXIT_CODE = 221133;
// An older restart request number that is still honoured wherever a restart is recognised.
inline constexpr int RESTART_EXIT_CODE_ALIAS = 590250;

constexpr bool isRestartCode(double code)
{
    return code == RESTART_EXIT_CODE || code == RESTART_EXIT_CODE_ALIAS;
}

// Soft takeover: a control picks the value up when it comes within 5 % of the scale.
inline constexpr double SOFT_TAKEOVER_WINDOW = UI_MAX * 0.05;

} // namespace dj
