#include "app/MainController.h"
#include "app/BeatportWiring.h"
#include "app/StreamingWiring.h"
#include "settings/audio/settings_audio.h"
#include "settings/settings_browser.h"

#include "app/ControllerWiring.h"
#include "app/EffectsPageWiring.h"

#include "app/DebugWindow.h"
#include "analysis/BassDetectBPMService.h"
#include "analysis/OverviewWaveform.h"
#include "analysis/TagsManagement.h"
#include "app/ProgramEntry.h"
#include "audio/control/BassControl.h"
#include "audio/engine/AudioDevice.h"
#include "core/DecksConfig.h"
#include "core/MessageBoxProvider.h"
#include "core/MetaTypes.h"
#include "core/QtSingleApplication.h"
#include "core/SplashScreen.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "core/system_info.h"
#include "audio/deck/BassStream.h"
#include "dbase/DeckTrackLibrary.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/import/CoverProviderThread.h"
#include "dbase/import/ImportWorkers.h"
#include "platform/bass/bass.h"
#include "tools/DemoCatalog.h"
#include "app/ImportReaders.h"
#include "app/LibraryDamageNotice.h"
#include "app/MainWindowWiring.h"
#include "app/SettingsPagesWiring.h"
#include "tools/PlaylistExportDialog.h"
#include "view/main/DJMainWindow.h"
#include "view/skin/GUIView.h"
#include "services/usage/UsageReporting.h"
#include "core/UsageEvents.h"
#include "view/widgets/ModalDialogManager.h"
#include "services/update/updateChecker.h"
#include "visuals/AvsWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

namespace dj::main {

QTranslator* MainController::_translator = nullptr;

MainController::MainController(
    dj::common::SplashScreen* splash, const bool& vulkan, QSurfaceFormat& avsFormat, QWidget* parent)
    : QThread(parent)
    , m_avsFormat(avsFormat)
    , m_vulkan(vulkan)
    , m_parent(parent)
    , m_splash(splash)
{
    clearDeckCache();
    if (QCoreApplication::arguments().contains("-loadConfigFromFile"))
        dj::global_settings.loadConfigFromFile.store(true);

    m_updateChecker = new dj::common::updateChecker;
    m_newsShown = false;
    connect(this, &MainController::sendShutdownProgress, &m_progress, &ShutdownProgress::SetProgress);
    connect(this, &MainController::sendDatabaseBeginUnload, this, &MainController::databaseBeginUnload);
    connect(this, &MainController::sendDatabaseEndUnload, this, &MainController::databaseEndUnload);

    m_updateText.clear();
    // The reporters on the GUI thread before any other thread reports; both drop every
    // report until the user opted in.
    dj::usage::installReporters();
    dj::trackUsageEvent(dj::TrackingEvents::screen, 0, 0, QStringLiteral("home"), QString());
    m_okButton = new QPushButton;
    // The display stays awake while the program runs (a no-op without a session screen saver).
    m_sleepInhibitor.inhibit(QStringLiteral("Quvara"), tr("Keeps the display awake while Quvara plays"));
    qCDebug(lcStartup) << "controller constructed";
}

void MainController::clearDeckCache()
{
    m_deckCache.fill(DeckMessage {});
}

void MainController::createSkin()
{
    auto* window = createMainWindow();
    m_mainWindow = window;
    m_windowClosing = false;
    ModalDialogManager::instance()->setHostWindow(m_mainWindow);
    clearDeckCache();
}

bool MainController::mainWindowClosing() const
{
    return m_windowClosing;
}

void MainController::requestSessionClose()
{
    // Still starting: show ends without entering the event loop.
    m_windowClosing = true;
    // A modal wizard ends its run first; start-up then finishes as for a close during start.
    if (m_startScreen)
        m_startScreen->hide();
    if (m_mainWindow)
        receive_test_skin_close(dj::UIActionEnum::close, 0, dj::control_value(dj::CONTROL_AUTO, 0.0));
}

std::vector<dj::audio::AudioElement> MainController::defaultAudioElements()
{
    using namespace dj::audio;
    AudioElement master;
    master.type = AUDIO_ELEMENT_MASTER;
    auto device = QSharedPointer<AudioDevice>::create();
    // The device number is only set while a device is open: whether a default output was
    // found shows in its name.
    device->setToDefaultOutput();
    if (device->name().isEmpty()) {
        device = QSharedPointer<AudioDevice>::create(
            kNoSoundName, kNoSoundName, QString(), QString(), AUDIO_DEVICE_SYSTEM, 0, false);
    }
    master.device = device;
    return {master};
}

void MainController::connectEngineAndLibrary()
{
    auto* engine = dj::audio::BassControl::instanceIfCreated();
    auto* library = dj::dbase::FPlaylistDatabase::getInstance();
    if (engine)
        connect(library, &dj::dbase::FPlaylistDatabase::send_ui_action, engine,
        &dj::audio::BassControl::received_ui_action);
    if (engine)
        connect(engine, &dj::audio::BassControl::send_audio_property_changed_fps_rate, library,
            &dj::dbase::FPlaylistDatabase::received_audio_property_changed);
}

void MainController::installLibraryServices(dj::audio::BassControl* engine)
{
    // The tag writer and reader, the analysis workers and the library's own workers (save
    // queue, folder walks, tag reading, covers), before the library loads.
    dj::audio::TagsManagement::installServices();
    dj::audio::BassDetectBPMService::install();
    PlaylistExportDialog::registerWithLibrary();
    dj::dbase::CoverProviderThread::setPreviewRenderer([](const QList<unsigned char>& waveform, int height) {
        return dj::audio::getWaveformImageFromData(waveform, height, QMatrix4x4(), 1, false);
    });
    installStreamingServices(engine);
    installBeatportService(engine);
    if (!engine)
        return;
    m_deckLibrary = std::make_unique<dj::dbase::DeckTrackLibrary>();
    engine->invokeAndWait([engine, library = m_deckLibrary.get()] {
        for (int deck = 1; deck <= dj::audio::BassControl::kDecks; ++deck) {
            if (auto* stream = engine->stream(deck))
                stream->setTrackLibrary(library);
        }
    });
}

void MainController::wireMainWindow()
{
    auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow);
    if (!window)
        return;
    // The hub's own close (with its confirmation while a deck plays) sends the close action.
    disconnect(m_closeConnection);
    m_closeConnection = connect(window, &dj::view::GUIView::send_ui_action, this,
        [this](dj::UIActionEnum action, int channel, dj::control_value value) {
            if (action != dj::UIActionEnum::close)
                return;
            m_windowClosing = true;
            receive_test_skin_close(action, channel, value);
        });
    dj::main::wireMainWindow(window, dj::audio::BassControl::instanceIfCreated(),
        dj::dbase::FPlaylistDatabase::getInstance(), m_storedDecks);
    connect(window, &dj::view::DJMainWindow::vjingToggled, this, &MainController::vjingToggled, Qt::UniqueConnection);
    // Until the visuals window exists, the deck messages it will need are cached.
    if (!m_avsWindow)
        connect(window, &dj::view::GUIView::send_audio_property_changed, this, &MainController::updateAudio,
            Qt::UniqueConnection);
    // Alerts of the controller's own (a missing sound card) reach the alert zone.
    connect(this, &MainController::send_error, window, &dj::view::GUIView::received_error, Qt::UniqueConnection);
    // The forwarding is live from here on.
    m_wired = true;
}

bool MainController::show()
{
    auto& settings = *dj::settings_manager::instance();
    qCDebug(lcStartup) << "show step 1 analytics screen";
    dj::reportUsageScreen(QStringLiteral("home"));

    qCDebug(lcStartup) << "show step 2 loading UI";
    showSplashMessage(tr("Loading UI..."));
    // The browser settings page comes with the settings pages. The tree and that page start
    // imports while they are built.
    dj::main::installImports();
    dj::main::buildBrowserPage();
    createSkin();

    qCDebug(lcStartup) << "show step 3 deck layout";
    DecksConfig decks;
    settings.getDecksConfigForName(decks, QString(), true);
    m_storedDecks = decks;

    qCDebug(lcStartup) << "show step 4 resolution";
    // Shown only at step 19, built and in its stored layout: a window shown here would stay
    // unpainted while the engine and the library load, then show the default layout first.
    placeMainWindow();

    qCDebug(lcStartup) << "show step 5 loading settings";
    showSplashMessage(tr("Loading settings..."));
    dj::main::installEffectPanes();
    auto* engine = dj::audio::BassControl::getInstance(decks);
    loadMainSettings();
    // app_settings_changed(general) on the main window comes with the skin's hub.

    qCDebug(lcStartup) << "show step 6 update checker";
    connect(m_updateChecker, &dj::common::updateChecker::new_version_found, this, &MainController::show_update_popup);
    connect(m_updateChecker, &dj::common::updateChecker::show_news, this, &MainController::show_news_popup);
    connect(m_updateChecker, &dj::common::updateChecker::setup_downloaded, this, &MainController::install_update);
    // Each parsed catalogue brings its notifications to the settings and the help area.
    connect(m_updateChecker, &dj::common::updateChecker::triggerAboutDataDownload, this,
        &MainController::setNotifications);
    // The about page opens the release's page; while there is none, the checker does.
    connect(this, &MainController::get_update, this, [this] {
        if (!dj::settings_manager::instance()->getSettingsPannel(SETTINGS_ABOUT))
            m_updateChecker->openUpdateWebPage();
    });

    qCDebug(lcStartup) << "show step 7 microphone permission";
    showSplashMessage(tr("Asking for microphone permissions..."));
    askAudioInputPermissions();

    qCDebug(lcStartup) << "show step 8 audio engine";
    showSplashMessage(tr("Initializing audio engine..."));
    BASS_Init(0, DWORD(dj::global_settings.sound.get().sampleRate), 0);
    if (engine) {
        QString master;
        auto elements = withNoDeviceFallback(audioPageElements());
        master = elements.front().device ? elements.front().device->name() : QString();
        engine->invokeAndWait([engine, &elements] { engine->setElements(std::move(elements)); });
        engine->initAndWait(0);
        qCDebug(lcStartup).noquote() << "master output" << master << "open mixers" << engine->outputMixers().size()
                                     << "failed" << engine->failedDevices().join(", ");
        m_startAlert = audioStartAlert(engine->failedDevices());
        loadAudioSettings();
    }

    qCDebug(lcStartup) << "show step 9 library";
    showSplashMessage(tr("Loading audio database..."));
    auto* library = dj::dbase::FPlaylistDatabase::getInstance();
    installLibraryServices(engine);
    const QString storedVersion = settings.get_property(SETTINGS_ABOUT, "version-number");
    if (storedVersion != kVersionNumber) {
        if (storedVersion.isEmpty()) {
            library->resizeDatabase();
        } else if (clearsMasterHeadroom(storedVersion)) {
            settings.set_property(SETTINGS_MIXER, "master_headroom", QString());
            dj::global_settings.mixer.update([](dj::cfg_mixer& mixer) { mixer.master_headroom = 0; });
            emit dj::global_settings.settings_changed(SETTINGS_MIXER);
        }
    }
    library->LoadTracksFromDb(&MainController::MySplashScreenProc, this);

    qCDebug(lcStartup) << "show step 10 folder moves";
    // Moved files keep their library records, rows and playlist entries.
    dj::setTrackRelocator([library](const QString& from, const QString& to) {
        if (const dj::dbase::TrackPtr track = library->m_allTracksValue(from))
            library->RelocateTrack(track, to);
    });
    const dj::cfg_record record = dj::global_settings.record.get();
    if (!record.directoryChanged) {
        const QString recordings = record.directory.isEmpty() ? dj::cfg_record::withDefaults().directory : record.directory;
        dj::moveDirTracks(dj::get_old_records_directory() + "/Mix", recordings);
    }
    dj::moveDirTracks(dj::get_old_sample_pack_directory(), dj::get_sample_pack_directory());
    dj::moveDirTracks(dj::get_old_loop_samples_directory(), dj::get_loop_samples_directory());

    qCDebug(lcStartup) << "show step 11 main window init";
    initMainWindow(qobject_cast<dj::view::DJMainWindow*>(m_mainWindow));
    setNotifications();
    dj::MessageBoxProvider::instance().SetParent(m_mainWindow);

    qCDebug(lcStartup) << "show step 12 samplers";
    if (engine)
        engine->initAndWait(1);

    qCDebug(lcStartup) << "show step 13 meta-types";
    dj::registerCoreMetaTypes();

    qCDebug(lcStartup) << "show step 14 connections";
    wireMainWindow();
    if (!m_startAlert.isEmpty()) {
        qCDebug(lcStartup).noquote() << "device alert" << m_startAlert;
        emit send_error(dj::DJERROR_DEVICE, 0,
            QVariant::fromValue(dj::UIDJError(dj::DJERROR_DEVICE, m_startAlert, kDeviceAlertPriority)));
    }
    if (auto* browser = qobject_cast<dj::settings_browser*>(settings.getSettingsPannel(SETTINGS_BROWSER))) {
        if (const QString alert = browser->takeStartAlert(); !alert.isEmpty())
            emit send_error(dj::DJERROR_NOTICE, 0, QVariant::fromValue(dj::UIDJError(dj::DJERROR_NOTICE, alert, 95, 0)));
    }
    // A library file found damaged while the program started: said in the window, its
    // backup offered. Later ones come through the library's own notices.
    dj::main::tellOfDamagedLibraries(m_mainWindow, library->damageReports());
    // Row 3 (the controller runtime's actions to the window) and row 9 (our errors to it).
    dj::main::wireControllerActionsToWindow(qobject_cast<dj::view::DJMainWindow*>(m_mainWindow), this);

    qCDebug(lcStartup) << "show step 15 loading MIDI controllers";
    showSplashMessage(tr("Loading MIDI controllers..."));
    loadMidiSettings();
    if (settings.get_property(SETTINGS_ABOUT, "version-number") != kVersionNumber)
        settings.set_property(SETTINGS_ABOUT, "version-number", kVersionNumber);

    qCDebug(lcStartup) << "show step 16 controller runtime";
    // Rows 7, 8, 10 and 11, the engine's controller texts, then MidiController::Init.
    dj::main::wireControllersToEngine(engine);

    qCDebug(lcStartup) << "show step 17 update check";
    showSplashMessage(tr("Checking for updates..."));
    QString language = settings.get_property(SETTINGS_GENERAL, "lang-file-sufix");
    if (language.isEmpty())
        language = QLocale::system().name();
    m_updateChecker->setLanguage(language);
    m_updateChecker->getUpdateFile(false);

    qCDebug(lcStartup) << "show step 18 connections";
    // Row 12: our actions (demo tracks, forwarded loads) reach the engine.
    if (engine)
        connect(this, &MainController::send_ui_action, engine, &dj::audio::BassControl::received_ui_action);
    // Row 13 (the window's actions to receive_test_skin_close) comes with DJMainWindow;
    // the plain window's close runs the close action itself.

    qCDebug(lcStartup) << "show step 19 splash finish";
    // Finished first (enableWheel applies the default layout when none was stored), so the
    // first frame is the final layout.
    if (auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow)) {
        window->enableWheel();
        m_startupMarks = std::make_unique<StartupMarks>(window);
    }
    setResolution();
    if (m_splash)
        m_splash->finish(m_mainWindow);
    if (auto* app = qobject_cast<QtSingleApplication*>(QCoreApplication::instance()))
        app->setActivationWindow(m_mainWindow, true);

    qCDebug(lcStartup) << "show step 20 library connections";
    connectEngineAndLibrary();

    qCDebug(lcStartup) << "show step 21 run count";
    bool storeCount = true;
    const qint64 count = nextRunCount(settings.get_property(SETTINGS_ABOUT, "run-count"), &storeCount);
    if (storeCount)
        settings.set_property(SETTINGS_ABOUT, "run-count", QString::number(count));

    qCDebug(lcStartup) << "show step 22 display scaling";
    if (auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow)) {
        window->displayScalingAlert();
        // The first-run wizard, at the start where the counter has become 1.
        if (count == 1 && qEnvironmentVariableIntValue("QUVARA_SKIP_START_SCREEN") != 1 && !m_windowClosing) {
            qCDebug(lcStartup) << "show step 22 start screen";
            if (window->showStart(true, false) == kStartStageLanguage && !m_windowClosing) {
                loadLanguage();
                recreateMainWindow();
                // The marks watch the window now shown.
                if (auto* rebuilt = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow))
                    m_startupMarks = std::make_unique<StartupMarks>(rebuilt);
            }
        }
    }

    qCDebug(lcStartup) << "show step 23 built-in audio controllers";
    // Our list of controllers with a card of their own is empty.
    const bool builtInAudioController = dj::audio::settings_audio::isConsolePresent(QString());

    qCDebug(lcStartup) << "show step 24 news";
    bool ok = false;
    qint64 newsId = settings.get_property(SETTINGS_ABOUT, "news-id").toLongLong(&ok);
    if (!ok) {
        newsId = -1;
        settings.set_property(SETTINGS_ABOUT, "news-id", "-1");
    }
    m_updateChecker->GetLastNews();
    if (m_updateChecker->checkForNews(newsId))
        m_newsShown = true;

    qCDebug(lcStartup) << "show step 25 update and connected controllers";
    m_updateChecker->checkForUpdate();
    if (builtInAudioController)
        dj::main::announceConnectedController(m_controllerSettings,
            [this](const QString& name, const QString& picture, dj::console_id* id) {
                receiveConsoleConnected(name, picture, id);
            });

    qCDebug(lcStartup) << "show step 26 demo tracks";
    installDemoTracks();

    qCDebug(lcStartup) << "show step 27 library connections closed";
    library->closeAllConnectionFromThread();

    qCDebug(lcStartup) << "show step 28 pending message";
    receivedMessageFromAnotherQuvaraInstance(m_pendingMessage);

    qCDebug(lcStartup) << "show step 29 store mode";
    if (auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow)) {
        window->setStoreMode(settings.isStoreMode());
        if (window->getIsStoreMode())
            QTimer::singleShot(2000, window, &dj::view::DJMainWindow::StartStoreMode);
    }

    qCDebug(lcStartup) << "show step 30 visuals toggle";
    // The window's vjingToggled reaches vjingToggled (wireMainWindow).

    qCDebug(lcStartup) << "show step 31 visuals window";
    if (auto* avs = qobject_cast<dj::visuals::AvsWindow*>(m_avsWindow.data()))
        avs->closeWindow();

    // What the start-up changed ("run-count", "news-id", "version-number",
    // "load_demo_songs", "master_headroom") reaches config.xml at once, in one atomic write.
    settings.modifyWhileActive();

    if (qEnvironmentVariable("QUVARA_DEBUG_WINDOW") == "1") {
        m_debugWindow = new DebugWindow;
        m_debugWindow->show();
    }

    qCDebug(lcStartup) << "show step 32 done";
    return !mainWindowClosing();
}

qint64 MainController::nextRunCount(const QString& stored, bool* store)
{
    bool ok = false;
    const int value = stored.toInt(&ok);
    if (store)
        *store = true;
    if (!ok)
        return 1;
    if (value < 0) {
        if (store)
            *store = false;
        return value;
    }
    return value < kLastRunCount ? qint64(value) + 1 : -1;
}

bool MainController::clearsMasterHeadroom(const QString& storedVersion)
{
    const auto numbers = [](const QString& text) {
        std::array<int, 3> parts {};
        const QStringList split = text.split('.');
        for (int i = 0; i < 3; ++i)
            parts[size_t(i)] = split.value(i).toInt();
        return parts;
    };
    if (storedVersion.split('.').size() != 3 || QString(kVersionNumber).split('.').size() != 3)
        return false;
    const std::array<int, 3> lastToClear {6, 3, 2};
    return numbers(storedVersion) <= lastToClear && numbers(kVersionNumber) > lastToClear;
}

void MainController::installDemoTracks()
{
    auto& settings = *dj::settings_manager::instance();
    const int reload = settings.get_property(SETTINGS_GENERAL, "load_demo_songs").toInt();
    if (checkDemoTrackInDemoCopyDir(0) && reload == 0 && checkDemoTrackInDemoCopyDir(1))
        return;
    const QString copyFolder = dj::get_democopy_directory();
    QDir().mkpath(copyFolder);
    copyDirectory(dj::get_demo_directory(false), copyFolder);
    QList<AudioMediaInfo*> items;
    dj::getDemoFromXML(dj::toUniversalSeparators(copyFolder + "/demo.xml"), &items, {});
    int loaded = 0;
    for (AudioMediaInfo* item : std::as_const(items)) {
        const QString file = dj::toUniversalSeparators(QFileInfo(copyFolder + "/" + item->source).absoluteFilePath());
        if (QFileInfo::exists(file)) {
            dj::control_value value;
            value.text = file;
            emit send_ui_action(dj::UIActionEnum::load, item->deck, value);
            ++loaded;
        }
        delete item;
    }
    qCDebug(lcStartup) << "demo tracks loaded:" << loaded << "of" << items.size();
    settings.set_property(SETTINGS_GENERAL, "load_demo_songs", "0");
}

} // namespace dj::main
