/*
 * Builds the general settings page and moves its values between three places: the stored
 * properties, the page's own copy in m_record, and the shared global_settings.general that the
 * program reads. A change in most controls goes through live(), which edits the page's copy and
 * the shared record at once but stores nothing. Storing happens in close_settings() after
 * apply_settings() has set m_apply; without it, closing rereads the stored values and so takes the
 * live changes back. Language and display ratio go their own way: they ask about a restart and act
 * on the answer at once. The constructor runs one full open and close cycle, and announcements
 * through announce() are held back until m_ready is set in the middle of it.
 */
#include "settings/settings_general_ui.h"

#include "core/ConstantsTables.h"
#include "core/UsageEvents.h"
#include "core/display_scale.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/SettingsStyles.h"
#include "settings/StoredValues.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace dj {

// Each matrix is written row by row. Applied to a column (r, g, b, 1), Periwinkle's rows 0 0 1, 1
// 0 0 and 0 1 0 give (b, r, g). Themes are stored by name, but two positions matter: row 0 is what
// default_settings() selects, and row 5 is given up for row 0 when the interface list moves to
// Standard. The count of six is repeated in open_settings() and waveform_color_changed(), so a new
// row needs changes there too.
const settings_general_ui::WaveformTheme settings_general_ui::kWaveformThemes[6] = {
    {"QUVARA", "QUVARA", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {"Macaw", "Macaw", {1, 0, -0.5f, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1}},
    {"Sunset", "Sunset", {1, 0, 0, 0, 0.3f, 0.3f, 0.6f, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
    {"Periwinkle", "Periwinkle", {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
    {"Cherry", "Cherry", {1, -0.3f, 0, 0, 1, 0.1f, 0, 0, -1, 1, 0, 0, 0, 0, 0, 1}},
    {"Ocean", "QUVARA PRO", {0, 0, 1, 0, 0.7f, 0.3f, 0.6f, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
};

namespace {

// Names the translation context outright, so free functions and the nested Form look texts up in
// the same context.
QString generalTr(const char* text)
{
    return QCoreApplication::translate("dj::settings_general_ui", text);
}

// A function-local static, so it is created on first use and shared by all instances of the page.
// It stays empty until setRestartPrompt() fills it, and showRestartMessageBox() then shows its own
// dialog.
settings_general_ui::RestartPrompt& restartPrompt()
{
    static settings_general_ui::RestartPrompt prompt;
    return prompt;
}

// Empty by default; displayRatioChanged() tests it and shows a message box when nothing is set.
settings_general_ui::Notice& unsupportedNotice()
{
    static settings_general_ui::Notice notice;
    return notice;
}

// Empty by default; displayRatioChanged() then works the ratio out from the application's device
// pixel ratio and m_startRatio.
settings_general_ui::ScreenRatio& screenRatio()
{
    static settings_general_ui::ScreenRatio ratio;
    return ratio;
}

// The row is not checked here, so callers must pass 0 to 5. The QMatrix4x4 constructor reads
// sixteen floats in row order, which is how the table is laid out.
QMatrix4x4 themeMatrix(int row)
{
    return QMatrix4x4(settings_general_ui::kWaveformThemes[row].matrix);
}

using stored_values::readInt;

// A relative comparison, about one part in 100000 of the smaller value. For 1.0 and 1.000005 the
// left side is about 0.5 against 1, so they match; for 1.25 and 1.0 it is 25000 against 1. When
// one value is 0 the other must be 0 as well.
bool sameFactor(float a, float b)
{
    return std::abs(a - b) * 100000.0f <= std::min(std::abs(a), std::abs(b));
}

} // namespace

namespace {

// A stored flag: its key, its field, and the box that shows it (none for keys the page
// carries without showing them).
using Row = std::tuple<const char*, bool cfg_gen::*, const char*>;

} // namespace

// Keeps plain pointers to the page's widgets. The widgets are children of container, so Qt's
// parent tree deletes them and Form must not. Nearly all pointers are null until build() has run.
struct settings_general_ui::Form
{
    QWidget* container = nullptr;
    QGridLayout* grid = nullptr;
    // The next free grid row. A helper places the first widgets of a line at row and advances it
    // with the last one; advancing earlier would put a control one line below its label.
    int row = 0;
    QComboBox* language = nullptr;
    QComboBox* ratio = nullptr;
    QSlider* songEnd = nullptr;
    QLabel* songEndLabel = nullptr;
    SvgCheckBox* clock = nullptr;
    SvgCheckBox* standard = nullptr;
    SvgCheckBox* bpm1 = nullptr;
    SvgCheckBox* bpm2 = nullptr;
    QComboBox* interfaceBox = nullptr;
    QComboBox* modeBox = nullptr;
    QComboBox* waveform = nullptr;
    QComboBox* half = nullptr;
    QComboBox* bpmRange = nullptr;
    QComboBox* snap = nullptr;
    QComboBox* stemsControl = nullptr;
    // The check boxes by object name, which is how the flag tables find them. Names must be
    // unique: a second box with the same name would replace the first in the hash, and the first
    // would be neither shown nor stored.
    QHash<QString, SvgCheckBox*> boxes;

    // Upper-cases the text after translation, so callers look up the text in its original case.
    // The margin sets the indent: 30 for headings, 45 for the labels of rows.
    QLabel* label(const char* name, const QString& text, int margin = 45)
    {
        auto* l = new QLabel(text.toUpper(), container);
        l->setObjectName(QLatin1String(name));
        l->setStyleSheet(settings_styles::label(margin));
        l->setFixedHeight(30);
        return l;
    }
    void heading(const char* name, const char* text)
    {
        grid->addWidget(label(name, generalTr(text), 30), row++, 0, 1, 3);
    }
    void line(const char* name)
    {
        auto* f = new QFrame(container);
        f->setObjectName(QLatin1String(name));
        f->setFrameShape(QFrame::HLine);
        f->setStyleSheet(settings_styles::separatorLine());
        grid->addWidget(f, row++, 0, 1, 3);
    }
    QComboBox* combo(const char* labelName, const char* text, const char* name)
    {
        auto* c = new SuperViewComboBox(container);
        c->setObjectName(QLatin1String(name));
        c->setFixedSize(186, 26);
        grid->addWidget(label(labelName, generalTr(text)), row, 0);
        grid->addWidget(c, row++, 1, 1, 2);
        return c;
    }
    // The column argument does not place the box, the caller does that. It only picks the width:
    // 62 for a lone box in column 1, 120 for the wider texts that pair() passes with 2.
    SvgCheckBox* box(const char* name, const QString& text, int column = 1)
    {
        auto* b = new SvgCheckBox(container);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(column == 1 ? 62 : 120, 30);
        b->setText(text);
        b->load(settings_styles::kCheckBoxImage, true, 0, 0);
        boxes.insert(QLatin1String(name), b);
        return b;
    }
    void check(const char* labelName, const char* text, const char* name)
    {
        grid->addWidget(label(labelName, generalTr(text)), row, 0);
        grid->addWidget(box(name, generalTr("YES")), row++, 1);
    }
    // Lays out two boxes that stand for the two values of one setting and hands them back through
    // a and b. Both must exist before the last loop, because each icon is connected with the
    // complete list of members. showRecord() relies on this connection, as it checks the wanted
    // member and does not uncheck the other.
    void pair(const char* labelName, const char* text, const char* first, const char* firstText,
        const char* second, const char* secondText, SvgCheckBox*& a, SvgCheckBox*& b)
    {
        grid->addWidget(label(labelName, generalTr(text)), row, 0);
        grid->addWidget(a = box(first, generalTr(firstText), 2), row, 1);
        grid->addWidget(b = box(second, generalTr(secondText), 2), row++, 2);
        for (SvgCheckBox* member : {a, b})
            member->setDefaultText(member->text().toUpper(), member->text().toUpper(), 30);
        for (SvgCheckBox* member : {a, b})
            settings_panel::connectIconButon(member->getIcon(), {a, b});
    }

    // Creates the widgets from top to bottom; the order of the calls is the order on the page,
    // since every line takes the next row. Signals are not connected here. The constructor does
    // that once the lists are filled.
    void build(QWidget* parent)
    {
        container = parent;
        container->setObjectName("settings_general_ui");
        grid = new QGridLayout(container);
        // Column 3 holds no widget and takes the spare width, which keeps labels and controls
        // together on the left.
        grid->setColumnStretch(3, 1);
        heading("hDisplay", "DISPLAY");
        language = combo("label_3", "Language", "comboBox");
        ratio = combo("label_displayratio", "Display Ratio", "combo_displayRatio");
        // This line is laid out by hand because it fills three cells: label, slider and the
        // seconds text. The row advances only with the third.
        grid->addWidget(label("label_song_end_alert", generalTr("Song End Alert Time")), row, 0);
        songEnd = new QSlider(Qt::Horizontal, container);
        songEnd->setObjectName("slider_song_end_alert");
        songEnd->setRange(0, 120);
        songEnd->setFixedWidth(300);
        songEnd->setStyleSheet(settings_styles::slider());
        grid->addWidget(songEnd, row, 1);
        songEndLabel = label("label_song_end_alert_seconds", QStringLiteral("30 s"), 10);
        grid->addWidget(songEndLabel, row++, 2);
        pair("label_smart_adv_display", "Tonality Notation", "radio_clock", "OPEN KEY", "radio_standard", "STANDARD",
            clock, standard);
        check("label_slipDisplay", "Display SLIP position on waveforms", "_slipDisplayButton");
        check("label_useIntroOutro", "Automatic MixIn and MixOut areas", "_useIntroOutroRadioButton");
        interfaceBox = combo("hInterfaceLabel", "Interface Color", "hInterfaceBox");
        modeBox = combo("hModeLabel", "Mode", "hModeBox");
        waveform = combo("waveform_label", "Waveform Color", "waveform_theme_combobox");
        check("gainLabel", "Waveforms Gain", "gainBox");
        half = combo("halfLabel", "BEATGRID INTENSITY", "halfBox");
        check("segmentedVumeter", "Segmented VUMeter", "segmentedVumeterCheckBox");
        check("showNotifications", "Show notifications", "showNotificationsCheckBox");
        pair("label_bpm_decimal_precision", "BPM decimal display digits", "radio_bpm1", "1", "radio_bpm2", "2", bpm1,
            bpm2);
        check("recursiveLabel", "Recursive playlists", "recursiveBox");
        line("line_3");
        heading("hAnalysis", "Analysis");
        check("label_auto_cue", "Auto Cue Point", "radioAutoCueFirstBeatYes");
        bpmRange = combo("label_bpm_range", "BPM Range", "_comboBPMrange");
        snap = combo("_labelSNAPange", "SNAP", "_comboSNAPValue");
        line("line_14");
        heading("hStems", "STEMS 2.0");
        check("label_stems_activation", "Stems Activation", "radioStemsActivation");
        stemsControl = combo("label_alternative_stems", "Alternative control for STEMS", "_combo_alternativeStemsControl");
        check("label_stems_instant", "Instant Double STEMS", "_radioStemsInstant");
        check("label_analyze_on_load", "Analyze STEMS on load", "_radioAnalyzeOnLoad");
        // By now row is one past the last line, so the empty row takes the spare height and the
        // lines above keep their spacing.
        grid->setRowStretch(row, 1);
    }
};

// Flags with a box shown on the page.
static const Row kShownFlags[] = {
    {"auto_cue_first_beat", &cfg_gen::autoCueFirstBeat, "radioAutoCueFirstBeatYes"},
    {"stems_activation", &cfg_gen::stemsActivation, "radioStemsActivation"},
    {"analyze_stems_on_load", &cfg_gen::analyzeStemsOnLoad, "_radioAnalyzeOnLoad"},
    {"instant_stems", &cfg_gen::instantStems, "_radioStemsInstant"},
    {"use_intro_outro", &cfg_gen::useIntroOutro, "_useIntroOutroRadioButton"},
    {"waveforms-gain", &cfg_gen::waveformsGain, "gainBox"},
    {"segmented-vumeter", &cfg_gen::segmentedVumeter, "segmentedVumeterCheckBox"},
    {"show-notifications", &cfg_gen::showNotifications, "showNotificationsCheckBox"},
    {"recursive-playlists", &cfg_gen::recursivePlaylists, "recursiveBox"},
    {"slip-display", &cfg_gen::slipDisplay, "_slipDisplayButton"},
};
// Flags the page carries through open and close without showing them.
static const Row kCarriedFlags[] = {
    {"skin-resizing-fast", &cfg_gen::skinResizingFast, nullptr},
    {"pitch-reset", &cfg_gen::pitchReset, nullptr},
    {"EQ-reset", &cfg_gen::eqReset, nullptr},
    {"FX-reset", &cfg_gen::fxReset, nullptr},
    {"auto-pitch-matching", &cfg_gen::autoPitchMatching, nullptr},
    {"auto-headphones", &cfg_gen::autoHeadphones, nullptr},
    {"cpu-optimization", &cfg_gen::cpuOptimization, nullptr},
};

// Static, so it can be called before a page exists and holds for every instance. Passing an empty
// function brings the built-in dialog back.
void settings_general_ui::setRestartPrompt(RestartPrompt prompt)
{
    restartPrompt() = std::move(prompt);
}

void settings_general_ui::setUnsupportedNotice(Notice notice)
{
    unsupportedNotice() = std::move(notice);
}

void settings_general_ui::setScreenRatio(ScreenRatio ratio)
{
    screenRatio() = std::move(ratio);
}

// The order matters: build the widgets, fill the lists, connect the signals, load the stored
// values, then store every key once. The help texts are attached last, since they look widgets up
// by name.
settings_general_ui::settings_general_ui(QWidget* parent)
    : settings_panel(SETTINGS_GENERAL, parent)
    , m_ui(std::make_unique<Form>())
{
    // The ratio at the time the page was built. displayRatioChanged() divides it out of the device
    // pixel ratio, and must not use the current custom ratio for that, because it may have been
    // changed since without a restart.
    m_startRatio = getCustomRatio();
    auto* scroll = new QScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(settings_styles::scrollArea());
    // Built in place: moved into the scroll area afterwards, the form would be polished twice.
    auto* content = new QWidget(scroll->viewport());
    m_ui->build(content);
    Form& ui = *m_ui;

    ui.boxes["gainBox"]->setDefaultText(generalTr("ON"), generalTr("OFF"), 30);
    // Connects each shown flag to its field in the record, so a new line in the table is live,
    // loaded and stored without further code. Its box must have been created in build() under the
    // same name, or the lookup gives null.
    for (const auto& [key, field, name] : kShownFlags) {
        SvgCheckBox* box = ui.boxes.value(QLatin1String(name));
        const bool notifications = field == &cfg_gen::showNotifications;
        // The field is copied by an init-capture because lambdas could not capture structured
        // bindings directly before C++20. The notifications flag skips the general announcement
        // and sends updateNotifications() instead.
        connect(box, &QCheckBox::toggled, this, [this, field = field, notifications](bool on) {
            live([&](cfg_gen& g) { g.*field = on; }, !notifications);
            if (notifications)
                emit updateNotifications();
        });
    }
    // A second connection on a box the loop has already connected. The first writes the flag in
    // the record, this one the separate global_settings.slipDisplay; slots run in the order of
    // connection, so the record is up to date first.
    connect(ui.boxes["_slipDisplayButton"], &QCheckBox::toggled, this, &settings_general_ui::ToggleSlipDisplay);
    // Both boxes of a pair write the same field with opposite meaning. Going from OPEN KEY to
    // STANDARD, clock reports off and writes !false, standard reports on and writes true, so the
    // result is the same whichever signal comes first.
    connect(ui.clock, &QCheckBox::toggled, this,
        [this](bool on) { live([on](cfg_gen& g) { g.tonalityStandardNotation = !on; }); });
    connect(ui.standard, &QCheckBox::toggled, this,
        [this](bool on) { live([on](cfg_gen& g) { g.tonalityStandardNotation = on; }); });
    connect(ui.bpm1, &QCheckBox::toggled, this,
        [this](bool on) { live([on](cfg_gen& g) { g.bpmHighPrecision = !on; }); });
    connect(ui.bpm2, &QCheckBox::toggled, this,
        [this](bool on) { live([on](cfg_gen& g) { g.bpmHighPrecision = on; }); });

    // The lists are filled before their signals are connected. The first addItem() moves an empty
    // combo box from row -1 to row 0, and a connected slot would take that for a choice and
    // overwrite the value.
    for (const InterfaceLanguage& language : interfaceLanguages)
        ui.language->addItem(QString::fromUtf8(language.name));
    ui.language->setMaxVisibleItems(20);
    // The factors are kept as item data and compared with == in selectRatio(). That works because
    // all five are exact in binary. 1.0 has to stay at index 2, the row selectRatio() falls back
    // to.
    const float ratios[] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f};
    for (float factor : ratios)
        ui.ratio->addItem(QString::number(int(factor * 100)) + "%", factor);
    ui.interfaceBox->addItems({generalTr("Pro"), generalTr("Standard")});
    ui.modeBox->addItems({generalTr("Dark"), generalTr("Light")});
    for (const WaveformTheme& theme : kWaveformThemes)
        ui.waveform->addItem(QLatin1String(theme.label));
    ui.half->addItems({generalTr("Half"), generalTr("Full")});
    for (const BpmDetectionRange& range : bpm_detection_ranges)
        ui.bpmRange->addItem(QLatin1String(range.label));
    // The size in beats travels as item data, so close_settings() stores 0.25 for the second row
    // and not its index or its translated text.
    ui.snap->addItem(generalTr("OFF"), 0.0f);
    ui.snap->addItem(generalTr("1/4"), 0.25f);
    ui.snap->addItem(generalTr("1/2"), 0.5f);
    ui.snap->addItem(generalTr("1"), 1.0f);
    ui.stemsControl->addItem(generalTr("Off"), 0);
    ui.stemsControl->addItem(generalTr("Slicer"), 1);
    ui.stemsControl->addItem(generalTr("LoopRoll"), 2);
    ui.stemsControl->addItem(generalTr("Sampler"), 3);

    showStoredLanguage();
    connect(ui.language, &QComboBox::currentIndexChanged, this, &settings_general_ui::languageChanged);
    connect(ui.ratio, &QComboBox::currentIndexChanged, this, &settings_general_ui::displayRatioChanged);

    connect(ui.bpmRange, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            live([index](cfg_gen& g) { g.bpmRange = index; });
    });
    connect(ui.snap, &QComboBox::currentIndexChanged, this, [this](int index) {
        const float beats = m_ui->snap->itemData(index).toFloat();
        live([beats](cfg_gen& g) { g.snapSize = beats; });
    });
    // Stores the item's number, not its row, and announces its own category in place of the
    // general one.
    connect(ui.stemsControl, &QComboBox::currentIndexChanged, this, [this](int index) {
        const int control = m_ui->stemsControl->itemData(index).toInt();
        live([control](cfg_gen& g) { g.useControlToStems = control; }, false);
        announce(SETTINGS_CONTROL_TO_STEMS_CHANGED);
    });
    connect(ui.half, &QComboBox::currentIndexChanged, this,
        [this](int index) { live([index](cfg_gen& g) { g.halfGrid = index == 0; }); });
    // The record and the palette flag are set before updateInterface() goes out, so receivers
    // already see the new values. Moving to Standard while waveform row 5 is selected also moves
    // the waveform list to row 0, whose slot then publishes the new colours.
    connect(ui.interfaceBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const bool pro = index == 0;
        live([pro](cfg_gen& g) { g.interfaceColorTheme = pro; }, false);
        global_settings.alternatePalette = pro;
        emit updateInterface();
        if (!pro && m_ui->waveform->currentIndex() == 5)
            m_ui->waveform->setCurrentIndex(0);
    });
    connect(ui.waveform, &QComboBox::currentIndexChanged, this, &settings_general_ui::waveform_color_changed);
    connect(ui.songEnd, &QSlider::valueChanged, this, &settings_general_ui::UpdateSliderSongEndAlert);
    // The starting position must not count as a change by the user, so the slider is kept silent
    // while it is set.
    ui.songEnd->blockSignals(true);
    ui.songEnd->setValue(30);
    ui.songEnd->blockSignals(false);

    // First load: the defaults come first, as open_settings() starts from them and writes them for
    // each key that is absent or unreadable. m_ready is still false, so controls that move during
    // the load announce nothing.
    setDefaultSettings();
    m_record = m_defaults;
    open_settings();
    publish();
    // Set before close_settings() so that the announcement at its end goes out, once the stored
    // values are in the shared record.
    m_ready = true;
    // Without the flag close_settings() would only reread the values. With it, the state of the
    // controls is written out, so every key the page stores exists after the first start.
    m_apply = true;
    close_settings();
    m_apply = false;

    for (QLabel* label : content->findChildren<QLabel*>())
        label->setFont(titleFont());
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The texts are only marked for translation here and are handed on untranslated. Each group
    // lists the label as well as the control, so both lead to the same help text.
    const std::pair<QStringList, QList<const char*>> infos[] = {
        {{"label_3", "comboBox"}, {QT_TRANSLATE_NOOP("dj::view::GUIView", "Select the language of the interface.")}},
        {{"label_displayratio", "combo_displayRatio"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Scale the whole interface. Quvara restarts to apply it.")}},
        {{"label_song_end_alert", "slider_song_end_alert", "label_song_end_alert_seconds"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                "Set how many seconds before the end of a track the end-of-track alert starts.")}},
        {{"label_smart_adv_display", "radio_clock", "radio_standard"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Show keys in Open Key or in standard notation.")}},
        {{"waveform_label", "waveform_theme_combobox"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Choose the colours of the waveforms.")}},
        {{"halfLabel", "halfBox"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Draw the beat grid on every second beat (Half) or every beat.")}},
        {{"label_bpm_range", "_comboBPMrange"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "The tempo range in which the analysis looks for the BPM.")}},
        {{"_labelSNAPange", "_comboSNAPValue"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "The length in beats that cue points and loops snap to.")}},
    };
    for (const auto& [names, texts] : infos) {
        for (const QString& name : names) {
            addInfo(name, texts);
            // Widgets are matched by object name. A name that matches nothing installs no filter
            // and reports no error, so renaming a widget in build() means changing it here too.
            for (QWidget* widget : content->findChildren<QWidget*>(name))
                widget->installEventFilter(this);
        }
    }
}

// Defined here, where Form is a complete type, because destroying the unique_ptr needs its full
// definition.
settings_general_ui::~settings_general_ui() = default;

// Goes back to the values of a fresh cfg_gen but keeps three fields of the present defaults.
// EQEnabled() and default_settings() write to m_defaults on purpose, and a plain assignment would
// lose what they put there.
void settings_general_ui::setDefaultSettings()
{
    const cfg_gen fresh;
    const bool eq = m_defaults.deckEqualizerEnabled;
    const float snap = m_defaults.snapSize;
    const QMatrix4x4 colours = m_defaults.waveformColors;
    m_defaults = fresh;
    m_defaults.deckEqualizerEnabled = eq;
    m_defaults.snapSize = snap;
    m_defaults.waveformColors = colours;
}

// Silent until the constructor has loaded the page, so listeners are not woken by a record that is
// half filled.
void settings_general_ui::announce(SettingsCategory_enum notice)
{
    if (m_ready)
        emit global_settings.settings_changed(notice);
}

// Runs the same edit twice, on m_record and on the shared record, so the two stay in step. The
// edit must therefore be repeatable and must not move out of its captures. Callers pass false when
// the change has a signal or category of its own.
template<typename F> void settings_general_ui::live(F&& edit, bool announceGeneral)
{
    edit(m_record);
    global_settings.general.update(edit);
    if (announceGeneral)
        announce(SETTINGS_GENERAL);
}

// Replaces the whole shared record, where live() changes single fields. The fields with other
// owners are read inside the update and put back. A new cfg_gen field that is set elsewhere has to
// join that list, or each publish would overwrite it with this page's old copy.
void settings_general_ui::publish()
{
    const cfg_gen mine = m_record;
    global_settings.general.update([&mine](cfg_gen& g) {
        // Only the page's fields; the others belong to their owners.
        const cfg_gen others = g;
        g = mine;
        g.partyUid = others.partyUid;
        g.analytics = others.analytics;
        g.tracker = others.tracker;
        g.runCount = others.runCount;
        g.bpmType = others.bpmType;
        g.ratingEmail = others.ratingEmail;
        g.engineVariableTempo = others.engineVariableTempo;
        g.loadDemoSongs = mine.loadDemoSongs;
    });
}

void settings_general_ui::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    reportUsagePageShown(QStringLiteral("settings_general"), QStringLiteral("settings_general_ui"));
}

// The page cannot scroll sideways, so the form is pinned to the page's width. The pointer is null
// until build() has run.
void settings_general_ui::resizeEvent(QResizeEvent* event)
{
    if (m_ui->container)
        m_ui->container->setFixedWidth(width());
    settings_panel::resizeEvent(event);
}

// Selects a row without asking about a restart. The combo box still emits its signal;
// languageChanged() and displayRatioChanged() are the slots that check m_quiet, so this does not
// silence the others. Restoring the former value instead of false keeps nested calls quiet.
void settings_general_ui::selectQuietly(QComboBox* list, int index)
{
    const bool quiet = std::exchange(m_quiet, true);
    list->setCurrentIndex(index);
    m_quiet = quiet;
}

// Falls back to row 2, 100%, when no row holds the factor. With 1.1 the list shows 100%, while the
// factor itself is left alone.
void settings_general_ui::selectRatio(float factor)
{
    int index = 2;
    for (int i = 0; i < m_ui->ratio->count(); ++i) {
        if (m_ui->ratio->itemData(i).toFloat() == factor)
            index = i;
    }
    selectQuietly(m_ui->ratio, index);
}

void settings_general_ui::showStoredLanguage()
{
    // The language in force: the one the stored suffix (or the system locale) names, English
    // when it names none. Read at every open: the first-start wizard stores its choice after
    // the page was built.
    QString suffix = settings_manager::instance()->get_property(SETTINGS_GENERAL, "lang-file-sufix");
    if (suffix.isEmpty())
        suffix = QLocale().name(); // the system's unless the program set another, as the wizard reads it
    // The row in force. languageChanged() ignores a selection equal to it and returns to it on
    // Cancel.
    m_languageIndex = interfaceLanguageRow(suffix);
    selectQuietly(m_ui->language, m_languageIndex);
}

// Rebuilds m_record from the defaults with the stored values laid over them, then moves the
// controls to match. A key that is absent or invalid is written back with the default, so this
// also repairs the store. It runs on every opening, on a close without apply, and inside an
// applied close.
void settings_general_ui::open_settings()
{
    Form& ui = *m_ui;
    showStoredLanguage();
    auto* settings = settings_manager::instance();
    // Disconnected while the controls are loaded, so that moving the mode list does not send
    // updateMode(). The connect at the end restores exactly one connection; on the first call
    // there is none to remove.
    disconnect(ui.modeBox, &QComboBox::currentIndexChanged, this, &settings_general_ui::modeChanged);
    m_record = m_defaults;
    auto get = [settings](const char* key) { return settings->get_property(SETTINGS_GENERAL, QLatin1String(key)); };
    auto put = [settings](const char* key, const QString& value) {
        settings->set_property(SETTINGS_GENERAL, QLatin1String(key), value);
    };
    // Any number other than 0 counts as on, so "2" reads as true. An unreadable value leaves the
    // default in the field and stores it.
    auto readFlag = [&](const char* key, bool& field) {
        int value = 0;
        if (readInt(get(key), value))
            field = value != 0;
        else
            put(key, field ? "1" : "0");
    };
    // Like readFlag, with a range test: a number that parses but fails valid is replaced in the
    // store as well.
    auto readNumber = [&](const char* key, int32_t& field, auto valid) {
        int value = 0;
        if (readInt(get(key), value) && valid(value))
            field = value;
        else
            put(key, QString::number(field));
    };
    auto any = [](int) { return true; };

    readNumber("max-file-size-decompression", m_record.maxFileSizeDecompression, any);
    for (const auto& [key, field, box] : kCarriedFlags)
        readFlag(key, m_record.*field);
    // The analysis indexes its eight-row range table with it.
    readNumber("bpm-range", m_record.bpmRange, [](int v) { return v >= 0 && v < BPM_DETECTION_RANGE_COUNT; });
    {
        bool ok = false;
        // toFloat() also accepts "inf" and "nan", hence the extra test for a finite number.
        const float beats = get("snap-size").toFloat(&ok);
        if (ok && std::isfinite(beats))
            m_record.snapSize = beats;
        else
            put("snap-size", QString::number(m_record.snapSize, 'g', 6));
    }
    for (const auto& [key, field, box] : kShownFlags)
        readFlag(key, m_record.*field);
    readNumber("use_control_to_stems", m_record.useControlToStems, any);
    readNumber("stems_intraop_threads", m_record.stemsIntraopThreads, any);
    readNumber("song-end-alert", m_record.songEndAlert, any);
    readFlag("tonality-standard-notation", m_record.tonalityStandardNotation);
    readFlag("bpm-high-precision", m_record.bpmHighPrecision);
    readFlag("load_demo_songs", m_record.loadDemoSongs);
    readFlag("half_grid", m_record.halfGrid);
    readFlag("interface-color-theme", m_record.interfaceColorTheme);
    readFlag("light-color-theme", m_record.lightColorTheme);
    showRecord();

    selectRatio(getCustomRatio());
    QString theme = get("waveform-color-theme");
    if (theme.isEmpty()) {
        theme = QStringLiteral("QUVARA");
        put("waveform-color-theme", theme);
    }
    for (int row = 0; row < 6; ++row) {
        // A name that matches no row leaves the list, m_themeName and the default colours as they
        // are.
        if (theme == QLatin1String(kWaveformThemes[row].name)) {
            ui.waveform->setCurrentIndex(row);
            // Set here as well as in the list's slot, because selecting a row that is already
            // current emits no signal. m_themeAtOpen is what an applied close compares with to
            // tell whether the theme has changed.
            m_themeAtOpen = m_themeName = theme;
            m_record.waveformColors = themeMatrix(row);
        }
    }
    connect(ui.modeBox, &QComboBox::currentIndexChanged, this, &settings_general_ui::modeChanged);
}

// Moves the controls to the values in m_record. Controls that change emit their signals, so the
// live edits run here too.
void settings_general_ui::showRecord()
{
    Form& ui = *m_ui;
    // Works on a copy, because the slots triggered below edit m_record while it is being shown.
    const cfg_gen shown = m_record;
    UpdateSlider(shown.maxFileSizeDecompression);
    // Called directly rather than through the slider, so the label and the shared record are
    // updated even if the slider already stands at this value.
    UpdateSliderSongEndAlert(shown.songEndAlert);
    ui.half->setCurrentIndex(shown.halfGrid ? 0 : 1);
    (shown.tonalityStandardNotation ? ui.standard : ui.clock)->getIcon()->setChecked(true);
    (shown.bpmHighPrecision ? ui.bpm2 : ui.bpm1)->getIcon()->setChecked(true);
    for (const auto& [key, field, box] : kShownFlags)
        ui.boxes.value(QLatin1String(box))->setChecked(shown.*field);
    // findData() gives -1 for a number the list does not offer; the page then shows Off.
    const int control = ui.stemsControl->findData(shown.useControlToStems);
    ui.stemsControl->setCurrentIndex(control < 0 ? 0 : control);
    ui.interfaceBox->setCurrentIndex(shown.interfaceColorTheme ? 0 : 1);
    ui.modeBox->setCurrentIndex(shown.lightColorTheme ? 1 : 0);
    ui.bpmRange->setCurrentIndex(shown.bpmRange);
    // The row is found by exact comparison, which suits the list's sizes of 0, 0.25, 0.5 and 1. A
    // size that matches no row leaves the selection where it was.
    for (int i = 0; i < ui.snap->count(); ++i) {
        if (ui.snap->itemData(i).toFloat() == shown.snapSize) {
            ui.snap->setCurrentIndex(i);
            break;
        }
    }
    // The fields no control shows come back from the stored values.
    global_settings.general.update([&shown](cfg_gen& g) {
        g.maxFileSizeDecompression = shown.maxFileSizeDecompression;
        for (const auto& [key, field, box] : kCarriedFlags)
            g.*field = shown.*field;
        g.stemsIntraopThreads = shown.stemsIntraopThreads;
    });
}

// Stores nothing itself. It only marks the next close_settings() as one that writes.
bool settings_general_ui::apply_settings()
{
    m_apply = true;
    return true;
}

// With the mark cleared, the next close rereads the stored values and the live changes are undone.
void settings_general_ui::cancel_settings()
{
    m_apply = false;
}

void settings_general_ui::updateTheme()
{
    // A switch made elsewhere (the browser's button) is the page's value from now on: an
    // apply or close of the page would otherwise write back the theme it was opened with.
    const bool light = global_settings.isLightTheme();
    m_record.lightColorTheme = light;
    // Without the blocker, modeChanged() would send updateMode() again for a switch that has
    // already been made.
    const QSignalBlocker quiet(m_ui->modeBox);
    m_ui->modeBox->setCurrentIndex(light ? 1 : 0);
}

// Without m_apply this is an undo by way of open_settings(). With it, the controls are stored,
// read back, published and announced, and the mark is cleared so that the next plain close is an
// undo again.
void settings_general_ui::close_settings()
{
    if (!m_apply) {
        open_settings();
        return;
    }
    Form& ui = *m_ui;
    auto* settings = settings_manager::instance();
    auto put = [settings](const char* key, const QString& value) {
        settings->set_property(SETTINGS_GENERAL, QLatin1String(key), value);
    };
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    put("max-file-size-decompression", QString::number(m_record.maxFileSizeDecompression));
    put("song-end-alert", QString::number(m_record.songEndAlert));
    // These flags have no box, so they are written from the record; the shown ones below are read
    // from their boxes.
    for (const auto& [key, field, box] : kCarriedFlags)
        put(key, flag(m_record.*field));
    for (const auto& [key, field, box] : kShownFlags)
        put(key, flag(ui.boxes.value(QLatin1String(box))->isChecked()));
    put("tonality-standard-notation", flag(ui.standard->isChecked()));
    put("bpm-high-precision", flag(ui.bpm2->isChecked()));
    // currentIndex() is -1 when nothing is selected; the maximum turns that into row 0, which
    // open_settings() accepts as valid.
    put("bpm-range", QString::number(std::max(ui.bpmRange->currentIndex(), 0)));
    put("snap-size", QString::number(ui.snap->currentData().toFloat(), 'g', 6));
    put("use_control_to_stems", QString::number(ui.stemsControl->currentData().toInt()));
    put("stems_intraop_threads", QString::number(m_record.stemsIntraopThreads));
    put("half_grid", flag(ui.half->currentIndex() == 0));
    if (ui.boxes.value("showNotificationsCheckBox")->isChecked() != m_record.showNotifications)
        emit updateNotifications();
    // Copied now, because open_settings() below rebuilds m_record.
    const bool interfaceBefore = m_record.interfaceColorTheme;
    const bool lightBefore = m_record.lightColorTheme;
    put("interface-color-theme", flag(ui.interfaceBox->currentIndex() == 0));
    put("light-color-theme", flag(ui.modeBox->currentIndex() == 1));
    // The name is empty when the stored one matched no row and nothing has been chosen since. The
    // stored name is then left as it is.
    if (!m_themeName.isEmpty())
        put("waveform-color-theme", m_themeName);
    // Must be taken before open_settings(), which sets m_themeAtOpen to the name just stored.
    // Choosing Cherry on a page opened with Macaw compares Cherry with Macaw and announces the
    // colours.
    const QString themeBefore = m_themeAtOpen;
    const int stemsBefore = m_record.useControlToStems;
    // Reading the values back makes the record hold what a later start would load. publish() then
    // passes it on whole.
    open_settings();
    publish();
    if (m_record.interfaceColorTheme != interfaceBefore)
        emit updateInterface();
    if (m_record.lightColorTheme != lightBefore)
        emit updateMode();
    if (!m_themeName.isEmpty() && m_themeName != themeBefore)
        announce(SETTINGS_WAVEFORM_COLORS_CHANGED);
    if (m_record.useControlToStems != stemsBefore)
        announce(SETTINGS_CONTROL_TO_STEMS_CHANGED);
    announce(SETTINGS_GENERAL);
    settings->modifyWhileActive();
    m_apply = false;
}

// Puts the defaults into the record, the shared record and the controls. The stored properties
// behind the form's fields keep their old values until an applied close, so a cancel still brings
// them back.
void settings_general_ui::default_settings()
{
    m_record = m_defaults;
    publish();
    announce(SETTINGS_GENERAL);
    announce(SETTINGS_CONTROL_TO_STEMS_CHANGED);
    showRecord();
    // Also kept in the defaults, so later resets and reloads start from the same colours.
    m_defaults.waveformColors = m_record.waveformColors = themeMatrix(0);
    m_themeName = QStringLiteral("QUVARA");
    m_ui->waveform->setCurrentIndex(0);
    // Written directly too, because selecting row 0 emits nothing when it is already selected.
    global_settings.general.update([](cfg_gen& g) { g.waveformColors = themeMatrix(0); });
    announce(SETTINGS_WAVEFORM_COLORS_CHANGED);
    // Row 0 is Pro, Dark and Half in these three lists. They are set after showRecord(), so they
    // win over the record's defaults, and the slots carry any difference into both records.
    m_ui->interfaceBox->setCurrentIndex(0);
    m_ui->modeBox->setCurrentIndex(0);
    m_ui->half->setCurrentIndex(0);
    setCustomRatio(1.0f, false);
    // Selected quietly, so a reset does not ask about a restart.
    selectRatio(1.0f);
}

// Changes the page's copy only; showRecord() passes the value on to the shared record itself.
void settings_general_ui::UpdateSlider(int value)
{
    m_record.maxFileSizeDecompression = value;
}

// Serves as the slider's slot and as a direct call from showRecord(). The slider is silenced while
// it is set, or a direct call would run this method a second time.
void settings_general_ui::UpdateSliderSongEndAlert(int value)
{
    m_ui->songEndLabel->setText(QString::number(value) + " s");
    m_ui->songEnd->blockSignals(true);
    m_ui->songEnd->setValue(value);
    m_ui->songEnd->blockSignals(false);
    live([value](cfg_gen& g) { g.songEndAlert = value; });
}

void settings_general_ui::ToggleSlipDisplay(bool on)
{
    global_settings.slipDisplay = on;
}

// Written to the defaults as well, because open_settings() starts from them and reads no stored
// key for this field. Otherwise the next opening would reset it in m_record and an applied close
// would publish that. The signal is sent without announce(), so it does not wait for m_ready.
void settings_general_ui::EQEnabled(bool on)
{
    m_defaults.deckEqualizerEnabled = on;
    live([on](cfg_gen& g) { g.deckEqualizerEnabled = on; }, false);
    emit global_settings.settings_changed(SETTINGS_DECK_EQUALIZER_CHANGED);
}

void settings_general_ui::waveform_color_changed(int index)
{
    // A cleared list reports -1, which must not reach the table.
    if (index < 0 || index >= 6)
        return;
    // Only remembered here; an applied close stores it.
    m_themeName = QLatin1String(kWaveformThemes[index].name);
    const QMatrix4x4 colours = themeMatrix(index);
    live([&colours](cfg_gen& g) { g.waveformColors = colours; }, false);
    announce(SETTINGS_WAVEFORM_COLORS_CHANGED);
}

// Reached when the mode list changes outside open_settings() and updateTheme(). Both the record
// and global_settings.lightTheme are set before the signal, so receivers can read either.
void settings_general_ui::modeChanged(int index)
{
    const bool light = index != 0;
    live([light](cfg_gen& g) { g.lightColorTheme = light; }, false);
    global_settings.lightTheme = light;
    emit updateMode();
}

// Returns one of the three restart answers. A prompt set through setRestartPrompt() replaces the
// dialog and its result is passed on unchanged.
int settings_general_ui::showRestartMessageBox()
{
    if (restartPrompt())
        return restartPrompt()(this);
    QMessageBox box(this);
    box.setWindowTitle(generalTr("QUVARA"));
    box.setText("<center style=\"font-weight: bold;color : #E6E6E6 \">"
        + generalTr("Restart now to apply or save for next launch?") + "</center>");
    QPushButton* restart = box.addButton(generalTr("Restart"), QMessageBox::ApplyRole);
    QPushButton* save = box.addButton(generalTr("Save"), QMessageBox::AcceptRole);
    box.addButton(generalTr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setStyleSheet(global_settings.convertStyleSheetIfLightTheme(commonDialogStyleSheet()));
    box.exec();
    // Only Save and Restart are tested, so closing the box in any other way counts as Cancel. Save
    // is the default button, so Enter does not restart the program.
    if (box.clickedButton() == save)
        return kRestartSave;
    if (box.clickedButton() == restart)
        return kRestartNow;
    return kRestartCancel;
}

// Acts at once and does not wait for apply: Save and Restart both store the language code, and
// only Restart goes on to restart the program. Cancel puts the list back quietly and stores
// nothing.
void settings_general_ui::languageChanged(int index)
{
    if (index < 0 || index == m_languageIndex || m_quiet)
        return;
    const int answer = showRestartMessageBox();
    if (answer == kRestartCancel) {
        selectQuietly(m_ui->language, m_languageIndex);
        return;
    }
    auto* settings = settings_manager::instance();
    settings->set_property(SETTINGS_GENERAL, "lang-file-sufix",
        QLatin1String(interfaceLanguages[size_t(index)].code));
    settings->clearBrowserCache();
    // Updated even without a restart, so that a later Cancel returns to the language just saved
    // and not to the one before it.
    m_languageIndex = index;
    if (answer == kRestartNow)
        settings->forceRestartApp();
}

void settings_general_ui::displayRatioChanged(int index)
{
    // Selections the page makes itself (building, opening, defaults) ask nothing, so a stored
    // factor the list doesn't offer stays as it is.
    if (m_quiet || index < 0)
        return;
    const float stored = getCustomRatio();
    const float chosen = m_ui->ratio->itemData(index).toFloat();
    if (chosen == stored)
        return;
    settings_manager::instance()->set_property(
        SETTINGS_GENERAL, "previous_ratio", QString::number(stored, 'g', 6));
    // The screen's own ratio without the program's scaling. A device pixel ratio of 1.5 on a page
    // built at 0.75 gives 2.0. Choosing 50% then yields 1.0 and is allowed; on a screen with a
    // ratio of 1.5 it yields 0.75 and is refused.
    const double own = screenRatio() ? screenRatio()() : qApp->devicePixelRatio() / double(m_startRatio);
    if (double(chosen) * own < 1.0) {
        const QString text = generalTr("The display scaling resolution chosen is unsupported.");
        if (unsupportedNotice()) {
            unsupportedNotice()(text);
        } else {
            QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
            box.setStyleSheet(global_settings.convertStyleSheetIfLightTheme(commonDialogStyleSheet()));
            box.exec();
        }
        // Puts the list back on the factor still in force, quietly, so this slot does not ask
        // again.
        selectRatio(stored);
        return;
    }
    const int answer = showRestartMessageBox();
    if (answer == kRestartCancel) {
        selectRatio(stored);
        return;
    }
    // The second argument is false for 100% and true for any other row, which matches the call in
    // default_settings().
    setCustomRatio(chosen, !sameFactor(chosen, 1.0f));
    if (answer == kRestartNow)
        settings_manager::instance()->forceRestartApp();
}

} // namespace dj
