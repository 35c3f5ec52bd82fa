/*
 * Exercises the SoundCloud upload dialog from form to link, with a mock server as the API. The
 * fixture registers an accounts page that supplies the token, name and avatar, installs a settings
 * window that records which page is brought forward, and writes a recording to upload. Most tests
 * fill in the form, click upload, wait for the scLink signal and then compare the request the
 * server received with what the dialog shows. Others cover cancelling, redirects, a missing
 * account and the choice of a cover. File choosers and message boxes are answered by a Prompt, so
 * none of them waits for a user.
 */
#include "view/streaming/UploadToSoudCloudDialog.h"

#include "core/SettingsCategory_enum.h"
#include "core/SettingsWindowBase.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/StreamingAccounts.h"
#include "services/upload/TrackUploader.h"
#include "support/Gallery.h"
#include "support/MockHttpServer.h"
#include "support/TestHome.h"
#include "view/skin/SkinPrompt.h"
#include "view/streaming/StreamingAccountsView.h"
#include "StreamingPictures.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <algorithm>
#include <iostream>
#include <optional>

using dj::view::UploadToSoudCloudDialog;
using quvara::test::MockHttpServer;

namespace {

// The accounts page as the dialog reads it: the SoundCloud record and the signal it shows
// the dialog with once the user has signed in.
class AccountsPage : public dj::SettingsPageBase,
                     public dj::streaming::StreamingAccounts,
                     public dj::view::StreamingAccountsView
{
    Q_OBJECT

public:
    // Plain members that a test changes directly, for example to sign the user out while a dialog
    // exists.
    bool connected = true;
    dj::streaming::SoundCloudProfile profile;
    // A bare QObject is enough here, since these tests need no sign-in form.
    QObject widget;

    bool isScConnected() const override { return connected; }
    bool isGoConnected() const override { return false; }
    dj::streaming::SoundCloudProfile* getSoundCloudProfile() const override
    {
        // The interface is const but returns a mutable record, hence the cast on the page's own
        // member.
        return const_cast<dj::streaming::SoundCloudProfile*>(&profile);
    }
    bool isTidalConnected() const override { return false; }
    void SoundCloudConnect(bool) override { }
    void connectTidal() override { }
    QObject* getSoundCloudWidget() const override { return const_cast<QObject*>(&widget); }
    QObject* getTidalWidget() const override { return nullptr; }

signals:
    // Having a signal of its own is why this class needs Q_OBJECT, and why the .moc file is
    // included at the end of the source.
    void setSoundCloudUploadDialogVisible(bool visible);
};

// The settings window: records the pages brought to the front.
class SettingsWindow : public dj::SettingsWindowBase
{
public:
    // Static because the window is created through the factory and the tests hold no pointer to
    // it. It therefore keeps its entries between tests, and SetUp clears it.
    static inline QList<dj::SettingsPageBase*> enabled;
    void add_panel(dj::SettingsPageBase*, const QString&, bool) override { }
    void remove_all_panels() override { }
    void removePanel(dj::SettingsPageBase*) override { }
    void show_settings(bool) override { }
    void hide_settings(bool) override { }
    void enableWindow(dj::SettingsPageBase* page) override { enabled << page; }
    void setColor(const QString&) override { }
    void updateTheme() override { }
    void translateWidget() override { }
    void applyStyles() override { }
};

// File and message prompts answered at once.
class Prompt : public dj::view::SkinPrompt
{
public:
    // The prompt is in force exactly as long as the object lives, so a test declares it before the
    // dialog that will ask.
    Prompt() { install(this); }
    ~Prompt() override { install(nullptr); }
    QString getOpenFileName(QWidget*, const QString& title, const QString&, const QString& filter) override
    {
        asked << title + " | " + filter;
        // An empty answer is what a cancelled file chooser returns, and also the default when a
        // test sets none.
        return answer;
    }
    QAbstractButton* execMessageBox(QMessageBox& box) override
    {
        boxes << box.windowTitle() + ": " + box.text();
        // No button is reported as pressed. The text is kept, so a test can check what the user
        // would have been told.
        return nullptr;
    }
    QString answer;
    QStringList asked;
    QStringList boxes;
};

// The value of one text part of the uploader's multipart body; none when the part is absent.
std::optional<QByteArray> part(const QByteArray& body, const QByteArray& name)
{
    // The search text includes the closing quote and the blank line, so a part with further
    // attributes, such as a filename, does not match. Line ends are plain \n here, not \r\n.
    const QByteArray head = "Content-Disposition: form-data; name=\"" + name + "\"\n\n";
    const qsizetype at = body.indexOf(head);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + head.size();
    // The value runs up to the next \n, so this suits one-line values; a longer text would be cut
    // after its first line.
    return body.mid(start, body.indexOf('\n', start) - start);
}

class UploadToSoudCloudDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* store = dj::settings_manager::instance();
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-api-endpoint", api.url());
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-client-id", "cid");
        // Whenever the store needs a settings window it gets the recording one, so no real window
        // opens.
        dj::settings_manager::setWindowFactory([] { return new SettingsWindow; });
        SettingsWindow::enabled.clear();
        page = new AccountsPage; // the store owns it
        page->profile.setToken("tok");
        page->profile.setUsername("dj_quvara");
        page->profile.formAvatarPixmap(quvara::test::avatarPng());
        store->register_settings_panel(dj::SETTINGS_CONNECT, page);
        // The long run of x makes the content easy to find again in the multipart body, which
        // shows that the file was sent whole.
        recording = quvara::test::writeHomeFile("mix.mp3", QByteArray("ID3\nframe\n") + QByteArray(200000, 'x'));
        // Keeps the labels of one event code. The tests below find the reported link, the word
        // private or the failure text in them.
        dj::setUsageEventSink([this](unsigned code, unsigned char, unsigned, const QString& label, const QString&) {
            if (code == 21)
                usage << label;
        });
    }
    void TearDown() override
    {
        // The sink captures the fixture, so it is removed before the members it writes to are
        // gone.
        dj::setUsageEventSink(nullptr);
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_CONNECT);
        dj::global_settings.lightTheme = false;
    }

    MockHttpServer api;
    AccountsPage* page = nullptr;
    QString recording;
    QStringList usage;
};

TEST_F(UploadToSoudCloudDialogTest, TheFormGoesToTheUploaderAndTheLinkComesBack)
{
    struct Case
    {
        const char* name;
        QString title;
        int licence;
        QString tags;
        bool makePublic;
        QByteArray sentTitle, sentLicence, sentTags, sentSharing;
        QByteArray reply;
        QString link;
    };
    // 305 characters, 5 of them before the run of w. That is over the 100 at which the test
    // expects a shortened title on screen, while the request must still carry all of it as UTF-8.
    const QString longTitle = QString::fromUtf8("Микс ") + QString(300, QLatin1Char('w'));
    // An empty title is sent as No Title. The licence follows the index in the box: 0 gives an
    // empty value, 3 gives cc-by and 8 gives cc-by-nc-sa. A secret token is appended to the
    // permalink as a last path segment, so mix with token s-1 ends in mix/s-1. A reply without a
    // permalink still finishes the upload, with Link not found in place of the link.
    const Case cases[] = {
        {"defaults", "", 0, "", false, "No Title", "", "", "private",
            R"({"permalink_url":"https://sc.example/dj/mix","secret_token":"s-1"})", "https://sc.example/dj/mix/s-1"},
        {"filled", longTitle, 3, QString::fromUtf8("house ünd techno"), true, longTitle.toUtf8(), "cc-by",
            QString::fromUtf8("house ünd techno").toUtf8(), "public", R"({"permalink_url":"https://sc.example/dj/x"})",
            "https://sc.example/dj/x"},
        {"no link", "Set", 8, "QUVARA", false, "Set", "cc-by-nc-sa", "QUVARA", "private", R"({"id":5})",
            "Link not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by all cases, so its list is emptied to make the count of 1 below
        // hold for each.
        api.received().clear();
        api.enqueue(MockHttpServer::json(201, c.reply));
        UploadToSoudCloudDialog dialog(recording);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.userLabel()->text(), "dj_quvara");
        EXPECT_EQ(dialog.size(), QSize(565, 300));
        // The tag is filled in beforehand, but the user may remove it: the first case clears the
        // field and expects empty tags to be sent.
        EXPECT_EQ(dialog.tagsEdit()->toPlainText(), "QUVARA");
        dialog.titleEdit()->setText(c.title);
        dialog.licenceBox()->setCurrentIndex(c.licence);
        dialog.tagsEdit()->setPlainText(c.tags);
        dialog.publicButton()->setChecked(c.makePublic);
        // Both spies are attached before the click, so that no early signal is missed.
        QSignalSpy links(&dialog, &UploadToSoudCloudDialog::scLink);
        QSignalSpy progress(&dialog, &UploadToSoudCloudDialog::updateProgress);
        dialog.uploadButton()->click();
        ASSERT_TRUE(links.wait(20000));

        ASSERT_EQ(api.received().size(), 1);
        const MockHttpServer::Request& sent = api.received()[0];
        EXPECT_EQ(sent.target, "/tracks");
        EXPECT_EQ(sent.headers.value("authorization"), "OAuth tok");
        // part() returns an optional, so a missing part compares unequal to any expected value,
        // the empty one included.
        EXPECT_EQ(part(sent.body, "track[title]"), c.sentTitle);
        EXPECT_EQ(part(sent.body, "track[license]"), c.sentLicence);
        EXPECT_EQ(part(sent.body, "track[tag_list]").value_or("absent"), c.sentTags); // absent properties go empty
        EXPECT_EQ(part(sent.body, "track[sharing]"), c.sentSharing);
        EXPECT_FALSE(part(sent.body, "track[artwork_data]").has_value());
        EXPECT_FALSE(sent.body.contains("cid")); // the client id is not part of the form
        EXPECT_TRUE(sent.body.contains(QByteArray(200000, 'x')));

        // The progress view replaced the form, at the uploading height, with the link.
        // The network layer ends with a report of 0 of 0, which leaves the bar at its figure.
        EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const QList<QVariant>& a) { return a[0] == 100; }));
        EXPECT_EQ(dialog.progressBar()->value(), 100);
        EXPECT_FALSE(dialog.progressFrame()->isHidden());
        EXPECT_TRUE(dialog.uploadFrame()->isHidden());
        EXPECT_TRUE(dialog.uploadButton()->isHidden());
        EXPECT_EQ(dialog.height(), 220);
        EXPECT_EQ(dialog.width(), 565);
        EXPECT_EQ(dialog.link(), c.link);
        // The angle brackets check that the link is the visible text of the anchor and not merely
        // its target.
        EXPECT_TRUE(dialog.linkLabel()->text().contains(">" + c.link + "<"));
        EXPECT_EQ(dialog.cancelButton()->text(), "Close");
        const QString info = dialog.infoLabel()->text();
        EXPECT_TRUE(info.endsWith("\"\n is now available at")) << info.toStdString();
        if (c.title.size() > 100) {
            EXPECT_TRUE(info.contains(QChar(0x2026))) << "a long title is shortened on screen";
        }
        // The copied text is the full link, secret included, whereas the usage report below leaves
        // the secret out.
        dialog.copyLinkButton()->click();
        EXPECT_EQ(QApplication::clipboard()->text(), c.link);
        // A private link carries its secret: the usage report says only "private".
        EXPECT_EQ(usage.last(), c.makePublic ? c.link : "private");
        // Uploading must leave the user's recording in place.
        EXPECT_TRUE(QFile::exists(recording));
    }
}

TEST_F(UploadToSoudCloudDialogTest, FailedCancelledAndUnknownTotals)
{
    // A failure shows as its own link text.
    api.enqueue(MockHttpServer::json(503));
    UploadToSoudCloudDialog failed(recording);
    QSignalSpy links(&failed, &UploadToSoudCloudDialog::scLink);
    failed.uploadButton()->click();
    ASSERT_TRUE(links.wait(20000));
    EXPECT_EQ(failed.link(), "Upload failed");
    EXPECT_EQ(failed.cancelButton()->text(), "Close");
    EXPECT_EQ(usage.last(), "Upload failed");

    // Cancel while the server holds the request: the upload stops, nothing is reported.
    api.setSilent(true);
    // Drops the label left by the failed upload, so that the list can be checked for being empty.
    usage.clear();
    UploadToSoudCloudDialog cancelled(recording);
    QSignalSpy cancelledLinks(&cancelled, &UploadToSoudCloudDialog::scLink);
    cancelled.uploadButton()->click();
    // The uploader is deleted after a cancel; QPointer lets the test watch for that without
    // touching a dead object.
    QPointer<dj::upload::TrackUploader> uploader = cancelled.uploader();
    ASSERT_TRUE(uploader);
    // The count includes the failed upload above, so 2 means that the second request has reached
    // the server and is being held there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.requests().size() == 2; }, 20000));
    cancelled.cancelButton()->click();
    EXPECT_FALSE(cancelled.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploader.isNull(); }, 20000));
    // Leaves time for a late signal, since the absence of one cannot be waited for.
    QTest::qWait(100);
    EXPECT_TRUE(cancelledLinks.isEmpty());
    EXPECT_TRUE(usage.isEmpty());
    EXPECT_TRUE(QFile::exists(recording));

    // Totals of 0 and -1 leave the bar alone but still switch to the progress view.
    UploadToSoudCloudDialog unknown(recording);
    // The 7 is a marker: no upload has run here, so any change to it would come from the calls
    // below.
    unknown.progressBar()->setValue(7);
    for (qint64 total : {qint64(0), qint64(-1)}) {
        unknown.updateUploadProgress(10, total);
        EXPECT_EQ(unknown.progressBar()->value(), 7);
    }
    EXPECT_FALSE(unknown.progressFrame()->isHidden());
    EXPECT_EQ(unknown.height(), 220);
    // With a usable total the bar shows whole per cent: 1 of 3 is 33.3 and becomes 33.
    unknown.updateUploadProgress(1, 3);
    EXPECT_EQ(unknown.progressBar()->value(), 33);
}

TEST_F(UploadToSoudCloudDialogTest, TheTokenGoesOnlyToTheConfiguredOrigin)
{
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        // A second server on its own port, which by itself makes it another origin.
        MockHttpServer elsewhere;
        api.received().clear();
        api.enqueue(MockHttpServer::Route(status, "text/plain", {}, 0, elsewhere.url("/tracks").toLatin1()));
        // The other server would answer with a valid link, so a followed redirect would show up in
        // the dialog as a success and not as Upload failed.
        elsewhere.enqueue(MockHttpServer::json(201, R"({"permalink_url":"https://elsewhere/x"})"));
        UploadToSoudCloudDialog dialog(recording);
        QSignalSpy links(&dialog, &UploadToSoudCloudDialog::scLink);
        dialog.uploadButton()->click();
        ASSERT_TRUE(links.wait(20000));
        ASSERT_EQ(api.received().size(), 1);
        EXPECT_EQ(api.received()[0].headers.value("authorization"), "OAuth tok");
        QTest::qWait(50);
        // Should a redirect ever be followed, this loop tells whether the token went along, apart
        // from the stricter check below that no request arrived at all.
        for (const MockHttpServer::Request& request : elsewhere.received())
            EXPECT_FALSE(request.headers.contains("authorization")) << request.line.toStdString();
        EXPECT_TRUE(elsewhere.received().isEmpty()) << "a redirect to another origin is not followed";
        EXPECT_EQ(dialog.link(), "Upload failed");
    }
}

TEST_F(UploadToSoudCloudDialogTest, WithoutAccountTheAccountsPageOpensAndItsSignalShowsTheDialog)
{
    page->connected = false;
    // Without an account the constructor brings the accounts page forward and leaves the dialog
    // hidden, but listening to the page's signal.
    UploadToSoudCloudDialog dialog(recording);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_FALSE(SettingsWindow::enabled.isEmpty());
    EXPECT_EQ(SettingsWindow::enabled.last(), page);
    // One opening may record the page more than once, so the number is measured here. Later checks
    // use multiples: 2 * opened after the settings button, 3 * opened after reset.
    const qsizetype opened = SettingsWindow::enabled.size();
    EXPECT_EQ(dialog.userLabel()->text(), "");

    page->connected = true;
    // The signal makes the dialog read the account again: name and token were not available when
    // it was built.
    emit page->setSoundCloudUploadDialogVisible(true);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.userLabel()->text(), "dj_quvara");
    EXPECT_EQ(dialog.accessToken(), "tok");

    // Settings closes without uploading, opens the page and stops listening to it.
    dialog.settingsButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(SettingsWindow::enabled.size(), 2 * opened);
    emit page->setSoundCloudUploadDialogVisible(true);
    EXPECT_FALSE(dialog.isVisible());
    QTest::qWait(100);
    EXPECT_TRUE(api.requests().isEmpty());

    // reset: back to the form, or to the accounts page when signed out meanwhile.
    page->connected = false;
    dialog.reset();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(SettingsWindow::enabled.size(), 3 * opened);
}

TEST_F(UploadToSoudCloudDialogTest, ACancelledChooserKeepsTheCoverAndAnUnreadableOneIsRefused)
{
    Prompt prompt;
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(QColor(0x30, 0x90, 0xc0));
    const QString cover = QDir(quvara::test::testHome()).filePath("cover.png");
    ASSERT_TRUE(picture.save(cover));
    UploadToSoudCloudDialog dialog(recording);
    // The clipboard is shared by the whole process and may still hold a link from another test, so
    // the copy has to replace it with an empty text.
    dialog.copyLinkToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), ""); // before any upload

    prompt.answer = cover;
    dialog.getCoverFilePath();
    EXPECT_EQ(prompt.asked.value(0), "Open Image | Image Files (*.png *.jpg *.bmp)");
    EXPECT_EQ(dialog.coverPath(), cover);
    EXPECT_FALSE(dialog.coverLabel()->pixmap().isNull());

    // The empty path of a cancelled chooser is not taken as a wish to remove the cover.
    prompt.answer.clear();
    dialog.getCoverFilePath();
    EXPECT_EQ(dialog.coverPath(), cover);
    EXPECT_FALSE(dialog.coverLabel()->pixmap().isNull());

    // The kept cover is uploaded.
    api.enqueue(MockHttpServer::json(201, R"({"permalink_url":"https://sc.example/c"})"));
    QSignalSpy links(&dialog, &UploadToSoudCloudDialog::scLink);
    dialog.uploadButton()->click();
    ASSERT_TRUE(links.wait(20000));
    ASSERT_EQ(api.received().size(), 1);
    // The file name sent is the bare cover.png, without the directory it was chosen from.
    EXPECT_TRUE(api.received()[0].body.contains("name=\"track[artwork_data]\"; filename=\"cover.png\""));

    UploadToSoudCloudDialog second(recording);
    // The name ends in .png but the content is no image, so it is the loading that fails. The user
    // gets one message and the cover path stays empty.
    prompt.answer = quvara::test::writeHomeFile("broken.png", "not a picture");
    second.getCoverFilePath();
    ASSERT_EQ(prompt.boxes.size(), 1);
    EXPECT_EQ(prompt.boxes[0], "Cover Image: Cannot load " + prompt.answer + ".");
    EXPECT_EQ(second.coverPath(), "");
}

TEST_F(UploadToSoudCloudDialogTest, TheFourStatesRenderInBothThemes)
{
    Prompt prompt;
    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(QColor(0x7a, 0x3c, 0xc8));
    prompt.answer = QDir(quvara::test::testHome()).filePath("art.png");
    ASSERT_TRUE(picture.save(prompt.answer));
    double grey[2] = {};
    for (bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        const QString theme = light ? "_light" : "_dark";
        // Pending events are processed first, so that the grab shows the finished layout.
        const auto save = [&](UploadToSoudCloudDialog& dialog, const QString& state) {
            QCoreApplication::processEvents();
            const QImage image = dialog.grab().toImage();
            quvara::test::saveToGallery(image, "soundcloud_upload_" + state + theme);
            return image;
        };

        UploadToSoudCloudDialog editing(recording);
        editing.titleEdit()->setText("Friday set");
        editing.licenceBox()->setCurrentIndex(3);
        editing.getCoverFilePath();
        const QImage form = save(editing, "editing");
        grey[light] = quvara::test::meanGreyLevel(form);

        // The server holds the request, which keeps this dialog in its uploading state while it is
        // painted.
        api.setSilent(true);
        UploadToSoudCloudDialog uploading(recording);
        uploading.titleEdit()->setText("Friday set");
        uploading.uploadButton()->click();
        // Cut off from its uploader, the dialog gets no real progress that could replace the 40
        // set next.
        uploading.uploader()->disconnect(&uploading); // the figure the render shows
        uploading.setUpdatedProgress(40);
        const QImage progress = save(uploading, "uploading");
        EXPECT_NE(progress, form);
        // The image is measured in device pixels: the height of 220 becomes 440 at a ratio of 2.
        EXPECT_EQ(progress.height(), 220 * progress.devicePixelRatio());
        // The held upload is cancelled before the server starts to answer again, so the replies
        // queued next go to the dialogs below.
        uploading.onCancel();
        api.setSilent(false);

        for (bool ok : {true, false}) {
            api.enqueue(ok ? MockHttpServer::json(201, R"({"permalink_url":"https://sc.example/dj/friday-set"})")
                           : MockHttpServer::json(500));
            UploadToSoudCloudDialog done(recording);
            done.titleEdit()->setText("Friday set");
            done.publicButton()->setChecked(true);
            QSignalSpy links(&done, &UploadToSoudCloudDialog::scLink);
            done.uploadButton()->click();
            // Success and failure both end in scLink, so one wait serves for both states.
            ASSERT_TRUE(links.wait(20000));
            save(done, ok ? "done" : "failed");
        }
    }
    std::cout << "upload form mean grey dark " << grey[0] << " light " << grey[1] << " (> dark)\n";
    // The editing form is what gets compared. The theme flag itself is put back in TearDown.
    EXPECT_GT(grey[1], grey[0]);
}

} // namespace

#include "UploadToSoudCloudDialogTest.moc"
