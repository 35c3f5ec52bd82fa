/*
 * Builds the mixer settings page and moves its values between the controls, the page's m_record,
 * the shared global_settings.mixer and the stored settings. Most control changes go through
 * live(), which edits both records and announces the change. close_settings() writes the store if
 * apply_settings() has set m_apply, and otherwise reads the stored values back. The crossfader
 * slope and values arriving from the audio side are stored at once. Effect slots need
 * setEffectsConfig() first, because the store holds effect names while the record holds positions
 * in the effect list.
 */
#include "settings/settings_mixer_ui.h"

#include "audio/control/CrossfaderCurves.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "audio/effects/zpeffects/IAudioEffect.h"
#include "core/ConstantsTables.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "settings/SettingsStyles.h"
#include "settings/StoredValues.h"
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace dj {

// Static curve points, shared by whatever instances of the page exist. Index 0 is the pair used
// when crossfader_curve is not CROSSFADER_CUT, index 1 the pair for the cut. Deck A runs from (0,
// 0) to (1, 1) and deck B from (0, 1) to (1, 0).
std::array<QPolygonF, 2> settings_mixer_ui::crosfaderDeckA;
std::array<QPolygonF, 2> settings_mixer_ui::crosfaderDeckB;

namespace {

// A user profile file larger than this is not read.
constexpr qint64 kMaxEqFileBytes = 1 << 20;

// Runs init_once() during static initialisation. It has to stay below the two arrays: objects in
// one source file are constructed in the order of their definitions, so moved above them it would
// assign to polygons that do not exist yet.
const bool g_curvesReady = settings_mixer_ui::init_once();

using stored_values::readInt;

} // namespace

// The form: every control with the object name the page and its info texts use.
struct settings_mixer_ui::Form
{
    // These pointers do not own the widgets; their Qt parents do. They stay null until build() has
    // run.
    QWidget* container = nullptr;
    QComboBox* headroom = nullptr;
    SvgCheckBox* limiter = nullptr;
    QComboBox* eqType = nullptr;
    QSlider* curveSlider = nullptr;
    QLabel* curveLabel = nullptr;
    QLabel* slow = nullptr;
    QLabel* fast = nullptr;
    QLabel* offLabel = nullptr;
    SvgCheckBox* off = nullptr;
    QLabel* hamsterLabel = nullptr;
    SvgCheckBox* hamster = nullptr;
    QLabel* gainTitle = nullptr;
    QFrame* gainFrame = nullptr;
    QSlider* gainLower = nullptr;
    QSlider* gainUpper = nullptr;
    QLabel* gainLowerLabel = nullptr;
    QLabel* gainUpperLabel = nullptr;
    // Zero-based, while the widget names and captions count from 1: fxSlots[2] is the combo of
    // slot 3.
    std::array<QComboBox*, 4> fxSlots {};
    QWidget* routing = nullptr;
    QFrame* routingLine = nullptr;
    SvgCheckBox* preFader = nullptr;
    SvgCheckBox* postFader = nullptr;
    SvgCheckBox* pitchReset = nullptr;
    QComboBox* fadeDuration = nullptr;
    QWidget* defaultWidget = nullptr;
    QPushButton* btnDefault = nullptr;

    // Names the widget and hands it back with its own type, so that making, naming and assigning
    // fit in one expression. The name matters beyond styling: the constructor finds widgets by it
    // to attach their info texts.
    template<typename W> W* add(W* widget, const char* name)
    {
        widget->setObjectName(QLatin1String(name));
        return widget;
    }
    // Each made in its final parent: a widget moved to another parent is styled again.
    QLabel* label(const char* name, const QString& text, QSize size = {}, QWidget* parent = nullptr)
    {
        // Captions are upper-cased here, after translation, so callers pass them in normal case. A
        // text given later through setText(), as the gain labels get theirs, keeps its case.
        auto* l = add(new QLabel(text.toUpper(), parent ? parent : container), name);
        l->setStyleSheet(settings_styles::label(15));
        if (size.isValid())
            l->setFixedSize(size);
        return l;
    }
    QFrame* line(const char* name)
    {
        auto* f = add(new QFrame(container), name);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        f->setStyleSheet(settings_styles::separatorLine());
        return f;
    }
    QComboBox* combo(const char* name, QWidget* parent = nullptr)
    {
        auto* c = add(new SuperViewComboBox(parent ? parent : container), name);
        c->setFixedSize(186, 26);
        return c;
    }
    SvgCheckBox* check(const char* name, QSize size, const QString& text, QWidget* parent = nullptr)
    {
        auto* c = add(new SvgCheckBox(parent ? parent : container), name);
        c->setFixedSize(size);
        c->setText(text);
        return c;
    }

    // Creates the widgets and their layouts, top to bottom as the page shows them. It sets no
    // values and connects no signals; the constructor does that afterwards through the pointers
    // filled here.
    void build(QWidget* parent)
    {
        // Must come first, since label(), line(), combo() and check() use container as the parent
        // when none is passed.
        container = parent;
        if (container->objectName().isEmpty())
            container->setObjectName("settings_mixer_ui");
        container->setWindowTitle(tr("Form"));
        container->resize(797, 767);
        auto* v = new QVBoxLayout(container);
        v->setObjectName("verticalLayout_2");
        v->setContentsMargins(0, 5, 5, 0);

        auto* grid = new QGridLayout;
        grid->addWidget(label("label_headroom", tr("MASTER HEADROOM:")), 0, 0);
        grid->addWidget(headroom = combo("_comboHeadRoomValue"), 0, 1);
        grid->addWidget(label("label_master_limiter", tr("MASTER LIMITER:")), 1, 0);
        grid->addWidget(limiter = check("masterLimiterCheckBox", QSize(55, 17), tr("YES")), 1, 1);
        auto* learn = label("label_learn_more", QString());
        // The help page is a setting with no address until one is chosen.
        learn->setText(tr("LEARN MORE"));
        learn->setOpenExternalLinks(true);
        grid->addWidget(learn, 1, 2);
        grid->addWidget(label("label_10", tr("EQ PROFILE:")), 2, 0);
        grid->addWidget(eqType = combo("_eqTypeComboBox"), 2, 1);
        // The empty last column takes the spare width, which keeps the captions and controls
        // together on the left. The crossfader and automix grids do the same.
        grid->setColumnStretch(3, 1);
        v->addLayout(grid);
        v->addWidget(line("line_5"));

        auto* top = add(new QWidget(container), "top");
        top->setFixedHeight(180);
        auto* cross = new QGridLayout(top);
        cross->setObjectName("gridLayout");
        cross->addWidget(label("crossfaderTitleLabel", tr("Crossfader:"), QSize(216, 45)), 0, 0, 1, 2);
        cross->addWidget(curveLabel = label("curveLabel", tr("Curve"), QSize(166, 30)), 1, 0);
        cross->addWidget(slow = label("labelSlow", tr("SLOW"), QSize(60, 30)), 1, 1);
        curveSlider = add(new QSlider(Qt::Horizontal, top), "crossfaderCurveSlider");
        curveSlider->setFixedWidth(100);
        curveSlider->setStyleSheet(settings_styles::slider());
        cross->addWidget(curveSlider, 1, 2);
        cross->addWidget(fast = label("labelFast", tr("FAST"), QSize(55, 30)), 1, 3);
        cross->addWidget(offLabel = label("crossfaderOffLabel", tr("OFF"), QSize(166, 30)), 2, 0);
        cross->addWidget(off = check("crossfaderOffCheckbox", QSize(50, 17), QString()), 2, 1);
        cross->addWidget(hamsterLabel = label("crossfaderHamsterLabel", tr("Hamster"), QSize(166, 30)), 3, 0);
        cross->addWidget(hamster = check("crossfaderHamsterCheckbox", QSize(50, 17), QString()), 3, 1);
        cross->setColumnStretch(4, 1);
        v->addWidget(top);
        v->addWidget(line("line"));

        gainTitle = label("label_3", tr("Gain:"));
        v->addWidget(gainTitle);
        gainFrame = add(new QFrame(container), "frameGain");
        gainFrame->setFrameShape(QFrame::StyledPanel);
        auto* gain = new QGridLayout(gainFrame);
        gain->addWidget(label("label_5", tr("Lower Limit:")), 0, 0);
        gain->addWidget(gainLower = add(new QSlider(Qt::Horizontal, gainFrame), "gainSliderLower"), 0, 1);
        gain->addWidget(gainLowerLabel = label("labelGainLower", tr("-20 DB (Max Attenuation)")), 0, 2);
        gain->addWidget(label("label_7", tr("Upper Limit:")), 1, 0);
        gain->addWidget(gainUpper = add(new QSlider(Qt::Horizontal, gainFrame), "gainSliderUpper"), 1, 1);
        gain->addWidget(gainUpperLabel = label("labelGainUpper", tr("+xdB (Max Gain)")), 1, 2);
        gainLowerLabel->setMinimumWidth(125);
        v->addWidget(gainFrame);

        auto* fx = add(new QWidget(container), "_filterFXSlotWidget");
        auto* fxGrid = new QGridLayout(fx);
        fxGrid->setObjectName("horizontalLayout_8");
        fxGrid->addWidget(label("label_4", tr("FILTER FX"), QSize(81, 30)), 0, 0);
        const char* slotLabels[4] = {"label_9", "label_6", "label_11", "label_8"};
        const char* slotNames[4] = {"_comboEffectSlot1", "_comboEffectSlot2", "_comboEffectSlot3", "_comboEffectSlot4"};
        auto* row13 = add(new QWidget(fx), "hMixerSlots13");
        auto* row24 = add(new QWidget(fx), "hMixerSlots24");
        auto* l13 = new QHBoxLayout(row13);
        auto* l24 = new QHBoxLayout(row24);
        for (int i = 0; i < 4; ++i) {
            // Even indexes go to the first row and odd ones to the second, so slots 1 and 3 stand
            // above slots 2 and 4.
            QHBoxLayout* row = i % 2 == 0 ? l13 : l24;
            QWidget* owner = i % 2 == 0 ? row13 : row24;
            row->addWidget(label(slotLabels[i], tr("SLOT %1").arg(i + 1), {}, owner));
            fxSlots[size_t(i)] = combo(slotNames[i], owner);
            row->addWidget(fxSlots[size_t(i)]);
        }
        l13->addStretch(1);
        l24->addStretch(1);
        fxGrid->addWidget(row13, 0, 1);
        fxGrid->addWidget(row24, 1, 1);
        v->addWidget(fx);
        v->addWidget(routingLine = line("line_4"));

        routing = add(new QWidget(container), "hMixerEffectsRouting");
        auto* routingLayout = new QVBoxLayout(routing);
        auto* box = add(new QGroupBox(tr("Effects routing"), routing), "groupBox");
        box->setFixedHeight(75);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(preFader = check("_routePreFaderRadioButton", QSize(128, 20), tr("PRE-FADER"), box));
        boxLayout->addWidget(postFader = check("_routePostFaderRadioButton", QSize(128, 20), tr("POST-FADER"), box));
        routingLayout->addWidget(box);
        v->addWidget(routing);
        v->addWidget(line("line_3"));

        auto* automix = new QGridLayout;
        automix->setObjectName("horizontalLayout_5");
        automix->addWidget(label("automix", tr("AUTOMIX"), QSize(216, 30)), 0, 0);
        automix->addWidget(label("label_pitch_reset", tr("Auto Pitch Reset"), QSize(300, 30)), 1, 0);
        automix->addWidget(pitchReset = check("_magicFadeEnabledRadioButton", QSize(62, 30), tr("YES")), 1, 1);
        automix->addWidget(label("FadeDuration", tr("FADE DURATION"), QSize(300, 30)), 2, 0);
        automix->addWidget(fadeDuration = combo("_comboFadeDuration"), 2, 1);
        automix->setColumnStretch(2, 1);
        v->addLayout(automix);
        v->addWidget(line("line_2"));
        v->addStretch(1);

        // Made inside the form, but the constructor later moves this row out of the scrolled part
        // to the bottom of the page.
        defaultWidget = add(new QWidget(container), "defaultWidget");
        auto* row = new QHBoxLayout(defaultWidget);
        row->setObjectName("defaultHorizontalLayout");
        row->addStretch(1);
        btnDefault = add(new QPushButton(tr("Default"), defaultWidget), "btnDefault");
        btnDefault->setFixedSize(90, 30);
        row->addWidget(btnDefault);
        v->addWidget(defaultWidget);
    }

    // Form is not a QObject and has no tr() of its own. The context text is the key under which
    // these strings are looked up, so changing it would lose their translations.
    static QString tr(const char* text) { return QCoreApplication::translate("settings_mixer_ui", text); }
};

// Fills both curve pairs. Pair 0 has its two inner points computed from a slope of 0.5; pair 1
// starts from fixed points close to the ends, so deck A stays at 0 until 0.998 and then rises to
// 1. The result is always true and exists so that a constant can be initialised with the call.
bool settings_mixer_ui::init_once()
{
    crosfaderDeckA[0] = QPolygonF({{0, 0}, {0, 0}, {0, 0}, {1, 1}});
    crosfaderDeckB[0] = QPolygonF({{0, 1}, {0, 0}, {0, 0}, {1, 0}});
    computerCrossfaderCurve(crosfaderDeckA[0], crosfaderDeckB[0], 0.5f);
    crosfaderDeckA[1] = QPolygonF({{0, 0}, {double(0.99f), 0}, {double(0.998f), 0}, {1, 1}});
    crosfaderDeckB[1] = QPolygonF({{0, 1}, {double(0.002f), 0}, {double(0.01f), 0}, {1, 0}});
    return true;
}

// Hands both polygons on by reference, so the caller's points are changed in place.
void settings_mixer_ui::computerCrossfaderCurve(QPolygonF& a, QPolygonF& b, float s)
{
    dj::audio::CrossfaderCurves::slopeShape(a, b, s);
}

// Maps a slider position to a slope, falling as the slider moves towards FAST. Position 50 gives
// (1 - 0.5) * 0.6 = 0.3. The clamp keeps the slope between about 0.006 and 0.594, so it never
// reaches 0; positions 0 and 1 give the same slope.
float settings_mixer_ui::slopeForPosition(int position)
{
    const float v = std::clamp(float(position) / 100.0f, 0.01f, 0.99f);
    return (1.0f - v) * 0.6f;
}

// The inverse line of slopeForPosition(), without its clamp. A slope of 0.45 gives (-0.75 + 1) *
// 100 = 25 and a slope of 0 gives 100. The cast drops the fraction, and the slider itself holds
// the result within 1 to 100.
int settings_mixer_ui::positionForSlope(float slope)
{
    return int((double(slope) / -0.6 + 1.0) * 100.0);
}

// The order of the steps matters: build the form, fill the lists, connect the handlers, load the
// stored values, and then publish them once through close_settings().
settings_mixer_ui::settings_mixer_ui(QWidget* parent)
    : settings_panel(SETTINGS_MIXER, parent)
    , m_ui(std::make_unique<Form>())
{
    Q_UNUSED(g_curvesReady);
    const bool light = global_settings.isLightTheme();
    auto* scroll = new QScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(settings_styles::scrollArea());
    // Built in place: moved into the scroll area afterwards, the form would be polished twice.
    auto* inner = new QWidget(scroll->viewport());
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    auto* formWidget = new QWidget(inner);
    innerLayout->addWidget(formWidget);
    m_ui->build(formWidget);
    Form& ui = *m_ui;

    ui.gainLower->setRange(0, 100);
    ui.gainLower->setValue(10);
    ui.gainUpper->setRange(0, 100);
    ui.gainUpper->setValue(10);
    ui.curveSlider->setRange(1, 100);
    ui.curveSlider->setValue(50);
    // The gain sliders use sliderMoved, which fires when the user drags and not on setValue(). The
    // two handlers can therefore set their own slider without calling themselves again. The curve
    // slider uses valueChanged, so setting it from code also runs its handler.
    connect(ui.gainLower, &QSlider::sliderMoved, this, &settings_mixer_ui::UpdateSliderGainLower);
    connect(ui.gainUpper, &QSlider::sliderMoved, this, &settings_mixer_ui::UpdateSliderGainUpper);
    connect(ui.curveSlider, &QSlider::valueChanged, this, &settings_mixer_ui::UpdateSliderCrossfaderSlope);

    ui.limiter->load(settings_styles::kCheckBoxImage, false, 0, 0);
    ui.off->load(settings_styles::kCheckBoxImage, false, 0, 0);
    ui.hamster->load(settings_styles::kCheckBoxImage, false, 0, 0);
    ui.pitchReset->load(settings_styles::kCheckBoxImage, true, 0, 0);
    ui.off->setDefaultText(QString(), QString(), 30);
    ui.hamster->setDefaultText(QString(), QString(), 30);
    connect(ui.limiter, &QCheckBox::toggled, this, [this](bool on) { live([on](cfg_mixer& m) { m.master_limiter = on; }); });
    // refreshCrossfader() sets this box again, to the state it already has. That emits no signal,
    // so the handler does not loop.
    connect(ui.off, &QCheckBox::stateChanged, this, [this](int state) {
        live([state](cfg_mixer& m) { m.crossfader_enabled = state == Qt::Unchecked; });
        refreshCrossfader();
    });
    connect(ui.hamster, &QCheckBox::stateChanged, this,
        [this](int state) { CrossFaderSetHamster(state != Qt::Unchecked); });
    connect(ui.pitchReset, &QCheckBox::toggled, this,
        [this](bool on) { live([on](cfg_mixer& m) { m.magic_fade_pitch_reset = on; }); });
    ui.preFader->hide();
    ui.postFader->hide();
    ui.routing->hide();
    ui.routingLine->hide();

    const QString popupSheet = settings_styles::scrollArea(false);
    for (QComboBox* combo : {ui.fadeDuration, ui.fxSlots[0], ui.fxSlots[1], ui.fxSlots[2], ui.fxSlots[3], ui.eqType, ui.headroom}) {
        const QString sheet = combo == ui.fadeDuration ? QString() : popupSheet;
        connect(combo, &QComboBox::activated, combo, [combo, sheet](int) { combo->view()->setStyleSheet(sheet); });
    }
    // The item data holds the length in beats, and the code reads and searches that data rather
    // than the index. Items can be reordered or retranslated without changing what is stored.
    ui.fadeDuration->addItem(QStringLiteral("0"), 0);
    ui.fadeDuration->addItem(tr("2 bars (8 beats)"), 8);
    ui.fadeDuration->addItem(tr("4 bars (16 beats)"), 16);
    ui.fadeDuration->addItem(tr("8 bars (32 beats)"), 32);
    ui.fadeDuration->addItem(tr("16 bars (64 beats)"), 64);
    ui.headroom->addItem(tr("None"), 0);
    ui.headroom->addItem(tr("-3dB"), -3);
    ui.headroom->addItem(tr("-6dB"), -6);
    ui.headroom->addItem(tr("-9dB"), -9);
    ui.headroom->addItem(tr("-12dB"), -12);
    // The lists are filled before their handlers are connected. The first item added to an empty
    // combo box moves its index from -1 to 0, and a connected handler would take that for a choice
    // and write it to the settings.
    loadEqProfiles();
    // An index of -1 means nothing is selected and counts as 0 beats. The headroom and EQ handlers
    // below treat it the same way.
    connect(ui.fadeDuration, &QComboBox::currentIndexChanged, this, [this](int i) {
        const int beats = i < 0 ? 0 : m_ui->fadeDuration->itemData(i).toInt();
        live([beats](cfg_mixer& m) { m.automix_fader_duration = beats; });
    });
    connect(ui.headroom, &QComboBox::currentIndexChanged, this, [this](int i) {
        const int db = i < 0 ? 0 : m_ui->headroom->itemData(i).toInt();
        live([db](cfg_mixer& m) { m.master_headroom = db; });
    });
    connect(ui.eqType, &QComboBox::currentIndexChanged, this, [this](int i) {
        const int id = i < 0 ? 0 : m_ui->eqType->itemData(i).toInt();
        live([id](cfg_mixer& m) { m.eq_type = id; });
    });

    setDefaultSettings();
    ui.gainTitle->hide();
    ui.gainFrame->hide();

    // m_ready is still unset here, so the handlers that run while the controls are filled update
    // the records without emitting settings_changed for half-loaded values.
    open_settings();
    m_ready = true;
    // close_settings() stores and publishes only with this flag set; without it, it would just
    // load the values a second time. Together with m_ready this gives listeners the complete
    // record.
    m_apply = true;
    close_settings();
    m_apply = false;

    connect(ui.btnDefault, &QPushButton::clicked, this, &settings_mixer_ui::default_settings);
    ui.btnDefault->setStyleSheet(settings_styles::okButton());
    QFont buttonFont = ui.btnDefault->font();
    buttonFont.setLetterSpacing(QFont::PercentageSpacing, 125);
    ui.btnDefault->setFont(buttonFont);
    // The two gain value labels keep their own font; the remaining labels in the form get the
    // title font.
    for (QLabel* label : formWidget->findChildren<QLabel*>()) {
        if (label != ui.gainLowerLabel && label != ui.gainUpperLabel)
            label->setFont(titleFont());
    }
    // updateEfectSlots(), called through open_settings(), has connected these already. The unique
    // connections made by connectSlots() keep the handlers from running twice for one change.
    connectSlots(true);

    // Pairs a group of object names with the texts they share. QT_TRANSLATE_NOOP marks a literal
    // for translation but leaves it untranslated, so the entries are lookup keys in the
    // dj::view::GUIView context, with the plain line breaks between them. A name must match the
    // one given in Form::build(), or no widget is found for it.
    const std::pair<QStringList, QList<const char*>> infos[] = {
        {{"crossfaderOffLabel", "crossfaderOffCheckbox"}, {QT_TRANSLATE_NOOP("dj::view::GUIView", "OFF position disables the crossfader")}},
        {{"crossfaderHamsterLabel", "crossfaderHamsterCheckbox"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Reverse the crossfader."), "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "Scratch DJs call a reversed crossfader \"hamster style\", after the crew that made it popular.")}},
        {{"curveLabel", "crossfaderCurveSlider", "labelSlow", "labelFast"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Set the crossfader curve")}},
        {{"label_4"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                 "QUVARA gives you easy to use, one-knob Filter Effects located in the mixer channels."),
                "<br>", "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "The Filter FXs are designed for one-knob left and right modulations with big-sounding results, "
                    "to offer you the same sensations you will find on Professional Club and Festival setup.")}},
        {{"hMixerSlots13", "hMixerSlots24"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Assigned the desired effect to the Filter FX slot.")}},
        {{"label_pitch_reset", "_magicFadeEnabledRadioButton"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                "In Automix or Smartmix, after a transition is made, reset slowly the playing song BPM to go back to "
                "its original tempo.")}},
        {{"FadeDuration", "_comboFadeDuration"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Select the fade duration between songs in Automix or Smartmix mode."),
                "<br>", QT_TRANSLATE_NOOP("dj::view::GUIView", "0 = no fade.")}},
        {{"label_10", "_eqTypeComboBox"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                "Selects the EQ profile to be controlled using the internal Mixer. You can choose between alternative "
                "EQ Profiles, which differ from each other in their sound and features")}},
        {{"label_headroom", "_comboHeadRoomValue"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                 "The digital headroom of QUVARA internal mixer must be carefully adapted to your personal mixing "
                 "setup to avoid clipping. We recommend choosing the following values for each typical setup : "),
                "<br>", QT_TRANSLATE_NOOP("dj::view::GUIView", "-3dB: Simple two Deck (A-B) setup."), "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "-6dB: Two Deck (A-B) setup with frequent use of effects and / or EQ and filter."),
                "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "-9dB: More than two Decks with frequent use of effects and / or EQ and filter."),
                "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "-12dB: Four Deck setup including Samplers with frequent use of effects and / or EQ and filter."),
                "<br>"}},
        {{"label_master_limiter", "masterLimiterCheckBox"},
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Enable or disable Master Limiter.")}},
        {{"label_learn_more"}, {QT_TRANSLATE_NOOP("dj::view::GUIView", "Learn more about Master Limiter.")}},
    };
    // Registers the texts under each name of the group and installs the page as event filter on
    // the matching widgets. The first name is registered before the inner loop, which therefore
    // skips it.
    for (const auto& [names, texts] : infos) {
        addInfo(names.front(), texts);
        for (const QString& name : names) {
            if (name != names.front())
                addInfo(name, texts);
            for (QWidget* widget : formWidget->findChildren<QWidget*>(name))
                widget->installEventFilter(this);
        }
    }

    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // Adding the row to this layout takes it out of the form's layout, so the Default button stays
    // in view below the scroll area while the form scrolls.
    layout->addWidget(ui.defaultWidget);
    // The style sheets above are written for the theme in force already.
    if (light)
        updateTheme();
}

// Defined here because destroying the unique_ptr needs the complete Form type, which this source
// file defines.
settings_mixer_ui::~settings_mixer_ui() = default;

void settings_mixer_ui::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    reportUsagePageShown(QStringLiteral("settings_mixer"));
}

// Applies one edit to m_record and to the shared record, then announces it. Passing the edit
// instead of the whole record leaves the other shared fields alone. The edit is called twice, so
// it is not forwarded and must give the same result both times. Nothing is stored here; that waits
// for close_settings().
template<typename F> void settings_mixer_ui::live(F&& edit)
{
    edit(m_record);
    global_settings.mixer.update(edit);
    announce();
}

// Silent until the constructor has loaded the page, so building it does not send out a signal for
// each control being set.
void settings_mixer_ui::announce()
{
    if (m_ready)
        emit global_settings.settings_changed(SETTINGS_MIXER);
}

void settings_mixer_ui::store(int category, const char* key, const QString& value)
{
    settings_manager::instance()->set_property(category, QLatin1String(key), value);
}

// Resets m_defaults to a fresh record but carries over its effect slots and hamster flag.
// open_settings() starts from m_defaults, so these are the values used where the store has none
// that can be read.
void settings_mixer_ui::setDefaultSettings()
{
    const cfg_mixer fresh;
    const auto keptSlots = m_defaults.effects_slots;
    const bool hamster = m_defaults.hamster_enabled;
    m_defaults = fresh;
    m_defaults.effects_slots = keptSlots;
    m_defaults.hamster_enabled = hamster;
}

// Fills the EQ list from the bundled profile file, or from the user's own when loading from files
// is enabled and that file exists. A chosen file that cannot be opened, is too large or does not
// parse leaves the list empty; the bundled one is not tried after it.
void settings_mixer_ui::loadEqProfiles()
{
    QString path = QStringLiteral(":/config/eq.xml");
    const QString user = get_user_directory() + "/eq.xml";
    if (LoadConfigFromFile() && QFile::exists(user))
        path = user;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEqFileBytes)
        return;
    QDomDocument doc;
    if (!doc.setContent(file.readAll()))
        return;
    // Takes the direct children of the root whatever their tag. An entry needs a whole number as
    // id and a name that is not empty, otherwise it is skipped. The id becomes the item data,
    // which is what eq_type refers to.
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        bool ok = false;
        const int id = e.attribute("id").toInt(&ok);
        const QString name = e.attribute("name");
        if (ok && !name.isEmpty())
            m_ui->eqType->addItem(name, id);
    }
}

// Loads the stored values into m_record and then into the controls. It begins with the defaults,
// and a stored value that is missing or not valid is replaced in the store by the default. It also
// serves as the way back when the page closes without being applied.
void settings_mixer_ui::open_settings()
{
    Form& ui = *m_ui;
    auto* settings = settings_manager::instance();
    m_record = m_defaults;
    // Any number other than 0 counts as true. Text that is not a number leaves the field at its
    // default and writes that default to the store.
    auto readFlag = [&](int category, const char* key, bool& field) {
        int value = 0;
        if (readInt(settings->get_property(category, key), value))
            field = value != 0;
        else
            store(category, key, field ? "1" : "0");
    };
    // Like readFlag, with an added test: a number that valid() refuses is treated as missing, and
    // the field's current value is stored in its place.
    auto readNumber = [&](const char* key, int32_t& field, auto valid) {
        int value = 0;
        if (readInt(settings->get_property(SETTINGS_MIXER, key), value) && valid(value))
            field = value;
        else
            store(SETTINGS_MIXER, key, QString::number(field));
    };
    auto any = [](int) { return true; };

    // This flag is kept under SETTINGS_GENERAL, unlike the other values of the page.
    // close_settings() must use the same category.
    readFlag(SETTINGS_GENERAL, "magic_fade_pitch_reset", m_record.magic_fade_pitch_reset);
    ui.pitchReset->setChecked(m_record.magic_fade_pitch_reset);
    // Only modes 0 and 1 exist; anything else would index past the curve pairs.
    int32_t curve = m_record.crossfader_curve;
    readNumber("crossfader_curve", curve, [](int v) { return v == 0 || v == 1; });
    m_record.crossfader_curve = cfg_mixer::crossfaderType_enum(curve);
    readFlag(SETTINGS_MIXER, "crossfader_enabled", m_record.crossfader_enabled);
    {
        bool ok = false;
        // toFloat() also accepts infinities and NaN, which would spoil the slider position
        // computed further down, so they fall back to the default.
        const float slope = settings->get_property(SETTINGS_MIXER, "crossfader_slope").trimmed().toFloat(&ok);
        if (ok && std::isfinite(slope))
            m_record.crossfader_slope = slope;
        else
            store(SETTINGS_MIXER, "crossfader_slope", QString::number(m_record.crossfader_slope, 'g', 6));
    }
    readFlag(SETTINGS_MIXER, "hamster_enabled", m_record.hamster_enabled);
    readNumber("automix_fader_duration", m_record.automix_fader_duration, any);
    // An id counts only if the list offers it, so loadEqProfiles() must have run before this.
    readNumber("eq_type", m_record.eq_type, [&](int v) { return ui.eqType->findData(v) >= 0; });
    {
        bool ok = false;
        // Read as a decimal number and cut to whole dB: -6.5 becomes -6. The bound keeps the value
        // within what int32_t can hold, since casting a larger one would be undefined.
        const double db = settings->get_property(SETTINGS_MIXER, "master_headroom").trimmed().toDouble(&ok);
        if (ok && std::isfinite(db) && std::abs(db) < 1e6)
            m_record.master_headroom = int32_t(db);
        else
            store(SETTINGS_MIXER, "master_headroom", QString::number(m_record.master_headroom));
    }
    readFlag(SETTINGS_MIXER, "master_limiter", m_record.master_limiter);
    ui.limiter->setChecked(m_record.master_limiter);
    readNumber("gain_lower_limit", m_record.gain_lower_limit, any);
    readNumber("gain_upper_limit", m_record.gain_upper_limit, any);
    // Setting the controls below runs their handlers, which write to m_record. The copy keeps the
    // values as they were read while that goes on.
    const cfg_mixer loaded = m_record;
    ui.off->setChecked(!loaded.crossfader_enabled);
    ui.hamster->setChecked(loaded.hamster_enabled);

    loadDoubleFilterSettings();
    ui.eqType->setCurrentIndex(ui.eqType->findData(loaded.eq_type));
    // A headroom missing from the list, such as -5, gives index -1 and clears the selection. The
    // handler that this change triggers then uses 0 dB.
    ui.headroom->setCurrentIndex(ui.headroom->findData(loaded.master_headroom));
    // A duration without an item, such as 12 beats, leaves the list where it is, while m_record
    // keeps the 12 until close_settings() reads the list.
    const int fade = ui.fadeDuration->findData(loaded.automix_fader_duration);
    if (fade >= 0)
        ui.fadeDuration->setCurrentIndex(fade);
    UpdateSliderGainLower(m_record.gain_lower_limit);
    UpdateSliderGainUpper(m_record.gain_upper_limit);
    // If this moves the slider, UpdateSliderCrossfaderSlope() runs and replaces the slope in
    // m_record and in the store with the one for that whole position. It also picks the curve pair
    // by crossfader_curve, which is why the curve is read earlier.
    ui.curveSlider->setValue(positionForSlope(m_record.crossfader_slope));
    updateEfectSlots();
}

// Just notes that the page is to be kept. The writing happens in close_settings(), which has to
// follow.
bool settings_mixer_ui::apply_settings()
{
    m_apply = true;
    return true;
}

void settings_mixer_ui::cancel_settings()
{
    m_apply = false;
}

// Ends a visit to the page. Without m_apply it reloads the stored values, which include a slope or
// an audio-side value stored in the meantime. With m_apply it collects the controls into m_record,
// stores the fields and publishes the record.
void settings_mixer_ui::close_settings()
{
    if (!m_apply) {
        open_settings();
        return;
    }
    Form& ui = *m_ui;
    store(SETTINGS_GENERAL, "magic_fade_pitch_reset", ui.pitchReset->isChecked() ? "1" : "0");
    m_record.automix_fader_duration = ui.fadeDuration->currentData().toInt();
    store(SETTINGS_MIXER, "automix_fader_duration", QString::number(m_record.automix_fader_duration));
    m_record.eq_type = ui.eqType->currentData().toInt();
    m_record.master_headroom = ui.headroom->currentIndex() < 0 ? 0 : int32_t(ui.headroom->currentData().toDouble());
    store(SETTINGS_MIXER, "master_limiter", m_record.master_limiter ? "1" : "0");
    store(SETTINGS_MIXER, "crossfader_curve", QString::number(int(m_record.crossfader_curve)));
    store(SETTINGS_MIXER, "crossfader_enabled", m_record.crossfader_enabled ? "1" : "0");
    store(SETTINGS_MIXER, "crossfader_slope", QString::number(m_record.crossfader_slope, 'g', 6));
    store(SETTINGS_MIXER, "hamster_enabled", m_record.hamster_enabled ? "1" : "0");
    // Without an effect list the positions cannot be turned into names, so the stored text is left
    // as it is.
    if (m_effects) {
        const QStringList names = m_effects->getDoubleEffectNames();
        QString text;
        for (size_t n = 0; n < 4; ++n) {
            const int index = ui.fxSlots[n]->currentIndex();
            // A combo with nothing selected has index -1 and becomes slot value 1; index 2 becomes
            // 3.
            m_record.effects_slots[n] = std::max(index, 0) + 1;
            // Names are stored rather than positions, so a choice can be found again after the
            // list has changed. Four effects give "A;B;C;D;", which splits into five parts with
            // the last one empty; loadDoubleFilterSettings() needs at least four.
            text += names.value(m_record.effects_slots[n] - 1) + ";";
        }
        store(SETTINGS_MIXER, "effects_slots", text);
    }
    // The shared record is replaced before the signals go out, so a listener that reads it in
    // response gets the new values.
    global_settings.mixer.set(m_record);
    announce();
    emit MixerValuesChanged(m_record);
    store(SETTINGS_MIXER, "eq_type", QString::number(m_record.eq_type));
    store(SETTINGS_MIXER, "master_headroom", QString::number(m_record.master_headroom));
    store(SETTINGS_MIXER, "gain_lower_limit", QString::number(m_record.gain_lower_limit));
    store(SETTINGS_MIXER, "gain_upper_limit", QString::number(m_record.gain_upper_limit));
    settings_manager::instance()->modifyWhileActive();
    // One apply counts for one close. The next close without a new apply_settings() reloads
    // instead.
    m_apply = false;
}

// Puts the default values into the record and the controls and in force at once. Apart from the
// slope, which its handler stores when the slider moves, they reach the store when the page is
// applied and closed.
void settings_mixer_ui::default_settings()
{
    Form& ui = *m_ui;
    setDefaultSettings();
    m_record = m_defaults;
    // Slots 1-4 in force and shown, as with no stored slots.
    m_record.effects_slots = {1, 2, 3, 4};
    refreshCrossfader();
    ui.hamster->setChecked(false);
    ui.eqType->setCurrentIndex(ui.eqType->findData(m_record.eq_type));
    ui.headroom->setCurrentIndex(ui.headroom->findData(0));
    // 16 beats, the item of 4 bars. findData() searches the item data, so this is not an index.
    ui.fadeDuration->setCurrentIndex(ui.fadeDuration->findData(16));
    UpdateSliderGainLower(90);
    UpdateSliderGainUpper(80);
    ui.pitchReset->setChecked(true);
    ui.limiter->setChecked(true);
    ui.curveSlider->setValue(positionForSlope(m_record.crossfader_slope));
    updateEfectSlots();
    // A control that already stood at its default emits no signal, so its handler did not run.
    // Publishing the whole record covers those fields too.
    global_settings.mixer.set(m_record);
    announce();
}

// Brings the crossfader controls in line with m_record.crossfader_enabled and hides the curve and
// hamster controls while it is off. If the box changes here, its handler calls live() and then
// this method once more; that inner call finds the box already right, which ends the recursion.
void settings_mixer_ui::refreshCrossfader()
{
    Form& ui = *m_ui;
    const bool on = m_record.crossfader_enabled;
    ui.off->setChecked(!on);
    // The list type is spelled out because labels and a slider are mixed, and the compiler could
    // not deduce a common type.
    for (QWidget* w : std::initializer_list<QWidget*> {ui.curveLabel, ui.slow, ui.fast, ui.curveSlider})
        w->setVisible(on);
    ui.curveSlider->setEnabled(on);
    ui.hamster->setVisible(on);
    ui.hamsterLabel->setVisible(on);
}

// Writes m_record alone. The shared record follows through the handler of the check box, which
// runs when the box changes state.
void settings_mixer_ui::CrossFaderModeOff(bool off)
{
    m_record.crossfader_enabled = !off;
    m_ui->off->setChecked(off);
    refreshCrossfader();
}

// Does not touch the check box, which is normally what calls it. A caller that starts elsewhere
// has to set the box itself, as the audio property handler does.
void settings_mixer_ui::CrossFaderSetHamster(bool on)
{
    live([on](cfg_mixer& m) { m.hamster_enabled = on; });
    refreshCrossfader();
}

// Takes over the on or off state and ignores the other fields of the given record.
void settings_mixer_ui::UpdateCrossFaderType(const cfg_mixer& config)
{
    m_record.crossfader_enabled = config.crossfader_enabled;
    refreshCrossfader();
}

// Turns the two curve modes of the hardware into the ends of the slider. The slope is set directly
// first, because setValue() emits nothing if the slider is already there. The slider's lowest
// value is 1, so 0 ends up as 1, which gives the same slope of 0.594.
void settings_mixer_ui::UpdateCrossFaderTypeHardware(const cfg_mixer& config)
{
    const int position = config.crossfader_curve != 0 ? 100 : 0;
    UpdateSliderCrossfaderSlope(position);
    m_ui->curveSlider->setValue(position);
}

// Position 90 is recorded as 90 and shown as -90. The shared record is not changed here; it gets
// the limit when the whole record is set on apply or default.
void settings_mixer_ui::UpdateSliderGainLower(int position)
{
    // The record keeps the positive position; the label shows the attenuation.
    m_record.gain_lower_limit = position;
    m_ui->gainLowerLabel->setText(QString::number(-position) + tr(" dB (Max Attenaution)"));
    m_ui->gainLower->setValue(position);
}

void settings_mixer_ui::UpdateSliderGainUpper(int position)
{
    m_record.gain_upper_limit = position;
    m_ui->gainUpperLabel->setText(QString::number(position) + tr(" xdB (Max Gain)"));
    m_ui->gainUpper->setValue(position);
}

// Runs for each change of the slider, from the user or from code. The slope goes to m_record, the
// shared record and the store at once, without waiting for apply, and the static curve pair of the
// current mode is recomputed from it.
void settings_mixer_ui::UpdateSliderCrossfaderSlope(int position)
{
    const float slope = slopeForPosition(position);
    m_record.crossfader_slope = slope;
    global_settings.mixer.update([slope](cfg_mixer& m) { m.crossfader_slope = slope; });
    store(SETTINGS_MIXER, "crossfader_slope", QString::number(slope, 'g', 6));
    announce();
    const int pair = m_record.crossfader_curve == cfg_mixer::CROSSFADER_CUT ? 1 : 0;
    computerCrossfaderCurve(crosfaderDeckA[size_t(pair)], crosfaderDeckB[size_t(pair)], slope);
    refreshCrossfader();
}

// Combo index 2 is slot value 3, as slot values count from 1. An index of -1 means no selection
// and changes nothing. slot indexes effects_slots, so it must be 0 to 3.
void settings_mixer_ui::updateEffectSlot(int slot, int index)
{
    if (index < 0)
        return;
    live([slot, index](cfg_mixer& m) { m.effects_slots[size_t(slot)] = index + 1; });
}

// Takes over mixer changes made outside the page. The channel is ignored, and a value that does
// not convert is dropped without changing anything.
void settings_mixer_ui::received_audio_property_changed(AUDIOEnum property, int, const QVariant& value)
{
    bool ok = false;
    switch (property) {
    case AUDIO_PROPERTY_157: {
        const int mode = value.toInt(&ok);
        if (!ok || (mode != 0 && mode != 1))
            return;
        m_record.crossfader_curve = cfg_mixer::crossfaderType_enum(mode);
        refreshCrossfader();
        store(SETTINGS_MIXER, "crossfader_curve", QString::number(mode));
        return;
    }
    case AUDIO_PROPERTY_158: {
        const float fraction = value.toFloat(&ok);
        // The fraction runs from 0 to 1, so 0.25 moves the slider to 25. Record, store and curve
        // are then updated by the slider's own handler.
        if (ok && std::isfinite(fraction))
            m_ui->curveSlider->setValue(int(fraction * 100.0f));
        return;
    }
    case AUDIO_PROPERTY_159:
        if (!value.canConvert<bool>())
            return;
        m_record.crossfader_enabled = value.toBool();
        refreshCrossfader();
        store(SETTINGS_MIXER, "crossfader_enabled", m_record.crossfader_enabled ? "1" : "0");
        return;
    case AUDIO_PROPERTY_160:
        if (!value.canConvert<bool>())
            return;
        m_record.hamster_enabled = value.toBool();
        // Publishes the flag; the box is set afterwards because this call leaves it alone. If the
        // box changes, its handler repeats the call with the same value.
        CrossFaderSetHamster(m_record.hamster_enabled);
        m_ui->hamster->setChecked(m_record.hamster_enabled);
        store(SETTINGS_MIXER, "hamster_enabled", m_record.hamster_enabled ? "1" : "0");
        return;
    default:
        return;
    }
}

// Connects the page to the effect list, or detaches it when config is null. The old list is
// disconnected first, so its signals no longer refill the combos.
void settings_mixer_ui::setEffectsConfig(dj::audio::EffectConfig* config)
{
    using dj::audio::EffectConfig;
    if (m_effects)
        disconnect(m_effects, nullptr, this, nullptr);
    m_effects = config;
    if (!config)
        return;
    connect(config, &EffectConfig::customEffectListElementAdded, this, [this] { updateEfectSlots(); });
    connect(config, &EffectConfig::customEffectListElementAboutToBeRemoved, this, [this] { updateEfectSlots(); });
    connect(config, &EffectConfig::customEffectEdit, this, [this] { updateEfectSlots(); });
    // The slots could not be read while there was no effect list, so they are loaded now and
    // copied to the shared record before the combos are filled.
    loadDoubleFilterSettings();
    const auto keptSlots = m_record.effects_slots;
    global_settings.mixer.update([keptSlots](cfg_mixer& m) { m.effects_slots = keptSlots; });
    updateEfectSlots();
}

// Turns the stored effect names into slot values, which are positions counted from 1. With the
// effects A, B, C, D, the text "C;A;X;B;" gives 3, 1, 1, 2, since an unknown name falls back to 1.
// Fewer than four parts give slots 1, 2, 3, 4. Without an effect list m_record stays as it is.
void settings_mixer_ui::loadDoubleFilterSettings()
{
    if (!m_effects)
        return;
    const QStringList parts = settings_manager::instance()->get_property(SETTINGS_MIXER, "effects_slots").split(';');
    if (parts.size() < 4) {
        m_record.effects_slots = {1, 2, 3, 4};
        return;
    }
    const QStringList names = m_effects->getDoubleEffectNames();
    for (int n = 0; n < 4; ++n) {
        const int position = names.indexOf(parts[n]);
        m_record.effects_slots[size_t(n)] = position < 0 ? 1 : position + 1;
    }
}

// Connects or disconnects the four slot handlers. Member function pointers are used because Qt can
// find them again for disconnect() and for the unique connection check, which it cannot do with
// lambdas. Repeated calls with the same argument are harmless.
void settings_mixer_ui::connectSlots(bool on)
{
    using Handler = void (settings_mixer_ui::*)(int);
    static constexpr Handler handlers[4] = {&settings_mixer_ui::UpdateEffectSlot1,
        &settings_mixer_ui::UpdateEffectSlot2, &settings_mixer_ui::UpdateEffectSlot3,
        &settings_mixer_ui::UpdateEffectSlot4};
    for (size_t n = 0; n < 4; ++n) {
        if (on)
            connect(m_ui->fxSlots[n], &QComboBox::currentIndexChanged, this, handlers[n], Qt::UniqueConnection);
        else
            disconnect(m_ui->fxSlots[n], &QComboBox::currentIndexChanged, this, handlers[n]);
    }
}

// Refills the slot combos from the current effect names and selects what m_record holds.
void settings_mixer_ui::updateEfectSlots()
{
    // The handlers must be off during the refill. clear() sets the index to -1 and the first item
    // added sets it to 0, which would write slot value 1 into m_record before setCurrentIndex()
    // reads it.
    connectSlots(false);
    if (m_effects) {
        // Item i is slot value i + 1, the (i + 1)-th double effect after the filter knob's own,
        // which the names already leave out.
        const QStringList offered = m_effects->getDoubleEffectNames();
        for (size_t n = 0; n < 4; ++n) {
            QComboBox* list = m_ui->fxSlots[n];
            list->clear();
            list->addItems(offered);
            list->setCurrentIndex(m_record.effects_slots[n] - 1);
        }
    }
    connectSlots(true);
}

} // namespace dj
