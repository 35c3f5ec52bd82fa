// Shutdown of the application controller: the destructor's order, the library stored on
// the controller's own thread, the backups, and the demo content's copy.
#include "app/MainController.h"
#include "app/BeatportWiring.h"
#include "app/StreamingWiring.h"

#include "analysis/TagsManagement.h"

#include "app/DebugWindow.h"
#include "app/MainWindowWiring.h"
#include "app/SettingsPagesWiring.h"
#include "app/ProgramEntry.h"
#include "audio/control/BassControl.h"
#include "core/QtSingleApplication.h"
#include "core/paths.h"
#include "core/sched.h"
#include "core/settings_manager.h"
#include "dbase/DeckTrackLibrary.h"
#include "midi/ControllerSettings.h"
#include "midi/MidiController.h"
#include "view/main/DJMainWindow.h"
#include "view/main/MainWindowServices.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/LibraryFiles.h"
#include "tools/DemoCatalog.h"
#include "settings/audio/settings_audio.h"
#include "core/UsageEvents.h"
#include "services/usage/UsageReporting.h"
#include "view/widgets/ModalDialogManager.h"
#include "services/update/updateChecker.h"

#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSqlDatabase>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTranslator>

namespace dj::main {

MainController::~MainController()
{
    qCDebug(lcStartup) << "shutdown step 1-2 deck layouts";
    // Each enumerated controller's deck layout, under each of its port names.
    if (auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow);
        window && dj::midi::MidiController::exists()) {
        DecksConfig current;
        window->getDeckConfig(current);
        for (const dj::midi::MidiDeviceEntry& entry : dj::midi::MidiController::getInstance()->enum_midi_device_names()) {
            for (const QString& name : entry.id.portNames) {
                DecksConfig decks = current;
                decks.name = name;
                decks.hasMotorJog = entry.id.decks.hasMotorJog;
                decks.maxPitchRange = entry.id.decks.maxPitchRange;
                decks.hasDualUsb = entry.id.decks.hasDualUsb;
                dj::settings_manager::instance()->saveDecksConfig(decks, name);
            }
        }
    }

    qCDebug(lcStartup) << "shutdown step 3 update checker";
    delete m_updateChecker;
    m_updateChecker = nullptr;

    qCDebug(lcStartup) << "shutdown step 4 wizard and output box";
    // The wizard's maker keeps this controller; no window made later may call it.
    dj::view::MainWindowServices::instance().makeStartScreen = nullptr;
    if (auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow))
        window->deleteStart();
    if (auto* page = audioPage())
        page->deleteBox();

    delete m_debugWindow.data(); // its connections to the engine end with it

    qCDebug(lcStartup) << "shutdown step 5 engine";
    unwireEngine(); // the waveforms stop asking the engine first
    connectMixerPage(nullptr); // the effect list goes with the engine
    dj::audio::BassControl::release();
    removeStreamingServices(); // the decks asked the clients for bytes until they closed
    removeBeatportService();

    m_deckLibrary.reset(); // the decks that asked it went with the engine

    qCDebug(lcStartup) << "shutdown step 6 main window";
    if (auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow)) {
        DecksConfig decks = m_storedDecks;
        window->getDeckConfig(decks);
        decks.loaded = true;
        dj::settings_manager::instance()->saveDecksConfig(decks, QString());
    }
    delete m_mainWindow;
    m_mainWindow = nullptr;

    qCDebug(lcStartup) << "shutdown step 7 activation window";
    if (auto* app = qobject_cast<QtSingleApplication*>(QCoreApplication::instance()))
        app->setActivationWindow(nullptr);

    qCDebug(lcStartup) << "shutdown step 8 controller runtime";
    // Cancels a running enumeration, joins the input threads, sends the exit messages.
    dj::midi::MidiController::release();

    qCDebug(lcStartup) << "shutdown step 9-10 storing the library";
    // The engine went at step 5; its last notes to the library (a tempo, a play count) are
    // delivered now, while the tracks they name are alive, and not during the storing
    // thread's clear of the tracks.
    QCoreApplication::sendPostedEvents(dj::dbase::FPlaylistDatabase::getInstance(), QEvent::MetaCall);
    quvara::sched::startThread(this);
    while (!wait(QDeadlineTimer(kShutdownWaitMs)))
        QCoreApplication::processEvents();
    QCoreApplication::processEvents(); // the queued end-unload

    qCDebug(lcStartup) << "shutdown step 11 backups";
    backupFile(dj::get_user_directory() + "/Quvara.db");
    backupFile(dj::get_user_directory() + "/config.xml");

    qCDebug(lcStartup) << "shutdown step 12 settings";
    dj::settings_manager::release();

    qCDebug(lcStartup) << "shutdown step 13-15 devices, controllers page, Beatport";
    delete m_controllerSettings;
    m_controllerSettings = nullptr;
    dj::audio::settings_audio::clearDevices();
    // The controllers page and the Beatport object come with their subsystems.

    qCDebug(lcStartup) << "shutdown step 16 popup queue";
    ModalDialogManager::release();
    // Every decoding thread has stopped with the engine: the tag manager can go (it
    // uninstalls itself from the engine and the library).
    dj::audio::TagsManagement::deleteInstance();
    dj::usage::uninstallReporters();

    qCDebug(lcStartup) << "shutdown step 17 translator";
    if (_translator) {
        QCoreApplication::removeTranslator(_translator);
        delete _translator;
        _translator = nullptr;
    }

    qCDebug(lcStartup) << "shutdown step 18 display sleep";
    m_sleepInhibitor.release();

    qCDebug(lcStartup) << "shutdown step 19 visuals window";
    delete m_avsWindow.data();
    delete m_okButton.data();

    qCDebug(lcStartup) << "shutdown done";
}

void MainController::run()
{
    quvara::sched::setThreadRole(2);
    dj::trackUsageEvent(dj::TrackingEvents::exit, 0, 0, QString(), QString());
    dj::reportUsageEvent(dj::TrackingEvents::exit, QString());
    emit sendDatabaseBeginUnload();
    dj::dbase::FPlaylistDatabase::getInstance()->Cleanup(&MainController::ShutdownProgressProc, this);
    // Writes that waited for a file in use go out now that nothing plays.
    dj::audio::TagsManagement::getInstance()->writeAllTags(true);
    // Records queued after the library closed (a late analysis or tag result) are written
    // now, while the database driver exists; left to the workers' static destruction, their
    // save thread would run after the driver's registry is gone. Nothing queues after this.
    if (const auto workers = dj::dbase::LibraryServices::workers()) {
        dj::dbase::LibraryServices::setWorkers(nullptr);
        workers->stopAll(nullptr, nullptr);
    }
    emit sendDatabaseEndUnload();
}

bool MainController::ShutdownProgressProc(int percent, void* controller)
{
    auto* self = static_cast<MainController*>(controller);
    if (!self)
        return true;
    if (self->m_progress.isCancelled())
        return false;
    emit self->sendShutdownProgress(float(percent));
    return true;
}

void MainController::databaseBeginUnload() { }

void MainController::databaseEndUnload()
{
    m_progress.close();
}

void MainController::backupFile(const QString& path)
{
    const QString folder = dj::get_user_directory() + "/backup";
    QDir().mkpath(folder);
    const QFileInfo source(path);
    const QString suffix = source.suffix();
    const QString target =
        folder + "/" + source.baseName() + "_back_" + QDate::currentDate().toString("yyyy_MM_dd") + "." + suffix;
    if (source.exists() && !QFileInfo::exists(target)) {
        if (suffix == "db" || dj::dbase::isSqliteFile(path))
            dj::dbase::backupDatabase(path, target);
        else
            dj::dbase::copyFileComplete(path, target);
    }
    const QStringList backups =
        QDir(folder).entryList({"*." + suffix}, QDir::Files, QDir::Time | QDir::Reversed);
    if (backups.size() >= 6)
        QFile::remove(folder + "/" + backups.first());
}

bool MainController::copyDirectory(const QString& from, const QString& to)
{
    const QDir source(from);
    if (!source.exists())
        return false;
    QDir target(to);
    if (!target.exists() && !target.mkpath("."))
        return false;
    for (const QString& name : source.entryList(QDir::Files, QDir::Unsorted)) {
        if (QFileInfo::exists(target.filePath(name)))
            continue;
        if (!dj::dbase::copyFileComplete(source.filePath(name), target.filePath(name)))
            return false;
    }
    for (const QString& name : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (QFileInfo::exists(target.filePath(name)))
            continue;
        // A folder appears under its name only once all of it is there.
        const QString part = target.filePath(name) + QLatin1String(dj::dbase::kPartSuffix);
        QDir(part).removeRecursively();
        if (!copyDirectory(source.filePath(name), part) || !QDir().rename(part, target.filePath(name)))
            return false;
    }
    return true;
}

bool MainController::checkDemoTrackInDemoCopyDir(int index)
{
    const QString folder = dj::get_democopy_directory();
    if (!QFileInfo(folder).isDir())
        return false;
    QList<AudioMediaInfo*> items;
    dj::getDemoFromXML(dj::toUniversalSeparators(folder + "/demo.xml"), &items, {});
    const bool present = index >= 0 && index < items.size() && QFileInfo::exists(folder + "/" + items.at(index)->source);
    qDeleteAll(items);
    return present;
}

} // namespace dj::main
