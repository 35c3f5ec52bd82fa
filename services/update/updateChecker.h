#pragma once

// The update checker: fetches the program's update catalogue (releases per system, news,
// controller firmware, help-area notifications) from the configured address and answers
// from it whether a newer version exists, which news to show and which notifications are
// new. Without a configured address nothing is fetched and the catalogue stays empty: no
// offer, no news, no notifications. Everything runs on the GUI thread.
//
// Linux has no installer flow: a release is offered through its web page, and get_setup
// starts nothing (transfer_progress, setup_downloaded and send_error are never emitted).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkDiskCache;
#include <QNetworkReply>

namespace dj::common {

// One release of the program (a "version" element) or of a controller's firmware.
struct Version
{
    QString soft;
    QString os;
    QString number;
    QString file;
    QString url; // the release's web page
    QString hash;
    QString changelogUrl;
    QString imgURL;
    QString date;
    qint64 size = 0;

    bool isEmpty() const { return number.isEmpty() && file.isEmpty() && url.isEmpty() && os.isEmpty(); }
};

enum VersionType : int { Software = 0, Firmware = 1 };

// One news item; an id of 0 or less is no news. content is null until its page arrived.
struct News
{
    qint64 id = 0;
    QString language;
    QString html;
    QString content;
    QString version;
};

// A help-area notification ("academy" or "help"); text is its page address until fetched.
struct Notification
{
    QString name;
    qint64 id = 0;
    QString text;
};

class updateChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kCacheBytes = 10485760;
    static constexpr qint64 kMaxBodyBytes = 1 << 20; // catalogue and pages
    static constexpr int kTransferTimeoutMs = 30000;
    static constexpr int kMaxPageRequests = 100; // per catalogue
    static constexpr const char* kLastUpdateFormat = "yyyy-MM-dd  HH:mm:ss";

    updateChecker();
    ~updateChecker() override;

    // The catalogue address setting ("update-catalogue-url", general): empty means no
    // update service.
    static QString catalogueAddress();
    bool isConfigured() const { return !catalogueAddress().isEmpty(); }
    // This build's catalogue keys, most specific first.
    static QStringList getOsKeysForCurrentBuild();

    void setLanguage(const QString& language);
    QString language() const { return m_language; }
    // Sends the catalogue request (with If-Modified-Since unless forced).
    void getUpdateFile(bool force);
    void checkForUpdate();
    bool newVersionAvailable(QString& version, int type, const QString& key, const QString& current) const;
    // The about page's questions are virtual so its tests can answer them.
    virtual Version getSoftwareVersionForCurrentOS() const;
    Version getFirmwareVersion(const QString& name) const;
    virtual bool updateNeedsWebPage() const;
    virtual bool openUpdateWebPage() const;
    QByteArray getXmlData() const { return m_rawCatalogue; }

    // Installer download: not on Linux (releases are offered through their page).
    virtual bool get_setup() { return false; }
    virtual void cancel_commands() { }

    // News and notifications.
    void GetLastNews();
    News GetFirstNews(qint64 lastId) const;
    bool checkForNews(qint64 lastId);
    QList<Notification> getNotifications(qint64 academyId, qint64 helpId) const;

    // Reads a catalogue; false (and nothing changed) when it is not well-formed.
    bool parseXml(const QByteArray& body, bool fromCache);
    // Seeds the notifications as a parsed catalogue would.
    void setCatalogueNotifications(QList<Notification> notifications);
    const QList<News>& newsItems() const { return m_news; }
    const QList<Version>& versions() const { return m_versions; }

    // Whether an item is for this language text, and for the running version.
    static bool isEligible(const News& item, const QString& language);
    static bool matchesVersion(const QString& itemVersion, const QString& current);
    // The program's version text ("6.8.1 build 7279384ac"), from the application.
    static QString currentVersionText();

signals:
    void new_version_found(QString version);
    void setup_downloaded(QString path);
    void transfer_progress(qint64 received, qint64 total);
    void send_error(QString message);
    void show_news(dj::common::News news);
    void show_last_news(dj::common::News news);
    void triggerAboutDataDownload();

private slots:
    void finishedSlot(QNetworkReply* reply);

private:
    enum class RequestKind { Catalogue, CatalogueFromCache, Page };
    QNetworkReply* sendRequest(const QString& address, const QHash<QByteArray, QByteArray>& headers, bool saveToCache,
        QNetworkRequest::CacheLoadControl mode, RequestKind kind);
    void catalogueReply(QNetworkReply* reply, RequestKind kind);
    void pageReply(QNetworkReply* reply);
    void addContentToNews(const QString& address, bool failed, const QByteArray& body);
    void runDeferredNewsIfComplete();
    void requestPages(bool fromCache);

    QNetworkAccessManager* m_manager = nullptr;
    QNetworkDiskCache* m_cache = nullptr;
    QPointer<QNetworkReply> m_current;
    QList<Version> m_versions;
    QList<News> m_news;
    QMap<QString, Version> m_firmwares;
    QList<Notification> m_notifications;
    QByteArray m_rawCatalogue;
    QString m_language = QStringLiteral("def");
    qint64 m_pendingNewsId = -1;
    bool m_checkPending = false;
    bool m_newsPending = false;
    bool m_lastNewsPending = false;
    bool m_lastParseFailed = false;
};

} // namespace dj::common

Q_DECLARE_METATYPE(dj::common::News)
