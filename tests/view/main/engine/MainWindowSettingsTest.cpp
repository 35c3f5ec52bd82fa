// The settings window reached as a person reaches it: the profile menu's Settings entry of
// the wired window, the pages the program builds, OK back to the main view; and the mixer
// page following a controller's crossfader mode through the real engine.
#include "MainWindowEngineFixture.h"
#include "app/SettingsPagesWiring.h"
#include "browser/browser_view.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "settings/VerticalTabBar.h"
#include "settings/settings_browser.h"
#include "settings/settings_mixer_ui.h"
#include "settings/settings_window.h"
#include "view/skin/SkinTestSupport.h"
#include "view/widgets/SvgButton.h"

#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSqlQuery>
#include <QStackedLayout>
#include <QTest>

using namespace dj;

namespace {

class MainWindowSettingsTest : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        MainWindowEngineFixture::SetUp();
        pages = main::buildSettingsPages([](settings_panel*) { }, window.get());
        main::connectMixerPage(engine.get());
    }
    void TearDown() override
    {
        main::connectMixerPage(nullptr);
        MainWindowEngineFixture::TearDown();
        settings_manager::release();
        // The browser page opened the library of this test's HOME.
        dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
    }

    settings_window* settingsWindow()
    {
        return qobject_cast<settings_window*>(settings_manager::instance()->settingsWindow());
    }
    QString mixerKey(const char* key) { return settings_manager::instance()->get_property(SETTINGS_MIXER, key); }
    // Clicks the browser's gear button, which opens the window on the browser page.
    void clickGear()
    {
        auto* browser = window->findChild<view::browser_view*>();
        ASSERT_NE(browser, nullptr);
        SvgButton* gear = nullptr;
        for (SvgButton* b : browser->findChildren<SvgButton*>()) {
            if (b->toolTip() == "Browser settings")
                gear = b;
        }
        ASSERT_NE(gear, nullptr);
        QTest::mouseClick(gear, Qt::LeftButton, {}, gear->rect().center());
    }

    main::SettingsPages pages;
};

TEST_F(MainWindowSettingsTest, ProfileMenuSettingsOpensTheWindowOverTheMainViewAndOkReturns)
{
    window->receive_action(UIActionEnum::settings, 0, control_value());
    settings_window* w = settingsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isHidden()); // the fixture's main window itself is never shown
    auto* stack = window->findChild<QStackedLayout*>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentWidget(), w);
    ASSERT_EQ(w->tabs()->count(), 5); // general, deck, mixer, record, browser
    EXPECT_NE(settings_manager::instance()->getSettingsPannel(SETTINGS_RECORD), nullptr);
    EXPECT_EQ(w->tabs()->currentIndex(), 0);
    EXPECT_NE(w->pageAt(0), nullptr);

    w->tabs()->setCurrentIndex(2);
    EXPECT_NE(w->pageAt(2), nullptr);
    w->apply_settings();
    EXPECT_TRUE(w->isHidden());
    EXPECT_NE(stack->currentWidget(), w);
}

TEST_F(MainWindowSettingsTest, TheBrowsersGearOpensTheWindowOnTheBrowserPage)
{
    clickGear();
    settings_window* w = settingsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isHidden());
    EXPECT_EQ(window->findChild<QStackedLayout*>()->currentWidget(), w);
    ASSERT_NE(pages.browser, nullptr);
    EXPECT_EQ(w->pageAt(w->tabs()->currentIndex()), static_cast<SettingsPageBase*>(pages.browser));

    w->apply_settings();
    EXPECT_TRUE(w->isHidden());
}

TEST_F(MainWindowSettingsTest, AControllersCrossfaderModeMovesTheSlopeSlider)
{
    auto* slider = pages.mixer->findChild<QSlider*>("crossfaderCurveSlider");
    ASSERT_NE(slider, nullptr);
    auto send = [&](UIActionEnum action, double value) {
        emit window->send_ui_action(action, 0, control_value(CONTROL_SET, value));
    };
    send(UIActionEnum::set_crossfader_mode, 1);
    ASSERT_TRUE(runUntil([&] { return slider->value() == 100; })) << "slider at " << slider->value();
    EXPECT_EQ(mixerKey("crossfader_slope"), "0.00599999");

    send(UIActionEnum::set_crossfader_mode, 0);
    ASSERT_TRUE(runUntil([&] { return slider->value() == 1; })) << "slider at " << slider->value();
    EXPECT_EQ(mixerKey("crossfader_slope"), "0.594");

    // A refresh sends the mode again, but no controller changed it.
    send(UIActionEnum::refresh_ui, 0);
    engine->invokeAndWait([] { });
    QElapsedTimer settle;
    settle.start();
    runUntil([&] { return settle.elapsed() > 500; }, 2000);
    EXPECT_EQ(slider->value(), 1);
}

// A library chosen with the browser page's Import button is the library once OK is pressed:
// the browser opens it when the page announces its record.
TEST_F(MainWindowSettingsTest, ALibraryImportedOnTheBrowserPageIsTheLibraryAfterOk)
{
    auto* db = dbase::FPlaylistDatabase::getInstance();
    db->CheckDatabase(db->GetDatabasePath());
    ASSERT_TRUE(QSqlQuery(db->MainDatabase()).exec("INSERT INTO tracks (absolutepath, drive) VALUES ('/music/a.mp3', '/')"));
    const QString chosen = QDir::home().filePath("other/Quvara.db");
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    ASSERT_TRUE(QSqlQuery(db->MainDatabase()).exec(QString("VACUUM INTO '%1'").arg(chosen)));
    skintest::ScriptedPrompt prompt;
    prompt.fileAnswer = chosen;

    clickGear();
    settings_window* w = settingsWindow();
    ASSERT_NE(w, nullptr);
    auto* import = pages.browser->findChild<QPushButton*>("btnDbImport");
    ASSERT_NE(import, nullptr);
    EXPECT_FALSE(import->isHidden());
    QTest::mouseClick(import, Qt::LeftButton);
    EXPECT_EQ(prompt.boxes, 0) << prompt.lastText.toStdString();
    EXPECT_NE(db->GetDatabasePath(), chosen) << "in use only after OK";
    w->apply_settings();
    EXPECT_TRUE(runUntil([&] { return db->GetDatabasePath() == chosen; })) << db->GetDatabasePath().toStdString();
    EXPECT_EQ(settings_manager::instance()->get_property(SETTINGS_BROWSER, "database-path"), chosen);
}

// The library menu's rekordbox export, through the seam the program registers, is the
// browser page's: it asks for the file and writes it.
TEST_F(MainWindowSettingsTest, TheBrowsersRekordboxExportReachesTheBrowserPage)
{
    skintest::ScriptedPrompt prompt;
    const QString target = QDir::home().filePath("Music/collection.xml");
    QDir().mkpath(QFileInfo(target).absolutePath());
    prompt.fileAnswer = target;
    auto* browser = window->findChild<view::browser_view*>();
    ASSERT_NE(browser, nullptr);
    QAction* exportRb = browser->findAction(QStringLiteral("Export Rekordbox.xml"));
    ASSERT_NE(exportRb, nullptr);
    if (auto* menu = qobject_cast<QMenu*>(exportRb->parent()))
        emit menu->aboutToShow();
    EXPECT_TRUE(exportRb->isEnabled());
    exportRb->trigger();
    EXPECT_EQ(prompt.lastTitle.toStdString(), "Export to Rekordbox xml file");
    ASSERT_NE(pages.browser->exportJob(), nullptr);
    ASSERT_TRUE(pages.browser->exportJob()->wait(30000));
    EXPECT_TRUE(QFileInfo(target).isFile());
}

// The automix fade chosen on the mixer page is the one the engine reads once the page's
// notice has run on the engine thread.
TEST_F(MainWindowSettingsTest, AnAutomixFadeChosenOnTheMixerPageIsTheEnginesOnceItsNoticeRan)
{
    auto* fade = pages.mixer->findChild<QComboBox*>("_comboFadeDuration");
    ASSERT_NE(fade, nullptr);
    const int index = fade->findText("8 bars (32 beats)");
    ASSERT_GE(index, 0);
    fade->setCurrentIndex(index);
    int beats = 0;
    engine->invokeAndWait([&] { beats = global_settings.mixer.get().automix_fader_duration; });
    EXPECT_EQ(beats, 32);
}

} // namespace
