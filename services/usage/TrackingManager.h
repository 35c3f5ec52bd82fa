#pragma once

// The usage tracker: batches usage events into JSON payloads of up to 20 events, posts a
// payload when it is full or at the next 30 s tick, and keeps payloads that could not be
// sent in "Logs/Events" for the next start. It collects and sends only while the user has
// switched it on ("quvara-tracker" "1") and "tracker-endpoint" is set; switching it off
// drops the open payload and deletes the stored events. Events may be reported from any
// thread except an audio callback; everything else runs on the GUI thread.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <atomic>

class QNetworkAccessManager;
#include <QNetworkReply>
class QTimer;

namespace dj {

class TrackingManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kEventsPerPayload = 20;
    static constexpr int kTickMs = 30000;
    static constexpr qint64 kStoredFileLimitBytes = 307200;
    static constexpr int kDroppedLines = 100;
    static constexpr qint64 kMaxLineBytes = 64 << 10; // a full payload is a few KiB
    static constexpr qint64 kMaxFileBytes = 16 << 20;

    static TrackingManager* getInstance();
    // The instance when it exists (any thread); null after release.
    static TrackingManager* existingInstance();
    static void release();

    void TrackEvent(unsigned int code, unsigned char deck, unsigned int beat, const QString& label,
        const QString& value);
    void trackMidiDevice(const QString& name);
    void trackAudioDevice(const QString& name);
    // Sends nothing: a serial number identifies a device and its owner.
    void trackMidiSerial(const QString& serial);
    void setVinylBreakStart(int percent);
    void setVinylBreakEnd(int percent);
    void trackVinylBreak();

    // The user's switch: stores "quvara-tracker".
    void setActive(bool active);
    bool isActive() const { return m_active.load(std::memory_order_acquire); }
    // Re-reads the switch and the endpoint and opens or closes the hook's channel.
    void updateChannel();
    // Writes everything unsent to the stored-events file (at the user's close).
    void close();

    static QString eventsFilePath();
    QString payload() const { return m_payload; }
    int eventCount() const { return m_eventCount; }
    QStringList storedRequests() const { return m_storedRequests; }
    bool hasRequestInFlight() const { return m_inFlight != nullptr; }
    QTimer* timer() const { return m_timer; }

    // The payload's texts, JSON-escaped, in the members' order.
    static QString eventJson(qint64 timeMs, unsigned int code, unsigned char deck, unsigned int beat,
        const QString& label, const QString& value);
    static bool isPayloadLine(const QByteArray& line);

signals:
    void SendEvent(unsigned int code, unsigned char deck, unsigned int beat, QString label, QString value);

public slots:
    void ReceiveEvent(unsigned int code, unsigned char deck, unsigned int beat, const QString& label,
        const QString& value);
    void finishedPayload();
    void sendStoredRequest();

private slots:
    void finishedSlot(QNetworkReply* reply);

private:
    TrackingManager();
    ~TrackingManager() override;
    void beginPayload();
    void loadStoredEvents();
    void sendRequest(const QString& payload);
    void appendToFile(const QStringList& lines);

    QString m_payload;
    int m_eventCount = 0;
    QString m_currentRequest;
    QStringList m_storedRequests;
    QTimer* m_timer = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_inFlight;
    QString m_userAgent;
    QString m_endpoint;
    QString m_appId;
    std::atomic<bool> m_active {false};
    std::atomic<quint8> m_vinylStart {0};
    std::atomic<quint8> m_vinylEnd {0};
};

} // namespace dj
