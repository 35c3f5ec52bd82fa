// The browser panel's streaming side: the services' downloads and media requests, the
// accounts' sign-in (SoundCloud's paid tier bar, the Tidal request), the catalogue refreshes,
// and the Beatport cart, offline library and playlist commands of the track menus. Every
// part exists only for a registered service; sign-in needs the accounts page as well.
#include "browser/browser_view.h"

#include "browser/BrowserPrompts.h"
#include "browser/CategoryList.h"
#include "browser/ExplorerTreeView.h"
#include "browser/TrackListView.h"
#include "core/SettingsConnectPageBase.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/models/BrowserCategory.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMetaMethod>
#include <limits>

namespace dj::view {

using namespace dj::dbase;

namespace {

constexpr std::array<int, 3> kFavoriteKinds {16, 17, 19}; // albums, artists, tracks

// A one-shot wait on a sign-in widget's profile signal; none when the widget lacks it.
QMetaObject::Connection connectProfileSignal(QObject* widget, const char* signal, QObject* receiver, const char* slot)
{
    if (!widget || widget->metaObject()->indexOfSignal(signal) < 0)
        return {};
    const QMetaMethod from = widget->metaObject()->method(widget->metaObject()->indexOfSignal(signal));
    const QMetaMethod to = receiver->metaObject()->method(receiver->metaObject()->indexOfSlot(slot));
    return QObject::connect(widget, from, receiver, to);
}

// Ends a one-shot wait once its account is signed in, and refreshes that account.
template <typename Refresh>
void endWaitWhenSignedIn(bool signedIn, QMetaObject::Connection& wait, Refresh refresh)
{
    if (!signedIn)
        return;
    QObject::disconnect(wait);
    wait = {};
    refresh();
}

// The store's track ids of the tracks' paths (the ones without a numeric id left out).
QList<qint64> beatportIdsOf(const QList<TrackPtr>& tracks)
{
    QStringList paths;
    for (const TrackPtr& track : tracks)
        paths << track->getTag(ColAbsolutePath);
    return browser_view::beatportTrackIds(paths);
}

} // namespace

SettingsConnectPageBase* browser_view::accountsPage()
{
    return dynamic_cast<SettingsConnectPageBase*>(settings_manager::instance()->getSettingsPannel(SETTINGS_CONNECT));
}

bool browser_view::isTidalSignedIn()
{
    const SettingsConnectPageBase* page = accountsPage();
    return page && page->isTidalConnected() && LibraryServices::tidalService();
}

// --- Services -------------------------------------------------------------------------

void browser_view::connectStreamingServices()
{
    // The notifier tells of every (un)registration; the connections follow the service
    // that is registered now, and the ones to a replaced service are dropped.
    auto* notifier = StreamingServicesNotifier::instance();
    for (auto changed : {&StreamingServicesNotifier::beatportChanged, &StreamingServicesNotifier::soundCloudChanged,
             &StreamingServicesNotifier::tidalChanged})
        connect(notifier, changed, this, &browser_view::connectStreamingServices, Qt::UniqueConnection);
    auto replace = [this](QPointer<QObject>& held, QObject* now) {
        if (held == now)
            return false;
        if (held) {
            held->disconnect(this);
            disconnect(this, nullptr, held, nullptr);
        }
        held = now;
        return now != nullptr;
    };

    const std::shared_ptr<BeatportService> beatport = LibraryServices::beatportService();
    if (replace(m_beatportService, beatport.get())) {
        BeatportService* service = beatport.get();
        connect(service, &BeatportService::connected, this, &browser_view::receiveBeatPortConnected);
        connect(service, &BeatportService::trackProgress, this, &browser_view::receive_beatport_download_progress,
            Qt::QueuedConnection);
        connect(this, &browser_view::getBeatportMedia, service, [service](qint64 id) { service->downloadTrack(id); });
    }

    const std::shared_ptr<SoundCloudService> soundCloud = LibraryServices::soundCloudService();
    if (replace(m_soundCloudService, soundCloud.get())) {
        SoundCloudService* service = soundCloud.get();
        connect(service, &SoundCloudService::downloadProgress, this, &browser_view::receiveStreamingProgress);
        connect(service, &SoundCloudService::downloadFinished, this, &browser_view::streamingFinished);
        connect(service, &SoundCloudService::downloadFailed, this, &browser_view::streamingFailed);
        connect(service, &SoundCloudService::mixFailed, this, &browser_view::send_error);
        connect(this, &browser_view::getSoundcloudMedia, service, &SoundCloudService::getMedia);
    }

    const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService();
    if (replace(m_tidalService, tidal.get())) {
        TidalService* service = tidal.get();
        connect(service, &TidalService::downloadProgress, this, &browser_view::receiveStreamingProgress);
        connect(service, &TidalService::downloadFinished, this, &browser_view::streamingFinished);
        connect(service, &TidalService::downloadFailed, this, &browser_view::streamingFailed);
        connect(service, &TidalService::mixFailed, this, &browser_view::send_error);
        connect(this, &browser_view::getTidalMedia, service, &TidalService::getMedia);
    }
}

void browser_view::receiveStreamingProgress(QString path, float progress)
{
    if (m_table)
        m_table->updateProgress(path, progress * 100.0f, PROGRESS_STYLE_DOWNLOAD);
}

void browser_view::receiveBeatPortConnected(bool, QString)
{
    m_table->updateTableView();
}

void browser_view::streamingFinished(QString path, bool analyse)
{
    m_analysisQueue << path;
    FPlaylistDatabase::getInstance()->GetMediaInfo(path, analyse, m_channel, ANALYZE_PRIORITY_LOW, allAnalysisKinds());
}

void browser_view::streamingFailed(QString path)
{
    FPlaylistDatabase::getInstance()->skipFile(path);
}

// --- Accounts -------------------------------------------------------------------------

void browser_view::initStreamingAccounts()
{
    SettingsConnectPageBase* page = accountsPage();
    if (!page)
        return;
    if (page->isGoConnected())
        refreshSoundcloud();
    else if (!m_soundCloudProfileWait)
        m_soundCloudProfileWait = connectProfileSignal(
            page->getSoundCloudWidget(), "ProfileUpdated()", this, "soundCloudProfileUpdated()");
    if (page->isTidalConnected())
        refreshTidal();
    else if (!m_tidalProfileWait)
        m_tidalProfileWait
            = connectProfileSignal(page->getTidalWidget(), "profileUpdated()", this, "tidalProfileUpdated()");
}

void browser_view::soundCloudProfileUpdated()
{
    const SettingsConnectPageBase* page = accountsPage();
    endWaitWhenSignedIn(page && page->isGoConnected(), m_soundCloudProfileWait, [this] { refreshSoundcloud(); });
}

void browser_view::tidalProfileUpdated()
{
    const SettingsConnectPageBase* page = accountsPage();
    endWaitWhenSignedIn(page && page->isTidalConnected(), m_tidalProfileWait, [this] { refreshTidal(); });
}

void browser_view::refreshSoundcloud()
{
    SettingsConnectPageBase* page = accountsPage();
    if (m_signInBar && m_signInBar->isVisible() && page && page->isGoConnected())
        m_signInBar->hide();
    const std::shared_ptr<SoundCloudService> service = LibraryServices::soundCloudService();
    if (!service)
        return;
    if (m_categoryList && m_categoryList->getCurrentCategory() == CAT_SOUNDCLOUD && m_lastSoundcloudCategory != 0)
        UpdateTracksTables(m_lastSoundcloudPath, m_lastSoundcloudCategory, m_lastSoundcloudData);
    service->getSCPlaylists(SoundCloudService::kMyPlaylists);
    service->getSCPlaylists(SoundCloudService::kLikedPlaylists);
    service->getSCPlaylists(SoundCloudService::kStreamPlaylists);
    if (page)
        page->saveSettings();
}

void browser_view::refreshTidal()
{
    const std::shared_ptr<TidalService> service = LibraryServices::tidalService();
    if (!service)
        return;
    for (int type = 13; type <= 17; ++type)
        service->getTidalPlaylists(type, QString());
    service->getTidalTracks(QString(), 13);
    if (SettingsConnectPageBase* page = accountsPage())
        page->saveSettings();
}

void browser_view::updateSoundcloudLoginPage(QString path, int category, QVariant data)
{
    const SettingsConnectPageBase* page = accountsPage();
    // Only a registered service with an accounts page can be signed in to.
    const bool signInPossible = page && LibraryServices::soundCloudService();
    const bool goConnected = signInPossible && page->isGoConnected();
    const bool paidList = category >= 83 && category <= 86;
    if (paidList && signInPossible && !goConnected)
        m_signInBar->show();
    else if (m_signInBar->isVisible())
        m_signInBar->hide();

    if ((category >= 78 && category <= 82) || (category >= 87 && category <= 95)) {
        // Lists shown under two nodes are kept as the one they stand for.
        const int stored = category == 94 ? 93 : (category == 88 ? 80 : (category == 87 ? 78 : category));
        const int before = m_lastSoundcloudCategory;
        m_lastSoundcloudPath = path;
        m_lastSoundcloudCategory = stored;
        m_lastSoundcloudData = data;
        if (signInPossible && !goConnected && stored != before && isVisible())
            emit showGo(false);
        return;
    }
    m_lastSoundcloudPath.clear();
    m_lastSoundcloudCategory = 0;
    m_lastSoundcloudData = QVariant();
}

void browser_view::updateTidalLoginPage(QString path)
{
    if (!m_categoryList || m_categoryList->getCurrentCategory() != CAT_TIDAL)
        return;
    const SettingsConnectPageBase* page = accountsPage();
    if (page && LibraryServices::tidalService() && !page->isTidalConnected() && isVisible())
        emit showTidal();
    m_lastTidalPath = path;
}

// --- Track menu entries ---------------------------------------------------------------

void browser_view::checkFavorites()
{
    const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService();
    if (!tidal)
        return;
    QStringList paths;
    for (const QModelIndex& index : chosenVisibleRows())
        paths << index.data(kPathRole).toString();
    for (size_t k = 0; k < kFavoriteKinds.size(); ++k) {
        const auto [text, favourite] = tidal->checkFavoriteItems(paths, kFavoriteKinds[k]);
        m_tidalFavoriteActions[k]->setText(text);
        m_tidalFavoriteActions[k]->setData(favourite);
    }
}

void browser_view::addFavorite(QAction* action)
{
    const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService();
    if (!tidal || !action)
        return;
    int kind = kFavoriteKinds.back();
    for (size_t k = 0; k < kFavoriteKinds.size(); ++k)
        if (m_tidalFavoriteActions[k] == action)
            kind = kFavoriteKinds[k];
    QStringList paths;
    for (const QModelIndex& index : chosenVisibleRows())
        paths << index.data(kPathRole).toString();
    tidal->addFavoriteItems(paths, !action->data().toBool(), kind, false);
}

void browser_view::RemoveFromTidalPlaylist()
{
    if (const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService())
        tidal->addTracks(m_lastTidalPath, selectedPaths(), false);
}

void browser_view::AddRemoveToBeatportCart()
{
    const std::shared_ptr<BeatportService> beatport = LibraryServices::beatportService();
    const int direction = m_beatportCartAction->data().toInt();
    if (!beatport || direction == 0)
        return;
    for (qint64 id : beatportIdsOf(selectedTracks())) {
        if (direction > 0)
            beatport->addTrackToDefaultCart(id);
        else
            beatport->removeTrackfromDefaultCart(id);
    }
}

void browser_view::AddRemoveToBeatportOffline()
{
    const std::shared_ptr<BeatportService> beatport = LibraryServices::beatportService();
    const int direction = m_beatportOfflineAction->data().toInt();
    if (!beatport || direction == 0)
        return;
    for (qint64 id : beatportIdsOf(selectedTracks())) {
        if (id > std::numeric_limits<int>::max())
            continue; // the offline library takes 32-bit track numbers only
        if (direction > 0)
            beatport->addFileToLocker(int(id));
        else
            beatport->removeFileFromLocker(int(id));
    }
    // One refresh after the last removal.
    if (direction < 0)
        beatport->updateOfflineTracks();
}

} // namespace dj::view
