/*
 * Builds the deck settings page and keeps its controls, a working record and the program-wide deck
 * settings in step. A change to a control normally goes through live(), which edits m_record,
 * makes the same edit in global_settings.deck and announces it, so it takes effect before anything
 * is stored. open_settings() fills the record from the settings store and shows it.
 * apply_settings() and cancel_settings() only set m_apply; close_settings() then either writes the
 * values out or reloads the stored ones. Showing a record runs the same slots as a user's change,
 * so loading also writes to the shared settings.
 */
#include "settings/settingsDeck.h"

#include "core/ConstantsTables.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/SettingsStyles.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace dj {

namespace {

// One brake slider step is 80 ms: full scale 8000 ms over positions 0-100.
constexpr int kBrakeFullScaleMs = 8000;

// Texts are looked up under the context "settings_deck", not the class name, so translations filed
// under another context are not found. The source text is the key: changing an English literal
// below also detaches its translation.
QString deckTr(const char* text)
{
    return QCoreApplication::translate("settings_deck", text);
}

} // namespace

// Holds plain pointers to the page's widgets and the helpers that create them. The widgets belong
// to their Qt parents, so Form deletes nothing itself. The pointers are null until build() has
// run, and everything that reads or shows values relies on them.
struct settingsDeck::Form
{
    QWidget* container = nullptr;
    QVBoxLayout* layout = nullptr;
    QSlider* scratch = nullptr;
    QLabel* scratchLabel = nullptr;
    QSlider* cue = nullptr;
    QLabel* cueLabel = nullptr;
    // The caption, slider and percentage of the cue sensitivity row, collected so that the
    // constructor can hide the three together.
    QWidget* cueRow[3] {};
    SvgCheckBox* lockCue = nullptr;
    SvgCheckBox* takeover = nullptr;
    SvgCheckBox* stopRewind = nullptr;
    QComboBox* slipCooldown = nullptr;
    SvgCheckBox* gate = nullptr;
    SvgCheckBox* play = nullptr;
    SvgCheckBox* faderStart = nullptr;
    SvgCheckBox* smartSync = nullptr;
    SvgCheckBox* simpleSync = nullptr;
    SvgCheckBox* lockPlaying = nullptr;
    SvgCheckBox* autoPitch = nullptr;
    SvgCheckBox* goToCue = nullptr;
    SvgCheckBox* deactivateSync = nullptr;
    QSlider* brakeStart = nullptr;
    QLabel* brakeStartLabel = nullptr;
    QSlider* brakeStop = nullptr;
    QLabel* brakeStopLabel = nullptr;
    QGroupBox* braking = nullptr;

    // Object names are more than decoration here: the constructor finds widgets by them to attach
    // the help texts and to recolour a label in the light theme. A name changed in build() must be
    // changed there too, or that lookup finds nothing.
    template<typename W> W* named(W* w, const char* name)
    {
        w->setObjectName(QLatin1String(name));
        return w;
    }
    // The text is translated first and upper-cased afterwards, because the lookup needs the
    // literal exactly as written. The margin is handed to the style sheet and does not alter the
    // fixed size.
    QLabel* label(QWidget* parent, const char* name, const char* text, QSize size = QSize(556, 30), int margin = 45)
    {
        auto* l = named(new QLabel(deckTr(text).toUpper(), parent), name);
        l->setFixedSize(size);
        l->setStyleSheet(settings_styles::label(margin));
        return l;
    }
    SvgCheckBox* yes(QWidget* parent, const char* name)
    {
        auto* box = named(new SvgCheckBox(parent), name);
        box->setFixedSize(62, 30);
        box->setText(deckTr("YES"));
        return box;
    }
    SvgCheckBox* pairBox(QWidget* parent, const char* name, const char* text)
    {
        auto* box = named(new SvgCheckBox(parent), name);
        box->setFixedSize(120, 30);
        box->setText(deckTr(text));
        return box;
    }
    // The 0 to 100 range is shared by the sensitivity sliders, where a position is the percentage
    // itself, and by the brake sliders, where updateBrake() converts it to milliseconds.
    QSlider* slider(QWidget* parent, const char* name)
    {
        auto* s = named(new QSlider(Qt::Horizontal, parent), name);
        s->setRange(0, 100);
        s->setFixedSize(460, 30);
        s->setStyleSheet(settings_styles::slider());
        return s;
    }
    void line(const char* name)
    {
        auto* f = named(new QFrame(container), name);
        f->setFrameShape(QFrame::HLine);
        f->setStyleSheet(settings_styles::separatorLine());
        layout->addWidget(f);
    }
    // Adds a titled grid to the page's layout and returns it for the caller to fill. Row 0 is
    // taken by the heading and an expanding spacer in spacerColumn, so callers start at row 1.
    // Sections appear in the order of the calls.
    QGridLayout* section(const char* gridName, const char* headingName, const char* heading, int spacerColumn)
    {
        auto* grid = new QGridLayout;
        grid->setObjectName(QLatin1String(gridName));
        grid->addWidget(label(container, headingName, heading, QSize(556, 30), 30), 0, 0);
        grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, spacerColumn);
        grid->setColumnStretch(0, 1);
        layout->addLayout(grid);
        return grid;
    }

    // Creates all the controls inside parent and stores the pointers that the rest of the class
    // uses. It has to run once, before any signal is connected or any record shown. The outer
    // layout is made first because section() and line() append to it.
    void build(QWidget* parent)
    {
        container = parent;
        if (container->objectName().isEmpty())
            container->setObjectName("settings_deck");
        container->setWindowTitle(deckTr("Form"));
        container->resize(1428, 1214);
        layout = new QVBoxLayout(container);
        layout->setObjectName("verticalLayout");
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* c = container;

        QGridLayout* g = section("gridLayout_5", "hJogwheelOption", "CONTROLLER OPTION", 3);
        g->addWidget(label(c, "label_scratch_sensitivity", "Scratch Sensitivity"), 1, 0);
        g->addWidget(scratch = slider(c, "slider_scratch_sensitivity"), 1, 1, 1, 2);
        g->addWidget(scratchLabel = label(c, "label_scratch_sensitivity_percentage", "50%", QSize(70, 30), 25), 1, 3);
        g->addWidget(cueRow[0] = label(c, "label_cue_sensitivity", "Cue Sensitivity"), 2, 0);
        g->addWidget(cue = slider(c, "slider_cue_sensitivity"), 2, 1, 1, 2);
        g->addWidget(cueLabel = label(c, "label_cue_sensitivity_percentage", "50%", QSize(70, 30), 25), 2, 3);
        cueRow[1] = cue;
        cueRow[2] = cueLabel;
        g->addWidget(label(c, "_lockCUELabel", "Lock CUE on scratch"), 3, 0);
        g->addWidget(lockCue = yes(c, "_lockCUEEnabledRadioButton"), 3, 1);
        g->addWidget(label(c, "_softwareTakeoverLabel", "SOFTWARE TAKEOVER"), 4, 0);
        g->addWidget(takeover = yes(c, "_softwareTakeoverCheckBox"), 4, 1);
        line("line_3");

        g = section("hPlaybackOptionLayout", "hPlaybackOption", "PLAYBACK OPTION", 2);
        g->addWidget(label(c, "label_stop_rewind", "Stop and rewind at the end of the track"), 1, 0);
        g->addWidget(stopRewind = yes(c, "_stop_rewind_radioButton"), 1, 1);
        g->addWidget(label(c, "label_sleep_cooldown", "Slip cooldown value"), 2, 0);
        slipCooldown = named(new SuperViewComboBox(c), "combobox_slip_cooldown");
        slipCooldown->setFixedSize(186, 26);
        g->addWidget(slipCooldown, 2, 1, 1, 2);
        g->addWidget(label(c, "hotCueMode", "Hot Cue Mode"), 3, 0);
        g->addWidget(gate = pairBox(c, "gateHotCue", "GATE"), 3, 1);
        g->addWidget(play = pairBox(c, "playHotCue", "PLAY"), 3, 2);
        g->addWidget(label(c, "label_faderStart", "fader start"), 4, 0);
        g->addWidget(faderStart = yes(c, "radio_FaderStart"), 4, 1);
        line("line_5");

        g = section("hSyncOptionLayout", "hSyncOption", "SYNC OPTION", 3);
        g->addWidget(label(c, "label_sync", "SYNC"), 1, 0);
        g->addWidget(smartSync = pairBox(c, "boxBeatSync", "SMART SYNC"), 1, 1);
        g->addWidget(simpleSync = pairBox(c, "boxBPMSync", "SIMPLE SYNC"), 1, 2);
        g->setColumnMinimumWidth(1, 150);
        g->setColumnMinimumWidth(2, 150);
        line("line");

        g = section("hOnSongLoadLayout", "hOnSongLoad", "ON SONG LOAD", 2);
        g->addWidget(label(c, "label_lock_playing_deck", "Lock Playing Deck"), 1, 0);
        g->addWidget(lockPlaying = yes(c, "_lockPlayingEnabledRadioButton"), 1, 1);
        g->addWidget(label(c, "label_pitch_range", "AUTO PITCH RANGE"), 2, 0);
        g->addWidget(autoPitch = yes(c, "_autoPitchRangeButton"), 2, 1);
        g->addWidget(label(c, "label_playing_starts_from_cue", "Go to first CUE/Hot-Cue"), 3, 0);
        g->addWidget(goToCue = yes(c, "_goToCUEOnLoadEnabledRadioButton"), 3, 1);
        g->addWidget(label(c, "label_deactivate_SYNC", "Deactivate SYNC"), 4, 0);
        g->addWidget(deactivateSync = yes(c, "_deactivateSYNCRadioButton"), 4, 1);
        line("line_4");

        braking = named(new QGroupBox(deckTr("Braking"), c), "groupBox");
        braking->setMinimumHeight(130);
        braking->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral(
            "QGroupBox {border: none; font-weight: bold; color: #ffffff;}"
            "QGroupBox::title {subcontrol-origin: margin; subcontrol-position: top left; left: 30px; "
            "color: #b3b3b3;}")));
        auto* brakeGrid = new QGridLayout(braking);
        brakeGrid->setObjectName("gridLayout_10");
        brakeGrid->setVerticalSpacing(5);
        // Row 0 is a fixed 30 pixel gap that keeps the rows clear of the group title, which is why
        // the brake rows are numbered from 1.
        brakeGrid->addItem(new QSpacerItem(20, 30, QSizePolicy::Minimum, QSizePolicy::Fixed), 0, 0);
        // Builds one brake row and returns its slider and value label through the two reference
        // parameters, so the Form members passed in are set by the call.
        auto brakeRow = [&](int row, const char* labelName, const char* text, const char* layoutName,
                            const char* sliderName, const char* valueName, QSlider*& s, QLabel*& value) {
            brakeGrid->addWidget(label(braking, labelName, text, QSize(456, 30)), row, 0);
            auto* h = new QHBoxLayout;
            h->setObjectName(QLatin1String(layoutName));
            s = slider(braking, sliderName);
            s->setSingleStep(1);
            s->setPageStep(1);
            // This text is only there until showRecord() first runs; updateBrake() then replaces
            // it with a percentage.
            value = label(braking, valueName, "0.5 s", QSize(70, 30), 25);
            h->addWidget(s);
            h->addWidget(value);
            h->addStretch(1);
            brakeGrid->addLayout(h, row, 1);
        };
        brakeRow(1, "label_start_time", "Start time", "horizontalLayout_22", "_slider_breaking_start_time",
            "_label_breaking_start_time", brakeStart, brakeStartLabel);
        brakeRow(2, "label_stop_time", "End time", "horizontalLayout_21", "_slider_breaking_end_time",
            "_label_breaking_end_time", brakeStop, brakeStopLabel);
        // Nothing is connected to the slider yet, so this moves the handle without touching a
        // record. The loaded value replaces it when the constructor calls open_settings().
        brakeStop->setValue(20);
        layout->addWidget(braking);
        // The expanding spacer takes up spare height, so the sections stay together at the top
        // when the page is taller than they are.
        layout->addItem(new QSpacerItem(0, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }
};

// Builds the form, connects it, loads the stored values and publishes them, then wraps the form in
// a scroll area and attaches the help texts. The combo box is filled before it is connected, and
// announcements stay off until the first load is over.
settingsDeck::settingsDeck(QWidget* parent)
    : settings_panel(SETTINGS_DECK, parent)
    , m_ui(std::make_unique<Form>())
{
    auto* scroll = new QScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(settings_styles::scrollArea());
    // Built in place: moved into the scroll area afterwards, the form would be polished twice.
    auto* formWidget = new QWidget(scroll->viewport());
    m_ui->build(formWidget);
    Form& ui = *m_ui;

    // Each item carries its row index in the table as data, found by pointer distance from the
    // first element: the third row gets 2. The loop must bind by reference, since a copied row
    // would have an unrelated address. Adding the first item also changes the current index, which
    // does no harm because that signal is connected further down.
    for (const SlipCoolDownRow& row : slipCoolDownTable)
        ui.slipCooldown->addItem(deckTr(row.name), int(&row - slipCoolDownTable.data()));
    const QString popupSheet = settings_styles::scrollArea(false);
    connect(ui.slipCooldown, &QComboBox::activated, ui.slipCooldown,
        [combo = ui.slipCooldown, popupSheet](int) { combo->view()->setStyleSheet(popupSheet); });

    const QList<SvgCheckBox*> boxes = formWidget->findChildren<SvgCheckBox*>();
    for (SvgCheckBox* box : boxes)
        box->load(settings_styles::kCheckBoxImage, true, 0, 0);
    for (SvgCheckBox* box : {ui.gate, ui.play, ui.smartSync, ui.simpleSync})
        box->setDefaultText(box->text().toUpper(), box->text().toUpper(), 30);
    for (const QList<SvgCheckBox*>& pair : {QList<SvgCheckBox*> {ui.smartSync, ui.simpleSync},
             QList<SvgCheckBox*> {ui.gate, ui.play}}) {
        for (SvgCheckBox* box : pair)
            connectIconButon(box->getIcon(), pair);
    }

    connect(ui.scratch, &QSlider::valueChanged, this, &settingsDeck::UpdateSliderScratchSensitivity);
    connect(ui.cue, &QSlider::valueChanged, this, &settingsDeck::UpdateSliderCueSensitivity);
    connect(ui.brakeStart, &QSlider::valueChanged, this, &settingsDeck::UpdateSliderBreakingStartTime);
    connect(ui.brakeStop, &QSlider::valueChanged, this, &settingsDeck::UpdateSliderBreakingEndTime);
    // Ties a check box to one bool of cfg_deck through a member pointer. An inverted box stores
    // the opposite of its state, so two boxes can share a field: smartSync on gives beatSync true,
    // simpleSync on gives true != true, which is false. When a pair switches over, both boxes
    // therefore write the same value, whichever signal comes first.
    auto flag = [this](SvgCheckBox* box, bool cfg_deck::*field, bool inverted = false) {
        connect(box, &QCheckBox::toggled, this,
            [this, field, inverted](bool on) { live([&](cfg_deck& d) { d.*field = on != inverted; }); });
    };
    flag(ui.autoPitch, &cfg_deck::autoPitchRange);
    flag(ui.lockCue, &cfg_deck::lockCueOnScratch);
    flag(ui.takeover, &cfg_deck::softwareTakeoverEnabled);
    flag(ui.lockPlaying, &cfg_deck::lockPlayingDeck);
    flag(ui.goToCue, &cfg_deck::goToFirstCueOnLoad);
    flag(ui.deactivateSync, &cfg_deck::deactivateSyncWhenLoaded);
    flag(ui.stopRewind, &cfg_deck::stopRewind);
    flag(ui.faderStart, &cfg_deck::faderStart);
    flag(ui.smartSync, &cfg_deck::beatSync);
    flag(ui.simpleSync, &cfg_deck::beatSync, true);
    flag(ui.gate, &cfg_deck::hotCueMode);
    flag(ui.play, &cfg_deck::hotCueMode, true);
    // The stored id comes from the item's data rather than its position. This change has its own
    // notice, so listeners can tell it from an ordinary deck change.
    connect(ui.slipCooldown, &QComboBox::currentIndexChanged, this, [this](int index) {
        const int id = m_ui->slipCooldown->itemData(index).toInt();
        live([id](cfg_deck& d) { d.slipCooldown = id; }, SETTINGS_SLIP_COOLDOWN_CHANGED);
    });

    // The order matters. Defaults must be in place before open_settings(), which falls back on
    // them for keys it cannot read.
    setDefaultSettings();
    open_settings();
    // Loading alone does not publish everything: a box or combo box already in the right state
    // emits no signal, and cue sensitivity does not go through live(). Setting the whole record
    // covers those fields.
    global_settings.deck.set(m_record);
    // From here announce() emits. With m_apply set, the close_settings() call below takes its
    // saving branch, writing a full set of keys, publishing the record and clearing m_apply again.
    m_ready = true;
    m_apply = true;
    close_settings();

    for (QLabel* label : formWidget->findChildren<QLabel*>())
        label->setFont(titleFont());
    ui.braking->setFont(titleFont());
    formWidget->adjustSize();
    scroll->setWidgetResizable(true);
    scroll->setWidget(formWidget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    const char* brakeIntro = QT_TRANSLATE_NOOP("dj::view::GUIView",
        "Braking simulates the inertia of the motor of a turntable when starting or stopping the turntable.");
    // Each entry pairs the object names of one row with the pieces of its help text.
    // QT_TRANSLATE_NOOP only marks a literal for extraction and yields it unchanged, so addInfo()
    // receives untranslated pieces. Their context is "dj::view::GUIView", not the one deckTr()
    // uses.
    const std::pair<QStringList, QList<const char*>> infos[] = {
        {{"label_faderStart", "radio_FaderStart"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Start/stop the playback using the volume fader")}},
        {{"label_sync", "boxBeatSync", "boxBPMSync"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "SMART SYNC"), "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "Matches BPM between decks and snap beat grids together. Even when you scratch."),
                "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "(Smart sync requires perfect edited beat grids for the best experience)"),
                "<br>", QT_TRANSLATE_NOOP("dj::view::GUIView", "SIMPLE SYNC"), "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView", "Matches BPM between decks")}},
        {{"label_scratch_sensitivity", "slider_scratch_sensitivity", "label_scratch_sensitivity_percentage"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                 "Changes the speed of deceleration or acceleration when Scratching."),
                "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "At the default value of 50%, one rotation of Jogwheel = one rotation in Quvara = one rotation "
                    "of a turntable.")}},
        {{"label_cue_sensitivity", "slider_cue_sensitivity", "label_cue_sensitivity_percentage"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                 "Changes the speed of searching in a song when the Scratch/Vinyl mode is deactivated."),
                "<br>", QT_TRANSLATE_NOOP("dj::view::GUIView", "The Default value is 50%.")}},
        {{"_lockCUELabel", "_lockCUEEnabledRadioButton"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                "Go back to the CUE point (orange triangle) when a song is paused, after scratching or moving the "
                "track with the jog wheel, as a club media player does.")}},
        {{"_softwareTakeoverLabel", "_softwareTakeoverCheckBox"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                "Manages the software takeover. When set to 'NO' the software takeover parameter from the MIDI "
                "mapping is ignored.")}},
        {{"label_stop_rewind", "_stop_rewind_radioButton"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Stops and rewind to the beginning when a song is over."), "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "When this setting is set to NO, the deck continues to play silence after the end of the "
                    "song.")}},
        {{"label_sleep_cooldown", "combobox_slip_cooldown"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Set the slip cooldown value")}},
        {{"label_lock_playing_deck", "_lockPlayingEnabledRadioButton"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                "Prevents loading into a playing Deck and therefore stops you from accidentally loading a track "
                "into the wrong Deck.")}},
        {{"label_pitch_range", "_autoPitchRangeButton"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                "Automatically choose the smallest Pitch Range to allow an easier beatmatch with controllers with "
                "small Pitch Faders.")}},
        {{"label_playing_starts_from_cue", "_goToCUEOnLoadEnabledRadioButton"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                "Automatically jump to the first CUE or Hot Cue when a track is loaded.")}},
        {{"label_deactivate_SYNC", "_deactivateSYNCRadioButton"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                "If a deck is synced to another one, deactivate sync when the track is loaded.")}},
        {{"label_start_time", "_slider_breaking_start_time", "_label_breaking_start_time"},
            {brakeIntro, "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "The larger the value, the slower the acceleration will be to reach the initial speed."),
                "<br>", QT_TRANSLATE_NOOP("dj::view::GUIView", "Default: 0%")}},
        {{"label_stop_time", "_slider_breaking_end_time", "_label_breaking_end_time"},
            {brakeIntro, "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "The larger the value, the slower the deceleration will be to reach a total stop."),
                "<br>", QT_TRANSLATE_NOOP("dj::view::GUIView", "Default: 8%")}},
        {{"hotCueMode", "gateHotCue", "playHotCue"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Set Hotcues mode:"), "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView", "GATE to play while the button is pressed,"), "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView", "PLAY to continue playing when the button is released.")}},
    };
    for (const auto& [names, texts] : infos) {
        for (const QString& name : names) {
            addInfo(name, texts);
            // The filter routes the widget's events through this page's eventFilter(). Every
            // widget of a row is listed by name, so caption, control and value label all lead to
            // the same text.
            for (QWidget* widget : formWidget->findChildren<QWidget*>(name))
                widget->installEventFilter(this);
        }
    }
    // The cue sensitivity row is hidden but still built and connected, so its value goes on being
    // loaded, shown in the hidden widgets and saved. An explicit hide() also holds when the page
    // itself is shown later.
    for (QWidget* widget : ui.cueRow)
        widget->hide();
    if (global_settings.isLightTheme()) {
        invertColor(formWidget->findChild<QLabel*>("label_deactivate_SYNC"));
        invertColor(ui.slipCooldown);
    }
}

// Defaulted here rather than in the header because destroying m_ui needs the complete Form type,
// which only this file defines.
settingsDeck::~settingsDeck() = default;

// The defaults are whatever a value-initialised cfg_deck holds. open_settings() starts from them,
// and default_settings() returns to them.
void settingsDeck::setDefaultSettings()
{
    m_defaults = cfg_deck {};
}

// Stays silent until the constructor sets m_ready, so listeners are not called for each control
// while the page is first being filled.
void settingsDeck::announce(SettingsCategory_enum notice)
{
    if (m_ready)
        emit global_settings.settings_changed(notice);
}

// Runs edit twice, first on the page's own record and then on the shared one. It must therefore
// give the same result each time and must not move out of its captures. The notice goes out last,
// when both records already hold the new value.
template<typename F> void settingsDeck::live(F&& edit, SettingsCategory_enum notice)
{
    edit(m_record);
    global_settings.deck.update(edit);
    announce(notice);
}

void settingsDeck::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    reportUsagePageShown(QStringLiteral("settings_deck"));
}

void settingsDeck::resizeEvent(QResizeEvent* event)
{
    // Horizontal scrolling is switched off, so the form is tied to the page's width; a wider form
    // would have a part that cannot be scrolled to.
    if (QWidget* form = m_ui->container)
        form->setFixedWidth(width());
    settings_panel::resizeEvent(event);
}

// Serves both as the slider's slot and as a direct call from showRecord(). A direct call with 60
// while the slider is at 50 makes setValue() emit and re-enter this method; the inner call finds
// 60 already set, so it stops there. The outer call then stores the same 60 again. The direct call
// is also what refreshes the label when the slider does not move.
void settingsDeck::UpdateSliderScratchSensitivity(int value)
{
    m_ui->scratchLabel->setText(QString::number(value) + " %");
    m_ui->scratch->setValue(value);
    live([value](cfg_deck& d) { d.scratchSensitivity = value; });
}

void settingsDeck::UpdateSliderCueSensitivity(int value)
{
    m_ui->cueLabel->setText(QString::number(value) + " %");
    m_ui->cue->setValue(value);
    // Unlike the other sliders this changes only m_record. The shared settings get the value when
    // a whole record is set, as in close_settings() and default_settings().
    m_record.cueSensitivity = value;
}

void settingsDeck::UpdateSliderBreakingStartTime(int position)
{
    updateBrake(m_ui->brakeStart, m_ui->brakeStartLabel, position, &cfg_deck::breakStartTime);
}

void settingsDeck::UpdateSliderBreakingEndTime(int position)
{
    updateBrake(m_ui->brakeStop, m_ui->brakeStopLabel, position, &cfg_deck::breakStopTime);
}

// Turns a slider position into a percentage for the label and milliseconds for the record.
// Multiplying before dividing keeps the integer arithmetic exact: with a range of 0 to 100,
// position 20 shows "20 %" and stores 20 * 8000 / 100 = 1600 ms. The slider's range must not be
// empty, since span is the divisor.
void settingsDeck::updateBrake(QSlider* slider, QLabel* label, int position, int32_t cfg_deck::*field)
{
    const int span = slider->maximum() - slider->minimum();
    const int percent = (position - slider->minimum()) * 100 / span;
    const int ms = (position - slider->minimum()) * kBrakeFullScaleMs / span;
    label->setText(QString::number(percent) + " %");
    slider->setValue(position);
    live([ms, field](cfg_deck& d) { d.*field = ms; });
}

// Rebuilds m_record from the defaults and the store, then shows it. Unsaved edits in the record
// are lost, and this is how close_settings() undoes changes that were not applied.
void settingsDeck::open_settings()
{
    auto* settings = settings_manager::instance();
    m_record = m_defaults;
    // Reads one key as a decimal integer. If it is absent, not a number or refused by valid, field
    // keeps the default it already has, and that default is written back so the store holds a
    // usable value next time. Flags are written as 0 or 1, but any nonzero number reads as true.
    auto read = [&](const char* key, auto& field, auto valid) {
        bool ok = false;
        const int value = settings->get_property(SETTINGS_GENERAL, QLatin1String(key)).toInt(&ok, 10);
        if (ok && valid(value)) {
            field = std::remove_reference_t<decltype(field)>(value);
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, bool>)
                field = value != 0;
        } else {
            settings->set_property(SETTINGS_GENERAL, QLatin1String(key), QString::number(int(field)));
        }
    };
    auto any = [](int) { return true; };
    read("auto_pitch_range", m_record.autoPitchRange, any);
    read("scratch-sensitivity", m_record.scratchSensitivity, any);
    read("cue-sensitivity", m_record.cueSensitivity, any);
    read("break-start-time", m_record.breakStartTime, any);
    read("break-stop-time", m_record.breakStopTime, any);
    read("lock-cue-on-scratch", m_record.lockCueOnScratch, any);
    read("software_takeover_enabled", m_record.softwareTakeoverEnabled, any);
    read("lock-playing-deck", m_record.lockPlayingDeck, any);
    read("go-to-to-first-cue-on-load", m_record.goToFirstCueOnLoad, any);
    read("deactivate-SYNC-when-loaded", m_record.deactivateSyncWhenLoaded, any);
    read("stop_rewind", m_record.stopRewind, any);
    // The engine indexes its five-row table with it.
    read("slip-cooldown", m_record.slipCooldown, [](int v) { return v >= 0 && v < int(slipCoolDownTable.size()); });
    read("beat_sync", m_record.beatSync, any);
    read("hot_cue_mode", m_record.hotCueMode, any);
    read("fader_start", m_record.faderStart, any);
    showRecord();
}

// Puts m_record into the controls. The sliders' methods are called directly, so they always update
// label and record; the others act only when their state changes. For each pair just the chosen
// box is checked, through its icon, and the other is not touched here.
void settingsDeck::showRecord()
{
    Form& ui = *m_ui;
    // A copy is needed because the calls below write back into m_record through the slots; reading
    // from it directly could pick up values changed halfway through.
    const cfg_deck shown = m_record;
    UpdateSliderScratchSensitivity(shown.scratchSensitivity);
    UpdateSliderCueSensitivity(shown.cueSensitivity);
    // The brake times are converted back to positions and rounded down to the slider's steps, and
    // the record takes the rounded value: 700 ms gives position 8, which is stored as 640 ms.
    // Multiples of 80 come back unchanged, so repeated loading does not drift.
    UpdateSliderBreakingStartTime(shown.breakStartTime * 100 / kBrakeFullScaleMs);
    UpdateSliderBreakingEndTime(shown.breakStopTime * 100 / kBrakeFullScaleMs);
    ui.autoPitch->setChecked(shown.autoPitchRange);
    ui.lockCue->setChecked(shown.lockCueOnScratch);
    ui.takeover->setChecked(shown.softwareTakeoverEnabled);
    ui.lockPlaying->setChecked(shown.lockPlayingDeck);
    ui.goToCue->setChecked(shown.goToFirstCueOnLoad);
    ui.deactivateSync->setChecked(shown.deactivateSyncWhenLoaded);
    ui.stopRewind->setChecked(shown.stopRewind);
    (shown.beatSync ? ui.smartSync : ui.simpleSync)->getIcon()->setChecked(true);
    (shown.hotCueMode ? ui.gate : ui.play)->getIcon()->setChecked(true);
    ui.faderStart->setChecked(shown.faderStart);
    // The item is found by its data. The range check in open_settings() matters here, because an
    // id without an item would make findData() return -1 and clear the selection.
    ui.slipCooldown->setCurrentIndex(ui.slipCooldown->findData(shown.slipCooldown));
}

// Only records that the changes are to be kept. The values reach the store in close_settings(),
// which has to follow.
bool settingsDeck::apply_settings()
{
    m_apply = true;
    return true;
}

void settingsDeck::cancel_settings()
{
    m_apply = false;
}

// Ends an editing session. Without a preceding apply_settings() it reloads the stored values, and
// since edits were already live, showing them again also puts the old values back into the shared
// settings. Otherwise it saves, reloads and publishes.
void settingsDeck::close_settings()
{
    if (!m_apply) {
        open_settings();
        return;
    }
    Form& ui = *m_ui;
    auto* settings = settings_manager::instance();
    // The keys must match those in open_settings() letter for letter, including their mix of
    // hyphens, underscores and capitals; a value saved under another spelling would not be read
    // back.
    auto put = [settings](const char* key, int value) {
        settings->set_property(SETTINGS_GENERAL, QLatin1String(key), QString::number(value));
    };
    put("auto_pitch_range", ui.autoPitch->isChecked());
    put("scratch-sensitivity", m_record.scratchSensitivity);
    put("cue-sensitivity", m_record.cueSensitivity);
    put("break-start-time", m_record.breakStartTime);
    put("break-stop-time", m_record.breakStopTime);
    put("lock-cue-on-scratch", ui.lockCue->isChecked());
    put("software_takeover_enabled", m_record.softwareTakeoverEnabled);
    put("lock-playing-deck", ui.lockPlaying->isChecked());
    put("deactivate-SYNC-when-loaded", ui.deactivateSync->isChecked());
    put("go-to-to-first-cue-on-load", ui.goToCue->isChecked());
    put("stop_rewind", ui.stopRewind->isChecked());
    // One box of each pair is enough, since the pair stands for a single flag: smartSync unchecked
    // is saved as 0 and means simple sync. The gate box below works the same way for the hot cue
    // mode.
    put("beat_sync", ui.smartSync->isChecked());
    put("hot_cue_mode", ui.gate->isChecked());
    put("fader_start", m_record.faderStart);
    put("slip-cooldown", m_record.slipCooldown);
    settings->modifyWhileActive();
    // Reading the values back makes the record match what was stored, with brake times rounded to
    // slider steps. Only then is the whole record published, which also carries over the cue
    // sensitivity.
    open_settings();
    global_settings.deck.set(m_record);
    announce(SETTINGS_DECK);
    // Clearing the flag makes each confirmation count once: the next close without
    // apply_settings() reloads instead of saving.
    m_apply = false;
}

// Shows the defaults and puts them in force at once, but writes nothing to the store. They are
// saved if the page is applied and closed; closing without applying brings the stored values back.
void settingsDeck::default_settings()
{
    setDefaultSettings();
    m_record = m_defaults;
    showRecord();
    // Assigned a second time because showRecord() rounds brake times to slider steps in m_record.
    // A default of 500 ms, for example, would land on position 6 and return as 480 ms.
    m_record = m_defaults;
    global_settings.deck.set(m_record);
    announce(SETTINGS_DECK);
}

} // namespace dj
