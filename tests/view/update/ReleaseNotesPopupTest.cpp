/*
 * Runs the release notes popup on a release parsed from a string, with its notes served by a local
 * HTTP server. parse() fills the checker, the popup is built on that checker, and the notes arrive
 * later through the event loop, so a test has to call waitForNotes() before it reads them. Opened
 * links end in a list instead of a browser. The settings singleton, the URL opener and the theme
 * flag are shared by the whole process, so the tests reset what they change.
 */
#include "view/update/ReleaseNotesPopup.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "services/update/UrlOpener.h"
#include "support/Gallery.h"
#include "support/MockHttpServer.h"
#include "view/update/ReleasePopupButton.h"
#include "view/widgets/PopupLabel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextBlock>
#include <QToolButton>
#include <gtest/gtest.h>

using dj::common::ReleaseNotesPopup;
using dj::common::updateChecker;

namespace {

class ReleaseNotesPopupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Dropping the singleton here and again in TearDown keeps a version skipped in one test
        // from being held in memory for the next.
        dj::settings_manager::release();
        QCoreApplication::setApplicationVersion("6.8.1 build 7279384ac");
        // The lambda holds this, so it must not outlive the fixture; TearDown replaces it before
        // the members are destroyed.
        dj::common::setUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
        server.route("/notes", {200, "text/html",
                                   "<h2>What is new</h2><p>Faster. <a href=\"https://example.org/more\">More</a> "
                                   "<a href=\"file:///etc/passwd\">local</a></p>"});
    }
    void TearDown() override
    {
        dj::common::setUrlOpener({});
        dj::settings_manager::release();
    }
    // The notes argument is a path on the mock server, which url() turns into a full address. An
    // empty number must parse too, as TheChoices relies on it. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    void parse(const QString& number, const QString& notes = "/notes")
    {
        const QString xml = QString("<c><version os=\"LINUX\"><number>%1</number><url>https://example.org/get</url>"
                                    "<changelogUrl>%2</changelogUrl><date>May 1, 2027</date></version></c>")
                                .arg(number, server.url(notes));
        ASSERT_TRUE(checker.parseXml(xml.toUtf8(), false));
    }
    static bool waitForNotes(ReleaseNotesPopup& popup)
    {
        // Waits at most 300 * 20 ms, about 6 s. qWait() runs the event loop, without which the
        // reply would never be delivered. Any text ends the wait, so the error shown for failed
        // notes counts as well.
        for (int i = 0; i < 300 && popup.notesBrowser()->toPlainText().isEmpty(); ++i)
            QTest::qWait(20);
        return !popup.notesBrowser()->toPlainText().isEmpty();
    }

    quvara::test::MockHttpServer server;
    updateChecker checker;
    QList<QUrl> opened;
};

TEST_F(ReleaseNotesPopupTest, ShowsTheReleaseAndItsNotes)
{
    parse("9.0");
    ReleaseNotesPopup popup(nullptr, &checker);
    popup.setPopupSize(1000, 651);
    EXPECT_EQ(popup.size(), QSize(1000, 651));
    EXPECT_EQ(popup.titleLabel()->text(), "RELEASE NOTE - [9.0]");
    EXPECT_FALSE(popup.titleLabel()->isHidden());
    EXPECT_EQ(popup.dateLabel()->text(), "May 1, 2027");
    // The popup has not been shown at this point, so loading the notes must not depend on show().
    ASSERT_TRUE(waitForNotes(popup));
    EXPECT_TRUE(popup.notesBrowser()->toPlainText().startsWith("What is new"));
    // The heading is a paragraph of class h2: 17 px, bold.
    const QTextCharFormat heading = popup.notesBrowser()->document()->firstBlock().begin().fragment().charFormat();
    EXPECT_EQ(heading.fontWeight(), QFont::Bold);
    EXPECT_EQ(heading.font().pixelSize(), 17);
    // Lower case h1 and h3 tags become paragraphs with a class, at both the opening and the
    // closing tag. The upper case H2 pair comes back unchanged, so the match is case sensitive.
    EXPECT_EQ(ReleaseNotesPopup::textBrowserPageAdjustment("<h1>a</h1><H2>b</H2><h3>c</h3>"),
        "<p class = \"h1\">a</p><H2>b</H2><p class = \"h3\">c</p>");

    // Links leave only as web addresses.
    emit popup.notesBrowser()->anchorClicked(QUrl("file:///etc/passwd"));
    emit popup.notesBrowser()->anchorClicked(QUrl("https://example.org/more"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("https://example.org/more"));
    // With this property on, QTextBrowser would pass external links to the desktop itself, going
    // round the opener set in SetUp.
    EXPECT_FALSE(popup.notesBrowser()->openExternalLinks());
}

TEST_F(ReleaseNotesPopupTest, TheChoices)
{
    parse("9.0");
    {
        // On the heap, because the popup deletes itself once a choice is made; a popup on the
        // stack would then be destroyed twice.
        auto* popup = new ReleaseNotesPopup(nullptr, &checker);
        QPointer<ReleaseNotesPopup> guard(popup);
        QSignalSpy update(popup, &ReleaseNotesPopup::triggerUpdate);
        popup->show();
        QTest::mouseClick(popup->updateButton(), Qt::LeftButton);
        EXPECT_EQ(update.count(), 1);
        // deleteLater() only posts an event, and no event loop is running here to handle it, so
        // the deferred deletes are sent by hand. The QPointer turns null when the popup is really
        // gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull()); // closed and deleted
    }
    {
        auto* popup = new ReleaseNotesPopup(nullptr, &checker);
        popup->show();
        QTest::mouseClick(popup->skipButton(), Qt::LeftButton);
        EXPECT_EQ(dj::settings_manager::instance()->get_property(dj::SETTINGS_ABOUT, "latest_version"), "9.0");
    }
    {
        auto* popup = new ReleaseNotesPopup(nullptr, &checker);
        QPointer<ReleaseNotesPopup> guard(popup);
        QSignalSpy update(popup, &ReleaseNotesPopup::triggerUpdate);
        popup->show();
        QTest::mouseClick(popup->remindButton(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
        // Being reminded later closes the popup just as updating does; the missing signal is what
        // sets the two apart.
        EXPECT_EQ(update.count(), 0);
    }
    // The "x" is a marker: with no release number there is nothing to skip, so skipRelease() must
    // leave the stored value alone rather than overwrite it.
    dj::settings_manager::instance()->set_property(dj::SETTINGS_ABOUT, "latest_version", "x");
    parse("");
    auto* popup = new ReleaseNotesPopup(nullptr, &checker);
    EXPECT_TRUE(popup->titleLabel()->isHidden());
    popup->skipRelease();
    EXPECT_EQ(dj::settings_manager::instance()->get_property(dj::SETTINGS_ABOUT, "latest_version"), "x");
}

TEST_F(ReleaseNotesPopupTest, FailedNotesShowTheErrorAndTheNotesOnlyFormHasNoChoices)
{
    // The body of the 500 answer must not reach the reader: the popup has to show some text of its
    // own, without "oops" in it.
    server.route("/broken", {500, "text/html", "oops"});
    parse("9.0", "/broken");
    ReleaseNotesPopup popup(nullptr, &checker);
    popup.setUpdateButtonVisibility(false);
    popup.setRemindLaterButtonVisibility(false);
    popup.setSkipReleaseButtonVisibility(false);
    // isVisible() is false for every child of a window that is not shown. Without this call the
    // three hidden buttons would prove nothing and the close button check would fail.
    popup.show();
    ASSERT_TRUE(waitForNotes(popup));
    EXPECT_FALSE(popup.notesBrowser()->toPlainText().contains("oops"));
    EXPECT_FALSE(popup.updateButton()->isVisible());
    EXPECT_FALSE(popup.remindButton()->isVisible());
    EXPECT_FALSE(popup.skipButton()->isVisible());
    EXPECT_TRUE(popup.closeButton()->isVisible());
}

TEST_F(ReleaseNotesPopupTest, ButtonLooks)
{
    dj::common::ReleasePopupButton primary("UPDATE", dj::common::ReleasePopupButton::Primary);
    EXPECT_EQ(primary.property("buttonVariant").toString(), "primary");
    EXPECT_TRUE(primary.styleSheet().contains("background-color: #279CF5;  color: #000000;"));
    // The button takes its colours from the theme while it is built, so the flag is on only around
    // the constructor. The style checked below is the light one although the flag is off again by
    // then.
    dj::global_settings.lightTheme = true;
    dj::common::ReleasePopupButton text("Skip", dj::common::ReleasePopupButton::Text);
    dj::global_settings.lightTheme = false;
    EXPECT_EQ(text.property("buttonVariant").toString(), "text");
    EXPECT_TRUE(text.styleSheet().contains("color: #212121;"));
}

TEST_F(ReleaseNotesPopupTest, RenderForTheGallery)
{
    parse("9.0");
    for (const bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        for (const bool notesOnly : {false, true}) {
            ReleaseNotesPopup popup(nullptr, &checker);
            popup.setPopupSize(1000, 651);
            popup.setUpdateButtonVisibility(!notesOnly);
            popup.setRemindLaterButtonVisibility(!notesOnly);
            popup.setSkipReleaseButtonVisibility(!notesOnly);
            ASSERT_TRUE(waitForNotes(popup));
            const QImage image = popup.grab().toImage();
            // The corners stay clear, the body is the popup's colour.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
            EXPECT_EQ(QColor(image.pixel(500, 5)), QColor(light ? "#FFFFFF" : "#0E121B"));
            quvara::test::saveToGallery(image, QString(notesOnly ? "release_notes_notes_only_" : "release_notes_popup_")
                    + (light ? "light" : "dark"));
        }
    }
    dj::global_settings.lightTheme = false;
}

} // namespace
