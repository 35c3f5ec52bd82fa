// Forwarded command lines and redirects, window re-creation, controller connection and
// the close action of the application controller.
#include "app/MainController.h"
#include "app/MainWindowWiring.h"
#include "view/main/DJMainWindow.h"

#include "app/ProgramEntry.h"
#include "core/Constants.h"
#include "core/MetaTypes.h"
#include "core/QtSingleApplication.h"
#include "core/RedirectRegistry.h"
#include "core/settings_manager.h"
#include "services/update/updateChecker.h"
#include "services/usage/TrackingManager.h"
#include "app/popup_connected.h"
#include "view/widgets/ModalDialogManager.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>

namespace dj::main {

namespace {

// Login redirects of the program's URL schemes, tested in this order.
QStringList redirectPrefixes()
{
    const QString host = dj::settings_manager::instance()->get_property(SETTINGS_CONNECT, "beatport-web-host");
    return {"quvaramixcloud", "quvarasoundcloud", "quvaratidal",
        "quvara://" + (host.isEmpty() ? QStringLiteral("quvara.app") : host) + "/desktop/beatport"};
}

} // namespace

// Treats each field after the first as a separate request: "x|a.djz|b.djm" emits a load for the
// first file and an import for the second, provided both exist. A field that leads to nothing
// doesn't stop the ones after it.
void MainController::receivedMessageFromAnotherQuvaraInstance(const QString& message)
{
    // There is room for one message only: a second one arriving before the wiring replaces the
    // first.
    if (!m_wired) {
        m_pendingMessage = message;
        qCDebug(lcStartup) << "message kept until the window is wired";
        return;
    }
    // Empty parts are kept so that positions hold: "|a.djz" still gives two fields, where dropping
    // the empty one would leave a single field and end in the return below.
    const QStringList parts = message.split('|', Qt::KeepEmptyParts);
    if (parts.size() < 2) {
        qCDebug(lcStartup) << "message of" << parts.size() << "fields: nothing to do";
        return;
    }
    QStringList taken;
    for (int i = 1; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        // A pending sign-in takes its redirect; others end with the scheme test below.
        if (dj::RedirectRegistry::dispatch(part)) {
            taken << "login redirect";
            continue;
        }
        if (part.startsWith("quvara")) {
            // One list: begin and end of two temporaries would walk freed memory.
            const QStringList prefixes = redirectPrefixes();
            // The result only chooses the log text; either way the field goes no further, even if
            // a file of that name exists.
            const bool redirect = std::any_of(prefixes.cbegin(), prefixes.cend(),
                [&part](const QString& prefix) { return part.startsWith(prefix); });
            taken << (redirect ? "login redirect (dropped)" : "own scheme (ignored)");
            continue;
        }
        const QFileInfo file(part);
        if (part.isEmpty() || !file.exists()) {
            taken << "nothing";
            continue;
        }
        // Only the text after the last dot counts, in lower case, so "Set.v2.DJZ" is handled as
        // "djz".
        const QString suffix = file.suffix().toLower();
        if (suffix == "djz") {
            dj::control_value value;
            value.kind = dj::CONTROL_STRING;
            value.text = file.absoluteFilePath();
            emit send_message_received_from_another_quvara_instance(dj::UIActionEnum::load, 0, value);
            taken << ".djz file";
        } else if (suffix == "djm") {
            emit importDjm(file.absoluteFilePath());
            taken << ".djm file";
        } else {
            taken << "other file (ignored)";
        }
    }
    // The count includes the skipped first field, so a message of 3 fields lists two outcomes.
    qCDebug(lcStartup).noquote() << "message of" << parts.size() << "fields:" << taken.join(", ");
}

void MainController::recreateMainWindow()
{
    if (m_mainWindow) {
        if (auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow))
            window->deleteStart();
        // Cleared before the delete, so a message arriving while there is no wired window is
        // stored instead of being emitted to nobody.
        m_wired = false;
        delete m_mainWindow;
        m_mainWindow = nullptr;
    }
    createSkin();
    setNotifications();
    dj::registerCoreMetaTypes();
    wireMainWindow();
    if (auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow)) {
        initMainWindow(window);
        window->enableWheel();
    }
    // The rebuilt window's vjingToggled and store mode are wired as the first one's.
    setResolution();
    if (auto* app = qobject_cast<QtSingleApplication*>(QCoreApplication::instance()))
        app->setActivationWindow(m_mainWindow, true);
}

// The popup, the deck layout and the final signal are decided separately: a controller without a
// popup can still change the decks.
void MainController::receiveConsoleConnected(const QString& name, const QString& picture, dj::console_id* id)
{
    const QString avoided = dj::settings_manager::instance()->get_property(SETTINGS_AUDIO, "avoid-popup");
    auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow);
    popup_connected* popup = nullptr;
    if (!popup_connected::isAvoided(avoided, name) && id && id->known) {
        QString firmware;
        const bool newer
            = m_updateChecker->newVersionAvailable(firmware, dj::common::Firmware, name, id->firmwareVersion);
        popup = new popup_connected(name, picture, newer, m_mainWindow);
        if (window) {
            connect(window, &dj::view::GUIView::vsyncUpdate, popup, &popup_connected::repaint_if_needed);
            connect(popup, &popup_connected::do_action, window, &dj::view::GUIView::receive_action);
        }
        if (newer)
            popup->setUpdateUrl(m_updateChecker->getFirmwareVersion(name).url);
    }
    // While the easy start is visible it is reloaded and the popup is dropped unshown; deleting it
    // also ends its connections, and a null popup is harmless here.
    if (window && window->isEasyStartVisible()) {
        window->reloadStart(false);
        delete popup;
    } else if (popup) {
        // The window can be deleted while the popup is open, as recreateMainWindow does; the
        // guarded pointer then reads null and the disconnect is skipped.
        QPointer<QMainWindow> host = m_mainWindow;
        connect(popup, &popup_connected::windowClosed, popup, [host, popup] {
            if (auto* hub = qobject_cast<dj::view::GUIView*>(host.data()))
                QObject::disconnect(hub, &dj::view::GUIView::vsyncUpdate, popup, &popup_connected::repaint_if_needed);
        }, Qt::DirectConnection);
        ModalDialogManager::instance()->addDialog(popup);
    }
    if (window) {
        DecksConfig decks;
        // A layout stored under this controller's name wins over the one it reports. With neither,
        // the decks stay as they are.
        const bool stored = dj::settings_manager::instance()->getDecksConfigForName(decks, name, false);
        if (!stored && id)
            decks = id->decks;
        if (stored || id)
            window->loadDeckConfig(decks);
    }
    emit console_connected(name);
}

void MainController::receive_test_skin_close(dj::UIActionEnum action, int, dj::control_value value)
{
    if (action != dj::UIActionEnum::close || !m_mainWindow)
        return;
    if (auto* tracker = dj::TrackingManager::existingInstance())
        tracker->close();
    // Written before the exit is requested, while the window still exists to be measured.
    writeResolution();
    qCDebug(lcStartup) << "close action" << (dj::isRestartCode(value.number) ? "restart" : "quit");
    // This only asks the event loop to end; the exit code carries the choice between restart and
    // quit to whoever started the loop.
    QCoreApplication::exit(dj::isRestartCode(value.number) ? dj::RESTART_EXIT_CODE : 0);
}

} // namespace dj::main
