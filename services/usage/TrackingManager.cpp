/*
 * Collects usage events in one growing JSON text and moves it from open payload to request in
 * flight, with a file of lines holding what waits for the next start. TrackEvent only emits
 * SendEvent; its connection brings the event to this object's thread, where ReceiveEvent appends
 * it. A full payload or a timer tick leads to sendRequest, which runs one post at a time. The
 * atomic active flag is checked when an event is reported, received and sent, so switching off
 * also stops events already on their way.
 */
#include "services/usage/TrackingManager.h"

#include "core/paths.h"
#include "core/system_info.h"
#include "services/update/UrlOpener.h"
#include "services/usage/UsageReporting.h"
#include "services/usage/googleAnalytics.h"
#include "core/UsageEvents.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

Q_LOGGING_CATEGORY(lcTracker, "quvara.usage.tracker")

namespace dj {

namespace {

// Atomic because reporting threads read the pointer through existingInstance while the GUI thread
// sets and clears it.
std::atomic<TrackingManager*> g_tracker {nullptr};

QString jsonString(const QString& text)
{
    // A one-element array serialises the string with JSON's escapes; strip the brackets.
    const QByteArray array = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    // The quotes stay in the result: for a"b the array is ["a\"b"] and the text returned is
    // "a\"b".
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

bool isJsonNumber(const QString& text)
{
    // A match is written into the payload without quotes, so the pattern follows JSON's number
    // syntax: 12, -0.5 and 1e3 match, while 007, +1 and .5 do not and are sent as strings.
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    return number.match(text).hasMatch();
}

} // namespace

// The test and the store are separate steps, so the first call belongs on the GUI thread, where
// the timer made by the constructor also needs its event loop.
TrackingManager* TrackingManager::getInstance()
{
    TrackingManager* instance = g_tracker.load();
    if (!instance) {
        instance = new TrackingManager;
        g_tracker = instance;
    }
    return instance;
}

TrackingManager* TrackingManager::existingInstance()
{
    return g_tracker.load(std::memory_order_acquire);
}

void TrackingManager::release()
{
    // The pointer is cleared before the delete, so existingInstance no longer returns an object
    // that is being destroyed.
    TrackingManager* instance = g_tracker.exchange(nullptr);
    delete instance;
}

QString TrackingManager::eventsFilePath()
{
    return dj::toUniversalSeparators(dj::get_user_directory() + "/Logs/Events");
}

TrackingManager::TrackingManager()
{
    QDir().mkpath(dj::get_user_directory() + "/Logs");
    m_userAgent = dj::get_user_agent();
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &TrackingManager::sendStoredRequest);
    // The automatic connection queues events emitted on other threads and calls ReceiveEvent
    // directly on the object's own thread. That keeps m_payload in the hands of one thread,
    // without a lock.
    connect(this, &TrackingManager::SendEvent, this, &TrackingManager::ReceiveEvent);
    // Must come before loadStoredEvents, which keeps stored lines only if the active flag is
    // already set.
    updateChannel();
    loadStoredEvents();
    m_timer->start();
    if (!m_storedRequests.isEmpty())
        sendStoredRequest();
}

TrackingManager::~TrackingManager()
{
    dj::setUsageChannelOpen(dj::UsageChannel::Tracker, true);
    if (m_manager) {
        // Disconnected first, so that deleting the manager with a reply still running cannot call
        // finishedSlot on an object being destroyed.
        m_manager->disconnect(this);
        delete m_manager; // with its replies
    }
}

void TrackingManager::updateChannel()
{
    m_endpoint = usage::generalSetting("tracker-endpoint");
    m_appId = usage::generalSetting("tracker-app-id");
    const bool active = usage::generalSetting("quvara-tracker") == u"1" && !m_endpoint.isEmpty();
    if (usage::generalSetting("quvara-tracker") == u"1" && !active)
        qCInfo(lcTracker) << "usage tracker on but not configured (tracker-endpoint)";
    const bool wasActive = m_active.exchange(active);
    dj::setUsageChannelOpen(dj::UsageChannel::Tracker, active);
    // Reading unchanged settings again keeps the events collected so far; the open payload also
    // keeps the application id it was begun with.
    if (active && (!wasActive || m_payload.isEmpty()))
        beginPayload();
    if (!active) {
        // An empty payload text is also what makes ReceiveEvent discard events that were queued
        // before the switch went off.
        m_payload.clear();
        m_eventCount = 0;
        m_storedRequests.clear();
        QFile::remove(eventsFilePath());
    }
}

void TrackingManager::setActive(bool active)
{
    // The order matters: the two calls below read the stored switch, and updateUsageId must run
    // before updateChannel because beginPayload writes the id into the new payload.
    usage::storeGeneralSetting("quvara-tracker", active ? QStringLiteral("1") : QStringLiteral("0"));
    usage::updateUsageId();
    updateChannel();
}

void TrackingManager::beginPayload()
{
    QSize area;
    if (auto* screen = QGuiApplication::primaryScreen())
        area = screen->availableSize();
    const QString os = usage::systemName() + QStringLiteral("; ") + usage::systemVersion();
    // The text is left open on purpose: ReceiveEvent adds ,"events":[ with the first event, and ]}
    // is added when the payload is closed. All six values go into one arg call, so a "%1" inside a
    // value is not taken for a placeholder. Without a screen the size reads "-1x-1".
    m_payload = QStringLiteral("{\"infos\":{\"Lang\":%1,\"Ver\":%2,\"Resol\":%3,\"OS\":%4,\"Id\":%5,\"User\":%6}")
                    .arg(jsonString(QLocale::system().name()), jsonString(usage::applicationVersion()),
                        jsonString(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())), jsonString(os),
                        jsonString(m_appId), jsonString(usage::usageId()));
    m_eventCount = 0;
}

// Stored lines are posted again unchanged, so a line must parse completely and have the payload's
// outer shape; one cut off in the middle of writing fails here.
bool TrackingManager::isPayloadLine(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject payload = document.object();
    if (!payload.value("infos").isObject() || !payload.value("events").isArray())
        return false;
    for (const QJsonValue& event : payload.value("events").toArray()) {
        if (!event.isObject())
            return false;
    }
    return true;
}

void TrackingManager::loadStoredEvents()
{
    QFile file(eventsFilePath());
    if (!file.exists())
        return;
    // A file that could not have been written by us is dropped whole.
    if (isActive() && file.size() <= kMaxFileBytes && file.open(QIODevice::ReadOnly)) {
        // A file grown past the limit loses its oldest lines.
        if (file.size() > kStoredFileLimitBytes) {
            // The cut is by count, not by size: the first 100 lines go even when the file is one
            // byte over the limit.
            for (int i = 0; i < kDroppedLines && !file.atEnd(); ++i)
                file.readLine();
        }
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.size() <= kMaxLineBytes && isPayloadLine(line))
                m_storedRequests.append(QString::fromUtf8(line));
        }
        file.close();
    }
    // From here the accepted lines live only in m_storedRequests, and close() writes back those
    // still unsent; a file left behind would load them a second time.
    file.remove();
}

void TrackingManager::TrackEvent(unsigned int code, unsigned char deck, unsigned int beat, const QString& label,
    const QString& value)
{
    if (isActive())
        emit SendEvent(code, deck, beat, label, value);
}

void TrackingManager::trackMidiDevice(const QString& name)
{
    TrackEvent(unsigned(TrackingEvents::midi_opened), 0, 0, name, QString());
}

void TrackingManager::trackAudioDevice(const QString& name)
{
    TrackEvent(unsigned(TrackingEvents::audio_device), 0, 0, name, QString());
}

void TrackingManager::trackMidiSerial(const QString&) { }

void TrackingManager::setVinylBreakStart(int percent)
{
    // Kept in eight bits, so the value has to lie between 0 and 255: 300 would be stored as 44.
    m_vinylStart = quint8(percent);
}

void TrackingManager::setVinylBreakEnd(int percent)
{
    m_vinylEnd = quint8(percent);
}

void TrackingManager::trackVinylBreak()
{
    const int start = m_vinylStart;
    const int end = m_vinylEnd;
    // Both at zero counts as nothing to report; a start of 0 with an end of 40 is still sent.
    if (!isActive() || (start == 0 && end == 0))
        return;
    TrackEvent(unsigned(TrackingEvents::vinyl_break), 0, 0,
        QStringLiteral("Start time:%1% End time:%2%").arg(start).arg(end), QString());
}

QString TrackingManager::eventJson(qint64 timeMs, unsigned int code, unsigned char deck, unsigned int beat,
    const QString& label, const QString& value)
{
    // Zero numbers and empty texts are left out. Time 1000, code 5, deck 2, beat 0, label "A" and
    // value "12" give {"Time":"1000","Event":5,"Deck":2,"Label":"A","Value":12}.
    QString event = QStringLiteral("{\"Time\":\"%1\",\"Event\":%2").arg(timeMs).arg(code);
    if (beat != 0)
        event += QStringLiteral(",\"Beat\":%1").arg(beat);
    if (deck != 0)
        event += QStringLiteral(",\"Deck\":%1").arg(deck);
    if (!label.isEmpty())
        event += QStringLiteral(",\"Label\":") + jsonString(label);
    if (!value.isEmpty())
        event += QStringLiteral(",\"Value\":") + (isJsonNumber(value) ? value : jsonString(value));
    return event + QLatin1Char('}');
}

void TrackingManager::ReceiveEvent(unsigned int code, unsigned char deck, unsigned int beat, const QString& label,
    const QString& value)
{
    if (m_payload.isEmpty() || !isActive())
        return;
    m_payload += m_eventCount == 0 ? QStringLiteral(",\"events\":[") : QStringLiteral(",");
    m_payload += eventJson(QDateTime::currentMSecsSinceEpoch(), code, deck, beat, label, value);
    if (++m_eventCount == kEventsPerPayload)
        finishedPayload();
}

void TrackingManager::finishedPayload()
{
    // A tick with no events since the last payload ends here, so no empty payload is posted.
    if (m_eventCount == 0)
        return;
    const QString closed = m_payload + QStringLiteral("]}");
    beginPayload();
    sendRequest(closed);
}

void TrackingManager::sendStoredRequest()
{
    // Stored payloads go first, one per call. With three of them, the constructor sends one, the
    // ticks at 30 and 60 seconds send the others, and the open payload waits for the tick at 90
    // seconds unless it fills up earlier.
    if (m_storedRequests.isEmpty())
        finishedPayload();
    else
        sendRequest(m_storedRequests.takeFirst());
}

void TrackingManager::appendToFile(const QStringList& lines)
{
    // Opening the file would create it, so an empty list must not get that far.
    if (lines.isEmpty())
        return;
    QFile file(eventsFilePath());
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text))
        return;
    for (const QString& line : lines)
        file.write(line.toUtf8() + '\n');
}

void TrackingManager::sendRequest(const QString& payload)
{
    if (!isActive())
        return;
    // The file is read only in the constructor, so a payload that meets a running request is sent
    // after the next start, not later in this run.
    if (m_inFlight) {
        appendToFile({payload});
        return;
    }
    const QUrl url(m_endpoint);
    if (!dj::common::isFetchAllowed(url)) {
        qCWarning(lcTracker) << "tracker endpoint refused (https only):" << url.scheme() << url.host();
        return;
    }
    if (!m_manager) {
        m_manager = new QNetworkAccessManager;
        connect(m_manager, &QNetworkAccessManager::finished, this, &TrackingManager::finishedSlot);
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent.toUtf8());
    request.setTransferTimeout(30000);
    // Kept until the reply finishes, because a failed payload is written to the file from this
    // copy.
    m_currentRequest = payload;
    m_inFlight = m_manager->post(request, payload.toUtf8());
}

void TrackingManager::finishedSlot(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_inFlight)
        return;
    m_inFlight = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP answer the status is 0, so a lost connection is kept for the next start just
    // as a 503 is, while a 404 is dropped.
    if (reply->error() != QNetworkReply::NoError) {
        // A refused payload (4xx) would be refused again: only other failures are kept.
        if ((status < 400 || status >= 500) && !m_currentRequest.isEmpty())
            appendToFile({m_currentRequest});
    } else {
        const QString answer = QString::fromUtf8(reply->readAll());
        // The 33rd character of the answer works as a switch: a digit from 3 to 9 turns the
        // analytics channel off, and a shorter answer changes nothing.
        if (answer.size() > 32 && answer[32] >= QLatin1Char('3') && answer[32] <= QLatin1Char('9'))
            googleAnalytics::setGoogleActive(false);
    }
    m_currentRequest.clear();
}

void TrackingManager::close()
{
    if (!isActive())
        return;
    // Lines are gathered oldest first: stored payloads, then the one in flight, then the open one.
    QStringList lines = m_storedRequests;
    m_storedRequests.clear();
    if (m_inFlight && !m_currentRequest.isEmpty()) {
        lines.append(m_currentRequest);
        m_currentRequest.clear(); // stored now: its failure must not store it twice
    }
    if (m_eventCount > 0) {
        lines.append(m_payload + QStringLiteral("]}"));
        // Starting afresh keeps the events just written out of any payload sent or stored after
        // this.
        beginPayload();
    }
    appendToFile(lines);
}

} // namespace dj
