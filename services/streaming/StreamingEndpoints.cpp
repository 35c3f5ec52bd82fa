#include "services/streaming/StreamingEndpoints.h"

#include "core/SettingsCategory_enum.h"
#include "core/settings_manager.h"

#include <QUrl>

namespace dj::streaming {

namespace {

QString connectSetting(const char* key)
{
    return settings_manager::instance()->get_property(SETTINGS_CONNECT, QLatin1String(key)).trimmed();
}

QString withSlash(QString base)
{
    if (!base.isEmpty() && !base.endsWith(u'/'))
        base += u'/';
    return base;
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
    return withSlash(connectSetting("soundcloud-partner-endpoint"));
}

QString StreamingEndpoints::soundcloudClientId()
{
    return connectSetting("soundcloud-client-id");
}

QString StreamingEndpoints::tidalApi()
{
    return withSlash(connectSetting("tidal-api-endpoint"));
}

QString StreamingEndpoints::tidalClientId()
{
    return connectSetting("tidal-client-id");
}

bool StreamingEndpoints::tidalConfigured()
{
    return !tidalApi().isEmpty() && !tidalClientId().isEmpty();
}

QString StreamingEndpoints::tidalImage()
{
    return withSlash(connectSetting("tidal-image-endpoint"));
}

QString StreamingEndpoints::tidalAccountSite()
{
    const QString site = connectSetting("tidal-account-site");
    const QUrl url = QUrl::fromUserInput(site);
    return url.host().isEmpty() ? site : url.host();
}

QString StreamingEndpoints::tidalSubscriptionPage()
{
    return connectSetting("tidal-subscription-page");
}

bool StreamingEndpoints::soundcloudConfigured()
{
    return !soundcloudPartner().isEmpty() && !soundcloudClientId().isEmpty();
}

QString StreamingEndpoints::tidalLogin()
{
    return withoutSlash(connectSetting("tidal-login-endpoint"));
}

QString StreamingEndpoints::tidalToken()
{
    return withoutSlash(connectSetting("tidal-token-endpoint"));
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
