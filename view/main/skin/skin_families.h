#pragma once

// The family bases of the fixed skin elements. A family member is a class whose only code
// is a constructor handing one literal descriptor to its family base, so a form creates an
// element by its type. Members declare no meta-object of their own: a search for the view
// class finds them.
#include "view/skin/button_view.h"
#include "view/skin/logo_view.h"
#include "view/skin/slider_view.h"
#include "view/skin/songpos_view.h"
#include "view/skin/textzone_view.h"
#include "view/skin/visual_view.h"

#include <QString>

namespace dj::view {

class skin_buttons : public button_view
{
public:
    skin_buttons(QWidget* parent, const QString& descriptor)
        : button_view(parent, descriptor)
    {
        setAttribute(Qt::WA_LayoutUsesWidgetRect, true);
    }
};

// Skin text zones follow the engine's property messages by themselves.
class skin_textzones : public textzone_view
{
public:
    skin_textzones(QWidget* parent, const QString& descriptor)
        : textzone_view(parent, descriptor, true)
    {
    }
};

class skin_sliders : public slider_view
{
public:
    using slider_view::slider_view;
};

class skin_logos : public logo_view
{
public:
    skin_logos(QWidget* parent, const QString& descriptor)
        : logo_view(parent, descriptor)
    {
    }
};

class skin_song_pos : public songpos_view
{
public:
    using songpos_view::songpos_view;
};

class skin_visuals : public visual_view
{
public:
    using visual_view::visual_view;
};

} // namespace dj::view

// One element class: a constructor passing its descriptor literal to the family base.
#define DJ_SKIN_ELEMENT(Name, Family, Descriptor)                                                        \
    class Name : public Family                                                                          \
    {                                                                                                   \
    public:                                                                                             \
        explicit Name(QWidget* parent)                                                                  \
            : Family(parent, QStringLiteral(Descriptor))                                                \
        {                                                                                               \
        }                                                                                               \
    };
