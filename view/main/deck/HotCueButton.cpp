/*
 * Builds the hot-cue and beat-jump pads by laying child skin elements over a button_view. The
 * hot-cue pad binds its children to one deck and one cue index in the constructor; after that,
 * edits flow outwards as do_action signals carrying the index, with the new name or colour
 * attached. Renaming takes two steps: the menu opens the in-place editor, and the editor's
 * finished signal calls renameCue. The beat-jump pad only adds an arrow for its direction.
 */
#include "view/main/deck/HotCueButton.h"

#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "view/main/skin/channel_walk.h"
#include "view/main/skin/skin_families.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPixmap>
#include <QVBoxLayout>

namespace dj::view {

// The two loop visuals follow the same cue_loop_onoff property and differ in their picture: one is
// the small mark beside the name, the other the strip along the pad's left edge.
DJ_SKIN_ELEMENT(cue_position_text, skin_textzones,
    "1;2;1;%cue;#808080;Open Sans,-1,11,5,75,0,0,0,0,0;0;0;left;30;15;0;0")
DJ_SKIN_ELEMENT(visual_deck_cue_loop, skin_visuals, "deck/tab_loop_replay;up;0;custom;cue_loop_onoff;0;horizontal;;")
DJ_SKIN_ELEMENT(hot_cue_delete, skin_buttons, "deck/close_tab;1;delete_cue;0;;;;;;;;")
DJ_SKIN_ELEMENT(visual_deck_cue_loop2, skin_visuals, "deck/tab_loop_replay2;up;0;custom;cue_loop_onoff;0;horizontal;;")
DJ_SKIN_ELEMENT(arrow_to_right, skin_buttons, "deck/arrow_next;0;nothing;0;;;;;;;;")
DJ_SKIN_ELEMENT(arrow_to_left, skin_buttons, "deck/arrow_back;0;nothing;0;;;;;;;;")

namespace {

constexpr const char* kMenuStyle = "QMenu {background:#191919;color:#ffffff;}QMenu::item{background:#191919;color:#ffffff;}"
                                   "QMenu::item:selected{background:#2b2b2b;}QMenu::item:disabled{background:#191919;"
                                   "color:#a9a9a9;}";

} // namespace

HotCueButton::HotCueButton(QWidget* parent, const QString& descriptor, int deck, int cue)
    : button_view(parent, descriptor)
    , m_deck(deck)
    , m_cue(cue)
{
    // A name already set by the base constructor is kept; the class name is only a fallback.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("HotCueButton"));
    resize(82, 79);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(0);
    grid->setContentsMargins(0, 1, 0, 1);
    auto* strip = named(new visual_deck_cue_loop2(this), "_cueLoopVisual2");
    strip->setMinimumWidth(2);
    strip->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // Spans all three rows, so the strip runs the full height beside the top row, the spacer and
    // the name row.
    grid->addWidget(strip, 0, 0, 3, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(named(new QWidget(this), "widget_2"));
    top->addItem(new QSpacerItem(40, 16, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* corner = new QVBoxLayout;
    corner->addSpacing(2);
    auto* remove = named(new hot_cue_delete(this), "_deleteHotCueButton", 16, 16);
    corner->addWidget(remove);
    corner->addStretch(1);
    top->addLayout(corner);
    grid->addLayout(top, 0, 1);
    grid->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Ignored), 1, 1);
    auto* bottom = new QGridLayout;
    bottom->setContentsMargins(1, -1, 5, 2);
    bottom->setColumnStretch(0, 1);
    m_name = named(new cue_position_text(this), "_cue_position_text");
    m_name->setFixedHeight(12);
    bottom->addWidget(m_name, 0, 0, 2, 1);
    auto* loop = named(new visual_deck_cue_loop(this), "_cueLoopVisual", 12, 12);
    bottom->addWidget(loop, 1, 1);
    grid->addLayout(bottom, 2, 1);

    // The descriptor of the delete button knows neither deck nor cue, so both are given here;
    // without this call it would not be tied to this pad's cue.
    remove->setChannelAndValueForPerformanceSampler(deck, cue, false);
    for (visual_view* visual : {static_cast<visual_view*>(strip), static_cast<visual_view*>(loop)}) {
        visual->setChannel(deck);
        visual->setCueIndex(cue);
        visual->hide();
    }
    remove->hide();
    m_name->setChannel(deck);
    // Makes the text follow this cue's name: for cue 3, "%cue" becomes "%namecue3".
    m_name->replaceTextFormat(QStringLiteral("%cue"), QStringLiteral("%namecue") + QString::number(cue), false);
    connect(m_name, &textzone_view::sendEditFinished, this, &HotCueButton::renameCue);
    m_name->setEditStylesheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral(
        "QLineEdit {background-color: transparent;color: #b3b3b3;selection-color: #ffffff;selection-background-color: "
        "rgba(0, 0, 0, 50 ); }QLineEdit QMenu::item {color:#ffffff;}QLineEdit QMenu::item:disabled {color:#a9a9a9;}")));
    // The zone starts as plain text; the menu's rename entry opens the editor later.
    m_name->showEdit(false);
}

HotCueButton::~HotCueButton() = default;

void HotCueButton::renameCue(const QString& name)
{
    // The cue index travels as the number and the name as text, so one action serves every pad.
    control_value value(CONTROL_AUTO, m_cue);
    value.text = name;
    emit do_action(UIActionEnum::set_cue_name, deckChannel(), value);
}

void HotCueButton::changeCueColor(const QVariant& colour)
{
    control_value value(CONTROL_AUTO, m_cue);
    value.extra = colour;
    // The deck is read from the button's record at the moment of sending, not from the constructor
    // argument.
    emit do_action(UIActionEnum::set_cue_color, deckChannel(), value);
}

// The menu has no parent, so the caller must delete it. Its actions connect with this pad as
// context, so they are cut off if the pad is destroyed first.
QMenu* HotCueButton::buildCueMenu()
{
    const QString style = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kMenuStyle));
    auto* menu = new QMenu;
    menu->setStyleSheet(style);
    // A cue without a loop length gets no saved-loop entry at all; with one, the same toggle
    // action serves both captions.
    if (cueHasLoopLength()) {
        auto* saved = menu->addAction(cueIsSavedLoop() ? tr("Remove Saved Loop") : tr("Set Saved Loop"));
        connect(saved, &QAction::triggered, this, [this] {
            emit do_action(UIActionEnum::toggle_saved_loop, deckChannel(), control_value(CONTROL_AUTO, m_cue));
        });
    }
    auto* rename = menu->addAction(tr("Hotcue Name"));
    connect(rename, &QAction::triggered, this, [this] { m_name->showEdit(true); });
    auto* colours = menu->addMenu(tr("Pad Color"));
    colours->setStyleSheet(style);
    // Colours are passed on as their index, 0 to 8, not as a colour value; padColorToString
    // supplies only the swatch.
    for (int i = 0; i < 9; ++i) {
        QPixmap swatch(20, 20);
        swatch.fill(QColor(padColorToString(i)));
        auto* item = colours->addAction(QIcon(swatch), QString());
        item->setData(i);
        // The index is captured by value because the loop variable is gone by the time an entry is
        // chosen.
        connect(item, &QAction::triggered, this, [this, i] { changeCueColor(i); });
    }
    return menu;
}

void HotCueButton::contextMenuEvent(QContextMenuEvent*)
{
    // An unlit pad offers no menu.
    if (!isLit())
        return;
    QMenu* menu = buildCueMenu();
    // Blocks until the menu closes, and a chosen entry has run its handler by then, so deleting
    // the menu afterwards is fine.
    menu->exec(QCursor::pos());
    delete menu;
}

JumpBeatButton::JumpBeatButton(QWidget* parent, const QString& descriptor, bool forward)
    : button_view(parent, descriptor)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("JumpBeatButton"));
    resize(82, 49);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(5, 0, 5, 0);
    // The variable names tell the place in the row, not the direction: the left place holds the
    // arrow pointing right. A forward pad keeps that one and hides the other; a backward pad does
    // the reverse.
    button_view* left = named(new arrow_to_right(this), "_leftImage");
    left->setMaximumSize(7, 7);
    button_view* right = named(new arrow_to_left(this), "_rightImage");
    right->setMaximumSize(7, 7);
    row->addWidget(left);
    // The stretching filler takes the free width, which holds the visible arrow against its own
    // edge.
    row->addWidget(named(new QWidget(this), "widget_2"), 1);
    row->addWidget(right);
    (forward ? right : left)->hide();
    // The kept arrow lights, hovers and presses with the pad.
    (forward ? left : right)->setLinkedPartner(this);
}

JumpBeatButton::~JumpBeatButton() = default;

} // namespace dj::view
