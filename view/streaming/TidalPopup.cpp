/*
 * Starts a TIDAL sign-in through the accounts page and turns the login window's notices into
 * refreshTidal. signIn sets a pending flag and returns; signInStepped, reached from both signals
 * of the login window, clears it or emits.
 */
#include "view/streaming/TidalPopup.h"

#include "services/streaming/StreamingAccounts.h"
#include "services/streaming/StreamingEndpoints.h"
#include "view/streaming/StreamingAccountsView.h"
#include "view/streaming/TidalWidget.h"

#include <QMessageBox>

namespace dj::view {

TidalPopup::TidalPopup(QWidget* parent)
    : QMainWindow(parent)
{
}

void TidalPopup::signIn()
{
    if (!dj::streaming::StreamingEndpoints::tidalSignInConfigured()) {
        // Said in plain words rather than a browser that never opens; once while shown.
        if (!m_notSetUp) {
            m_notSetUp = new QMessageBox(QMessageBox::Information, QStringLiteral("Quvara"),
                dj::streaming::StreamingEndpoints::notSetUpText(
                    QStringLiteral("TIDAL"), dj::streaming::StreamingEndpoints::tidalSignInKeys()),
                QMessageBox::Ok, parentWidget());
            // Closing deletes the box and so nulls the QPointer, which lets the next signIn show a
            // new one.
            m_notSetUp->setAttribute(Qt::WA_DeleteOnClose);
            m_notSetUp->open();
        }
        return;
    }
    StreamingAccountsView* page = StreamingAccountsView::find();
    if (page)
        page->connectTidal();
    // Connected just once per login window; doubled connections would clear the flag and emit for
    // a single notice.
    if (!m_login && page) {
        if (auto* login = qobject_cast<TidalWidget*>(page->getTidalWidget())) {
            m_login = login;
            connect(login, &TidalWidget::profileUpdated, this, [this] { signInStepped(true); });
            connect(login, &TidalWidget::loginCanceled, this, [this] { signInStepped(false); });
        }
    }
    m_signInPending = true;
}

void TidalPopup::signInStepped(bool connectedOnly)
{
    // An update counts only while an account is connected; earlier ones leave the flag pending. A
    // cancel counts straight away.
    if (connectedOnly) {
        const auto* accounts = dj::streaming::StreamingAccounts::find();
        if (!accounts || !accounts->isTidalConnected())
            return;
    }
    if (m_signInPending)
        m_signInPending = false;
    else
        emit refreshTidal();
}

} // namespace dj::view
