/*
 * Tests the Mixcloud upload dialog on a small recording and its track log, with local mock servers
 * in place of the site and the API. The fixture writes both files, and signIn() gives the shared
 * manager a token. The tests then compare the upload body byte for byte, check what the dialog
 * shows for good, failed and mutated answers and while it is sending, and try it without a title
 * and without a token. Tests that upload create their uploadEnded spy before uploadPressed(), so
 * the signal can't be missed.
 */
#include "view/record/UploadToMixCloudDialog.h"

#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/upload/MixCloudManager.h"
#include "services/upload/UploadBody.h"
#include "support/Gallery.h"
#include "../../services/upload/MixcloudMock.h"
#include "support/MockHttpServer.h"
#include "support/Mutations.h"
#include "support/TestHome.h"
#include "view/skin/SkinPrompt.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>
#include <random>

using dj::view::UploadToMixCloudDialog;
using quvara::test::MockHttpServer;

namespace {

// Already holds the leading dashes of a multipart delimiter, so the expected body puts only CRLF
// before it; the closing one gets two more dashes at its end.
const QByteArray kDelimiter = "--------------------------abcdef1234567890";

class UploadToMixCloudDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quvara::test::pointMixcloudAt(web, api, &opened);
        // A recording whose bytes hold LF, and its track log of three events.
        recording = QDir(quvara::test::testHome()).filePath("mix.mp3");
        QFile audio(recording);
        ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
        audio.write("ID3\nframe\n\nend");
        audio.close();
        // The log lies beside the recording with .xml added to the full name, mix.mp3.xml. The
        // dialog is given only the recording's path and has to find the log from that.
        QFile side(recording + ".xml");
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
        // Two tracks with three intervals. Each interval becomes a section, so One appears twice,
        // and the start at 62.5 shows the rounding: it is listed and sent as 63.
        side.write(R"(<recordEvents length="300"><track artist="A" song="One"><interval start="0" end="60"/>)"
                   R"(<interval start="62.5" end="90"/></track><track artist="B" song="Two">)"
                   R"(<interval start="100" end="200"/></track></recordEvents>)");
    }
    // Only the opener is cleared here; the shared manager keeps its token, so a test that needs a
    // signed-out state has to disconnect first.
    void TearDown() override { dj::auth::NativeAppAuthorization::setBrowserOpener(nullptr); }
    // The profile reply is queued first because setting the token requests it. Waiting for that
    // request and then clearing the API's list means that what arrives later belongs to the test
    // itself.
    void signIn()
    {
        api.enqueue(MockHttpServer::json(200, R"({"name":"DJ","username":"dj"})"));
        QSignalSpy profile(dj::upload::MixCloudManager::instance(), &dj::upload::MixCloudManager::profileUpdated);
        dj::upload::MixCloudManager::instance()->setAccessToken("tok");
        ASSERT_TRUE(profile.wait(20000));
        api.received().clear();
    }

    MockHttpServer web;
    MockHttpServer api;
    QList<QUrl> opened;
    QString recording;
};

TEST_F(UploadToMixCloudDialogTest, TheBodyHasCrLfFramingAndTheSectionsOfTheTrackLog)
{
    signIn();
    UploadToMixCloudDialog dialog(recording);
    // The log gives 3 rows and the other 100 are spare. The spare rows don't reach the body, which
    // ends after sections-2.
    EXPECT_EQ(dialog.sections()->rowCount(), 103);
    EXPECT_EQ(dialog.sections()->item(1, 0)->text(), "63");
    dialog.titleEdit()->setText(QString::fromUtf8("Микс"));
    // 1200 characters go in and 1000 are expected in the body, so the description is cut at that
    // length.
    dialog.descriptionEdit()->setPlainText(QString(1200, QLatin1Char('d')));
    // Seven tags with a double space after a. The empty piece is dropped and only the first five
    // tags are sent, so e and f are missing; the # is kept.
    dialog.tagsEdit()->setText("#quvara a  b c d e f");
    std::unique_ptr<dj::upload::UploadBody> body(dialog.buildBody(nullptr));
    const QByteArray bytes = body->readEverything();
    // The size has to count bytes, not characters: the title Микс has 4 letters but takes 8 bytes
    // in UTF-8.
    EXPECT_EQ(body->size(), bytes.size());
    // A field starts and ends with CRLF, so two fields in a row have two of them in between, while
    // the closing delimiter follows after a single one.
    const auto part = [](const QByteArray& name, const QByteArray& value) {
        return "\r\n" + kDelimiter + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    // Only the framing uses CRLF; the bare LFs inside the audio must come through unchanged, or
    // the uploaded recording would be damaged.
    const QByteArray expected = "\r\n" + kDelimiter
        + "\r\nContent-Disposition: form-data; name=\"mp3\"; filename=\"mix.mp3\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\nID3\nframe\n\nend\r\n"
        + part("name", QString::fromUtf8("Микс").toUtf8()) + part("description", QByteArray(1000, 'd'))
        + part("tags-0-tag", "#quvara") + part("tags-1-tag", "a") + part("tags-2-tag", "b") + part("tags-3-tag", "c")
        + part("tags-4-tag", "d") + part("sections-0-artist", "A") + part("sections-0-song", "One")
        + part("sections-0-start_time", "0") + part("sections-1-artist", "A") + part("sections-1-song", "One")
        + part("sections-1-start_time", "63") + part("sections-2-artist", "B") + part("sections-2-song", "Two")
        + part("sections-2-start_time", "100") + kDelimiter + "--";
    // Compared inside EXPECT_TRUE so that a failure prints the first 400 bytes instead of both
    // bodies in full.
    EXPECT_TRUE(bytes == expected) << bytes.left(400).toStdString();
}

TEST_F(UploadToMixCloudDialogTest, UploadShowsTheShareLinkOrTheFailure)
{
    signIn();
    struct Case
    {
        const char* name;
        MockHttpServer::Route reply;
        QString info;
    };
    // Status 200 alone doesn't make a link: without result.key the label says so. The 30 in the
    // rate limit text comes from retry_after.
    const Case cases[] = {
        {"done", MockHttpServer::json(200, R"({"result":{"key":"/dj/my-mix/"}})"), "Upload completed!"},
        {"no key", MockHttpServer::json(200, R"({"result":{}})"), "Link not found"},
        {"rate limit", MockHttpServer::json(403, R"({"error":{"type":"RateLimitException","retry_after":30}})"),
            "Rate limit exception, please retry after 30 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api.enqueue(c.reply);
        UploadToMixCloudDialog dialog(recording);
        dialog.titleEdit()->setText("Set");
        QSignalSpy ended(&dialog, &UploadToMixCloudDialog::uploadEnded);
        dialog.uploadPressed();
        ASSERT_TRUE(ended.wait(20000));
        EXPECT_EQ(dialog.infoLabel()->text(), c.info);
        if (QString(c.name) == "done") {
            // The key is a path and is joined to the address of the web site, not to that of the
            // API which sent it.
            EXPECT_EQ(dialog.shareLink(), web.url() + "/dj/my-mix/");
            ASSERT_FALSE(api.received().isEmpty());
            EXPECT_TRUE(api.received().last().target.startsWith("/upload/?access_token=tok"));
            EXPECT_EQ(api.received().last().headers.value("host"), "127.0.0.1:" + QByteArray::number(api.port()));
            quvara::test::saveToGallery(dialog.grab().toImage(), "mixcloud_upload_done");
        } else if (QString(c.name) == "rate limit") {
            quvara::test::saveToGallery(dialog.grab().toImage(), "mixcloud_upload_failed");
        }
        EXPECT_TRUE(QFile::exists(recording));
    }
}

// Seeded mutants of the upload's answers, with the statuses the service answers with: every
// upload ends once with a message, the share link only when the answer gave a key, and the
// recording stays.
TEST_F(UploadToMixCloudDialogTest, MutatedUploadAnswersEndOnceWithAMessage)
{
    signIn();
    const QByteArray seeds[] = {
        R"({"result":{"key":"/dj/my-mix/","message":"Uploaded"}})",
        R"({"error":{"type":"RateLimitException","message":"slow down","retry_after":30}})",
        R"({"error":{"type":"UploadLimitException","message":"too many uploads"}})",
    };
    // 200 is listed twice, so on average two answers in five come with a success status.
    constexpr int kStatuses[] = {200, 200, 400, 403, 500};
    // The environment can ask for a longer run. A value that isn't a number reads as 0, and the
    // loop then does nothing.
    const int mutants = qEnvironmentVariableIsSet("QUVARA_FUZZ_MUTANTS")
        ? qEnvironmentVariableIntValue("QUVARA_FUZZ_MUTANTS")
        : 100;
    // The fixed seed repeats the same random numbers on each run, so the mutant number in a
    // failure message leads back to its case.
    std::mt19937 random(20261221);
    int linked = 0;
    QElapsedTimer clock;
    clock.start();
    for (int m = 0; m < mutants; ++m) {
        const QByteArray& seed = seeds[m % std::size(seeds)];
        // The first three rounds send the seeds untouched, later ones a mutation. The seeds take
        // turns: m = 4 gives 4 % 3 = 1, a mutant of the second seed.
        const QByteArray body = m < int(std::size(seeds)) ? seed : quvara::test::mutate(seed, random);
        api.enqueue(MockHttpServer::json(kStatuses[random() % std::size(kStatuses)], body));
        UploadToMixCloudDialog dialog(recording);
        dialog.titleEdit()->setText("Set");
        QSignalSpy ended(&dialog, &UploadToMixCloudDialog::uploadEnded);
        dialog.uploadPressed();
        ASSERT_TRUE(ended.wait(20000)) << "mutant " << m << ": " << body.toStdString();
        // Runs the events still queued, so that a second uploadEnded posted behind the first would
        // be counted.
        QTest::qWait(0);
        EXPECT_EQ(ended.count(), 1) << "mutant " << m;
        EXPECT_FALSE(dialog.infoLabel()->text().isEmpty()) << "mutant " << m;
        const bool completed = dialog.infoLabel()->text() == "Upload completed!";
        EXPECT_EQ(!dialog.shareLink().isEmpty(), completed) << "mutant " << m << ": " << body.toStdString();
        linked += completed;
        ASSERT_TRUE(QFile::exists(recording));
    }
    std::cout << mutants << " upload answers in " << clock.elapsed() << " ms, " << linked
              << " gave a link (bound: no crash, no sanitizer report)\n";
}

// The form as the user fills it, then the same dialog while the upload runs.
TEST_F(UploadToMixCloudDialogTest, TheFormGivesWayToTheProgressWhileUploading)
{
    signIn();
    UploadToMixCloudDialog dialog(recording);
    dialog.titleEdit()->setText("Friday set");
    dialog.descriptionEdit()->setPlainText("Two hours, recorded live.");
    dialog.tagsEdit()->setText("house techno");
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.titleEdit()->isVisible());
    EXPECT_FALSE(dialog.progressBar()->isVisible());
    const QImage form = dialog.grab().toImage();
    quvara::test::saveToGallery(form, "mixcloud_upload_form");

    // The reply waits, so the progress shows; the bar is set to the figure the render shows.
    api.enqueue(MockHttpServer::Route(200, "application/json", R"({"result":{"key":"/dj/friday-set/"}})", 500));
    QSignalSpy ended(&dialog, &UploadToMixCloudDialog::uploadEnded);
    dialog.uploadPressed();
    dialog.progressBar()->setValue(40);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.titleEdit()->isVisible());
    EXPECT_TRUE(dialog.progressBar()->isVisible());
    EXPECT_EQ(dialog.infoLabel()->text(), "Upload in progress, please wait...");
    const QImage uploading = dialog.grab().toImage();
    // Catches a dialog whose visibility flags change while its picture stays the same.
    EXPECT_NE(uploading, form);
    quvara::test::saveToGallery(uploading, "mixcloud_upload_progress_40");
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_EQ(dialog.infoLabel()->text(), "Upload completed!");
}

TEST_F(UploadToMixCloudDialogTest, WithoutTitleNothingIsSentAndWithoutTokenTheSignInStarts)
{
    signIn();
    UploadToMixCloudDialog titled(recording);
    titled.uploadPressed();
    EXPECT_EQ(titled.statusLabel()->text(), "Your upload must have a title!");
    // A request started by mistake would need time to arrive; an empty list straight after the
    // press would prove little.
    QTest::qWait(100);
    EXPECT_TRUE(api.received().isEmpty());

    dj::upload::MixCloudManager::instance()->disconnectFromMixCloud();
    // Only an address opened by the next dialog may count. Constructing that dialog without a
    // token is enough to start the sign-in; nothing is pressed.
    opened.clear();
    UploadToMixCloudDialog waiting(recording);
    EXPECT_FALSE(waiting.isVisible());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toString().startsWith(web.url() + "/oauth/authorize?"));
}

} // namespace
