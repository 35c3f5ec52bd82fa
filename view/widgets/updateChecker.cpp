/*
 * Keeps the language and the notification list it is given, and filters that list by id. The other
 * queries answer as for an empty catalogue, and nothing here emits a signal.
 */
#include "view/widgets/updateChecker.h"

namespace dj::common {

updateChecker::updateChecker()
{
    // Makes the type known to Qt's meta-type system under this shorter name as well.
    qRegisterMetaType<dj::common::News>("common::News");
}

updateChecker::~updateChecker() = default;

void updateChecker::setLanguage(const QString& language)
{
    m_language = language;
}

void updateChecker::getUpdateFile(bool)
{
    // No catalogue source yet: the catalogue stays empty.
}

bool updateChecker::checkForNews(qint64)
{
    return false;
}

void updateChecker::checkForUpdate() { }

QList<Notification> updateChecker::getNotifications(qint64 academyId, qint64 helpId) const
{
    QList<Notification> result;
    for (const Notification& item : m_notifications) {
        // The ids are exclusive: with academyId 5, "academy" item 5 is left out and item 6 is
        // kept. Items of another kind are dropped.
        if ((item.kind == "academy" && item.id > academyId) || (item.kind == "help" && item.id > helpId))
            result.append(item);
    }
    return result;
}

bool updateChecker::newVersionAvailable(QString&, int, const QString&, const QString&) const
{
    return false; // no firmware entries in an empty catalogue
}

FirmwareEntry updateChecker::getFirmwareVersion(const QString&) const
{
    return {};
}

void updateChecker::setCatalogueNotifications(QList<Notification> notifications)
{
    m_notifications = std::move(notifications);
}

} // namespace dj::common
