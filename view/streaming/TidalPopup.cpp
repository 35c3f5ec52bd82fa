#include "view/streaming/TidalPopup.h"

#include "services/streaming/StreamingAccounts.h"
#include "view/streaming/StreamingAccountsView.h"
#include "view/streaming/TidalWidget.h"

namespace dj::view {

TidalPopup::TidalPopup(QWidget* parent)
    : QMainWindow(parent)
{
}

void TidalPopup::signIn()
{
    StreamingAccountsView* page = StreamingAccountsView::find();
    if (page)
        page->connectTidal();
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
