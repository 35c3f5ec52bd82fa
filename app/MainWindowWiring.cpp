/*
 * Builds the main window and ties it to the engine and the library through signals, slots and a
 * few installed hooks. createMainWindow runs first, because parts of the interface look up their
 * makers during construction; the other window functions take the pointer it returns and ignore a
 * null one. In wireMainWindow actions travel from the window to the engine, while state and errors
 * travel back. unwireEngine withdraws the hooks that ask the engine directly.
 */
#include "app/MainWindowWiring.h"
#include "app/StreamingWiring.h"

#include "app/EngineDeckPositions.h"
#include "app/SkinElementServices.h"
#include "app/TrackToolsServices.h"
#include "audio/control/BassControl.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "settings/settings_window.h"
#include "view/main/DJMainWindow.h"
#include "view/main/MainHelpOverlay.h"
#include "view/main/MainWindowServices.h"
#include "view/skin/EngineFeed.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QStatusBar>

namespace dj::main {

dj::view::DJMainWindow* createMainWindow()
{
    // Set before the first widget exists, so the widgets start out with this font.
    QGuiApplication::setFont(QFont("Roboto"));
    dj::view::MainHelpOverlay::install();
    installStreamingWindows();
    // The browser reads the side-panel tools' makers while the window is built.
    installTrackTools();
    auto* window = new dj::view::DJMainWindow(nullptr, QStringLiteral("QMainWindow { background: #121212; }"));
    window->setWindowTitle("Quvara");
    window->setWindowIcon(QIcon(":/main/res/quvara.svg"));
    // Called for its side effect: QMainWindow creates the status bar on the first request.
    window->statusBar();
    installSkinElementServices();
    // The settings window is made on its first use, hosted in the main window's stack.
    dj::settings_manager::setWindowFactory([] { return new dj::settings_window; });
    return window;
}

void initMainWindow(dj::view::DJMainWindow* window)
{
    if (window)
        window->init();
}

void wireMainWindow(dj::view::DJMainWindow* window, dj::audio::BassControl* engine,
    dj::dbase::FPlaylistDatabase* library, const DecksConfig& decks)
{
    using dj::audio::BassControl;
    using dj::view::GUIView;
    if (!window)
        return;
    // The QPointer turns null when the engine is deleted, so the answer becomes false instead of a
    // call on a dead object. With a null engine it is false from the start.
    dj::view::MainWindowServices::instance().isDeckInDualUse = [engine = QPointer<BassControl>(engine)](int deck) {
        return engine && engine->isDeckInDualUse(deck);
    };
    if (engine) {
        dj::view::EngineFeed::instance()->attach(engine);
        EngineDeckPositions::install(engine);
        // Queued, so the engine handles an action from its own thread's event loop and not inside
        // the window's emit. The unique flag has to be combined with it in one value, hence the
        // cast.
        QObject::connect(window, &GUIView::send_ui_action, engine, &BassControl::received_ui_action,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        QObject::connect(engine, &BassControl::send_audio_property_changed_fps_rate, window,
            &GUIView::received_audio_property_changed, Qt::UniqueConnection);
        QObject::connect(engine, &BassControl::send_error, window, &GUIView::received_error, Qt::UniqueConnection);
    }
    window->setSettingsWindow();
    // The stored layout goes to the window once the engine can answer its actions.
    window->loadDeckConfig(decks);
    // Independent of the engine block above: a window without an engine still gets the library's
    // signals.
    if (library) {
        using dj::dbase::FPlaylistDatabase;
        using dj::view::DJMainWindow;
        QObject::connect(library, &FPlaylistDatabase::updateMode, window, &DJMainWindow::libraryModeChanged,
            Qt::UniqueConnection);
        QObject::connect(library, &FPlaylistDatabase::show_stop_analyze, window, &DJMainWindow::setAnalysisRunning,
            Qt::UniqueConnection);
        QObject::connect(library, &FPlaylistDatabase::show_stop_analyze, window, &DJMainWindow::ShowStopAnalyze,
            Qt::UniqueConnection);
        QObject::connect(window, &DJMainWindow::stopAnalysisRequested, library, &FPlaylistDatabase::StopAnalyze,
            Qt::UniqueConnection);
        // The library's notices (a damaged file, files an import left out, a failed write) reach
        // the alert line.
        QObject::connect(library, &FPlaylistDatabase::send_error, window, &GUIView::received_error,
            Qt::UniqueConnection);
    }
    window->setStoreMode(dj::settings_manager::instance()->isStoreMode());
}

// Has to run while the engine still exists. It resets only the position source and the dual-use
// check; Qt drops the signal connections itself when either end is destroyed.
void unwireEngine()
{
    EngineDeckPositions::install(nullptr);
    dj::view::MainWindowServices::instance().isDeckInDualUse = nullptr;
}

} // namespace dj::main
