/*
 * Turns reports into JSON bodies and posts them to the configured endpoint. A report first checks
 * g_sending, takes the elapsed time and the wall clock on the calling thread, then moves to the
 * instance's thread, where send or sendScreen builds the body and postRequest sends or queues it;
 * handleNetworkReply starts the next one. g_staticMutex guards the instance pointer, m_lock the
 * settings, the queue and the request in flight. updateChannel decides whether reports pass, so it
 * has to run after a change of the switch or of the settings.
 */
#include "services/usage/googleAnalytics.h"

#include "core/settings_manager.h"
#include "core/system_info.h"
#include "services/update/UrlOpener.h"
#include "services/usage/UsageReporting.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <utility>

Q_LOGGING_CATEGORY(lcAnalytics, "quvara.usage.analytics")

namespace dj {

namespace {

std::mutex g_staticMutex;
googleAnalytics* g_analytics = nullptr;
std::atomic<bool> g_googleActive {false};
// Switched on and configured: the one flag a report reads before anything else.
std::atomic<bool> g_sending {false};
// Monotonic time of the last report, shared by the reporting threads; takeEngagement moves it on.
std::atomic<qint64> g_lastReportMs {0};

// Guards both clock functions and is held while one runs, so a replacement clock must not call
// setClocks or read the time through these helpers.
std::mutex g_clockMutex;
std::function<qint64()> g_monotonicMs;
std::function<qint64()> g_epochMs;

qint64 monotonicNow()
{
    {
        const std::lock_guard lock(g_clockMutex);
        if (g_monotonicMs)
            return g_monotonicMs();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 epochNow()
{
    {
        const std::lock_guard lock(g_clockMutex);
        if (g_epochMs)
            return g_epochMs();
    }
    return QDateTime::currentMSecsSinceEpoch();
}

// Cuts the application version to at most three parts without the build number: "6.8.1 build 1234"
// becomes "6.8.1 . 1234", splits into four parts, loses the last and gives "6.8.1" after trimming.
// A text with a single part is kept whole.
QString shortVersion()
{
    QString text = usage::applicationVersion();
    text.replace(QLatin1String("build"), QLatin1String("."));
    QStringList parts = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() > 1)
        parts.removeLast();
    for (QString& part : parts)
        part = part.trimmed();
    return parts.mid(0, 3).join(QLatin1Char('.'));
}

} // namespace

// The constructor runs with g_staticMutex held. That mutex is not recursive, so nothing the
// constructor calls may take it, as setGoogleActive does.
googleAnalytics* googleAnalytics::getInstance()
{
    const std::lock_guard lock(g_staticMutex);
    if (!g_analytics)
        g_analytics = new googleAnalytics;
    return g_analytics;
}

void googleAnalytics::destroyInstance()
{
    const std::lock_guard lock(g_staticMutex);
    // Cleared before the deletion, so that new reports return at their first check.
    g_sending = false;
    delete g_analytics;
    g_analytics = nullptr;
}

bool googleAnalytics::getGoogleActive()
{
    return g_googleActive.load();
}

void googleAnalytics::setGoogleActive(bool active)
{
    g_googleActive = active;
    usage::storeGeneralSetting("analytics", active ? QStringLiteral("1") : QStringLiteral("0"));
    // The usage id is brought up to date before updateChannel can open the channel, because the
    // bodies carry it as client_id.
    usage::updateUsageId();
    googleAnalytics* instance = nullptr;
    {
        // The lock covers just the copy of the pointer; updateChannel runs without it.
        const std::lock_guard lock(g_staticMutex);
        instance = g_analytics;
    }
    if (instance)
        instance->updateChannel();
    else
        g_sending = false;
}

googleAnalytics::googleAnalytics()
{
    // Engagement counts from here. Left at 0, the first report would carry the whole reading of
    // the monotonic clock.
    g_lastReportMs = monotonicNow();
    // Start time in whole seconds, sent with each event of this instance so that they belong to
    // one session.
    m_sessionId = epochNow() / 1000;
    g_googleActive = usage::generalSetting("analytics") == u"1";
    m_device.insert("category", "desktop");
    m_device.insert("operating_system", "Linux");
    m_device.insert("operating_system_version", QSysInfo::productVersion());
    const QStringList languages = QLocale::system().uiLanguages();
    if (!languages.isEmpty()) {
        const QLocale first(languages.first());
        // The C locale names no language, so the key is left out. Otherwise "de_DE" is sent as
        // "de-DE".
        if (first.language() != QLocale::C)
            m_device.insert("language", first.name().replace(QLatin1Char('_'), QLatin1Char('-')));
    }
    const QString territory = QLocale::territoryToCode(QLocale::system().territory());
    // Lets through two-letter country codes; an empty code or a numeric region such as "001" is
    // left out.
    if (territory.size() == 2 && territory[0].isLetter() && territory[1].isLetter())
        m_location.insert("country_id", territory);
    // The instance may be created on another thread. Queued calls and the network manager, made
    // later as its child, need it to live on the application's thread.
    if (QCoreApplication::instance() && QCoreApplication::instance()->thread() != QThread::currentThread())
        moveToThread(QCoreApplication::instance()->thread());
    m_userAgent = dj::get_user_agent();
    if (auto* screen = QGuiApplication::primaryScreen()) {
        m_device.insert("screen_resolution",
            QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height()));
    }
    updateChannel();
}

googleAnalytics::~googleAnalytics()
{
    const std::lock_guard lock(m_lock);
    // Emptied before the abort: if the abort runs handleNetworkReply at once, it finds nothing
    // further to post.
    dropPending();
    // Aborting can finish (and free) the reply at once: it is held by a guard of its own.
    if (QPointer<QNetworkReply> reply = std::exchange(m_inFlight, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        if (reply)
            reply->deleteLater();
    }
}

// Reads the three settings under m_lock, so postRequest does not see a half-changed endpoint.
// Closing the channel drops the queued bodies but leaves a request already on the wire to finish.
void googleAnalytics::updateChannel()
{
    const std::lock_guard lock(m_lock);
    m_endpoint = usage::generalSetting("analytics-endpoint");
    m_measurementId = usage::generalSetting("analytics-measurement-id");
    m_apiSecret = dj::settings_manager::instance()->get_secret_property(SETTINGS_GENERAL, "analytics-api-secret");
    const bool configured = !m_endpoint.isEmpty() && !m_measurementId.isEmpty() && !m_apiSecret.isEmpty();
    const bool sending = getGoogleActive() && configured;
    if (getGoogleActive() && !configured)
        qCInfo(lcAnalytics) << "analytics on but not configured (analytics-endpoint, analytics-measurement-id,"
                               " analytics-api-secret)";
    g_sending = sending;
    dj::setUsageChannelOpen(dj::UsageChannel::Analytics, sending);
    if (!sending)
        dropPending();
}

bool googleAnalytics::isSending()
{
    return g_sending.load(std::memory_order_acquire);
}

int googleAnalytics::pendingCount() const
{
    const std::lock_guard lock(m_lock);
    return int(m_pendingBodies.size()) + (m_inFlight ? 1 : 0);
}

// An empty function brings the real clock back.
void googleAnalytics::setClocks(std::function<qint64()> monotonicMs, std::function<qint64()> epochMs)
{
    const std::lock_guard lock(g_clockMutex);
    g_monotonicMs = std::move(monotonicMs);
    g_epochMs = std::move(epochMs);
}

// Returns the time since the previous report and restarts the count in one atomic exchange, so two
// threads are not given the same interval. With the last report at 1000, a call at 4500 gives 3500
// and one at 5000 then gives 500.
qint64 googleAnalytics::takeEngagement(qint64 now)
{
    return now - g_lastReportMs.exchange(now);
}

void googleAnalytics::reportScreen(const QString& screen)
{
    if (!isSending())
        return;
    // Both times are taken before the hop to the other thread, so a busy event loop does not alter
    // what is reported.
    const qint64 engagement = takeEngagement(monotonicNow());
    const qint64 epoch = epochNow();
    googleAnalytics* instance = nullptr;
    {
        const std::lock_guard lock(g_staticMutex);
        instance = g_analytics;
    }
    if (!instance)
        return;
    QMetaObject::invokeMethod(
        instance, [instance, screen, engagement, epoch] { instance->sendScreen(screen, engagement, epoch); },
        Qt::AutoConnection);
}

void googleAnalytics::reportNotification(dj::TrackingEvents event, const QString& label)
{
    if (!isSending())
        return;
    const qint64 engagement = takeEngagement(monotonicNow());
    const qint64 epoch = epochNow();
    googleAnalytics* instance = nullptr;
    {
        const std::lock_guard lock(g_staticMutex);
        instance = g_analytics;
    }
    if (!instance)
        return;
    QMetaObject::invokeMethod(
        instance,
        [instance, event, label, engagement, epoch] {
            instance->send(dj::trackingEventToString(event), label, 1, engagement, epoch);
        },
        Qt::AutoConnection);
}

void googleAnalytics::setScreen(const QString& screen)
{
    reportScreen(screen);
}

void googleAnalytics::setNotification(dj::TrackingEvents event)
{
    reportNotification(event, QString());
}

void googleAnalytics::setNotificationWithLabel(dj::TrackingEvents event, const QString& label)
{
    reportNotification(event, label);
}

void googleAnalytics::trackEvent(const QString&, const QString& action, const QString& label, int value)
{
    if (!isSending())
        return;
    const qint64 engagement = takeEngagement(monotonicNow());
    const qint64 epoch = epochNow();
    QMetaObject::invokeMethod(
        this, [this, action, label, value, engagement, epoch] { send(action, label, value, engagement, epoch); },
        Qt::AutoConnection);
}

// Locks m_lock itself, which may already be held, as it is recursive. The timestamp set here is a
// default in microseconds; send and sendScreen overwrite it with the moment of the report.
void googleAnalytics::prepareGA4Body(QJsonObject& body) const
{
    const std::lock_guard lock(m_lock);
    // The usage id as client_id only: user_id is for signed-in users.
    body.insert("client_id", usage::usageId());
    body.insert("timestamp_micros", epochNow() * 1000);
    body.insert("user_properties", QJsonObject {{"application_version", QJsonObject {{"value", shortVersion()}}}});
    body.insert("device", m_device);
    if (!m_location.isEmpty())
        body.insert("user_location", m_location);
    body.insert("consent", QJsonObject {{"ad_user_data", "DENIED"}, {"ad_personalization", "DENIED"}});
}

void googleAnalytics::sendScreen(const QString& screen, qint64 engagementMs, qint64 epochMs)
{
    // Checked again, since the channel may have closed while the call was queued.
    if (!isSending())
        return;
    QJsonObject body;
    prepareGA4Body(body);
    body.insert("timestamp_micros", epochMs * 1000);
    const QJsonObject params {
        {"engagement_time_msec", engagementMs}, {"page_title", screen}, {"session_id", m_sessionId}};
    body.insert("events", QJsonArray {QJsonObject {{"name", "page_view"}, {"params", params}}});
    sendRequest(QLatin1String(kCollectPath), QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void googleAnalytics::send(const QString& action, const QString& label, int value, qint64 engagementMs, qint64 epochMs)
{
    if (!isSending())
        return;
    QJsonObject body;
    prepareGA4Body(body);
    body.insert("timestamp_micros", epochMs * 1000);
    QJsonObject params {{"value", value}, {"session_id", m_sessionId}, {"engagement_time_msec", engagementMs}};
    if (!label.isEmpty())
        params.insert("label", label);
    body.insert("events",
        QJsonArray {QJsonObject {{"name", QLatin1String(kEventPrefix) + action}, {"params", params}}});
    sendRequest(QLatin1String(kCollectPath), QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void googleAnalytics::sendRequest(const QString& path, const QByteArray& body)
{
    QMetaObject::invokeMethod(this, [this, path, body] { postRequest(path, body); }, Qt::AutoConnection);
}

// Posts the body, or queues it while another request is in flight. Called from handleNetworkReply
// with m_lock already held, which is one reason the mutex is recursive.
void googleAnalytics::postRequest(const QString& path, const QByteArray& body)
{
    const std::lock_guard lock(m_lock);
    if (!isSending())
        return;
    if (m_inFlight) {
        // The two lists run in parallel: a path and its body share an index, so they must be
        // appended, taken and cleared together.
        m_pendingPaths.append(path);
        m_pendingBodies.append(body);
        return;
    }
    QUrl url(m_endpoint);
    url.setPath(path);
    QUrlQuery query;
    query.addQueryItem("api_secret", m_apiSecret);
    query.addQueryItem("measurement_id", m_measurementId);
    url.setQuery(query);
    if (!dj::common::isFetchAllowed(url)) {
        // Logs scheme and host alone, because the query already holds the API secret. The refused
        // body is not kept.
        qCWarning(lcAnalytics) << "analytics endpoint refused (https only):" << url.scheme() << url.host();
        return;
    }
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        connect(m_manager, &QNetworkAccessManager::finished, this, &googleAnalytics::handleNetworkReply);
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // After 30 seconds without progress the request is aborted. A reply that never finished would
    // keep m_inFlight set and hold up the queue.
    request.setTransferTimeout(30000);
    m_inFlight = m_manager->post(request, body);
}

// A failed request is logged and not repeated. m_inFlight has to be cleared before the next post,
// or postRequest would put the body back at the end of the queue.
void googleAnalytics::handleNetworkReply(QNetworkReply* reply)
{
    reply->deleteLater();
    const std::lock_guard lock(m_lock);
    if (reply->error() != QNetworkReply::NoError)
        qCDebug(lcAnalytics) << "analytics request failed:" << reply->error(); // never the query
    if (reply == m_inFlight)
        m_inFlight = nullptr;
    if (!m_pendingBodies.isEmpty())
        postRequest(m_pendingPaths.takeFirst(), m_pendingBodies.takeFirst());
}

void googleAnalytics::dropPending()
{
    const std::lock_guard lock(m_lock);
    m_pendingPaths.clear();
    m_pendingBodies.clear();
}

} // namespace dj
