#include "services/streaming/StreamingEndpoints.h"

#include "core/SettingsCategory_enum.h"
#include "core/settings_manager.h"

namespace dj::streaming {

namespace {

QString connectSetting(const char* key)
{
    return settings_manager::instance()->get_property(SETTINGS_CONNECT, QLatin1String(key)).trimmed();
}

} // namespace

QString StreamingEndpoints::soundcloudPartner()
{
    QString endpoint = connectSetting("soundcloud-partner-endpoint");
    if (!endpoint.isEmpty() && !endpoint.endsWith(u'/'))
        endpoint += u'/';
    return endpoint;
}

QString StreamingEndpoints::soundcloudClientId()
{
    return connectSetting("soundcloud-client-id");
}

bool StreamingEndpoints::soundcloudConfigured()
{
    return !soundcloudPartner().isEmpty() && !soundcloudClientId().isEmpty();
}

} // namespace dj::streaming
