/*
 * Gives each usage test a running mock server and settings that send both reporters to it. SetUp
 * drops the old settings manager before writing the endpoints and ids. Tests then start the
 * reporters themselves and poll with waitForRequests.
 */
#pragma once

// A profile with both usage endpoints pointed at a local mock, the reporters made fresh for
// each test and released after it.
#include "core/UsageEvents.h"
#include "core/settings_manager.h"
#include "services/usage/TrackingManager.h"
#include "services/usage/UsageReporting.h"
#include "services/usage/googleAnalytics.h"
#include "support/MockHttpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace quvara::test {

class UsageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("QUVARA_SECRET_STORE", "file");
        dj::settings_manager::release();
        // The build suffix is there to be dropped: the analytics test expects only "6.8.1" in the
        // report.
        QCoreApplication::setApplicationVersion("6.8.1 build 7279384ac");
        server.route("/mp/collect", {204, "text/plain", {}});
        server.route("/trackers.php", {200, "text/plain", QByteArray(40, '0')});
        auto& store = settings();
        store.set_property(dj::SETTINGS_GENERAL, "analytics-endpoint", server.url(QString()));
        store.set_property(dj::SETTINGS_GENERAL, "analytics-measurement-id", "G-ABCDE12345");
        store.set_secret_property(dj::SETTINGS_GENERAL, "analytics-api-secret", "secret-22-characters-x");
        store.set_property(dj::SETTINGS_GENERAL, "tracker-endpoint", server.url("/trackers.php"));
        store.set_property(dj::SETTINGS_GENERAL, "tracker-app-id", "123456789");
    }
    void TearDown() override
    {
        // Reporters go before the settings manager, and the static clocks are cleared so that a
        // test's clock does not carry over into the next.
        dj::usage::uninstallReporters();
        dj::googleAnalytics::destroyInstance();
        dj::googleAnalytics::setClocks({}, {});
        dj::settings_manager::release();
    }
    static dj::settings_manager& settings() { return *dj::settings_manager::instance(); }
    // Waits until the mock has seen count requests (bounded generously).
    bool waitForRequests(int count)
    {
        // Gives up after 300 waits of 20 ms, about 6 s. qWait keeps the event loop running
        // meanwhile. More requests than count also return true, so an exact number needs its own
        // check.
        for (int i = 0; i < 300 && server.received().size() < count; ++i)
            QTest::qWait(20);
        return server.received().size() >= count;
    }

    MockHttpServer server;
};

} // namespace quvara::test
