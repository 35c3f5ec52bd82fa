#pragma once

// The service addresses and credentials, settings of the connect category. Nothing of a
// service is built in: each is empty until the installation sets it.
#include <QString>
#include <QStringList>

namespace dj::streaming {

struct StreamingEndpoints
{
    // The TIDAL sign-in: the authorisation host ("/authorize") and the token host
    // ("/v1/oauth2/token"); its session, subscription and logout paths are taken on the
    // origin of tidalApi.
    static QString tidalLogin();
    static QString tidalToken();
    // The loopback form by default, or the custom scheme.
    static QString tidalRedirectUri();
    // Whether the TIDAL sign-in can send anything.
    static bool tidalSignInConfigured();

    // The SoundCloud partner API base, ending "/".
    static QString soundcloudPartner();
    static QString soundcloudClientId();
    // Whether the SoundCloud client can send anything.
    static bool soundcloudConfigured();
    // The sign-in host ("/authorize", "/oauth/token") and the API host ("/me.json").
    static QString soundcloudSignin();
    static QString soundcloudApi();
    // A secret property.
    static QString soundcloudClientSecret();
    // The Go+ purchase page's base ("/go/buy/go-plus" follows).
    static QString soundcloudCheckout();
    // The "Learn more" page's base ("/dj" follows).
    static QString soundcloudCreators();
    // The loopback form by default, or the custom scheme.
    static QString soundcloudRedirectUri();

    // The TIDAL API base, ending "v1/".
    static QString tidalApi();
    static QString tidalClientId();
    // Whether the TIDAL client can send anything.
    static bool tidalConfigured();
    // The cover base, ending "/".
    static QString tidalImage();
    // The account site's host name, for the subscription message.
    static QString tidalAccountSite();
    // The subscription page the subscription dialog links to.
    static QString tidalSubscriptionPage();

    // The settings each service needs before it can send anything.
    static QStringList soundcloudKeys();
    static QStringList tidalSignInKeys();
    // What a person reads where a service is not set up: the service and the settings of
    // the connect category (config.xml) it needs.
    static QString notSetUpText(const QString& service, const QStringList& keys);
};

} // namespace dj::streaming
