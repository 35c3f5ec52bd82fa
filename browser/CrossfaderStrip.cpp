/*
 * Builds the mixer widgets of two host panels and places them in the hosts' layouts. The hosts are
 * handled independently and a null one is skipped. Every widget is a child of its host, or of a
 * small grid inside it, so Qt deletes it with the panel. Each call creates a fresh set, so a panel
 * should be passed once.
 */
#include "browser/CrossfaderStrip.h"

#include "browser/CrossfaderElements.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace dj::view {

namespace {

template<typename Layout> Layout* layoutOf(QWidget* widget)
{
    // A layout of the wanted kind is kept with everything already in it. A widget can hold only
    // one layout, so one of another kind has to be deleted before the new one can be installed;
    // deleting null does nothing.
    if (auto* existing = qobject_cast<Layout*>(widget->layout()))
        return existing;
    delete widget->layout();
    auto* layout = new Layout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The comma fold runs the lambda once per type, left to right, so the template order is the order
// on screen: n = 0, 1, 2, 3 fills cells (0,0), (0,1), (1,0), (1,1).
template<typename... Switches> QWidget* switchGrid(QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    int n = 0;
    (
        [&] {
            auto* button = new Switches(grid);
            button->setFixedSize(15, 15);
            layout->addWidget(button, n / 2, n % 2);
            ++n;
        }(),
        ...);
    return grid;
}

} // namespace

void populateCrossfaderStrip(QWidget* headphones, QWidget* middle)
{
    if (headphones) {
        // Row 0 holds the panel's 14 px spacer; the knobs span the three rows beside it and
        // the captions the lower two. A knob has no size hint of its own: without its fixed
        // size the grid gives it no width at all.
        QGridLayout* grid = layoutOf<QGridLayout>(headphones);
        auto* picture = new headphones_image(headphones);
        picture->setFixedSize(24, 24);
        auto* mixCaption = new mixing_text(headphones);
        mixCaption->setFixedWidth(60);
        mixCaption->setMinimumHeight(14);
        auto* mixKnob = new cue_mix_slider(headphones);
        mixKnob->setFixedSize(28, 32);
        mixKnob->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* volumeCaption = new level_text(headphones);
        volumeCaption->setFixedWidth(40);
        volumeCaption->setMinimumHeight(14);
        auto* volumeKnob = new headphones_slider(headphones);
        volumeKnob->setFixedSize(28, 32);
        volumeKnob->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        grid->addWidget(picture, 0, 1, 3, 1);
        grid->addWidget(mixCaption, 1, 2, 2, 1);
        grid->addWidget(mixKnob, 0, 3, 3, 1);
        grid->addWidget(volumeCaption, 1, 4, 2, 1);
        grid->addWidget(volumeKnob, 0, 5, 3, 1);
    }
    if (middle) {
        QHBoxLayout* box = layoutOf<QHBoxLayout>(middle);
        box->addWidget(switchGrid<crossfader_switch_left_deck1, crossfader_switch_left_deck2,
            crossfader_switch_left_deck3, crossfader_switch_left_deck4>(middle));
        auto* fader = new crossfader_slider(middle);
        fader->setFixedSize(121, 28);
        box->addWidget(fader);
        box->addWidget(switchGrid<crossfader_switch_right_deck1, crossfader_switch_right_deck2,
            crossfader_switch_right_deck3, crossfader_switch_right_deck4>(middle));
    }
}

} // namespace dj::view
