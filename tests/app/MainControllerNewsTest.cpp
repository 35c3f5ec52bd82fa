// News, notifications, the update offer and the controller greeting of the controller,
// over its own main window.
#include "app/MainController.h"

#include "app/popup_connected.h"
#include "core/UsageEvents.h"
#include "core/console_id.h"
#include "core/settings_manager.h"
#include "services/update/updateChecker.h"
#include "settings/Credits.h"
#include "settings/audio/EasyStart.h"
#include "settings/settings_about.h"
#include "settings/settings_panel.h"
#include "view/main/DJMainWindow.h"
#include "view/main/LayoutTable.h"
#include "view/main/deck/DJDeck.h"
#include "view/update/NewsDialog.h"
#include "view/update/ReleaseNotesPopup.h"
#include "view/update/ReleasePopupButton.h"
#include "view/widgets/PopupLabel.h"
#include "view/widgets/ModalDialogManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

using dj::main::MainController;

namespace {

// Drives a MainController with its own main window and checks what the user would see, what lands
// in the settings and which links get opened. The fixture builds controller and window anew for
// each of its tests and collects opened links in a list instead of passing them on. Popups are
// found by scanning the application's widgets, hidden ones included, so teardown has to delete
// leftovers or the next test would count them. The settings are one shared instance, so tests
// first store the keys they depend on. The last test needs no main window and builds its own
// controller.
template <typename T>
QList<T*> living()
{
    QList<T*> found;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* typed = qobject_cast<T*>(widget))
            found.append(typed);
    }
    return found;
}

// The controller is given vulkan and format, which are declared ahead of it and so are destroyed
// after it. A fatal failure in SetUp skips the test body, but TearDown still runs.
class NewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the controller exists, so that construction already sees it. The releases
        // offered below are numbered 9.0, above this 6.8.1.
        QCoreApplication::setApplicationVersion("6.8.1 build 7279384ac");
        controller = std::make_unique<MainController>(nullptr, vulkan, format);
        controller->recreateMainWindow();
        window = qobject_cast<dj::view::DJMainWindow*>(controller->mainWindow());
        ASSERT_NE(window, nullptr);
        // The opener is static and outlives the fixture, while the lambda holds this fixture's
        // address. TearDown therefore clears it first. Returning true reports the link as opened.
        MainController::setUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        MainController::setUrlOpener({});
        // living() returns a list of its own, so deleting widgets does not disturb the loop. Each
        // kind is collected afresh, after the deletions before it.
        for (QWidget* popup : living<NewsDialog>())
            delete popup;
        for (QWidget* popup : living<dj::common::ReleaseNotesPopup>())
            delete popup;
        for (QWidget* popup : living<popup_connected>())
            delete popup;
        // The popups go before the controller, and the dialog manager is released last. From here
        // on the window pointer must not be used.
        controller.reset();
        ModalDialogManager::release();
    }
    static dj::settings_manager& settings() { return *dj::settings_manager::instance(); }
    // Feeds the update checker a one-entry catalogue without any download. Both values go in
    // through a single arg() call, so a percent sign in the page address would not be taken for a
    // placeholder. A failed assertion here leaves this helper but not the calling test.
    void parseRelease(const QString& number, const QString& page)
    {
        const QString xml = QString("<c><version os=\"LINUX\"><number>%1</number><url>%2</url></version></c>").arg(number, page);
        ASSERT_TRUE(controller->updates()->parseXml(xml.toUtf8(), false));
    }

    bool vulkan = false;
    QSurfaceFormat format;
    std::unique_ptr<MainController> controller;
    // Fetched from the controller, not owned here. It has to be fetched again after every
    // recreateMainWindow().
    dj::view::DJMainWindow* window = nullptr;
    QList<QUrl> opened;
};

TEST_F(NewsTest, NewsPopupRulesAndNoOfferAfterIt)
{
    // A known starting value: the two calls that must show nothing are also required to leave this
    // -1 untouched.
    settings().set_property(dj::SETTINGS_ABOUT, "news-id", "-1");
    dj::common::News empty;
    controller->show_news_popup(empty);
    // Store mode holds the news back. The blocked item has the same id 5 as the one shown later,
    // so its later appearance proves that the blocked call did not mark it as seen.
    window->setStoreMode(true);
    controller->show_news_popup(dj::common::News {5, "default", {}, "<p>n</p>", {}});
    window->setStoreMode(false);
    EXPECT_TRUE(living<NewsDialog>().isEmpty());
    EXPECT_EQ(settings().get_property(dj::SETTINGS_ABOUT, "news-id"), "-1");

    controller->show_news_popup(dj::common::News {5, "default", {}, "<p>Hi <a href=\"cmd://showfx\">fx</a></p>", {}});
    // Showing the item is what stores its id: -1 becomes 5 although nobody has closed the dialog
    // yet.
    EXPECT_EQ(settings().get_property(dj::SETTINGS_ABOUT, "news-id"), "5");
    ASSERT_EQ(living<NewsDialog>().size(), 1);
    NewsDialog* dialog = living<NewsDialog>().first();
    // Its links reach the controller.
    QSignalSpy learning(controller.get(), &MainController::showLearning);
    emit dialog->linkAccesed("cmd://learning");
    EXPECT_EQ(learning.count(), 1);

    // A newer release is made known first, so that the absence of an offer comes from the news
    // shown before it and not from an empty catalogue.
    parseRelease("9.0", "https://example.org/get");
    controller->show_update_popup("9.0");
    EXPECT_TRUE(living<dj::common::ReleaseNotesPopup>().isEmpty());
}

TEST_F(NewsTest, UpdateOfferAndItsPage)
{
    parseRelease("9.0", "https://example.org/get");
    // The stored release equals the offered one, so 9.0 is not offered. The empty version in the
    // second call yields no offer either.
    settings().set_property(dj::SETTINGS_ABOUT, "latest_version", "9.0");
    controller->show_update_popup("9.0");
    controller->show_update_popup(QString());
    EXPECT_TRUE(living<dj::common::ReleaseNotesPopup>().isEmpty());

    // With a trailing space the stored text no longer equals "9.0" and the offer appears: the
    // comparison is exact and does not trim.
    settings().set_property(dj::SETTINGS_ABOUT, "latest_version", "9.0 ");
    controller->show_update_popup("9.0");
    ASSERT_EQ(living<dj::common::ReleaseNotesPopup>().size(), 1);
    auto* popup = living<dj::common::ReleaseNotesPopup>().first();
    EXPECT_EQ(popup->size(), QSize(1000, 651));
    EXPECT_EQ(popup->titleLabel()->text(), "RELEASE NOTE - [9.0]");
}

// The about page as the program builds it. With no catalogue address nothing is checked and
// the page says so; its two links to files open them beside the running executable, where
// the build places the program's copies.
TEST_F(NewsTest, TheAboutPageSaysWhetherUpdatesAreCheckedAndItsFilesShipBesideTheProgram)
{
    settings().set_property(dj::SETTINGS_GENERAL, "update-catalogue-url", "");
    controller->loadAboutPage();
    auto* about = qobject_cast<dj::settings_about*>(settings().getSettingsPannel(dj::SETTINGS_ABOUT));
    ASSERT_NE(about, nullptr);
    auto* check = about->findChild<QPushButton*>("checkUpdate");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), "Update check\nnot configured");
    EXPECT_FALSE(check->isEnabled());

    QList<QUrl> links;
    // urlOpener() hands out a reference to the stored function, while auto makes a copy of it that
    // can be put back.
    const auto saved = dj::settings_about::urlOpener();
    dj::settings_about::urlOpener() = [&links](const QUrl& url) {
        links << url;
        return true;
    };
    emit about->findChild<QPushButton*>("thirdPartySoftware")->released();
    // Restored before the first assertion that could leave the test, because the temporary opener
    // refers to the local list.
    dj::settings_about::urlOpener() = saved;
    ASSERT_EQ(links.size(), 1);
    auto* legal = about->credits()->findChild<QLabel*>("creditsLegal");
    ASSERT_NE(legal, nullptr);
    // Appended second, so that links[0] and links[1] line up with the two entries of the shipped
    // table. Without an href the capture is empty and the file name check fails.
    links << QUrl(QRegularExpression("href=\"([^\"]+)\"").match(legal->text()).captured(1));

    // Two folders are involved: the links must point beside the running test executable, while the
    // files themselves are read from the folder of the built program.
    const QDir program = QFileInfo(QUVARA_BINARY).absoluteDir();
    const std::pair<const char*, const char*> shipped[]
        = {{"ThirdPartiesSoftware.rtf", "{\\rtf1"}, {"LICENSE", "GNU GENERAL PUBLIC LICENSE Version 3"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(shipped[i].first);
        const QFileInfo target(links[i].toLocalFile());
        EXPECT_EQ(target.absolutePath(), QCoreApplication::applicationDirPath());
        EXPECT_EQ(target.fileName(), shipped[i].first);
        QFile file(program.filePath(target.fileName()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // simplified() turns line breaks and runs of spaces into single spaces, so a licence
        // heading that is indented and spread over two lines still matches the one-line text.
        EXPECT_TRUE(file.readAll().simplified().startsWith(shipped[i].second));
    }

    // A catalogue read: the line says what it found.
    parseRelease("9.0", "https://example.org/get");
    // Parsing fills the checker, and this signal makes the page read the result. It is emitted by
    // hand because no download takes place.
    emit controller->updates()->triggerAboutDataDownload();
    EXPECT_EQ(check->text(), "Update available");
    EXPECT_TRUE(check->isEnabled());
}

// The about page's "What's new" shows the notes only: no UPDATE, Remind me later or Skip,
// so nothing there stores a skipped release.
TEST_F(NewsTest, TheAboutPagesReleaseNotesOfferNoChoices)
{
    controller->loadAboutPage();
    auto* about = qobject_cast<dj::settings_about*>(settings().getSettingsPannel(dj::SETTINGS_ABOUT));
    ASSERT_NE(about, nullptr);
    parseRelease("9.0", "https://example.org/get");
    emit controller->updates()->triggerAboutDataDownload();
    auto* notes = about->findChild<QPushButton*>("releaseNotes");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->text(), "What's new in version 9.0");
    ASSERT_TRUE(notes->isEnabled());
    // The page reacts to released, so emitting that signal stands in for a press of the button.
    emit notes->released();
    ASSERT_EQ(living<dj::common::ReleaseNotesPopup>().size(), 1);
    auto* popup = living<dj::common::ReleaseNotesPopup>().first();
    EXPECT_EQ(popup->size(), QSize(1000, 651));
    // isHidden() reports whether the button itself was hidden, whether or not its popup is on
    // screen, which isVisible() would mix in.
    EXPECT_TRUE(popup->updateButton()->isHidden());
    EXPECT_TRUE(popup->remindButton()->isHidden());
    EXPECT_TRUE(popup->skipButton()->isHidden());
    EXPECT_FALSE(popup->closeButton()->isHidden());
    EXPECT_FALSE(popup->notesBrowser()->isHidden());

    // The start-up offer keeps its three choices.
    settings().set_property(dj::SETTINGS_ABOUT, "latest_version", "");
    // The notes opened from the about page are still there, so the offer is the second popup. Open
    // notes do not hold an offer back the way the news does.
    controller->show_update_popup("9.0");
    ASSERT_EQ(living<dj::common::ReleaseNotesPopup>().size(), 2);
    for (auto* offer : living<dj::common::ReleaseNotesPopup>()) {
        if (offer == popup)
            continue;
        EXPECT_FALSE(offer->updateButton()->isHidden());
        EXPECT_FALSE(offer->remindButton()->isHidden());
        EXPECT_FALSE(offer->skipButton()->isHidden());
    }
}

TEST_F(NewsTest, NotificationsReachTheHelpArea)
{
    settings().set_property(dj::SETTINGS_GENERAL, "show-notifications", "1");
    // Two academy entries compete: with 5 stored as seen, 7 is the newer one, so its text a7 is
    // shown and 7 is stored. The help entry goes to a different control and does not interfere.
    controller->updates()->setCatalogueNotifications({{"academy", 5, "a5"}, {"help", 3, "h3"}, {"academy", 7, "a7"}});
    settings().set_property(dj::SETTINGS_ABOUT, "academy-id", "5");
    controller->setNotifications();
    EXPECT_EQ(settings().get_property(dj::SETTINGS_ABOUT, "academy-id"), "7");
    EXPECT_EQ(window->notificationText("hEasyLearning"), "a7");
    EXPECT_EQ(window->notificationText("hHelpMode"), "h3");
    // Text that is not a number counts as off, just like 0. The first round clears both texts, and
    // the second shows that "word" does not bring them back.
    for (const char* off : {"0", "word"}) {
        SCOPED_TRACE(off);
        settings().set_property(dj::SETTINGS_GENERAL, "show-notifications", off);
        controller->updateNotifications();
        EXPECT_EQ(window->notificationText("hEasyLearning"), "");
        EXPECT_EQ(window->notificationText("hHelpMode"), "");
    }
}

TEST_F(NewsTest, CommandLinks)
{
    // Hidden first, so that its reappearance can be put down to the link. The upper-case spelling
    // shows that commands match regardless of case.
    window->effectsPanel()->hide();
    controller->getNewsLink("CMD://SHOWFX");
    EXPECT_FALSE(window->effectsPanel()->isHidden());
    controller->getNewsLink("https://example.org/a");
    controller->getNewsLink("file:///etc/passwd");
    // Comparing the whole list proves three things at once: the web link was opened, the file link
    // was refused and the command did not reach the opener.
    EXPECT_EQ(opened, QList<QUrl> {QUrl("https://example.org/a")});
}

TEST_F(NewsTest, ConnectedControllersAreGreetedUnlessAvoided)
{
    settings().set_property(dj::SETTINGS_AUDIO, "avoid-popup", "DJMIX;");
    dj::console_id identity;
    identity.known = true;
    QSignalSpy connected(controller.get(), &MainController::console_connected);

    // "djmix" matches the entry "DJMIX" regardless of case. Avoiding suppresses the greeting but
    // not the console_connected signal.
    controller->receiveConsoleConnected("djmix", QString(), &identity);
    EXPECT_TRUE(living<popup_connected>().isEmpty());
    EXPECT_EQ(connected.count(), 1);

    // An identity left at its defaults gets no greeting, although its name is not on the list.
    dj::console_id unknown;
    controller->receiveConsoleConnected("Other", QString(), &unknown);
    EXPECT_TRUE(living<popup_connected>().isEmpty());

    // A name inside an avoided one is not avoided.
    controller->receiveConsoleConnected("MIX", QString(), &identity);
    ASSERT_EQ(living<popup_connected>().size(), 1);
    // All three calls announce the connection, whether the controller was avoided, unknown or
    // greeted.
    EXPECT_EQ(connected.count(), 3);
}

// An avoided controller gets no greeting but still its stored deck layout, which wins over
// the one its identity brings.
TEST_F(NewsTest, AnAvoidedControllerStillGetsItsStoredDeckLayout)
{
    settings().set_property(dj::SETTINGS_AUDIO, "avoid-popup", "DJMIX;");
    DecksConfig stored;
    stored.mode = DecksConfig::MODE_4H;
    settings().saveDecksConfig(stored, "DJMIX");
    dj::console_id identity;
    identity.known = true;
    identity.decks.loaded = true;
    identity.decks.mode = DecksConfig::MODE_2H;
    // Decks 3 and 4 tell the two layouts apart: the stored one has four decks, the identity's two.
    // If deck 3 were visible already, the final check would prove nothing.
    ASSERT_TRUE(window->deck(3)->isHidden());

    controller->receiveConsoleConnected("DJMIX", QString(), &identity);
    QCoreApplication::processEvents();
    EXPECT_TRUE(living<popup_connected>().isEmpty());
    EXPECT_FALSE(window->deck(3)->isHidden());
    EXPECT_FALSE(window->deck(4)->isHidden());
}

// The window's layout switch reaches the analytics channel as a screen view.
TEST_F(NewsTest, ALayoutSwitchIsAnAnalyticsScreen)
{
    QStringList screens;
    // The sink refers to the local list, so it is removed and the channel closed before the check,
    // leaving nothing behind for later tests.
    dj::setUsageScreenSink([&](const QString& screen) { screens.append(screen); });
    dj::setUsageChannelOpen(dj::UsageChannel::Analytics, true);
    window->setLayout(3);
    QCoreApplication::processEvents();
    dj::setUsageChannelOpen(dj::UsageChannel::Analytics, false);
    dj::setUsageScreenSink(nullptr);
    // Exactly one screen is expected, named after the table row with the same index 3 that was
    // passed to setLayout().
    EXPECT_EQ(screens, QStringList {QString::fromLatin1(dj::view::kLayoutTable[3].name)});
}

// While the wizard is on screen a controller reloads it instead of greeting over it.
TEST_F(NewsTest, AVisibleWizardIsReloadedAndNoGreetingIsShown)
{
    // The settings bring the wizard's maker; the window made after them has its wizard.
    controller->loadMainSettings();
    controller->recreateMainWindow();
    // The pointer taken in SetUp belongs to the previous window and must be replaced before use.
    window = qobject_cast<dj::view::DJMainWindow*>(controller->mainWindow());
    ASSERT_NE(window, nullptr);
    const QList<EasyStart*> wizards = living<EasyStart>();
    ASSERT_EQ(wizards.size(), 1);
    wizards.front()->show();
    ASSERT_TRUE(window->isEasyStartVisible());
    dj::console_id identity;
    identity.known = true;
    QSignalSpy connected(controller.get(), &MainController::console_connected);

    controller->receiveConsoleConnected("DJMIX", QString(), &identity);
    QCoreApplication::processEvents();
    EXPECT_TRUE(living<popup_connected>().isEmpty());
    EXPECT_TRUE(window->isEasyStartVisible());
    EXPECT_EQ(connected.count(), 1);
    wizards.front()->hide();
}

} // namespace

namespace {

// A settings page laid out on a grid gets the window's button row below its content; the
// row's OK button and info box once stayed at the page's top left corner, outside any layout.
TEST(MainControllerPages, TheButtonRowGoesBelowAGridPage)
{
    bool vulkan = false;
    QSurfaceFormat format;
    MainController controller(nullptr, vulkan, format);
    dj::settings_panel page(dj::SettingsCategory_enum(6));
    auto* grid = new QGridLayout(&page);
    auto* content = new QWidget(&page);
    content->setMinimumSize(400, 300);
    grid->addWidget(content, 0, 0, 1, 2);
    controller.addButtons(&page);
    page.resize(800, 600);
    // The layout assigns positions once the page is shown and its events are handled. Before that
    // the geometries compared below would mean nothing.
    page.show();
    QApplication::processEvents();
    QPushButton* ok = nullptr;
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == "OK")
            ok = button;
    ASSERT_NE(ok, nullptr);
    // QRect::bottom() is top + height - 1: content at top 0 and 300 high ends at 299, so a button
    // in the page's top left corner fails.
    EXPECT_GE(ok->geometry().top(), content->geometry().bottom()) << "OK at " << ok->geometry().top();
}

} // namespace
