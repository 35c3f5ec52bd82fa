/*
 * Gives Beatport tests a manager that talks to a local mock server and records what it reports.
 * SetUp writes the settings, registers the mock's replies and then builds the manager, whose
 * signals are appended to plain lists that tests read. signIn brings the manager to a connected
 * state from a stored session and clears part of those lists. Replies arrive through the event
 * loop, so tests wait with waitFor and then look at the lists or at the requests the mock
 * received.
 */
#pragma once

// A Beatport manager on our network client, pointed at a local mock that serves the token
// endpoint, the API ("/v4/…") and the search service, with the browser replaced by a list.
#include "core/SettingsCategory_enum.h"
#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/beatport/BeatportManager.h"
#include "support/MockHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace quvara::test {

inline QByteArray catalogueTrack(qint64 id, const QString& name = QStringLiteral("Track"))
{
    return QJsonDocument(QJsonObject {{"id", id}, {"name", name}, {"bpm", 128}, {"length_ms", 1000},
                             {"artists", QJsonArray {QJsonObject {{"name", "Artist"}}}}})
        .toJson(QJsonDocument::Compact);
}

// A paged reply: "results" of the given elements, "page" as "n/m", "next" on the API host.
inline QByteArray pageOf(const QList<QByteArray>& elements, int page, int pages, const QString& next = {})
{
    // Elements are joined as raw JSON, so each must already be a complete value. The count is that
    // of this page, not of all pages.
    QByteArray body = "{\"results\": [" + elements.toList().join(',') + "], \"page\": \"" + QByteArray::number(page)
        + '/' + QByteArray::number(pages) + "\", \"count\": " + QByteArray::number(elements.size()) + ", \"per_page\": 100";
    // Without a next address the member is left out altogether, which is how the last page looks.
    if (!next.isEmpty())
        body += ", \"next\": \"" + next.toUtf8() + '"';
    return body + '}';
}

class BeatportFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the first secret is written below, so that the secrets go where the variable
        // says.
        qputenv("QUVARA_SECRET_STORE", "file");
        auto* store = dj::settings_manager::instance();
        store->set_property(dj::SETTINGS_CONNECT, "beatport-api-host", apiHost());
        store->set_property(dj::SETTINGS_CONNECT, "beatport-token-url", mock.url("/token"));
        store->set_property(dj::SETTINGS_CONNECT, "beatport-search-url", mock.url("/search"));
        store->set_property(dj::SETTINGS_CONNECT, "beatport-client-id", "bp-client");
        store->set_secret_property(dj::SETTINGS_CONNECT, "beatport-client-secret", "bp-secret");
        // Clears a session that an earlier test may have stored, so each test begins signed out.
        store->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", QString());
        // The reply's refresh token is "r2" while signIn stores "r1", so a test can tell a renewed
        // session from the one it began with.
        mock.route("/token", MockHttpServer::json(200, R"({"access_token": "a1", "refresh_token": "r2", "expires_in": 3600})"));
        mock.route("/v4/my/account/", MockHttpServer::json(200, R"({"subscription": {"start_date": "2026-01-01",
            "end_date": "2027-01-01", "offline_supported": true, "max_decks": 4, "max_offline_tracks": 100}})"));
        mock.route("/v4/my/carts/default/", MockHttpServer::json(200, R"({"tracks": []})"));
        // The opener captures this fixture and is set through a static function, so it would
        // outlive the fixture if TearDown did not take it away.
        dj::auth::NativeAppAuthorization::setBrowserOpener([this](const QUrl& url) { opened.append(url); });
        // Built after the settings and routes are in place, so whatever it reads or requests from
        // here on finds them.
        manager = std::make_unique<BeatportManager>(true);
        // With receiver as the context object, the connections also end when receiver is
        // destroyed.
        QObject::connect(manager.get(), &BeatportManager::sendPlaylistList, &receiver,
            [this](const dj::dbase::BPPlaylistList& list) { playlists.append(list); });
        QObject::connect(manager.get(), &BeatportManager::sendTrackList, &receiver,
            [this](const dj::dbase::BPTrackInfoList& list) { tracks.append(list); });
        QObject::connect(manager.get(), &BeatportManager::sendRefresh, &receiver,
            [this](dj::dbase::EnumRefreshType type, const QVariant& argument) { refreshes.append({int(type), argument}); });
        QObject::connect(manager.get(), &BeatportManager::connected, &receiver,
            [this](bool on, const QString& text) { connections.append({on, text}); });
    }
    void TearDown() override
    {
        // The lists are declared after the manager and so are destroyed before it. Resetting it
        // here means that a signal sent while it shuts down still finds them alive.
        manager.reset();
        dj::auth::NativeAppAuthorization::setBrowserOpener(nullptr);
    }

    QString apiHost() const { return QStringLiteral("127.0.0.1:%1").arg(mock.port()); }
    QString apiUrl(const QString& path) const { return "https://" + apiHost() + "/v4" + path; }
    // Runs the event loop until the condition holds and gives false after 20 seconds.
    static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }

    // Signs in from a stored session.
    void signIn()
    {
        // The stored token is what login works from here, so it has to be written first.
        dj::settings_manager::instance()->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", "r1");
        manager->login();
        // A failed ASSERT leaves signIn but not the test that called it; a test that must stop has
        // to check for the failure itself.
        ASSERT_TRUE(waitFor([this] { return manager->isConnected() && !connections.isEmpty(); }));
        // The cart read of the sign-in has come and gone.
        ASSERT_TRUE(waitFor([this] { return countOf("/v4/my/carts/default/") == 1 && !tracks.isEmpty(); }));
        // The cart's track list and the connection report belong to the sign-in and would upset a
        // test's own counts. The playlists, the refreshes and the mock's request log are not
        // cleared, so countOf still includes the sign-in's requests.
        tracks.clear();
        connections.clear();
    }
    int countOf(const QString& target) const
    {
        int count = 0;
        // The second word of a request line such as "GET /v4/x?page=2 HTTP/1.1" is the target. It
        // must match whole, query included, and each match adds 1.
        for (const QByteArray& line : mock.requests())
            count += line.split(' ').value(1) == target.toLatin1();
        return count;
    }
    QList<MockHttpServer::Request> requestsTo(const QString& path)
    {
        QList<MockHttpServer::Request> found;
        for (const MockHttpServer::Request& request : mock.received()) {
            // Compares the path alone, so "/v4/x" finds "/v4/x?page=2" too, which countOf would
            // not.
            if (QUrl(QString::fromLatin1(request.target)).path() == path)
                found.append(request);
        }
        return found;
    }

    MockHttpServer mock;
    QList<QUrl> opened;
    QObject receiver;
    std::unique_ptr<BeatportManager> manager;
    QList<dj::dbase::BPPlaylistList> playlists;
    QList<dj::dbase::BPTrackInfoList> tracks;
    QList<QPair<int, QVariant>> refreshes;
    QList<QPair<bool, QString>> connections;
};

} // namespace quvara::test
