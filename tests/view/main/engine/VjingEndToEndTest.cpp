// The video-mixing page reached as a person reaches it: the wired window's settings, the
// page the program builds, Video loops switching the visuals on (the title bar's visuals
// button appears at once) and Cancel switching them off again.
#include "MainWindowEngineFixture.h"
#include "app/SettingsPagesWiring.h"
#include "app/VjingPageWiring.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "settings/VerticalTabBar.h"
#include "settings/settings_window.h"
#include "settings/vjing/SettingsVjing.h"
#include "settings/vjing/Ui_settingsVjing.h"
#include "view/widgets/SvgButton.h"

#include <QPushButton>

using namespace dj;

namespace {

// The page pointer is kept beside the window so the test can find its tab by identity and press
// its buttons directly.
class VjingEndToEndTest : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        // These settings are global to the process, and the test ends with the visuals enabled in
        // mode 2. They are reset before the base set-up so the window starts from defaults, and
        // again in TearDown so nothing carries over to a later test.
        global_settings.vjing.set(cfg_vjing());
        MainWindowEngineFixture::SetUp();
        page = main::buildVjingPage([](settings_panel*) { });
        main::buildSettingsPages([](settings_panel*) { }, window.get());
    }
    void TearDown() override
    {
        MainWindowEngineFixture::TearDown();
        settings_manager::release();
        dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
        global_settings.vjing.set(cfg_vjing());
    }
    settings_window* settingsWindow()
    {
        // Gives null if there is no settings window or it has another type, which the test catches
        // with its ASSERT_NE.
        return qobject_cast<settings_window*>(settings_manager::instance()->settingsWindow());
    }
    SettingsVjing* page = nullptr;
};

TEST_F(VjingEndToEndTest, VideoLoopsShowsTheVisualsButtonAndCancelHidesIt)
{
    window->show();
    auto* visuals = window->findChild<SvgButton*>("vjing");
    ASSERT_NE(visuals, nullptr);
    // A widget in a hidden window also reports itself invisible, so this check means something
    // only because the window was shown first.
    EXPECT_FALSE(visuals->isVisible()) << "a first start leaves the visuals off";

    window->receive_action(UIActionEnum::settings, 0, control_value());
    settings_window* w = settingsWindow();
    ASSERT_NE(w, nullptr);
    // Stays at -1 when no tab holds the page, and the assertion below stops the test before it is
    // used as an index.
    int tab = -1;
    for (int i = 0; i < w->tabs()->count(); ++i)
        if (w->pageAt(i) == page)
            tab = i;
    ASSERT_GE(tab, 0) << "the settings window has the video-mixing tab";
    w->tabs()->setCurrentIndex(tab);
    ASSERT_TRUE(page->isVisible());

    // The click acts on the live settings at once, before anything is applied.
    page->form()->videoButton->click();
    EXPECT_TRUE(visuals->isVisible());
    EXPECT_EQ(global_settings.vjing.get().mode, 2);

    w->cancel_settings();
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(global_settings.vjing.get().enable, 0);
    EXPECT_FALSE(visuals->isVisible());

    // Chosen again and confirmed: stored, and the button stays.
    window->receive_action(UIActionEnum::settings, 0, control_value());
    // Cancel only hid the window, so the earlier pointer and tab index still hold on the second
    // opening.
    w->tabs()->setCurrentIndex(tab);
    page->form()->videoButton->click();
    w->apply_settings();
    EXPECT_EQ(settings_manager::instance()->get_property(SETTINGS_VJING, "enable"), "1");
    EXPECT_EQ(settings_manager::instance()->get_property(SETTINGS_VJING, "mode"), "2");
    EXPECT_TRUE(visuals->isVisible());
}

} // namespace
