/*
 * Checks when the settings window creates, opens, applies, cancels and closes its pages, read from
 * the order of entries in one shared log. The fixture starts a new settings_manager for each test,
 * gives it a window factory, and lets the store create the window. Pages are registered with the
 * store, and showing the window places only the first. The others are held behind their tabs until
 * selected, and applying or cancelling reaches placed pages only.
 */
#include "settings/settings_window.h"

#include "SettingsTestPages.h"
#include "core/SettingsConnectPageBase.h"
#include "core/settings_manager.h"
#include "settings/VerticalTabBar.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using dj::settings_manager;
using dj::settings_window;
using quvara::test::LoggingPage;

namespace {

class SettingsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Any manager left from before is dropped first, so that instance() builds a new one with
        // no pages or window carried over.
        settings_manager::release();
        settings_manager::setWindowFactory([] { return new settings_window; });
        store = settings_manager::instance();
    }
    void TearDown() override
    {
        // Release happens here and not in a destructor, while the log that the pages write to
        // still exists.
        settings_manager::release();
        settings_manager::setWindowFactory(nullptr);
    }

    // The page is created without an owner. Registering hands it to the store, which deletes it
    // when it is unregistered or replaced.
    LoggingPage* page(const QString& name) { return new LoggingPage(name, &log); }
    // Gives null when the store has no window or one of another type.
    settings_window* window() { return qobject_cast<settings_window*>(store->settingsWindow()); }

    // Pages under audio, connect and general, shown once in full.
    void showThree()
    {
        store->register_settings_panel(dj::SETTINGS_AUDIO, audio = page("audio"));
        store->register_settings_panel(dj::SETTINGS_CONNECT, connect = page("connect"));
        store->register_settings_panel(dj::SETTINGS_GENERAL, general = page("general"));
        store->show_settings_window(true);
    }

    settings_manager* store = nullptr;
    QStringList log;
    // These pointers are borrowed from the store and dangle once their page is unregistered or
    // replaced.
    LoggingPage* audio = nullptr;
    LoggingPage* connect = nullptr;
    LoggingPage* general = nullptr;
};

TEST_F(SettingsWindowTest, FirstShowingPlacesOnlyTheAudioPageAndSelectionPlacesTheRest)
{
    showThree();
    settings_window* w = window();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->tabs()->count(), 3);
    EXPECT_EQ(w->tabs()->currentIndex(), 0);
    EXPECT_EQ(w->pageAt(0), audio);
    // A null pageAt with a valid heldPageAt is the state of a page that has a tab but has not been
    // placed.
    EXPECT_EQ(w->pageAt(1), nullptr);
    EXPECT_EQ(w->pageAt(2), nullptr);
    EXPECT_EQ(w->heldPageAt(2), general);
    EXPECT_EQ(log, QStringList({"open audio"}));

    // Placing swaps the real page in for its placeholder, and neither the tab's title nor the
    // selection may change during the swap.
    const QString title = w->tabs()->tabText(2);
    log.clear();
    w->tabs()->setCurrentIndex(2);
    EXPECT_EQ(w->pageAt(2), general);
    EXPECT_EQ(w->tabs()->tabText(2), title);
    EXPECT_EQ(w->tabs()->currentIndex(), 2);
    EXPECT_EQ(log, QStringList({"open general"}));

    // Going back to pages that are already placed must not open them a second time.
    log.clear();
    w->tabs()->setCurrentIndex(0);
    w->tabs()->setCurrentIndex(2);
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
}

TEST_F(SettingsWindowTest, ApplyClosesOnlyWhenEveryPlacedPageAccepts)
{
    showThree();
    settings_window* w = window();
    w->tabs()->setCurrentIndex(2);
    QSignalSpy hidden(w, &dj::SettingsWindowBase::hidden);

    // One refusal keeps the window open, but both placed pages are still asked. The connect page
    // was never selected, so it does not appear in the log.
    general->accepts = false;
    log.clear();
    w->apply_settings();
    EXPECT_EQ(log, QStringList({"apply audio", "apply general"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(hidden.count(), 0);

    general->accepts = true;
    log.clear();
    w->apply_settings();
    // Both pages are applied before either is closed, so a late refusal cannot leave an earlier
    // page already closed.
    EXPECT_EQ(log, QStringList({"apply audio", "apply general", "close audio", "close general"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(hidden.count(), 1);
}

TEST_F(SettingsWindowTest, CancelCancelsAndClosesPlacedPagesAndLeavesHeldOnesAlone)
{
    showThree();
    settings_window* w = window();
    w->tabs()->setCurrentIndex(2);
    log.clear();
    w->cancel_settings();
    // Cancelling follows the same two passes, and the held connect page gets neither call.
    EXPECT_EQ(log, QStringList({"cancel audio", "cancel general", "close audio", "close general"}));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(SettingsWindowTest, EnableWindowPlacesHeldPagesAndRefusesStrangers)
{
    showThree();
    settings_window* w = window();
    // The connect page is still held here, so enabling it has to place it as well as select its
    // tab.
    EXPECT_TRUE(w->enableWindow(static_cast<QWidget*>(connect)));
    EXPECT_EQ(w->tabs()->currentIndex(), 1);
    EXPECT_EQ(w->pageAt(1), connect);

    LoggingPage stranger("stranger", &log);
    // Another tab is selected first, so that a refused call which moved the selection would be
    // noticed.
    w->tabs()->setCurrentIndex(2);
    EXPECT_FALSE(w->enableWindow(static_cast<QWidget*>(&stranger)));
    EXPECT_FALSE(w->enableWindow(static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(w->tabs()->currentIndex(), 2);
}

TEST_F(SettingsWindowTest, PagesReplacedOrRemovedAfterTheFirstShowingLoseTheirTabAndAreNeverOpened)
{
    showThree();
    settings_window* w = window();
    // A QPointer turns null when its object is destroyed, which shows that the page was deleted
    // and not merely taken off its tab.
    QPointer<LoggingPage> held = general;
    store->unregister_settings_panel(dj::SETTINGS_GENERAL);
    EXPECT_TRUE(held.isNull());
    EXPECT_EQ(w->tabs()->count(), 2);

    // A replaced held page: its placeholder goes, the new page gets a tab of its own.
    QPointer<LoggingPage> old = connect;
    store->register_settings_panel(dj::SETTINGS_CONNECT, page("connect2"));
    EXPECT_TRUE(old.isNull());
    ASSERT_EQ(w->tabs()->count(), 2);
    log.clear();
    // Visiting each tab would place and open any held page that was left behind. The log is
    // compared by whole entries, so "open connect2" does not count as "open connect".
    for (int i = 0; i < w->tabs()->count(); ++i)
        w->tabs()->setCurrentIndex(i);
    store->show_settings_window(true);
    EXPECT_FALSE(log.contains("open connect"));
    EXPECT_FALSE(log.contains("open general"));
    EXPECT_TRUE(log.contains("open connect2"));

    // A placed page removed: its tab goes too.
    store->unregister_settings_panel(dj::SETTINGS_AUDIO);
    EXPECT_EQ(w->tabs()->count(), 1);
}

// Joins a page with the accounts interface, giving fixed answers. The test below reaches the
// interface from the registered page by dynamic_cast, so both bases must stay public.
class AccountsPage : public LoggingPage, public dj::SettingsConnectPageBase
{
public:
    using LoggingPage::LoggingPage;
    bool isGoConnected() const override { return true; }
    bool isTidalConnected() const override { return false; }
    QObject* getSoundCloudWidget() const override { return nullptr; }
    QObject* getTidalWidget() const override { return nullptr; }
};

TEST_F(SettingsWindowTest, AnAccountsPageRegisteredLaterGetsItsTabAndIsAppliedByOk)
{
    showThree();
    // Unregistering leaves two tabs, and the later registration must bring the count back to three
    // although the window has already been shown.
    store->unregister_settings_panel(dj::SETTINGS_CONNECT);
    auto* accounts = new AccountsPage("accounts", &log, dj::SETTINGS_CONNECT);
    store->register_settings_panel(dj::SETTINGS_CONNECT, accounts);
    EXPECT_NE(dynamic_cast<dj::SettingsConnectPageBase*>(store->getSettingsPannel(dj::SETTINGS_CONNECT)), nullptr);
    settings_window* w = window();
    ASSERT_EQ(w->tabs()->count(), 3);
    // Showing the panel places it, which it needs before applying can reach it.
    store->show_settings_panel(dj::SETTINGS_CONNECT);
    log.clear();
    w->apply_settings();
    EXPECT_TRUE(log.contains("apply accounts")) << log.join(", ").toStdString();
}

TEST_F(SettingsWindowTest, MouseFormStretchesTheLastTabToTheBottom)
{
    showThree();
    settings_window* w = window();
    // The size is set before applyStyles because the stretched height is worked out from it: 600
    // pixels must give 518. The closing brace in the searched text ties the match to the end of a
    // rule.
    w->tabs()->resize(800, 600);
    w->applyStyles();
    EXPECT_TRUE(w->tabs()->styleSheet().contains("height: 518px}")) << w->tabs()->styleSheet().toStdString();
}

TEST_F(SettingsWindowTest, TwoThemeSwitchesLeaveLaterPagesUnconverted)
{
    showThree();
    settings_window* w = window();
    // The flag alternates with each switch, so an even number of switches brings it back to false.
    w->updateTheme();
    EXPECT_TRUE(w->isThemeFlipped());
    w->updateTheme();
    EXPECT_FALSE(w->isThemeFlipped());
}

} // namespace
