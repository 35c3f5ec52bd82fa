/*
 * Turns literal descriptors into element classes through DJ_SKIN_ELEMENT, so a form creates an
 * element by its type and passes just a parent. The entries are buttons except icn_computer_spk, a
 * logo whose descriptor is a bare image path.
 */
#pragma once

// The named skin buttons that several forms share.
#include "view/main/skin/skin_families.h"

namespace dj::view {

// Fields are separated by semicolons and told apart by position, so empty ones must stay; commas
// belong inside a field, as in the font entries below.
DJ_SKIN_ELEMENT(link_deck_left, skin_buttons, "buttons/mixer_link_right;1;link_mixers;0;;;;;;;;")
DJ_SKIN_ELEMENT(link_deck_right, skin_buttons, "buttons/mixer_link_left;1;link_mixers;0;;;;;;;;")
DJ_SKIN_ELEMENT(track_mode_prev, skin_buttons, "deck/track_mode_prev;1;show_track_tab;-1;;;;;;;;")
DJ_SKIN_ELEMENT(track_mode_next, skin_buttons, "deck/track_mode_next;1;show_track_tab;+1;;;;;;;;")
DJ_SKIN_ELEMENT(slicer_toggle, skin_buttons, "deck/toggle_slicer;1;show_track_tab;2;;;;;;;;")
DJ_SKIN_ELEMENT(stem_mode_accapela, skin_buttons, "deck/stems_acapela_btn;1;stem_acapp;-1;;;;;;;;")
DJ_SKIN_ELEMENT(stem_mode_instrum, skin_buttons, "deck/stems_instrumental_btn;1;stem_instru;-1;;;;;;;;")
DJ_SKIN_ELEMENT(buttonSoundCard, skin_buttons,
    "buttons/btn_soundcard;0;nothing;auto;SND_CARD;#b3b3b3;Open Sans,-1,12,5,50,0,0,0,0,0;53;10;0;7;vcenter_hleft;0;50;")
DJ_SKIN_ELEMENT(buttonGoAudioSettings, skin_buttons,
    "buttons/btn_manual;0;nothing;auto;Manual Setup;#b3b3b3;Open Sans,-1,12,5,50,0,0,0,0,0;53;10;0;7;vcenter_hleft;0;50;")
DJ_SKIN_ELEMENT(icn_computer_spk, skin_logos, "visuals/icn_computerspeaker")

} // namespace dj::view
