#include "app/BeatportWiring.h"

#include "browser/ExplorerTreeView.h"
#include "core/settings_manager.h"
#include "dbase/LibraryServices.h"
#include "services/beatport/BeatportLibraryService.h"
#include "services/beatport/BeatportManager.h"
#include "settings/connect/settings_connect.h"
#include "view/streaming/BeatportLoginWidget.h"

#include <QPointer>

namespace dj::main {

namespace {

QPointer<BeatportLoginWidget>& browserSignIn()
{
    static QPointer<BeatportLoginWidget> panel;
    return panel;
}

} // namespace

void installBeatportService()
{
    BeatportManager* manager = BeatportManager::instance();
    dj::dbase::LibraryServices::setBeatportService(std::make_shared<dj::beatport::BeatportLibraryService>(manager));
    // The browser's "Connect" node: one hidden panel opens the sign-in in the browser.
    dj::view::ExplorerTreeView::beatportSignIn() = [] {
        if (!browserSignIn())
            browserSignIn() = new BeatportLoginWidget(nullptr, false);
        browserSignIn()->authenticate();
        browserSignIn()->authenticateToBeatport();
    };
}

void buildAccountsPage(const std::function<void(dj::settings_panel*)>& buttons)
{
    auto* settings = dj::settings_manager::instance();
    if (settings->getSettingsPannel(SETTINGS_CONNECT))
        return;
    auto* page = new dj::settings_connect;
    if (buttons)
        buttons(page);
    settings->register_settings_panel(SETTINGS_CONNECT, page);
}

void removeBeatportService()
{
    dj::view::ExplorerTreeView::beatportSignIn() = nullptr;
    delete browserSignIn().data();
    dj::dbase::LibraryServices::setBeatportService(nullptr);
    delete BeatportManager::_instance;
    BeatportManager::_instance = nullptr;
}

} // namespace dj::main
