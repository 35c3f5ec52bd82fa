/*
 * Fills callbacks on the view layer with lambdas that reach the engine, the library, the streaming
 * accounts and the upload dialogs. Little more than wiring happens during the call itself; the
 * work runs when a view invokes a callback. The library instance is fetched once and captured as a
 * raw pointer by the cover and media callbacks, so it has to outlive their use. The engine, by
 * contrast, is looked up at each read.
 */
#include "app/SkinElementServices.h"

#include "analysis/OverviewWaveform.h"
#include "dbase/CoverImageManager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/Track.h"
#include "dbase/TrackFileTypes.h"
#include "audio/control/BassControl.h"
#include "midi/MappingAction.h"
#include "view/skin/GUIView.h"
#include "view/skin/SkinServices.h"
#include "view/skin/dropzone_view.h"
#include "view/skin/songpos_view.h"
#include "view/skin/visual_view.h"
#include "services/streaming/StreamingAccounts.h"
#include "services/streaming/StreamingEndpoints.h"
#include "services/upload/MixCloudManager.h"
#include "view/record/Encoding_options.h"
#include "view/record/UploadToMixCloudDialog.h"
#include "view/streaming/UploadToSoudCloudDialog.h"
#include "view/widgets/PongGame.h"

#include "core/UsageEvents.h"

#include <QDragMoveEvent>
#include <QMimeData>

void installSkinElementServices()
{
    // The hidden game reads the decks' volume faders straight from the engine (atomics).
    dj::view::PongGame::setDeckLevelReader([](int deck) -> std::optional<float> {
        // Asks only for an engine that already exists, so reading a level does not create one;
        // without an engine the game gets no value rather than 0.
        auto* engine = dj::audio::BassControl::instanceIfCreated();
        if (!engine)
            return std::nullopt;
        return engine->getDeckLevel(deck);
    });
    // Layout changes and the hidden game are analytics screens.
    dj::view::SkinServices::instance().reportScreen = [](const QString& screen) { dj::reportUsageScreen(screen); };
    dj::view::SkinServices::instance().showGame = [](QWidget* window) {
        auto* game = new dj::view::PongGame(window);
        // Each request makes a new game, so a closed one has to free itself instead of staying
        // allocated.
        game->setAttribute(Qt::WA_DeleteOnClose);
        game->show();
    };

    // The catalogue is read later (start-up step 15); the skin asks again when mapping
    // mode starts.
    dj::view::SkinServices::instance().isMappable = [](dj::UIActionEnum action) {
        return dj::isMappableAction(action);
    };

    dj::view::SkinServices::instance().makeRecordingOptions = [](QWidget*) {
        // The dialog gets no parent here, although a window is passed in. The getter returned with
        // it captures the raw pointer and may be called only while the dialog is alive.
        auto* dialog = new dj::audio::Encoding_options();
        return dj::view::SkinServices::RecordingOptions {dialog, [dialog] { return dialog->getResponse(); }};
    };

    // Sharing: service 0 is SoundCloud, 1 Mixcloud.
    dj::view::SkinServices::instance().isSignedIn = [](int service) {
        // Without an accounts object the answer is "not signed in". Any number other than 0 takes
        // the Mixcloud branch, where a non-empty access token counts as signed in.
        if (service == 0) {
            const auto* accounts = dj::streaming::StreamingAccounts::find();
            return accounts && accounts->isScConnected();
        }
        return !dj::upload::MixCloudManager::instance()->accessToken().isEmpty();
    };
    dj::view::SkinServices::instance().makeUploadDialog = [](int service, const QString& path,
                                                              QWidget* window) -> QWidget* {
        // The check comes before any dialog is made: service 0 needs a non-empty API address, the
        // other asks its manager.
        const bool configured = service == 0 ? !dj::streaming::StreamingEndpoints::soundcloudApi().isEmpty()
                                             : dj::upload::MixCloudManager::isConfigured();
        if (!configured) {
            const QString text = QObject::tr("Sharing is not available: no upload service is set up.");
            // The notice goes through the window when that is a GUIView. For any other window the
            // null return is the only sign, so callers have to expect null.
            if (auto* hub = qobject_cast<dj::view::GUIView*>(window))
                hub->received_error(dj::DJERROR_NOTICE, 0,
                    QVariant::fromValue(dj::UIDJError(dj::DJERROR_NOTICE, text, 95, 0)));
            return nullptr;
        }
        if (service == 0)
            return new dj::view::UploadToSoudCloudDialog(path, window);
        return new dj::view::UploadToMixCloudDialog(path, window);
    };

    dj::view::songpos_view::setWaveformRenderer(&dj::audio::getWaveformImageFromData);

    dj::view::dropzone_view::setDataSupportedCheck([](const QMimeData* mime) {
        // The library's check takes a drag event, so the data is wrapped in a temporary one on the
        // stack; its position, buttons and modifiers are only fillers.
        QDragMoveEvent probe(QPoint(), Qt::CopyAction, mime, Qt::NoButton, Qt::NoModifier);
        return dj::dbase::isDataSupported(&probe);
    });

    auto* library = dj::dbase::FPlaylistDatabase::getInstance();
    // The first callback answers whether a path is in the library; the second requests that
    // track's cover at a given size and does nothing for an unknown path.
    dj::view::visual_view::setCoverLibrary({
        [library](const QString& path) { return library->m_allTracksContains(path); },
        [library](const QString& path, const QSize& size) {
            if (const dj::dbase::TrackPtr track = library->m_allTracksValue(path))
                library->ProcessTracksCover(track, size, QVariant());
        },
    });
    dj::view::visual_view::setCoverSource([library](const QString& path, const QSize& size) {
        const dj::dbase::TrackPtr track = library->m_allTracksValue(path);
        // A path the library does not know gives a null image.
        if (!track)
            return QImage();
        return dj::CoverImageManager::getInstance()->getImage(
            track->getTag(dj::dbase::ColCoverImage), track->getTag(dj::dbase::ColAbsolutePath), size);
    });
    // The now-playing file's lines carry the library's texts of the heard tracks.
    dj::view::SkinServices::instance().mediaInfo = [library](const QString& path) {
        // For an unknown path the record is returned as constructed, with its path left unset too.
        dj::AudioMediaInfo media;
        if (const dj::dbase::TrackPtr track = library->m_allTracksValue(path)) {
            media.path = path;
            media.title = track->getTag(dj::dbase::ColTitle);
            media.artist = track->getTag(dj::dbase::ColArtist);
            media.album = track->getTag(dj::dbase::ColAlbum);
        }
        return media;
    };
    // Unique, so a second install does not deliver each cover update twice.
    QObject::connect(library, &dj::dbase::FPlaylistDatabase::updateCoverForTrack,
        dj::view::CoverNotices::instance(), &dj::view::CoverNotices::updateCoverForTrack, Qt::UniqueConnection);
}
