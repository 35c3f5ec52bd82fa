#pragma once

// Puts the crossfader strip's mixer elements into the panel's places for them: the
// headphone group (picture, "CUE/MIX" caption and knob, "VOL" caption and knob) and the
// middle group (deck switches 1 2 / 3 4 left, the crossfader, the same switches right).
class QWidget;

namespace dj::view {

// headphones and middle may already carry a layout (a grid and a box); the elements are
// appended to it, or to a new one.
void populateCrossfaderStrip(QWidget* headphones, QWidget* middle);

} // namespace dj::view
