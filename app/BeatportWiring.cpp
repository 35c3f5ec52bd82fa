/*
 * Joins the Beatport manager to the library, the browser's sign-in and the engine's decks, and
 * takes it out again at shutdown. Deck requests run straight into the manager on the emitting
 * thread, while its results return to the decks through their event queues. The sign-in panel and
 * BeatportManager::_instance are shared between set-up and removal, and removal clears the hooks
 * that reach them before it deletes the manager.
 */
#include "app/BeatportWiring.h"
#include "app/EngineDecks.h"

#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/IBeatportStreams.h"
#include "browser/ExplorerTreeView.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "services/beatport/BeatportLibraryService.h"
#include "services/beatport/BeatportManager.h"
#include "settings/connect/settings_connect.h"
#include "view/streaming/BeatportLoginWidget.h"

#include <QPointer>
#include <array>

namespace dj::main {

namespace {

// The QPointer turns null by itself if the panel is destroyed elsewhere, so the next sign-in makes
// a new one instead of using a dead pointer.
QPointer<BeatportLoginWidget>& browserSignIn()
{
    static QPointer<BeatportLoginWidget> panel;
    return panel;
}

} // namespace

void installBeatportService(dj::audio::BassControl* engine)
{
    BeatportManager* manager = BeatportManager::instance();
    // Reads _instance at each call instead of capturing the manager, so a caller gets null once
    // removal has reset it.
    dj::audio::IBeatportStreams::registerInstance(
        []() -> dj::audio::IBeatportStreams* { return BeatportManager::_instance; });
    dj::dbase::LibraryServices::setBeatportService(std::make_shared<dj::beatport::BeatportLibraryService>(manager));
    BeatportManager::recordStore() = [](const QString& path, dj::dbase::BPTrackInfo info) {
        dj::dbase::FPlaylistDatabase::getInstance()->SaveBPTrackInfoToDatabase(path, info);
    };
    // The browser's "Connect" node: one hidden panel opens the sign-in in the browser.
    dj::view::ExplorerTreeView::beatportSignIn() = [] {
        if (!browserSignIn())
            browserSignIn() = new BeatportLoginWidget(nullptr, false);
        browserSignIn()->authenticate();
        browserSignIn()->authenticateToBeatport();
    };
    // Without an engine the hooks above are still installed; only the connections below are left
    // out.
    if (!engine)
        return;
    QObject::connect(manager, &BeatportManager::addOfflinefailed, engine,
        &dj::audio::BassControl::receiveBeatportLockerErrorMessage, Qt::QueuedConnection);
    const auto decks = engineDecks(engine);
    using dj::audio::BassStream;
    for (BassStream* deck : decks) {
        if (!deck)
            continue;
        // On the engine thread, as the deck asks; the manager carries them to its own.
        QObject::connect(deck, &BassStream::prepareBeatportStream, manager, &BeatportManager::prepareStream,
            Qt::DirectConnection);
        QObject::connect(deck, &BassStream::unloadBeatportStream, manager, &BeatportManager::unload,
            Qt::DirectConnection);
        QObject::connect(deck, &BassStream::reportBeatportPosition, manager, &BeatportManager::reportDeckPosition,
            Qt::DirectConnection);
        // Queued, so the deck's slots run from its own thread's event loop and never inside the
        // manager's emit.
        QObject::connect(manager, &BeatportManager::trackLoaded, deck, &BassStream::receive_beatport_download_finished,
            Qt::QueuedConnection);
        QObject::connect(manager, &BeatportManager::trackProgress, deck,
            &BassStream::receive_beatport_download_progress, Qt::QueuedConnection);
        QObject::connect(manager, &BeatportManager::failed, deck, &BassStream::receive_beatport_download_fail,
            Qt::QueuedConnection);
    }
}

void buildAccountsPage(const std::function<void(dj::settings_panel*)>& buttons)
{
    auto* settings = dj::settings_manager::instance();
    if (settings->getSettingsPannel(SETTINGS_CONNECT))
        return;
    auto* page = new dj::settings_connect;
    // Runs before the page is registered; an empty function is allowed.
    if (buttons)
        buttons(page);
    settings->register_settings_panel(SETTINGS_CONNECT, page);
}

void removeBeatportService()
{
    dj::audio::IBeatportStreams::registerInstance(nullptr);
    BeatportManager::recordStore() = nullptr;
    dj::view::ExplorerTreeView::beatportSignIn() = nullptr;
    delete browserSignIn().data();
    // The service was built on the manager's pointer, so it leaves LibraryServices before the
    // manager is deleted.
    dj::dbase::LibraryServices::setBeatportService(nullptr);
    delete BeatportManager::_instance;
    BeatportManager::_instance = nullptr;
}

} // namespace dj::main
