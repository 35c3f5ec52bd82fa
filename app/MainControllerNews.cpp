// Help-area notifications, news links and the update offer of the application controller.
#include "app/MainController.h"

#include "app/ProgramEntry.h"
#include "core/settings_manager.h"
#include "core/UsageEvents.h"
#include "services/update/UrlOpener.h"
#include "services/update/updateChecker.h"
#include "view/main/DJMainWindow.h"
#include "view/update/NewsDialog.h"
#include "view/update/ReleaseNotesPopup.h"
#include "view/widgets/ModalDialogManager.h"

#include <QMainWindow>
#include <QUrl>

namespace dj::main {

namespace {

// Turns a stored id into a number, with -1 for text that is not wholly numeric. "12" gives 12,
// while an empty setting or "12a" gives -1, so a missing id stays distinct from a stored 0.
qint64 storedId(const QString& text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? id : -1;
}

} // namespace

void MainController::setUrlOpener(UrlOpener opener)
{
    dj::common::setUrlOpener(std::move(opener));
}

// The text goes to UTF-8 first, then each byte outside the unreserved ASCII set becomes %XX, so
// the result is plain ASCII and fromLatin1 loses nothing. "é" is stored as "%C3%A9". percentDecode
// undoes the two steps in reverse order.
QString MainController::percentEncode(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString MainController::percentDecode(const QString& stored)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toLatin1()));
}

// Both texts come back empty unless the show setting parses as a non-zero integer. "1" shows them;
// "0", an empty setting and even "true" hide them, the last because toInt fails on it.
MainController::NotificationTexts MainController::notificationTexts(
    const QString& show, const QString& academy, const QString& help)
{
    bool ok = false;
    const int value = show.toInt(&ok);
    if (!ok || value == 0)
        return {};
    return {percentDecode(academy), percentDecode(help)};
}

void MainController::setNotifications()
{
    auto* settings = dj::settings_manager::instance();
    const qint64 academyId = storedId(settings->get_property(SETTINGS_ABOUT, "academy-id"));
    const qint64 helpId = storedId(settings->get_property(SETTINGS_ABOUT, "help-id"));
    // Both stored ids go to the checker before the loop changes either. If two items share a name,
    // the later one overwrites the id and text of the earlier; items with other names are skipped.
    for (const dj::common::Notification& item : m_updateChecker->getNotifications(academyId, helpId)) {
        if (item.name == "academy") {
            settings->set_property(SETTINGS_ABOUT, "academy-id", QString::number(item.id));
            settings->set_property(SETTINGS_ABOUT, "academy-content", percentEncode(item.text));
        } else if (item.name == "help") {
            settings->set_property(SETTINGS_ABOUT, "help-id", QString::number(item.id));
            settings->set_property(SETTINGS_ABOUT, "help-content", percentEncode(item.text));
        }
    }
    // Runs even when no item came back, so the window still gets the texts stored by an earlier
    // run.
    updateNotifications();
}

void MainController::updateNotifications()
{
    auto* settings = dj::settings_manager::instance();
    const NotificationTexts texts = notificationTexts(settings->get_property(SETTINGS_GENERAL, "show-notifications"),
        settings->get_property(SETTINGS_ABOUT, "academy-content"), settings->get_property(SETTINGS_ABOUT, "help-content"));
    if (auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow)) {
        // An empty text is passed on too, which is how switching notifications off reaches a
        // window that already shows one.
        window->updateNotification(QStringLiteral("academy"), texts.academy);
        window->updateNotification(QStringLiteral("help"), texts.help);
    }
}

void MainController::show_news_popup(const dj::common::News& news)
{
    auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow);
    // Ids start at 1 here, so 0 or less means no news. Store mode can only be asked of a
    // DJMainWindow; with any other main window the news goes ahead.
    if (news.id <= 0 || (window && window->getIsStoreMode()))
        return;
    // From here on show_update_popup returns early, so news takes the place of an update offer
    // that arrives after it. An offer already queued is not withdrawn.
    m_newsShown = true;
    const QString id = QString::number(news.id);
    dj::reportUsageEvent(dj::TrackingEvents::news, id);
    dj::trackUsageEvent(dj::TrackingEvents::news, 0, 0, id, QString());
    // The id is stored as the dialog is queued, not when the user closes it.
    dj::settings_manager::instance()->set_property(SETTINGS_ABOUT, "news-id", id);
    auto* dialog = new NewsDialog(m_mainWindow);
    dialog->setText(news.content);
    connect(dialog, &NewsDialog::linkAccesed, this, &MainController::getNewsLink);
    ModalDialogManager::instance()->addDialog(dialog);
}

void MainController::show_update_popup(const QString& version)
{
    qCDebug(lcStartup).noquote() << "update check answered:" << (version.isEmpty() ? "none" : version);
    if (m_newsShown || version.isEmpty())
        return;
    // This is a test for equality, not for order: any version string that differs from the stored
    // one is offered, even a lower number.
    if (dj::settings_manager::instance()->get_property(SETTINGS_ABOUT, "latest_version") == version)
        return;
    qCDebug(lcStartup).noquote() << "update offered:" << version;
    auto* popup = new dj::common::ReleaseNotesPopup(m_mainWindow, m_updateChecker);
    popup->setPopupSize(1000, 651);
    // The popup does not update anything through this class directly. Its signal is passed on as
    // get_update, which loadAboutPage connects to the about page, so that page must exist for the
    // press to have an effect.
    connect(popup, &dj::common::ReleaseNotesPopup::triggerUpdate, this, &MainController::get_update);
    ModalDialogManager::instance()->addDialog(popup);
}

MainController::NewsLinkAction MainController::newsLinkAction(const QString& link)
{
    if (link.startsWith("http://", Qt::CaseInsensitive) || link.startsWith("https://", Qt::CaseInsensitive))
        return NewsLinkAction::OpenUrl;
    if (!link.startsWith("cmd://", Qt::CaseInsensitive))
        return NewsLinkAction::Nothing;
    const QString command = link.mid(6).toLower();
    if (command == "learning")
        return NewsLinkAction::ShowLearning;
    if (command == "showfx")
        return NewsLinkAction::ShowFx;
    if (command == "stemssettings")
        return NewsLinkAction::StemsSettings;
    return NewsLinkAction::Nothing;
}

void MainController::getNewsLink(const QString& link)
{
    switch (newsLinkAction(link)) {
    case NewsLinkAction::OpenUrl:
        dj::common::openUrl(QUrl(link, QUrl::TolerantMode));
        break;
    case NewsLinkAction::ShowLearning:
        if (m_mainWindow) {
            // The signal goes out for any main window, while the direct call below needs a
            // DJMainWindow.
            emit showLearning();
            if (auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow))
                window->showLearning();
        }
        break;
    case NewsLinkAction::ShowFx:
        if (auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow))
            window->showFX();
        break;
    case NewsLinkAction::StemsSettings: {
        auto* settings = dj::settings_manager::instance();
        // Works without a main window, since the settings manager opens the window and then
        // selects the panel.
        settings->show_settings_window(true);
        settings->show_settings_panel(SETTINGS_GENERAL);
        break;
    }
    case NewsLinkAction::Nothing:
        break;
    }
}

void MainController::install_update(const QString& path)
{
    // Updates are offered as a download page only: nothing downloaded is ever started.
    qCDebug(lcStartup) << "update file not started:" << path;
}

} // namespace dj::main
