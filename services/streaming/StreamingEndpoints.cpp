#include "services/streaming/StreamingEndpoints.h"

#include "core/SettingsCategory_enum.h"
#include "core/settings_manager.h"

namespace dj::streaming {

namespace {

QString connectSetting(const char* key)
{
    return settings_manager::instance()->get_property(SETTINGS_CONNECT, QLatin1String(key)).trimmed();
}

QString withoutSlash(QString base)
{
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

} // namespace

QString StreamingEndpoints::soundcloudSignin()
{
    return withoutSlash(connectSetting("soundcloud-signin-endpoint"));
}

QString StreamingEndpoints::soundcloudCheckout()
{
    return withoutSlash(connectSetting("soundcloud-checkout-page"));
}

QString StreamingEndpoints::soundcloudCreators()
{
    return withoutSlash(connectSetting("soundcloud-creators-page"));
}

QString StreamingEndpoints::soundcloudApi()
{
    return withoutSlash(connectSetting("soundcloud-api-endpoint"));
}

QString StreamingEndpoints::soundcloudClientSecret()
{
    return settings_manager::instance()->get_secret_property(SETTINGS_CONNECT, QStringLiteral("soundcloud-client-secret"));
}

QString StreamingEndpoints::soundcloudRedirectUri()
{
    const QString uri = connectSetting("soundcloud-redirect-uri");
    return uri.isEmpty() ? QStringLiteral("http://127.0.0.1/desktop") : uri;
}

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

QString StreamingEndpoints::tidalApi()
{
    QString endpoint = connectSetting("tidal-api-endpoint");
    if (!endpoint.isEmpty() && !endpoint.endsWith(u'/'))
        endpoint += u'/';
    return endpoint;
}

QString StreamingEndpoints::tidalLogin()
{
    return withoutSlash(connectSetting("tidal-login-endpoint"));
}

QString StreamingEndpoints::tidalToken()
{
    return withoutSlash(connectSetting("tidal-token-endpoint"));
}

QString StreamingEndpoints::tidalClientId()
{
    return connectSetting("tidal-client-id");
}

QString StreamingEndpoints::tidalRedirectUri()
{
    const QString uri = connectSetting("tidal-redirect-uri");
    return uri.isEmpty() ? QStringLiteral("http://127.0.0.1/desktop") : uri;
}

bool StreamingEndpoints::tidalSignInConfigured()
{
    return !tidalApi().isEmpty() && !tidalLogin().isEmpty() && !tidalToken().isEmpty() && !tidalClientId().isEmpty();
}

} // namespace dj::streaming
