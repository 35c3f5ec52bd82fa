/*
 * Shows queued popups one at a time over a host window. addDialog() queues a popup, showDialog()
 * takes the first one still alive when none is showing, and its destruction leads through
 * closedDialog() to the next.
 */
#include "view/widgets/ModalDialogManager.h"

#include "view/widgets/ModalScrim.h"

#include <QApplication>

namespace {

std::mutex g_instanceLock;
std::shared_ptr<ModalDialogManager> g_instance;

} // namespace

std::shared_ptr<ModalDialogManager> ModalDialogManager::instance()
{
    std::lock_guard lock(g_instanceLock);
    if (!g_instance)
        g_instance = std::shared_ptr<ModalDialogManager>(new ModalDialogManager);
    return g_instance;
}

void ModalDialogManager::release()
{
    // Declared outside the locked block, so if this is the last reference, the manager is
    // destroyed after the lock is released.
    std::shared_ptr<ModalDialogManager> last;
    {
        std::lock_guard lock(g_instanceLock);
        last.swap(g_instance);
    }
}

ModalDialogManager::~ModalDialogManager() = default;

void ModalDialogManager::setHostWindow(QWidget* host)
{
    {
        std::lock_guard lock(m_lock);
        m_host = host;
    }
    // Popups that found no host are still queued, so they get another try.
    showDialog();
}

void ModalDialogManager::addDialog(QWidget* popup)
{
    if (!popup)
        return;
    {
        std::lock_guard lock(m_lock);
        // Detached, so a former parent no longer deletes it while it waits.
        popup->setParent(nullptr);
        popup->hide();
        m_queue.append(popup);
    }
    showDialog();
}

QWidget* ModalDialogManager::resolveHost() const
{
    std::lock_guard lock(m_lock);
    return resolveHostLocked();
}

// The caller must hold m_lock. The result may be null when no host is set and no window is active.
QWidget* ModalDialogManager::resolveHostLocked() const
{
    if (m_host)
        return m_host.data();
    return QApplication::activeWindow();
}

bool ModalDialogManager::isShowing() const
{
    std::lock_guard lock(m_lock);
    return m_showing;
}

int ModalDialogManager::queuedCount() const
{
    std::lock_guard lock(m_lock);
    return int(m_queue.size());
}

void ModalDialogManager::showDialog()
{
    QWidget* host = nullptr;
    QWidget* popup = nullptr;
    {
        // The popup leaves the queue and the flag is set under the lock; the scrim is built
        // and the popup shown after it is released, so a popup may queue another from its
        // own show or resize handling.
        std::lock_guard lock(m_lock);
        if (m_showing)
            return;
        while (!m_queue.isEmpty() && !m_queue.first())
            m_queue.removeFirst(); // destroyed while waiting
        if (m_queue.isEmpty())
            return;
        host = resolveHostLocked();
        // Checked before the popup is taken, so without a host it stays queued.
        if (!host)
            return;
        popup = m_queue.takeFirst().data();
        m_showing = true;
    }
    // Closing must destroy the popup, because its destroyed signal is what clears m_showing; one
    // that is merely hidden keeps the queue waiting.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    connect(popup, &QObject::destroyed, this, &ModalDialogManager::closedDialog);
    auto* scrim = new ModalScrim(host, popup);
    scrim->show();
    scrim->raise();
    popup->show();
}

void ModalDialogManager::closedDialog()
{
    {
        std::lock_guard lock(m_lock);
        m_showing = false;
    }
    showDialog();
}
