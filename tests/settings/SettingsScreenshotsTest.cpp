// The settings window with its tabs and each page, dark and light, for make screenshots.
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/VerticalTabBar.h"
#include "dbase/FPlaylistDatabase.h"
#include "settings/Credits.h"
#include "settings/settingsDeck.h"
#include "settings/settings_about.h"
#include "settings/settings_browser.h"
#include "settings/settings_general_ui.h"
#include "settings/settings_mixer_ui.h"
#include "settings/settings_panel_group.h"
#include "settings/settings_window.h"
#include "support/Gallery.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <iostream>
#include <gtest/gtest.h>

using dj::settings_manager;

namespace {

// Renders the window on each page; the mean grey level of every picture.
QList<double> renderAll(bool light)
{
    const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
    settings_manager::release();
    settings_manager::setWindowFactory([] { return new dj::settings_window; });
    auto* store = settings_manager::instance();
    // The store reads the theme at start; the pages are built in it.
    store->set_property(dj::SETTINGS_GENERAL, "light-color-theme", light ? "1" : "0");
    dj::global_settings.lightTheme = light;
    auto group = [](dj::settings_panel* page) {
        auto* g = new dj::settings_panel_group;
        g->add_element(page);
        return g;
    };
    store->register_settings_panel(dj::SETTINGS_GENERAL, group(new dj::settings_general_ui));
    store->register_settings_panel(dj::SETTINGS_DECK, group(new dj::settingsDeck));
    store->register_settings_panel(dj::SETTINGS_MIXER, new dj::settings_mixer_ui);
    auto* browser = new dj::settings_browser;
    browser->init();
    store->register_settings_panel(dj::SETTINGS_BROWSER, browser);
    // As the program builds it: with a checker, which has no catalogue address by default.
    dj::common::updateChecker checker;
    auto* about = new dj::settings_about(&checker);
    store->register_settings_panel(dj::SETTINGS_ABOUT, about);
    store->show_settings_window(true);
    auto* window = qobject_cast<dj::settings_window*>(store->settingsWindow());
    window->resize(1280, 800);
    window->applyStyles();
    QList<double> levels;
    const char* names[] = {"general", "deck", "mixer", "browser", "about"};
    for (int tab = 0; tab < window->tabs()->count(); ++tab) {
        window->tabs()->setCurrentIndex(tab);
        const QImage image = window->grab().toImage();
        quvara::test::saveToGallery(image, QStringLiteral("settings_%1_%2").arg(names[tab], theme));
        if (browser->isVisible()) {
            // The library tools are in the picture.
            for (const char* name : {"btnDbClean", "btnDbCheck", "btnDbExport", "btnDbImport"}) {
                auto* button = browser->findChild<QPushButton*>(name);
                EXPECT_TRUE(button->isVisible()) << name;
                EXPECT_TRUE(window->rect().contains(QRect(button->mapTo(window, QPoint()), button->size()))) << name;
            }
        }
        if (about->isVisible()) {
            // The notice ends with the link to the credits: all of it shows.
            auto* notice = about->findChild<QLabel*>("aboutNotice");
            EXPECT_LE(notice->heightForWidth(notice->width()), notice->height());
        }
        levels << quvara::test::meanGreyLevel(image);
    }
    about->aboutQuvara(QStringLiteral("about"));
    const QImage credits = about->credits()->grab().toImage();
    quvara::test::saveToGallery(credits, QStringLiteral("settings_credits_%1").arg(theme));
    levels << quvara::test::meanGreyLevel(credits);
    settings_manager::release();
    dj::dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
    settings_manager::setWindowFactory(nullptr);
    return levels;
}

TEST(SettingsScreenshots, EveryPageRendersAndTheLightThemeIsBrighter)
{
    const QList<double> dark = renderAll(false);
    const QList<double> light = renderAll(true);
    dj::global_settings.lightTheme = false;
    ASSERT_EQ(dark.size(), 6); // five pages and the credits
    ASSERT_EQ(light.size(), 6);
    for (int i = 0; i < 6; ++i) {
        std::cout << "page " << i << " mean grey dark " << dark[i] << " light " << light[i] << "\n";
        EXPECT_GT(dark[i], 1.0) << "blank dark page " << i;
        EXPECT_GT(light[i], dark[i]) << "page " << i;
    }
}

} // namespace
