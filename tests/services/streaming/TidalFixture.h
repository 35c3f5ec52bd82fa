#pragma once

// A TIDAL client of its own pointed at a local mock, its account signed in on the test's
// accounts page; each test runs in a private HOME, where the offline copies go.
#include "StreamingFixture.h"

#include "services/streaming/TidalStreaming.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quvara::test {

class TidalFixture : public ::testing::Test
{
public:
    static constexpr int kWaitMs = 20000;

    static std::unique_ptr<dj::streaming::TidalStreaming> makeClient(const QDateTime& now = QDateTime())
    {
        auto made = std::make_unique<dj::streaming::TidalStreaming>(5, now);
        made->setPendingInterval(50);
        return made;
    }
    static void configure(const QString& endpoint, const QString& clientId)
    {
        auto* settings = dj::settings_manager::instance();
        settings->set_property(dj::SETTINGS_CONNECT, QStringLiteral("tidal-api-endpoint"), endpoint);
        settings->set_property(dj::SETTINGS_CONNECT, QStringLiteral("tidal-client-id"), clientId);
        settings->set_property(dj::SETTINGS_CONNECT, QStringLiteral("tidal-image-endpoint"), QStringLiteral("https://img/"));
    }
    // A page of count track items with ids from first.
    static QByteArray tracksPage(int count, int first, int total)
    {
        QJsonArray items;
        for (int i = 0; i < count; ++i) {
            items.append(QJsonObject {{"item", QJsonObject {{"id", first + i}, {"title", QString("T%1").arg(first + i)},
                                                 {"album", QJsonObject {{"id", 500 + (first + i) % 3}, {"cover", "ab-cd"}}},
                                                 {"artist", QJsonObject {{"id", 700 + (first + i) % 2}, {"name", "A"}}}}}});
        }
        return QJsonDocument(QJsonObject {{"items", items}, {"totalNumberOfItems", total}}).toJson(QJsonDocument::Compact);
    }
    // A playback answer whose manifest names url.
    static QByteArray playbackInfo(const QString& url, const QString& type = "application/vnd.tidal.bts")
    {
        const QByteArray manifest = QJsonDocument(QJsonObject {{"mimeType", "audio/flac"}, {"urls", QJsonArray {url}}})
                                        .toJson(QJsonDocument::Compact);
        return QJsonDocument(QJsonObject {{"manifestMimeType", type}, {"manifest", QString::fromLatin1(manifest.toBase64())}})
            .toJson(QJsonDocument::Compact);
    }
    // Bytes that differ along the body, so a chunk out of place shows.
    static QByteArray mediaBytes(qsizetype size)
    {
        QByteArray media(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < media.size(); ++i)
            media[i] = char(i % 251);
        media.replace(0, 4, "fLaC");
        return media;
    }

protected:
    void SetUp() override
    {
        qputenv("QUVARA_SECRET_STORE", "file");
        configure(api.url("/v1/"), "tid");
        page = new TestAccountsPage; // the store owns it
        page->tidalConnected = true;
        page->tidalProfile.setId(42);
        page->tidalProfile.setToken("ttok");
        page->tidalProfile.setCode("DE");
        page->tidalProfile.setRefresh("tref");
        page->tidalProfile.setSession("sid");
        dj::settings_manager::instance()->register_settings_panel(dj::SETTINGS_CONNECT, page);
        client = makeClient();
    }
    void TearDown() override
    {
        client.reset();
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_CONNECT);
        page = nullptr;
    }
    QList<MockHttpServer::Request> sent(const QByteArray& prefix) { return requestsTo(api, prefix); }

    MockHttpServer api;
    TestAccountsPage* page = nullptr;
    std::unique_ptr<dj::streaming::TidalStreaming> client;
};

} // namespace quvara::test
