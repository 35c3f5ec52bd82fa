/*
 * Declares the deck's text zones and buttons as small classes, each tying a skin base class to one
 * descriptor string. The string is positional: fields are split by semicolons, and a button
 * without text still keeps its empty text fields so that the later ones stay in place. For a
 * button the fields begin with image, channel, action and value, so buttons may share an action
 * and differ only in value. Some also share an image: key_down_button and deck_loop_half both use
 * deck/loop_arrow_back, so new art there changes both.
 */
#pragma once

// The fixed elements of a deck panel. Their descriptors name deck 1; the panel gives every
// element its own deck after building.
#include "view/main/skin/skin_families.h"

namespace dj::view {

// Fonts are written in QFont's string form, with family, point size, pixel size, style hint and
// weight first; -1 means that size is unset. Thus "Roboto,-1,12" is 12 pixels high, while "Open
// Sans,10,-1" on the samplers-per-page button is 10 points. In the values, sampler page buttons
// count from 0: sampler_go_to_page1 sends 0 and sampler_go_to_page4 sends 3. Edit, save and export
// all send save_sample_pack and are told apart only by 0, 1 and 2. The wheel's BPM zone aligns
// right and its subunits zone left, so their digits meet when placed side by side.
DJ_SKIN_ELEMENT(textzone_general_text_deck, skin_textzones,
    "0;1;1;general;#808080;Roboto,-1,12,5,75,0,0,0,0,0;1;1;vcenter;64;14;0;0")
DJ_SKIN_ELEMENT(textzone_general_info_deck, skin_textzones,
    "0;1;1;general;#60b1d6;Open Sans,-1,18,5,50,0,0,0,0,0;1;1;right;64;25;0;0")
DJ_SKIN_ELEMENT(textzone_song_title_deck, skin_textzones,
    "0;1;0;%Title;#ffffff;Roboto,-1,14,5,75,0,0,0,0,0;1;1;left;337;28;0;0")
DJ_SKIN_ELEMENT(textzone_song_author_deck, skin_textzones,
    "0;1;0;%Author;#808080;Roboto,-1,12,5,75,0,0,0,0,0;1;1;left;282;17;0;0")
DJ_SKIN_ELEMENT(textzone_key_val_deck, skin_textzones,
    "0;1;0;%key;#00ff00;Open Sans,0,14,5,75,0,0,0,0,0;1;1;center;51;17;0;0")
DJ_SKIN_ELEMENT(textzone_key_bend_deck, skin_textzones,
    "0;1;0;%pkey;#b3b3b3;Open Sans,-1,11,5,75,0,0,0,0,0;1;1;center;51;17;0;0")
DJ_SKIN_ELEMENT(textzone_bpm_deck_wheel, skin_textzones,
    "0;1;1;%Pubpm;#ffffff;Roboto,-1,24,5,70,0,0,0,0,0;0;1;right;70;30;0;0")
DJ_SKIN_ELEMENT(textzone_pitch_percent_deck_wheel, skin_textzones,
    "0;1;1;%pitch_percent;#b3b3b3;Roboto,0,14,5,75,0,0,0,0,0;0;1;center;47;17;0;0")
DJ_SKIN_ELEMENT(textzone_bpm_subunits_deck_wheel, skin_textzones,
    "0;1;1;%Psbpm;#b3b3b3;Roboto,-1,15,5,70,0,0,0,0,0;0;1;left;70;30;0;0")
DJ_SKIN_ELEMENT(textzone_sample_page, skin_textzones,
    "0;default;1;PAGE;#b3b3b3;Roboto,-1,12,5,50,0,0,0,0,0;0;0;center;48;10;0;0")

DJ_SKIN_ELEMENT(key_down_button, skin_buttons, "deck/loop_arrow_back;1;key;-1;;;;;;;;")
DJ_SKIN_ELEMENT(key_up_button, skin_buttons, "deck/loop_arrow_next;1;key;+1;;;;;;;;")
DJ_SKIN_ELEMENT(deck_master_button, skin_buttons, "deck/top/master;1;select;auto;;;;;;;;")
DJ_SKIN_ELEMENT(deck_master_small_button, skin_buttons, "deck/top/master_small;1;select;auto;;;;;;;;")
DJ_SKIN_ELEMENT(sync_deck, skin_buttons, "deck/top/sync;1;sync;0;;;;;;;;")
DJ_SKIN_ELEMENT(sync_small_deck, skin_buttons, "deck/top/sync_small;1;sync;0;;;;;;;;")
DJ_SKIN_ELEMENT(deck_loop_on_off, skin_buttons,
    "deck/loop_on_off;1;loop;0;%loop;#b3b3b3;Open Sans,-1,12,5,50,0,0,0,0,0;53;10;0;0;center")
DJ_SKIN_ELEMENT(deck_loop_in, skin_buttons, "deck/loop_in;1;loop_in;auto;;;;;;;;")
DJ_SKIN_ELEMENT(deck_loop_out, skin_buttons, "deck/loop_out;1;loop_out;auto;;;;;;;;")
DJ_SKIN_ELEMENT(deck_loop_half, skin_buttons, "deck/loop_arrow_back;1;loop_half;0;;;;;;;;")
DJ_SKIN_ELEMENT(deck_loop_double, skin_buttons, "deck/loop_arrow_next;1;loop_double;0;;;;;;;;")
DJ_SKIN_ELEMENT(deck_cue_button, skin_buttons, "deck/cue_btn;1;cue_stop;auto temporary;;;;;;;;")
DJ_SKIN_ELEMENT(deck_play_button, skin_buttons, "deck/play;1;play_pause;0;;;;;;;;")
DJ_SKIN_ELEMENT(key_lock_deck, skin_buttons, "deck/key;1;toggle_keylock;0;;;;;;;;")
DJ_SKIN_ELEMENT(slip_mode_deck, skin_buttons, "deck/slip;1;slip_mode;auto;;;;;;;;")
DJ_SKIN_ELEMENT(quantize_button, skin_buttons, "deck/Q_deck;default;toggle_quantization;auto;;;;;;;;")
DJ_SKIN_ELEMENT(pitch_range_deck, skin_buttons,
    ";default;pitch_range;+1;%pitchrange%;#ffffff;Open Sans,-1,12,5,75,0,0,0,0,0;38;17;0;0;center")
DJ_SKIN_ELEMENT(sampler_number_of_samplers_deck, skin_buttons,
    "deck/sampler/no_selector;3;set_number_of_sampler_pages;0;%samplers_per_page;#b3b3b3;Open Sans,10,-1,5,75,0,0,0,0,0;38;17;0;0;left")
DJ_SKIN_ELEMENT(sampler_quantization_toggle_deck, skin_buttons, "deck/sampler/q;3;toggle_sampler_quantization;0;;;;;;;;")
DJ_SKIN_ELEMENT(sampler_edit_deck, skin_buttons, "deck/sampler/edit;3;save_sample_pack;0;;;;;;;;")
DJ_SKIN_ELEMENT(sampler_export_deck, skin_buttons, "deck/sampler/export;3;save_sample_pack;2;;;;;;;;")
DJ_SKIN_ELEMENT(sampler_save_deck, skin_buttons, "deck/sampler/save;3;save_sample_pack;1;;;;;;;;")
DJ_SKIN_ELEMENT(sampler_go_to_page1, skin_buttons, "deck/sampler/page;3;set_current_sampler_page;0;;;;;;;;")
DJ_SKIN_ELEMENT(sampler_go_to_page2, skin_buttons, "deck/sampler/page;3;set_current_sampler_page;1;;;;;;;;")
DJ_SKIN_ELEMENT(sampler_go_to_page3, skin_buttons, "deck/sampler/page;3;set_current_sampler_page;2;;;;;;;;")
DJ_SKIN_ELEMENT(sampler_go_to_page4, skin_buttons, "deck/sampler/page;3;set_current_sampler_page;3;;;;;;;;")

} // namespace dj::view
