#pragma once

// The skin elements of the browser's crossfader strip: the headphones picture, the cue/mix
// and headphone volume knobs with their captions, the crossfader and the two columns of
// deck switches. Each passes one fixed descriptor to its skin view and does nothing else;
// the view parses it, sends its action when operated and follows the engine's reports.
// They declare no meta-object of their own: find them by their object name (the class name).
#include "view/skin/button_view.h"
#include "view/skin/logo_view.h"
#include "view/skin/slider_view.h"
#include "view/skin/textzone_view.h"

namespace dj::view {

#define DJ_STRIP_ELEMENT(Name, Base, Descriptor, ...)                                                   \
    class Name : public Base                                                                            \
    {                                                                                                   \
    public:                                                                                             \
        explicit Name(QWidget* parent)                                                                  \
            : Base(parent, QStringLiteral(Descriptor) __VA_ARGS__)                                      \
        {                                                                                               \
            setObjectName(QStringLiteral(#Name));                                                       \
        }                                                                                               \
        ~Name() override = default;                                                                     \
    };

// Buttons lay out by their widget rectangle, as the main window's skin buttons do.
class strip_button : public button_view
{
public:
    strip_button(QWidget* parent, const QString& descriptor)
        : button_view(parent, descriptor)
    {
        setAttribute(Qt::WA_LayoutUsesWidgetRect, true);
    }
};

DJ_STRIP_ELEMENT(headphones_image, logo_view, "mixer/headphones")
DJ_STRIP_ELEMENT(mixing_text, textzone_view,
    "0;2;1;CUE/MIX;#808080;Roboto,-1,11,5,75,0,0,0,0,0;0;0;right;30;15;0;0;125", , true)
DJ_STRIP_ELEMENT(cue_mix_slider, slider_view,
    "left_pot/2d_equalizer_potentiometer_left;29;400;down;headphone_mix;default;0;0;circle;;;reset;")
DJ_STRIP_ELEMENT(level_text, textzone_view,
    "0;2;1;VOL;#808080;Roboto,-1,11,5,75,0,0,0,0,0;0;0;right;30;15;0;0;125", , true)
DJ_STRIP_ELEMENT(headphones_slider, slider_view,
    "left_pot/2d_equalizer_potentiometer_left;29;400;down;headphone_volume;default;0;0;circle;;;reset;")
DJ_STRIP_ELEMENT(crossfader_switch_left_deck1, strip_button, "fx/deck_1small;1;crossfader_toggle_source_left;1;;;;;;;;")
DJ_STRIP_ELEMENT(crossfader_switch_left_deck2, strip_button, "fx/deck_2small;2;crossfader_toggle_source_left;1;;;;;;;;")
DJ_STRIP_ELEMENT(crossfader_switch_left_deck3, strip_button, "fx/deck_3small;3;crossfader_toggle_source_left;0;;;;;;;;")
DJ_STRIP_ELEMENT(crossfader_switch_left_deck4, strip_button, "fx/deck_4small;4;crossfader_toggle_source_left;0;;;;;;;;")
DJ_STRIP_ELEMENT(crossfader_slider, slider_view,
    "mixer/slider_crossfader;mixer/thumb_crossfader;10;up;crossfader;default;0;0;horizontal;;;reset;")
DJ_STRIP_ELEMENT(
    crossfader_switch_right_deck1, strip_button, "fx/deck_1small;1;crossfader_toggle_source_right;1;;;;;;;;")
DJ_STRIP_ELEMENT(
    crossfader_switch_right_deck2, strip_button, "fx/deck_2small;2;crossfader_toggle_source_right;1;;;;;;;;")
DJ_STRIP_ELEMENT(
    crossfader_switch_right_deck3, strip_button, "fx/deck_3small;3;crossfader_toggle_source_right;0;;;;;;;;")
DJ_STRIP_ELEMENT(
    crossfader_switch_right_deck4, strip_button, "fx/deck_4small;4;crossfader_toggle_source_right;0;;;;;;;;")

#undef DJ_STRIP_ELEMENT

} // namespace dj::view
