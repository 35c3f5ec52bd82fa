/*
 * Reads each service address, client id and page link from the connect settings on every call;
 * nothing is cached here. Most values are trimmed and then given the slash form their callers
 * build on: bases that a relative path follows end in one slash, hosts that a path starting with a
 * slash follows end in none. An unset value stays empty through all of this, which is what the
 * configured checks test for. The key lists name the settings behind those checks, and
 * notSetUpText turns them into the message for the user.
 */
#include "services/streaming/StreamingEndpoints.h"

#include "core/SettingsCategory_enum.h"
#include "core/settings_manager.h"

#include <QCoreApplication>
#include <QUrl>

namespace dj::streaming {

namespace {

// A setting of nothing but spaces comes back empty and so counts as not set.
QString connectSetting(const char* key)
{
    return settings_manager::instance()->get_property(SETTINGS_CONNECT, QLatin1String(key)).trimmed();
}

// Empty stays empty: a lone "/" would pass the isEmpty tests of the configured checks.
QString withSlash(QString base)
{
    if (!base.isEmpty() && !base.endsWith(u'/'))
        base += u'/';
    return base;
}

// Removes all trailing slashes, so "host/a//" becomes "host/a"; a value made only of slashes ends
// up empty and counts as unset.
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

// Goes through the secret reader instead of connectSetting, so the value is not trimmed here.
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

// Covers catalogue requests only; signing in needs the login and token hosts too, see
// tidalSignInConfigured.
bool StreamingEndpoints::tidalConfigured()
{
    return !tidalApi().isEmpty() && !tidalClientId().isEmpty();
}

QString StreamingEndpoints::tidalImage()
{
    return withSlash(connectSetting("tidal-image-endpoint"));
}

// fromUserInput also accepts an address typed without a scheme, so "example.com/account" gives
// "example.com". Text in which no host is found is returned as it was entered.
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

// The redirect address is not tested because it has a default.
bool StreamingEndpoints::tidalSignInConfigured()
{
    return !tidalApi().isEmpty() && !tidalLogin().isEmpty() && !tidalToken().isEmpty() && !tidalClientId().isEmpty();
}

// Must name the same settings that soundcloudConfigured tests, or the message would ask for the
// wrong ones.
QStringList StreamingEndpoints::soundcloudKeys()
{
    return {QStringLiteral("soundcloud-partner-endpoint"), QStringLiteral("soundcloud-client-id")};
}

// The same four settings that tidalSignInConfigured tests.
QStringList StreamingEndpoints::tidalSignInKeys()
{
    return {QStringLiteral("tidal-api-endpoint"), QStringLiteral("tidal-login-endpoint"),
        QStringLiteral("tidal-token-endpoint"), QStringLiteral("tidal-client-id")};
}

QString StreamingEndpoints::notSetUpText(const QString& service, const QStringList& keys)
{
    // value(0) gives an empty string for an empty list, where keys[0] would be out of range. Keys
    // a, b, c become "a, b and c"; two keys become "a and b".
    QString needed = keys.value(0);
    for (qsizetype i = 1; i < keys.size(); ++i)
        needed += (i + 1 == keys.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + keys[i];
    // Both values are filled in by one arg call, so a "%2" inside the service name is not replaced
    // in turn.
    return QCoreApplication::translate("dj::streaming::StreamingEndpoints",
        "%1 is not set up in this installation: it needs %2 in the connect settings of config.xml.")
        .arg(service, needed);
}

} // namespace dj::streaming
