/*
 * Builds the effects row of one unit from skin descriptors and then gives its controls their
 * targets. The constructor first lays out the columns, then calls assignChannel for the unit, and
 * only after that numbers the slots through setEffectNumber and points the deck switches at their
 * decks. Text zones start with a placeholder from their descriptor that is swapped for the value
 * they show. The theme is cached in m_light, which paintEvent reads and updateMode refreshes.
 */
#include "view/main/effects/EffectsWidget.h"

#include "core/global_settings.h"
#include "view/main/skin/channel_walk.h"
#include "view/main/skin/element_factory.h"
#include "view/main/skin/skin_families.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace dj::view {

// The placeholders in these descriptors, %peffect1_param1 and %effect1, are searched for literally
// by the replaceTextFormat calls below. Change one here and the matching search text has to change
// too. textzone_effect_value serves three readouts: a slot's parameter, the wetness and the macro
// amount.
DJ_SKIN_ELEMENT(dry_wet_text, skin_buttons,
    "#000000;1;nothing;1;DRY/WET;#b3b3b3;Roboto,-1,11,5,50,0,0,0,0,0;53;10;0;0;center")
DJ_SKIN_ELEMENT(textzone_effect_value, skin_textzones,
    "0;1;1;%peffect1_param1;#808080;Open Sans,-1,12,5,75,0,0,0,0,0;1;1;center;21;10;0;0")
DJ_SKIN_ELEMENT(effect_toggle_macro_fx_text, skin_buttons,
    "#000000;1;show_macrofx_range;1;MACRO FX   ;#b3b3b3;Roboto,-1,11,5,50,0,0,0,0,0;53;10;0;0;center")
DJ_SKIN_ELEMENT(show_efect_doubleslider, skin_buttons,
    "fx/macrofx_set;2;show_macrofx_range;0;;#ffffff;Arial,6,-1,5,50,0,0,0,0,0;37;10;0;0;center")
DJ_SKIN_ELEMENT(toggle_macro_fx_sliders, skin_buttons,
    "fx/on_toggle_btn;1;toggle_macro_fx_panel;panel_macro_fx1_A^panel_macro_fx2_A;;#ffffff;Macro Fx,6,-1,5,50,0,0,0,0,0;37;10;0;0;center")
DJ_SKIN_ELEMENT(textzone_effect_deck, skin_textzones,
    "0;1;1;DECK;#b3b3b3;Roboto,-1,11,5,75,0,0,0,0,0;1;1;center;21;10;0;0;125")
DJ_SKIN_ELEMENT(fx_switch_deck1, skin_buttons, "fx/deck_1small;1;toggle_effect_bank;1;;;;;;;;")
DJ_SKIN_ELEMENT(fx_switch_deck2, skin_buttons, "fx/deck_2small;1;toggle_effect_bank;1;;;;;;;;")
DJ_SKIN_ELEMENT(fx_switch_deck3, skin_buttons, "fx/deck_3small;1;toggle_effect_bank;1;;;;;;;;")
DJ_SKIN_ELEMENT(fx_switch_deck4, skin_buttons, "fx/deck_4small;1;toggle_effect_bank;1;;;;;;;;")
DJ_SKIN_ELEMENT(fx_switch_deckM, skin_buttons, "fx/deck_Msmall;1;toggle_effect_bank;1;;;;;;;;")
DJ_SKIN_ELEMENT(effect_select_deck_text, skin_buttons,
    "#000000;1;effect_select;1;%effect1;#ffffff;Roboto,8,-1,5,50,0,0,0,0,0;53;10;0;0;center")
DJ_SKIN_ELEMENT(effect_toggle_button, skin_buttons,
    "fx/on_toggle_btn;1;toggle_effect;1;;#ffffff;Arial,6,-1,5,50,0,0,0,0,0;53;10;0;0;center")

namespace {

// Shared by the slot, wetness and macro knobs: %1 is the action, %2 is 1 for a slot knob and 0 for
// the other two, %3 is the reset entry. For a slot it becomes
// "sliders/effects_slider;29;400;down;set_effect_param1;1;1;0;circle;;;reset:1;".
constexpr const char* kEffectsKnob = "sliders/effects_slider;29;400;down;%1;1;%2;0;circle;;;%3;";

// Equal stretches on both sides share the spare width, so a fixed-size widget stays in the middle.
// The row is created without a parent; the caller must add it to another layout, which then owns
// it.
QHBoxLayout* centred(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(widget);
    row->addStretch(1);
    return row;
}

} // namespace

// Builds the slot in a neutral state: the descriptors all speak of effect 1 and m_slot is 0 until
// setEffectNumber runs. The title lies across the top, with the knob and its value on the left
// below it and the toggle and range slider on the right.
SingleEffectWidget::SingleEffectWidget(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SingleEffectWidget"));
    resize(128, 87);
    setMinimumSize(20, 20);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(3);
    column->setContentsMargins(1, 0, 1, 0);
    m_title = named(new effect_select_deck_text(this), "_fxTitleAndSelect");
    m_title->setFixedHeight(22);
    column->addWidget(m_title);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    m_knob = named(makeSlider(this, QString::fromLatin1(kEffectsKnob).arg(QLatin1String("set_effect_param1"),
                                        QLatin1String("1"), QLatin1String("reset:1"))),
        "_effectPot");
    m_knob->setFixedSize(28, 32);
    left->addLayout(centred(m_knob));
    m_value = named(new textzone_effect_value(this), "_effect_value");
    m_value->setFixedHeight(16);
    left->addWidget(m_value);
    row->addLayout(left);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    m_toggle = named(new effect_toggle_button(this), "_toggleButton");
    m_toggle->setFixedSize(34, 18);
    right->addLayout(centred(m_toggle));
    auto* rangeFrame = named(new QWidget(this), "double_slider1_frame");
    rangeFrame->setFixedHeight(16);
    auto* rangeBox = new QVBoxLayout(rangeFrame);
    rangeBox->setSpacing(0);
    rangeBox->setContentsMargins(0, 0, 0, 0);
    m_range = named(makeSlider(rangeFrame,
                        QStringLiteral("fx/bg_slider_range;fx/thumb_slider_range;400;up;set_limits_param1;1;1;0;"
                                       "horizontal_double;;0 temporary;reset;")),
        "_doubleSlider");
    rangeBox->addWidget(m_range);
    right->addWidget(rangeFrame);
    row->addLayout(right);
    column->addLayout(row);
    // Has no height but asks for width, so the column takes part in horizontal growth without
    // getting taller.
    column->addItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

SingleEffectWidget::~SingleEffectWidget() = default;

// Turns a neutral slot into a numbered one. The search texts are the slot 1 forms from the
// descriptors: for slot 3 the value zone goes from %peffect1_param1 to %peffect3_param1 and the
// title from %effect1 to %effect3. EffectsWidget calls this once for each slot, after
// assignChannel.
void SingleEffectWidget::setEffectNumber(int unit, int slot)
{
    m_slot = slot;
    m_toggle->setChannelAndValueForPerformanceSampler(unit, slot, false);
    m_title->setChannelAndValueForPerformanceSampler(unit, slot, false);
    const QString s = QString::number(slot);
    m_value->replaceTextFormat(QStringLiteral("%peffect1_param1"), QStringLiteral("%peffect") + s + QStringLiteral("_param1"), false);
    if (m_title->label())
        m_title->label()->replaceTextFormat(QStringLiteral("%effect1"), QStringLiteral("%effect") + s, false);
    // Both members are plain QWidget pointers and the cast is not checked at run time, so they
    // must keep coming from makeSlider with a type that is a slider_view.
    static_cast<slider_view*>(m_knob)->setPrivateValue(slot);
    static_cast<slider_view*>(m_range)->setPrivateValue(slot);
    // Caption colours: grey, white while hovered.
    for (int state : {0, 1, 2, 5, 6}) {
        const bool bright = state == 1 || state == 5;
        // The hook captures bright by value because it outlives this loop. It reads the theme each
        // time it runs, so captions follow a theme switch: states 1 and 5 give black in the light
        // theme and white in the dark one, the other states a grey.
        m_title->setPaintHook(state, [bright](button_view* button, QPainter*) {
            const bool light = global_settings.isLightTheme();
            const QColor colour = bright ? (light ? QColor("#000000") : QColor("#ffffff"))
                                         : (light ? QColor("#4c4c4c") : QColor("#b3b3b3"));
            if (button->label())
                button->label()->setOverrideColor(colour);
        });
    }
}

// Channel numbers are handed out at the end, once the child widgets exist. Pointers kept in local
// arrays do not own anything; the widgets belong to their Qt parents.
EffectsWidget::EffectsWidget(QWidget* parent, int unit)
    : QWidget(parent)
    , m_unit(unit)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("EffectsWidget"));
    resize(870, 72);
    // Equal minimum and maximum fix the height at 72 while the width stays free.
    setMinimumHeight(72);
    setMaximumHeight(72);
    setStyleSheet(QStringLiteral("QFrame\n{\ncolor: #000000;\n}"));

    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(1);
    row->setContentsMargins(1, 1, 1, 1);
    auto* logo = named(makeLogoImage(this, QStringLiteral("fx/fx") + QString::number(unit)), "img_fx");
    logo->setFixedSize(34, 44);
    row->addWidget(logo);
    std::array<SingleEffectWidget*, 3> effectSlots {};
    for (int s = 0; s < 3; ++s) {
        effectSlots[size_t(s)] = new SingleEffectWidget(this);
        effectSlots[size_t(s)]->setObjectName(QStringLiteral("_effect%1").arg(s + 1));
        // The three slots, the dry/wet column and the macro column have stretch 1, so they compete
        // equally for spare width; the logo, the dividers and the deck switches have none.
        row->addWidget(effectSlots[size_t(s)], 1);
        row->addWidget(verticalLine(this, s == 0 ? "line" : (s == 1 ? "line_2" : "line_3")));
    }

    auto* dryWet = new QVBoxLayout;
    dryWet->setSpacing(3);
    dryWet->setContentsMargins(1, 0, 1, 0);
    auto* dryWetText = named(new dry_wet_text(this), "widget");
    dryWetText->setFixedHeight(22);
    dryWet->addWidget(dryWetText);
    auto* wetKnob = named(makeSlider(this, QString::fromLatin1(kEffectsKnob).arg(QLatin1String("bank_wetness"),
                                               QLatin1String("0"), QLatin1String("reset"))),
        "widget_4");
    wetKnob->setFixedSize(28, 32);
    dryWet->addLayout(centred(wetKnob));
    dryWet->addStretch(1);
    // Starts with the slot placeholder like the other value zones; it is switched to %wetness near
    // the end of the constructor.
    auto* wetText = named(new textzone_effect_value(this), "_wetness_text");
    wetText->setFixedHeight(16);
    dryWet->addWidget(wetText);
    row->addLayout(dryWet, 1);
    row->addWidget(verticalLine(this, "line_4"));
    row->addWidget(verticalLine(this, "line_5"));

    auto* macro = new QVBoxLayout;
    macro->setSpacing(3);
    macro->setContentsMargins(1, 0, 1, 0);
    auto* macroText = named(new effect_toggle_macro_fx_text(this), "_showDoubleSliderText");
    macroText->setFixedHeight(22);
    // This layout is installed on the caption button itself, so the icon sits inside it. The
    // stretch pushes the icon to the right, 4 pixels from the edge.
    auto* macroTextRow = new QHBoxLayout(macroText);
    macroTextRow->setSpacing(0);
    macroTextRow->setContentsMargins(0, 0, 4, 0);
    macroTextRow->addStretch(1);
    auto* macroIcon = named(new show_efect_doubleslider(macroText), "_showDoubleSlider");
    macroIcon->setMaximumSize(13, 13);
    // Caption and icon carry the same action, show_macrofx_range, and the icon is told which
    // button it belongs to.
    macroIcon->setLinkedPartner(macroText);
    macroTextRow->addWidget(macroIcon);
    macro->addWidget(macroText);
    auto* macroRow = new QHBoxLayout;
    macroRow->setSpacing(0);
    auto* macroLeft = new QVBoxLayout;
    macroLeft->setSpacing(0);
    auto* macroKnob = named(makeSlider(this, QString::fromLatin1(kEffectsKnob).arg(QLatin1String("set_macro_fx_amount"),
                                                 QLatin1String("0"), QLatin1String("reset"))),
        "widget_3");
    macroKnob->setFixedSize(28, 32);
    macroLeft->addLayout(centred(macroKnob));
    auto* macroAmount = named(new textzone_effect_value(this), "_macro_amount_text");
    macroAmount->setFixedHeight(16);
    macroLeft->addWidget(macroAmount);
    macroRow->addLayout(macroLeft);
    auto* macroRight = new QVBoxLayout;
    macroRight->setSpacing(0);
    auto* macroOn = named(new toggle_macro_fx_sliders(this), "_toggleMacroFXButton");
    macroOn->setFixedSize(34, 18);
    macroRight->addLayout(centred(macroOn));
    auto* spacer = named(new QWidget(this), "widget_2");
    // Takes the 16 pixels that the range slider takes in a slot, so the macro toggle sits at the
    // same height as the slot toggles.
    spacer->setFixedHeight(16);
    macroRight->addWidget(spacer);
    macroRow->addLayout(macroRight);
    macro->addLayout(macroRow);
    row->addLayout(macro, 1);
    row->addWidget(verticalLine(this, "line_6"));

    auto* assign = new QVBoxLayout;
    assign->setContentsMargins(8, 4, 8, 4);
    auto* deckText = named(new textzone_effect_deck(this), "widget_7");
    deckText->setMinimumSize(40, 12);
    assign->addWidget(deckText);
    auto* grid = new QGridLayout;
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(1);
    button_view* switches[5] = {new fx_switch_deck1(this), new fx_switch_deck2(this), new fx_switch_deck3(this),
        new fx_switch_deck4(this), new fx_switch_deckM(this)};
    for (int i = 0; i < 4; ++i) {
        switches[i]->setObjectName(QStringLiteral("_fx_switch_button%1").arg(i + 1));
        switches[i]->setFixedSize(15, 15);
        // Fills two columns row by row: deck 3 has i = 2 and lands in row 1, column 0. The master
        // switch goes below, across both columns.
        grid->addWidget(switches[i], i / 2, i % 2);
    }
    switches[4]->setObjectName(QStringLiteral("_fx_switch_buttonM"));
    switches[4]->setFixedSize(32, 15);
    grid->addWidget(switches[4], 2, 0, 1, 2);
    assign->addLayout(grid);
    row->addLayout(assign);

    // The unit's number is assigned to the whole row first. The calls after it set more specific
    // channels, and a deck switch would not keep its own deck if this came last.
    assignChannel(this, unit);
    for (int s = 0; s < 3; ++s)
        effectSlots[size_t(s)]->setEffectNumber(unit, s + 1);
    // Here the channel is the deck and the value is the unit, the reverse of the slots, where the
    // channel is the unit. Deck 2's switch in unit 3 gets (2, 3); the master switch uses channel
    // 0.
    for (int i = 0; i < 5; ++i)
        switches[i]->setChannelAndValueForPerformanceSampler(i < 4 ? i + 1 : 0, unit, false);
    // A unit starts assigned to no deck, and its effects sound only on the decks it is assigned
    // to: the small switches say what they do.
    for (int i = 0; i < 4; ++i)
        switches[i]->setToolTip(tr("Apply effect unit %1 to deck %2").arg(unit).arg(i + 1));
    switches[4]->setToolTip(tr("Apply effect unit %1 to the master").arg(unit));
    // Qt then skips clearing the background, which obliges paintEvent to cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    wetText->replaceTextFormat(QStringLiteral("%peffect1_param1"), QStringLiteral("%wetness"), false);
    macroAmount->replaceTextFormat(QStringLiteral("%peffect1_param1"), QStringLiteral("%macro_amount"), false);
    // Replaces the name set at the top of the constructor, so lookups and style rules must use
    // hEffectsRack.
    setObjectName(QStringLiteral("hEffectsRack"));
    m_light = global_settings.isLightTheme();
    if (m_light)
        global_settings.convertWidgetToLightTheme(this);
}

EffectsWidget::~EffectsWidget() = default;

// Refreshes the cached flag; without the update() the old background would stay until something
// else caused a repaint.
void EffectsWidget::updateMode()
{
    m_light = global_settings.isLightTheme();
    update();
}

void EffectsWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The full fill leaves a one pixel frame once the second fill, inset by one on each side,
    // covers the middle. The slots paint nothing themselves, so this background shows behind their
    // controls.
    painter.fillRect(rect(), QColor(m_light ? "#d9d9d9" : "#262626"));
    painter.fillRect(rect().adjusted(1, 1, -1, -1), QColor(m_light ? "#e0e0e0" : "#1f1f1f"));
}

} // namespace dj::view
