/*
 * Gives the two usage channels their shared settings access, user id and system details, and
 * connects the application's event hooks to them. The id lives in the settings and in a shared
 * copy; updateUsageId brings both in line, and usageId reads only the copy. installReporters
 * creates the reporters before it sets the hooks, and uninstallReporters empties the hooks before
 * it releases the tracker.
 */
#include "services/usage/UsageReporting.h"

#include "core/TextHelpers.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "services/usage/TrackingManager.h"
#include "services/usage/googleAnalytics.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace dj::usage {

QString generalSetting(const char* key)
{
    return dj::settings_manager::instance()->get_property(SETTINGS_GENERAL, QLatin1String(key)).trimmed();
}

void storeGeneralSetting(const char* key, const QString& value)
{
    auto* settings = dj::settings_manager::instance();
    settings->set_property(SETTINGS_GENERAL, QLatin1String(key), value);
    settings->modifyWhileActive();
}

QString usageId()
{
    return dj::global_settings.general.get().partyUid;
}

void updateUsageId()
{
    // An id exists only while at least one channel is on. Turning off both removes it, so
    // switching on later creates a new one.
    const bool anyOn = generalSetting("analytics") == u"1" || generalSetting("quvara-tracker") == u"1";
    auto* settings = dj::settings_manager::instance();
    QString id = generalSetting("party-uid");
    if (anyOn && id.isEmpty()) {
        id = dj::generateUID4String();
        settings->set_property(SETTINGS_GENERAL, "party-uid", id);
        settings->modifyWhileActive();
    } else if (!anyOn && !id.isNull()) {
        id.clear();
        settings->remove_property(SETTINGS_GENERAL, "party-uid");
        settings->modifyWhileActive();
    }
    dj::global_settings.general.update([&](dj::cfg_gen& general) { general.partyUid = id; });
}

QString systemName()
{
    return QSysInfo::productType();
}

QString systemVersion()
{
    const QStringList parts = QSysInfo::productVersion().split(QLatin1Char('.'));
    bool ok = false;
    // "10.15.7" gives "10.15", "11" gives "11.0" because a missing part reads as 0, and a version
    // that does not start with a number gives "0.0".
    const int major = parts.value(0).toInt(&ok);
    if (!ok)
        return QStringLiteral("0.0");
    return QStringLiteral("%1.%2").arg(major).arg(parts.value(1).toInt());
}

QString applicationVersion()
{
    return QCoreApplication::applicationVersion();
}

void installReporters()
{
    auto* tracker = TrackingManager::getInstance();
    googleAnalytics::getInstance();
    Q_UNUSED(tracker);
    dj::setUsageEventSink([](unsigned int code, unsigned char deck, unsigned int beat, const QString& label,
                              const QString& value) {
        // Looked up for each event instead of captured, so an event that arrives after the release
        // finds null and is dropped.
        if (auto* tracker = TrackingManager::existingInstance())
            tracker->TrackEvent(code, deck, beat, label, value);
    });
    dj::setUsageRecorder([](int event, const QString& label) {
        googleAnalytics::reportNotification(dj::TrackingEvents(unsigned(event)), label);
    });
    dj::setUsageScreenSink([](const QString& screen) { googleAnalytics::reportScreen(screen); });
    // A tracker created above has just read its settings; reading them again covers one that
    // already existed.
    TrackingManager::getInstance()->updateChannel();
    googleAnalytics::getInstance()->updateChannel();
}

void uninstallReporters()
{
    dj::setUsageEventSink({});
    dj::setUsageRecorder({});
    dj::setUsageScreenSink({});
    dj::setUsageChannelOpen(dj::UsageChannel::Tracker, true);
    dj::setUsageChannelOpen(dj::UsageChannel::Analytics, true);
    TrackingManager::release();
}

} // namespace dj::usage
