// Help-area notifications, news links and the update offer of the application controller.
#include "app/MainController.h"

#include "app/ProgramEntry.h"
#include "core/settings_manager.h"
#include "view/widgets/updateChecker.h"

#include <QDesktopServices>
#include <QMainWindow>
#include <QUrl>
#include <mutex>

namespace dj::main {

namespace {

std::mutex g_openerLock;
MainController::UrlOpener g_opener;

qint64 storedId(const QString& text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? id : -1;
}

bool openUrl(const QUrl& url)
{
    MainController::UrlOpener opener;
    {
        std::lock_guard lock(g_openerLock);
        opener = g_opener;
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

} // namespace

void MainController::setUrlOpener(UrlOpener opener)
{
    std::lock_guard lock(g_openerLock);
    g_opener = std::move(opener);
}

QString MainController::percentEncode(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString MainController::percentDecode(const QString& stored)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toLatin1()));
}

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
    for (const dj::common::Notification& item : m_updateChecker->getNotifications(academyId, helpId)) {
        if (item.kind == "academy") {
            settings->set_property(SETTINGS_ABOUT, "academy-id", QString::number(item.id));
            settings->set_property(SETTINGS_ABOUT, "academy-content", percentEncode(item.text));
        } else if (item.kind == "help") {
            settings->set_property(SETTINGS_ABOUT, "help-id", QString::number(item.id));
            settings->set_property(SETTINGS_ABOUT, "help-content", percentEncode(item.text));
        }
    }
    updateNotifications();
}

void MainController::updateNotifications()
{
    auto* settings = dj::settings_manager::instance();
    const NotificationTexts texts = notificationTexts(settings->get_property(SETTINGS_GENERAL, "show-notifications"),
        settings->get_property(SETTINGS_ABOUT, "academy-content"), settings->get_property(SETTINGS_ABOUT, "help-content"));
    // DJMainWindow::updateNotification("academy", texts.academy) and ("help", texts.help)
    // put them into the help area once the main window exists.
    Q_UNUSED(texts);
}

void MainController::show_news_popup(const dj::common::News&)
{
    // The news dialog comes with the update checker's catalogue; until then no news is shown
    // and none is marked as seen.
}

void MainController::show_update_popup(const QString&)
{
    // The release-notes popup comes with the update checker's catalogue.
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
        openUrl(QUrl(link, QUrl::TolerantMode));
        break;
    case NewsLinkAction::ShowLearning:
        if (m_mainWindow)
            emit showLearning(); // DJMainWindow::showLearning once the main window exists
        break;
    case NewsLinkAction::ShowFx:
        // DJMainWindow::showFX once the main window exists.
        break;
    case NewsLinkAction::StemsSettings: {
        auto* settings = dj::settings_manager::instance();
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
