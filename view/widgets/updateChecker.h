#pragma once

// The update checker: the program's update catalogue (new versions, news, help-area
// notifications, controller firmware). The catalogue's download comes later; until then
// the catalogue stays empty, as after a failed download: no notifications, no news, no
// offer, and nothing is fetched.
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace dj::common {

// One news item; an id of 0 or less is no news.
struct News
{
    qint64 id = 0;
    QString text; // HTML
};

// A help-area notification of the kind "academy" or "help".
struct Notification
{
    QString kind;
    qint64 id = 0;
    QString text; // rich text
};

// A controller's firmware entry ("version", "downloadURL", "webURL"); empty when unlisted.
using FirmwareEntry = QMap<QString, QString>;

class updateChecker : public QObject
{
    Q_OBJECT

public:
    enum VersionKind : int { kProgram = 0, kFirmware = 1 };

    updateChecker();
    ~updateChecker() override;

    void setLanguage(const QString& language);
    QString language() const { return m_language; }
    // Starts the download of the catalogue.
    void getUpdateFile(bool manual);
    // Whether news newer than the id will be announced (show_news).
    bool checkForNews(qint64 newsId);
    void checkForUpdate();

    // In catalogue order: "academy" items above academyId and "help" items above helpId.
    QList<Notification> getNotifications(qint64 academyId, qint64 helpId) const;
    bool newVersionAvailable(QString& version, int kind, const QString& name, const QString& current) const;
    FirmwareEntry getFirmwareVersion(const QString& name) const;

    // The catalogue's notifications (a finished download fills them).
    void setCatalogueNotifications(QList<Notification> notifications);

    // What the about page asks. The entry of this build's system ("version", "downloadURL",
    // "webURL"), empty until the catalogue was read; the others answer "nothing to do" for an
    // empty catalogue.
    virtual FirmwareEntry getSoftwareVersionForCurrentOS() const { return {}; }
    virtual bool updateNeedsWebPage() const { return true; }
    // Starts the setup's download; false when the entry has no file.
    virtual bool get_setup() { return false; }
    // Opens the entry's download page; false when there is none or it could not be opened.
    virtual bool openUpdateWebPage() { return false; }
    virtual void cancel_commands() { }

signals:
    void new_version_found(QString version);
    void show_news(dj::common::News news);
    void setup_downloaded(QString path);
    void transfer_progress(qint64 received, qint64 total);
    void send_error(QString message);
    void show_last_news(dj::common::News news);
    // Each time the catalogue has been read.
    void triggerAboutDataDownload();

private:
    QString m_language;
    QList<Notification> m_notifications;
};

} // namespace dj::common

Q_DECLARE_METATYPE(dj::common::News)
