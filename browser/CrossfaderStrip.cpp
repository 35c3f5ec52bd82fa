#include "browser/CrossfaderStrip.h"

#include "browser/CrossfaderElements.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace dj::view {

namespace {

template<typename Layout> Layout* layoutOf(QWidget* widget)
{
    if (auto* existing = qobject_cast<Layout*>(widget->layout()))
        return existing;
    delete widget->layout();
    auto* layout = new Layout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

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
        QGridLayout* grid = layoutOf<QGridLayout>(headphones);
        const int row = grid->rowCount();
        auto* picture = new headphones_image(headphones);
        picture->setFixedSize(24, 24);
        auto* mixCaption = new mixing_text(headphones);
        mixCaption->setFixedWidth(60);
        auto* volumeCaption = new level_text(headphones);
        volumeCaption->setFixedWidth(40);
        grid->addWidget(picture, row, 0);
        grid->addWidget(mixCaption, row, 1);
        grid->addWidget(new cue_mix_slider(headphones), row, 2);
        grid->addWidget(volumeCaption, row, 3);
        grid->addWidget(new headphones_slider(headphones), row, 4);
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
