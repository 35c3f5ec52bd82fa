#pragma once

// Mixcloud as the tests see it: its web and API endpoints on local mock servers, a client id
// and secret, and the desktop browser replaced by a list of the addresses it was asked to open.
#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "support/MockHttpServer.h"

#include <QList>
#include <QUrl>

namespace quvara::test {

inline void pointMixcloudAt(const MockHttpServer& web, const MockHttpServer& api, QList<QUrl>* opened)
{
    auto* store = dj::settings_manager::instance();
    store->set_property(dj::SETTINGS_CONNECT, "mixcloud-web-endpoint", web.url());
    store->set_property(dj::SETTINGS_CONNECT, "mixcloud-api-endpoint", api.url());
    store->set_property(dj::SETTINGS_CONNECT, "mixcloud-client-id", "client");
    store->set_secret_property(dj::SETTINGS_CONNECT, "mixcloud-client-secret", "shh");
    dj::auth::NativeAppAuthorization::setBrowserOpener([opened](const QUrl& url) { opened->append(url); });
}

} // namespace quvara::test
