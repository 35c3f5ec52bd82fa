// The browser panel's answers to the refresh buttons of the rekordbox collection and the
// Serato crates: the collection's top node hands its next track list to the table once.
#include "browser/browser_view.h"

#include "browser/ExplorerTreeView.h"
#include "core/global_settings.h"
#include "dbase/models/BrowserTreeItem.h"

#include <QThread>

namespace dj::view {

using namespace dj::dbase;

void browser_view::refreshRekordbox()
{
    BrowserTreeItem* tracks = m_tree->getRbTracks();
    QObject::disconnect(m_rekordboxDelivery);
    if (BrowserTreeItem* collection = tracks ? tracks->getParent() : nullptr)
        m_rekordboxDelivery = connect(
            collection, &BrowserTreeItem::rbUpdated, this, &browser_view::rbUpdated, Qt::SingleShotConnection);
    const ExplorerTreeView::CrateThreadFactory& make = ExplorerTreeView::rekordboxThreadFactory();
    if (!make)
        return;
    // A reading still under way delivers to the new connection; the GUI never waits for it.
    if (m_rekordboxThread && m_rekordboxThread->isRunning())
        return;
    delete m_rekordboxThread;
    m_rekordboxThread = make(this, global_settings.browser.get().rbPath, false);
    if (m_rekordboxThread)
        m_rekordboxThread->start(QThread::InheritPriority);
}

void browser_view::refreshSeratoCrates()
{
    BrowserTreeItem* tracks = m_tree->getSeratoCrateTracks();
    QObject::disconnect(m_seratoDelivery);
    if (BrowserTreeItem* crates = tracks ? tracks->getParent() : nullptr)
        m_seratoDelivery = connect(crates, &BrowserTreeItem::seratocrateUpdated, this,
            &browser_view::seratocrateUpdated, Qt::SingleShotConnection);
}

void browser_view::stopRekordboxReader()
{
    if (!m_rekordboxThread)
        return;
    // A reader that runs its own loop stops at its next check of the interruption request.
    m_rekordboxThread->requestInterruption();
    m_rekordboxThread->quit();
    m_rekordboxThread->wait();
    delete m_rekordboxThread;
}

} // namespace dj::view
