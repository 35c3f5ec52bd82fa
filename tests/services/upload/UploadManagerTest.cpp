/*
 * Checks an upload from the framing of single multipart parts up to whole requests received by a
 * mock server. Track fields travel in a CommandLineInfo; UploadManager turns them into a body that
 * reads the recording from its file, and TrackUploader posts it and reports through uploadFinished
 * with a success flag and a text. The endpoint comes from the shared settings, so each test that
 * uploads writes its own server's address there before it starts. Further tests cover cancelling,
 * refused endpoints, TLS failure and memory use.
 */
#include "services/upload/UploadManager.h"

#include "core/settings_manager.h"
#include "services/upload/CommandLineInfo.h"
#include "services/upload/TrackUploader.h"
#include "services/upload/UploadBody.h"
#include "support/ChildTest.h"
#include "support/MockHttpServer.h"
#include "support/ResourceMeter.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

using namespace dj::upload;
using quvara::test::MockHttpServer;

namespace {

// Multipart puts two dashes before the boundary on each delimiter line, so the content-type header
// names the boundary without them.
const QByteArray kDelimiter = "--------------------------abcdef1234567890";

// A part without a file name gets neither a filename nor a Content-Type line. In a file name the
// quote becomes %22 while CR and LF are dropped, so a"b\r\n.png is sent as a%22b.png; left as they
// are, a quote would end the quoted value and a line break the header line.
TEST(UploadManagerParts, TextPartFramingAndSafeHeaderValues)
{
    struct Case
    {
        const char* name;
        QString partName;
        QByteArray value;
        QString fileName;
        QByteArray expected;
    };
    const Case cases[] = {
        {"plain text", "title", "abc", "",
            "\n" + kDelimiter + "\nContent-Disposition: form-data; name=\"title\"\n\nabc\n"},
        {"file part", "track[asset_data]", "RIFF", "mix.wav",
            "\n" + kDelimiter
                + "\nContent-Disposition: form-data; name=\"track[asset_data]\"; filename=\"mix.wav\"\n"
                  "Content-Type: application/octet-stream\n\nRIFF\n"},
        {"UTF-8 text", QString::fromUtf8("Микс"), QString::fromUtf8("Микс").toUtf8(), "",
            "\n" + kDelimiter + "\nContent-Disposition: form-data; name=\"" + QString::fromUtf8("Микс").toUtf8()
                + "\"\n\n" + QString::fromUtf8("Микс").toUtf8() + "\n"},
        {"quote and CR LF escaped", "cover", "x", "a\"b\r\n.png",
            "\n" + kDelimiter
                + "\nContent-Disposition: form-data; name=\"cover\"; filename=\"a%22b.png\"\n"
                  "Content-Type: application/octet-stream\n\nx\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UploadManager::AddTextPart(c.partName, c.value, c.fileName), c.expected);
    }
    // A file that cannot be read yields no part at all, rather than headers with an empty value.
    EXPECT_TRUE(UploadManager::AddBinaryPart("x", QDir(quvara::test::testHome()).filePath("none")).isEmpty());
}

class UploadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dj::settings_manager::instance()->set_property(
            dj::SETTINGS_CONNECT, "soundcloud-api-endpoint", server.url());
        info.setProperty("track[title]", QString::fromUtf8("Микс"));
        info.setProperty("track[sharing]", "PRIVATE");
        info.setProperty("track[tag_list]", "house");
        // The line breaks near the start show that the file's bytes pass through unchanged, and
        // the 100,010 bytes in all make the body far larger than its framing.
        info.setProperty("track[asset_data]", quvara::test::writeHomeFile("mix.wav", QByteArray("RIFF\nline\n") + QByteArray(100000, 'x')));
        // The token is no form field: it travels in the Authorization header, and the golden body
        // below has no part for it.
        info.setProperty("oauth_token", "secret-token");
    }

    MockHttpServer server;
    CommandLineInfo info;
};

TEST_F(UploadManagerTest, TheBodyStreamsFromTheFileWithTheGoldenFraming)
{
    UploadManager manager(nullptr, &info);
    // The caller owns the returned body, hence the unique_ptr.
    std::unique_ptr<UploadBody> body(manager.buildBody(nullptr));
    const QByteArray bytes = body->readEverything();
    QFile audio(info.getProperty("track[asset_data]"));
    ASSERT_TRUE(audio.open(QIODevice::ReadOnly));
    // The part order is fixed by the manager and differs from the order in which SetUp() sets the
    // properties. The license is never set, yet its part is still written with an empty value.
    const QByteArray expected = UploadManager::AddTextPart("track[tag_list]", "house", {})
        + UploadManager::AddTextPart("track[sharing]", "PRIVATE", {})
        + UploadManager::AddTextPart("track[title]", QString::fromUtf8("Микс").toUtf8(), {})
        + UploadManager::AddTextPart("track[license]", "", {})
        + UploadManager::AddTextPart("track[asset_data]", audio.readAll(), "mix.wav") + kDelimiter + "--\n";
    EXPECT_EQ(body->size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing two bodies of 100 KB each.
    EXPECT_TRUE(bytes == expected);
    EXPECT_EQ(bytes.count(kDelimiter), 6); // five parts and the closing line
}

TEST_F(UploadManagerTest, UploadSendsTheHeadersAndReadsThePrivateLink)
{
    server.enqueue(MockHttpServer::json(200, R"({"permalink_url":"https://x/p","secret_token":"s-1"})"));
    TrackUploader uploader(nullptr, &info);
    QSignalSpy finished(&uploader, &TrackUploader::uploadFinished);
    QSignalSpy progress(&uploader, &TrackUploader::uploadProgress);
    uploader.UploadTrack();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_EQ(finished[0][1].toString(), "https://x/p/s-1");
    EXPECT_FALSE(progress.isEmpty());
    ASSERT_EQ(server.received().size(), 1);
    const auto& request = server.received()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/tracks");
    EXPECT_EQ(request.headers.value("authorization"), "OAuth secret-token");
    EXPECT_EQ(request.headers.value("content-type"), "multipart/form-data; boundary=------------------------abcdef1234567890");
    EXPECT_TRUE(request.body.contains(QString::fromUtf8("Микс").toUtf8()));
    EXPECT_TRUE(request.body.endsWith(kDelimiter + "--\n"));
}

TEST_F(UploadManagerTest, RepliesWithoutALinkAndFailures)
{
    struct Case
    {
        const char* name;
        MockHttpServer::Route reply;
        bool success;
        QString message;
    };
    // The status alone decides success. A 200 whose body yields no link still counts as uploaded
    // and says so in the text, while a 503 fails with an empty text.
    const Case cases[] = {
        {"not JSON", MockHttpServer::json(200, "<html>"), true, "Link not found"},
        {"JSON array", MockHttpServer::json(200, "[1,2]"), true, "Link not found"},
        {"no permalink", MockHttpServer::json(200, R"({"id":5})"), true, "Link not found"},
        {"server error", MockHttpServer::json(503, "{}"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        TrackUploader uploader(nullptr, &info);
        QSignalSpy finished(&uploader, &TrackUploader::uploadFinished);
        uploader.UploadTrack();
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(finished[0][0].toBool(), c.success);
        EXPECT_EQ(finished[0][1].toString(), c.message);
    }
}

TEST_F(UploadManagerTest, CancelReportsOnceAndLeavesTheRecording)
{
    // With no answer coming, the upload is still running when it is cancelled.
    server.setSilent(true);
    TrackUploader uploader(nullptr, &info);
    QSignalSpy finished(&uploader, &TrackUploader::uploadFinished);
    uploader.CancelUpload(); // nothing runs: nothing happens
    uploader.UploadTrack();
    // Cancelling waits until the request has reached the server, so that it interrupts a transfer
    // and not a mere intention to start one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received().size() == 1; }, 20000));
    uploader.CancelUpload();
    // The pause gives a second finished signal time to show up. The spy was attached before the
    // first, idle cancel, so a count of one also proves that call silent.
    QTest::qWait(200);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_TRUE(QFile::exists(info.getProperty("track[asset_data]")));
}

TEST(UploadManagerEndpoints, PlainHttpOnlyToThisMachine)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    // Plain http passes for the loopback names and addresses alone. The ftp case shows that a
    // local host does not excuse another scheme.
    const Case cases[] = {{"https://api.example.org", true}, {"http://127.0.0.1:8080", true},
        {"http://localhost:1", true}, {"http://[::1]:9", true}, {"http://api.example.org", false},
        {"ftp://127.0.0.1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UploadManager::endpointAllowed(QUrl(c.url)), c.allowed);
    }
}

TEST(UploadManagerTls, AnUntrustedCertificateFailsTheUploadAndSendsNothing)
{
    const QSslConfiguration tls = MockHttpServer::selfSignedTls();
    if (tls.localCertificate().isNull())
        GTEST_SKIP() << "no openssl program to make a certificate";
    MockHttpServer server(tls);
    dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, "soundcloud-api-endpoint", server.url());
    CommandLineInfo info;
    info.setProperty("track[title]", "Set");
    info.setProperty("track[asset_data]", quvara::test::writeHomeFile("tls.wav", "RIFF"));
    TrackUploader uploader(nullptr, &info);
    QSignalSpy finished(&uploader, &TrackUploader::uploadFinished);
    uploader.UploadTrack();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(finished[0][0].toBool());
    // The handshake fails before any HTTP is sent, so the server has no request to record.
    EXPECT_TRUE(server.received().isEmpty());
}

// GCC defines a macro under the sanitizer, while Clang answers through __has_feature. That test
// sits in a nested #if because a compiler without __has_feature could not parse it on the same
// line.
bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

TEST(UploadManagerLarge, ALargeRecordingStreamsWithBoundedMemory)
{
    // The sanitizer keeps freed memory aside (256 MiB by default), which would hide the
    // figure: under it, the check runs again in a child without that quarantine.
    if (underAddressSanitizer() && !quvara::test::inChildRun()) {
        // The extra option is appended so that the caller's own sanitizer options stay in force.
        // The child sees inChildRun() as true and goes on to the measurement instead of starting
        // another child.
        EXPECT_EQ(quvara::test::runTestInChild("UploadManagerLarge.ALargeRecordingStreamsWithBoundedMemory",
                      {{"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":quarantine_size_mb=0"}}),
            0);
        return;
    }
    // A sparse file: large on the wire, nothing on the disk.
    constexpr qint64 kBytes = qint64(256) << 20;
    const QString path = QDir(quvara::test::testHome()).filePath("long.wav");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kBytes));
    }
    MockHttpServer server;
    // The mock server lives in this process, so a body it kept would count towards the memory
    // measured here. The full length is still available in bodyBytes.
    server.setBodyKeepLimit(4096);
    server.enqueue(MockHttpServer::json(200, R"({"permalink_url":"https://x/p"})"));
    dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, "soundcloud-api-endpoint", server.url());
    CommandLineInfo info;
    info.setProperty("track[title]", "Long");
    info.setProperty("track[asset_data]", path);
    TrackUploader uploader(nullptr, &info);
    QSignalSpy finished(&uploader, &TrackUploader::uploadFinished);
    const quvara::test::Cost cost = quvara::test::measureCost([&] {
        uploader.UploadTrack();
        // A failed ASSERT inside the lambda leaves the lambda and not the test, so the signal
        // count is checked again after the measurement.
        ASSERT_TRUE(finished.wait(120000));
    });
    std::cout << "uploaded " << (kBytes >> 20) << " MiB in " << cost.seconds << " s, resident memory +" << cost.peakMB
              << " MiB (bound 32)\n";
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].toBool());
    ASSERT_EQ(server.received().size(), 1);
    // The part headers and delimiters come on top of the 268,435,456 bytes of audio, so the body
    // must be strictly larger.
    EXPECT_GT(server.received()[0].bodyBytes, kBytes);
    // The bound is an eighth of the file, so a body loaded whole into memory could not meet it.
    EXPECT_LE(cost.peakMB, 32.0);
}

} // namespace
