/*
 * Stores the account's fields together with one anonymous id for the whole process, which a new
 * profile or a changed token replaces under a lock, so all profile objects report the same id.
 */
#include "services/streaming/SoundCloudProfile.h"

#include "core/UsageEvents.h"

#include <QUuid>
#include <mutex>

namespace dj::streaming {

namespace {

// Held around each use of uuidText(), because the reference it returns leads to the shared string
// itself.
std::mutex g_uuidLock;
QString& uuidText()
{
    static QString text = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return text;
}

} // namespace

SoundCloudProfile::SoundCloudProfile(QObject* parent)
    : QObject(parent)
{
    renewUuid();
}

SoundCloudProfile::SoundCloudProfile(const QString& token)
    : m_token(token)
{
    renewUuid();
}

QString SoundCloudProfile::getUuid()
{
    const std::lock_guard lock(g_uuidLock);
    return uuidText();
}

void SoundCloudProfile::renewUuid()
{
    const std::lock_guard lock(g_uuidLock);
    uuidText() = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void SoundCloudProfile::setToken(const QString& token)
{
    if (token == m_token)
        return;
    m_token = token;
    renewUuid();
}

void SoundCloudProfile::setIsConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    if (connected)
        dj::trackUsageEvent(
            dj::TrackingEvents::SoundCloud_login, 0, 0, QString(), QStringLiteral("User logged on SoundCloud."));
}

void SoundCloudProfile::formAvatarPixmap(const QByteArray& bytes)
{
    // Bytes that do not decode as an image leave the previous avatar in place.
    QImage image;
    if (image.loadFromData(bytes))
        m_avatarPixmap = image;
}

} // namespace dj::streaming
