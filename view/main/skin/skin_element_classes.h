#pragma once

// Skin element classes that more than one panel creates, and the two with behaviour of
// their own beyond their descriptor.
#include "view/main/skin/skin_families.h"

namespace dj::view {

DJ_SKIN_ELEMENT(deck_pitch_slider_hidden, skin_sliders, ";;900;down;pitch;1;0;0;vertical_hidden;;0 temporary;reset;")
DJ_SKIN_ELEMENT(deck1_linear_songpos, skin_song_pos, "misc/d2_track_songpos;waveform_color;1;487;14;1000;")

// The deck's tempo as an editable field: typing a tempo sets the beat grid's tempo, which
// only a linear grid allows.
class textzone_bpm_editable_deck : public skin_textzones
{
public:
    explicit textzone_bpm_editable_deck(QWidget* parent);

    // 1 linear grid, 2 dynamic: the field takes input only for a linear grid and while the
    // tempo edit is not blocked.
    void updateMode(int bpmType);
};

} // namespace dj::view
