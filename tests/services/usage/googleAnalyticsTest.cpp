/*
 * Drives the analytics reporter and the shared usage hooks, then reads what reached the mock
 * server. Tests that check times replace both clocks with one counter, set it before the instance
 * is made and move it between reports, so durations are exact. The others cover the stored id when
 * reporting is switched off and on, the split of events between the two reporters, and silence
 * without an opt-in. Checks that nothing more arrives wait a while first, since sending is
 * asynchronous.
 */
#include "UsageFixture.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QUrlQuery>
#include <atomic>
#include <thread>

using dj::googleAnalytics;

namespace {

using AnalyticsTest = quvara::test::UsageTest;

// Test time in milliseconds. It is atomic, so a clock callback may read it from any thread.
std::atomic<qint64> g_clock {1000};

void useTestClocks()
{
    // The first clock counts from zero and the second is wall time; both follow g_clock. At 1250
    // they give 1250 and 1700000001250.
    googleAnalytics::setClocks([] { return g_clock.load(); }, [] { return qint64(1700000000000) + g_clock.load(); });
}

TEST_F(AnalyticsTest, AScreenReportIsTheExpectedBody)
{
    // Set before getInstance so that counting starts at 1000. The report at 1250 then carries an
    // engagement time of 1250 - 1000 = 250.
    g_clock = 1000;
    useTestClocks();
    googleAnalytics::setGoogleActive(true);
    googleAnalytics* analytics = googleAnalytics::getInstance();
    const QString id = settings().get_property(dj::SETTINGS_GENERAL, "party-uid");
    // Six groups of 8-4-4-4-4-8 digits, not the five groups of a usual UUID.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{8}$")
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    g_clock = 1250;
    analytics->setScreen("home");
    ASSERT_TRUE(waitForRequests(1));
    const auto& request = server.received()[0];
    EXPECT_TRUE(request.line.startsWith("POST /mp/collect?api_secret=secret-22-characters-x&measurement_id=G-ABCDE12345 "))
        << request.line.toStdString();
    EXPECT_EQ(request.headers.value("content-type"), "application/json");

    QJsonObject device {{"category", "desktop"}, {"operating_system", "Linux"},
        {"operating_system_version", QSysInfo::productVersion()}};
    // The expected language comes from the machine's first UI language, with en_US written as
    // en-US. Under the C locale the key must be absent, not empty.
    const QLocale first(QLocale::system().uiLanguages().value(0));
    if (first.language() != QLocale::C)
        device.insert("language", first.name().replace('_', '-'));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        device.insert("screen_resolution", QString("%1x%2").arg(screen->size().width()).arg(screen->size().height()));
    // The report time is in microseconds, 1700000001250 * 1000, while session_id is in whole
    // seconds, 1700000001.
    QJsonObject golden {{"client_id", id}, {"timestamp_micros", qint64(1700000001250) * 1000},
        {"user_properties", QJsonObject {{"application_version", QJsonObject {{"value", "6.8.1"}}}}},
        {"device", device}, {"consent", QJsonObject {{"ad_user_data", "DENIED"}, {"ad_personalization", "DENIED"}}},
        {"events", QJsonArray {QJsonObject {{"name", "page_view"},
                       {"params", QJsonObject {{"engagement_time_msec", 250}, {"page_title", "home"},
                                      {"session_id", qint64(1700000001)}}}}}}};
    // Only a two-letter code is expected as a country. An unknown territory gives an empty code
    // and a region such as 419 has three characters; either leaves user_location out.
    const QString territory = QLocale::territoryToCode(QLocale::system().territory());
    if (territory.size() == 2)
        golden.insert("user_location", QJsonObject {{"country_id", territory}});
    // QJsonObject keeps its keys sorted, so the order of insertion above does not matter, but an
    // extra, missing or differently typed value fails the comparison.
    EXPECT_EQ(request.body.toStdString(), QJsonDocument(golden).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_FALSE(request.body.contains("user_id"));
}

TEST_F(AnalyticsTest, QuickReportsGoOutInOrderWithTheTimeBetweenThem)
{
    g_clock = 0;
    useTestClocks();
    googleAnalytics::setGoogleActive(true);
    googleAnalytics* analytics = googleAnalytics::getInstance();
    g_clock = 10;
    analytics->setNotificationWithLabel(dj::TrackingEvents::favorite, "add");
    g_clock = 510;
    analytics->setNotification(dj::TrackingEvents::TIDAL_Track);
    ASSERT_TRUE(waitForRequests(2));
    const QJsonObject first = QJsonDocument::fromJson(server.received()[0].body).object();
    const QJsonObject second = QJsonDocument::fromJson(server.received()[1].body).object();
    const QJsonObject a = first["events"].toArray()[0].toObject();
    const QJsonObject b = second["events"].toArray()[0].toObject();
    EXPECT_EQ(a["name"].toString(), "qv_favorite");
    EXPECT_EQ(a["params"].toObject()["label"].toString(), "add");
    EXPECT_EQ(b["name"].toString(), "qv_TIDAL_Track");
    EXPECT_FALSE(b["params"].toObject().contains("label"));
    // Measured from the previous report, 510 - 10, not from the start at 0.
    EXPECT_EQ(b["params"].toObject()["engagement_time_msec"].toInteger(), 500);
}

TEST_F(AnalyticsTest, SwitchingOffAndOnGivesANewId)
{
    googleAnalytics::setGoogleActive(true);
    const QString first = settings().get_property(dj::SETTINGS_GENERAL, "party-uid");
    googleAnalytics::setGoogleActive(false);
    // Null rather than empty: switching off removes the id, while the choice itself stays stored
    // as "0".
    EXPECT_TRUE(settings().get_property(dj::SETTINGS_GENERAL, "party-uid").isNull());
    EXPECT_EQ(settings().get_property(dj::SETTINGS_GENERAL, "analytics"), "0");
    googleAnalytics::setGoogleActive(true);
    const QString second = settings().get_property(dj::SETTINGS_GENERAL, "party-uid");
    EXPECT_FALSE(second.isEmpty());
    // A returning user must not be linked to the reports sent under the earlier id.
    EXPECT_NE(first, second);
}

TEST_F(AnalyticsTest, TheSplitHookReachesEachReporterOnce)
{
    googleAnalytics::setGoogleActive(true);
    dj::TrackingManager::getInstance()->setActive(true);
    dj::usage::installReporters();
    auto* tracker = dj::TrackingManager::getInstance();
    // The browser reports a favourite through both forms.
    dj::trackUsageEvent(unsigned(dj::TrackingEvents::favorite), 0, 0, "add", QString());
    dj::reportUsageEvent(int(dj::TrackingEvents::favorite), "add");
    dj::reportUsageScreen("layout_4");
    ASSERT_TRUE(waitForRequests(2));
    // waitForRequests returns at the second request, so this pause gives a wrongly doubled third
    // one time to arrive.
    QTest::qWait(100);
    EXPECT_EQ(server.received().size(), 2); // two analytics requests, the tracker batches
    EXPECT_TRUE(server.received()[0].body.contains("\"qv_favorite\""));
    EXPECT_TRUE(server.received()[1].body.contains("\"page_title\":\"layout_4\""));
    // One favourite is counted although both forms were called; if both forms reached the tracker,
    // this would be 2.
    EXPECT_EQ(tracker->eventCount(), 1);
}

TEST_F(AnalyticsTest, NothingLeavesByDefault)
{
    // Endpoints are set, but nobody opted in.
    dj::usage::installReporters();
    auto* tracker = dj::TrackingManager::getInstance();
    tracker->setVinylBreakStart(10);
    // Events also come from a second thread, as well as from the test's own below. The join makes
    // sure that all 500 rounds are over before anything is checked.
    std::thread engine([] {
        for (int i = 0; i < 500; ++i) {
            dj::trackUsageEvent(60, 1, unsigned(i), QString(), QString());
            dj::reportUsageEvent(16, "add");
        }
    });
    engine.join();
    for (int i = 0; i < 125; ++i) {
        dj::reportUsageScreen("home");
        googleAnalytics::getInstance()->setNotification(dj::TrackingEvents::news);
        tracker->TrackEvent(42, 1, 0, "x", "1");
        tracker->trackVinylBreak();
    }
    // Sending and closing explicitly covers the paths that could flush stored events without
    // waiting for a full batch.
    tracker->sendStoredRequest();
    tracker->close();
    QTest::qWait(200);
    EXPECT_EQ(server.received().size(), 0);
    EXPECT_FALSE(QFile::exists(dj::TrackingManager::eventsFilePath()));
    // Not even an id may be created for a user who has not opted in.
    EXPECT_TRUE(settings().get_property(dj::SETTINGS_GENERAL, "party-uid").isNull());
}

} // namespace
