/*
 * Builds one deck's face and switches its parts as the window reports changes. The constructor
 * stacks a top bar over four mode pages, fills the pad pages and then puts everything in its
 * starting state. Requests leave through do_action; a choice in the pad selector changes the pads
 * only when selectDeckTab is called. Many setters look up elements by object name, so those names
 * are part of the code's contract. The bend buttons share two side flags, a hover flag and two
 * timers, one that hides them and one that repeats the bend.
 */
#include "view/main/deck/DJDeck.h"

#include "core/global_settings.h"
#include "view/main/deck/DeckElements.h"
#include "view/main/deck/DeckViews.h"
#include "view/main/deck/HotCueButton.h"
#include "view/main/deck/SongInfoDragzone.h"
#include "view/main/deck/StemsButton.h"
#include "view/main/sampler/Prepare.h"
#include "view/main/sampler/performance_deck_samplers.h"
#include "view/main/skin/channel_walk.h"
#include "view/main/skin/skin_button_classes.h"
#include "view/main/skin/skin_element_classes.h"
#include "view/skin/GUIView.h"
#include "view/skin/SvgView.h"
#include "view/widgets/SuperBox.h"
#include "view/widgets/SvgButton.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dj::view {

namespace {

// Each pad's descriptor starts with these colours and ends with kCaptionStyle; buildPads puts the
// action, its value and the caption in between.
constexpr const char* kPadColours = "#212121#333333#282828#373737#141414";
// The leading semicolon closes the caption text, so this is appended without a separator.
// buildPads also searches it for the font name and size to make the smaller preparation pads;
// change the font here and that search text must change too, or those pads keep the full size.
constexpr const char* kCaptionStyle = ";#ffffff;Open Sans,-1,18,5,50,0,0,0,0,0;53;10;0;0;center";
constexpr const char* kStackStyle = "QTabBar::tab { height: 0px; width: 0px; } QTabWidget::pane { border: 0px; } "
                                    "QTabWidget::pane { background-color:#000000; }";

// The time area of the top bar: a click swaps remaining and elapsed time.
class RemainingWidget : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> onRelease;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The callback may be empty. The base class still gets the event, which it passes on to
        // the parent.
        if (onRelease)
            onRelease();
        QWidget::mouseReleaseEvent(event);
    }
};

// The name is not decoration: findChild calls and style sheet selectors in this class depend on
// it.
QWidget* plain(QWidget* parent, const char* name)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A box layout on the widget without spacing or margins.
template<typename Box> Box* tightBox(QWidget* widget)
{
    // Giving the widget to the constructor also installs the box as that widget's layout, so the
    // widget must not have one yet.
    auto* box = new Box(widget);
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    return box;
}

// The sheet is taken by value because the conversion works in place. The theme is read at the time
// of the call, not when the widget paints.
QString styled(QString sheet)
{
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    return sheet;
}

// Pad borders and caption colours per paint state (dark, light).
struct PadLook
{
    // In both pairs index 0 is the dark theme and index 1 the light one; installPadHooks picks the
    // index while painting.
    int state;
    const char* border[2];
    const char* caption[2];
};
// States 3 and 4 have no entry, so pads get no hook for them here. States 5 and 6 look alike.
constexpr PadLook kPadLooks[] = {
    {0, {"#212121", "#dedede"}, {"#666666", "#999999"}},
    {1, {"#2b2b2b", "#d4d4d4"}, {"#b3b3b3", "#4c4c4c"}},
    {2, {"#0c0c0c", "#f3f3f3"}, {"#4c4c4c", "#b3b3b3"}},
    {5, {"#252525", "#dadada"}, {"#ffffff", "#000000"}},
    {6, {"#252525", "#dadada"}, {"#ffffff", "#000000"}},
};

} // namespace

// The order matters. The pad stack and, on deck 1, the preparation frame must exist before
// buildPads, which places pads in both. Channels are assigned once all elements exist, and the
// starting state comes last, because the setters use found children without testing them.
DJDeck::DJDeck(QWidget* parent, int deck)
    : dropzone_view(parent, QStringLiteral("1;0"))
    , m_deck(deck)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DJDeck"));
    resize(599, 282);
    setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    // The margins keep the children off the one-pixel frame that paintEvent draws.
    outer->setContentsMargins(1, 1, 1, 2);
    buildTopBar(outer);

    m_modeStack = new QStackedWidget(this);
    m_modeStack->setObjectName(QStringLiteral("_deckTabWidget"));
    // The order of these four pages is the deck mode: 0 track, 1 sampler, 2 external source, 3
    // deck in use. setDeckMode passes the mode straight on as the page index.
    m_modeStack->addWidget(buildTrackPage());
    m_modeStack->addWidget(buildSamplerPage());
    m_modeStack->addWidget(buildPicturePage("_tabExternalSource", "deck/external_source_icon"));
    m_modeStack->addWidget(buildPicturePage("_tabDeckInUse", "deck/deck_in_use_icon"));
    outer->addWidget(m_modeStack, 1);
    // Only deck 1 owns a preparation frame. On the other decks the pointer stays null, and each
    // later use tests it.
    if (m_deck == 1) {
        m_prepareFrame = new Prepare(this);
        m_prepareFrame->setObjectName(QStringLiteral("prepare"));
        outer->addWidget(m_prepareFrame);
        m_prepareFrame->hide();
    }

    buildPads();

    // Every element addresses this deck, but the pitch range and the pad count selector,
    // which act without a deck.
    assignChannel(this, m_deck);
    if (auto* range = findChild<button_view*>(QStringLiteral("_pitchRangeButton")))
        range->setChannel(0);
    if (auto* count = findChild<button_view*>(QStringLiteral("_selectNumberOfVisibleSamples")))
        count->setChannel(0);

    // The entries stand in the order of the pad pages, so entry 2, SLICER, belongs to pad page 2.
    // Entry 4 can be removed and put back by activateStems, which works because it is the last
    // one.
    m_trackMode->addItem(tr("HOT CUE"));
    m_trackMode->addItem(tr("LOOP ROLL"));
    m_trackMode->addItem(tr("SLICER"));
    m_trackMode->addItem(tr("BEAT JUMP"));
    m_trackMode->addItem(tr("STEMS"));
    // The beat-grid editor takes the pad area without being one of its tabs: the box names it.
    m_trackMode->setPlaceholderText(tr("BEAT GRID"));
    // Only sends the request; the pads change in selectDeckTab. The lower bound matters because
    // the index is -1 while the beat-grid editor is shown.
    connect(m_trackMode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0 && index < kTrackTabs)
            emit do_action(UIActionEnum::show_track_tab, m_deck, control_value::set(index));
    });

    // Hiding the bend buttons happens once per wait, while a held bend is sent again at every
    // interval.
    m_bendHideTimer.setSingleShot(true);
    m_bendRepeatTimer.setSingleShot(false);
    connect(&m_bendHideTimer, &QTimer::timeout, this, &DJDeck::bendTimeout);
    connect(&m_bendRepeatTimer, &QTimer::timeout, this, &DJDeck::setTimeout);

    // This also gives the grid mode button its first picture and text; buildTrackPage leaves it
    // empty.
    updateBPM();
    m_trackMode->setCurrentIndexNoSignal(0);
    m_padStack->setCurrentIndex(0);
    m_slicerToggle->hide();
    m_stemAcapella->hide();
    m_stemInstrumental->hide();
    // Mode 0 and one sampler page are the state until the window reports another. Both calls look
    // up children by name, so they can't move above the building steps.
    setDeckMode(0);
    setSamplerPageNumber(0, 1);
    showSmallSyncMasterButtons(false);
    showAutoLoopSelection(false);
    updateMode();
}

DJDeck::~DJDeck()
{
    m_bendHideTimer.stop();
    m_bendRepeatTimer.stop();
}

void DJDeck::buildTopBar(QVBoxLayout* outer)
{
    m_topInfo = new deckSongInfoDragzone(this);
    m_topInfo->setObjectName(QStringLiteral("_topInfo"));
    auto* row = new QHBoxLayout(m_topInfo);
    row->setSpacing(10);
    row->setContentsMargins(0, 4, 1, 0);

    m_navigation = plain(m_topInfo, "hNavigation");
    auto* navigation = new QHBoxLayout(m_navigation);
    navigation->setSpacing(10);
    navigation->setContentsMargins(9, 0, 0, 0);
    for (const char* name : {"PreviousButton", "NextButton"}) {
        // The first letter of the name decides the side: P gives the previous icon and slot, N the
        // next ones.
        const bool previous = name[0] == 'P';
        auto* button = named(new SvgButton(QString(), m_navigation, true, false), name, 57, 33);
        button->load(previous ? QStringLiteral(":/prepare/res/prepare/prev_song.svg")
                              : QStringLiteral(":/prepare/res/prepare/next_song.svg"),
            true, false, 1.0f, true, false, false);
        connect(button, &SvgButton::clicked, this, previous ? &DJDeck::previousClicked : &DJDeck::nextClicked);
        navigation->addWidget(button);
    }
    m_navigation->hide();
    row->addWidget(m_navigation);

    const QString n = QString::number(m_deck);
    auto* modeButton = named(new skin_buttons(m_topInfo, QString()), "_change_deck_mode_button", 29, 42);
    // For deck 2 the descriptor begins "deck/top/deck2;2;set_deck_mode;1".
    modeButton->loadEverything(QStringLiteral("deck/top/deck") + n + QLatin1Char(';') + n
        + QStringLiteral(";set_deck_mode;1;;;;;;;;"));
    row->addWidget(modeButton, 0, Qt::AlignTop);

    auto* heading = plain(m_topInfo, "hDeckHeading");
    auto* grid = new QGridLayout(heading);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* title = new textzone_song_title_deck(heading);
    title->setObjectName(QStringLiteral("song_title_deck1"));
    title->setMinimumSize(0, 23);
    title->setMaximumHeight(23);
    title->setOffsets(0, 2);
    title->setFontSpacing(130);
    // Expanding, so the title's column takes the width the author row leaves; otherwise the
    // grid shares it with the tempo columns and narrow decks cut the title short.
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid->addWidget(title, 0, 0, 10, 1);
    m_bpmText = new textzone_general_text_deck(heading);
    m_bpmText->setObjectName(QStringLiteral("bpmText"));
    m_bpmText->setMinimumSize(75, 16);
    m_bpmText->setMaximumSize(75, 30);
    m_bpmText->setOffsets(7, -2);
    grid->addWidget(m_bpmText, 0, 1, 10, 1);
    auto* bpm = new textzone_general_info_deck(heading);
    m_bpmInfo = bpm;
    bpm->setObjectName(QStringLiteral("bpm"));
    bpm->setMinimumSize(70, 21);
    bpm->setMaximumSize(70, 30);
    bpm->setOffsets(0, -6);
    bpm->setStyleSheet(QStringLiteral("margin-right: 9px;"));
    // Dragging on the tempo moves the deck's pitch.
    auto* hiddenPitchBox = tightBox<QHBoxLayout>(bpm);
    auto* hiddenPitch = new deck_pitch_slider_hidden(bpm);
    hiddenPitch->setObjectName(QStringLiteral("slider_hidden_pitch"));
    hiddenPitch->setMinimumSize(70, 21);
    hiddenPitch->setMaximumSize(70, 30);
    hiddenPitchBox->addWidget(hiddenPitch);
    grid->addWidget(bpm, 0, 2, 10, 1);
    grid->addItem(new QSpacerItem(9, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 3);

    auto* authorRow = new QHBoxLayout;
    authorRow->setSpacing(0);
    auto* author = new textzone_song_author_deck(heading);
    author->setObjectName(QStringLiteral("song_author_deck1"));
    author->setMinimumSize(0, 16);
    author->setMaximumHeight(30);
    author->setOffsets(0, 2);
    author->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    authorRow->addWidget(author, 1);
    auto* remaining = new RemainingWidget(heading);
    remaining->setObjectName(QStringLiteral("remainingWidget"));
    auto* times = new QGridLayout(remaining);
    times->setSpacing(0);
    times->setContentsMargins(0, 0, 0, 0);
    // Sets up one half of a time pair. Captions go to column 0 and values to column 1, and the
    // remaining and elapsed pairs use the same two cells, so only one pair may be visible at a
    // time.
    auto timeZone = [&](textzone_view* zone, const char* name, int w, const char* text, bool caption) {
        zone->setObjectName(QString::fromLatin1(name));
        zone->setMinimumSize(w, caption ? 16 : 21);
        zone->setMaximumSize(w, 30);
        zone->setOffsets(caption ? 7 : 0, caption ? -2 : -6);
        zone->replaceTextFormat(QStringLiteral("general"), QString::fromLatin1(text), false);
        times->addWidget(zone, 0, caption ? 0 : 1);
        return zone;
    };
    m_remainingText = timeZone(new textzone_general_text_deck(remaining), "_remaining_text", 85, "remaining", true);
    m_remainingTime = timeZone(new textzone_general_info_deck(remaining), "_remaining_time_text", 70, "%Pleft", false);
    m_elapsedText = timeZone(new textzone_general_text_deck(remaining), "elapsedText", 75, "elapsed", true);
    m_elapsedTime = timeZone(new textzone_general_info_deck(remaining), "elapsedTimeText", 70, "%Pspent", false);
    // The deck starts with the remaining pair in view; toggleTimeDisplay swaps the pairs
    // afterwards.
    m_elapsedText->hide();
    m_elapsedTime->hide();
    remaining->onRelease = [this] { toggleTimeDisplay(); };
    authorRow->addWidget(remaining);
    grid->addLayout(authorRow, 10, 0, 1, 3);
    m_bpmText->replaceTextFormat(QStringLiteral("general"), QStringLiteral("bpm"), false);
    bpm->replaceTextFormat(QStringLiteral("general"), QStringLiteral("%Pbpm"), false);
    bpm->setDefaultColor(themed("#808080").name(), true);
    bpm->setMouseOverColor(themed("#ffffff").name());
    m_bpmText->hide();
    row->addWidget(heading, 1);

    auto* right = plain(m_topInfo, "_topBarRightWidget");
    right->setMinimumWidth(22);
    auto* rightRow = new QHBoxLayout(right);
    rightRow->setSpacing(3);
    rightRow->setContentsMargins(0, 0, 0, 0);
    auto* cover = plain(right, "albumCover");
    auto* coverBox = new QVBoxLayout(cover);
    coverBox->setSpacing(0);
    coverBox->setContentsMargins(0, 0, 0, 0);
    coverBox->addWidget(named(createAlbumArt(cover), "deck1_album_art", 36, 36), 0, Qt::AlignTop);
    rightRow->addWidget(cover);
    auto* key = plain(right, "hMusicalKey");
    auto* keyBox = new QVBoxLayout(key);
    keyBox->setSpacing(0);
    keyBox->setContentsMargins(3, 1, 0, 0);
    auto* keyValue = new textzone_key_val_deck(key);
    keyValue->setObjectName(QStringLiteral("key_val_text_deck1"));
    keyValue->setMinimumHeight(17);
    keyBox->addWidget(keyValue);
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(0);
    keyRow->addWidget(named(new key_down_button(key), "widget_2", 20, 20));
    auto* keyBend = new textzone_key_bend_deck(key);
    keyBend->setObjectName(QStringLiteral("widget_4"));
    keyBend->setFixedWidth(25);
    keyBend->setMinimumHeight(20);
    keyBend->setOffsets(0, -1);
    keyRow->addWidget(keyBend);
    keyRow->addWidget(named(new key_up_button(key), "widget_3", 20, 20));
    keyBox->addLayout(keyRow);
    rightRow->addWidget(key);

    m_syncArea = plain(right, "hSynchronizationArea");
    auto* syncBox = new QVBoxLayout(m_syncArea);
    syncBox->setSpacing(7);
    syncBox->setContentsMargins(0, 2, 0, 0);
    auto* syncRow = new QHBoxLayout;
    syncRow->setSpacing(2);
    syncRow->setContentsMargins(0, 0, 2, 0);
    // Each function has a wide and a narrow button in the same row. showSmallSyncMasterButtons
    // keeps exactly one of each kind shown.
    m_masterBig = named(new deck_master_button(m_syncArea), "_masterButtonBig", 65, 18);
    m_masterSmall = named(new deck_master_small_button(m_syncArea), "_masterButtonSmall", 18, 18);
    m_syncBig = named(new sync_deck(m_syncArea), "_syncButtonBig", 50, 18);
    m_syncSmall = named(new sync_small_deck(m_syncArea), "_syncButtonSmall", 18, 18);
    for (auto* button : {m_masterBig, m_masterSmall, m_syncBig, m_syncSmall})
        syncRow->addWidget(button);
    syncBox->addLayout(syncRow);
    m_phaseMeter = createPhraseMeter(m_syncArea, m_deck);
    m_phaseMeter->setObjectName(QStringLiteral("_phaseMeterWidget"));
    m_phaseMeter->setMinimumSize(0, 11);
    m_phaseMeter->setMaximumSize(1111, 11);
    syncBox->addWidget(m_phaseMeter);
    rightRow->addWidget(m_syncArea);
    row->addWidget(right, 0, Qt::AlignTop);
    // This spacer has to stay the last item of the row: setPrepare finds it as the item at count
    // minus 1 and changes its stretch.
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addWidget(m_topInfo);
}

QWidget* DJDeck::buildTrackPage()
{
    auto* page = plain(m_modeStack, "_tabTrack");
    auto* box = tightBox<QVBoxLayout>(page);

    // The name is used by the style sheet below and by setDeckMode, which hides the overview frame
    // in sampler mode.
    auto* frame = plain(page, "widget_5");
    frame->setFixedHeight(40);
    frame->setStyleSheet(styled(QStringLiteral("QWidget#widget_5 {border: 2px solid #000000;}")));
    auto* frameBox = new QHBoxLayout(frame);
    frameBox->setSpacing(0);
    frameBox->setContentsMargins(2, 2, 2, 2);
    auto* overview = createOverview(frame);
    overview->setObjectName(QStringLiteral("hGlobalWaveform"));
    overview->setMinimumHeight(36);
    overview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frameBox->addWidget(overview);
    box->addWidget(frame);

    m_trackControls = plain(page, "_trackControls");
    m_trackControls->setMaximumHeight(155);
    auto* controls = new QHBoxLayout(m_trackControls);
    controls->setSpacing(6);
    controls->setContentsMargins(3, 0, 0, 0);

    auto* padColumn = new QVBoxLayout;
    padColumn->setSpacing(0);
    padColumn->setContentsMargins(0, 8, 0, 8);
    auto* modeRow = new QHBoxLayout;
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(2);
    modeRow->addWidget(named(new track_mode_prev(m_trackControls), "_trackModePrev", 33, 20));
    // The box carries no action of its own; the function connected in the constructor sends the
    // chosen tab with the deck number.
    m_trackMode = new SuperBox(m_trackControls, UIActionEnum::nothing, {10, 0}, true);
    m_trackMode->setObjectName(QStringLiteral("_trackMode"));
    m_trackMode->setMinimumSize(110, 20);
    m_trackMode->setMaximumHeight(20);
    modeRow->addWidget(m_trackMode, 1);
    modeRow->addWidget(named(new track_mode_next(m_trackControls), "_trackModeNext", 33, 20));
    modeRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_slicerToggle = named(new slicer_toggle(m_trackControls), "_slicerToggle", 31, 20);
    m_stemAcapella = named(new stem_mode_accapela(m_trackControls), "_stemModeAccapela", 29, 20);
    m_stemInstrumental = named(new stem_mode_instrum(m_trackControls), "_stemModeInstrum", 29, 20);
    modeRow->addWidget(m_slicerToggle);
    modeRow->addWidget(m_stemAcapella);
    modeRow->addWidget(m_stemInstrumental);
    padColumn->addLayout(modeRow);

    m_padStack = new QStackedWidget(m_trackControls);
    m_padStack->setObjectName(QStringLiteral("_trackStackedWidget"));
    m_padStack->setFocusPolicy(Qt::NoFocus);
    m_padStack->setStyleSheet(styled(QString::fromLatin1(kStackStyle)));
    // The names stand in tab order, 0 to 4. Each page needs a QGridLayout, because buildPads casts
    // the page's layout to that type without a check.
    for (const char* name : {"hHCPerformanceModes", "hLRPerformanceModes", "hSPerformanceModes",
             "hBJPerformanceModes", "_tabStems"}) {
        auto* tab = plain(m_padStack, name);
        auto* grid = new QGridLayout(tab);
        grid->setSpacing(2);
        grid->setContentsMargins(1, 1, 1, 1);
        m_padStack->addWidget(tab);
    }
    auto* gridEdit = plain(m_padStack, "hGridMode");
    auto* gridBox = new QGridLayout(gridEdit);
    gridBox->setSpacing(0);
    gridBox->setContentsMargins(0, 5, 0, 5);
    gridEdit->setStyleSheet(styled(QStringLiteral(
        "QLabel { border: 1px solid #000000; font-weight: bold; text-transform: uppercase; font-size: 12px; "
        "padding: 7px 15px 8px 15px; background: #3f3f3f; color: #b3b3b3; qproperty-alignment: AlignCenter; }")));
    const QString n = QString::number(m_deck);
    auto label = [&](const char* name, const QString& text, int row, int column, int span) {
        auto* widget = new QLabel(text, gridEdit);
        widget->setObjectName(QString::fromLatin1(name));
        gridBox->addWidget(widget, row, column, 1, span);
        return widget;
    };
    // The three headings span four columns each: 1-4 for the tempo, 5-8 for the downbeat and 9-12
    // for the grid. Column 0 is left to the RESET button.
    label("beats", tr("BPM"), 0, 1, 4);
    label("downbeat", tr("DOWNBEAT"), 0, 5, 4);
    label("beatgrid", tr("GRID"), 0, 9, 4);
    m_gridMode = label("move", tr("MOVE"), 1, 9, 4);
    struct GridButton
    {
        const char* name;
        const char* svg;
        UIActionEnum action;
        const char* prefix;
        const char* caption;
        int row, column, span;
    };
    // The prefix is joined with the deck number, so leftBeat on deck 2 sends MoveDownbeat with
    // "-1;2". The last three numbers are row, column and column span.
    const GridButton gridButtons[] = {
        {"reanalyse", "", UIActionEnum::resetBPM, "0;", "RESET", 1, 0, 1},
        {"setDownbeat", "set_downbeat", UIActionEnum::reset_first_beat_notPlaying, "0;", "SET", 1, 5, 4},
        {"halfPrepare", "half_prepare", UIActionEnum::divide_bpm, "0;", "", 2, 1, 2},
        {"doublePrepare", "double_prepare", UIActionEnum::double_bpm, "0;", "", 2, 3, 2},
        {"leftBeat", "left", UIActionEnum::MoveDownbeat, "-1;", "", 2, 5, 2},
        {"rightBeat", "right", UIActionEnum::MoveDownbeat, "+1;", "", 2, 7, 2},
        {"leftSlow", "left", UIActionEnum::moveGrid, "-1;", "", 2, 9, 2},
        {"rightSlow", "right", UIActionEnum::moveGrid, "+1;", "", 2, 11, 2},
    };
    for (const GridButton& b : gridButtons) {
        auto* view = new SvgView(gridEdit);
        view->setObjectName(QString::fromLatin1(b.name));
        view->setFixedHeight(33);
        // An entry without a picture name must give an empty path, not the folder with ".svg"
        // behind it; such buttons show their caption alone.
        const QString svg = *b.svg ? QStringLiteral(":/prepare/res/prepare/") + QString::fromLatin1(b.svg)
                + QStringLiteral(".svg")
                                   : QString();
        view->load(svg, b.action, QString::fromLatin1(b.prefix) + n, false, tr(b.caption), false);
        gridBox->addWidget(view, b.row, b.column, 1, b.span);
    }
    // The editable tempo under a frame that lets clicks through.
    m_tempoField = new textzone_bpm_editable_deck(gridEdit);
    m_tempoField->setObjectName(QStringLiteral("edit"));
    m_tempoField->setMinimumWidth(57);
    gridBox->addWidget(m_tempoField, 1, 1, 1, 2);
    auto* border = new QWidget(gridEdit);
    border->setObjectName(QStringLiteral("border"));
    border->setMinimumWidth(57);
    border->setAttribute(Qt::WA_StyledBackground, true);
    border->setStyleSheet(QStringLiteral("background: none; border: 1px solid #000000;"));
    border->setAttribute(Qt::WA_TransparentForMouseEvents);
    gridBox->addWidget(border, 1, 1, 1, 2);
    // Stays empty until updateBPM loads it, since its text depends on the deck's tempo type.
    m_gridModeView = new SvgView(gridEdit);
    m_gridModeView->setObjectName(QStringLiteral("mode"));
    m_gridModeView->setFixedHeight(33);
    gridBox->addWidget(m_gridModeView, 1, 3, 1, 2);
    // The shares add up to 646: 114 for column 0, 4 times 57 = 228 for the tempo group, and 4
    // times 38 = 152 for each of the other two groups.
    gridBox->setColumnStretch(0, 114);
    for (int c = 1; c <= 4; ++c)
        gridBox->setColumnStretch(c, 57);
    for (int c = 5; c <= 12; ++c)
        gridBox->setColumnStretch(c, 38);
    // Added after the five tabs, so the editor has index 5, the page showBPMGridEdit must reach
    // through kGridEditPage.
    m_padStack->addWidget(gridEdit);
    padColumn->addWidget(m_padStack, 1);
    controls->addLayout(padColumn, 1);

    auto* line = verticalLine(m_trackControls, "line");
    line->setStyleSheet(styled(QStringLiteral("QFrame { color: #000000; }")));
    controls->addWidget(line);

    auto* transport = new QGridLayout;
    transport->setHorizontalSpacing(1);
    transport->setVerticalSpacing(0);
    auto* left = new QVBoxLayout;
    left->setSpacing(1);
    auto* loops = plain(m_trackControls, "hLoops");
    auto* loopBox = new QVBoxLayout(loops);
    loopBox->setSpacing(5);
    loopBox->setContentsMargins(0, 0, 0, 0);
    auto* autoLoop = named(new deck_loop_on_off(loops), "_autoLoop", 41, 22);
    if (autoLoop->label())
        autoLoop->label()->setFontSpacing(130);
    loopBox->addWidget(autoLoop);
    // Takes turns with the auto loop button above: showAutoLoopSelection shows one and hides the
    // other.
    auto* manual = plain(loops, "_manualLoop");
    auto* manualRow = new QHBoxLayout(manual);
    manualRow->setSpacing(1);
    manualRow->setContentsMargins(0, 0, 0, 0);
    manualRow->addWidget(named(new deck_loop_in(manual), "loop_in_button_deck1_2", 16, 22));
    manualRow->addWidget(named(new deck_loop_out(manual), "loop_out_button_deck1_2", 24, 22));
    loopBox->addWidget(manual);
    auto* halfDouble = new QHBoxLayout;
    halfDouble->setSpacing(1);
    halfDouble->addWidget(named(new deck_loop_half(loops), "loop_in_button_deck1", 20, 20));
    halfDouble->addWidget(named(new deck_loop_double(loops), "loop_out_button_deck1", 20, 20));
    loopBox->addLayout(halfDouble);
    left->addWidget(loops);
    left->addStretch(1);
    auto* transportBox = plain(m_trackControls, "hTransport");
    auto* transportColumn = new QVBoxLayout(transportBox);
    transportColumn->setSpacing(5);
    transportColumn->setContentsMargins(0, 0, 0, 0);
    transportColumn->addWidget(named(new deck_cue_button(transportBox), "cue_button_deck1", 41, 22));
    transportColumn->addWidget(named(new deck_play_button(transportBox), "play_button_deck1", 41, 22));
    left->addWidget(transportBox);
    transport->addLayout(left, 0, 0, 4, 1);

    auto* wheel = new wheel_deck(m_trackControls);
    m_wheel = wheel;
    m_wheel->setObjectName(QStringLiteral("hVirtualJog"));
    m_wheel->setFixedSize(120, 120);
    auto wheelText = [&](textzone_view* zone, const char* name, QRect r) {
        zone->setObjectName(QString::fromLatin1(name));
        zone->setGeometry(r);
    };
    wheelText(new textzone_bpm_deck_wheel(m_wheel), "bpm_text_deck1", QRect(20, 40, 51, 30));
    wheelText(new textzone_pitch_percent_deck_wheel(m_wheel), "bpm_percent_text_deck1", QRect(30, 70, 61, 16));
    wheelText(new textzone_bpm_subunits_deck_wheel(m_wheel), "bpm_text_deck1_2", QRect(70, 50, 31, 20));
    // The wheel covers columns 1 to 5 of all four rows. The bend buttons are put into columns 2
    // and 4 of row 2, over the wheel, and lie on top because they are created later.
    transport->addWidget(m_wheel, 0, 1, 4, 5);
    connect(wheel, &wheel_deck::showBend, this, [this] {
        m_wheelHovered = true;
        m_leftBendButton->show();
        m_rightBendButton->show();
    });
    // Leaving the wheel does not hide the buttons at once. The pointer gets one second to reach
    // one of them, and bendTimeout then checks where it is.
    connect(wheel, &wheel_deck::hideBend, this, [this] {
        m_wheelHovered = false;
        m_bendHideTimer.start(1000);
    });

    // Side 0 is left and side 1 right. Both sides share the code, and the functions below capture
    // the side by value, since the loop variable is gone when they run.
    for (int side = 0; side < 2; ++side) {
        auto* bend = named(new SvgButton(QString(), m_trackControls, true, false), side ? "rightBend" : "leftBend", 17, 19);
        bend->load(side ? QStringLiteral(":/ResSkin/res/res_skin/vectorial/deck/Rightbeatmatch.svg")
                        : QStringLiteral(":/ResSkin/res/res_skin/vectorial/deck/Leftbeatmatch.svg"),
            true, false, 1.0f, true, false, false);
        bend->setCheckable(false);
        bend->setSignals();
        const bool right = side == 1;
        // The side flag is set by hovering as well as by pressing. While it is set, bendTimeout
        // keeps both buttons on screen.
        connect(bend, &SvgButton::hoveredSvg, this, [this, right] { (right ? m_rightBend : m_leftBend) = true; });
        connect(bend, &SvgButton::leftSvg, this, [this, right] {
            (right ? m_rightBend : m_leftBend) = false;
            m_bendHideTimer.start(1000);
        });
        // A press starts the bend and its repeat; the click that follows the release ends it
        // through stopBend.
        connect(bend, &SvgButton::pressedSvg, this, [this, right] { bendPressed(right); });
        connect(bend, &SvgButton::clicked, this, &DJDeck::stopBend);
        bend->hide();
        transport->addWidget(bend, 2, right ? 4 : 2);
        (right ? m_rightBendButton : m_leftBendButton) = bend;
    }

    auto* keylock = plain(m_trackControls, "hKeylockSlipQuantize");
    auto* keylockBox = new QVBoxLayout(keylock);
    keylockBox->setSpacing(0);
    keylockBox->setContentsMargins(0, 0, 0, 0);
    keylockBox->addWidget(named(new key_lock_deck(keylock), "key_lock_button_deck1", 36, 22));
    keylockBox->addSpacing(4);
    keylockBox->addWidget(named(new slip_mode_deck(keylock), "_slipButton", 36, 22));
    keylockBox->addStretch(1);
    keylockBox->addWidget(named(new quantize_button(keylock), "_quantizeButton", 36, 22));
    transport->addWidget(keylock, 0, 6, 4, 1);

    auto* tempo = plain(m_trackControls, "hTempoFader");
    auto* tempoGrid = new QGridLayout(tempo);
    tempoGrid->setSpacing(0);
    tempoGrid->setContentsMargins(0, 0, 0, 0);
    tempoGrid->addWidget(named(new pitch_range_deck(tempo), "_pitchRangeButton", 38, 17), 0, 0, 1, 2);
    tempoGrid->addItem(new QSpacerItem(6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 1, 0);
    tempoGrid->addWidget(named(createPitchFader(tempo), "widget_18", 28, 101), 1, 1);
    transport->addWidget(tempo, 0, 7, 4, 1);
    for (int r : {0, 1})
        transport->setRowStretch(r, 1);
    for (int c : {0, 2, 3, 4, 6, 7})
        transport->setColumnStretch(c, 1);
    controls->addLayout(transport);
    box->addWidget(m_trackControls, 1);
    return page;
}

// The edit, export, save and key lock buttons exist twice, in a column beside the pads and in a
// row below them. setSamplerPageNumber decides which set is shown, so a change to one set usually
// belongs in the other too.
QWidget* DJDeck::buildSamplerPage()
{
    auto* page = plain(m_modeStack, "_tabSampler");
    auto* box = tightBox<QVBoxLayout>(page);
    auto* sampler = plain(page, "hMultilayerSampler");
    auto* row = new QHBoxLayout(sampler);
    row->setSpacing(1);
    row->setContentsMargins(0, 0, 0, 0);
    auto* padColumn = new QVBoxLayout;
    padColumn->setContentsMargins(0, 5, 0, 5);
    m_sampler = new deckSampler(sampler);
    m_sampler->setObjectName(QStringLiteral("_backgroundSampler"));
    m_sampler->setAttribute(Qt::WA_StyledBackground, true);
    m_sampler->setStyleSheet(styled(QStringLiteral("#_backgroundSampler { background-color: #000000; }")));
    m_sampler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_sampler->addSamplerWidgets();
    padColumn->addWidget(m_sampler);
    row->addLayout(padColumn, 1);
    auto* line = verticalLine(sampler, "line_2");
    line->setStyleSheet(styled(QStringLiteral("QFrame { color: #000000; }")));
    row->addWidget(line);
    auto* side = new QVBoxLayout;
    side->setSpacing(2);
    side->addWidget(named(new sampler_number_of_samplers_deck(sampler), "_selectNumberOfVisibleSamples", 36, 20));
    auto* quant = new QHBoxLayout;
    quant->addWidget(named(new sampler_quantization_toggle_deck(sampler), "pushButton_19", 21, 22));
    auto* quantSize = named(new skin_buttons(sampler, QString()), "quantizationSelection", 12, 9);
    quantSize->loadEverything(QStringLiteral("deck/arrow_loop;3;sampler_quantization_size;0;;;;;;;;"));
    quant->addWidget(quantSize);
    side->addLayout(quant);
    side->addWidget(named(new key_lock_deck(sampler), "_samplerKeylockButtonTop", 36, 22));
    auto* vertical = plain(sampler, "_verticalButtons");
    vertical->setMinimumWidth(16);
    auto* verticalBox = new QVBoxLayout(vertical);
    verticalBox->setSpacing(1);
    verticalBox->setContentsMargins(0, 0, 0, 0);
    verticalBox->addWidget(named(new sampler_edit_deck(vertical), "widget_24", 21, 22));
    verticalBox->addWidget(named(new sampler_export_deck(vertical), "widget_25", 21, 22));
    verticalBox->addWidget(named(new sampler_save_deck(vertical), "widget_26", 21, 22));
    side->addWidget(vertical);
    side->addStretch(1);
    row->addLayout(side);
    box->addWidget(sampler, 1);

    auto* horizontal = plain(page, "_horizontalButtons");
    horizontal->setMinimumHeight(16);
    auto* hBox = new QHBoxLayout(horizontal);
    hBox->setContentsMargins(15, 0, 0, 0);
    auto* pageText = new textzone_sample_page(horizontal);
    pageText->setObjectName(QStringLiteral("widget_6"));
    pageText->setMinimumWidth(31);
    hBox->addWidget(pageText);
    // The four page buttons are made for every deck. The first two appear with the row itself, the
    // third and fourth only when there are that many pages.
    hBox->addWidget(named(new sampler_go_to_page1(horizontal), "_showPage1Button", 20, 20));
    hBox->addWidget(named(new sampler_go_to_page2(horizontal), "_showPage2Button", 20, 20));
    hBox->addWidget(named(new sampler_go_to_page3(horizontal), "_showPage3Button", 20, 20));
    hBox->addWidget(named(new sampler_go_to_page4(horizontal), "_showPage4Button", 20, 20));
    hBox->addStretch(1);
    hBox->addWidget(named(new sampler_edit_deck(horizontal), "widget_28", 21, 22));
    hBox->addWidget(named(new sampler_export_deck(horizontal), "widget_29", 21, 22));
    hBox->addWidget(named(new sampler_save_deck(horizontal), "widget_30", 21, 22));
    hBox->addWidget(named(new key_lock_deck(horizontal), "_samplerKeylockButtonBottom", 36, 22));
    box->addWidget(horizontal);
    return page;
}

QWidget* DJDeck::buildPicturePage(const char* name, const char* logo)
{
    auto* page = plain(m_modeStack, name);
    page->setAttribute(Qt::WA_StyledBackground, true);
    page->setStyleSheet(styled(QStringLiteral("background-color:#000000")));
    auto* box = new QHBoxLayout(page);
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    auto* picture = createLogo(page, QString::fromLatin1(logo));
    // The ending of the picture's path selects the name: "deck/deck_in_use_icon" gives
    // _deckInUseImage and "deck/external_source_icon" gives _externalSourceImage.
    // setDeckControlsVisible looks up both.
    picture->setObjectName(QString::fromLatin1(logo).endsWith(QLatin1String("use_icon"))
            ? QStringLiteral("_deckInUseImage")
            : QStringLiteral("_externalSourceImage"));
    picture->setFixedSize(88, 88);
    box->addWidget(picture);
    return page;
}

// The hooks keep both themes' colours and choose while painting, so a theme change needs a repaint
// but no new hooks. With prepareStyle the border is plain black or white in each state; the
// captions still follow the table.
void DJDeck::installPadHooks(button_view* pad, bool prepareStyle)
{
    for (const PadLook& look : kPadLooks) {
        // Parsed once here, not on every paint of every pad.
        const std::array<QColor, 2> border = prepareStyle
            ? std::array<QColor, 2> {QColor(Qt::black), QColor(Qt::white)}
            : std::array<QColor, 2> {QColor(QString::fromLatin1(look.border[0])), QColor(QString::fromLatin1(look.border[1]))};
        const std::array<QColor, 2> caption {
            QColor(QString::fromLatin1(look.caption[0])), QColor(QString::fromLatin1(look.caption[1]))};
        pad->setPaintHook(look.state, [border, caption](button_view* button, QPainter* painter) {
            const size_t light = global_settings.isLightTheme() ? 1 : 0;
            QPen pen(border[light]);
            // The ratio is cut to a whole number and is at least 1: a ratio of 1.5 gives a pen of
            // 1, a ratio of 2 a pen of 2.
            pen.setWidth(qMax(1, int(qGuiApp->devicePixelRatio())));
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // An outline covers one pixel more than its rectangle is wide. On a pad 60 wide a pen
            // of 1 reaches columns 0 to 58 and stays inside the pad.
            painter->drawRect(QRect(0, 0, button->width() - 2, button->height() - 2));
            if (auto* label = button->label())
                label->setOverrideColor(caption[light]);
        });
    }
}

void DJDeck::buildPads()
{
    const QString colours = QString::fromLatin1(kPadColours);
    const QString caption = QString::fromLatin1(kCaptionStyle);
    // Moves a pad into its page, names it and puts it in the grid, row by row. Index 5 on page 0
    // with four columns becomes pad0_6 in row 1, column 1. The pads are also collected per page in
    // the order they are placed.
    auto place = [this](int page, button_view* pad, int index, int columns) {
        auto* tab = m_padStack->widget(page);
        pad->setParent(tab);
        pad->setObjectName(QStringLiteral("pad%1_%2").arg(page).arg(index + 1));
        installPadHooks(pad);
        static_cast<QGridLayout*>(tab->layout())->addWidget(pad, index / columns, index % columns);
        m_pads[size_t(page)].append(pad);
    };
    if (m_prepareFrame) {
        // The preparation panel's own hot cues come first, in a smaller font.
        const QString small = QString(caption).replace(QStringLiteral("Open Sans,-1,18,"), QStringLiteral("Open Sans,-1,15,"));
        // These pads go to the preparation frame instead of a page of the pad stack, so they don't
        // pass through place and are not in m_pads. Their rows start at 1, so indices 0-3 fill row
        // 1 and 4-7 fill row 2.
        for (int i = 0; i < 8; ++i) {
            auto* hot = new HotCueButton(m_prepareFrame,
                colours + QStringLiteral(";1;hot_cue;1;") + QString::number(i + 1) + small, m_deck, i + 1);
            hot->setObjectName(QStringLiteral("preparePad%1").arg(i + 1));
            if (hot->label())
                hot->label()->setOffsets(0, -2);
            installPadHooks(hot, true);
            hot->setChannelAndValueForPerformanceSampler(m_deck, i + 1, true);
            m_prepareFrame->addButton(hot, i / 4 + 1, i % 4);
        }
    }
    for (int i = 0; i < 8; ++i) {
        const QString n = QString::number(i + 1);
        auto* hot = new HotCueButton(this, colours + QStringLiteral(";1;hot_cue;1;") + n + caption, m_deck, i + 1);
        place(0, hot, i, 4);
        hot->setChannelAndValueForPerformanceSampler(m_deck, i + 1, true);
    }
    // The two tables run in parallel: entry 2 pairs "0.2500" with the caption "1/4" and gives
    // "loop_roll;0.2500 temporary;1/4". A change to one needs the same change in the other.
    static constexpr const char* kRollValues[] = {"0.0625", "0.1250", "0.2500", "0.5000", "1.0000", "2.0000",
        "4.0000", "8.0000"};
    static constexpr const char* kRollCaptions[] = {"1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8"};
    for (int i = 0; i < 8; ++i) {
        place(1,
            new button_view(this,
                colours + QStringLiteral(";1;loop_roll;") + QString::fromLatin1(kRollValues[i])
                    + QStringLiteral(" temporary;") + QString::fromLatin1(kRollCaptions[i]) + caption),
            i, 4);
    }
    for (int i = 0; i < 8; ++i) {
        auto* slice = new button_view(
            this, colours + QStringLiteral(";1;loop_slice;1 temporary;") + QString::number(i + 1) + caption);
        place(2, slice, i, 4);
        // A slicer pad loops its slice while it is held.
        slice->setChannelAndValueForPerformanceSampler(m_deck, i + 1, true);
    }
    for (int i = 0; i < 8; ++i) {
        // Two neighbouring pads share a length, which doubles with every pair: 1, 1, 2, 2, 4, 4,
        // 8, 8. Even pads jump back and odd ones forward, so pad index 5 gives "+4". The top row
        // reads -1, +1, -2, +2.
        const QString length = QString::number(1 << (i / 2));
        const QString sign = (i % 2) ? QStringLiteral("+") : QStringLiteral("-");
        place(3, new JumpBeatButton(this, colours + QStringLiteral(";1;skip_beat;") + sign + length + QLatin1Char(';')
                                               + length + caption, i % 2 == 1),
            i, 4);
    }
    // Stems count from 0 and there are four, so they fill a single row. The caption is a blank,
    // since the picture set by setStemGraphic identifies the pad.
    for (int i = 0; i < 4; ++i) {
        auto* stem = new StemsButton(
            this, colours + QStringLiteral(";1;toggle_stem; ") + QString::number(i) + QStringLiteral("; ") + caption);
        place(4, stem, i, 4);
        stem->setChannel(m_deck);
        stem->setStemGraphic(i);
        // The buttons listen to the deck's own signal, which initConnections ties to the hub. They
        // can therefore be made before a hub is known.
        connect(this, &DJDeck::updateColors, stem, &StemsButton::receiveUpdateColors);
    }
}

void DJDeck::initConnections(GUIView* hub)
{
    dropzone_view::initConnections(hub);
    // The unique connections make a second call with the same hub harmless: the slots would
    // otherwise run twice per signal.
    connect(hub, &GUIView::vsyncUpdate, m_trackMode, &SuperBox::showPopupIfNeeded, Qt::UniqueConnection);
    connect(hub, &GUIView::updateColors, this, &DJDeck::updateColors, Qt::UniqueConnection);
}

void DJDeck::setDragZoneTrackID(const QString& id)
{
    m_topInfo->setTrackID(id);
}

QString DJDeck::dragZoneTrackID() const
{
    return m_topInfo->trackID();
}

void DJDeck::setChannel(int channel)
{
    dropzone_view::setChannel(channel);
    // The base class gets every channel, but the deck number changes only for 1 to 4, so channel 0
    // does not take the deck's number from its actions.
    if (channel >= 1 && channel <= 4)
        m_deck = channel;
}

int DJDeck::shownModePage() const
{
    return m_modeStack->currentIndex();
}

int DJDeck::shownPadPage() const
{
    return m_padStack->currentIndex();
}

void DJDeck::setDeckMode(int mode)
{
    // A mode outside 0-3 is recorded but leaves the view as it is; showBPMGridEdit reads this
    // field.
    m_mode = mode;
    if (mode < 0 || mode > 3)
        return;
    // Modes 2 and 3 show only a picture, so the right-hand part of the top bar and the times have
    // nothing to describe. Sampler mode keeps the right-hand part but hides the times and the
    // overview.
    const bool picture = mode >= 2;
    const bool samplers = mode == 1;
    // Follows the controls setting and not the mode: the controls sit on the track page, which the
    // stack hides in the other modes.
    m_trackControls->setVisible(m_controlsVisible);
    findChild<QWidget*>(QStringLiteral("widget_5"))->setVisible(!samplers);
    findChild<QWidget*>(QStringLiteral("_topBarRightWidget"))->setVisible(!picture);
    m_remainingText->setVisible(!picture && !samplers && m_remainingShown);
    m_remainingTime->setVisible(!picture && !samplers && m_remainingShown);
    m_elapsedText->setVisible(!picture && !samplers && !m_remainingShown);
    m_elapsedTime->setVisible(!picture && !samplers && !m_remainingShown);
    if (mode != 0 || !m_remainingShown) {
        // A mode change shows the remaining pair again without touching the choice.
        m_remainingText->setVisible(!picture && !samplers);
        m_remainingTime->setVisible(!picture && !samplers);
        m_elapsedText->hide();
        m_elapsedTime->hide();
    }
    m_modeStack->setCurrentIndex(mode);
}

void DJDeck::setSamplerPageNumber(int current, int pages)
{
    // With no pages or more than four the call changes nothing, so the last valid arrangement
    // stays.
    if (pages < 1 || pages > 4)
        return;
    m_samplerPages = pages;
    // The stored page is kept within the count: page 5 of 2 becomes 1, the last one, as pages
    // count from 0.
    m_samplerPage = qBound(0, current, pages - 1);
    m_sampler->setSamplerPageNumber(current, pages);
    // One page needs no page buttons and uses the side column; two or more use the bottom row. The
    // key lock stays at the side up to three pages and moves to the bottom with four, so exactly
    // one of the two is shown.
    findChild<QWidget*>(QStringLiteral("_horizontalButtons"))->setVisible(pages > 1);
    findChild<QWidget*>(QStringLiteral("_verticalButtons"))->setVisible(pages == 1);
    findChild<QWidget*>(QStringLiteral("_showPage3Button"))->setVisible(pages > 2);
    findChild<QWidget*>(QStringLiteral("_showPage4Button"))->setVisible(pages > 3);
    findChild<QWidget*>(QStringLiteral("_samplerKeylockButtonTop"))->setVisible(pages < 4);
    findChild<QWidget*>(QStringLiteral("_samplerKeylockButtonBottom"))->setVisible(pages == 4);
}

// Every step works in both directions, so the same method enters and leaves preparation and may be
// called again with the same value.
void DJDeck::setPrepare(bool prepare)
{
    m_prepare = prepare;
    m_navigation->setVisible(prepare);
    m_bpmText->setVisible(prepare);
    findChild<QWidget*>(QStringLiteral("_change_deck_mode_button"))->setVisible(!prepare);
    m_syncArea->setVisible(!prepare);
    m_remainingTime->setPrepare(prepare);
    m_elapsedTime->setPrepare(prepare);
    m_bpmInfo->setPrepare(prepare);
    m_bpmInfo->setMouseOverColor(prepare ? QString() : themed("#ffffff").name());
    // The album art moves to the end of the right-hand row while preparing.
    if (auto* cover = m_topInfo->findChild<QWidget*>(QStringLiteral("albumCover"))) {
        if (auto* rightRow = qobject_cast<QBoxLayout*>(cover->parentWidget()->layout())) {
            // The cover is taken out first because the row would otherwise hold it at its old
            // place. Leaving preparation puts it back at index 0, where buildTopBar had it.
            rightRow->removeWidget(cover);
            if (prepare)
                rightRow->addWidget(cover);
            else
                rightRow->insertWidget(0, cover);
        }
    }
    // The last item is the spacer of the top bar. Stretch 2 lets it take free width while
    // preparing; 0 returns to the normal division.
    if (auto* topRow = qobject_cast<QBoxLayout*>(m_topInfo->layout()))
        topRow->setStretch(topRow->count() - 1, prepare ? 2 : 0);
    // Only the deck with a preparation frame swaps its mode pages for it. Other decks keep their
    // pages and change just the top bar.
    if (m_prepareFrame) {
        m_modeStack->setVisible(!prepare);
        m_prepareFrame->setVisible(prepare);
    }
}

void DJDeck::setDeckControlsVisible(bool visible)
{
    // Remembered because setDeckMode sets the track controls' visibility again on each mode change
    // and must respect this choice.
    m_controlsVisible = visible;
    m_trackControls->setVisible(visible);
    // The parts of all pages are set together, whichever page is in front, so a later mode change
    // finds the right state without further work.
    findChild<QWidget*>(QStringLiteral("hMultilayerSampler"))->setVisible(visible);
    findChild<QWidget*>(QStringLiteral("_externalSourceImage"))->setVisible(visible);
    findChild<QWidget*>(QStringLiteral("_deckInUseImage"))->setVisible(visible);
}

void DJDeck::showBPMGridEdit(bool show)
{
    // The editor lies on the track page, so in the other modes there is nothing to show.
    if (m_mode != 0)
        return;
    // With tab 3 open, showing selects the editor page and sets the box to -1, where it displays
    // its placeholder; hiding returns both to 3. m_trackTab is left untouched meanwhile, which
    // makes the way back possible.
    const int index = show ? kGridEditPage : m_trackTab;
    m_trackMode->setCurrentIndexNoSignal(show ? -1 : index);
    m_padStack->setCurrentIndex(index);
}

void DJDeck::showAutoLoopSelection(bool show)
{
    findChild<QWidget*>(QStringLiteral("_autoLoop"))->setVisible(show);
    findChild<QWidget*>(QStringLiteral("_manualLoop"))->setVisible(!show);
}

void DJDeck::showSmallSyncMasterButtons(bool small)
{
    m_masterSmall->setVisible(small);
    m_syncSmall->setVisible(small);
    m_masterBig->setVisible(!small);
    m_syncBig->setVisible(!small);
}

void DJDeck::activateStems(bool on)
{
    // The tempo display and the preparation frame are refreshed on every call, even when the stems
    // entry itself does not change.
    updateBPM();
    if (m_prepareFrame)
        m_prepareFrame->updateMode();
    // Without this test a repeated call would insert a second STEMS entry or remove a row that
    // isn't there.
    if (on == m_stemsEntry)
        return;
    m_stemsEntry = on;
    if (on) {
        m_trackMode->insertItem(4, tr("STEMS"));
        return;
    }
    // Read before the removal, because removing the selected row makes the box choose another
    // index by itself.
    const int current = m_trackMode->currentIndex();
    m_trackMode->removeItem(4);
    // The plain setter is used on purpose: its signal sends show_track_tab for tab 0, so the deck
    // leaves the stems tab as if the user had chosen HOT CUE.
    if (current == 4)
        m_trackMode->setCurrentIndex(0);
}

void DJDeck::selectDeckTab(int tab)
{
    if (tab < 0 || tab >= kTrackTabs)
        return;
    // Set without a signal, as this method shows a tab already decided elsewhere; a signal would
    // send the same tab out again as a new request.
    m_trackMode->setCurrentIndexNoSignal(tab);
    m_padStack->setCurrentIndex(tab);
    // Kept as the place to return to when the beat-grid editor closes.
    m_trackTab = tab;
    // The slicer button belongs to tab 2 and the two stem buttons to tab 4. They share the
    // selector's row and stay hidden on the other tabs.
    m_slicerToggle->setVisible(tab == 2);
    m_stemAcapella->setVisible(tab == 4);
    m_stemInstrumental->setVisible(tab == 4);
}

void DJDeck::updateMode()
{
    m_trackMode->updateMode();
    // The bar meter paints its ground itself and repaints only when a beat moves: a
    // stopped deck would keep the other theme's ground.
    m_phaseMeter->update();
    update();
}

void DJDeck::updateBPM()
{
    const auto kinds = global_settings.general.get().bpmType;
    // A type of 1 means linear. A deck number outside 1-4 counts as linear too, and the test order
    // keeps such a number from being used as an index.
    const bool linear = m_deck < 1 || m_deck > 4 || kinds[size_t(m_deck - 1)] == 1;
    m_tempoField->updateMode(linear ? 1 : 2);
    // The whole view is loaded again to change its text. For deck 3 the action's value is "0;3".
    m_gridModeView->load(QStringLiteral(":/prepare/res/prepare/arrow.svg"), UIActionEnum::BeatgridMode,
        QStringLiteral("0;") + QString::number(m_deck), false, linear ? tr("Linear") : tr("Dynamic"), true);
}

void DJDeck::toggleTimeDisplay()
{
    // The elapsed pair takes the old value of the flag and the remaining pair the new one, so
    // exactly one pair is visible after each click. Moving the flip to another place would show
    // both pairs or neither.
    m_elapsedText->setVisible(m_remainingShown);
    m_elapsedTime->setVisible(m_remainingShown);
    m_remainingShown = !m_remainingShown;
    m_remainingText->setVisible(m_remainingShown);
    m_remainingTime->setVisible(m_remainingShown);
}

void DJDeck::bendPressed(bool right)
{
    (right ? m_rightBend : m_leftBend) = true;
    // The first bend goes out at once; the timer then repeats it every second until stopBend.
    setTimeout();
    m_bendRepeatTimer.start(1000);
}

void DJDeck::bendTimeout()
{
    // The wait may end while the pointer is back on the wheel or on a button. Then nothing is
    // hidden, and the next time the pointer leaves starts a new wait.
    if (m_wheelHovered || m_leftBend || m_rightBend)
        return;
    m_leftBendButton->hide();
    m_rightBendButton->hide();
}

void DJDeck::setTimeout()
{
    control_value value(m_leftBend ? CONTROL_INCREMENT : CONTROL_DECREMENT, 1.0, true);
    value.valid = false;
    // Each repeat counts as pressed while a side flag is set. With both flags clear the same
    // message reports the release, which is how stopBend ends the bend.
    value.pressed = m_leftBend || m_rightBend;
    emit do_action(UIActionEnum::pitch_bend_variable, m_deck, value);
}

void DJDeck::stopBend()
{
    // The timer stops and the flags are cleared before the last message, so that it reads as a
    // release and no repeat can follow it.
    m_bendRepeatTimer.stop();
    m_leftBend = false;
    m_rightBend = false;
    setTimeout();
}

void DJDeck::paintEvent(QPaintEvent*)
{
    // A one-pixel frame round the face, filled as four strips rather than under the face:
    // the same pixels without painting the whole deck twice.
    QPainter painter(this);
    const QColor frame = themed("#262626");
    const QRect face = rect().adjusted(1, 1, -1, -1);
    // A deck two pixels or less wide or high has no room inside the frame, so the frame colour
    // fills it all and the strips below never get negative sizes.
    if (face.isEmpty()) {
        painter.fillRect(rect(), frame);
        return;
    }
    const int W = width();
    const int H = height();
    painter.fillRect(QRect(0, 0, W, 1), frame);
    painter.fillRect(QRect(0, H - 1, W, 1), frame);
    // The side strips leave out the corners, which the top and bottom strips already cover. At 599
    // by 282 they are 280 high and the face is 597 by 280.
    painter.fillRect(QRect(0, 1, 1, H - 2), frame);
    painter.fillRect(QRect(W - 1, 1, 1, H - 2), frame);
    painter.fillRect(face, themed("#1f1f1f"));
}

} // namespace dj::view
