/*
 * Builds the main window's widget tree in code and connects it to the browser, the settings, the
 * engine feed and a set of optional service hooks. The constructor works in a fixed order: it
 * creates the empty frames, fills them with effects, decks, mixers and waveform views, then adds
 * the status bar and finally renames several widgets and polishes them again. After construction,
 * init() attaches the skin widgets to the engine feed and creates the start screen, and
 * enableWheel() makes sure some layout is active and unlocks the controls. From then on, user
 * input leaves as signals or UI actions, while settings changes come back through
 * app_settings_changed() and the mapping-mode signals.
 */
#include "view/main/DJMainWindow.h"

#include "browser/browser_view.h"
#include "core/global_settings.h"
#include "core/ConstantsTables.h"
#include "core/SettingsWindowBase.h"
#include "core/settings_manager.h"
#include "view/main/LayoutTable.h"
#include "view/main/MainWindowServices.h"
#include "view/main/WaveformViews.h"
#include "view/main/deck/DJDeck.h"
#include "view/main/effects/EffectsWidget.h"
#include "view/main/mixer/MixerUnit.h"
#include "view/main/skin/channel_walk.h"
#include "view/main/skin/element_factory.h"
#include "view/main/skin/skin_families.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/HelpOverlay.h"
#include "view/widgets/SuperBox.h"
#include "view/widgets/SvgButton.h"

#include <QAction>
#include <QFontDatabase>
#include <QPainter>
#include <QShowEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <initializer_list>
#include <QStackedLayout>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace dj::view {

// Each entry ties a class name to a base class and its semicolon-separated description, so the
// building methods below construct these elements with nothing but a parent. The zoom elements are
// each created twice, once for the horizontal and once for the vertical waveform panel.
DJ_SKIN_ELEMENT(toggle_fx_panel, skin_buttons,
    "#000000#000000;0;toggle_fx_panel;auto;FX;#b3b3b3;Roboto,-1,11,5,50,0,0,0,0,0;53;10;0;0;center;125")
DJ_SKIN_ELEMENT(toggle_mixer_panel, skin_buttons,
    "#000000#000000;0;toggle_mixer_panel;auto;MIXER;#b3b3b3;Roboto,-1,11,5,50,0,0,0,0,0;53;10;0;0;center;125")
DJ_SKIN_ELEMENT(toggle_recording_panel, skin_buttons,
    "#000000#000000;0;toggle_recording_panel;auto;REC;#b3b3b3;Roboto,-1,11,5,50,0,0,0,0,0;53;10;0;0;center;125")
DJ_SKIN_ELEMENT(record_text, skin_textzones, "0;2;1;RECORD;#808080;Roboto,-1,11,5,75,0,0,0,0,0;0;0;left;30;15;0;0;125")
DJ_SKIN_ELEMENT(record_button, skin_buttons, "rec/rec;default;record;0;;;;;;;;")
DJ_SKIN_ELEMENT(recording_time_text, skin_textzones,
    "0;2;1;%recording_time;#b3b3b3;Open Sans,-1,10,5,75,0,0,0,0,0;0;0;left;30;15;0;0")
DJ_SKIN_ELEMENT(toggle_ableton_link, skin_buttons,
    "#000000#000000;0;toggle_ableton_link;0;%link;#b3b3b3;Roboto,-1,11,5,50,0,0,0,0,0;53;10;0;0;center;125")
DJ_SKIN_ELEMENT(title_master, skin_textzones, "0;2;1;MASTER;#b3b3b3;Roboto,-1,11,5,75,0,0,0,0,0;1;1;left;30;15;0;0;125")
DJ_SKIN_ELEMENT(midi_signal_title, skin_buttons, "title/midi;0;midi_signal;0;;;;;;;;")
DJ_SKIN_ELEMENT(title_time, skin_textzones, "0;default;1;%hour;#b3b3b3;Open Sans,-1,12,5,75,0,0,0,0,0;1;1;center;50;15;0;0")
DJ_SKIN_ELEMENT(fullscreen_title, skin_buttons, "title/window_view;default;full_screen;0;;;;;;;;")
DJ_SKIN_ELEMENT(zoom_in, skin_buttons, "waveform/zoom_in;0;zoom;-1;;;;;;;;")
DJ_SKIN_ELEMENT(zoom_reset, skin_buttons, "waveform/zoom_reset;0;zoom;reset;;;;;;;;")
DJ_SKIN_ELEMENT(zoom_out, skin_buttons, "waveform/zoom_out;0;zoom;+1;;;;;;;;")
DJ_SKIN_ELEMENT(textzone_total_info, skin_textzones,
    "0;default;1;%totalinfo;#ffffff;Arial,-1,12,5,75,0,0,0,0,0;1;1;center;147;12;0;0")

class textzone_alert : public skin_textzones
{
public:
    // Written out as a class because its constructor has an extra step after the base is set up:
    // the offsets are set on the finished text zone.
    explicit textzone_alert(QWidget* parent)
        : skin_textzones(parent, QStringLiteral("0;default;1;%alert;#9e9e9e;Arial,-1,12,5,75,0,0,0,0,0;1;1;left;840;15;0;0"))
    {
        setOffsets(10, 0);
    }
};

// Binds the browser's description string to a type, so buildTree() passes just the parent widget.
class main_browser : public browser_view
{
public:
    explicit main_browser(QWidget* parent)
        : browser_view(parent, QStringLiteral("default;Roboto,9,-1,5,50,0,0,0,0,0;#000000"))
    {
    }
};

// Holder of the optional hooks this window calls: the popup factories, the start screen factory
// and the abort for streaming analysis. Callers test a hook before using it, so an unset one
// simply disables its feature. The popup factories are read once, in the window constructor, so
// they must be set before the window is created.
MainWindowServices& MainWindowServices::instance()
{
    // Created on the first call and shared by later callers; the language guarantees that this
    // initialisation happens once even if threads race to it.
    static MainWindowServices services;
    return services;
}

namespace {

// The widget and its descendants matched against the style rules again.
void repolishTree(QWidget* widget)
{
    // Unpolish has to come first: it drops what the style applied under the old state, so that
    // polish can match the rules afresh.
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    // Looks up direct children and leaves deeper levels to the recursion. A recursive search at
    // this point would polish a grandchild once for each ancestor above it.
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        repolishTree(child);
}

// The popup-open rule (:on) stands after the hover rule, so it wins when the open box is also
// under the mouse. The sheet holds dark colours and goes through light() before it is applied.
constexpr const char* kComboStyle =
    "QComboBox { color: #b3b3b3; background-color: #000000; border: none; font-family: roboto; font-size: 13px; "
    "padding-left: 10px; }"
    "QComboBox:hover { color: #ffffff; background-color: #2b2b2b; }"
    "QComboBox:on { background-color: #191919; }"
    "QComboBox::drop-down { border: none; width: 18px; }"
    "QComboBox::down-arrow { image: url(:/settings/res/settings/arrow_open.svg); width: 18px; height: 18px; }"
    "QComboBox::down-arrow:on { image: url(:/settings/res/settings/arrow_close.svg); }"
    "QComboBox QAbstractItemView { background-color: #000000; color: #b3b3b3; "
    "selection-background-color: #2b2b2b; selection-color: #ffffff; outline: none; }"
    "QComboBox QAbstractItemView::item { min-height: 20px; }";

// Callers can pass a sheet in either theme; the decision whether to convert it is left to
// global_settings.
QString light(const QString& sheet)
{
    return global_settings.convertStyleSheetIfLightTheme(sheet);
}

// Creates a named container and hands it the given layout, which the widget then owns. A spacing
// of -1 or a margin of -1 means the style's default for that value, while an empty margins
// argument means zero on all four sides.
QWidget* box(QWidget* parent, const char* name, QBoxLayout* layout, int spacing, QMargins margins)
{
    auto* widget = named(new QWidget(parent), name);
    widget->setLayout(layout);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return widget;
}

// Passes the same immediate flag to the constructor and to load(), so both steps agree on how the
// picture is loaded. Size and policy are left to the caller, since they differ for each button.
SvgButton* svgButton(QWidget* parent, const char* name, const QString& path, bool boxed, bool immediate)
{
    auto* button = named(new SvgButton(QString(), parent, immediate, false), name);
    button->load(path, immediate, false, 1.0f, true, boxed, false);
    return button;
}

} // namespace

TransparentWindow::TransparentWindow(QWidget* parent)
    : QWidget(parent)
{
    // Gives style sheets an id to select this window by.
    setObjectName(QStringLiteral("TransparentWindow"));
}

// Covers the widget with a translucent veil, white or black by theme. Alpha 200 of 255 leaves
// roughly a fifth of what lies behind visible. The theme is read on each paint, so a theme change
// shows at the next repaint.
void TransparentWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool lightTheme = global_settings.isLightTheme();
    painter.fillRect(rect(), lightTheme ? QColor(255, 255, 255, 200) : QColor(0, 0, 0, 200));
}

DJMainWindow::DJMainWindow(QWidget* parent, const QString& styleSheet)
    : GUIView(parent)
{
    // An empty sheet is skipped, so whatever the window inherits stays in force.
    if (!styleSheet.isEmpty())
        setStyleSheet(styleSheet);
    // One start gives one timeout, so storeModeEvent() runs once per start instead of repeating
    // until stopped.
    m_storeTimer.setSingleShot(true);
    for (const char* font : {":/Fonts/font/Roboto-Regular.ttf", ":/Fonts/font/Roboto-Bold.ttf",
             ":/Fonts/font/Roboto-Medium.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DJMainWindow"));
    resize(1396, 600);
    setWindowTitle(QStringLiteral("MainWindow"));
    // From here on the frames, layouts, browser and title bar exist, but the deck, mixer, effects
    // and waveform containers are still empty. The code below fills them and relies on the
    // pointers and object names set in that call.
    buildTree();

    // Must run after buildTree() and before the renaming further down, because it finds the
    // widgets by their first names: "mixer", for example, is called "hMixer" by the end of this
    // constructor. A name that is not found is skipped.
    if (global_settings.isLightTheme()) {
        for (const char* name : {"top", "title_left", "title_right", "_waveformHorizontalWidget", "mixer",
                 "_waveformVerticalWidget", "startupWidget"})
            if (auto* widget = findChild<QWidget*>(QString::fromLatin1(name)))
                global_settings.convertWidgetToLightTheme(widget);
        global_settings.convertWidgetToLightTheme(m_layoutCombo);
    }
    // The minimum is cut down to the smallest width and height among all screens, so the window
    // fits on each of them. With screens of 1920x1080 and 1280x720, 1396x600 stays as it is after
    // the first and becomes 1280x600 after the second.
    QSize minimum(1396, 600);
    for (QScreen* screen : QGuiApplication::screens())
        minimum = minimum.boundedTo(screen->size());
    setMinimumSize(minimum);

    // Units are numbered from 1 but stored from 0, so unit 2 lands in slot 1. Decks and mixers
    // below follow the same rule.
    for (int unit = 1; unit <= 2; ++unit) {
        m_effects[size_t(unit - 1)] = new EffectsWidget(m_effectsPanel, unit);
        m_effectsLayout->addWidget(m_effects[size_t(unit - 1)]);
    }
    // Each panel is made under the widget its layout places it in: moved there once built,
    // its whole tree would be polished again.
    for (int n : {1, 3, 2, 4}) {
        // Odd decks go left and even decks right. With the order 1, 3, 2, 4 the left column gets
        // deck 1 above deck 3 and the right column deck 2 above deck 4.
        QBoxLayout* column = n % 2 ? m_leftDecks : m_rightDecks;
        auto* panel = new DJDeck(column->parentWidget() ? column->parentWidget() : this, n);
        m_decks[size_t(n - 1)] = panel;
        column->addWidget(panel);
    }
    for (int n : {3, 1, 2, 4})
        m_mixers[size_t(n - 1)] = new MixerUnit(n % 2 ? m_leftMixer : m_rightMixer, n);
    // The array is indexed by deck minus one, so slot 2 is deck 3. Added in this order, the
    // channel strips read 3, 1, 2, 4 from left to right, with the main decks 1 and 2 innermost.
    // Adding them in numeric order would change that arrangement.
    m_leftMixer->layout()->addWidget(m_mixers[2]);
    m_leftMixer->layout()->addWidget(m_mixers[0]);
    m_rightMixer->layout()->addWidget(m_mixers[1]);
    m_rightMixer->layout()->addWidget(m_mixers[3]);
    connect(this, &GUIView::vsyncUpdate, m_layoutCombo, &SuperBox::showPopupIfNeeded);

    createWaveformViews();
    if (auto* settingsWindow = settings_manager::instance()->settingsWindow()) {
        // Hides the waveform views that are showing and records their slots, so that closing the
        // settings brings back those and leaves views hidden by the layout alone. If slots 1 and 2
        // were visible, the list is [1, 2]. A repeated shown signal finds nothing visible and adds
        // no duplicates. The flag keeps key presses from the browser meanwhile.
        connect(settingsWindow, &SettingsWindowBase::shown, this, [this] {
            for (int index = 0; index < 4; ++index)
                if (m_waveforms[size_t(index)]->isVisible()) {
                    m_waveforms[size_t(index)]->hide();
                    m_hiddenWaveforms.append(index);
                }
            m_settingsOpen = true;
        });
        connect(settingsWindow, &SettingsWindowBase::hidden, this, [this] {
            for (int index : std::as_const(m_hiddenWaveforms))
                m_waveforms[size_t(index)]->show();
            // The list has to be emptied here, or the next time the settings close it would also
            // show views from this round.
            m_hiddenWaveforms.clear();
            m_settingsOpen = false;
        });
    }
    // Applies the horizontal arrangement as a starting point unless a waveform layout is already
    // in use.
    if (!m_waveformLayoutInUse) {
        setVerticalWaveform(false);
        updateWavefromSize();
    }

    // The plain delegate of a combo box ignores the ::item rules of a style sheet; the styled one
    // honours them, which the 20 px minimum row height in kComboStyle depends on.
    m_layoutCombo->setItemDelegate(new QStyledItemDelegate(m_layoutCombo));
    m_layoutCombo->clear();
    // The row number travels as item data next to the name, so an entry can be traced back to its
    // row in kLayoutTable.
    for (int row = 0; row < kLayoutRows; ++row)
        m_layoutCombo->addItem(QString::fromLatin1(kLayoutTable[size_t(row)].name), row);
    for (button_view* toggle : m_titleToggles)
        setTitleButtonsColors(toggle);
    // Connected after the list is filled, because adding the first item to an empty combo box
    // selects it and would run setLayout() too early. Clearing the selection to -1 makes a later
    // choice of row 0 count as a change.
    connect(m_layoutCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &DJMainWindow::setLayout);
    m_layoutCombo->setCurrentIndexNoSignal(-1);
    // -1 means that no layout has been applied yet; enableWheel() tests for it and falls back to
    // the default decks.
    m_layoutIndex = -1;

    m_firstShowDone = false;
    updatePalette();
    // GUIView's own connection already reaches this override; a second one would rebuild
    // the shortcuts twice per announcement.
    app_settings_changed(SettingsCategory_enum(5));
    // Neither 5 nor 7 matches a category handled by this class's own override, so both calls pass
    // straight through to GUIView.
    app_settings_changed(SettingsCategory_enum(7));
    buildStatusBar();

    setWindowTitle(QStringLiteral("Quvara"));
    // The available geometry leaves out areas the desktop reserves, such as a taskbar, so the
    // window does not start underneath them.
    if (QScreen* screen = this->screen())
        setGeometry(screen->availableGeometry());

    // StackAll keeps each page visible at once, with the current one in front, so a page added
    // later can lie over the main column instead of replacing it. The layout pointer is kept in
    // m_settingsLayout for that purpose.
    auto* stack = new QStackedLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setStackingMode(QStackedLayout::StackAll);
    // Found by the object name given in buildTree(); the result is used without a check, so the
    // name must stay the same in both places.
    static_cast<QVBoxLayout*>(m_central->findChild<QVBoxLayout*>(QStringLiteral("verticalLayout")))
        ->addLayout(stack);
    // A widget belongs to one layout at a time, so this takes the main column out of the vertical
    // layout where buildTree() put it.
    stack->addWidget(m_mainVertical);
    stack->setCurrentIndex(0);
    m_settingsLayout = stack;

    // Replaces the 1024x60 minimum from buildTree(), so the browser can shrink to almost nothing
    // when the panels above need the room.
    m_browser->setMinimumSize(0, 1);
    // From here the widgets carry their final names. Lookups by the earlier names, such as
    // "_layoutComboBox" or "mixer", no longer find them, so code that runs after construction has
    // to use the new ones.
    m_layoutCombo->setObjectName(QStringLiteral("hLayoutSelection"));
    m_titleToggles[0]->setObjectName(QStringLiteral("hFxPanelSwitch"));
    m_titleToggles[1]->setObjectName(QStringLiteral("hMixerPanelSwitch"));
    m_titleToggles[2]->setObjectName(QStringLiteral("hRecordPanelSwitch"));
    m_titleToggles[3]->setObjectName(QStringLiteral("hAbletonLink"));
    // The battery and load meters have no member pointer, so they are reached through the names
    // buildTitleBar() gave them, and later in the polish list through their new names.
    if (auto* battery = findChild<QWidget*>(QStringLiteral("widget_23")))
        battery->setObjectName(QStringLiteral("hBatteryLevelStatus"));
    if (auto* cpu = findChild<QWidget*>(QStringLiteral("visual_cpu_percentage")))
        cpu->setObjectName(QStringLiteral("hAudioCpuLoadMeter"));
    m_waveformH->setObjectName(QStringLiteral("hHHighResolutionWaveforms"));
    m_waveformV->setObjectName(QStringLiteral("hVHighResolutionWaveforms"));
    m_mixerFrame->setObjectName(QStringLiteral("hMixer"));
    // Style rules follow the names the widgets carry once polished again: these took their
    // final names after their first polish.
    for (QWidget* renamed : std::initializer_list<QWidget*> {m_layoutCombo, m_titleToggles[0], m_titleToggles[1],
             m_titleToggles[2], m_titleToggles[3], findChild<QWidget*>(QStringLiteral("hBatteryLevelStatus")),
             findChild<QWidget*>(QStringLiteral("hAudioCpuLoadMeter")), m_waveformH, m_waveformV, m_mixerFrame})
        if (renamed)
            repolishTree(renamed);

    // A missing factory and a factory that returns null are both accepted; the popup is then left
    // out. The connections use signal and slot strings because the popup is known here just as a
    // QWidget. Such names are matched at run time, so a renamed signal or slot still compiles and
    // merely logs a warning.
    auto& services = MainWindowServices::instance();
    if (services.makeSoundcloudPopup)
        if (QWidget* popup = services.makeSoundcloudPopup(this)) {
            popup->hide();
            connect(m_browser, SIGNAL(showGo(bool)), popup, SLOT(showSignin(bool)));
            connect(popup, SIGNAL(refreshGo()), m_browser, SLOT(refreshSoundcloud()));
        }
    if (services.makeTidalPopup)
        if (QWidget* popup = services.makeTidalPopup(this)) {
            popup->hide();
            connect(m_browser, SIGNAL(showTidal()), popup, SLOT(signIn()));
            connect(popup, SIGNAL(refreshTidal()), m_browser, SLOT(refreshTidal()));
        }
    // Deck 1's panel is the one connected here; its previous and next buttons step through the
    // browser's tracks.
    connect(m_decks[0], &DJDeck::previousClicked, m_browser, &browser_view::loadPrevious);
    connect(m_decks[0], &DJDeck::nextClicked, m_browser, &browser_view::loadNext);
    connect(m_browser, &browser_view::hoveredAcademy, this, [this] {
        computeMap(true);
        helpOverlay()->showHelp(true, true);
        updateNotification(QStringLiteral("academy"), QString());
        settings_manager::instance()->set_property(15, QStringLiteral("academy-content"), QString());
    });
    connect(this, &GUIView::vsyncUpdate, m_vjing, &SvgButton::repaint_if_needed);
    connect(m_vjing, &SvgButton::toggled, this, &DJMainWindow::vjingToggled);
    m_vjing->setVisible(global_settings.vjing.get().enable != 0);
    connect(m_browser, &browser_view::modeClicked, this, &DJMainWindow::updateMode);
    // The settings pages switch with the window, as when the switch is made on their page.
    connect(m_browser, &browser_view::modeClicked, settings_manager::instance(), &settings_manager::updateTheme);
    connect(m_browser, &browser_view::browserModeClicked, this, &DJMainWindow::updateBrowserMode);
    m_accent = global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff");
    connect(&m_storeTimer, &QTimer::timeout, this, &DJMainWindow::storeModeEvent);
}

DJMainWindow::~DJMainWindow()
{
    // The application-wide event filter is tied to store mode, so it is taken off just when that
    // mode is still on at shutdown.
    if (m_storeMode)
        qApp->removeEventFilter(this);
    disconnect(m_analysisConnection);
    m_storeTimer.stop();
}

// Creates the static frame from top to bottom: title bar, effects, horizontal waveforms, decks
// with the mixer between them, an empty row, then the browser. The effects, deck, mixer and
// waveform containers stay empty here and are filled by the constructor.
void DJMainWindow::buildTree()
{
    m_central = named(new QWidget(this), "mainWindow");
    auto* mainLayout = new QGridLayout(m_central);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QVBoxLayout;
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(2);
    outer->setContentsMargins(4, 2, 4, 2);
    mainLayout->addLayout(outer, 0, 0);
    m_mainVertical = named(new QWidget(m_central), "_mainVerticalWidget");
    auto* column = new QVBoxLayout(m_mainVertical);
    column->setSpacing(3);
    column->setContentsMargins(0, 0, 0, 0);

    column->addWidget(buildTitleBar());

    m_effectsLayout = new QHBoxLayout;
    m_effectsPanel = box(m_mainVertical, "_effectsPanel", m_effectsLayout, 3, {});
    column->addWidget(m_effectsPanel);

    m_waveformH = named(new QWidget(m_mainVertical), "_waveformHorizontalWidget");
    // Makes Qt paint the style sheet's background and border on a plain QWidget. The id selector
    // in the sheet keeps the border from being repeated on the child widgets.
    m_waveformH->setAttribute(Qt::WA_StyledBackground, true);
    m_waveformH->setStyleSheet(QStringLiteral("QWidget#_waveformHorizontalWidget{\tborder: 1px solid #262626;}"));
    auto* waveRow = new QHBoxLayout(m_waveformH);
    waveRow->setContentsMargins(1, 1, 1, 1);
    m_waveformLayoutH = new QVBoxLayout;
    m_waveformLayoutH->setObjectName(QStringLiteral("_horizontalWaveformHorizontalLayout"));
    m_waveformLayoutH->setSpacing(2);
    m_waveformLayoutH->setContentsMargins(0, 1, 0, 1);
    waveRow->addLayout(m_waveformLayoutH, 1);
    // Top to bottom this reads in, reset, out. The bar under the vertical waveforms further down
    // runs the other way, from out on the left to in on the right.
    m_zoomH = box(m_waveformH, "_zoomButtonsHoriz", new QVBoxLayout, -1, {0, 0, 4, 0});
    m_zoomH->layout()->addWidget(named(new zoom_in(m_zoomH), "widget_3", 22, 22));
    m_zoomH->layout()->addWidget(named(new zoom_reset(m_zoomH), "widget_6", 22, 22));
    m_zoomH->layout()->addWidget(named(new zoom_out(m_zoomH), "widget_5", 22, 22));
    waveRow->addWidget(m_zoomH);
    column->addWidget(m_waveformH);

    auto* decksColumn = new QVBoxLayout;
    decksColumn->setObjectName(QStringLiteral("VerticalLayout"));
    m_decksLayout = new QHBoxLayout;
    m_decksLayout->setObjectName(QStringLiteral("_decksHorizontalLayout"));
    m_decksLayout->setSpacing(3);
    // The -1 entries keep the style's default margin; just the right side is forced to zero.
    m_decksLayout->setContentsMargins(-1, -1, 0, -1);
    m_leftDecks = new QVBoxLayout;
    m_leftDecks->setObjectName(QStringLiteral("_leftDecksVerticalLayout"));
    m_rightDecks = new QVBoxLayout;
    m_rightDecks->setObjectName(QStringLiteral("_rightDecksVerticalLayout"));
    // Both deck columns get stretch 1 and the mixer between them none, so spare width is split
    // evenly between the sides while the mixer keeps its preferred width.
    m_decksLayout->addLayout(m_leftDecks, 1);
    m_mixerFrame = named(new QWidget(m_mainVertical), "mixer");
    m_mixerFrame->setAttribute(Qt::WA_StyledBackground, true);
    m_mixerFrame->setStyleSheet(QStringLiteral("QWidget#mixer {border: 1px solid #262626;}"));
    auto* mixerRow = new QHBoxLayout(m_mixerFrame);
    mixerRow->setSpacing(1);
    mixerRow->setContentsMargins(1, 1, 1, 1);
    m_leftMixer = box(m_mixerFrame, "_leftMixerWidget", new QHBoxLayout, 1, {});
    m_rightMixer = box(m_mixerFrame, "_rightMixerWidget", new QHBoxLayout, 1, {});
    // The vertical waveforms are a child of the mixer frame and sit between its two halves, so
    // hiding the mixer frame hides them too.
    m_waveformV = named(new QWidget(m_mixerFrame), "_waveformVerticalWidget");
    m_waveformV->setMaximumWidth(380);
    m_waveformV->setAttribute(Qt::WA_StyledBackground, true);
    m_waveformV->setStyleSheet(QStringLiteral("QWidget#_waveformVerticalWidget{\tborder: 1px solid #262626;}"));
    auto* waveColumn = new QVBoxLayout(m_waveformV);
    waveColumn->setSpacing(0);
    waveColumn->setContentsMargins(1, 1, 1, 1);
    m_waveformLayoutV = new QHBoxLayout;
    m_waveformLayoutV->setObjectName(QStringLiteral("_verticalWaveformHorizontalLayout"));
    m_waveformLayoutV->setSpacing(2);
    m_waveformLayoutV->setContentsMargins(1, 0, 1, 0);
    waveColumn->addLayout(m_waveformLayoutV, 1);
    m_zoomV = box(m_waveformV, "_zoomButtonsVert", new QHBoxLayout, -1, {});
    m_zoomV->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_zoomV->layout()->addWidget(named(new zoom_out(m_zoomV), "widget_7", 22, 22));
    m_zoomV->layout()->addWidget(named(new zoom_reset(m_zoomV), "widget_9", 22, 22));
    m_zoomV->layout()->addWidget(named(new zoom_in(m_zoomV), "widget_8", 22, 22));
    waveColumn->addWidget(m_zoomV);
    mixerRow->addWidget(m_leftMixer);
    mixerRow->addWidget(m_waveformV);
    mixerRow->addWidget(m_rightMixer);
    m_decksLayout->addWidget(m_mixerFrame);
    m_decksLayout->addLayout(m_rightDecks, 1);
    decksColumn->addLayout(m_decksLayout);
    column->addLayout(decksColumn);

    auto* emptyRow = new QHBoxLayout;
    emptyRow->setObjectName(QStringLiteral("horizontalLayout_5"));
    column->addLayout(emptyRow);

    m_browser = named(new main_browser(m_mainVertical), "main_skin_browser");
    m_browser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_browser->setMinimumSize(1024, 60);
    // The browser is the one row with a stretch factor, so it takes up the height the other rows
    // leave over.
    column->addWidget(m_browser, 1);
    outer->addWidget(m_mainVertical);

    // Shares the single grid cell with the main column, so both span the whole central area. Its
    // background has alpha 2 of 255 and is practically invisible. enableWheel() hides it once the
    // window is ready.
    m_startupWidget = named(new QWidget(m_central), "startupWidget");
    m_startupWidget->setAttribute(Qt::WA_StyledBackground, true);
    m_startupWidget->setStyleSheet(QStringLiteral("QWidget { background-color: rgba(0, 0, 0, 2); }"));
    mainLayout->addWidget(m_startupWidget, 0, 0);
    setCentralWidget(m_central);
    statusBar()->setObjectName(QStringLiteral("statusbar"));
}

// Returns the finished bar for the caller to place. The left and right parts have equal stretch
// and the same 630 px cap, which keeps the logo in the middle. At 1396 px, after 8 px of outer
// margin, 2 px of row margin and the 153 px logo, about 616 px fall to each side.
QWidget* DJMainWindow::buildTitleBar()
{
    auto* top = named(new QWidget(m_mainVertical), "top");
    top->setAttribute(Qt::WA_StyledBackground, true);
    top->setFixedHeight(40);
    top->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    top->setStyleSheet(QStringLiteral("QWidget#top {border: 1px solid #262626; background-color: #1c1c1c;}"));
    auto* row = new QHBoxLayout(top);
    row->setSpacing(0);
    row->setContentsMargins(1, 1, 1, 1);

    auto* left = box(top, "title_left", new QHBoxLayout, 14, {0, 0, -1, 0});
    left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    left->setMaximumWidth(630);
    left->setAttribute(Qt::WA_StyledBackground, true);
    left->setStyleSheet(QStringLiteral("QWidget#title_left { background-color: #1c1c1c; }"));
    auto* leftRow = static_cast<QHBoxLayout*>(left->layout());
    leftRow->addSpacing(2);
    m_layoutCombo = named(new SuperBox(left, UIActionEnum::nothing, {10, 0}, true), "_layoutComboBox", 210, 20);
    // Converted to the active theme at this point, so the sheet reflects the theme in force while
    // the bar is built.
    m_layoutCombo->setStyleSheet(light(QString::fromLatin1(kComboStyle)));
    leftRow->addWidget(m_layoutCombo);
    m_titleToggles[0] = named(new toggle_fx_panel(left), "_toggleFX", 30, 20);
    m_titleToggles[1] = named(new toggle_mixer_panel(left), "_toggleMixer", 54, 20);
    m_titleToggles[2] = named(new toggle_recording_panel(left), "_toggleRecording", 40, 20);
    for (int i = 0; i < 3; ++i)
        leftRow->addWidget(m_titleToggles[size_t(i)]);
    m_vjing = svgButton(left, "vjing", QStringLiteral(":/ResSkin/res/res_skin/vectorial/title/ic_vjing.svg"), false, false);
    m_vjing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_vjing->setFixedSize(38, 18);
    leftRow->addWidget(m_vjing);
    m_recordingWidget = box(left, "_recordingWidget", new QHBoxLayout, 14, {22, 0, 0, 0});
    m_recordingWidget->layout()->addWidget(named(new record_text(m_recordingWidget), "widget_18", 60, 14));
    m_recordingWidget->layout()->addWidget(named(new record_button(m_recordingWidget), "widget_21", 18, 18));
    m_recordingWidget->layout()->addWidget(named(new recording_time_text(m_recordingWidget), "widget_19", 45, 14));
    leftRow->addWidget(m_recordingWidget);
    leftRow->addStretch(1);
    row->addWidget(left, 1);

    auto* logo = makeLogo(top, QStringLiteral("title/quvara_logo"));
    logo->setObjectName(QStringLiteral("widget_4"));
    logo->setFixedSize(153, 23);
    row->addWidget(logo, 0, Qt::AlignCenter);

    auto* right = box(top, "title_right", new QHBoxLayout, 6, {});
    right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    right->setMaximumWidth(630);
    right->setAttribute(Qt::WA_StyledBackground, true);
    right->setStyleSheet(QStringLiteral("QWidget#title_right { background-color: #1c1c1c; }"));
    auto* rightRow = static_cast<QHBoxLayout*>(right->layout());
    rightRow->addStretch(1);
    m_titleToggles[3] = named(new toggle_ableton_link(right), "_toggleAbletonLink");
    m_titleToggles[3]->setMinimumSize(54, 20);
    m_titleToggles[3]->setMaximumSize(40, 20);
    rightRow->addWidget(m_titleToggles[3]);
    auto* master = box(right, "hMasterLevelOutput", new QHBoxLayout, 4, {});
    master->layout()->addWidget(named(new title_master(master), "widget_13", 60, 14));
    master->layout()->addWidget(named(
        makeSlider(master, QStringLiteral("left_pot/2d_equalizer_potentiometer_left;29;400;down;master_volume;default;0;0;circle;;;reset;")),
        "pushButton_19", 22, 20));
    auto* levels = new QVBoxLayout;
    levels->setContentsMargins(0, 5, 0, 5);
    levels->addWidget(named(makeVisual(master, QStringLiteral("title/vol_slider;up;0;linear;level_left;0;horizontal;;")), "widget", 69, 5));
    levels->addWidget(named(makeVisual(master, QStringLiteral("title/vol_slider;up;0;linear;level_right;0;horizontal;;")), "widget_2", 69, 5));
    static_cast<QHBoxLayout*>(master->layout())->addLayout(levels);
    rightRow->addWidget(master);
    auto* midi = box(right, "hMidiControl", new QHBoxLayout, 4, {});
    m_midiLight = named(new midi_signal_title(midi), "pushButton_18", 22, 20);
    // The events of this light pass through the window's eventFilter() before the button sees
    // them.
    m_midiLight->installEventFilter(this);
    midi->layout()->addWidget(m_midiLight);
    m_midiMapper = svgButton(midi, "midi_mapper", QStringLiteral(":/ResSkin/res/res_skin/vectorial/title/midi_btn.svg"), true, true);
    m_midiMapper->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_midiMapper->setFixedSize(34, 20);
    m_midiMapper->setCheckable(true);
    midi->layout()->addWidget(m_midiMapper);
    rightRow->addWidget(midi);
    rightRow->addWidget(named(makeVisual(right, QStringLiteral("title/battery;up;default;linear;battery;0;horizontal;;")), "widget_23", 25, 13));
    auto* clock = new QVBoxLayout;
    clock->setSpacing(0);
    clock->setContentsMargins(0, 1, 0, 1);
    clock->addWidget(named(new title_time(right), "text_time", 50, 12));
    clock->addWidget(named(makeVisual(right, QStringLiteral("title/cpu_slider;up;default;linear;cpu;0;horizontal;;")), "visual_cpu_percentage", 48, 6));
    rightRow->addLayout(clock);
    m_profileButton = svgButton(right, "profile_menu", QStringLiteral(":/ResSkin/res/res_skin/vectorial/title/profile_menu.svg"), true, true);
    m_profileButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_profileButton->setFixedSize(23, 40);
    m_profileButton->displayBorders(false);
    rightRow->addWidget(m_profileButton, 0, Qt::AlignCenter);
    rightRow->addWidget(named(new fullscreen_title(right), "button_fullscreen", 24, 24));
    rightRow->addSpacing(2);
    row->addWidget(right, 1);

    connect(this, &GUIView::vsyncUpdate, m_midiMapper, &SvgButton::repaint_if_needed);
    connect(this, &GUIView::vsyncUpdate, m_profileButton, &SvgButton::repaint_if_needed);
    // Reads the checked state to choose between the start and stop signal, and flips the state
    // back afterwards. The order matters: flipped first, the wrong signal would go out. The two
    // handlers below set the state from what the settings object reports, which also covers
    // mapping mode being switched from elsewhere.
    connect(m_midiMapper, &SvgButton::clickedSvg, this, [this] {
        if (m_midiMapper->isChecked())
            emit global_settings.mapping_mode_start();
        else
            emit global_settings.mapping_mode_stop();
        m_midiMapper->setChecked(!m_midiMapper->isChecked(), false);
    });
    // Checks the state before setting it, so repeated change signals during one mapping session
    // leave the button alone apart from a redraw. The finished handler below is its counterpart.
    connect(&global_settings, &app_settings::mapping_mode_changed, this, [this] {
        if (!m_midiMapper->isChecked())
            m_midiMapper->setChecked(true, false);
        m_midiMapper->update();
    });
    connect(&global_settings, &app_settings::mapping_mode_finished, this, [this] {
        if (m_midiMapper->isChecked())
            m_midiMapper->setChecked(false, false);
        m_midiMapper->update();
    });
    connect(m_profileButton, &SvgButton::clickedSvg, this, &DJMainWindow::openProfileMenu);
    // The action is not put in a menu here; adding it to the window is what makes Ctrl+Q work
    // while this window is active. It sends the close action through receive_action() instead of
    // closing the window directly.
    m_quitAction = new QAction(tr("Quit"), this);
    m_quitAction->setObjectName(QStringLiteral("quitAction"));
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_quitAction);
    connect(m_quitAction, &QAction::triggered, this, [this] { receive_action(UIActionEnum::close, 0, control_value()); });
    return top;
}

// Needs m_browser, so it can run no earlier than buildTree(). The buttons are first created under
// the window; inserting them into the bar makes them its children.
void DJMainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    m_analyzeButton = new QPushButton(tr("Start Analyzing"), this);
    m_analyzeButton->setObjectName(QStringLiteral("analyzeButton"));
    m_analyzeButton->setCheckable(true);
    m_analyzeButton->setFixedSize(145, 18);
    m_analyzeButton->setContentsMargins(0, 0, 0, 0);
    // The added rule follows the shared button sheet and uses the same selector, so its colours
    // and padding override the shared ones. Theme conversion comes first, and the palette
    // conversion then edits the string in place.
    QString sheet = light(pushButtonStyleSheet()
        + QStringLiteral("QPushButton { background-color: #000000; border-color: #000000; color: #ffffff; "
                         "padding: 0px; text-transform: uppercase; }"));
    global_settings.convertStyleSheetPalette(sheet);
    m_analyzeButton->setStyleSheet(sheet);
    // Analysis starts from clicked, which a change of state made in code does not emit. Setting
    // the button checked from code therefore changes its label without starting a run. Qt flips
    // the state before emitting clicked, so isChecked() already gives the new value here.
    connect(m_analyzeButton, &QPushButton::clicked, this, [this] {
        if (m_analyzeButton->isChecked())
            m_browser->ReAnalyzeBPM({AnalyzeType(0), AnalyzeType(1), AnalyzeType(2), AnalyzeType(3),
                AnalyzeType(4), AnalyzeType(5)});
    });
    // Reacts to each change of state, by mouse or from code. Unchecking therefore stops the
    // analysis and hides the stop button in both cases, while checking just swaps the label.
    connect(m_analyzeButton, &QPushButton::toggled, this, [this](bool checked) {
        if (checked) {
            m_analyzeButton->setText(tr("Stop Analyzing"));
            return;
        }
        m_stopAnalysis->hide();
        StopAnalyze();
        m_analyzeButton->setText(tr("Start Analyzing"));
    });

    m_smartMixGroup = box(this, "smartMixGroup", new QHBoxLayout, -1, {0, 0, 0, 2});
    m_smartMix = svgButton(m_smartMixGroup, "smartMix", QStringLiteral(":/browser/smartmix.svg"), false, false);
    m_smartMix->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_smartMix->setFixedSize(84, 17);
    m_smartMix->setCheckable(true);
    m_smartMixGroup->layout()->addWidget(m_smartMix);
    connect(this, &GUIView::vsyncUpdate, m_smartMix, &SvgButton::repaint_if_needed);
    connect(m_smartMix, &SvgButton::toggled, this, &DJMainWindow::smartMixButtonClicked);
    // Mix requests leave as signals of this window and are relayed to the browser, so the code
    // that emits them needs no reference to it.
    connect(this, &DJMainWindow::StartMixFromButton, m_browser, &browser_view::StartMixFromButton);
    connect(this, &DJMainWindow::StopMixFromButton, m_browser, &browser_view::StopMixFromButton);

    m_smartMixSettings = svgButton(this, "smartMixSettings", QStringLiteral(":/browser/folder_set.svg"), false, false);
    m_smartMixSettings->setFixedSize(13, 13);
    m_smartMixSettings->setCheckable(false);
    connect(this, &GUIView::vsyncUpdate, m_smartMixSettings, &SvgButton::repaint_if_needed);
    connect(m_smartMixSettings, &SvgButton::clicked, this, &DJMainWindow::smartMixSettingsClicked);

    m_stopAnalysis = svgButton(this, "stopAnalysis", QStringLiteral(":/browser/delete_search.svg"), false, false);
    m_stopAnalysis->setToolTip(tr("Stop analyze"));
    m_stopAnalysis->setFixedSize(17, 17);
    m_stopAnalysis->hide();
    connect(this, &GUIView::vsyncUpdate, m_stopAnalysis, &SvgButton::repaint_if_needed);
    // Besides the regular stop, this also calls the streaming abort hook if one is set. The hook
    // is looked up at the moment of the click, so it may be installed after the window was built.
    connect(m_stopAnalysis, &SvgButton::clicked, this, [this] {
        StopAnalyze();
        if (auto& abort = MainWindowServices::instance().abortStreamingAnalysis)
            abort();
        m_stopAnalysis->hide();
    });
    m_analyzeButton->hide();

    bar->addPermanentWidget(named(new textzone_total_info(bar), "totalInfo"), 1);
    auto* progress = makeVisual(bar, QStringLiteral(";up;default;linear;progress;1;horizontal;#191919;#3B3C38"));
    progress->setObjectName(QStringLiteral("progressVisual"));
    // The alert text is laid out inside the progress visual, so messages appear on top of the bar
    // and share its space.
    auto* progressRow = new QHBoxLayout(progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // QWIDGETSIZE_MAX is Qt's value for no limit, so the bar can grow with the window.
    progress->setMaximumWidth(QWIDGETSIZE_MAX);
    auto* alert = named(new textzone_alert(progress), "alertText");
    alert->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    progressRow->addWidget(alert);
    auto* blank = new QWidget(bar);
    blank->setFixedWidth(15);
    // The positions fix the order from left to right: smart mix, its settings, analyze, a 15 px
    // gap, progress, stop. With stretch 8 against 1 for the total info, the progress bar gets most
    // of the spare width.
    bar->insertWidget(0, m_smartMixGroup);
    bar->insertWidget(1, m_smartMixSettings);
    bar->insertWidget(2, m_analyzeButton);
    bar->insertWidget(3, blank);
    bar->insertWidget(4, progress, 8);
    bar->insertWidget(5, m_stopAnalysis);
    // These four stay disabled until enableWheel() turns them on, so they cannot be used while the
    // window is still starting. The casts give the braced list a single element type, without
    // which the loop would not compile.
    for (QWidget* widget : {m_smartMixGroup, static_cast<QWidget*>(m_smartMixSettings),
             static_cast<QWidget*>(m_analyzeButton), static_cast<QWidget*>(m_stopAnalysis)})
        widget->setEnabled(false);
    bar->setContentsMargins(5, 0, 5, 0);
    bar->setStyleSheet(light(QStringLiteral(
        "QStatusBar {background-color: #000000;} QStatusBar::item{border: 1px solid #000000;}")));
    bar->setMaximumHeight(22);
    bar->setSizeGripEnabled(true);
}

void DJMainWindow::createWaveformViews()
{
    // Lists the deck shown in each slot, in the same left-to-right order as the mixer strips: slot
    // 0 is deck 3, slot 1 deck 1, slot 2 deck 2, slot 3 deck 4. A slot is therefore not deck minus
    // one, unlike in the deck and mixer arrays.
    static constexpr int kViewDecks[] = {3, 1, 2, 4};
    for (int index = 0; index < 4; ++index)
        m_waveforms[size_t(index)] = createDeckWaveformView(this, kViewDecks[index]);
}

QWidget* DJMainWindow::waveformView(int deck) const
{
    // The range check comes before the table is read, so a deck number outside 1 to 4 gives null
    // instead of an access out of bounds. The table has to agree with the slot order in
    // createWaveformViews(): deck 3, for instance, must map to slot 0.
    return deck >= 1 && deck <= 4 ? m_waveforms[size_t(ChannelToWaveFormWidgetIndex[size_t(deck)])] : nullptr;
}

void DJMainWindow::init()
{
    // Walks the finished tree, so it belongs after construction, when the skin widgets exist.
    connectAllDJWidgets(this);
    // The unique flag means a second call to init() does not deliver each engine update twice.
    connect(EngineFeed::instance(), &EngineFeed::send_audio_visuals_changed, this,
        &GUIView::received_audio_visual_changed, Qt::UniqueConnection);
    // The start screen is made once; a later init() keeps the existing one. With no hook set, the
    // window goes without a start screen and its three members stay untouched.
    if (auto& make = MainWindowServices::instance().makeStartScreen; make && !m_startScreen) {
        const auto screen = make(this);
        m_startScreen = screen.dialog;
        m_startReload = screen.reload;
        m_startStage = screen.stage;
    }
    m_browser->init();
}

void DJMainWindow::enableWheel()
{
    // A negative index means setLayout() has not applied a layout by now. The default
    // configuration is marked as loaded before it is handed on, and the warning leaves a trace in
    // the log.
    if (m_layoutIndex < 0) {
        qWarning("main window: no stored layout was applied; using the default two-deck layout");
        DecksConfig defaults;
        defaults.loaded = true;
        loadDeckConfig(defaults);
    }
    m_browser->enableWheel();
    m_startupWidget->hide();
    // Asks for a refresh once a layout is certain to be in place, and the status bar controls are
    // enabled after that.
    sendRefresh();
    for (QWidget* widget : {m_smartMixGroup, static_cast<QWidget*>(m_smartMixSettings),
             static_cast<QWidget*>(m_analyzeButton), static_cast<QWidget*>(m_stopAnalysis)})
        widget->setEnabled(true);
}

void DJMainWindow::sendRefresh()
{
    emit send_ui_action(UIActionEnum::refresh_ui, 0, control_value());
}

void DJMainWindow::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They are skipped, and so are later shows, so this refresh goes out once in the
    // window's life.
    if (!m_firstShowDone && !event->spontaneous() && isVisible()) {
        m_firstShowDone = true;
        sendRefresh();
    }
    GUIView::showEvent(event);
}

void DJMainWindow::resizeEvent(QResizeEvent* event)
{
    // Below 1200 px the decks switch to their small sync and master buttons: 1199 counts as
    // narrow, 1200 does not. The null test covers resizes that arrive before the constructor has
    // filled the deck array.
    const bool narrow = width() < 1200;
    for (DJDeck* panel : m_decks)
        if (panel)
            panel->showSmallSyncMasterButtons(narrow);
    GUIView::resizeEvent(event);
}

void DJMainWindow::moveEvent(QMoveEvent* event)
{
    GUIView::moveEvent(event);
}

void DJMainWindow::keyPressEvent(QKeyEvent* event)
{
    // While the settings window is open the browser gets no keys, so typing there does not move
    // its selection. Store mode and the base class still see the key.
    if (!m_settingsOpen)
        m_browser->sendKeyPressedEvent(event);
    if (m_storeMode)
        storeModeActivity();
    GUIView::keyPressEvent(event);
}

void DJMainWindow::app_settings_changed(SettingsCategory_enum category)
{
    // The null test matters because this override can be reached through GUIView's connection
    // before the title bar has created the button.
    if (int(category) == 1 && m_vjing) {
        const bool enable = global_settings.vjing.get().enable != 0;
        if (enable != m_vjing->isVisible())
            m_vjing->setVisible(enable);
    }
    // Category 11 carries the stems switch, which is read once and then passed to each deck panel
    // that exists.
    if (int(category) == 11) {
        const bool stems = global_settings.general.get().stemsActivation;
        for (DJDeck* panel : m_decks)
            if (panel)
                panel->activateStems(stems);
    }
    // Runs for each category, including those handled above, so the base class's own reaction is
    // kept.
    GUIView::app_settings_changed(category);
}

} // namespace dj::view
