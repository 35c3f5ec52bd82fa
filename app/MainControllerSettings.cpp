// Settings loading, the main window's stored geometry, the interface language and the
// splash texts of the application controller.
#include "app/MainController.h"

#include "app/ControllerWiring.h"
#include "app/EffectsPageWiring.h"
#include "app/KeyboardWiring.h"
#include "midi/ControllerSettings.h"
#include "midi/MidiController.h"
#include "app/ProgramEntry.h"
#include "app/SettingsPagesWiring.h"
#include "app/VjingPageWiring.h"
#include "app/ControllerPagesWiring.h"
#include "settings/controllers/settings_mapping.h"
#include "audio/control/BassControl.h"
#include "audio/record/RecordSettings.h"
#include "audio/record/RecordingRecovery.h"
#include "core/FileUtils.h"
#include "core/SplashScreen.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/audio/AudioDeviceSource.h"
#include "settings/audio/EasyStart.h"
#include "settings/audio/settings_audio.h"
#include "view/main/MainWindowServices.h"
#include "view/main/DJMainWindow.h"
#if __has_include("settings/settings_panel.h")
#include "settings/settings_panel.h"
#endif

#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <QScreen>
#include <QTranslator>

namespace dj::main {

void MainController::loadMainSettings()
{
    auto* settings = dj::settings_manager::instance();
    // Before anything asks getSettingsPannel(0): the wizard, the picker, the controller
    // popup and the about page's reset reach the audio page through it.
    dj::audio::registerAudioDeviceLookups();
    if (!settings->getSettingsPannel(SETTINGS_AUDIO)) {
        auto* audio = new dj::audio::settings_audio;
        // The window's OK row applies it with the other pages.
        addButtons(audio);
        settings->register_settings_panel(SETTINGS_AUDIO, audio);
    }
    // The video-mixing page publishes the stored vjing settings the visuals read.
    dj::main::buildVjingPage([this](dj::settings_panel* page) { addButtons(page); });
    // The Effects page over the engine's effect list, in every start.
    dj::main::buildEffectsPage(dj::audio::BassControl::instanceIfCreated());
    // Every main window makes its wizard through this, once, after the engine exists.
    dj::view::MainWindowServices::instance().makeStartScreen = [this](QWidget* window) {
        auto* wizard = new EasyStart(window);
        m_startScreen = wizard;
        return dj::view::MainWindowServices::StartScreen {wizard,
            [wizard](bool toLanguage, bool continueAfter) { wizard->reload(toLanguage, continueAfter); },
            [wizard] { return wizard->GetStage(); }};
    };
    // The audio, visuals, accounts, general, deck, recording, mixer, browser and about pages
    // (with their bottom rows, registrations and signals) come with the settings pages.
    connect(settings, &dj::settings_manager::hideBar, this, &MainController::hideBar);
    connect(settings, &dj::settings_manager::settings_closed, this, &MainController::showBar);
    // The recorder and the decks read the recording options before any page exists.
    dj::audio::fillRecordSettingsAtStart();
    // A recording a crash cut short gets its header and end time before anything records.
    dj::audio::recoverInterruptedRecordings(dj::global_settings.record.get().directory);
    loadSettingsPages();
}

void MainController::loadAudioSettings()
{
    qRegisterMetaType<dj::cfg_mixer>("cfg_mixer");
    auto* engine = dj::audio::BassControl::instanceIfCreated();
    if (!engine)
        return;
    connectMixerPage(engine);
    qRegisterMetaType<std::vector<dj::audio::AudioElement>>();
    if (auto* page = audioPage())
        connectAudioPage(page, engine);
    connect(engine, &dj::audio::BassControl::send_audio_property_changed_fps_rate, dj::settings_manager::instance(),
        &dj::settings_manager::received_audio_property_changed);
}

void MainController::connectAudioPage(dj::audio::settings_audio* page, dj::audio::BassControl* engine)
{
    // Every list goes through the no-device fallback, so the engine keeps its clock.
    connect(page, &dj::audio::settings_audio::settings_audio_changed, engine,
        [engine](std::vector<dj::audio::AudioElement> elements) {
            engine->applyOutputsSettings(withNoDeviceFallback(std::move(elements)));
        });
    connect(engine, &dj::audio::BassControl::applyAudioSettingsOverride, page,
        &dj::audio::settings_audio::applySettingsOverride);
    connect(engine, &dj::audio::BassControl::outputsSettingsApplied, page,
        &dj::audio::settings_audio::onOutputsSettingsApplied);
}

dj::audio::settings_audio* MainController::audioPage()
{
    return qobject_cast<dj::audio::settings_audio*>(
        dj::settings_manager::instance()->getSettingsPannel(SETTINGS_AUDIO));
}

std::vector<dj::audio::AudioElement> MainController::audioPageElements()
{
    auto* page = audioPage();
    return page ? page->getElements(false, false) : std::vector<dj::audio::AudioElement>();
}

std::vector<dj::audio::AudioElement> MainController::withNoDeviceFallback(std::vector<dj::audio::AudioElement> elements)
{
    std::erase_if(elements, [](const dj::audio::AudioElement& e) { return !e.device || e.channel < 0; });
    return elements.empty() ? defaultAudioElements() : elements;
}

QString MainController::audioStartAlert(const QStringList& failedDevices)
{
    auto* page = audioPage();
    if (!page || page->getOutputDevices().isEmpty())
        return tr("No output device found: playing through “%1”").arg(dj::audio::kNoSoundName);
    if (!page->missingOutputName().isEmpty())
        return tr("Sound card “%1” not found: playing through “%2”")
            .arg(page->missingOutputName(), page->currentOutputName());
    if (!failedDevices.isEmpty())
        return tr("Cannot open sound card “%1”").arg(failedDevices.join("”, “"));
    return {};
}

void MainController::loadMidiSettings()
{
    auto* settings = dj::settings_manager::instance();
    const QStringList arguments = QCoreApplication::arguments();
    // Step 1: the controllers in use and their mappings, in the controllers page's place
    // (the pages' widgets come with the mapping editor); its first refresh starts the
    // first enumeration.
    if (!m_controllerSettings)
        m_controllerSettings = dj::main::createControllerSettings();
    if (arguments.contains("-store")) {
        settings->settings_store_mode(true);
        dj::reportUsageEvent(dj::TrackingEvents::store_mode, QStringLiteral("store_mode"));
    }
    if (arguments.contains("-clearcache"))
        settings->clearBrowserCache();
    // Steps 4-5: a re-enumeration refreshes the controllers in use; a controller that joins
    // is greeted.
    connect(m_controllerSettings, &dj::midi::ControllerSettings::consoleConnected, this,
        &MainController::receiveConsoleConnected, Qt::UniqueConnection);
    dj::main::loadKeyboardMap(qobject_cast<dj::view::DJMainWindow*>(m_mainWindow), [this](dj::SettingsPageBase* page) {
#if __has_include("settings/settings_panel.h")
        addButtons(static_cast<dj::settings_panel*>(page));
#else
        Q_UNUSED(page)
#endif
    });
    // Step 7: the mapping page (which reads the catalogue) and the in-app mapping mode.
    m_mappingPage = dj::main::buildControllerPages(m_controllerSettings,
        qobject_cast<dj::view::DJMainWindow*>(m_mainWindow), [this](dj::settings_panel* page) { addButtons(page); });
    // Step 8: a ".djm" handed to the program is imported on the mapping page.
    connect(this, &MainController::importDjm, m_mappingPage, &dj::settings_mapping::importMidiMappingFile,
        Qt::UniqueConnection);
}

MainController::WindowPlacement MainController::resolutionPlacement(const QString& text, const QSize& available)
{
    WindowPlacement placement;
    if (!text.contains('*'))
        return placement; // empty (or without a state mark): full screen
    const QStringList parts = text.split('*', Qt::KeepEmptyParts);
    const int width = parts.value(0).toInt();
    const int height = parts.value(1).toInt();
    placement.size = QSize(std::min(width, available.width()), std::min(height, available.height()));
    placement.centred = true;
    if (parts.size() >= 4)
        placement.mode = WindowPlacement::FullScreen;
    else if (parts.size() == 3)
        placement.mode = WindowPlacement::Maximized;
    else if (width < available.width() || height < available.height())
        placement.mode = WindowPlacement::Normal;
    else
        placement.mode = WindowPlacement::Maximized;
    return placement;
}

QString MainController::resolutionText(const QSize& size, bool maximized, bool fullScreen)
{
    QString text = QString::number(size.width()) + "*" + QString::number(size.height());
    if (fullScreen)
        text += "**";
    else if (maximized)
        text += "*";
    return text;
}

void MainController::applyPlacement(const WindowPlacement& placement, bool show)
{
    if (!m_mainWindow)
        return;
    if (placement.centred) {
        m_mainWindow->resize(placement.size);
        if (QScreen* primary = QGuiApplication::primaryScreen()) {
            const QRect area = primary->availableGeometry();
            const QRect frame = m_mainWindow->frameGeometry();
            m_mainWindow->move(area.center().x() - (frame.right() - frame.left()) / 2,
                area.center().y() - (frame.bottom() - frame.top()) / 2);
        }
    }
    // Sized to the screen first, so a desktop without a window manager (a kiosk, Xvfb)
    // still gets the whole screen.
    QScreen* screen = QGuiApplication::primaryScreen();
    switch (placement.mode) {
    case WindowPlacement::FullScreen:
        if (screen && !placement.centred)
            m_mainWindow->setGeometry(screen->geometry());
        if (show)
            m_mainWindow->showFullScreen();
        break;
    case WindowPlacement::Maximized:
        if (screen)
            m_mainWindow->setGeometry(screen->availableGeometry());
        if (show)
            m_mainWindow->showMaximized();
        break;
    case WindowPlacement::Normal:
        if (show)
            m_mainWindow->show();
        break;
    }
}

MainController::WindowPlacement MainController::storedPlacement() const
{
    const QString text = dj::settings_manager::instance()->get_property(SETTINGS_GENERAL, "resolution");
    QSize available(1920, 1080);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        available = screen->availableGeometry().size();
    return resolutionPlacement(text, available);
}

void MainController::setResolution()
{
    applyPlacement(storedPlacement(), true);
    QCoreApplication::processEvents();
}

void MainController::placeMainWindow()
{
    // Sized now, so the layouts are built for the size it will show at.
    applyPlacement(storedPlacement(), false);
}

void MainController::writeResolution()
{
    if (!m_mainWindow)
        return;
    dj::settings_manager::instance()->set_property(SETTINGS_GENERAL, "resolution",
        resolutionText(m_mainWindow->geometry().size(), m_mainWindow->isMaximized(), m_mainWindow->isFullScreen()));
}

void MainController::loadLanguage()
{
    const QString suffix = dj::settings_manager::instance()->get_property(SETTINGS_GENERAL, "lang-file-sufix");
    if (_translator)
        QCoreApplication::removeTranslator(_translator);
    else
        _translator = new QTranslator;
    const QString name = "strings." + (suffix.isEmpty() ? QLocale::system().name() : suffix);
    if (_translator->load(name, FileUtils::getResourceRoot() + "/locale"))
        QCoreApplication::installTranslator(_translator);
    dj::settings_manager::instance()->translateSettingsWindow();
}

void MainController::showSplashMessage(const QString& text)
{
    if (m_splash)
        m_splash->showMessage(text + "\n", Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
    QCoreApplication::processEvents();
}

bool MainController::MySplashScreenProc(int percent, void* controller)
{
    auto* self = static_cast<MainController*>(controller);
    if (!self)
        return true;
    self->showSplashMessage(tr("Loading audio database...") + " " + QString::number(percent) + "%");
    return true;
}

} // namespace dj::main
