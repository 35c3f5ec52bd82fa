#pragma once

// The analytics channel: screen views and usage notifications as GA4 Measurement Protocol
// requests, one POST per event, one request on the wire at a time. It sends only while the
// user has switched it on ("analytics" "1") and the endpoint, measurement id and API secret
// are configured; otherwise a report is dropped at once. Reports may come from any thread
// except an audio callback; the body is built and sent on the instance's (GUI) thread.
#include "core/UsageEvents.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <mutex>

class QNetworkAccessManager;
#include <QNetworkReply>

namespace dj {

class googleAnalytics : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kEventPrefix = "qv_";
    static constexpr const char* kCollectPath = "/mp/collect";

    static googleAnalytics* getInstance();
    static void destroyInstance();
    static bool getGoogleActive();
    // The user's switch (and the tracker's switch-off answer): stores "analytics".
    static void setGoogleActive(bool active);

    void setScreen(const QString& screen);
    void setNotification(dj::TrackingEvents event);
    void setNotificationWithLabel(dj::TrackingEvents event, const QString& label);
    void trackEvent(const QString& category, const QString& action, const QString& label, int value);
    // The body members other than "events".
    void prepareGA4Body(QJsonObject& body) const;

    // The hook's receivers: cheap on the calling thread, the rest queued to the instance.
    static void reportScreen(const QString& screen);
    static void reportNotification(dj::TrackingEvents event, const QString& label);

    // Re-reads the switch and the endpoint settings and opens or closes the hook's channel.
    void updateChannel();
    // Whether reports are sent (switched on and configured).
    static bool isSending();
    int pendingCount() const;

    // Clocks for tests: milliseconds of a monotonic clock and since the Unix epoch.
    static void setClocks(std::function<qint64()> monotonicMs, std::function<qint64()> epochMs);

private:
    googleAnalytics();
    ~googleAnalytics() override;
    void send(const QString& action, const QString& label, int value, qint64 engagementMs, qint64 epochMs);
    void sendScreen(const QString& screen, qint64 engagementMs, qint64 epochMs);
    void sendRequest(const QString& path, const QByteArray& body);
    void postRequest(const QString& path, const QByteArray& body);
    void handleNetworkReply(QNetworkReply* reply);
    void dropPending();
    static qint64 takeEngagement(qint64 now);

    mutable std::recursive_mutex m_lock;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_inFlight;
    QStringList m_pendingPaths;
    QList<QByteArray> m_pendingBodies;
    QString m_userAgent;
    qint64 m_sessionId = 0;
    QJsonObject m_device;
    QJsonObject m_location;
    QString m_endpoint;
    QString m_measurementId;
    QString m_apiSecret;
};

} // namespace dj
