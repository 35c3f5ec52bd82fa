/*
 * Supplies the shared support for tests of streaming clients: an accounts page with plain fields,
 * a filter over the requests a mock server logged, and a base fixture. SetUp() writes the endpoint
 * and registers the page before it builds the client, so both are in place from the client's first
 * call. Tests then change the page's fields directly and look at what reached the mock.
 */
#pragma once

// A SoundCloud client of its own pointed at a local mock, with an accounts page whose
// connection and Go+ state the test sets (and a TIDAL account, signed out until a test signs
// it in).
#include "core/SettingsCategory_enum.h"
#include "core/SettingsWindowBase.h"
#include "core/settings_manager.h"
#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "services/streaming/StreamingAccounts.h"
#include "services/streaming/TidalProfile.h"
#include "support/MockHttpServer.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace quvara::test {

// The overrides read the public fields at call time, so a test can sign an account out halfway
// through by flipping a bool.
class TestAccountsPage : public dj::SettingsPageBase, public dj::streaming::StreamingAccounts
{
public:
    bool connected = true;
    bool go = true;
    dj::streaming::SoundCloudProfile profile;
    bool tidalConnected = false;
    dj::streaming::TidalProfile tidalProfile;

    bool isScConnected() const override { return connected; }
    bool isGoConnected() const override { return go; }
    dj::streaming::SoundCloudProfile* getSoundCloudProfile() const override
    {
        // The getter is const but must return a mutable pointer. The profile is a member of the
        // page, so the pointer is valid just as long as the page.
        return const_cast<dj::streaming::SoundCloudProfile*>(&profile);
    }
    bool isTidalConnected() const override { return tidalConnected; }
    dj::streaming::TidalProfile* getTidalProfile() const override
    {
        return const_cast<dj::streaming::TidalProfile*>(&tidalProfile);
    }
};

// The requests the server received whose target starts with prefix.
inline QList<MockHttpServer::Request> requestsTo(MockHttpServer& server, const QByteArray& prefix)
{
    QList<MockHttpServer::Request> found;
    for (const MockHttpServer::Request& request : server.received()) {
        if (request.target.startsWith(prefix))
            found << request;
    }
    return found;
}

class StreamingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setConnect("soundcloud-partner-endpoint", api.url("/api/"));
        setConnect("soundcloud-client-id", "cid");
        page = new TestAccountsPage; // the store owns it
        page->profile.setId(77);
        page->profile.setToken("tok");
        page->profile.setRefresh("refresh-1");
        dj::settings_manager::instance()->register_settings_panel(dj::SETTINGS_CONNECT, page);
        client = std::make_unique<dj::streaming::SoundcloudStreaming>(5);
        client->setIntervals(200, 50);
    }
    void TearDown() override
    {
        // The client goes first, while the page is still registered. The page is not deleted here,
        // since the store owns it; the pointer is just cleared.
        client.reset();
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_CONNECT);
        page = nullptr;
    }
    static void setConnect(const char* key, const QString& value)
    {
        // Writes to the process-wide settings, so the value outlasts the test until something sets
        // it again.
        dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, QLatin1String(key), value);
    }
    QList<MockHttpServer::Request> sent(MockHttpServer& server, const QByteArray& prefix)
    {
        return requestsTo(server, prefix);
    }

    MockHttpServer api;
    TestAccountsPage* page = nullptr;
    std::unique_ptr<dj::streaming::SoundcloudStreaming> client;
};

} // namespace quvara::test
