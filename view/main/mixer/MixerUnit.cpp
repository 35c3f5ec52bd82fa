/*
 * Builds a narrow vertical strip in two blocks, m_bandPass above and m_volume below, that can be
 * shown or hidden separately. The constructor creates the controls from descriptors, assigns the
 * deck to the whole strip and leaves the link buttons hidden until showLinkButtons is called. Two
 * channel numbers are kept: m_deck fixes the strip's identity, while m_volumeChannel can later be
 * moved by setVolumeChannel for the lower block alone.
 */
#include "view/main/mixer/MixerUnit.h"

#include "view/main/skin/channel_walk.h"
#include "view/main/skin/element_factory.h"
#include "view/main/skin/skin_button_classes.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace dj::view {

// The text 1234 is a placeholder that the constructor replaces with the deck number; the two
// strings must stay the same.
DJ_SKIN_ELEMENT(textzone_mixer_deck_number, skin_textzones,
    "0;1;1;1234;#666666;Open Sans,-1,10,5,75,0,0,0,0,0;1;1;center;21;10;0;0")
DJ_SKIN_ELEMENT(autogain_button_mixer, skin_buttons,
    "mixer/mixer_check_box_green;1;toggle_autogain;0;gain;#b3b3b3;Roboto,-1,10,5,75,0,0,0,0,0;37;10;0;0;center;125;4")
DJ_SKIN_ELEMENT(kill_high_mixer, skin_buttons,
    "mixer/mixer_check_box_red;1;kill_high;0;high;#b3b3b3;Roboto,-1,10,5,75,0,0,0,0,0;37;10;0;0;center;125;4")
DJ_SKIN_ELEMENT(kill_mid_mixer, skin_buttons,
    "mixer/mixer_check_box_red;1;kill_medium;0;mid;#b3b3b3;Roboto,-1,10,5,75,0,0,0,0,0;37;10;0;0;center;125;4")
DJ_SKIN_ELEMENT(kill_low_mixer, skin_buttons,
    "mixer/mixer_check_box_red;1;kill_bass;0;low;#b3b3b3;Roboto,-1,10,5,75,0,0,0,0,0;37;10;0;0;center;125;4")
DJ_SKIN_ELEMENT(filter_button_mixer, skin_buttons,
    "mixer/mixer_check_box;1;toggle_pass_filter;0;;#b3b3b3;Roboto Medium,-1,9,5,75,0,0,0,0,0;37;10;0;0;center;125;4")
DJ_SKIN_ELEMENT(filter_browse_button_mixer, skin_buttons,
    "mixer/mixer_check_box;1;browse_filter_fx;0;;#b3b3b3;Roboto Medium,-1,9,5,75,0,0,0,0,0;37;10;0;0;center;125;4")
DJ_SKIN_ELEMENT(pfl_select_mixer, skin_buttons, "mixer/cue_btn;1;pfl_select;0;;;;;;;;")

namespace {

// %1 takes the action, so the gain knob's descriptor reads
// "...;400;up;gain;1;0;0;circle;;;reset;".
constexpr const char* kKnob = "eq_pot/2d_equalizer_potentiometer_center;29;400;up;%1;1;0;0;circle;;;reset;";

} // namespace

// Both channel members start as the deck. The width is fixed at 48, so the fixed sizes given to
// the controls below have to fit into it.
MixerUnit::MixerUnit(QWidget* parent, int deck)
    : QWidget(parent)
    , m_deck(deck)
    , m_volumeChannel(deck)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MixerUnit"));
    resize(48, 441);
    setMinimumWidth(48);
    setMaximumWidth(48);

    auto* root = new QVBoxLayout(this);
    root->setObjectName(QStringLiteral("verticalLayout_2"));
    root->setSpacing(0);
    root->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    root->addLayout(column);

    m_bandPass = new QWidget(this);
    m_bandPass->setObjectName(QStringLiteral("_bandPassWidget"));
    auto* main = new QVBoxLayout(m_bandPass);
    main->setObjectName(QStringLiteral("_mainVerticalLayout"));
    main->setSpacing(2);
    main->setContentsMargins(0, 0, 0, 0);
    auto* title = new QHBoxLayout;
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(0);
    m_linkLeft = named(new link_deck_left(m_bandPass), "button_link_left", 13, 12);
    auto* number = named(new textzone_mixer_deck_number(m_bandPass), "_deckNumberTitle", 0, 0);
    number->setMinimumSize(10, 13);
    number->setMaximumSize(50, 13);
    number->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_linkRight = named(new link_deck_right(m_bandPass), "button_link_right", 13, 12);
    title->addWidget(m_linkLeft);
    title->addWidget(number);
    title->addWidget(m_linkRight);
    main->addLayout(title);
    // Adds a knob at the end of the column, so the order of the calls below is the order on
    // screen. The action name goes into the descriptor, and the other name is just the object
    // name.
    auto knob = [&](const char* name, const char* action) {
        auto* widget = named(makeSlider(m_bandPass, QString::fromLatin1(kKnob).arg(QLatin1String(action))), name, 28, 32);
        main->addWidget(widget, 0, Qt::AlignHCenter);
    };
    // Takes a button already created, since each check button has a class of its own; 46 pixels
    // leaves one on either side of the strip.
    auto check = [&](button_view* button, const char* name) {
        main->addWidget(named(button, name, 46, 11), 0, Qt::AlignHCenter);
    };
    knob("_gainSlider", "gain");
    check(new autogain_button_mixer(m_bandPass), "_autogainButton");
    knob("deck1_high", "high");
    check(new kill_high_mixer(m_bandPass), "deck1_kill_high");
    knob("deck1_mid_3", "medium");
    check(new kill_mid_mixer(m_bandPass), "deck1_kill_mid_7");
    knob("deck1_low", "bass");
    check(new kill_low_mixer(m_bandPass), "deck1_kill_low");
    knob("deck1_filter", "set_pass_filter_amount");
    // The two filter buttons are 11 and 35 wide with no gap, together 46 like the check buttons
    // above.
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(0);
    filterRow->setContentsMargins(0, 2, 0, 3);
    // The knob filters only while this switch is on (it lights then).
    auto* filterSwitch = named(new filter_button_mixer(m_bandPass), "deck1_filter_button", 11, 11);
    filterSwitch->setToolTip(tr("Filter on/off: the FILTER knob acts while it is lit"));
    filterRow->addWidget(filterSwitch);
    filterRow->addWidget(named(new filter_browse_button_mixer(m_bandPass), "deck1_filter_button_2", 35, 11));
    main->addLayout(filterRow);
    column->addWidget(m_bandPass);

    m_volume = new QWidget(this);
    m_volume->setObjectName(QStringLiteral("_volumeWidget"));
    auto* grid = new QGridLayout(m_volume);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(0, 6, 0, 10);
    // With the 39 pixel pre-listen button in column 1, this one pixel column makes up the top row;
    // the fader row below spans both columns.
    grid->addItem(new QSpacerItem(1, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 0);
    m_pfl = named(new pfl_select_mixer(m_volume), "pfl_deck1_2", 39, 22);
    grid->addWidget(m_pfl, 0, 1);
    auto* faderRow = new QHBoxLayout;
    faderRow->setContentsMargins(4, 0, 4, 0);
    m_meter = makeVisual(m_volume, QStringLiteral("mixer/level;up;1;linear;level;0;vertical;;"));
    m_meter->setObjectName(QStringLiteral("_deck_vumeter"));
    m_meter->setFixedWidth(4);
    m_meter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_fader = makeSlider(
        m_volume, QStringLiteral("mixer/slider_mixer;mixer/thumb;10;up;level;1;0;0;vertical;;0 temporary;reset;"));
    m_fader->setObjectName(QStringLiteral("_deck_volume_fader"));
    m_fader->setFixedWidth(28);
    m_fader->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    faderRow->addWidget(m_meter);
    // Absorbs the spare width, which keeps the meter at the left edge and the fader at the right.
    faderRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    faderRow->addWidget(m_fader);
    grid->addLayout(faderRow, 1, 0, 1, 2);
    // The stretch gives spare height to this block, where the meter and fader can grow; the knobs
    // above keep their size.
    column->addWidget(m_volume, 1);

    // Runs after the controls are built, as does the search for text zones below: findChildren
    // returns only widgets that exist by then.
    assignChannel(this, m_deck);
    const auto zones = findChildren<textzone_view*>();
    for (textzone_view* zone : zones)
        zone->setFontSpacing(121);
    number->replaceTextFormat(QStringLiteral("1234"), QString::number(m_deck), false);

    QSizePolicy keep = m_linkLeft->sizePolicy();
    // A hidden link button keeps its place, so the deck number does not shift when one is shown or
    // hidden. Both buttons have the same fixed size, so one policy serves for both.
    keep.setRetainSizeWhenHidden(true);
    m_linkLeft->setSizePolicy(keep);
    m_linkRight->setSizePolicy(keep);
    m_linkLeft->hide();
    m_linkRight->hide();
}

MixerUnit::~MixerUnit() = default;

// Once this block is hidden the layout gives its height to the volume block, if that is visible.
void MixerUnit::showBandPass(bool visible)
{
    m_bandPass->setVisible(visible);
}

void MixerUnit::showVolume(bool visible)
{
    m_volume->setVisible(visible);
}

// Hiding works for any deck. Showing does nothing for a deck outside 1 to 4, which leaves both
// buttons as they were.
void MixerUnit::showLinkButtons(bool visible)
{
    if (!visible) {
        m_linkLeft->hide();
        m_linkRight->hide();
        return;
    }
    if (m_deck < 1 || m_deck > 4)
        return;
    // Each strip shows the link button that faces its partner (strips run 3, 1 | 2, 4).
    const bool left = m_deck == 1 || m_deck == 4;
    // Decks 1 and 3 face each other, as do 2 and 4: deck 1 shows its left button and deck 3 its
    // right one, deck 2 its right and deck 4 its left. Exactly one is visible.
    m_linkLeft->setVisible(left);
    m_linkRight->setVisible(!left);
}

// Assigns the three controls one by one, because assignChannel on the whole strip would redirect
// the knobs and kill buttons too. m_deck is untouched, so the number shown and the choice of link
// button do not change.
void MixerUnit::setVolumeChannel(int channel)
{
    m_volumeChannel = channel;
    assignChannel(m_fader, channel);
    assignChannel(m_meter, channel);
    m_pfl->setChannel(channel);
}

void MixerUnit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), themed("#2d2d2d"));
}

} // namespace dj::view
