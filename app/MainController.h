#pragma once

// The application controller: brings every subsystem up in order behind the splash
// screen, wires the engine, the main window and the library, hands forwarded command
// lines on, and shuts everything down again (its own thread stores the library while the
// GUI thread shows the progress).
//
// All slots run on the GUI thread; the thread itself runs once, during destruction.
#include "app/ShutdownProgress.h"
#include "app/StartupMarks.h"
#include "audio/engine/AudioElement.h"
#include "core/AUDIOEnum.h"
#include "core/DJErrorEnum.h"
#include "core/DecksConfig.h"
#include "core/UIActionEnum.h"
#include "core/console_id.h"
#include "core/control_value.h"
#include "platform/system/DisplaySleepInhibitor.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSurfaceFormat>
#include <QThread>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class DebugWindow;
class QHBoxLayout;
class QDialog;
class QMainWindow;
class QPushButton;
class QScreen;
class QTranslator;

namespace dj::audio {
class BassControl;
class settings_audio;
}

namespace dj::common {
class SplashScreen;
class updateChecker;
struct News;
} // namespace dj::common

namespace dj::dbase {
class DeckTrackLibrary;
}

namespace dj::midi {
class ControllerSettings;
}
namespace dj {
class settings_panel;
class settings_mapping;
}

namespace dj::main {

class MainController : public QThread
{
    Q_OBJECT

public:
    static constexpr const char* kVersionNumber = "6.8.1";
    static constexpr qint64 kLastRunCount = 1999999999;
    static constexpr int kShutdownWaitMs = 15;
    static constexpr int kStoreModeDelayMs = 2000;

    MainController(dj::common::SplashScreen* splash, const bool& vulkan, QSurfaceFormat& avsFormat,
        QWidget* parent = nullptr);
    ~MainController() override;

    // The start-up sequence; false when the main window was closed before it ended.
    bool show();
    void createSkin();

    // Settings loading.
    void loadMainSettings();
    void loadAudioSettings();
    void loadMidiSettings();
    // A settings page's bottom row: its info label first, then OK (the controller's shared
    // button with reuse); the page's "defaultHorizontalLayout" when it has one.
    QHBoxLayout* getButtons(dj::settings_panel* page, bool reuse);
    // The row of getButtons(page, false), appended to the page's layout when it is new.
    void addButtons(dj::settings_panel* page);
    // The settings pages built here, with their rows and registrations.
    void loadSettingsPages();
    // The about page (15) with the shared OK button, the update checker and the news links.
    void loadAboutPage();
    // Places and shows the main window as the "resolution" setting says.
    void setResolution();
    static void loadLanguage();
    void showSplashMessage(const QString& text);
    static bool MySplashScreenProc(int percent, void* controller);

    // Shutdown and demo content.
    static bool ShutdownProgressProc(int percent, void* controller);
    static void backupFile(const QString& path);
    static bool copyDirectory(const QString& from, const QString& to);
    static bool checkDemoTrackInDemoCopyDir(int index);

    void setNotifications();
    void createAvs();
    // Fills the visuals' format once, just before their first window is made.
    void setAvsFormatProbe(std::function<QSurfaceFormat()> probe) { m_avsFormatProbe = std::move(probe); }

    QMainWindow* mainWindow() const { return m_mainWindow; }
    ShutdownProgress& shutdownProgress() { return m_progress; }
    dj::common::updateChecker* updates() const { return m_updateChecker; }
    QString pendingMessage() const { return m_pendingMessage; }
    bool isWired() const { return m_wired; }
    // Runs the close action (value 0) as a session end asks: logout, Ctrl+C, kill.
    void requestSessionClose();

    // The audio elements of a first run: Master on the system's default output (the first
    // null output when null devices stand in for the sound cards), or on device 0
    // "No sound" when there is none.
    static std::vector<dj::audio::AudioElement> defaultAudioElements();
    // The registered audio page; null before loadMainSettings.
    static dj::audio::settings_audio* audioPage();
    // The audio page's routing for the engine at start.
    static std::vector<dj::audio::AudioElement> audioPageElements();
    // An empty list, or the placeholder of no device, becomes defaultAudioElements().
    static std::vector<dj::audio::AudioElement> withNoDeviceFallback(std::vector<dj::audio::AudioElement> elements);
    // The alert of a start whose stored card is absent, or without any output device.
    static QString audioStartAlert(const QStringList& failedDevices);
    // The audio page's three connections to the engine (the page's routing in, the
    // engine's override request and its re-application done out).
    static void connectAudioPage(dj::audio::settings_audio* page, dj::audio::BassControl* engine);
    static constexpr int kDeviceAlertPriority = 10;
    // The wizard's result when another interface language was chosen.
    static constexpr int kStartStageLanguage = 16;

    // Where the main window goes for a "resolution" text on a screen's available area.
    struct WindowPlacement
    {
        enum Mode { Normal, Maximized, FullScreen };
        Mode mode = FullScreen;
        QSize size; // invalid for full screen without a stored size
        bool centred = false;
    };
    static WindowPlacement resolutionPlacement(const QString& text, const QSize& available);
    // The "resolution" text a window of that size and state writes.
    static QString resolutionText(const QSize& size, bool maximized, bool fullScreen);

    // The visuals window's screen index and geometry for the stored "screen" and
    // "resolution" texts; screens are (name, geometry, available area) in system order.
    struct ScreenInfo
    {
        QString name;
        QRect geometry;
        QRect available;
    };
    struct AvsPlacement
    {
        int screen = -1;
        QRect geometry;
        WindowPlacement::Mode mode = WindowPlacement::Maximized;
    };
    static AvsPlacement avsPlacement(const QList<ScreenInfo>& screens, int mainWindowScreen,
        const QString& storedScreen, const QString& storedResolution);

    // The run count after a start, from the stored text; *resetFirst when "0" is to be
    // stored before it. *store false when nothing is to be stored (a negative count).
    static qint64 nextRunCount(const QString& stored, bool* store);
    // Whether the stored previous version is old enough to clear the master headroom.
    static bool clearsMasterHeadroom(const QString& storedVersion);

    // Notification texts as they are kept in the settings.
    static QString percentEncode(const QString& text);
    static QString percentDecode(const QString& stored);
    // The academy and help texts the help area shows for the stored settings (both empty
    // when "show-notifications" is 0 or no number).
    struct NotificationTexts
    {
        QString academy;
        QString help;
    };
    static NotificationTexts notificationTexts(const QString& show, const QString& academy, const QString& help);
    // What a link of a news text does.
    enum class NewsLinkAction { Nothing, OpenUrl, ShowLearning, ShowFx, StemsSettings };
    static NewsLinkAction newsLinkAction(const QString& link);

    // How links leave the program (tests replace the system browser).
    using UrlOpener = std::function<bool(const QUrl&)>;
    static void setUrlOpener(UrlOpener opener);

public slots:
    void updateAudio(dj::AUDIOEnum property, int deck, QVariant value);
    void showAvs();
    void closeAvs(const QString& screen, int width, int height, bool fullScreen, bool maximized);
    void vjingToggled(bool on);
    void updateNotifications();
    void show_update_popup(const QString& version);
    void show_news_popup(const dj::common::News& news);
    void receive_test_skin_close(dj::UIActionEnum action, int channel, dj::control_value value);
    void recreateMainWindow();
    void install_update(const QString& path);
    void databaseBeginUnload();
    void databaseEndUnload();
    void receiveConsoleConnected(const QString& name, const QString& picture, dj::console_id* id);
    void showBar();
    void hideBar();
    void setEnabled(bool enabled);
    void getNewsLink(const QString& link);
    void receivedMessageFromAnotherQuvaraInstance(const QString& message);

signals:
    void get_update();
    void sendShutdownProgress(float percent);
    void sendDatabaseBeginUnload();
    void sendDatabaseEndUnload();
    void send_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void send_message_received_from_another_quvara_instance(
        dj::UIActionEnum action, int channel, dj::control_value value);
    void console_connected(QString name);
    void importDjm(QString path);
    void showLearning();
    void send_error(dj::DJErrorEnum kind, int channel, QVariant value);

protected:
    void run() override;

private:
    struct DeckMessage
    {
        int property = dj::AUDIO_PROPERTY_178;
        QVariant value;
        bool isEmpty() const { return property == dj::AUDIO_PROPERTY_178 && value.isNull(); }
    };
    void clearDeckCache();
    void connectEngineAndLibrary();
    void installDemoTracks();
    void installLibraryServices(dj::audio::BassControl* engine);
    void wireMainWindow();
    bool mainWindowClosing() const;
    void writeResolution();
    void applyPlacement(const WindowPlacement& placement, bool show);
    WindowPlacement storedPlacement() const;
    // Sizes the main window as stored without showing it: it shows once, finished.
    void placeMainWindow();

    std::array<DeckMessage, 4> m_deckCache;
    QPointer<QWidget> m_avsWindow; // the visuals window; none until the visuals exist
    QString m_startAlert; // shown once the window is wired
    QPointer<QDialog> m_startScreen; // the current window's first-run wizard
    QPointer<DebugWindow> m_debugWindow; // the developer panel (QUVARA_DEBUG_WINDOW=1)
    dj::midi::ControllerSettings* m_controllerSettings = nullptr; // the controller pages' settings
    dj::settings_mapping* m_mappingPage = nullptr; // owned by the settings store
    // The library as the decks ask it for a track's stored information.
    std::unique_ptr<dj::dbase::DeckTrackLibrary> m_deckLibrary;
    std::unique_ptr<StartupMarks> m_startupMarks;
    QSurfaceFormat& m_avsFormat;
    std::function<QSurfaceFormat()> m_avsFormatProbe;
    const bool& m_vulkan;
    QWidget* m_parent;
    QMainWindow* m_mainWindow = nullptr;
    DecksConfig m_storedDecks; // the stored deck layout, applied when the window is wired
    dj::common::SplashScreen* m_splash;
    dj::common::updateChecker* m_updateChecker = nullptr;
    ShutdownProgress m_progress;
    QString m_updateText;
    QString m_pendingMessage;
    // Lent to the about page, which the settings store deletes first: a guarded pointer.
    QPointer<QPushButton> m_okButton;
    // Held from construction to shutdown step 18.
    quvara::platform::DisplaySleepInhibitor m_sleepInhibitor;
    bool m_newsShown = false;
    bool m_wired = false; // the forwarding signal reaches the main window
    bool m_windowClosing = false;
    QMetaObject::Connection m_closeConnection; // the window's close action to us

    static QTranslator* _translator;
};

} // namespace dj::main
