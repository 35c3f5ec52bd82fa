/*
 * Joins two shared streaming clients to the library, the byte-source registry, the TIDAL sign-in
 * and the decks. Installing registers the clients first, then connects the sign-in, and last, if
 * there is an engine, its session and deck signals. A deck's request goes to the client's
 * getMedia; finished, progress and failed signals come back the same way. Removal takes the
 * registrations down in reverse order, releasing each client after its own.
 */
#include "app/StreamingWiring.h"
#include "app/EngineDecks.h"

#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/IStreamingFileSource.h"
#include "dbase/LibraryServices.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "services/streaming/TidalSignInRelay.h"
#include "services/streaming/TidalStreaming.h"
#include "view/main/MainWindowServices.h"
#include "view/streaming/SoundcloudGo.h"
#include "view/streaming/TidalPopup.h"
#include "view/streaming/TidalSubscriptionDialog.h"

#include <array>

namespace dj::main {

using dj::streaming::SoundcloudStreaming;
using dj::streaming::TidalStreaming;

void installStreamingServices(dj::audio::BassControl* engine)
{
    const QSharedPointer<SoundcloudStreaming> soundcloud = SoundcloudStreaming::getInstance();
    // The std::shared_ptr made from this pointer has a deleter that deletes nothing. It only holds
    // a copy of the QSharedPointer, which is dropped with the last std::shared_ptr, so the two
    // pointer types never both delete the client.
    SoundcloudStreaming* client = soundcloud.data();
    // The library holds the client for as long as it is registered.
    dj::dbase::LibraryServices::setSoundCloudService(
        std::shared_ptr<dj::dbase::SoundCloudService>(client, [keep = soundcloud](dj::dbase::SoundCloudService*) { }));
    dj::audio::IStreamingFileSource::install(dj::audio::IStreamingFileSource::SoundCloud, client);
    const QSharedPointer<TidalStreaming> tidal = TidalStreaming::getInstance();
    TidalStreaming* tidalClient = tidal.data();
    dj::dbase::LibraryServices::setTidalService(
        std::shared_ptr<dj::dbase::TidalService>(tidalClient, [keep = tidal](dj::dbase::TidalService*) { }));
    dj::audio::IStreamingFileSource::install(dj::audio::IStreamingFileSource::Tidal, tidalClient);
    // The sign-in refreshes the token the client found expired; the client checks each
    // subscription the sign-in reads.
    auto* relay = dj::streaming::TidalSignInRelay::instance();
    QObject::connect(tidalClient, &TidalStreaming::sendRequestForToken, relay,
        &dj::streaming::TidalSignInRelay::refreshRequested, Qt::UniqueConnection);
    // The client as context object ends this connection when the client is destroyed, so the
    // captured pointer is not used afterwards. Qt cannot make a lambda connection unique, so this
    // function is meant to run once per client.
    QObject::connect(relay, &dj::streaming::TidalSignInRelay::subscriptionRead, tidalClient,
        [tidalClient] { tidalClient->checkSubscription(); });
    QObject::connect(tidalClient, &TidalStreaming::subscriptionDialogRequested, tidalClient,
        [] { dj::view::showTidalSubscriptionDialog(); });
    dj::view::MainWindowServices::instance().abortStreamingAnalysis = [] {
        // Only clients that already exist are told to stop; null skips the call.
        if (const auto running = TidalStreaming::instanceIfCreated())
            running->abortAnalysis();
        if (const auto running = SoundcloudStreaming::instanceIfCreated())
            running->abortAnalysis();
    };
    // Without an engine the clients stay registered, but no session or deck is connected.
    if (!engine)
        return;
    // Direct, so the session call finishes in the emitting thread before the engine's emit
    // returns; a queued one would run at some later time.
    QObject::connect(engine, &dj::audio::BassControl::streamingSessionStarted, client,
        [client] { client->startSession(); }, Qt::DirectConnection);
    QObject::connect(engine, &dj::audio::BassControl::streamingSessionEnded, client,
        [client] { client->endSession(); }, Qt::DirectConnection);
    const auto decks = engineDecks(engine);
    using dj::audio::BassStream;
    for (BassStream* deck : decks) {
        if (!deck)
            continue;
        // Queued, so a deck does not wait for the fetch to be set up and each slot runs in its
        // receiver's thread. The client's answers go to every connected deck, whichever one asked,
        // so telling them apart is left to the slots.
        QObject::connect(deck, &BassStream::getSoundCloudMedia, client, &SoundcloudStreaming::getMedia,
            Qt::QueuedConnection);
        QObject::connect(client, &SoundcloudStreaming::downloadFinished, deck, &BassStream::soundcloudFinished,
            Qt::QueuedConnection);
        QObject::connect(client, &SoundcloudStreaming::downloadProgress, deck, &BassStream::soundcloudProgressed,
            Qt::QueuedConnection);
        QObject::connect(client, &SoundcloudStreaming::downloadFailed, deck, &BassStream::soundcloudFailed,
            Qt::QueuedConnection);
        QObject::connect(deck, &BassStream::getTidalMedia, tidalClient, &TidalStreaming::getMedia, Qt::QueuedConnection);
        QObject::connect(tidalClient, &TidalStreaming::downloadFinished, deck, &BassStream::tidalFinished,
            Qt::QueuedConnection);
        QObject::connect(tidalClient, &TidalStreaming::downloadProgress, deck, &BassStream::tidalProgressed,
            Qt::QueuedConnection);
        QObject::connect(tidalClient, &TidalStreaming::downloadFailed, deck, &BassStream::tidalFailed,
            Qt::QueuedConnection);
    }
}

void installStreamingWindows()
{
    // Each call makes a new popup for the given window; nothing here keeps a pointer to it.
    dj::view::MainWindowServices::instance().makeSoundcloudPopup = [](QWidget* window) -> QWidget* {
        return new dj::view::SoundcloudGo(window);
    };
    dj::view::MainWindowServices::instance().makeTidalPopup = [](QWidget* window) -> QWidget* {
        return new dj::view::TidalPopup(window);
    };
}

void removeStreamingServices()
{
    // Cleared first, so the window cannot call into a client while the clients are being taken
    // down.
    dj::view::MainWindowServices::instance().abortStreamingAnalysis = nullptr;
    // The byte source was installed as a raw pointer, so it is cleared before the references that
    // keep the client alive are given up.
    dj::audio::IStreamingFileSource::install(dj::audio::IStreamingFileSource::Tidal, nullptr);
    dj::dbase::LibraryServices::setTidalService(nullptr);
    TidalStreaming::releaseInstance();
    dj::audio::IStreamingFileSource::install(dj::audio::IStreamingFileSource::SoundCloud, nullptr);
    dj::dbase::LibraryServices::setSoundCloudService(nullptr);
    SoundcloudStreaming::releaseInstance();
}

} // namespace dj::main
