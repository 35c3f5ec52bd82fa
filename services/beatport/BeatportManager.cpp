/*
 * Runs the service session and turns the client's replies into signals for the library. The object
 * is a QThread that lives on its own thread, while public methods may be called from others and
 * client callbacks come on the client's thread; the record cache, cart and qualities therefore
 * each have a lock. Requests go out through the client and return to a reply method, which updates
 * the shared state first and emits afterwards. The client may be absent, in which case requests do
 * nothing. The sign-in address is available only after the client has first reported its session
 * state.
 */
#include "services/beatport/BeatportManager.h"

#include "core/SettingsCategory_enum.h"
#include "core/paths.h"
#include "core/sched.h"
#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/beatport/BeatportCatalog.h"
#include "services/beatport/kit/BeatportNetworkClient.h"
#include "services/beatport/kit/BeatportRequests.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBeatport, "quvara.beatport")

using dj::beatport::kit::QueryReply;
using dj::beatport::kit::Request;
namespace requests = dj::beatport::kit::requests;

BeatportManager* BeatportManager::_instance = nullptr;

namespace {

constexpr const char* kSessionKey = "beatport-session";
constexpr const char* kDefaultRedirect = "http://127.0.0.1/desktop/beatport";

QString connectSetting(const char* key)
{
    // Trimming makes a setting of blanks count as empty, which is what getAuthentificationUrl
    // tests for.
    return dj::settings_manager::instance()->get_property(dj::SETTINGS_CONNECT, QLatin1String(key)).trimmed();
}

std::unique_ptr<dj::beatport::kit::Client> makeNetworkClient()
{
    dj::beatport::kit::SessionStore store;
    store.load = [] {
        return dj::settings_manager::instance()->get_secret_property(dj::SETTINGS_CONNECT, QLatin1String(kSessionKey));
    };
    // The store belongs to the GUI thread; the client's thread hands the write over.
    store.save = [](const QString& token) {
        // The token is captured by value because the write may run after the client's own string
        // is gone.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [token] {
            dj::settings_manager::instance()->set_secret_property(dj::SETTINGS_CONNECT, QLatin1String(kSessionKey),
                token);
        });
    };
    return std::make_unique<dj::beatport::kit::NetworkClient>(&dj::beatport::kit::Endpoints::fromSettings,
        std::move(store));
}

} // namespace

BeatportManager* BeatportManager::instance()
{
    // Created at the first call with no lock, so that call must finish before other threads ask
    // for the instance.
    if (!_instance)
        _instance = new BeatportManager(true);
    return _instance;
}

// With false the client is null, which is why the methods test m_client before using it.
BeatportManager::BeatportManager(bool withClient)
    : BeatportManager(withClient ? makeNetworkClient() : nullptr)
{
}

// Signals are connected before the thread starts. Connections without an explicit type choose
// direct or queued delivery at each emit, so those made here become queued for outside callers
// once the object has moved to its own thread.
BeatportManager::BeatportManager(std::unique_ptr<dj::beatport::kit::Client> client)
    : m_client(std::move(client))
    , m_authorization(std::make_unique<dj::auth::NativeAppAuthorization>())
{
    qRegisterMetaType<dj::dbase::BPPlaylistList>("BPPlaylistList");
    qRegisterMetaType<dj::dbase::BPTrackInfoList>("BPTrackInfoList");
    qRegisterMetaType<dj::dbase::EnumRefreshType>("EnumRefreshType");
    QDir().mkpath(dj::get_user_directory() + QLatin1String("/beatport"));
    if (m_client)
        m_client->setPartnerCallback([this](int event, const QString& text) { partnerEvent(event, text); });
    // The authorization is the context object, so the code is handled on its thread and not in the
    // manager's event loop.
    connect(m_authorization.get(), &dj::auth::NativeAppAuthorization::codeReceived, m_authorization.get(),
        [this](const QString& code, const QString& verifier, const QString& redirectUri) {
            if (m_client)
                m_client->login(code, verifier, redirectUri);
        });
    setObjectName(QStringLiteral("BPManager"));
    // The direct connection sets the flag during the emit, before queued receivers see the signal.
    // The arguments are ignored: connected(false) also marks the manager ready, since it too shows
    // that the client has reported.
    connect(this, &BeatportManager::connected, this, [this] { m_ready = true; }, Qt::DirectConnection);
    connect(this, &BeatportManager::sendPrepareStream, this, &BeatportManager::receivePrepareStream);
    connect(this, &BeatportManager::sendAddFileToLocker, this, &BeatportManager::receiveAddFileToLocker);
    quvara::sched::startThread(this, QThread::NormalPriority);
    // An object can only be moved away by the thread it belongs to, so this has to be called here,
    // on the constructing thread.
    moveToThread(this);
}

BeatportManager::~BeatportManager()
{
    // Ends the event loop in run and waits for the thread, so that it no longer uses the members
    // when they are destroyed.
    exit(0);
    wait();
    // The client's callbacks may still reach this object until the client is gone.
    m_client.reset();
}

void BeatportManager::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    exec();
    // Only the thread that owns the object can hand it over, so it goes back to the application's
    // thread before this one ends.
    moveToThread(QCoreApplication::instance()->thread());
}

void BeatportManager::login()
{
    if (m_client)
        m_client->login();
}

void BeatportManager::login(const QUrl& url)
{
    // Second half of the browser sign-in: the code taken from the redirect arrives by
    // codeReceived, whose handler passes it to the client.
    if (url.isValid())
        m_authorization->handleRedirect(url);
}

void BeatportManager::logout()
{
    if (!isConnected() || !m_client)
        return;
    m_client->logout();
    emit loggedOut();
}

bool BeatportManager::isConnected() const
{
    // An offline session counts as connected; code that needs the network must also ask
    // isConnectedInOfflineMode.
    const int state = m_client ? m_client->getState() : 0;
    return state == dj::beatport::kit::kSignedIn || state == dj::beatport::kit::kOffline;
}

bool BeatportManager::isConnectedInOfflineMode() const
{
    return m_client && m_client->getState() == dj::beatport::kit::kOffline;
}

QString BeatportManager::apiHost() const
{
    return connectSetting("beatport-api-host");
}

QUrl BeatportManager::getAuthentificationUrl()
{
    const QString base = dj::beatport::kit::Endpoints::apiBaseFor(apiHost());
    const QString clientId = connectSetting("beatport-client-id");
    // An empty address is returned until the client has reported, or when the host gives no API
    // base or the client id is not set.
    if (!m_ready || base.isEmpty() || clientId.isEmpty())
        return {};
    QString redirect = connectSetting("beatport-redirect-uri");
    if (redirect.isEmpty())
        redirect = QLatin1String(kDefaultRedirect);
    // The authorize path hangs off the host and not the API base, so the prefix is cut from the
    // end by its length. With a prefix of "/v4", "<host>/v4" becomes "<host>".
    const QString authorize = base.left(base.size() - int(qstrlen(requests::kApiPrefix)))
        + QLatin1String(requests::kAuthorizePath);
    // The parameters in key order, as the service documents them.
    return dj::auth::NativeAppAuthorization::inKeyOrder(m_authorization->start(QUrl(authorize), clientId, redirect));
}

bool BeatportManager::removeCachedLoginFiles(QString& message)
{
    // The account file is deleted even without a client; the result then is false and the message
    // is left untouched.
    QFile::remove(dj::get_user_directory() + QLatin1String("/beatport/account.json"));
    return m_client ? m_client->removeCachedLoginFiles(message) : false;
}

QString BeatportManager::getConnectionInfoString() const
{
    const dj::beatport::kit::AccountSummary account = m_client ? m_client->account()
                                                               : dj::beatport::kit::AccountSummary();
    return tr("Offline supported: %1\n\nSubscription start date: %2\n\nSubscription end date: %3\n\n"
              "Maximum decks: %4\n\nMaximum offline tracks: %5\n\n")
        .arg(account.offlineSupported ? tr("yes") : tr("no"), account.startDate, account.endDate)
        .arg(account.maxDecks)
        .arg(account.maxOfflineTracks);
}

// Called by the client through the callback set in the constructor, so the signals are emitted on
// whichever thread the client uses.
void BeatportManager::partnerEvent(int event, const QString& text)
{
    switch (event) {
    case dj::beatport::kit::kEventSignedIn:
        emit connected(true, QString());
        updateDefaultCart();
        break;
    case dj::beatport::kit::kEventSignInNeeded:
    case dj::beatport::kit::kEventSignedOut:
        emit connected(false, QString());
        break;
    case dj::beatport::kit::kEventSessionEnded: {
        // Unlike the two cases above, an ended session passes its text on and erases the cached
        // login; the message from that removal is not used.
        emit connected(false, text);
        QString scratch;
        removeCachedLoginFiles(scratch);
        break;
    }
    case dj::beatport::kit::kEventOtherDevice:
        emit failed(-1, 4, QStringLiteral("A Beatport session is open on another device."));
        break;
    default:
        break;
    }
}

// ---- information cache and readers

void BeatportManager::addTrackInfoForTrackID(int trackId, const dj::dbase::BPTrackInfo& info)
{
    QMutexLocker lock(&m_infoLock);
    m_info.insert(trackId, info);
}

dj::dbase::BPTrackInfo BeatportManager::getTrackInfoForTrackID(int trackId) const
{
    QMutexLocker lock(&m_infoLock);
    // An unknown id gives a default-constructed record. The copy is made under the lock, so the
    // caller holds nothing that a later insert could change.
    return m_info.value(trackId);
}

void BeatportManager::addTrackToListFromJSON(dj::dbase::BPTrackInfoList* list, const QJsonObject& track)
{
    const dj::dbase::BPTrackInfo info = dj::beatport::readCatalogueTrack(track);
    // A null list is allowed and means the record is only cached.
    if (list)
        list->tracks.append(info);
    addTrackInfoForTrackID(int(info.id), info);
}

void BeatportManager::addTrackToListFromJSON2(dj::dbase::BPTrackInfoList* list, const QJsonObject& track)
{
    const dj::dbase::BPTrackInfo info = dj::beatport::readSearchTrack(track);
    if (list)
        list->tracks.append(info);
    // Both readers fill the same cache, so the latest reading of a track replaces the earlier one,
    // whichever form it came from.
    addTrackInfoForTrackID(int(info.id), info);
}

// ---- cart

void BeatportManager::updateDefaultCart()
{
    if (m_client)
        m_client->query(Request {QLatin1String(requests::kCart)}, [this](const QueryReply& reply) { cartReply(reply); });
}

void BeatportManager::cartReply(const QueryReply& reply)
{
    // A failed reply, or one that arrives after the session has closed, leaves the last known cart
    // in place.
    if (reply.status != 0 || !isConnected())
        return;
    dj::dbase::BPTrackInfoList list;
    list.kind = dj::dbase::BPTrackInfoList::kCart;
    list.page = 0;
    QMap<qint64, qint64> cart;
    // An empty reply is still sent on, with an error text, and the stored cart becomes empty.
    if (reply.reply.isEmpty())
        list.error = tr("Unknown error");
    for (const QJsonValue& element : reply.reply.value(QLatin1String("tracks")).toArray()) {
        const QJsonObject item = element.toObject();
        qint64 trackId = 0;
        qint64 itemId = 0;
        // In a cart entry "item_id" is the track and "id" the entry itself: {"id": 7, "item_id":
        // 500} lists track 500 and maps 500 to 7. An entry without a track is skipped; one without
        // its own id is listed but can't be removed later.
        if (!dj::beatport::kit::intAtKey(item, QStringLiteral("item_id"), &trackId))
            continue;
        dj::dbase::BPTrackInfo info;
        info.id = trackId;
        list.tracks.append(info);
        if (dj::beatport::kit::intAtKey(item, QStringLiteral("id"), &itemId))
            cart.insert(trackId, itemId);
    }
    {
        // The map is built outside the lock and swapped in whole, so readers never see a
        // half-filled cart. The signal follows after the lock is released.
        QMutexLocker lock(&m_cartLock);
        m_cart = cart;
    }
    emit sendTrackList(list);
}

void BeatportManager::addTrackToDefaultCart(qint64 trackId)
{
    if (!m_client)
        return;
    const QByteArray body = QJsonDocument(QJsonObject {{"track_id", trackId}}).toJson(QJsonDocument::Compact);
    m_client->query(Request {QLatin1String(requests::kCartTracks), dj::beatport::kit::kPost, body},
        [this](const QueryReply& reply) {
            // The cart is read again, not extended locally, because the entry id needed for a
            // later removal comes from the service.
            if (reply.status == 0)
                updateDefaultCart();
        });
}

void BeatportManager::removeTrackfromDefaultCart(qint64 trackId)
{
    qint64 itemId = -1;
    {
        QMutexLocker lock(&m_cartLock);
        // -1 marks a track that isn't in the last cart read; no request is sent for it.
        itemId = m_cart.value(trackId, -1);
    }
    if (itemId < 0 || !m_client)
        return;
    m_client->query(Request {QString::fromLatin1(requests::kCartItem).arg(itemId), dj::beatport::kit::kDelete},
        [this](const QueryReply& reply) {
            if (reply.status == 0)
                updateDefaultCart();
        });
}

QMap<qint64, qint64> BeatportManager::cartItems() const
{
    QMutexLocker lock(&m_cartLock);
    return m_cart;
}

// ---- stream quality

void BeatportManager::getMyQuality()
{
    if (m_client)
        m_client->query(Request {QLatin1String(requests::kQualities)},
            [this](const QueryReply& reply) { qualityReply(reply); });
}

void BeatportManager::qualityReply(const QueryReply& reply)
{
    // A failed or unexpected reply keeps the earlier qualities and sends no signal.
    if (reply.status != 0 || !reply.json.isArray())
        return;
    QList<BeatportStreamQuality> qualities;
    for (const QJsonValue& element : reply.json.toArray()) {
        const QJsonObject object = element.toObject();
        // An entry without this text is left out, as it is the value setQuality sends back.
        if (!object.value(QLatin1String("quality")).isString())
            continue;
        BeatportStreamQuality quality;
        quality.quality = object.value(QLatin1String("quality")).toString();
        quality.displayName = dj::beatport::kit::stringAtKey(object, QStringLiteral("display_name"));
        dj::beatport::kit::boolAtKey(object, QStringLiteral("current"), &quality.current);
        dj::beatport::kit::boolAtKey(object, QStringLiteral("available"), &quality.available);
        qualities.append(quality);
    }
    // Stored before the signal, so a receiver that calls getQualities gets the new list.
    setMyQualities(qualities);
    emit sendQualityReady();
}

QList<BeatportStreamQuality> BeatportManager::getQualities() const
{
    QMutexLocker lock(&m_qualityLock);
    return m_qualities;
}

void BeatportManager::setMyQualities(const QList<BeatportStreamQuality>& qualities)
{
    QMutexLocker lock(&m_qualityLock);
    m_qualities = qualities;
}

void BeatportManager::setQuality(int index)
{
    // Works on a copy, so the list can't change between the range test and the use of the index.
    // The index counts in the order getQualities returns.
    const QList<BeatportStreamQuality> qualities = getQualities();
    if (index < 0 || index >= qualities.size() || !m_client)
        return;
    // The text encoded as JSON (quotes and controls escaped); plain texts give the bytes
    // {"quality": "<text>"}.
    const QByteArray array = QJsonDocument(QJsonArray {qualities.at(index).quality}).toJson(QJsonDocument::Compact);
    // Cutting the first and last byte removes the array brackets: ["high"] is 8 bytes, and the 6
    // from position 1 are "high" with its quotes.
    const QByteArray body = "{\"quality\": " + array.mid(1, array.size() - 2) + '}';
    // The reply is not looked at, so the stored "current" flags stay as they are until
    // getMyQuality reads them again.
    m_client->query(Request {QLatin1String(requests::kQuality), dj::beatport::kit::kPatch, body},
        [](const QueryReply&) { });
}
