/*
 * Drives the settings' about page through a scripted update checker and reads the results from the
 * page's child widgets, found by object name, and from lists filled by replaced hooks. Each test
 * starts with a store taken afresh and a page built on the fixture's checker, so what the page
 * reads while it is built must be set before it is made. Buttons are pressed by emitting
 * released(), which runs the connected slots without a mouse event. The reset tests work on files
 * on disk, and their message boxes are answered during the emit, so the prompt's role has to be
 * chosen first.
 */
#include "settings/settings_about.h"

#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryFiles.h"
#include "settings/Credits.h"
#include "view/skin/SkinTestSupport.h"
#include "services/update/updateChecker.h"
#include "support/UsageSpy.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextEdit>
#include <QUrl>

using dj::settings_about;
using dj::settings_manager;

namespace {

// The web address stays empty unless given, and the mock then refuses to open it, so a test that
// expects a browser has to pass one.
dj::common::Version release(const QString& number, const QString& page = QString())
{
    dj::common::Version v;
    v.number = number;
    v.url = page;
    return v;
}

// Answers from plain fields. Assigning entry sends no signal by itself: a test assigns it and then
// emits triggerAboutDataDownload() to make the page read it.
class MockChecker : public dj::common::updateChecker
{
public:
    dj::common::Version entry;
    bool needsWebPage = true;
    bool hasSetup = false;
    bool browserStarts = true;
    int cancels = 0;
    // Mutable because openUpdateWebPage() is const and still has to record the address.
    mutable QStringList opened;

    dj::common::Version getSoftwareVersionForCurrentOS() const override { return entry; }
    bool updateNeedsWebPage() const override { return needsWebPage; }
    bool get_setup() override { return hasSetup; }
    bool openUpdateWebPage() const override
    {
        const QUrl url(entry.url);
        // An address without a web scheme, the empty one included, is refused even while
        // browserStarts is true. Refused addresses are not recorded, so opened holds just those
        // handed over.
        if ((url.scheme() != "https" && url.scheme() != "http") || !browserStarts)
            return false;
        opened << url.toString();
        return true;
    }
    void cancel_commands() override { ++cancels; }
};

class AboutPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops the instance an earlier test may have left, so that its values do not reach this
        // one.
        settings_manager::release();
        store = settings_manager::instance();
        QCoreApplication::setApplicationVersion("6.8.1");
        // An event is kept as its number, a space and its label, for example "33 6.9", so that one
        // string comparison checks both.
        dj::setUsageRecorder([this](int event, const QString& label) { usage << QString("%1 %2").arg(event).arg(label); });
        // The mock stands for a checker with a catalogue to read.
        store->set_property(dj::SETTINGS_GENERAL, "update-catalogue-url", "https://127.0.0.1/catalogue.xml");
        // Links the page opens itself end here rather than in a browser; returning true reports
        // that the browser started. The update address goes through the checker instead.
        settings_about::urlOpener() = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        // Comes last because the page reads the catalogue address while it is built.
        page = std::make_unique<settings_about>(&checker);
    }
    void TearDown() override
    {
        // The page goes before the store it worked with. The recorder is emptied because its
        // lambda captures this fixture.
        page.reset();
        dj::setUsageRecorder(nullptr);
        settings_manager::release();
    }
    // An unknown object name gives null, so the names have to match those set in the page.
    QPushButton* button(const char* name) { return page->findChild<QPushButton*>(name); }

    // Declared before page, which holds a pointer to it: members are destroyed in reverse order,
    // so the checker outlives the page.
    MockChecker checker;
    settings_manager* store = nullptr;
    std::unique_ptr<settings_about> page;
    // Answers message boxes with the button of boxRole and counts them in boxes. The count runs on
    // until a test sets it back to 0.
    skintest::ScriptedPrompt prompt;
    QStringList usage;
    mutable QStringList opened;
};

TEST_F(AboutPageTest, VersionsCompareSegmentBySegment)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {{"6.8.10", "6.8.1", 1}, {"6.8.1", "6.8.1", 0}, {"6.9", "6.8.1", 1}, {"6.8", "6.8.0.0", 0},
        {"6.x", "6.0", 0}, {"", "0", 0}, {"1.99999999999999999999999999", "1.0", 0}, {"5.12", "6", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int result = settings_about::compareVersions(c.a, c.b);
        // Reduces the result to its sign, so the size of the difference does not matter: 9 gives 1
        // - 0 = 1, -6 gives 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

TEST_F(AboutPageTest, TheCatalogueOffersANewerVersionThroughItsWebPage)
{
    QPushButton* check = button("checkUpdate");
    ASSERT_TRUE(check);
    checker.entry = release("");
    // Stands for a finished catalogue download; the page asks the checker for its entry again.
    emit checker.triggerAboutDataDownload();
    EXPECT_EQ(check->text(), "No update available");
    EXPECT_TRUE(page->latestVersion().isEmpty());

    // The same number as the application version set in SetUp is no update, yet the release notes
    // button still takes its text from the entry.
    checker.entry = release("6.8.1");
    emit checker.triggerAboutDataDownload();
    EXPECT_EQ(check->text(), "No update available");
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(button("releaseNotes")->text(), "What's new in version 6.8.1");

    // Newer than 6.8.1 because 9 is above 8 in the second segment; the third is not needed.
    checker.entry = release("6.9", "https://example.org/download");
    emit checker.triggerAboutDataDownload();
    EXPECT_EQ(check->text(), "Update available");
    ASSERT_TRUE(check->isEnabled());
    emit check->released();
    EXPECT_EQ(checker.opened, QStringList {"https://example.org/download"});
    // Recorded once the address was accepted, with the offered version as its label, not the
    // running one.
    EXPECT_EQ(usage, QStringList {"33 6.9"});
}

TEST_F(AboutPageTest, WithoutACatalogueAddressTheUpdateLineSaysNothingIsChecked)
{
    store->set_property(dj::SETTINGS_GENERAL, "update-catalogue-url", "");
    // The page from SetUp was built with an address in the store, so the unconfigured state needs
    // a page of its own.
    page = std::make_unique<settings_about>(&checker);
    // Looked up after the replacement, since the first page's button was destroyed with that page.
    QPushButton* check = button("checkUpdate");
    EXPECT_EQ(check->text(), "Update check\nnot configured");
    EXPECT_FALSE(check->isEnabled());

    // An address set while the program runs: the next showing no longer says so.
    store->set_property(dj::SETTINGS_GENERAL, "update-catalogue-url", "https://127.0.0.1/catalogue.xml");
    page->show();
    EXPECT_EQ(check->text(), "No update available");
    checker.entry = release("6.9", "https://example.org/download");
    emit checker.triggerAboutDataDownload();
    // A catalogue already read keeps its answer, whatever the setting says now.
    store->set_property(dj::SETTINGS_GENERAL, "update-catalogue-url", "");
    // Hidden first because show() on a visible widget does nothing, and the page would not look at
    // the setting again.
    page->hide();
    page->show();
    EXPECT_EQ(check->text(), "Update available");
    EXPECT_TRUE(check->isEnabled());
}

TEST_F(AboutPageTest, ShowingThePageReportsItsScreenToBothChannels)
{
    // This local spy hides the fixture's list of the same name. It has to exist before show(),
    // which is what reports the screen.
    quvara::test::UsageSpy usage;
    page->show();
    EXPECT_EQ(usage.tracked, QStringList {"1 0 0 settings_about []"});
    EXPECT_EQ(usage.screens, QStringList {"settings_about"});
}

TEST_F(AboutPageTest, ADownloadShowsItsProgressAndAnErrorGivesTheOkButtonBack)
{
    checker.entry = release("6.9");
    emit checker.triggerAboutDataDownload();
    // The signal's argument tells whether OK may be pressed: false while a download runs, true
    // once it has ended.
    QSignalSpy okEnabled(page.get(), &settings_about::set_apply_button_enable);
    page->handle_update(1); // no setup file: nothing
    EXPECT_EQ(okEnabled.count(), 0);
    EXPECT_TRUE(usage.isEmpty());
    // The argument 0 is recorded as an event with the offered version, while the call with 1 above
    // recorded nothing.
    page->handle_update(0);
    EXPECT_EQ(usage, QStringList {"34 6.9"});

    checker.hasSetup = true;
    page->handle_update(1);
    auto* bar = page->findChild<QProgressBar*>("updateProgress");
    ASSERT_TRUE(bar);
    // The page is not shown in this test, so isVisible() would be false for its children;
    // isVisibleTo() asks whether the bar would appear with the page.
    EXPECT_TRUE(bar->isVisibleTo(page.get()));
    ASSERT_EQ(okEnabled.count(), 1);
    // takeFirst() also empties the spy, so the next count of 1 belongs to the error alone.
    EXPECT_FALSE(okEnabled.takeFirst().at(0).toBool());
    page->update_progress_bar(512, 1024);
    // 512 of 1024 bytes is 50 percent.
    EXPECT_EQ(bar->value(), 50);
    // A total of 0, as when the size is not known, leaves the bar at 50 and must not lead to a
    // division.
    page->update_progress_bar(900, 0);
    EXPECT_EQ(bar->value(), 50);

    // An empty error text still ends the download: the bar is hidden and set back to 0, and OK is
    // enabled again.
    page->error_received(QString());
    EXPECT_FALSE(bar->isVisibleTo(page.get()));
    EXPECT_EQ(bar->value(), 0);
    ASSERT_EQ(okEnabled.count(), 1);
    EXPECT_TRUE(okEnabled.takeFirst().at(0).toBool());

    page->cancel_settings();
    EXPECT_EQ(checker.cancels, 1);
}

TEST_F(AboutPageTest, NewsLinksAndStoredWebLinks)
{
    QSignalSpy links(page.get(), &settings_about::newsLinkClicked);
    // A cmd address is passed on as a signal and does not reach urlOpener(); the list checked at
    // the end holds one web address only.
    page->handleUrl("cmd://showfx");
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.front().at(0).toString(), "cmd://showfx");

    // The news stored by the checker, percent-encoded or not.
    int newsShown = 0;
    // Counts the requests and makes no window, so showNews() has to cope with a null result.
    settings_about::newsFactory() = [&newsShown](QWidget*, const QString&, std::function<void(QString)>) {
        ++newsShown;
        return nullptr;
    };
    page->showNews();
    EXPECT_EQ(newsShown, 0) << "no news: nothing";
    // %C3%A9 is the two UTF-8 bytes of one letter, so the text must be decoded as bytes first and
    // read as UTF-8 afterwards.
    store->set_property(dj::SETTINGS_ABOUT, "news-content", "%3Cb%3EHello%C3%A9%3C%2Fb%3E");
    page->showNews();
    EXPECT_EQ(newsShown, 1);
    EXPECT_EQ(page->lastNews(), QString::fromUtf8("<b>Helloé</b>"));
    // The hook outlives the test while its lambda refers to the local newsShown, so it is emptied
    // here.
    settings_about::newsFactory() = nullptr;

    // Social links are settings: empty or not a web address opens nothing.
    auto* social = page->findChild<QWidget*>("socialMedia");
    ASSERT_TRUE(social);
    const QList<QPushButton*> logos = social->findChildren<QPushButton*>();
    ASSERT_EQ(logos.size(), 3);
    // The second logo reads twitter-link at each press, so the three presses see no value, a
    // script address and a web address. Only the last is opened.
    emit logos[1]->released();
    store->set_property(dj::SETTINGS_ABOUT, "twitter-link", "javascript:alert(1)");
    emit logos[1]->released();
    store->set_property(dj::SETTINGS_ABOUT, "twitter-link", "https://example.org/quvara");
    emit logos[1]->released();
    EXPECT_EQ(opened, QStringList {"https://example.org/quvara"});
}

// A system browser that does not start is said, with the address to open by hand; the
// update is not counted as taken.
TEST_F(AboutPageTest, ABrowserThatDoesNotStartIsSaidWithTheAddress)
{
    QSet<QWidget*> seen;
    // Returns the texts of boxes not reported before. The first box can still exist when the
    // second is looked for, and seen keeps it from being listed twice.
    auto said = [&seen] {
        QStringList texts;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w);
                box && box->text().contains("could not be started") && !seen.contains(box)) {
                texts << box->text();
                seen.insert(box);
            }
        return texts;
    };
    checker.browserStarts = false;
    checker.entry = release("6.9", "https://example.org/download");
    emit checker.triggerAboutDataDownload();
    emit button("checkUpdate")->released();
    EXPECT_EQ(said(), QStringList {"The web browser could not be started to open https://example.org/download"});
    EXPECT_TRUE(usage.isEmpty());

    // Social links go through this hook and not through the checker, so the failure has to be
    // arranged a second time.
    settings_about::urlOpener() = [](const QUrl&) { return false; };
    store->set_property(dj::SETTINGS_ABOUT, "twitter-link", "https://example.org/quvara");
    const QList<QPushButton*> logos = page->findChild<QWidget*>("socialMedia")->findChildren<QPushButton*>();
    ASSERT_EQ(logos.size(), 3);
    emit logos[1]->released();
    EXPECT_EQ(said(), QStringList {"The web browser could not be started to open https://example.org/quvara"});
}

TEST_F(AboutPageTest, ResetAllSettingsBacksUpDeletesAndKeepsTheStoreFromWritingIt)
{
    store->set_property(dj::SETTINGS_GENERAL, "marker", "1");
    // Writes the store to config.xml now, so that there is a file to back up and delete.
    ASSERT_TRUE(store->modifyWhileActive());
    const QString config = dj::get_user_directory() + "/config.xml";
    ASSERT_TRUE(QFileInfo::exists(config));

    prompt.boxRole = QMessageBox::NoRole;
    emit button("hResetAllSettings")->released();
    EXPECT_TRUE(QFileInfo::exists(config));

    prompt.boxRole = QMessageBox::YesRole; // YES, then RESTART NOW would end the program...
    int restarts = 0;
    // The restart request arrives as do_action; counting it here shows that it is sent once.
    QObject::connect(store, &settings_manager::do_action, [&restarts] { ++restarts; });
    // The NO answer above was counted too, so the count starts again: the question and the restart
    // notice make 2.
    prompt.boxes = 0;
    emit button("hResetAllSettings")->released();
    EXPECT_EQ(prompt.boxes, 2);
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(QFileInfo::exists(config));
    const QStringList backups = QDir(dj::get_user_directory() + "/backup/tools").entryList({"config_reset_*.xml"});
    ASSERT_EQ(backups.size(), 1);
    // The page is destroyed before the store is released. Releasing must not write the old values
    // back, or the reset would be undone.
    page.reset();
    settings_manager::release();
    EXPECT_FALSE(QFileInfo::exists(config)) << "written back at release";
}

TEST_F(AboutPageTest, DeleteMusicDatabaseBacksUpTheLibraryInUseBesideItself)
{
    const QString folder = QDir::homePath() + "/elsewhere";
    QDir().mkpath(folder);
    // Lies outside the user directory, which tells a backup made beside the library from one made
    // in the default place.
    const QString library = folder + "/Quvara.db";
    {
        // The inner scope ends the handle before removeDatabase(), which otherwise warns that the
        // connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "about-test");
        db.setDatabaseName(library);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("CREATE TABLE tracks (absolutepath TEXT)");
        QSqlQuery(db).exec("INSERT INTO tracks VALUES ('/a.mp3')");
    }
    QSqlDatabase::removeDatabase("about-test");
    // Takes the first two backup names, so the backup has to move on to Quvara_2.back instead of
    // overwriting a file.
    for (const char* name : {"Quvara.back", "Quvara_1.back"}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    dj::global_settings.browser.update([&](dj::cfg_browser& b) { b.databasePath = library; });

    prompt.boxRole = QMessageBox::NoRole; // NO: nothing
    emit button("hDeleteMusicDatabase")->released();
    EXPECT_FALSE(QFileInfo::exists(folder + "/Quvara_2.back"));

    prompt.boxRole = QMessageBox::YesRole;
    prompt.boxes = 0;
    QObject::connect(store, &settings_manager::do_action, [] { });
    emit button("hDeleteMusicDatabase")->released();
    EXPECT_EQ(prompt.boxes, 2) << "the question, then the restart notice";
    // Looks at the content as well: an empty file like the two made above would not pass.
    EXPECT_TRUE(dj::dbase::isSqliteFile(folder + "/Quvara_2.back"));
    EXPECT_FALSE(QFileInfo::exists(dj::get_user_directory() + "/Quvara.back"));
    // The reset runs at the library's shutdown: the library in use loses its tracks, the
    // backup keeps them.
    dj::dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
    // The published settings outlive the test, so the path to this library is taken out again.
    dj::global_settings.browser.set(dj::cfg_browser {});
    // Stays at -1 when the file does not open or has no tracks table. The last check therefore
    // asks for "not 1", which holds for an emptied table and for a missing one.
    auto count = [](const QString& file) {
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "about-count");
            db.setDatabaseName(file);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec("SELECT COUNT(*) FROM tracks") && q.next())
                    n = q.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase("about-count");
        return n;
    };
    EXPECT_EQ(count(folder + "/Quvara_2.back"), 1);
    EXPECT_NE(count(library), 1);
}

TEST_F(AboutPageTest, ResetAudioReachesTheInstalledHookOnly)
{
    // The hook is shared by the whole program, so it is put back at the end, also because the
    // test's lambda refers to a local counter.
    auto saved = settings_about::resetAudioHook();
    settings_about::resetAudioHook() = nullptr;
    emit button("hResetAudioSettings")->released(); // none: nothing
    int resets = 0;
    settings_about::resetAudioHook() = [&resets] { ++resets; };
    emit button("hResetAudioSettings")->released();
    EXPECT_EQ(resets, 1);
    settings_about::resetAudioHook() = saved;
}

TEST_F(AboutPageTest, TheCreditsRollWrapAndFollowTheAboutPage)
{
    page->resize(800, 600);
    page->show();
    Credits* credits = page->credits();
    ASSERT_FALSE(credits->isVisible());
    page->aboutQuvara("about");
    ASSERT_TRUE(credits->isVisible());
    EXPECT_TRUE(credits->isRolling());
    const QPoint centre = page->mapToGlobal(page->rect().center());
    // Credits is a window of its own, so both centres are compared in screen coordinates. One
    // pixel is allowed for halving odd and even sizes.
    EXPECT_LE((credits->geometry().center() - centre).manhattanLength(), 1);

    QWidget* viewport = credits->creditsText()->viewport();
    const int startY = viewport->y();
    // kTicksPerStep ticks move the text by one pixel, so 1079 steps move the viewport up by 1079.
    credits->advanceTicks(Credits::kTicksPerStep * 1079);
    EXPECT_EQ(credits->rollOffset(), 1079);
    EXPECT_EQ(viewport->y(), startY - 1079);
    // Step 1080 wraps: the offset becomes 1080 - 1200 = -120, which puts the viewport 120 pixels
    // below its start.
    credits->advanceTicks(Credits::kTicksPerStep);
    EXPECT_EQ(credits->rollOffset(), -120);
    EXPECT_EQ(viewport->y(), startY - 1080 + 1200);

    page->move(page->pos() + QPoint(37, 21));
    // The credits follow a moved page at their timer; calling it directly spares the test the
    // wait.
    credits->onTimer();
    EXPECT_LE((credits->geometry().center() - page->mapToGlobal(page->rect().center())).manhattanLength(), 1);

    // A mouse release on the credits closes them and stops the roll.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(credits, &release);
    EXPECT_FALSE(credits->isVisible());
    EXPECT_FALSE(credits->isRolling());

    page->aboutQuvara("about");
    page->hide();
    EXPECT_FALSE(credits->isVisible()) << "hidden with the page";
}

} // namespace
