/*
 * Creates the settings pages, registers them with the settings manager and connects them to the
 * window and the engine. buildSettingsPages makes the set and reuses a browser page that was
 * registered earlier. connectMixerPage finds the mixer page through the manager, so it has an
 * effect only after that page is registered.
 */
#include "app/SettingsPagesWiring.h"

#include "audio/control/BassControl.h"
#include "browser/ExplorerTreeView.h"
#include "core/settings_manager.h"
#include "settings/settingsDeck.h"
#include "settings/settings_browser.h"
#include "settings/settings_general_ui.h"
#include "settings/settings_mixer_ui.h"
#include "settings/settings_panel_group.h"
#include "settings/record/settings_record_ui.h"
#include "view/main/DJMainWindow.h"

namespace dj::main {

// Creates and registers the page only if none is there, so it can be called before
// buildSettingsPages. The page is returned without init(), which buildSettingsPages runs.
dj::settings_browser* buildBrowserPage()
{
    auto* settings = dj::settings_manager::instance();
    if (auto* page = qobject_cast<dj::settings_browser*>(settings->getSettingsPannel(dj::SETTINGS_BROWSER)))
        return page;
    auto* page = new dj::settings_browser;
    settings->register_settings_panel(dj::SETTINGS_BROWSER, page);
    return page;
}

namespace {

// The page in force when the browser asks (the store may replace it).
dj::settings_browser* browserPage()
{
    return qobject_cast<dj::settings_browser*>(dj::settings_manager::instance()->getSettingsPannel(dj::SETTINGS_BROWSER));
}

} // namespace

SettingsPages buildSettingsPages(const ButtonRow& buttons, dj::view::DJMainWindow* window)
{
    auto* settings = dj::settings_manager::instance();
    SettingsPages pages;
    // Registered directly and not inside a group, which lets the cast in connectMixerPage find it.
    pages.mixer = new dj::settings_mixer_ui;
    buttons(pages.mixer);
    settings->register_settings_panel(dj::SETTINGS_MIXER, pages.mixer);

    // The group is what gets the buttons and is registered; pages.general points to the element
    // inside it. Deck and record follow the same pattern.
    auto* general = new dj::settings_panel_group;
    pages.general = general->add_new_element<dj::settings_general_ui>();
    QObject::connect(pages.general, &dj::settings_general_ui::updateInterface, settings,
        &dj::settings_manager::updateColors);
    QObject::connect(pages.general, &dj::settings_general_ui::updateMode, settings, &dj::settings_manager::updateTheme);
    if (window)
        QObject::connect(pages.general, &dj::settings_general_ui::updateMode, window, &dj::view::DJMainWindow::updateMode);
    buttons(general);
    settings->register_settings_panel(dj::SETTINGS_GENERAL, general);

    auto* deck = new dj::settings_panel_group;
    pages.deck = deck->add_new_element<dj::settingsDeck>();
    buttons(deck);
    settings->register_settings_panel(dj::SETTINGS_DECK, deck);

    auto* record = new dj::settings_panel_group;
    pages.record = record->add_new_element<dj::audio::settings_record_ui>();
    buttons(record);
    settings->register_settings_panel(dj::SETTINGS_RECORD, record);
    pages.browser = buildBrowserPage();
    // A page that is already initialised skips this block, so it does not get a second row of
    // buttons.
    if (!pages.browser->isInitialised()) {
        pages.browser->init();
        buttons(pages.browser);
    }
    // The browser page can outlive one call of this function, so the connection must be unique.
    // The other pages are new each time.
    if (window)
        QObject::connect(pages.browser, &dj::settings_browser::updateBrowserMode, window,
            &dj::view::DJMainWindow::updateBrowserMode, Qt::UniqueConnection);
    // Both hooks look the page up when they run instead of capturing the pointer, so a replaced
    // page is not called.
    dj::view::ExplorerTreeView::rekordboxImport() = [] {
        if (auto* page = browserPage())
            page->importRb();
    };
    dj::view::ExplorerTreeView::rekordboxExport() = [] {
        if (auto* page = browserPage())
            page->exportRb();
    };
    return pages;
}

void connectMixerPage(dj::audio::BassControl* engine)
{
    auto* mixer = qobject_cast<dj::settings_mixer_ui*>(
        dj::settings_manager::instance()->getSettingsPannel(dj::SETTINGS_MIXER));
    if (!mixer)
        return;
    // Without an engine the mixer page lets go of the effects configuration, which otherwise comes
    // from the engine.
    if (!engine) {
        mixer->setEffectsConfig(nullptr);
        return;
    }
    QObject::connect(mixer, &dj::settings_mixer_ui::MixerValuesChanged, engine,
        &dj::audio::BassControl::receivedMixerValuesChanged, Qt::UniqueConnection);
    QObject::connect(engine, &dj::audio::BassControl::crossfaderModeSetByControl, mixer,
        &dj::settings_mixer_ui::UpdateCrossFaderTypeHardware, Qt::UniqueConnection);
    // The configuration is set before the page sends its current values. The emit has to follow
    // the connection above, or the engine would miss these first values.
    mixer->setEffectsConfig(engine->effectConfig());
    emit mixer->MixerValuesChanged(mixer->record());
}

} // namespace dj::main
