// The settings pages of the application controller and their bottom rows (info label, OK).
#include "app/MainController.h"

#include "app/BeatportWiring.h"
#include "app/SettingsPagesWiring.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/SettingsStyles.h"
#include "settings/settings_about.h"
#include "settings/settings_browser.h"
#include "settings/settings_general_ui.h"
#include "settings/settings_panel.h"
#include "settings/settings_window.h"
#include "view/main/DJMainWindow.h"
#include "services/update/updateChecker.h"
#include "view/update/NewsDialog.h"
#include "view/update/ReleaseNotesPopup.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace dj::main {

// Builds or extends the page's bottom row and returns it; a null page gives null. A new row has no
// parent yet, so the caller must add it to a layout or delete it. Each call adds another info
// label and puts an OK button in the row, so a page should pass through here once.
QHBoxLayout* MainController::getButtons(dj::settings_panel* page, bool reuse)
{
    if (!page)
        return nullptr;
    auto* row = page->findChild<QHBoxLayout*>("defaultHorizontalLayout");
    if (!row) {
        row = new QHBoxLayout;
        // The expanding spacer takes up free width, which keeps OK at the right edge.
        row->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    }
    // The shared button is used only when asked for and still alive; otherwise the page gets its
    // own. A new button is not kept in m_okButton here.
    QPushButton* ok = reuse && m_okButton ? m_okButton.data() : new QPushButton(page);
    // A shared button may still belong to another parent. It has to become this page's child
    // before it joins the page's row.
    if (ok->parent() != page)
        ok->setParent(page);
    ok->setText(tr("OK"));
    ok->setFixedSize(90, 30);
    ok->setStyleSheet(dj::settings_styles::okButton());
    QFont font(QStringLiteral("roboto"));
    font.setPixelSize(13);
    font.setWeight(QFont::Weight(900));
    font.setLetterSpacing(QFont::PercentageSpacing, 125);
    ok->setFont(font);
    row->addWidget(ok);
    row->setContentsMargins(10, 10, 40, 35);
    row->setSpacing(10);

    auto* info = new QLabel(page);
    info->setObjectName("settingsInfoLabel");
    // Text sent through updateInfo is read as HTML, so a literal "<" in it must be escaped.
    info->setTextFormat(Qt::RichText);
    info->setFont(font);
    info->setFixedHeight(90);
    // The light theme conversion runs once, while the page is built; the label keeps that result.
    info->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral(
        "QLabel {background: transparent; color: #8f8d8d; border: 2px solid #000000; padding-left: 15 px; "
        "padding-top: 5 px; padding-right: 15 px; padding-bottom: 5 px;};")));
    info->setWordWrap(true);
    // Index 0 puts the label left of everything already in the row, and stretch 1 gives it a share
    // of the spare width.
    row->insertWidget(0, info, 1);

    // The window is looked up at the press: the pages are built before it exists.
    connect(ok, &QPushButton::released, page, [] {
        if (auto* window = qobject_cast<dj::settings_window*>(dj::settings_manager::instance()->settingsWindow()))
            window->apply_settings();
    });
    connect(page, &dj::settings_panel::updateInfo, info, &QLabel::setText);
    return row;
}

void MainController::addButtons(dj::settings_panel* page)
{
    if (!page)
        return;
    // A row found on the page already has its place in a layout, and Qt does not let a layout with
    // a parent be added to another. Only a row made by getButtons still has to be placed.
    const bool hasRow = page->findChild<QHBoxLayout*>("defaultHorizontalLayout") != nullptr;
    QHBoxLayout* row = getButtons(page, false);
    if (hasRow)
        return;
    if (auto* layout = qobject_cast<QBoxLayout*>(page->layout())) {
        layout->addLayout(row);
    } else if (auto* grid = qobject_cast<QGridLayout*>(page->layout())) {
        // Below everything the page holds, across all its columns.
        grid->addLayout(row, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
    } else {
        // No layout to take the row: its widgets go with it rather than sit at the
        // page's top left corner.
        while (QLayoutItem* item = row->takeAt(0)) {
            // The widget is deleted before its item because the item is what gives access to it.
            // The spacer item has no widget, and deleting the null pointer it returns does
            // nothing.
            delete item->widget();
            delete item;
        }
        // The row never got a parent, so nothing else would free it.
        delete row;
    }
}

void MainController::loadSettingsPages()
{
    // Each page built here is handed to addButtons through the callback, which gives it its info
    // label and OK button.
    const SettingsPages pages = buildSettingsPages(
        [this](dj::settings_panel* page) { addButtons(page); }, qobject_cast<dj::view::DJMainWindow*>(m_mainWindow));
    // A change on the general page reaches the main window at once: the slot reads the stored
    // settings again and resends both texts.
    connect(pages.general, &dj::settings_general_ui::updateNotifications, this, &MainController::updateNotifications);
    // UniqueConnection keeps a repeated connect of the same two objects from reporting one error
    // twice.
    connect(pages.browser, &dj::settings_browser::send_error, this, &MainController::send_error, Qt::UniqueConnection);
    buildAccountsPage([this](dj::settings_panel* page) { addButtons(page); });
    loadAboutPage();
}

void MainController::loadAboutPage()
{
    auto* settings = dj::settings_manager::instance();
    // A second call stops here. The connections below are plain ones and would double if they were
    // made again for the same page.
    if (settings->getSettingsPannel(SETTINGS_ABOUT))
        return;
    // The page's release-notes and news popups are the ones the start-up offers use.
    // The about page shows the notes only: its popup offers no update, reminder or skip.
    dj::settings_about::releaseNotesFactory() = [](QWidget* parent, dj::common::updateChecker* checker) -> QWidget* {
        // Without a checker there are no notes to show, so the factory returns null and its caller
        // gets no popup.
        if (!checker)
            return nullptr;
        auto* popup = new dj::common::ReleaseNotesPopup(parent, checker);
        popup->setUpdateButtonVisibility(false);
        popup->setRemindLaterButtonVisibility(false);
        popup->setSkipReleaseButtonVisibility(false);
        return popup;
    };
    dj::settings_about::newsFactory() = [](QWidget* parent, const QString& html,
                                            std::function<void(QString)> onLink) -> QWidget* {
        auto* dialog = new NewsDialog(parent);
        dialog->setText(html);
        // The dialog is both sender and context, so the connection and its copy of onLink end with
        // the dialog. An empty onLink is allowed: the click then does nothing.
        QObject::connect(dialog, &NewsDialog::linkAccesed, dialog, [onLink](const QString& link) {
            if (onLink)
                onLink(link);
        });
        return dialog;
    };
    // Created after both factories are set, so they are in place for the page from its
    // construction on. The checker may be null, which the connections further down allow for.
    auto* about = new dj::settings_about(m_updateChecker);
    // The about page carries the shared OK button, which its update download disables.
    if (QHBoxLayout* row = getButtons(about, true)) {
        if (auto* layout = qobject_cast<QBoxLayout*>(about->layout()))
            layout->addLayout(row);
        else
            delete row;
    }
    // Registration is what the check at the top of this method looks for on a later call.
    settings->register_settings_panel(SETTINGS_ABOUT, about);
    connect(about, &dj::settings_about::set_apply_button_enable, this, &MainController::setEnabled);
    connect(about, &dj::settings_about::newsLinkClicked, this, &MainController::getNewsLink);
    // The last link of the update offer: the popup's triggerUpdate becomes this controller's
    // get_update, and the about page carries it out.
    connect(this, &MainController::get_update, about, &dj::settings_about::get_update);
    if (m_updateChecker) {
        connect(m_updateChecker, &dj::common::updateChecker::transfer_progress, about,
            &dj::settings_about::update_progress_bar);
        connect(m_updateChecker, &dj::common::updateChecker::send_error, about, &dj::settings_about::error_received);
        // Brings the checker's answer about the last news to the page, separately from
        // show_news_popup, which queues its own dialog.
        connect(m_updateChecker, &dj::common::updateChecker::show_last_news, about,
            &dj::settings_about::receive_last_news);
    }
}

} // namespace dj::main
