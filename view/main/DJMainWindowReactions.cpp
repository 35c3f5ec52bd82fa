// The main window's reactions to the engine, the theme flip, the modal cover, the title
// and status bar controls, notifications, display scaling, the start screen and store mode.
#include "browser/browser_view.h"
#include "core/ConstantsTables.h"
#include "core/display_scale.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "view/main/DJMainWindow.h"
#include "view/main/LayoutTable.h"
#include "view/main/MainHelpOverlay.h"
#include "view/main/MainWindowServices.h"
#include "view/widgets/Help.h"
#include "view/main/WaveformViews.h"
#include "view/main/deck/DJDeck.h"
#include "view/main/effects/EffectsWidget.h"
#include "view/skin/HelpOverlay.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/VariantValue.h"
#include "view/skin/button_view.h"
#include "view/skin/textzone_view.h"
#include "view/widgets/SuperBox.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/invertWidget.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSvgRenderer>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

namespace dj::view {

namespace {

// The time is in milliseconds: 180000 is three minutes. The countdown after the start prompt and
// its restart on activity both use it, so the two waits stay equal.
constexpr int kStoreIdleMs = 180000;

QString lightSheet(const QString& sheet)
{
    return global_settings.convertStyleSheetIfLightTheme(sheet);
}

// Decks count from 1 here, so deck 1 is m_decks[0] and deck 4 is m_decks[3]. Deck 0 and other
// numbers fail the test and leave the caller without a panel.
bool isDeck(int deck)
{
    return deck >= 1 && deck <= 4;
}

} // namespace

// Cases that read a value test the result of variantValue and do nothing when it is empty; cases
// that need a panel do nothing for a deck outside 1-4. No case returns early, so the base class
// hears of every property once the window has reacted.
void DJMainWindow::received_audio_property_changed(AUDIOEnum property, int deck, QVariant value)
{
    DJDeck* panel = isDeck(deck) ? m_decks[size_t(deck - 1)] : nullptr;
    switch (property) {
    case AUDIO_PROPERTY_1:
        if (panel)
            if (auto length = variantValue<AUDIOLength>(value))
                panel->setDragZoneTrackID(length->path);
        break;
    case AUDIO_PROPERTY_56:
        if (auto on = variantValue<bool>(value))
            m_smartMix->setChecked(*on, false);
        break;
    case AUDIO_PROPERTY_82:
        // This report counts as activity just like a mouse press: it restarts the idle countdown
        // or closes the start prompt.
        if (m_storeMode)
            storeModeActivity();
        break;
    case AUDIO_PROPERTY_92:
        // A toggle between the browser row and the row used before it. From row 2 the first report
        // remembers 2 and selects row 5; the next one finds row 5 with a remembered row and goes
        // back to 2.
        if (m_layoutCombo->currentIndex() != kBrowserRow || m_rememberedLayout < 0) {
            m_rememberedLayout = m_layoutCombo->currentIndex();
            m_layoutCombo->setCurrentIndex(kBrowserRow);
        } else {
            // The remembered row is copied and cleared before the selector moves, so whatever
            // reacts to the index change already finds the toggle reset to -1.
            const int back = m_rememberedLayout;
            m_rememberedLayout = -1;
            m_layoutCombo->setCurrentIndex(back);
        }
        break;
    case AUDIO_DECK_MODE:
        // The four modes are the pages of DJDeck's mode stack, 0 to 3, so other numbers are
        // dropped before they reach the panel.
        if (auto mode = variantValue<int>(value); panel && mode && *mode >= 0 && *mode <= 3)
            deckModeChanged(deck, *mode);
        break;
    case AUDIO_TRACK_AREA_TAB:
        // Tabs 0 to 4 are the five pad pages. The beat-grid editor lies behind them in the same
        // stack and is reached only through showBPMGridEdit.
        if (auto tab = variantValue<int>(value); panel && tab && *tab >= 0 && *tab <= 4)
            panel->selectDeckTab(*tab);
        break;
    case AUDIO_PROPERTY_138:
        if (auto on = variantValue<bool>(value)) {
            m_effectsShown = *on;
            setFXVisible(*on);
        }
        break;
    case AUDIO_PROPERTY_139:
        if (auto on = variantValue<bool>(value)) {
            m_mixerShown = *on;
            setMixerVisible(*on);
        }
        break;
    case AUDIO_PROPERTY_140:
        if (auto on = variantValue<bool>(value)) {
            m_recordingShown = *on;
            setRecordingVisible(*on);
        }
        break;
    case AUDIO_PROPERTY_141:
        if (auto row = variantValue<int>(value); row && *row >= 0 && *row < kLayoutRows)
            followReportedLayout(*row);
        break;
    case AUDIO_BPM_GRID_EDIT_PANEL:
        // The test on the value asks whether a bool arrived, not whether it is true: a false must
        // get through, since it closes the editor.
        if (auto on = variantValue<bool>(value); panel && on)
            panel->showBPMGridEdit(*on);
        break;
    case AUDIO_AUTO_LOOP:
        if (auto on = variantValue<bool>(value); panel && on)
            panel->showAutoLoopSelection(*on);
        break;
    case AUDIO_SAMPLER_PAGE:
        if (auto page = variantValue<SamplerPageInfo>(value); panel && page)
            panel->setSamplerPageNumber(page->current, page->pages);
        break;
    case AUDIO_STEMS_STATES:
        // The value is not read. The report only asks for a refresh from the stored stems flag and
        // the deck's current dual-use state.
        if (panel)
            updateWaveformStems(waveformView(deck), m_stemsShown, isDeckInUseDual(deck));
        break;
    case AUDIO_STEM_POSITION:
        if (auto position = variantValue<qlonglong>(value)) {
            auto* store = settings_manager::instance();
            // A missing or non-numeric setting reads as 0, so the warning appears the first time.
            // The flag is stored before the box opens: the box runs its own event loop, and a
            // second report arriving meanwhile must not open another one.
            if (store->get_property(SettingsCategory_enum(11), QStringLiteral("stem-warning-shown")).toInt() == 0) {
                store->set_property(SettingsCategory_enum(11), QStringLiteral("stem-warning-shown"), QStringLiteral("1"));
                // A child of the window: shown over it, never as a window of its own.
                QMessageBox box(this);
                box.setStyleSheet(lightSheet(commonDialogStyleSheet()));
                box.setTextFormat(Qt::RichText);
                box.setText(tr("Quvara STEMs requires a powerful modern CPU/GPU combination and more RAM Memory to "
                               "work flawlessly and may have a huge impact on your computer performances.<br/>In "
                               "Quvara General settings, you can<br/>* Disable STEMs.<br/>* Analyze on load to "
                               "analyze before starting playback.<br/>* Tune the STEMS performances.<br/>*")
                    + QStringLiteral(" <a href=\"%1\">%2</a><br/>")
                          .arg(MainWindowServices::instance().webBase + QStringLiteral("/kb/quvara-stems/"),
                              tr("Learn more")));
                SkinPrompt::instance().execMessageBox(box);
            }
            // Only -1 means that no stems are shown; position 0 counts as shown. The flag belongs
            // to the window, not to a deck, and AUDIO_STEMS_STATES and AUDIO_PROPERTY_175 reuse
            // it.
            m_stemsShown = *position != -1;
            if (panel)
                updateWaveformStems(waveformView(deck), m_stemsShown, isDeckInUseDual(deck));
        }
        break;
    case AUDIO_PROPERTY_175:
        if (auto dual = variantValue<InUseDualData>(value); panel && dual) {
            // The panel switches only when it is not in this mode yet, so repeated reports don't
            // lay out the waveforms again. The end of dual use leaves the panel mode alone here
            // and only refreshes the stems. isHidden is asked rather than isVisible, because a
            // panel inside a window not yet shown is not visible though nobody hid it.
            if (dual->inUse && panel->deckMode() != PANEL_DECK_IN_USE) {
                panel->setDeckMode(PANEL_DECK_IN_USE);
                showDeckWaveform(deck, !panel->isHidden());
                updateWavefromSize();
            }
            updateWaveformStems(waveformView(deck), m_stemsShown, dual->inUse);
        }
        break;
    default:
        break;
    }
    GUIView::received_audio_property_changed(property, deck, value);
}

// Theme.

void DJMainWindow::updateMode()
{
    invertWidget(this);
    // The accent is converted from its present value and stored back, so each call builds on the
    // result of the last one. Call this once per theme change, not as a general refresh.
    QColor accent(m_accent);
    global_settings.convertColorToLightTheme(accent);
    m_accent = accent.name();
    // The overlay may be of the plain class, and its help object may already be destroyed, so both
    // are tested.
    if (auto* overlay = qobject_cast<MainHelpOverlay*>(helpOverlay()); overlay && overlay->help()) {
        overlay->help()->setColor(m_accent);
        overlay->help()->updateMode();
    }
    // The paint hooks hold their colour by value. A new accent reaches the title toggles only by
    // installing the hooks again.
    for (int i = 0; i < 4; ++i)
        setTextPaintSelected(m_titleToggles[size_t(i)], m_accent);
    for (DJDeck* panel : m_decks)
        panel->updateMode();
    for (QWidget* view : m_waveforms)
        updateWaveformMode(view);
    m_layoutCombo->updateMode();
    for (EffectsWidget* unit : m_effects)
        unit->updateMode();
    updatePalette();
    // The signal goes out last, when the window, decks, waveforms and effects already carry the
    // new theme.
    emit updateTheme();
}

void DJMainWindow::updateBrowserMode()
{
    emit updateBrowserTheme();
}

void DJMainWindow::updatePalette()
{
    QPalette palette = this->palette();
    // The ground starts from black on every call, not from the current palette, so calling this
    // twice in one theme gives the same colour.
    QColor window(Qt::black);
    if (global_settings.isLightTheme())
        global_settings.convertColorToLightTheme(window);
    palette.setBrush(QPalette::All, QPalette::Window, window);
    setPalette(palette);
}

void DJMainWindow::setTitleButtonsColors(button_view* button)
{
    struct Hook
    {
        int state;
        const char* colour;
    };
    static constexpr Hook kHooks[] = {{0, "#b3b3b3"}, {1, "#ffffff"}, {2, "#808080"}};
    // These hooks ask for the theme while painting, so a theme change needs no new hooks for
    // states 0, 1 and 2. The colour set for the selected states below is fixed when this method
    // runs. The captured pointer refers to a string literal and therefore outlives the button.
    for (const Hook& hook : kHooks) {
        button->setPaintHook(hook.state, [colour = hook.colour](button_view* b, QPainter*) {
            QColor c(QString::fromLatin1(colour));
            if (global_settings.isLightTheme())
                global_settings.convertColorToLightTheme(c);
            if (b->label())
                b->label()->setOverrideColor(c);
        });
    }
    setTextPaintSelected(button, global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff"));
}

void DJMainWindow::setTextPaintSelected(button_view* button, const QString& colour)
{
    // States 4, 5 and 6 share one colour. A button may have no label, hence the test at paint
    // time.
    for (int state : {4, 5, 6}) {
        button->setPaintHook(state, [colour](button_view* b, QPainter*) {
            if (b->label())
                b->label()->setOverrideColor(QColor(colour));
        });
    }
}

// Modal cover and store-mode activity.

bool DJMainWindow::event(QEvent* event)
{
    // Qt sends WindowBlocked when a modal dialog takes over the window. Any older cover is deleted
    // first so that at most one exists, and the new one is raised because it must lie over the
    // window's other children.
    if (event->type() == QEvent::WindowBlocked) {
        delete m_cover;
        m_cover = new TransparentWindow(this);
        m_cover->setGeometry(0, 0, width(), height());
        m_cover->show();
        m_cover->raise();
    } else if (event->type() == QEvent::WindowUnblocked) {
        delete m_cover;
        // The keyboard comes back with the window: with no window manager to hand it on, it
        // would stay with the closed dialog and Ctrl+Q or the skin's keys would reach nothing.
        if (isVisible() && !QApplication::activeModalWidget())
            activateWindow();
    }
    // The size is compared on every event of the window, so an open cover follows a resize without
    // a resize handler of its own.
    if (m_cover && m_cover->size() != size())
        m_cover->setGeometry(0, 0, width(), height());
    return GUIView::event(event);
}

namespace {

// The text is built at each call, so it follows the language in force at that moment. It uses the
// window's translation context although this is a free function.
QString noMidiPortText()
{
    return DJMainWindow::tr("No MIDI port was found: connect a controller");
}

} // namespace

// Serves two sources: the MIDI button, and in store mode the whole application, because
// StartStoreMode installs this filter on qApp. It doesn't consume an event itself; the base class
// decides that.
bool DJMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_midiLight && m_midiLight) {
        // The MIDI button lights with controller traffic; a press opens the controllers'
        // settings, or says that there is no controller to open them for.
        const bool none = global_settings.controllers.get().isEmpty();
        // A filter runs before the widget handles the event, so the text is brought up to date
        // just before the tip is shown, even if controllers came or went since.
        if (event->type() == QEvent::ToolTip || event->type() == QEvent::Enter)
            m_midiLight->setToolTip(none ? noMidiPortText() : tr("Controller settings"));
        // The click counts on release and only inside the button, so dragging the pointer off it
        // before letting go cancels the press.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && m_midiLight->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            if (none) {
                received_error(DJERROR_NOTICE, 0, QVariant::fromValue(UIDJError(DJERROR_NOTICE, noMidiPortText(), 95, 0)));
            } else {
                receive_action(UIActionEnum::settings, 0, control_value());
                settings_manager::instance()->show_settings_panel(SETTINGS_MIDI);
            }
        }
    }
    if (m_storeMode) {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::KeyRelease)
            storeModeActivity();
    }
    return GUIView::eventFilter(watched, event);
}

// While the countdown runs, starting it again gives the full time: activity after 170 seconds
// moves the end to 350. While the prompt is open the countdown is stopped, and activity closes the
// prompt as if it had been answered.
void DJMainWindow::storeModeActivity()
{
    if (m_storeTimer.isActive())
        m_storeTimer.start(kStoreIdleMs);
    else if (m_storePrompt)
        m_storePrompt->done(QMessageBox::Ok);
}

void DJMainWindow::StartStoreMode()
{
    // A running countdown means the prompt has already been answered, so a second call must not
    // open it again.
    if (!m_storeMode || m_storeTimer.isActive())
        return;
    m_storePrompt = new QMessageBox(this);
    m_storePrompt->setWindowTitle(QStringLiteral("Quvara"));
    m_storePrompt->setText(tr("PRESS START TO JAM!!"));
    auto* start = m_storePrompt->addButton(tr("START"), QMessageBox::AcceptRole);
    QString sheet = lightSheet(pushButtonStyleSheet());
    global_settings.convertStyleSheetPalette(sheet);
    start->setStyleSheet(sheet);
    start->setFixedSize(100, 30);
    m_storePrompt->setStyleSheet(lightSheet(commonDialogStyleSheet()));
    // The filter goes in before exec so that activity during the prompt is seen. Installing it
    // again in a later round does not double it, since Qt moves a filter that is already there.
    qApp->installEventFilter(this);
    // Returns through the START button or through storeModeActivity. The result is not read:
    // however the prompt closes, the countdown begins.
    m_storePrompt->exec();
    delete m_storePrompt;
    // Started only after the prompt is gone. storeModeActivity takes a running timer to mean that
    // no prompt is waiting.
    m_storeTimer.start(kStoreIdleMs);
}

void DJMainWindow::storeModeEvent()
{
    if (m_storeMode)
        settings_manager::instance()->forceRestartApp();
}

// Title bar.

void DJMainWindow::toggleAvs(bool on)
{
    if (m_vjing->isChecked() != on)
        m_vjing->setChecked(on, false);
}

// The path is appended directly to the base address and so starts with a slash. For "/kb/" and
// "user-menu" the result is the base, then /kb/, then a query ending in utm_medium=user-menu. With
// an empty base nothing opens, and the log gets one line per run, not one per click.
void DJMainWindow::openWebPage(const QString& path, const QString& medium)
{
    const QString base = MainWindowServices::instance().webBase;
    if (base.isEmpty()) {
        static bool logged = false;
        if (!logged)
            qWarning("main window: no web address is set; the page %s is not opened", qPrintable(path));
        logged = true;
        return;
    }
    QUrl url(base + path);
    url.setQuery(QStringLiteral("utm_source=quvara&utm_medium=") + medium);
    QDesktopServices::openUrl(url);
}

void DJMainWindow::openProfileMenu()
{
    // The menu is built at the first opening and kept. The profile button is its parent and
    // deletes it.
    if (!m_profileMenu) {
        m_profileMenu = new QMenu(m_profileButton);
        m_profileMenu->setStyleSheet(lightSheet(QStringLiteral(
            "QMenu { border: 2px solid #2b2b2b; background: #191919; color: #ffffff; font-family: Roboto; "
            "font-size: 16px; icon-size: 21px; } QMenu::item { height: 33px; margin: 0px; } "
            "QMenu::item:selected { background: #2b2b2b; } QMenu::item:disabled { color: #a9a9a9; }")));
        struct Entry
        {
            const char* text;
            const char* icon;
            std::function<void()> run;
        };
        const QString root = QStringLiteral(":/ResSkin/res/res_skin/vectorial/title/");
        const Entry entries[] = {
            {"Settings", "profile_settings", [this] { receive_action(UIActionEnum::settings, 0, control_value()); }},
            {"Tutorials", "profile_academy", [this] { openWebPage(QStringLiteral("/tutorials/"), QStringLiteral("user-menu")); }},
            {"Integrated help", "profile_help", [this] { receive_action(UIActionEnum::about, 0, control_value()); }},
            {"Knowledge base", "profile_kb", [this] { openWebPage(QStringLiteral("/kb/"), QStringLiteral("user-menu")); }},
            {"Contact support", "profile_support",
                [this] { openWebPage(QStringLiteral("/en/contact-en/"), QStringLiteral("user-menu")); }},
        };
        for (const Entry& entry : entries) {
            QSvgRenderer renderer(root + QString::fromLatin1(entry.icon) + QStringLiteral(".svg"));
            const QImage icon = SvgButton::getImage(QString(), renderer.viewBoxF(), 2.75, renderer);
            auto* action = m_profileMenu->addAction(QIcon(QPixmap::fromImage(icon)), tr(entry.text));
            // The connection stores its own copy of the function, so the local table may disappear
            // at the end of this block.
            connect(action, &QAction::triggered, this, entry.run);
        }
        m_profileMenu->addSeparator();
        // The quit action is shared, not made here; adding it to the menu does not make the menu
        // its owner.
        m_profileMenu->addAction(m_quitAction);
    }
    m_profileMenu->exec(m_profileButton->mapToGlobal(QPoint(-100, 40)));
    // exec has returned, so the menu is closed and the button must come up again. The toggled
    // signal is emitted by hand after the state is set.
    if (m_profileButton->isChecked()) {
        m_profileButton->setChecked(false, false);
        emit m_profileButton->toggled(false);
        m_profileButton->update();
    }
}

// Status bar.

void DJMainWindow::smartMixButtonClicked(bool checked)
{
    // The click has already flipped the button, so it is flipped back here. The button shows what
    // the engine reports through AUDIO_PROPERTY_56, and the click only asks for a start or stop.
    m_smartMix->setChecked(!checked, false);
    if (checked)
        emit StartMixFromButton();
    else
        emit StopMixFromButton();
}

void DJMainWindow::StopAutoMix()
{
    if (m_smartMix->isChecked())
        emit StopMixFromButton();
}

void DJMainWindow::smartMixSettingsClicked()
{
    QMenu menu(this);
    menu.setStyleSheet(lightSheet(QStringLiteral(
        "QMenu {background:#191919;color:#ffffff;}QMenu::item{background:#191919;color:#ffffff;}"
        "QMenu::item:selected{background:#2b2b2b;}QMenu::item:disabled{background:#191919;color:#a9a9a9;}")));
    // The menu is made anew each time and both marks come from the same browser flag, so exactly
    // one entry is checked without an action group.
    auto* smart = menu.addAction(tr("Smart"));
    smart->setCheckable(true);
    smart->setChecked(m_browser->getUseSmartMix());
    connect(smart, &QAction::triggered, this, &DJMainWindow::useSmartMix);
    auto* automix = menu.addAction(tr("Automix"));
    automix->setCheckable(true);
    automix->setChecked(!m_browser->getUseSmartMix());
    connect(automix, &QAction::triggered, this, &DJMainWindow::useAutoMix);
    menu.exec(QCursor::pos());
}

void DJMainWindow::useSmartMix()
{
    m_browser->setUseSmartMix(true);
    m_smartMix->load(QStringLiteral(":/browser/smartmix.svg"), false, false, 1.0f, true, false, false);
}

void DJMainWindow::useAutoMix()
{
    m_browser->setUseSmartMix(false);
    m_smartMix->load(QStringLiteral(":/browser/automix.svg"), false, false, 1.0f, true, false, false);
}

void DJMainWindow::ShowStopAnalyze(bool show)
{
    m_stopAnalysis->setVisible(show);
}

void DJMainWindow::StopAnalyze()
{
    emit stopAnalysisRequested();
}

void DJMainWindow::libraryModeChanged(int deckIndex)
{
    // This index counts from 0, unlike the deck number in received_audio_property_changed: index 2
    // is deck 3.
    if (deckIndex >= 0 && deckIndex < 4)
        m_decks[size_t(deckIndex)]->updateBPM();
}

void DJMainWindow::setAnalysisRunning(bool running)
{
    m_analyzeButton->setChecked(running);
}

// Notifications.

void DJMainWindow::updateNotification(const QString& kind, const QString& text)
{
    if (kind == QLatin1String("academy"))
        setNotificationText(QStringLiteral("hEasyLearning"), text);
    else if (kind == QLatin1String("help"))
        setNotificationText(QStringLiteral("hHelpMode"), text);
}

void DJMainWindow::showLearning()
{
    m_browser->setShowLearning();
}

void DJMainWindow::showFX()
{
    emit send_audio_property_changed(AUDIO_PROPERTY_138, 0, true);
    if (m_layoutIndex != kPrepareRow)
        m_effectsPanel->show();
}

// Display scaling.

void DJMainWindow::displayScalingAlert()
{
    bool marked = false;
    // The alert is needed in two cases: the ratio is marked, or it is exactly 1 while another
    // previous ratio is stored, for example 1.5. A missing or unreadable previous ratio counts as
    // 0 and does not trigger the second case.
    const float ratio = getCustomRatio(&marked);
    auto* store = settings_manager::instance();
    bool numeric = false;
    const double previous = store->get_property(SettingsCategory_enum(11), QStringLiteral("previous_ratio")).toDouble(&numeric);
    const double previousRatio = numeric ? previous : 0.0;
    const bool reverted = ratio == 1.0f && previousRatio != 0.0 && previousRatio != 1.0;
    if (!marked && !reverted)
        return;
    // A relative comparison with 1. For 1.25 the left side is 25000 and the limit 1, so it
    // differs; 1.000005 gives about 0.5 and counts as 1.
    const bool one = std::abs(double(ratio) - 1.0) * 100000.0 <= std::min(std::abs(double(ratio)), 1.0);
    // previousRatio was read before this write, so a refusal below still restores the old number,
    // such as 1.5. At the next start the stored 1 no longer asks for the question.
    if (one)
        store->set_property(SettingsCategory_enum(11), QStringLiteral("previous_ratio"), QStringLiteral("1"));
    // A ratio other than 1, or a return to 1 from another ratio, can be refused and gets the
    // time-out. A marked ratio of 1 with nothing to return to is only announced, with a single Ok.
    const bool question = !one || reverted;
    QMessageBox box(this);
    box.setStyleSheet(lightSheet(commonDialogStyleSheet()));
    box.setText(question ? tr(" To keep the current scaling options press Ok button in 30 seconds.<br>")
                         : tr("The display scaling resolution chosen is unsupported!<br>The display scaling was set to 100%"));
    box.setStandardButtons(question ? (QMessageBox::Ok | QMessageBox::No) : QMessageBox::Ok);
    // Once the time-out has restored the previous ratio and asked for the restart, the
    // box's return must not confirm the new ratio over it.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    if (question) {
        // The function uses locals by reference. That holds because the timer is stopped right
        // after the box returns and dies with this call.
        connect(&timer, &QTimer::timeout, this, [&] {
            timedOut = true;
            setCustomRatio(float(previousRatio), false);
            settings_manager::instance()->forceRestartApp();
            box.done(QMessageBox::Cancel);
        });
        timer.start(scalingTimeoutMs);
    }
    const int answer = runScalingBox ? runScalingBox(&box) : box.exec();
    timer.stop();
    if (timedOut)
        return;
    if (answer == QMessageBox::No) {
        setCustomRatio(float(previousRatio), false);
        settings_manager::instance()->forceRestartApp();
        return;
    }
    setCustomRatio(ratio, false);
}

// Start screen.

int DJMainWindow::showStart(bool show, bool second)
{
    if (!show || !m_startScreen)
        return 0;
    // The content is reloaded before the modal run, with the first flag set; reloadStart passes
    // false there. The stage is asked only after the dialog has closed.
    if (m_startReload)
        m_startReload(true, second);
    m_startScreen->exec();
    return m_startStage ? m_startStage() : 0;
}

bool DJMainWindow::isEasyStartVisible() const
{
    return m_startScreen && m_startScreen->isVisible();
}

void DJMainWindow::reloadStart(bool force)
{
    // A hidden start screen is refreshed only when forced.
    if (m_startScreen && (force || m_startScreen->isVisible()) && m_startReload)
        m_startReload(false, true);
}

void DJMainWindow::deleteStart()
{
    // The callbacks came with the dialog and go with it. Afterwards showStart returns 0 and
    // reloadStart does nothing; a repeated call is harmless, as deleting null has no effect.
    delete m_startScreen;
    m_startScreen = nullptr;
    m_startReload = nullptr;
    m_startStage = nullptr;
}

} // namespace dj::view
