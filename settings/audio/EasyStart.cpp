/*
 * Runs a setup wizard as a state machine: m_stage.value names the current page, the click handlers
 * change it, and updateStage() redraws the widgets to match. Pages about the controller's own
 * output (2, 3, 5, 6) and pages about the computer's sound card (7, 8, 9, 11) both end at 12.
 * Entering a test page goes through testEntry(), which waits for a pending device change and then
 * has initStream() plug two test streams into the engine's output mixers. The streams leave those
 * mixers whenever the audio page announces new settings and rejoin once the engine has applied
 * them. Which of the two options is selected is stored nowhere but in the colour inside the
 * label's HTML.
 */
#include "settings/audio/EasyStart.h"

#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "platform/bass/bass.h"
#include "settings/audio/AudioDeviceSource.h"
#include "settings/audio/MasterOutComboBox.h"
#include "settings/audio/settings_audio.h"
#include "settings/settings_panel.h"
#include "view/widgets/ArrowButton.h"
#include "view/widgets/EasyImage.h"
#include "view/widgets/SvgButton.h"

#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>

// Shared by all dialogs, so it outlives the one that set it: reload() on the language page stores
// the page to go on with here, and a dialog built later resumes from it.
EasyStart::stage EasyStart::_nextStage;

namespace {

constexpr int kLeftRightStage5 = 5;

// Either colour returned here must also be known to isSelected() and deselect(), because the
// colour itself is the selection mark.
QString highlight()
{
    return dj::global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff");
}

void loadPicture(SvgButton* button, const QString& path)
{
    button->load(path, true, true, 1.0f, true, false, false);
}

QFont wizardFont()
{
    QFont font("Roboto");
    font.setPixelSize(14);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return font;
}

} // namespace

EasyStart::EasyStart(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(1060, 455);
    m_panel = new QWidget(this);
    m_panel->setObjectName("easyStart");
    // The panel is 5 pixels smaller than the dialog each way. That transparent strip on the right
    // and at the bottom is where the shadow, offset by 4, gets drawn.
    m_panel->setGeometry(0, 0, 1055, 450);
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(dj::global_settings.convertStyleSheetIfLightTheme(
        "#easyStart {background-color: #262626; border: 1px solid #000000;}"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(9);
    QColor shadowColor(0, 0, 0, 160);
    if (dj::global_settings.isLightTheme())
        dj::global_settings.convertColorToLightTheme(shadowColor);
    shadow->setColor(shadowColor);
    shadow->setOffset(4, 4);
    setGraphicsEffect(shadow);

    m_grid = new QGridLayout(m_panel);
    m_grid->setContentsMargins(25, 5, 25, 5);
    m_grid->setVerticalSpacing(5);
    m_grid->setHorizontalSpacing(0);
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnStretch(c, 1);
    m_grid->setRowStretch(1, 1);
    m_grid->setRowStretch(2, 2);
    m_grid->setRowStretch(3, 1);

    // The device box, the language box and the closing message all span the same 5 by 5 cells,
    // centred. They share the space by visibility, so a page that shows one has to have the others
    // hidden.
    m_masterBox = new MasterOutComboBox(m_panel);
    m_masterBox->setFixedHeight(26);
    m_masterBox->hide();
    m_grid->addWidget(m_masterBox, 0, 0, 5, 5, Qt::AlignCenter);
    // The settings pages' combo: its list is styled with it, in either theme.
    m_languageBox = new SuperViewComboBox(m_panel);
    m_languageBox->setObjectName("easyStartLanguage");
    m_languageBox->setFixedHeight(26);
    m_languageBox->setMinimumWidth(240);
    m_languageBox->hide();
    m_grid->addWidget(m_languageBox, 0, 0, 5, 5, Qt::AlignCenter);
    auto* closeButton = new SvgButton(":/help/res/help/close_help.svg", m_panel, true, false);
    closeButton->setFixedSize(24, 24);
    m_grid->addWidget(closeButton, 0, 5, Qt::AlignRight);

    const QFont font = wizardFont();
    const QString labelStyle = dj::global_settings.convertStyleSheetIfLightTheme("QLabel {color: #B3B3B3;}");
    m_title = new QLabel(tr("Please plug your controller or continue in offline mode:").toUpper(), m_panel);
    m_title->setFont(font);
    m_title->setStyleSheet(labelStyle);
    m_grid->addWidget(m_title, 1, 0, 1, 4, Qt::AlignTop);
    m_leftPicture = new SvgButton(":/help/res/help/btn_controller.svg", m_panel, true, true);
    m_grid->addWidget(m_leftPicture, 2, 0, 1, 1, Qt::AlignCenter);
    m_stagePicture = new EasyImage(m_panel);
    m_stagePicture->hide();
    m_grid->addWidget(m_stagePicture, 2, 0, 1, 4, Qt::AlignCenter);
    m_rightPicture = new SvgButton(m_panel);
    m_rightPicture->hide();
    m_grid->addWidget(m_rightPicture, 2, 2, 1, 2, Qt::AlignCenter);
    m_offlinePicture = new SvgButton(":/help/res/help/btn_nocontroller.svg", m_panel, true, false);
    m_grid->addWidget(m_offlinePicture, 2, 2, 1, 1, Qt::AlignCenter);
    m_leftLabel = new QLabel(link(tr("CONTROLLER")), m_panel);
    m_rightLabel = new QLabel(link(tr("OFFLINE MODE")), m_panel);
    for (QLabel* label : {m_leftLabel, m_rightLabel}) {
        label->setFont(font);
        label->setTextFormat(Qt::RichText);
        label->setCursor(Qt::PointingHandCursor);
    }
    m_grid->addWidget(m_leftLabel, 3, 0, 1, 1, Qt::AlignCenter);
    m_grid->addWidget(m_rightLabel, 3, 2, 1, 2, Qt::AlignCenter);
    m_message = new QLabel(tr("QUVARA IS NOW READY TO USE!"), m_panel);
    m_message->setFont(font);
    m_message->setStyleSheet(labelStyle);
    m_message->hide();
    m_grid->addWidget(m_message, 0, 0, 5, 5, Qt::AlignCenter);
    m_back = new ArrowButton(tr("Back"), m_panel);
    m_back->hide();
    m_grid->addWidget(m_back, 4, 0, Qt::AlignLeft);
    m_test = new ArrowButton(tr("Click to test"), m_panel);
    m_test->hide();
    m_grid->addWidget(m_test, 4, 1, 1, 2, Qt::AlignCenter);
    m_next = new ArrowButton(tr("Next"), m_panel);
    m_next->hide();
    m_grid->addWidget(m_next, 4, 3, Qt::AlignRight);
    // A widget of no width that keeps the bottom row at least 30 pixels high, so the layout does
    // not jump when Back, Test and Next are all hidden.
    auto* spacer = new QWidget(m_panel);
    spacer->setFixedSize(0, 30);
    m_grid->addWidget(spacer, 4, 4);

    m_leftStream = new dj::audio::BassStream(5, nullptr, m_noRamp, this);
    m_rightStream = new dj::audio::BassStream(6, nullptr, m_noRamp, this);
    for (auto* stream : {m_leftStream, m_rightStream}) {
        stream->setOutputMixers(&m_outputs);
        stream->setDeckVolume(100);
        stream->setTimeShiftInput(false);
    }
    // Both timers fire once per start. The two-sided test gets its second half because
    // sequenceStep() starts the timer again itself.
    m_sideTimer.setSingleShot(true);
    m_sequenceTimer.setSingleShot(true);
    // A coarse timer may cut a one-second side short by 50 ms.
    m_sideTimer.setTimerType(Qt::PreciseTimer);
    m_sequenceTimer.setTimerType(Qt::PreciseTimer);
    if (parent) {
        m_parentCentre = parent->mapToGlobal(QPoint((parent->width() - 1) / 2, (parent->height() - 1) / 2));
        // Follows the window on its own move and resize events: no polling while idle.
        parent->installEventFilter(this);
    }

    // close() redraws the current stage after hiding, so leaving the language page by this button
    // first goes back to stage 0, and that is the page prepared for the next showing.
    connect(closeButton, &SvgButton::clicked, this, [this] {
        if (m_stage.value == 16)
            m_stage.value = 0;
        close();
    });
    connect(m_leftPicture, &SvgButton::clicked, this, &EasyStart::leftActivated);
    connect(m_leftLabel, &QLabel::linkActivated, this, &EasyStart::leftActivated);
    connect(m_offlinePicture, &SvgButton::clicked, this, [this] {
        m_stage.value = 0;
        close();
    });
    connect(m_rightPicture, &SvgButton::clicked, this, &EasyStart::rightActivated);
    connect(m_rightLabel, &QLabel::linkActivated, this, &EasyStart::rightActivated);
    connect(m_back, &QPushButton::clicked, this, &EasyStart::backActivated);
    connect(m_next, &QPushButton::clicked, this, &EasyStart::nextActivated);
    connect(m_test, &QPushButton::clicked, this, &EasyStart::startTestSequence);
    connect(&m_sequenceTimer, &QTimer::timeout, this, &EasyStart::sequenceStep);
    connect(&m_sideTimer, &QTimer::timeout, this, &EasyStart::endSideTest);
    if (auto* audio = page()) {
        // The test streams leave the engine's outputs before a new configuration closes
        // them, and join again once the engine has re-opened its outputs.
        connect(audio, &dj::audio::settings_audio::settings_audio_changed, this, &EasyStart::leaveOutputs,
            Qt::DirectConnection);
    }
    if (auto* engine = dj::audio::BassControl::instanceIfCreated())
        connect(engine, &dj::audio::BassControl::outputsSettingsApplied, this, &EasyStart::joinOutputs);

    // A _nextStage that differs was set before this dialog was built. initFirstStage() is run here
    // for its side effects, the output switch and possibly the wider left cells; the stage it
    // picks is then overwritten by _nextStage, and updateStage() draws the result.
    if (m_stage.value != _nextStage.value) {
        m_continue = true;
        // Has to come before initFirstStage(), which reads m_builtInIsController to choose between
        // stages 7 and 8.
        updateMasterOutStage();
        initFirstStage(m_stage, false);
        m_stage = _nextStage;
        updateStage();
    }
}

EasyStart::~EasyStart()
{
    // The streams were given the address of m_outputs, a member that is destroyed once this body
    // ends, so they leave the mixers while the list still exists.
    m_rightStream->unplugFromMixer();
    m_leftStream->unplugFromMixer();
}

// Null when panel 0 does not exist or is not the audio page, which is why the callers test the
// result before using it.
dj::audio::settings_audio* EasyStart::page() const
{
    return qobject_cast<dj::audio::settings_audio*>(dj::settings_manager::instance()->getSettingsPannel(0));
}

QComboBox* EasyStart::languageBox() const
{
    return m_languageBox;
}

// The colour #E6E6E6 marks an unselected option. updateSelection() finds and replaces exactly this
// text, so changing it here alone would stop options from ever being selected.
QString EasyStart::link(const QString& text) const
{
    // Handled here (linkActivated): the target is never opened.
    return "<a href=\"#option\" style=\"color: #E6E6E6; text-decoration: none;\">" + text;
}

// Looks for the highlight of both palettes, so a label coloured before a palette change still
// counts as selected. Setting a fresh link() text, as updateStage() does, clears the selection.
bool EasyStart::isSelected(const QLabel* label) const
{
    return label->text().contains("#5632ed") || label->text().contains("#00a4ff");
}

void EasyStart::deselect(QLabel* label)
{
    QString text = label->text();
    text.replace("#5632ed", "#E6E6E6").replace("#00a4ff", "#E6E6E6");
    label->setText(text);
}

// With toLanguage the dialog shows the language page. Without it the first real page is worked
// out: on the language page the result goes into _nextStage and the screen stays as it is,
// otherwise into m_stage, which is redrawn. Each call overwrites m_continue, which decides whether
// an unchanged language leads on to _nextStage or closes the dialog.
void EasyStart::reload(bool toLanguage, bool continueAfterLanguage)
{
    m_continue = continueAfterLanguage;
    if (toLanguage) {
        initFirstStage(m_stage, true);
        return;
    }
    updateMasterOutStage();
    if (m_stage.value == 16)
        initFirstStage(_nextStage, false);
    else
        initFirstStage(m_stage, false);
}

// The first connected controller that reports any sound card channels decides; 0 stands for no
// controller with a sound card. The callers use it both as a yes or no and, after the speaker
// test, to see whether there are more than two channels.
int EasyStart::controllerNumberOfChannels()
{
    for (const auto& controller : dj::audio::connectedControllers())
        if (controller.soundcardChannels != 0)
            return controller.soundcardChannels;
    return 0;
}

bool EasyStart::controllerHasHardwareVolume()
{
    for (const auto& controller : dj::audio::connectedControllers())
        if (controller.soundcardVolume)
            return true;
    return false;
}

// Finds the output device whose name contains a controller's port name, and returns its index in
// the audio page's device list, or -1. A port "Deck MIDI" is shortened to "Deck" and so matches an
// output named "Speakers (Deck)". Ports are tried in their order and the first one with a match
// wins.
int EasyStart::getControllerOutput()
{
    QStringList ports;
    for (QString port : dj::audio::controllerPortNames())
        ports << port.remove(QStringLiteral(" MIDI"), Qt::CaseInsensitive).trimmed();
    auto* audio = qobject_cast<dj::audio::settings_audio*>(dj::settings_manager::instance()->getSettingsPannel(0));
    if (!audio)
        return -1;
    audio->GetDevices();
    const auto outputs = dj::audio::audioDeviceSource()->outputs();
    QString candidate;
    for (const QString& port : ports) {
        // An empty name is contained in every device name: it names no card.
        if (port.isEmpty())
            continue;
        for (const auto& output : outputs) {
            if (output.name.contains(port, Qt::CaseInsensitive)) {
                candidate = output.name;
                break;
            }
        }
        if (!candidate.isEmpty())
            break;
    }
    if (candidate.isEmpty())
        return -1;
    // The match was made in the device source's list, whose positions need not be those of the
    // page's list. The name is therefore looked up again, this time by exact equality, to get an
    // index setCurrentOutputDevice() can use.
    const auto devices = audio->getOutputDevices();
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i]->name() == candidate)
            return i;
    return -1;
}

// Finds out whether the built-in audio device is really the controller, by looking for a
// controller port name in its display name. If so, the user has to pick the computer's card on
// stage 7. The flag is only ever raised here, never lowered, and once it is set the check is
// skipped.
void EasyStart::updateMasterOutStage()
{
    auto* audio = page();
    if (m_builtInIsController || !audio)
        return;
    const auto builtIn = audio->getBuiltInAudioDevice(true);
    if (!builtIn)
        return;
    for (const QString& port : dj::audio::controllerPortNames()) {
        if (builtIn->displayName().contains(port)) {
            m_builtInIsController = true;
            return;
        }
    }
}

// Chooses the opening page and stores it in s: 16 for the language, 1 when a controller has a
// sound card, else 7 or 8. In the last case the output device is switched at once, because stage
// 1, where the user would have chosen, is skipped.
void EasyStart::initFirstStage(stage& s, bool language)
{
    const int old = s.value;
    if (language) {
        s.value = 16;
    } else if (controllerNumberOfChannels() != 0) {
        s.value = 1;
    } else {
        s.value = m_builtInIsController ? 7 : 8;
        if (auto* audio = page())
            m_outputSwitched = audio->setCurrentOutputDevice(getControllerOutput(), true);
    }
    // For _nextStage only the value is wanted: the page on screen belongs to m_stage and must not
    // change.
    if (&s != &m_stage)
        return;
    // Stage 0 keeps the left option in one column. The later pages have two options of equal
    // weight, so the left one is widened to two columns like the right; adding a widget to the
    // grid again moves it. updateStage() narrows it when stage 0 returns.
    if (old == 0) {
        m_grid->addWidget(m_leftPicture, 2, 0, 1, 2, Qt::AlignCenter);
        m_grid->addWidget(m_leftLabel, 3, 0, 1, 2, Qt::AlignCenter);
    }
    updateStage();
}

// Draws the page for m_stage, so callers set the stage first. Branches with options give the
// labels fresh link() texts, which also drops any selection. Some branches touch only what the
// pages leading to them may have left visible, so a new way into a stage needs a check of what
// that branch hides.
void EasyStart::updateStage()
{
    const int s = m_stage.value;
    auto setNext = [this](const QString& text) {
        m_next->setText(text);
        m_next->update();
    };
    auto centreCells = [this] {
        for (QWidget* w : {static_cast<QWidget*>(m_leftPicture), static_cast<QWidget*>(m_rightPicture),
                 static_cast<QWidget*>(m_leftLabel), static_cast<QWidget*>(m_rightLabel)})
            m_grid->setAlignment(w, Qt::AlignCenter);
        m_leftLabel->setStyleSheet(QString());
        m_rightLabel->setStyleSheet(QString());
    };
    if (s == 0) {
        m_languageBox->hide();
        m_back->hide();
        setNext(tr("Next"));
        m_next->hide();
        m_title->setText(tr("Please plug your controller or continue in offline mode:").toUpper());
        loadPicture(m_leftPicture, ":/help/res/help/btn_controller.svg");
        m_offlinePicture->show();
        m_rightPicture->hide();
        m_leftLabel->setText(link(tr("CONTROLLER")));
        m_rightLabel->setText(link(tr("OFFLINE MODE")));
        m_title->show();
        centreCells();
        m_leftPicture->show();
        m_leftLabel->show();
        m_rightLabel->show();
        m_message->hide();
        m_grid->addWidget(m_leftPicture, 2, 0, 1, 1, Qt::AlignCenter);
        m_grid->addWidget(m_leftLabel, 3, 0, 1, 1, Qt::AlignCenter);
    } else if (s == 1) {
        m_languageBox->hide();
        // The device box is still visible only when the user has come back from stage 7. Its
        // delegates are dropped and the output is set again with the flag used for the
        // controller's own output.
        if (m_builtInIsController && m_masterBox->isVisible()) {
            m_masterBox->hide();
            m_masterBox->deleteDelegates(true);
            if (auto* audio = page())
                m_outputSwitched = audio->setCurrentOutputDevice(getControllerOutput(), false);
        }
        m_title->setText(tr("DO YOU WANT TO USE CONTROLLER OUTPUT OR COMPUTER SOUND CARD?"));
        loadPicture(m_leftPicture, ":/help/res/help/btn_output.svg");
        loadPicture(m_rightPicture, ":/help/res/help/btn_headphones.svg");
        m_offlinePicture->hide();
        m_leftPicture->show();
        m_rightPicture->show();
        m_stagePicture->hide();
        m_leftLabel->setText(link(tr("CONTROLLER OUTPUT")));
        m_rightLabel->setText(link(tr("COMPUTER SOUND CARD")));
        m_leftLabel->show();
        m_rightLabel->show();
        m_title->show();
        centreCells();
        m_message->hide();
        setNext(tr("Next"));
        m_next->hide();
        m_back->hide();
    } else if (s == 2 || s == 3 || s == 8 || s == 9) {
        m_languageBox->hide();
        if (m_builtInIsController && m_masterBox->isVisible())
            m_masterBox->hide();
        m_title->show();
        m_message->hide();
        setNext(tr("Next"));
        // Without controller channels stage 1 is not offered, so there is no earlier choice to
        // return to and Back is hidden on stage 8.
        m_back->setVisible(s != 8 || controllerNumberOfChannels() != 0);
        m_offlinePicture->hide();
        m_title->setText(s == 2 || s == 8 ? tr("PLEASE PLUG SPEAKERS:") : tr("ADJUST MASTER VOLUME"));
        m_leftPicture->hide();
        m_rightPicture->hide();
        m_test->hide();
        m_next->show();
        const char* picture = s == 2 ? ":/help/res/help/plug_speakers.svg"
            : s == 3                 ? ":/help/res/help/vol_controller.svg"
            : s == 8                 ? ":/help/res/help/plug_headphones.svg"
                                     : ":/help/res/help/vol_headphones.svg";
        m_stagePicture->load(picture, false);
        m_leftLabel->hide();
        m_rightLabel->hide();
        centreCells();
    } else if (s == 5 || s == 6 || s == 11) {
        m_message->hide();
        m_title->setText(s == 6 ? tr("TEST HEADPHONES VOLUME") : tr("TEST MASTER VOLUME"));
        // Only stage 5 tests speakers; stages 6 and 11 share the headphone pictures.
        loadPicture(m_leftPicture,
            s == kLeftRightStage5 ? ":/help/res/help/test_speaker_left.svg" : ":/help/res/help/test_headphones_left.svg");
        loadPicture(m_rightPicture,
            s == kLeftRightStage5 ? ":/help/res/help/test_speaker_right.svg"
                                  : ":/help/res/help/test_headphones_right.svg");
        m_leftPicture->show();
        m_rightPicture->show();
        m_stagePicture->hide();
        m_leftLabel->setText(link(tr("LEFT")));
        m_rightLabel->setText(link(tr("RIGHT")));
        m_leftLabel->show();
        m_rightLabel->show();
        m_test->show();
        m_next->hide();
        // The two options are drawn towards the middle, left one to the right and right one to the
        // left, so that they look like a pair. centreCells() undoes this and the padding on the
        // other pages.
        m_grid->setAlignment(m_leftPicture, Qt::AlignRight);
        m_grid->setAlignment(m_leftLabel, Qt::AlignRight);
        m_grid->setAlignment(m_rightPicture, Qt::AlignLeft);
        m_grid->setAlignment(m_rightLabel, Qt::AlignLeft);
        const int pad = s == 5 ? 40 : 20;
        m_leftLabel->setStyleSheet(QString("QLabel {padding-right: %1px;}").arg(pad));
        m_rightLabel->setStyleSheet(QString("QLabel {padding-left: %1px;}").arg(pad));
    } else if (s == 12) {
        m_test->hide();
        m_title->hide();
        m_leftPicture->hide();
        m_rightPicture->hide();
        m_leftLabel->hide();
        m_rightLabel->hide();
        setNext(tr("Finish"));
        m_message->setText(tr("QUVARA IS NOW READY TO USE!"));
        m_message->show();
    } else if (s == 13 || s > 16) {
        // Changes just the message and the two buttons. It relies on stage 12, from which it is
        // reached, having hidden the title, pictures and labels. Back then reads "Mix" and Next
        // "Learn", and both handlers treat stage 13 accordingly.
        m_message->setText(tr("DO YOU WANT TO START USING QUVARA OR START LEARNING?"));
        m_back->hideArrow();
        m_next->hideArrow();
        m_back->setText(tr("Mix"));
        m_back->update();
        setNext(tr("Learn"));
    } else if (s == 7 || s == 16) {
        if (s == 7) {
            m_languageBox->hide();
            m_masterBox->populateBox(-1);
            const QFontMetrics metrics(m_masterBox->font());
            // The box is as wide as its longest text plus 100 pixels, but at most half the dialog.
            // With a width of 1060, a text of 300 gives 400, while one of 600 is held at 530. An
            // empty box gets a width of 1.
            int widest = 0;
            for (int row = 0; row < m_masterBox->count(); ++row)
                widest = std::max(widest, std::min(metrics.horizontalAdvance(m_masterBox->itemText(row)) + 100,
                                              width() / 2));
            m_masterBox->setFixedWidth(std::max(widest, 1));
            m_masterBox->show();
        } else {
            QString code = dj::settings_manager::instance()->get_property(dj::SETTINGS_GENERAL, "lang-file-sufix");
            if (code.isEmpty())
                code = QLocale().name(); // the system's unless the program set another
            // Refilled at each drawing, in the order of the table, so a row number is also an
            // index into dj::interfaceLanguages; nextActivated() depends on that when it stores
            // the chosen code.
            m_languageBox->clear();
            for (const dj::InterfaceLanguage& language : dj::interfaceLanguages)
                m_languageBox->addItem(QString::fromUtf8(language.name));
            // A system that names no language of the table runs the interface untranslated,
            // in English: the box shows the language in force rather than nothing.
            m_languageIndex = dj::interfaceLanguageRow(code);
            m_languageBox->setCurrentIndex(m_languageIndex);
            m_languageBox->show();
        }
        m_title->show();
        m_message->hide();
        setNext(tr("Next"));
        m_back->setVisible(controllerNumberOfChannels() != 0 && s != 16);
        m_offlinePicture->hide();
        m_title->setText(s == 7 ? tr("PLEASE CHOOSE YOUR MASTER DEVICE FROM THE FOLLOWING OPTIONS:")
                                : tr("PLEASE CHOOSE YOUR LANGUAGE FROM THE FOLLOWING OPTIONS:"));
        m_leftPicture->hide();
        m_rightPicture->hide();
        m_test->hide();
        m_next->show();
        m_stagePicture->hide();
        m_leftLabel->hide();
        m_rightLabel->hide();
    }
    m_panel->update();
}

bool EasyStart::isTestStage() const
{
    return m_stage.value == 5 || m_stage.value == 6 || m_stage.value == 11;
}

// Hides first and redraws afterwards, so the user does not see the page change. hideEvent() runs
// within hide() and still sees the stage that was on screen.
void EasyStart::close()
{
    hide();
    updateStage();
}

// Moves forward from the current page. Cases that break get their redraw at the end; those that
// enter a test return early, since testEntry() redraws after waiting for the engine, and those
// that close redraw inside close().
void EasyStart::nextActivated()
{
    auto* audio = page();
    switch (m_stage.value) {
    case 0:
        if (isSelected(m_rightLabel)) {
            close();
            return;
        }
        if (m_next->isVisible())
            m_stage.value = 1;
        break;
    case 1:
        if (isSelected(m_leftLabel)) {
            m_outputSwitched = audio && audio->setCurrentOutputDevice(getControllerOutput(), false);
            m_stage.value = 2;
        } else if (m_builtInIsController) {
            m_stage.value = 7;
        } else {
            m_outputSwitched = audio && audio->setCurrentOutputDevice(getControllerOutput(), true);
            m_stage.value = 8;
        }
        break;
    case 2:
        // Stage 3 asks for the master volume to be adjusted on the controller, so it is skipped
        // when no controller reports a hardware volume.
        if (controllerHasHardwareVolume()) {
            m_stage.value = 3;
            break;
        }
        m_stage.value = 5;
        testEntry();
        return;
    case 3:
        m_stage.value = 5;
        testEntry();
        return;
    case 5:
        stopTests();
        // Headphones need channels beyond the master pair: a controller with 4 channels goes on to
        // the headphone test, one with 2 is finished.
        if (controllerNumberOfChannels() > 2) {
            m_stage.value = 6;
            testEntry();
            return;
        }
        m_stage.value = 12;
        break;
    case 6:
    case 11:
        stopTests();
        m_stage.value = 12;
        break;
    case 7:
        if (audio) {
            audio->setBuiltInAudioDevice(m_masterBox->currentText());
            m_masterBox->deleteDelegates(true);
            m_outputSwitched = audio->setCurrentOutputDevice(getControllerOutput(), true);
        }
        m_stage.value = 8;
        break;
    case 8:
        m_stage.value = 9;
        break;
    case 9:
        m_stage.value = 11;
        testEntry();
        return;
    case 12:
        // The offer to start learning is made on the first run only; on later runs Next closes the
        // dialog.
        if (dj::settings_manager::instance()->get_property(dj::SETTINGS_ABOUT, "run-count") == QLatin1String("1")) {
            m_stage.value = 13;
            break;
        }
        close();
        return;
    case 13:
        close();
        emit showLearning();
        return;
    case 16: {
        const int row = m_languageBox->currentIndex();
        // Nothing selected, or the language already in force: there is nothing to store, so the
        // wizard either goes on at _nextStage or closes at stage 0.
        if (row == -1 || row == m_languageIndex) {
            if (m_continue) {
                m_stage = _nextStage;
                break;
            }
            m_stage.value = 0;
            close();
            return;
        }
        dj::settings_manager::instance()->set_property(
            dj::SETTINGS_GENERAL, "lang-file-sufix", QString::fromLatin1(dj::interfaceLanguages[size_t(row)].code));
        close();
        return;
    }
    default:
        break;
    }
    updateStage();
}

// Goes one page back. On a test page it takes two steps once the two-sided test has run: the Test
// button is hidden by then, so the first Back prepares the same test again and shows the button,
// and the next one leaves the page.
void EasyStart::backActivated()
{
    const auto retest = [this] {
        stopTests();
        initStream();
        updateStage();
    };
    switch (m_stage.value) {
    case 13:
        close();
        return;
    case 8:
        m_stage.value = m_builtInIsController ? 7 : 1;
        break;
    case 2:
    case 7:
        m_stage.value = 1;
        break;
    case 3:
        m_stage.value = 2;
        break;
    case 9:
        m_stage.value = 8;
        break;
    case 5:
        if (!m_test->isVisible()) {
            retest();
            return;
        }
        stopTests();
        m_stage.value = controllerHasHardwareVolume() ? 3 : 2;
        break;
    case 6:
        if (m_test->isVisible()) {
            stopTests();
            m_stage.value = 5;
            // initStream() reads m_stage to route the sound, so it runs after the stage is set.
            // Without it the speaker test would keep the cue routing of the headphone test.
            initStream();
            break;
        }
        retest();
        return;
    case 11:
        if (m_test->isVisible()) {
            stopTests();
            m_stage.value = 9;
            break;
        }
        retest();
        return;
    default:
        // Reached from stage 12 and from stage 1. On stage 1 with a controller the stage stays the
        // same, and the redraw merely clears the selection.
        m_stage.value = controllerNumberOfChannels() != 0 ? 1 : (m_builtInIsController ? 7 : 8);
        break;
    }
    updateStage();
}

void EasyStart::stopTests()
{
    m_sideTimer.stop();
    m_sequenceTimer.stop();
    m_leftStream->stop();
    m_rightStream->stop();
}

// Used for clicks on an option. On ordinary pages Next appears at once; on a test page it stays
// hidden until endSideTest() shows it when the sound's time is over.
void EasyStart::selectOption(SvgButton* picture, SvgButton* other, QLabel* label, QLabel* otherLabel)
{
    updateSelection(picture, other, label, otherLabel);
    m_back->show();
    if (!isTestStage())
        m_next->show();
}

// The first click selects the option and a second click on it acts like Next. On a test page the
// second click only stops the sound, which stopTests() has already done. The same stop also ends a
// running two-sided test, so that the clicked side plays alone.
void EasyStart::leftActivated()
{
    stopTests();
    if (!isSelected(m_leftLabel)) {
        if (m_stage.value != 0)
            selectOption(m_leftPicture, m_rightPicture, m_leftLabel, m_rightLabel);
        return;
    }
    if (isTestStage())
        return;
    if (m_stage.value == 0) {
        m_stage.value = 1;
    } else if (m_stage.value == 1 && m_next->isVisible()) {
        if (auto* audio = page())
            m_outputSwitched = audio->setCurrentOutputDevice(getControllerOutput(), false);
        m_stage.value = 2;
    }
    if (m_next->isVisible())
        updateStage();
}

void EasyStart::rightActivated()
{
    stopTests();
    if (!isSelected(m_rightLabel)) {
        // Offline mode needs no confirmation: on stage 0 the first click already closes the
        // wizard.
        if (m_stage.value == 0)
            close(); // offline mode
        else
            selectOption(m_rightPicture, m_leftPicture, m_rightLabel, m_leftLabel);
        return;
    }
    if (isTestStage())
        return;
    if (m_builtInIsController) {
        m_stage.value = 7;
    } else {
        if (auto* audio = page())
            m_outputSwitched = audio->setCurrentOutputDevice(getControllerOutput(), true);
        m_stage.value = 8;
    }
    if (m_next->isVisible())
        updateStage();
}

// Moves the highlight from one option to the other and hides both navigation buttons; each caller
// shows the ones it wants afterwards. On a test page it also plays the chosen side, unless a
// two-sided test is running, which plays its sounds itself.
void EasyStart::updateSelection(SvgButton* selected, SvgButton* other, QLabel* selectedLabel, QLabel* otherLabel)
{
    m_back->hide();
    m_next->hide();
    selected->setState();
    other->resetState();
    QString text = selectedLabel->text();
    selectedLabel->setText(text.replace("#E6E6E6", highlight()));
    deselect(otherLabel);
    if (isTestStage() && !m_sequenceTimer.isActive()) {
        stopTests();
        m_sideTimer.start(kTestMs);
        (selectedLabel == m_leftLabel ? m_leftStream : m_rightStream)->play(false, false, false);
    }
}

void EasyStart::endSideTest()
{
    clearOptions();
    m_next->show();
}

void EasyStart::clearOptions()
{
    stopTests();
    m_leftPicture->resetState();
    m_rightPicture->resetState();
    deselect(m_leftLabel);
    deselect(m_rightLabel);
}

// Plays right, then left, each for kTestMs, with sequenceStep() called at the end of each half.
void EasyStart::startTestSequence()
{
    // Started before updateSelection(), which takes the active timer as the sign of a two-sided
    // test. In the other order it would start the single-side timer too, and endSideTest() would
    // cut into the sequence.
    m_sequenceTimer.start(kTestMs);
    m_test->hide();
    updateSelection(m_rightPicture, m_leftPicture, m_rightLabel, m_leftLabel);
    m_back->show();
    m_next->hide();
    m_rightStream->stop();
    m_rightStream->play(false, false, false);
}

// The highlighted label tells which half has ended. After the right one the left one starts; after
// the left one the selection is cleared and Next appears.
void EasyStart::sequenceStep()
{
    if (isSelected(m_rightLabel)) {
        // The single-shot timer is no longer active when this slot runs, so it has to be started
        // again before updateSelection() looks at it.
        m_sequenceTimer.start(kTestMs);
        updateSelection(m_leftPicture, m_rightPicture, m_leftLabel, m_rightLabel);
        m_back->show();
        m_next->hide();
        m_rightStream->stop();
        m_leftStream->stop();
        m_leftStream->play(false, false, false);
        return;
    }
    clearOptions();
    m_back->show();
    m_next->show();
}

// Opens a test page whose stage is already set. It waits only if the last device change was
// accepted and is still being applied, at most kEngineWaitMs.
void EasyStart::testEntry()
{
    auto* audio = page();
    bool answered = true;
    if (m_outputSwitched && audio && audio->isApplying()) {
        // Wait for the engine to re-open its outputs without blocking the window, and
        // never for ever.
        auto* engine = dj::audio::BassControl::instanceIfCreated();
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (engine)
            connect(engine, &dj::audio::BassControl::outputsSettingsApplied, &loop, &QEventLoop::quit);
        timeout.start(kEngineWaitMs);
        // Asked again now that the signal is connected: if the change has finished meanwhile, no
        // signal would come and the loop would sit out the whole timeout.
        if (audio->isApplying())
            loop.exec();
        answered = !audio->isApplying();
    }
    // Drawn before the outcome is shown, because the redraw sets the normal title and shows the
    // Test button, which a failure then replaces and hides.
    updateStage();
    if (!answered || !initStream()) {
        m_title->setText(tr("The sound card does not answer"));
        m_test->hide();
    }
}

// Does nothing when the streams are not joined, so repeated announcements do no harm. The streams
// are unplugged before the list they were given is emptied.
void EasyStart::leaveOutputs()
{
    if (!m_outputsJoined)
        return;
    m_rightStream->unplugFromMixer();
    m_leftStream->unplugFromMixer();
    m_outputs.clear();
    m_outputsJoined = false;
}

// Rejoins only while a test page is on screen; elsewhere the next testEntry() does it. It can run
// for the same signal that ends the wait in testEntry(), which is harmless since initStream()
// unplugs before it plugs.
void EasyStart::joinOutputs()
{
    if (isVisible() && isTestStage() && !m_outputsJoined)
        initStream();
}

// Connects both test streams to the engine's present outputs and routes them for the current
// stage. Returns false when there is no initialised engine or it has no output mixers. It can be
// called again at any time: the sounds are opened just once, while the outputs and the routing are
// set anew.
bool EasyStart::initStream()
{
    auto* engine = dj::audio::BassControl::instanceIfCreated();
    if (!engine || !engine->isAudioEngineInitialized())
        return false;
    if (!m_soundsOpened) {
        m_soundsOpened = true;
        m_leftStream->OpenStream(":/help/res/help/left.wav", {}, false, 1, true);
        m_rightStream->OpenStream(":/help/res/help/right.wav", {}, false, 1, true);
    }
    // Leave the old mixers before m_outputs is overwritten, as the streams work with this very
    // list.
    m_rightStream->unplugFromMixer();
    m_leftStream->unplugFromMixer();
    m_outputs = engine->outputMixers();
    m_outputsJoined = !m_outputs.isEmpty();
    if (!m_outputsJoined)
        return false;
    for (auto* stream : {m_rightStream, m_leftStream}) {
        stream->setOutputMixers(&m_outputs);
        stream->init(44100);
    }
    m_rightStream->plugToMixer();
    m_leftStream->plugToMixer();
    for (auto* stream : {m_rightStream, m_leftStream}) {
        stream->setHeadphoneTargets(float(engine->headphoneMix()), float(engine->headphoneLevel()));
        // The headphone stage silences the master outputs at the stream's own mixer, which
        // the headphones' post-fader share also reads: the test is cued, as a deck is, so
        // that the headphones hear it.
        stream->m_prelisten = m_stage.value == 6;
        stream->SetVolumeSplitters(0, m_stage.value != 6, false);
    }
    return true;
}

// Centres the dialog on its parent. For a parent centre of (960, 540) the fixed size of 1060 by
// 455 gives a top left corner of (431, 313).
void EasyStart::followParent()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const QPoint centre = parent->mapToGlobal(QPoint((parent->width() - 1) / 2, (parent->height() - 1) / 2));
    // The constructor already stores the parent's centre, so an equal centre does not prove that
    // the dialog has been placed. A position still at the origin is taken as not placed yet.
    if (centre == m_parentCentre && isVisible() && pos() != QPoint())
        return;
    m_parentCentre = centre;
    const int w = width() - 1;
    const int h = height() - 1;
    setGeometry(centre.x() - w / 2, centre.y() - h / 2, width(), height());
}

bool EasyStart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        followParent();
    // The parent's events are only observed: passing them to the base class lets the parent handle
    // them as usual.
    return QDialog::eventFilter(watched, event);
}

void EasyStart::showEvent(QShowEvent* event)
{
    followParent();
    updateMasterOutStage();
    QDialog::showEvent(event);
}

// Also covers a dialog hidden in the middle of things. On stage 7 the box's delegates are dropped
// and the output is switched as Next would do, but the device shown in the box is not stored.
// Stopping the tests keeps sounds and timers from running on behind a hidden window.
void EasyStart::hideEvent(QHideEvent* event)
{
    if (m_stage.value == 7) {
        m_masterBox->deleteDelegates(true);
        if (auto* audio = page())
            m_outputSwitched = audio->setCurrentOutputDevice(getControllerOutput(), true);
    }
    stopTests();
    QDialog::hideEvent(event);
}

void EasyStart::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
}
