/*
 * Acts as the hub between the skin's elements and the engine. Actions enter through
 * receive_action, which handles window, help, settings and load requests itself and passes the
 * rest on as send_ui_action; deck property reports update the per-deck state here before they are
 * sent on. A repaint timer emits vsyncUpdate, and an application-wide event filter wakes it on
 * activity; it stops after a run of quiet ticks and stays stopped while settings are open. The
 * dialogs for packs, recordings and uploads come from SkinServices factories, which may be unset.
 */
#include "view/skin/GUIView.h"

#include "core/ConstantsTables.h"
#include "core/RepaintHints.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "view/skin/DJWidget.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/HelpOverlay.h"
#include "view/skin/HelpTexts.h"
#include "view/skin/SkinLog.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/SkinServices.h"
#include "view/skin/SkinShortcut.h"
#include "view/skin/VariantValue.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>

namespace dj::view {

namespace {

bool isStreamingPath(const QString& path)
{
    return path.startsWith(QLatin1String("BEATPORT://")) || path.startsWith(QLatin1String("SOUNDCLOUD://"))
        || path.startsWith(QLatin1String("TIDAL://"));
}

// Frames a translated line of the close confirmation in a bold centred element.
QString centredLine(const QString& text)
{
    QString opening = QStringLiteral("<center style=\"font-weight: bold;color : #E6E6E6 \">");
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(opening);
    return opening + text + QStringLiteral("</center>");
}

} // namespace

GUIView::GUIView(QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags())
{
    auto& services = SkinServices::instance();
    m_help = services.makeHelpOverlay ? services.makeHelpOverlay(this) : new HelpOverlay(this);
    m_notifications.insert(QStringLiteral("hHelpMode"), QString());
    m_notifications.insert(QStringLiteral("hEasyLearning"), QString());

    setWindowTitle(QStringLiteral("Quvara"));
    setMouseTracking(true);
    connect(&global_settings, &app_settings::settings_changed, this, &GUIView::app_settings_changed);
    GUIView::app_settings_changed(SETTINGS_MIDI);
    GUIView::app_settings_changed(SETTINGS_KEYBOARD);
    setFocusPolicy(Qt::ClickFocus);

    m_tickConnection = connect(&m_repaintTimer, &QTimer::timeout, this, &GUIView::update_loop, Qt::DirectConnection);
    // The visuals follow every tick; only the window's own repaint is thinned under load.
    connect(&m_repaintTimer, &QTimer::timeout, this, &GUIView::updateAvs, Qt::DirectConnection);
    m_repaintTimer.setTimerType(Qt::PreciseTimer);
    // Both pacing timers carry this mark so that eventFilter skips their timer events. Without it
    // each tick would count as activity, reset the quiet count and keep the repaint timer running
    // for good.
    m_repaintTimer.setProperty(dj::kPacingTimerProperty, true);
    m_loadFrameTimer.setProperty(dj::kPacingTimerProperty, true);
    m_loadFrameTimer.setSingleShot(true);
    m_loadFrameTimer.setInterval(kLoadFrameMs);
    connect(&m_loadFrameTimer, &QTimer::timeout, this, [this] {
        // Checked when the delay ends, not when it starts: the repaint timer may have been woken
        // meanwhile and then sends its own frames, and no frame is wanted while settings are
        // shown.
        if (!m_settingsShown && !m_repaintTimer.isActive())
            emit vsyncUpdate();
    });
    m_repaintTimer.start(kTickMs);
    m_activity = true;
    qApp->installEventFilter(this);

    // Decks to start as soon as a track opens. With "1, 3,x,9" the entries become 1, 3, 0 and 9,
    // since toInt gives 0 for text that is no number, and the range test keeps 1 and 3.
    for (const QString& deck : qEnvironmentVariable("QUVARA_PLAY_DECKS").split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int n = deck.trimmed().toInt(); n >= 1 && n <= 4)
            m_playOnLoad.append(n);

    settings_manager* store = settings_manager::instance();
    connect(store, &settings_manager::settings_closed, this, &GUIView::settings_closed);
    m_hideBarConnection = connect(store, &settings_manager::hideBar, this, &GUIView::hideBar);
    connect(store, &settings_manager::do_action, this, &GUIView::receive_action);
    // The engine's load arrives with its visuals record, through the feed.
    connect(EngineFeed::instance(), &EngineFeed::send_audio_visuals_changed, this,
        &GUIView::received_audio_visual_changed);
    connect(EngineFeed::instance(), &EngineFeed::send_audio_position_changed, this,
        &GUIView::received_audio_position_changed);
}

GUIView::~GUIView()
{
    qApp->removeEventFilter(this);
    m_repaintTimer.stop();
    settings_manager::instance()->set_main_window(this, nullptr);
    for (QPointer<QWidget>& dialog : m_uploadDialogs) {
        // The dialogs' destroyed handlers call back into this window. They are cut off and the
        // dialogs deleted here, while the members still exist, rather than later, when the base
        // class deletes the remaining children.
        if (dialog)
            dialog->disconnect(this);
        delete dialog;
    }
}

void GUIView::setSettingsWindow()
{
    if (m_settingsLayout)
        settings_manager::instance()->set_main_window_with_layout(this, m_settingsLayout);
}

void GUIView::connectAllDJWidgets(QObject* root)
{
    if (!root)
        return;
    // The child list can't change under us: initConnections only connects.
    const QObjectList children = root->children();
    for (QObject* child : children)
        connectAllDJWidgets(child);
    if (auto* widget = qobject_cast<DJWidget*>(root); widget && widget->m_connectedHub != this) {
        // Set before the call, so that a walk started from within initConnections would find this
        // element already met and not connect it twice.
        widget->m_connectedHub = this;
        widget->initConnections(this);
    }
}

void GUIView::receive_action(UIActionEnum action, int channel, control_value value)
{
    switch (action) {
    case UIActionEnum::nothing:
        return;
    case UIActionEnum::close:
        // A restart code goes straight out, without the question about playing decks that
        // closeEvent would ask.
        if (isRestartCode(value.number)) {
            emit send_ui_action(action, 0, value);
            return;
        }
        m_closeByAction = true;
        {
            // The handler is called directly rather than through close(), so Qt does not hide the
            // window itself. Whether the local event ends up accepted is not looked at; a
            // confirmed close is announced by the action closeEvent sends.
            QCloseEvent event;
            closeEvent(&event);
        }
        return;
    case UIActionEnum::minimize:
    case UIActionEnum::maximize:
    case UIActionEnum::full_screen:
        handleScreenActions(action);
        return;
    case UIActionEnum::about:
        computeMap(false);
        m_help->showHelp(true, false);
        QCoreApplication::processEvents();
        return;
    case UIActionEnum::settings:
        settings_manager::instance()->show_settings_window(true);
        // Shortcuts stay off until settings_closed turns them on again, so keys typed in the
        // settings window do not trigger deck actions.
        enableSkinShortcuts(false);
        return;
    case UIActionEnum::load:
        loadAction(action, channel, value);
        return;
    default:
        emit send_ui_action(action, channel, value);
    }
}

// Forwards a load only for a stream or an existing path; an empty or vanished path is dropped
// without a message. The suffix test ignores case, so Pack.DJZ goes to the unpack dialog while
// Song.mp3 is sent on as it is.
void GUIView::loadAction(UIActionEnum action, int channel, const control_value& value)
{
    const QString& path = value.text;
    const QFileInfo file(path);
    if (!isStreamingPath(path) && !file.exists())
        return;
    if (isStreamingPath(path) || file.suffix().toLower() != QLatin1String("djz")) {
        emit send_ui_action(action, channel, value);
        return;
    }
    // A sample-pack archive: the unpack dialog loads the pack once it is unpacked.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    QDir().mkpath(get_sample_pack_directory());
    const bool flag = value.extra.canConvert<bool>() && value.extra.toBool();
    auto& services = SkinServices::instance();
    if (!services.openUnpackDialog) {
        missingService("sample-pack unpack dialog");
        return;
    }
    if (QObject* dialog = services.openUnpackDialog(action, channel, value, flag, this)) {
        // Connected by name, because the service returns a plain QObject whose class is not known
        // here. The dialog's actions come back through receive_action, so a load from it passes
        // the same checks as any other.
        connect(dialog, SIGNAL(send_ui_action(dj::UIActionEnum, int, dj::control_value)), this,
            SLOT(receive_action(dj::UIActionEnum, int, dj::control_value)));
    }
}

void GUIView::received_audio_property_changed(AUDIOEnum property, int deck, QVariant value)
{
    wakeTick();
    if (deck >= 0 && deck <= 4)
        handleWindowLevelProperty(property, deck, value);
    emit send_audio_property_changed(property, deck, value);
    // A deck's length arrives once its track has opened.
    if (property == AUDIO_PROPERTY_1 && m_playOnLoad.contains(deck)) {
        const auto length = variantValue<AUDIOLength>(value);
        if (length && length->length > 0.0) {
            // Removed before play is sent, so each listed deck starts by itself once and later
            // loads do not. removeAll also clears a deck named twice, as in "2,2".
            m_playOnLoad.removeAll(deck);
            emit send_ui_action(UIActionEnum::play, deck, control_value(CONTROL_AUTO));
        }
    }
}

void GUIView::handleWindowLevelProperty(AUDIOEnum property, int deck, const QVariant& value)
{
    const bool isDeck = deck >= 1 && deck <= 4;
    // The caller lets deck 0 through, but it has no slot in the per-deck arrays. d falls back to 0
    // only to keep the index in range; the cases that use an array test isDeck first.
    const size_t d = isDeck ? size_t(deck - 1) : 0;
    switch (property) {
    case AUDIO_PROPERTY_8:
        if (isDeck) {
            m_deckPlaying[d] = false;
            m_deckPaths[d] = value.toString();
        }
        break;
    case AUDIO_SAMPLES:
        // A deck in sampler mode counts as playing while one of its first four entries plays; with
        // only index 5 playing it counts as stopped. In other modes the report is ignored, so it
        // can't overwrite the state of a track.
        if (auto info = variantValue<AUDIODeckSamplersInfo>(value);
            isDeck && info && m_deckModes[d] == PANEL_DECK_SAMPLERS) {
            m_deckSamplers[d] = *info;
            bool any = false;
            const auto& entries = m_deckSamplers[d].entries;
            for (int i = 0; i < std::min<int>(4, int(entries.size())); ++i)
                any = any || entries[i].playing;
            m_deckPlaying[d] = any;
        }
        break;
    case AUDIO_DECK_CLOSED:
        if (isDeck) {
            m_deckPlaying[d] = false;
            m_deckPaths[d].clear();
        }
        break;
    case AUDIO_PROPERTY_62:
        if (auto heard = variantValue<bool>(value); isDeck && heard && *heard != m_deckPlaying[d]) {
            m_deckPlaying[d] = *heard;
            writeTrack();
        }
        break;
    case AUDIO_DECK_MODE:
        if (auto mode = variantValue<int>(value); isDeck && mode)
            m_deckModes[d] = *mode;
        break;
    case AUDIO_PROPERTY_118:
        recordingOptions(deck, value);
        break;
    case AUDIO_PROPERTY_122:
        if (value.metaType() == QMetaType::fromType<QString>())
            uploadRecording(value.toString());
        break;
    case AUDIO_PROPERTY_135:
        if (auto pack = variantValue<AUDIOPackInfo>(value); isDeck && pack)
            samplePackRequest(deck, *pack);
        break;
    default:
        break;
    }
}

void GUIView::recordingOptions(int deck, const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<RecordingDialogFlag>())
        return;
    const RecordingDialogFlag flag = value.value<RecordingDialogFlag>();
    if (m_recordingOptionsOpen) {
        emit recording_started(); // presses Save in the open dialog
        return;
    }
    auto& services = SkinServices::instance();
    if (!services.makeRecordingOptions || !flag) {
        missingService("recording-options dialog");
        return;
    }
    const SkinServices::RecordingOptions options = services.makeRecordingOptions(this);
    if (!options.dialog)
        return;
    flag->store(true);
    m_recordingOptionsOpen = true;
    // The connection lives only as long as the dialog runs; a further report in that time takes
    // the branch above and its signal presses Save. The open mark must be set before execDialog,
    // or that report would build a second dialog.
    const auto pressSave = connect(this, SIGNAL(recording_started()), options.dialog, SLOT(saveBTn_pressed()));
    SkinPrompt::instance().execDialog(*options.dialog);
    disconnect(pressSave);
    m_recordingOptionsOpen = false;
    flag->store(false);
    control_value response;
    // Read before the dialog is deleted, because the reader may look into it. Without a reader the
    // response is 0. encode_start is sent however the dialog was closed, so only extra tells the
    // receiver what was chosen.
    response.extra = options.response ? options.response() : 0;
    delete options.dialog;
    emit send_ui_action(UIActionEnum::encode_start, deck, response);
}

void GUIView::uploadRecording(const QString& path)
{
    const int service = global_settings.accounts.get().defaultShareService;
    if (service != 0 && service != 1)
        return;
    auto& services = SkinServices::instance();
    if (!services.makeUploadDialog) {
        missingService("upload dialog");
        return;
    }
    // The earlier dialog goes before its successor is built. Its destroyed handler may turn
    // shortcuts on, and if that ran after the new dialog had turned them off, typing in the
    // sign-in fields would fire them.
    delete m_uploadDialogs[size_t(service)];
    const bool signedIn = services.isSignedIn && services.isSignedIn(service);
    QWidget* dialog = services.makeUploadDialog(service, path, this);
    m_uploadDialogs[size_t(service)] = dialog;
    if (!signedIn && dialog) {
        // Typing in the sign-in fields must not fire shortcuts; they come back with the dialog.
        enableSkinShortcuts(false);
        // Both closing and deletion are covered, since a closed dialog need not be deleted.
        // Neither may turn the shortcuts on while settings are shown, because they have to stay
        // off until settings_closed.
        connect(dialog, &QObject::destroyed, this, [this] {
            if (!m_settingsShown)
                enableSkinShortcuts(true);
        });
        if (auto* modal = qobject_cast<QDialog*>(dialog))
            connect(modal, &QDialog::finished, this, [this] {
                if (!m_settingsShown)
                    enableSkinShortcuts(true);
            });
    }
}

// Turns a title into a file path on the desktop. "../A:B" becomes ".._A_B" after the replacements
// and "_A_B.djz" once the leading dots are cut; "..." is left empty and gets the fallback name.
QString GUIView::packExportProposal(const QString& title)
{
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Sample Pack");
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QDir(desktop).filePath(name + QStringLiteral(".djz"));
}

// Needs deck to be 1 to 4, which the caller checks, because deck - 1 indexes m_deckSamplers.
void GUIView::samplePackRequest(int deck, const AUDIOPackInfo& pack)
{
    auto& services = SkinServices::instance();
    switch (pack.mode) {
    case SAMPLE_PACK_SAVE_INFO: {
        if (!services.makePackEditor) {
            missingService("pack-information dialog");
            return;
        }
        const SkinServices::PackEditor editor
            = services.makePackEditor(pack, m_deckSamplers[size_t(deck - 1)], deck, this);
        if (!editor.dialog)
            return;
        connect(editor.dialog, SIGNAL(send_ui_action(dj::UIActionEnum, int, dj::control_value)), this,
            SIGNAL(send_ui_action(dj::UIActionEnum, int, dj::control_value)));
        const int result = SkinPrompt::instance().execDialog(*editor.dialog);
        const float size = editor.quantizationSize ? editor.quantizationSize() : 0.0f;
        delete editor.dialog;
        if (result != QDialog::Accepted)
            return;
        // The order is database, then the quantization size, then the toggle, all built on one
        // value that keeps path and extra. A size of 0, also used when the editor has no reader,
        // leaves out the size action while the toggle still goes.
        control_value value;
        value.text = pack.pack.path;
        value.extra = 1;
        emit send_ui_action(UIActionEnum::database, deck, value);
        value.number = size;
        if (size != 0)
            emit send_ui_action(UIActionEnum::sampler_quantization_size, deck, value);
        emit send_ui_action(UIActionEnum::toggle_sampler_quantization, deck, value);
        return;
    }
    case SAMPLE_PACK_SAVE_FOLDER: {
        if (!services.packSamples) {
            missingService("packing dialog");
            return;
        }
        const QString folder = services.packSamples(pack, this);
        const QString description = toUniversalSeparators(folder + QStringLiteral("/default.djs"));
        // Both tests are needed: an empty folder would turn the path into /default.djs at the
        // root, which could exist by chance.
        if (folder.isEmpty() || !QFileInfo::exists(description))
            return;
        if (services.addPackToLibrary)
            services.addPackToLibrary(description);
        emit send_ui_action(UIActionEnum::load, deck, control_value::string(description));
        return;
    }
    case SAMPLE_PACK_SAVE_EXPORT: {
        const QString proposal = packExportProposal(pack.pack.title);
        const QString chosen = SkinPrompt::instance().getSaveFileName(
            this, tr("Save Sample Pack"), proposal, tr("Sample Packs (*.djz)"));
        if (chosen.isEmpty())
            return;
        if (services.exportPack)
            services.exportPack(pack, chosen, this);
        else
            missingService("pack export");
        return;
    }
    default:
        return;
    }
}

void GUIView::received_error(DJErrorEnum code, int deck, QVariant value)
{
    emit send_error(code, deck, value);
}

void GUIView::received_audio_visual_changed(AUDIOEnum, int, QVariant value)
{
    // A value that is no visuals record counts as a default-constructed one. m_engineLoad below
    // takes the raw load, which update_loop uses for thinning; the smoothing touches only the
    // record used to detect a change.
    VisualsSource visuals = variantValue<VisualsSource>(value).value_or(VisualsSource {});
    m_engineLoad = visuals.engineLoad;
    // The load moves by a hair on every report even with nothing playing: a meter needs a
    // frame only once it moved by half a percent since the last frame it was woken for.
    if (std::abs(visuals.engineLoad - m_lastVisuals.engineLoad) < 0.005f)
        visuals.engineLoad = m_lastVisuals.engineLoad;
    if (visuals == m_lastVisuals)
        return;
    VisualsSource sameLoad = visuals;
    sameLoad.engineLoad = m_lastVisuals.engineLoad;
    const bool onlyLoad = sameLoad == m_lastVisuals;
    m_lastVisuals = visuals;
    // The load meter alone moved (it wanders a little while nothing plays): one frame at
    // most twice a second instead of a run of ticks across the whole window.
    if (onlyLoad && !m_repaintTimer.isActive()) {
        if (!m_loadFrameTimer.isActive())
            m_loadFrameTimer.start();
        return;
    }
    wakeTick();
}

void GUIView::received_audio_position_changed(AUDIOEnum, int, const QVariant& value)
{
    if (EngineFeed::isNewPositionReport(value, m_lastPositions))
        wakeTick();
}

// Restarts the quiet count and starts the timer if it has stopped. A running timer is left alone,
// because start would reset its interval and frequent events could hold off the tick for ever.
// While settings are shown only the marks are set; settings_closed calls this again.
void GUIView::wakeTick()
{
    m_activity = true;
    m_quietTicks = 0;
    if (!m_settingsShown && !m_repaintTimer.isActive())
        m_repaintTimer.start(kTickMs);
}

// Sees events of the whole application and passes them on. Painting in this window only sets
// m_activity, which prolongs a running tick but does not start a stopped one; event types without
// a case of their own wake it fully.
bool GUIView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::UpdateRequest:
    case QEvent::Paint:
        // Drawing in this window: keep ticking, more may follow.
        if (watched == this || (watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched))))
            m_activity = true;
        break;
    case QEvent::UpdateLater:
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::DeferredDelete:
        break;
    case QEvent::Timer:
        if (!watched->property(dj::kPacingTimerProperty).toBool() && !watched->property(kQuietReceiverProperty).toBool())
            wakeTick();
        break;
    case QEvent::MetaCall:
        // The feed's reports are compared in their slots above.
        if (watched != EngineFeed::instance() && !watched->property(kQuietReceiverProperty).toBool())
            wakeTick();
        break;
    default:
        wakeTick();
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void GUIView::app_settings_changed(SettingsCategory_enum category)
{
    wakeTick();
    if (category == SETTINGS_KEYBOARD)
        rebuildShortcuts();
}

void GUIView::rebuildShortcuts()
{
    qDeleteAll(m_shortcuts);
    m_shortcuts.clear();
    const QKeySequence doubleS(Qt::Key_S, Qt::Key_S);
    for (const KeyboardShorcut& entry : global_settings.keyboard_shortcuts.get()) {
        if (entry.key.isEmpty())
            continue;
        const QKeySequence key = entry.key == doubleS ? QKeySequence(Qt::Key_S) : entry.key;
        // Entries with the same key share one SkinShortcut, because Qt sends activatedAmbiguously
        // instead of activated when two enabled shortcuts have the same key, and then neither
        // action would fire.
        auto found
            = std::find_if(m_shortcuts.begin(), m_shortcuts.end(), [&](SkinShortcut* s) { return s->key() == key; });
        SkinShortcut* shortcut = found != m_shortcuts.end() ? *found : nullptr;
        if (!shortcut) {
            shortcut = new SkinShortcut(key, this);
            m_shortcuts.append(shortcut);
            connect(shortcut, &QShortcut::activated, this, &GUIView::receive_keyboard_shortcut_press);
        }
        shortcut->entries.append(entry);
    }
}

void GUIView::receive_keyboard_shortcut_press()
{
    auto* shortcut = dynamic_cast<SkinShortcut*>(sender());
    if (!shortcut)
        return;
    shortcut->held = true;
    for (const KeyboardShorcut& entry : std::as_const(shortcut->entries)) {
        control_value value = entry.value;
        value.pressed = true;
        if (entry.action == UIActionEnum::loop_slice)
            continue;
        emit send_ui_action(entry.action, entry.channel, value);
        handleScreenActions(entry.action);
    }
}

void GUIView::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!event->isAutoRepeat()) {
        for (SkinShortcut* shortcut : std::as_const(m_shortcuts)) {
            const QKeySequence& sequence = shortcut->key();
            // The last key of the sequence, whatever modifiers are still held.
            const bool matches = !sequence.isEmpty() && sequence[sequence.count() - 1].key() == key;
            if (!shortcut->held || !matches)
                continue;
            shortcut->held = false;
            for (const KeyboardShorcut& entry : std::as_const(shortcut->entries)) {
                if (!entry.value.temporary)
                    continue;
                control_value value = entry.value;
                value.pressed = false;
                emit send_ui_action(entry.action, entry.channel, value);
            }
        }
    }
    if (key == Qt::Key_Escape && m_help->isShowingHelp()) {
        // Esc closes the help overlay and leaves the window as it is.
        m_help->hideHelp();
    } else if (key == Qt::Key_Escape) {
        emit avsFullScreen(false);
        if (isFullScreen())
            fullScreenSwitch();
    } else if (key == Qt::Key_F11) {
        emit avsFullScreen(true);
    }
    static const QList<int> kHidden {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right,
        Qt::Key_Left, Qt::Key_Right, Qt::Key_B, Qt::Key_A};
    // Holds the last ten released keys. Older ones drop off the front, so the sequence is found
    // wherever it starts and a wrong key only means starting again.
    m_releasedKeys.append(key);
    if (m_releasedKeys.size() > kHidden.size())
        m_releasedKeys.removeFirst();
    if (m_releasedKeys == kHidden) {
        auto& services = SkinServices::instance();
        if (services.showGame)
            services.showGame(this);
        else
            missingService("game window");
        if (services.reportScreen)
            services.reportScreen(QStringLiteral("KONAMI"));
    }
}

void GUIView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        if (!isActiveWindow() && m_fullScreenPending && !isFullScreen())
            fullScreenSwitch();
    } else if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates state = windowState();
        // Sampled only while neither minimised nor in full screen, so m_wasMaximised keeps the
        // state the window had before and fullScreenSwitch can return to it.
        if (!(state & (Qt::WindowMinimized | Qt::WindowFullScreen)))
            m_wasMaximised = state & Qt::WindowMaximized;
        if (state & Qt::WindowMinimized) {
            if (m_help->isShowingHelp()) {
                m_help->hideHelp();
                m_helpHiddenByMinimise = true;
            }
        } else if (m_helpHiddenByMinimise) {
            // Only help that minimising hid comes back, so a window restored after the user closed
            // help stays without it.
            m_helpHiddenByMinimise = false;
            m_help->showHelp(false, false);
        }
    }
    QMainWindow::changeEvent(event);
}

// Handles one timer tick. From a load of 0.5 only ticks with an even number send a frame, from
// 0.75 only every fourth: with mask 3, tick 4 gives 0 and sends, while ticks 5 to 7 give 1 to 3
// and do not.
void GUIView::update_loop()
{
    ++m_tick;
    quint32 mask = 0;
    if (m_engineLoad >= 0.75f)
        mask = 3;
    else if (m_engineLoad >= 0.5f)
        mask = 1; // NaN compares false both times: full rate
    if ((mask & m_tick) == 0)
        emit vsyncUpdate();
    // Activity noticed since the last tick, including painting caused by earlier frames, starts
    // the quiet count again. After kQuietTicks ticks in a row without it the timer stops, and
    // wakeTick has to start it again.
    if (m_activity) {
        m_activity = false;
        m_quietTicks = 0;
    } else if (++m_quietTicks >= kQuietTicks) {
        m_repaintTimer.stop();
    }
}

void GUIView::hideBar()
{
    // The flag comes first: wakeTick tests it, so no event arriving while settings are open can
    // start the timer again.
    m_settingsShown = true;
    disconnect(m_hideBarConnection);
    m_repaintTimer.stop();
    disconnect(m_tickConnection);
}

void GUIView::settings_closed()
{
    // Cleared before wakeTick, which would otherwise refuse to start the timer. Each connection is
    // dropped before it is made again, so a close without an earlier hideBar does not leave two of
    // them and double the ticks.
    m_settingsShown = false;
    settings_manager* store = settings_manager::instance();
    disconnect(m_hideBarConnection);
    m_hideBarConnection = connect(store, &settings_manager::hideBar, this, &GUIView::hideBar);
    disconnect(m_tickConnection);
    m_tickConnection = connect(&m_repaintTimer, &QTimer::timeout, this, &GUIView::update_loop, Qt::DirectConnection);
    wakeTick();
    enableSkinShortcuts(true);
}

void GUIView::handleScreenActions(UIActionEnum action, bool)
{
    switch (action) {
    case UIActionEnum::minimize:
        showMinimized();
        break;
    case UIActionEnum::maximize:
        if (isMaximized()) {
            setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        } else {
            m_wasMaximised = true;
            showMaximized();
        }
        break;
    case UIActionEnum::full_screen:
        fullScreenSwitch();
        break;
    default:
        break;
    }
}

void GUIView::fullScreenSwitch()
{
    if (!isVisible()) {
        m_fullScreenPending = true;
        showMaximized();
        return;
    }
    m_fullScreenPending = false;
    if (isFullScreen()) {
        if (m_wasMaximised)
            showMaximized();
        else
            showNormal();
    } else {
        showFullScreen();
    }
}

// Pairs each text with the rectangles of the visible widgets whose object name is its id, in this
// window's coordinates. It is a multimap, so several widgets can share one text. The result holds
// only until the layout changes, which is why resizeEvent builds it again.
void GUIView::computeMap(bool notifications)
{
    const bool light = global_settings.isLightTheme();
    const QMap<QString, QStringList> texts = notifications ? QMap<QString, QStringList>() : helpTexts();
    const QStringList ids = notifications ? m_notifications.keys() : texts.keys();
    QMultiMap<QString, QRect> map;
    for (const QString& id : ids) {
        const QList<QWidget*> areas = findChildren<QWidget*>(id);
        for (QWidget* area : areas) {
            if (!area->isVisible())
                continue;
            const QRect rect(area->mapTo(this, QPoint(0, 0)), area->size());
            QString text = notifications ? m_notifications.value(id) : translatedText(texts.value(id));
            if (light)
                global_settings.convertStyleSheetToLightTheme(text);
            map.insert(text, rect);
        }
    }
    m_help->setMap(map);
}

QString GUIView::getHelp()
{
    QString text = helpText(QStringLiteral("hHelpMode"));
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(text);
    return text;
}

void GUIView::moveEvent(QMoveEvent* event)
{
    // The rectangles are relative to the window and stay right when it moves, so only the overlay
    // is updated, without a new map.
    if (m_help->isShowingHelp())
        m_help->updateHelp();
    QMainWindow::moveEvent(event);
}

void GUIView::resizeEvent(QResizeEvent* event)
{
    if (m_help->isShowingHelp()) {
        computeMap(false);
        m_help->hideBalloon();
        m_help->updateHelp();
    }
    QMainWindow::resizeEvent(event);
}

void GUIView::enableSkinShortcuts(bool on)
{
    for (SkinShortcut* shortcut : std::as_const(m_shortcuts))
        shortcut->setEnabled(on);
}

QString GUIView::nowPlayingLine(const QString& format, int deck, const AudioMediaInfo& track, const QTime& now)
{
    // One pass over the template: text taken from tags is never scanned for tokens again.
    static const QRegularExpression kTokens(
        QStringLiteral("%%|%(TI|AR|AL|DE|CT|FL)%"), QRegularExpression::CaseInsensitiveOption);
    // With deck 2 and a title that reads %AR%, the format "%de%. %TI% 100%%" gives "2. %AR% 100%":
    // deck and title go in, %% becomes one percent sign, and the title is not expanded again. An
    // unknown token such as %XX% is copied as it stands.
    QString line;
    qsizetype from = 0;
    auto it = kTokens.globalMatch(format);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        line += QStringView(format).mid(from, match.capturedStart() - from);
        const QString token = match.captured(1).toUpper();
        if (token.isEmpty())
            line += QLatin1Char('%');
        else if (token == QLatin1String("TI"))
            line += track.title;
        else if (token == QLatin1String("AR"))
            line += track.artist;
        else if (token == QLatin1String("AL"))
            line += track.album;
        else if (token == QLatin1String("DE"))
            line += QString::number(deck);
        else if (token == QLatin1String("CT"))
            line += now.toString(QStringLiteral("hh:mm:ss"));
        else
            line += track.path;
        from = match.capturedEnd();
    }
    line += QStringView(format).mid(from);
    return line;
}

void GUIView::writeTrack()
{
    const cfg_record record = global_settings.record.get();
    if (!record.outputEnabled)
        return;
    const QString path = record.outputFile;
    static bool reported = false;
    // Logs the first failure only. The mark is static, so it holds for the whole process and later
    // failures stay silent, even for another path.
    auto fail = [&](const QString& why) {
        if (!reported)
            qCWarning(lcSkin).noquote() << "now-playing file not written:" << why;
        reported = true;
    };
    if (path.isEmpty() || QFileInfo(path).isDir())
        return fail(path.isEmpty() ? QStringLiteral("no file set") : path + QStringLiteral(" is a folder"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a program reading
    // it never meets a half-written one. With no deck playing the result is an empty file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(path);
    const QTime now = QTime::currentTime();
    auto& services = SkinServices::instance();
    for (int deck = 1; deck <= 4; ++deck) {
        const QString& track = m_deckPaths[size_t(deck - 1)];
        if (!m_deckPlaying[size_t(deck - 1)] || track.isEmpty())
            continue;
        AudioMediaInfo media = services.mediaInfo ? services.mediaInfo(track) : AudioMediaInfo();
        if (media.path.isEmpty())
            media.path = track;
        file.write(nowPlayingLine(record.outputFormat, deck, media, now).toUtf8());
        file.write("\n");
    }
    if (!file.commit())
        fail(path);
}

bool GUIView::askCloseConfirmation()
{
    const bool light = global_settings.isLightTheme();
    QMessageBox box(this);
    box.setWindowTitle(tr("Quvara"));
    box.setText(centredLine(tr("Decks are playing")));
    box.setInformativeText(centredLine(tr("Do you want to quit Quvara?")));
    QString buttonSheet = pushButtonStyleSheet();
    if (light)
        global_settings.convertStyleSheetToLightTheme(buttonSheet);
    global_settings.convertStyleSheetPalette(buttonSheet);
    QPushButton* ok = box.addButton(tr("Ok"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    for (QPushButton* button : {ok, cancel}) {
        button->setFixedSize(100, 30);
        button->setStyleSheet(buttonSheet);
    }
    box.setDefaultButton(ok);
    // Return confirms and Escape or closing the box cancels; only the Ok button gives true below.
    box.setEscapeButton(cancel);
    QImage icon(QStringLiteral(":/closeDialog/res/warning_sign.png"));
    if (light)
        icon.invertPixels();
    box.setIconPixmap(QPixmap::fromImage(icon));
    QString sheet = commonDialogStyleSheet();
    if (light)
        global_settings.convertStyleSheetToLightTheme(sheet);
    box.setStyleSheet(sheet);
    return SkinPrompt::instance().execMessageBox(box) == ok;
}

void GUIView::closeEvent(QCloseEvent* event)
{
    const bool anyPlaying = std::any_of(m_deckPlaying.begin(), m_deckPlaying.end(), [](bool p) { return p; });
    // The question is asked only while a deck plays. A refusal ignores the event, which keeps the
    // window open, and sends nothing.
    if (anyPlaying && !askCloseConfirmation()) {
        event->ignore();
        return;
    }
    control_value value;
    // Tells the receiver how the close began: 1 after a close action, -1 for the window's own
    // close.
    value.number = m_closeByAction ? 1.0 : -1.0;
    emit send_ui_action(UIActionEnum::close, 0, value);
    event->accept();
}

} // namespace dj::view
