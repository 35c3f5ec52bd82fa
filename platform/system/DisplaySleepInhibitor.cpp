#include "platform/system/DisplaySleepInhibitor.h"

#include <QLoggingCategory>

#ifdef QUVARA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#endif

namespace quvara::platform {

namespace {
Q_LOGGING_CATEGORY(lcSleep, "quvara.system.sleep", QtWarningMsg)

#ifdef QUVARA_HAVE_DBUS
const QString kSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// The screen saver answers at once; a hung one must not hold up the start.
constexpr int kCallTimeoutMs = 2000;

// The session bus when there is one and a screen saver on it; no activation is attempted.
bool screenSaverPresent(QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* names = bus.interface();
    return names && names->isServiceRegistered(kSaverService).value();
}
#endif
} // namespace

DisplaySleepInhibitor::DisplaySleepInhibitor(const QString& busAddress)
    : m_busAddress(busAddress)
{
}

DisplaySleepInhibitor::~DisplaySleepInhibitor()
{
    release();
#ifdef QUVARA_HAVE_DBUS
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
#endif
}

bool DisplaySleepInhibitor::supported()
{
#ifdef QUVARA_HAVE_DBUS
    return true;
#else
    return false;
#endif
}

bool DisplaySleepInhibitor::inhibit(const QString& application, const QString& reason)
{
    if (m_active)
        return true;
#ifdef QUVARA_HAVE_DBUS
    if (!m_busAddress.isEmpty() && m_connectionName.isEmpty())
        m_connectionName = QStringLiteral("quvara-sleep-inhibitor-%1").arg(quintptr(this));
    // The inhibition lasts as long as the connection that asked for it.
    QDBusConnection bus = m_busAddress.isEmpty() ? QDBusConnection::sessionBus()
                                                 : QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    if (!screenSaverPresent(bus)) {
        qCDebug(lcSleep) << "no screen saver on the session bus: the display may sleep";
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverInterface, QStringLiteral("Inhibit"));
    call << application << reason;
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) {
        qCWarning(lcSleep) << "the screen saver refused to keep the display awake:" << reply.error().message();
        return false;
    }
    m_cookie = reply.value();
    m_active = true;
    return true;
#else
    Q_UNUSED(application);
    Q_UNUSED(reason);
    qCDebug(lcSleep) << "built without D-Bus: the display may sleep";
    return false;
#endif
}

void DisplaySleepInhibitor::release()
{
    if (!m_active)
        return;
    m_active = false;
#ifdef QUVARA_HAVE_DBUS
    QDBusConnection bus
        = m_busAddress.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_connectionName);
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverInterface, QStringLiteral("UnInhibit"));
    call << m_cookie;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qCWarning(lcSleep) << "the screen saver did not take back its inhibition:" << reply.errorMessage();
#endif
}

} // namespace quvara::platform
